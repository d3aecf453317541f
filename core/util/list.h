#pragma once
#include "core/memory/ptr32.h"

// Node of the engine's intrusive doubly linked lists, placed at the start of
// the linked record. A list has no head object of its own: its anchor is a
// node like the others, whose next link is the first element.
struct ListNode {
    Ptr32<ListNode> previous;
    Ptr32<ListNode> next;
};
static_assert(sizeof(ListNode) == 8);

// Links newNode right behind node.
void LIST_InsertAfter(ListNode* node, ListNode* newNode);
// Joins the node's neighbours (a missing neighbour leaves the other's link
// null) and clears both links of the node.
void LIST_Unlink(ListNode* node);
// Unlinks and returns the first node after the anchor; null for an empty list.
ListNode* LIST_PopFront(ListNode* anchor);
