#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sr_List.h"

namespace {

// A node that records its destruction, so the order and count of destroyed nodes can be checked.
std::vector<int>* g_destroyed = nullptr;

class Tracked : public sr_List {
 public:
  explicit Tracked(int id) : sr_List(id), id_(id) {}
  ~Tracked() override {
    if (g_destroyed != nullptr) g_destroyed->push_back(id_);
  }
  int id_;
};

// A payload node: it holds no values.
class Payload : public sr_List {
 public:
  std::int32_t AddValue(sr_ListValue) override { return -1; }
  std::int32_t AppendValue(sr_ListValue) override { return -1; }
};

std::vector<sr_ListValue> Values(sr_List* any) {
  std::vector<sr_ListValue> v;
  for (sr_List* p = any->GetHead(); p != nullptr; p = p->GetNext()) v.push_back(p->GetValue());
  return v;
}

// Checks both link directions of the list.
void ExpectConsistent(sr_List* any) {
  sr_List* prev = nullptr;
  for (sr_List* p = any->GetHead(); p != nullptr; p = p->GetNext()) {
    EXPECT_EQ(p->GetPrev(), prev);
    prev = p;
  }
}

class ListTest : public ::testing::Test {
 protected:
  void SetUp() override { g_destroyed = &destroyed; }
  void TearDown() override { g_destroyed = nullptr; }
  // N1..Nn, linked with Append through the first node.
  std::vector<Tracked*> Make(int n) {
    std::vector<Tracked*> nodes;
    for (int i = 1; i <= n; ++i) {
      nodes.push_back(new Tracked(i));
      if (i > 1) {
        EXPECT_EQ(nodes[0]->Append(nodes.back()), 1);
      }
    }
    return nodes;
  }
  std::vector<int> destroyed;
};

TEST_F(ListTest, AppendAddsAtTheEndOfTheWholeListThroughAnyNode) {
  auto n = Make(2);
  EXPECT_EQ(Values(n[0]), (std::vector<sr_ListValue>{1, 2}));
  Tracked* n3 = new Tracked(3);
  EXPECT_EQ(n[1]->Append(n3), 1);
  Tracked* n4 = new Tracked(4);
  EXPECT_EQ(n[0]->Append(n4), 1);  // through the head
  Tracked* n5 = new Tracked(5);
  EXPECT_EQ(n[1]->Append(n5), 1);  // through a middle node
  EXPECT_EQ(Values(n3), (std::vector<sr_ListValue>{1, 2, 3, 4, 5}));
  ExpectConsistent(n3);
  EXPECT_EQ(n5->GetHead(), n[0]);
  EXPECT_EQ(n[0]->GetTail(), n5);
  EXPECT_EQ(n[1]->GetCount(), 5);
  n3->Clear();
  EXPECT_EQ(destroyed.size(), 5u);
}

TEST_F(ListTest, InsertAfterAndValueForms) {
  sr_List head;  // a head that anchors the list and is never destroyed by it
  EXPECT_EQ(head.InsertAfter(nullptr), -1);
  EXPECT_EQ(head.GetNext(), nullptr);
  EXPECT_EQ(head.GetCount(), 1);
  EXPECT_EQ(head.AppendValue(10), 1);
  EXPECT_EQ(head.AppendValue(20), 1);
  EXPECT_EQ(head.AddValue(5), 1);  // directly after the head
  EXPECT_EQ(Values(&head), (std::vector<sr_ListValue>{0, 5, 10, 20}));
  EXPECT_EQ(head.GetCount(), 4);
  ExpectConsistent(&head);
  // The default node holds 0: Find(0) finds the head, from wherever it starts.
  EXPECT_EQ(head.GetTail()->Find(0), &head);
  EXPECT_EQ(head.GetTail()->Find(5)->GetValue(), 5);
  EXPECT_EQ(head.Find(99), nullptr);
  // Values as wide as an address.
  int record = 0;
  EXPECT_EQ(head.AppendValue(reinterpret_cast<sr_ListValue>(&record)), 1);
  EXPECT_EQ(reinterpret_cast<int*>(head.GetTail()->GetValue()), &record);
  while (head.GetNext() != nullptr) head.GetNext()->Delete();
  EXPECT_EQ(head.GetCount(), 1);
}

TEST_F(ListTest, RemoveValueDeletesOnlyTheNodeNearestTheHead) {
  auto n = Make(3);
  n[2]->SetValue(2);  // N2 and N3 both hold 2
  EXPECT_EQ(n[0]->RemoveValue(7), -1);
  EXPECT_TRUE(destroyed.empty());
  EXPECT_EQ(n[0]->RemoveValue(2), 1);
  EXPECT_EQ(destroyed, (std::vector<int>{2}));
  EXPECT_EQ(Values(n[0]), (std::vector<sr_ListValue>{1, 2}));
  EXPECT_EQ(n[0]->GetNext(), n[2]);
  ExpectConsistent(n[0]);
  n[0]->Clear();
}

TEST_F(ListTest, DeleteFromHereDestroysFromTheTailAndCutsTheList) {
  auto n = Make(3);
  n[1]->DeleteFromHere();
  EXPECT_EQ(destroyed, (std::vector<int>{3, 2}));
  EXPECT_EQ(n[0]->GetNext(), nullptr);
  EXPECT_EQ(n[0]->GetCount(), 1);
  n[0]->Delete();
  EXPECT_EQ(destroyed.size(), 3u);
}

TEST_F(ListTest, ClearFromAnyNodeDestroysEveryNode) {
  for (int from = 0; from < 4; ++from) {
    destroyed.clear();
    auto n = Make(4);
    n[from]->Clear();
    EXPECT_EQ(destroyed, (std::vector<int>{4, 3, 2, 1})) << "cleared from node " << from + 1;
  }
}

TEST_F(ListTest, LongListsAreDestroyedWithoutDeepRecursion) {
  Tracked* head = new Tracked(0);
  for (int i = 1; i < 200000; ++i) head->AddValue(i);
  EXPECT_EQ(head->GetCount(), 200000);
  head->Clear();
  EXPECT_EQ(destroyed, (std::vector<int>{0}));  // the plain nodes are not Tracked
}

TEST_F(ListTest, UnlinkJoinsNeighboursAndKeepsOwnLinks) {
  auto n = Make(3);
  n[1]->Unlink();
  EXPECT_EQ(n[0]->GetNext(), n[2]);
  EXPECT_EQ(n[2]->GetPrev(), n[0]);
  EXPECT_EQ(n[1]->GetPrev(), n[0]);
  EXPECT_EQ(n[1]->GetNext(), n[2]);
  // Destroying it now must not touch the list again through its stale links.
  n[1]->Unlink();
  delete n[1];
  ExpectConsistent(n[0]);
  EXPECT_EQ(n[0]->GetCount(), 2);
  n[0]->Clear();
}

TEST_F(ListTest, CopyStartsUnlinkedAndLeavesTheSourceList) {
  auto n = Make(3);
  sr_List* copy = new sr_List(*n[1]);
  EXPECT_EQ(copy->GetValue(), 2);
  EXPECT_EQ(copy->GetNext(), nullptr);
  EXPECT_EQ(copy->GetPrev(), nullptr);
  delete copy;
  EXPECT_EQ(Values(n[0]), (std::vector<sr_ListValue>{1, 2, 3}));
  ExpectConsistent(n[0]);
  n[0]->Clear();
}

TEST_F(ListTest, PayloadNodesRefuseValues) {
  Payload a;
  Payload* b = new Payload;
  a.Append(b);
  EXPECT_EQ(a.AppendValue(5), -1);
  EXPECT_EQ(b->AddValue(5), -1);
  EXPECT_EQ(a.GetCount(), 2);
  EXPECT_STREQ(a.GetClassName(), "sr_List");
  b->Delete();
  EXPECT_EQ(a.GetCount(), 1);
}

TEST_F(ListTest, DestructorUnlinksTheNode) {
  sr_List head;
  {
    sr_List middle(7);
    head.InsertAfter(&middle);
    sr_List* tail = new sr_List(8);
    middle.InsertAfter(tail);
    EXPECT_EQ(head.GetCount(), 3);
  }  // middle goes out of scope and unlinks itself
  EXPECT_EQ(Values(&head), (std::vector<sr_ListValue>{0, 8}));
  head.GetNext()->Delete();
}

}  // namespace
