// Intrusive doubly linked list: every node is itself the list element and carries one value. A list is
// reached through any of its nodes; its head is the node without a previous node. The order of the
// virtual operations is shared with the renderer plug-in (it calls GetValue on the game's nodes).
#pragma once
#include <cstdint>
#include "sr_Object.h"

// The node's value: a number or the address of the owner's record, so it is as wide as an address.
using sr_ListValue = std::intptr_t;

class sr_List : public sr_Object {
 public:
  sr_List() : m_next(nullptr), m_prev(nullptr), m_value(0) {}
  explicit sr_List(sr_ListValue value) : m_next(nullptr), m_prev(nullptr), m_value(value) {}
  // A copy takes the root fields and the value, never the links: it starts unlinked.
  sr_List(const sr_List& other) : sr_Object(other), m_next(nullptr), m_prev(nullptr), m_value(other.m_value) {}
  sr_List& operator=(const sr_List&) = delete;

  // Slots 1..5 (the root's).
  bool IsValid() override { return true; }
  const char* GetClassName() override { return "sr_List"; }
  // Slot 6: unlinks the node (as Unlink).
  virtual ~sr_List();
  virtual void SetValue(sr_ListValue value) { m_value = value; }
  virtual sr_ListValue GetValue() { return m_value; }
  // Nodes from the head to the tail, both included.
  virtual std::int32_t GetCount();
  // A new plain node holding the value, linked after this one: 1, or -1 when no memory was left.
  virtual std::int32_t AddValue(sr_ListValue value);
  // AddValue of the append target (the tail of the whole list, or this node when it is alone).
  virtual std::int32_t AppendValue(sr_ListValue value);
  // Links the node directly after this one: 1, or -1 for null. The node must be in no list.
  virtual std::int32_t InsertAfter(sr_List* node);
  // InsertAfter of the append target.
  virtual std::int32_t Append(sr_List* node);
  // Deletes the first node (from the head) holding the value: 1, or -1 when none holds it.
  virtual std::int32_t RemoveValue(sr_ListValue value);
  // Joins the neighbours; the node's own links stay as they were.
  virtual void Unlink();
  // Unlink, then destroy this node (it must have been made with new).
  virtual void Delete();
  // Destroys this node and every node after it, the tail first; the node before it ends the list.
  virtual void DeleteFromHere();
  // Destroys the whole list, the head and this node included.
  virtual void Clear();

  // The first node from the head whose GetValue equals the value; null when none.
  sr_List* Find(sr_ListValue value);
  sr_List* GetHead();
  sr_List* GetTail();
  sr_List* GetNext() { return m_next; }
  sr_List* GetPrev() { return m_prev; }

  // The fill pattern of freed blocks in the original system's debug heap; a list that reaches a node
  // at this address stops there.
  static constexpr std::uintptr_t kFreedNode = 0xFEEEFEEEu;

 protected:
  // The node after which Append and AppendValue add.
  sr_List* AppendTarget();

  sr_List* m_next;
  sr_List* m_prev;
  sr_ListValue m_value;
};
