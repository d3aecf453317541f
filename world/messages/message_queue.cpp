/*
 * Holds {code, data} messages for later in doubly linked lists, with the nodes of every queue
 * drawn from one shared pool. An add goes through the duplicate test its flags ask for, then a new
 * node is linked in front of the tail; a pop takes from the head end, so order is first in, first
 * out. Each node also remembers where in the message ring its payload lay, which lets a pop
 * recognise a payload overwritten in the meantime. A queue must be created before it is used, and
 * destroyed before the pool is.
 */
#include "world/messages/message_queue.h"

#include <cstdio>

#include "core/memory/fixed_block.h"
#include "platform/host/host.h"
#include "platform/pc/fatal_error.h"
#include "world/messages/message_ring.h"

namespace {

constexpr uint32_t kInitialNodes = 100;
constexpr uint32_t kNodeGrowth = 10;
constexpr uint64_t kNotInRing = UINT64_MAX;

// A node and, when its data points into the message ring, the ring position
// of that payload when it was queued.
struct NodeSlot {
    MessageNode node;
    uint64_t ringPosition;
};

FixedBlock* s_nodePool;
int32_t s_nodesInUse;

// Valid only for nodes from MSG_NewQueueNode: the node is the slot's first member, so both share
// one address.
NodeSlot* SlotOf(MessageNode* node) {
    return reinterpret_cast<NodeSlot*>(node);
}

void FreeNode(MessageNode* node) {
    s_nodePool->Free(SlotOf(node));
    --s_nodesInUse;
}

// The tail sentinel always has a predecessor, so appending to an empty queue needs no special
// case.
void LinkBefore(MessageNode* next, MessageNode* node) {
    MessageNode* previous = next->previous;
    node->previous = previous;
    node->next = next;
    previous->next = node;
    next->previous = node;
}

// Only for nodes between the sentinels, whose neighbours are both non-null.
void Unlink(MessageNode* node) {
    node->previous->next = node->next;
    node->next->previous = node->previous;
    node->previous = nullptr;
    node->next = nullptr;
}

void RemoveNode(MessageNode* node) {
    Unlink(node);
    FreeNode(node);
}

bool Holds(MessageQueue* q, uint32_t code, uint32_t data, bool matchData) {
    for (MessageNode* n = q->head->next; n != q->tail; n = n->next)
        if (n->code == code && (!matchData || n->data == data)) return true;
    return false;
}

}  // namespace

void MSG_CreateNodePool() {
    if (!s_nodePool) s_nodePool = new FixedBlock(sizeof(NodeSlot), kInitialNodes, kNodeGrowth, 0);
}

void MSG_DestroyNodePool() {
    delete s_nodePool;
    s_nodePool = nullptr;
    s_nodesInUse = 0;
}

// Counts sentinels too: an empty queue accounts for two.
int32_t MSG_GetNodesInUse() {
    return s_nodesInUse;
}

MessageNode* MSG_NewQueueNode(const MessagePair* pair) {
    MSG_CreateNodePool();
    NodeSlot* slot = static_cast<NodeSlot*>(s_nodePool->Allocate(sizeof(NodeSlot), 0));
    if (!slot)
        PC_FatalError("Out of memory for queued messages: the message node pool cannot grow beyond %d nodes.\n",
                      s_nodesInUse);
    ++s_nodesInUse;
    MessageNode* node = &slot->node;
    node->previous = nullptr;
    node->next = nullptr;
    slot->ringPosition = kNotInRing;
    if (pair) {
        node->code = pair->code;
        node->data = pair->data;
        const void* payload = reinterpret_cast<const void*>(uintptr_t(pair->data));
        // The position is taken now because the address alone could not show later that the ring
        // has reused those bytes.
        if (MSG_RingHolds(payload)) slot->ringPosition = MSG_RingPosition(payload);
    }
    return node;
}

