/*
 * Covers the linked lists, which hang nodes on an anchor that is itself a ListNode. Walk reads a
 * list from the anchor, checks the back links and returns the ids, so that the tests can compare
 * order and links in one step. The lists are not circular: the anchor has no previous node and the
 * last node has no next one.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/util/list.h"

namespace {

struct Item {
    ListNode node;  // first, as the lists require
    int id;
};

// Walks forward from the anchor, checking each back link on the way.
std::vector<int> Walk(ListNode* anchor) {
    std::vector<int> ids;
    ListNode* previous = anchor;
    for (ListNode* n = anchor->next; n; n = n->next) {
        EXPECT_EQ(n->previous.Get(), previous);
        // The cast works only because node is the first member, so both share one address.
        ids.push_back(reinterpret_cast<Item*>(n)->id);
        previous = n;
    }
    return ids;
}

TEST(List, InsertAfterLinksBothWays) {
    ListNode anchor{};
    Item items[3] = {{{}, 1}, {{}, 2}, {{}, 3}};
    LIST_InsertAfter(&anchor, &items[0].node);
    LIST_InsertAfter(&anchor, &items[1].node);
    // The order grows from 1 to 2, 1 and then 2, 1, 3, which covers inserting at the front and at
    // the end.
    LIST_InsertAfter(&items[0].node, &items[2].node);
    EXPECT_EQ(Walk(&anchor), (std::vector<int>{2, 1, 3}));
    EXPECT_EQ(anchor.previous.Get(), nullptr);
    EXPECT_EQ(items[2].node.next.Get(), nullptr);
}

TEST(List, UnlinkJoinsNeighboursAndClearsNode) {
    struct Case {
        int unlinked;
        std::vector<int> remaining;
    };
    const Case cases[] = {{0, {2, 3}}, {1, {1, 3}}, {2, {1, 2}}};
    for (const Case& c : cases) {
        ListNode anchor{};
        Item items[3] = {{{}, 1}, {{}, 2}, {{}, 3}};
        // Each insertion goes to the front, so counting down leaves the ids as 1, 2, 3.
        for (int i = 2; i >= 0; --i) LIST_InsertAfter(&anchor, &items[i].node);
        LIST_Unlink(&items[c.unlinked].node);
        EXPECT_EQ(Walk(&anchor), c.remaining) << c.unlinked;
        EXPECT_EQ(items[c.unlinked].node.previous.Get(), nullptr);
        EXPECT_EQ(items[c.unlinked].node.next.Get(), nullptr);
    }
    // A node without neighbours stays cleared.
    Item lone{{}, 9};
    LIST_Unlink(&lone.node);
    EXPECT_EQ(lone.node.previous.Get(), nullptr);
    EXPECT_EQ(lone.node.next.Get(), nullptr);
}

TEST(List, PopFrontTakesFirstUntilEmpty) {
    ListNode anchor{};
    EXPECT_EQ(LIST_PopFront(&anchor), nullptr);
    Item items[2] = {{{}, 1}, {{}, 2}};
    LIST_InsertAfter(&anchor, &items[1].node);
    LIST_InsertAfter(&anchor, &items[0].node);
    EXPECT_EQ(LIST_PopFront(&anchor), &items[0].node);
    // A popped node keeps no link into the list it left.
    EXPECT_EQ(items[0].node.next.Get(), nullptr);
    EXPECT_EQ(Walk(&anchor), (std::vector<int>{2}));
    EXPECT_EQ(LIST_PopFront(&anchor), &items[1].node);
    EXPECT_EQ(anchor.next.Get(), nullptr);
    EXPECT_EQ(LIST_PopFront(&anchor), nullptr);
}

}  // namespace
