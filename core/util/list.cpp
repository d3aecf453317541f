/*
 * Splices nodes into and out of null-terminated chains by rewriting the neighbours' links; nothing
 * is allocated or freed.
 */
#include "core/util/list.h"

void LIST_InsertAfter(ListNode* node, ListNode* newNode) {
    ListNode* oldNext = node->next;
    newNode->previous = node;
    newNode->next = oldNext;
    // Null when node was the last element; newNode then ends the list.
    if (oldNext) oldNext->previous = newNode;
    node->next = newNode;
}

void LIST_Unlink(ListNode* node) {
    ListNode* previous = node->previous;
    ListNode* next = node->next;
    if (previous) previous->next = next;
    if (next) next->previous = previous;
    node->previous = nullptr;
    node->next = nullptr;
}

ListNode* LIST_PopFront(ListNode* anchor) {
    ListNode* first = anchor->next;
    if (first) LIST_Unlink(first);
    return first;
}