void MSG_CreateQueue(MessageQueue* q) {
    q->head = MSG_NewQueueNode(nullptr);
    q->tail = MSG_NewQueueNode(nullptr);
    q->head->next = q->tail;
    q->tail->previous = q->head;
}

void MSG_DestroyQueue(MessageQueue* q) {
    // A null head marks a queue already destroyed, so a second call does nothing.
    if (!q->head) return;
    MSG_QueueClear(q);
    FreeNode(q->head);
    FreeNode(q->tail);
    q->head = nullptr;
    q->tail = nullptr;
}

void MSG_QueueAppend(MessageQueue* q, const MessagePair* pair) {
    LinkBefore(q->tail, MSG_NewQueueNode(pair));
}

// With {5, 1} queued, {5, 2} is refused unless flags has MSGQ_MATCH_DATA.
void MSG_QueueAppendUnique(MessageQueue* q, const MessagePair* pair, uint32_t flags) {
    if (Holds(q, pair->code, pair->data, flags & MSGQ_MATCH_DATA)) return;
    MSG_QueueAppend(q, pair);
}

// MSGQ_MATCH_DATA without MSGQ_MATCH_CODE has no effect here: the message is appended unchecked.
void MSG_QueueAddRecord(MessageQueue* q, const MessagePair* pair, uint32_t flags) {
    if (flags & MSGQ_MATCH_CODE)
        MSG_QueueAppendUnique(q, pair, flags);
    else
        MSG_QueueAppend(q, pair);
}

void MSG_QueueAdd(MessageQueue* q, uint32_t code, uint32_t data, uint32_t flags) {
    const MessagePair pair{code, data};
    MSG_QueueAddRecord(q, &pair, flags);
}

const MessagePair* MSG_QueuePop(MessageQueue* q) {
    MessageNode* head = q->head;
    for (MessageNode* node = head->next; node != q->tail; node = head->next) {
        const uint64_t position = SlotOf(node)->ringPosition;
        if (position != kNotInRing && !MSG_RingIntact(position)) {
            char text[128];
            snprintf(text, sizeof text,
                     "WARNING: queued message 0x%X dropped: the message ring has overwritten its payload\n",
                     node->code);
            HOST_DebugOutput(text);
            RemoveNode(node);
            continue;
        }
        // Copied into the sentinel before the node goes back to the pool, so the returned pair
        // outlives it.
        head->code = node->code;
        head->data = node->data;
        RemoveNode(node);
        return reinterpret_cast<const MessagePair*>(&head->code);
    }
    return nullptr;
}

void MSG_QueueRemoveCode(MessageQueue* q, uint32_t code) {
    for (MessageNode* node = q->head->next; node != q->tail;) {
        // Read before the node may be freed, since unlinking clears its links.
        MessageNode* next = node->next;
        if (node->code == code) RemoveNode(node);
        node = next;
    }
}

void MSG_QueueClear(MessageQueue* q) {
    for (MessageNode* node = q->head->next; node != q->tail;) {
        MessageNode* next = node->next;
        RemoveNode(node);
        node = next;
    }
}

void MSG_QueuePurgeMatching(MessageQueue* q, uint32_t flags, uint32_t code, uint32_t data) {
    for (MessageNode* node = q->head->next; node != q->tail;) {
        MessageNode* next = node->next;
        // With flags 0, code 0x10000005 stays and 0x800083 goes; MSGQ_MATCH_CODE alone does not
        // lift that protection.
        const bool kept = (!(flags & MSGQ_PURGE_ALL) && (node->code & kMessageKeptByPurge)) ||
                          ((flags & MSGQ_MATCH_CODE) && node->code != code) ||
                          ((flags & MSGQ_MATCH_CODE) && (flags & MSGQ_MATCH_DATA) && node->data != data);
        if (!kept) RemoveNode(node);
        node = next;
    }
}

void MSG_QueuePurge(MessageQueue* q, uint32_t flags) {
    MSG_QueuePurgeMatching(q, flags, 0, 0);
}
