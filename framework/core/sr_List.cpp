/*
 * Implements the node operations on raw m_prev and m_next pointers, with no separate list object.
 * Every walk starts at whichever node is called and follows links to the head or tail, so
 * counting, finding and appending each cost a full traversal.
 */
#include "sr_List.h"

#include <new>

namespace {
bool IsFreed(const void* p) { return reinterpret_cast<std::uintptr_t>(p) == sr_List::kFreedNode; }
}  // namespace

sr_List::~sr_List() {
  if (m_next != nullptr) m_next->m_prev = m_prev;
  if (m_prev != nullptr) m_prev->m_next = m_next;
}

std::int32_t sr_List::GetCount() {
  std::int32_t n = 0;
  for (sr_List* p = GetHead(); p != nullptr; p = p->m_next) ++n;
  return n;
}

std::int32_t sr_List::AddValue(sr_ListValue value) {
  sr_List* node = new (std::nothrow) sr_List(value);
  if (node == nullptr) {
    // Passing null makes InsertAfter report -1 and leave the list unchanged.
    InsertAfter(nullptr);
    return -1;
  }
  return InsertAfter(node);
}

sr_List* sr_List::AppendTarget() {
  sr_List* tail = GetTail();
  // When the tail's predecessor holds the freed pattern, the new node goes straight after this one
  // instead of after the tail.
  if ((m_prev != nullptr || m_next != nullptr) && !IsFreed(tail->m_prev)) return tail;
  return this;
}

std::int32_t sr_List::AppendValue(sr_ListValue value) { return AppendTarget()->AddValue(value); }

std::int32_t sr_List::InsertAfter(sr_List* node) {
  if (node == nullptr) return -1;
  sr_List* q = m_next;
  m_next = node;
  node->m_prev = this;
  node->m_next = q;
  if (q != nullptr) q->m_prev = node;
  return 1;
}

std::int32_t sr_List::Append(sr_List* node) { return AppendTarget()->InsertAfter(node); }

std::int32_t sr_List::RemoveValue(sr_ListValue value) {
  sr_List* node = Find(value);
  if (node == nullptr) return -1;
  node->Delete();
  return 1;
}

void sr_List::Unlink() {
  if (m_next != nullptr) m_next->m_prev = m_prev;
  if (m_prev != nullptr) m_prev->m_next = m_next;
}

void sr_List::Delete() {
  Unlink();
  delete this;
}

void sr_List::DeleteFromHere() {
  // The tail is destroyed first and each node cuts its predecessor's link before it goes, as a
  // recursion down the list would do, but without a stack frame per node.
  sr_List* node = GetTail();
  for (;;) {
    sr_List* prev = node->m_prev;
    bool last = node == this;
    // Cutting the link first leaves the surviving part properly ended: for A-B-C,
    // B.DeleteFromHere() destroys C, then B, and A's next becomes null.
    if (prev != nullptr) prev->m_next = nullptr;
    delete node;
    if (last || prev == nullptr) break;
    node = prev;
  }
}

void sr_List::Clear() { GetHead()->DeleteFromHere(); }

sr_List* sr_List::Find(sr_ListValue value) {
  if (IsFreed(this)) return nullptr;
  for (sr_List* p = GetHead(); p != nullptr; p = p->m_next) {
    // A node at the freed pattern ends the walk, and this node is returned.
    if (IsFreed(p)) return this;
    if (p->GetValue() == value) return p;
  }
  return nullptr;
}

sr_List* sr_List::GetHead() {
  sr_List* p = this;
  while (p->m_prev != nullptr) p = p->m_prev;
  return p;
}

sr_List* sr_List::GetTail() {
  sr_List* p = this;
  while (p->m_next != nullptr) p = p->m_next;
  return p;
}
