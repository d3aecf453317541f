/*
 * Implements message queues as doubly linked lists between a head and a tail sentinel, with the
 * nodes of all queues drawn from one shared pool. Every node gets a number from one running
 * counter, so a caller can read MSG_NextQueueSequence and then use MSG_QueuePopBefore to take only
 * what was queued earlier. A queue must be created before use, and all queues destroyed before the
 * pool is.
 */
#include "world/statemachine/state_messages.h"

#include <cstdio>

#include "core/memory/fixed_block.h"
#include "platform/host/host.h"
#include "platform/pc/fatal_error.h"
#include "world/messages/message_queue.h"
#include "world/messages/message_ring.h"

namespace {

constexpr uint32_t kInitialNodes = 64;
constexpr uint32_t kNodeGrowth = 16;
// Marks a data word that is not a pointer into the message ring and so needs no check when popped.
constexpr uint64_t kNotInRing = UINT64_MAX;

FixedBlock* s_pool;
int32_t s_inUse;
uint64_t s_sequence;

StateMessageNode* NewNode(uint32_t code, uintptr_t data) {
    MSG_CreateStateNodePool();
    void* slot = s_pool->Allocate(sizeof(StateMessageNode), 0);
    if (!slot)
        PC_FatalError("Out of memory for queued state messages: the node pool cannot grow beyond %d nodes.\n",
                      s_inUse);
    ++s_inUse;
    StateMessageNode* node = static_cast<StateMessageNode*>(slot);
    node->previous = node->next = nullptr;
    node->message = StateMessage{code, data};
    node->sequence = s_sequence++;
    const void* payload = reinterpret_cast<const void*>(data);
    // The position is noted at queuing time so that the pop can tell whether the ring has since
    // reused that space.
    node->ringPosition = MSG_RingHolds(payload) ? MSG_RingPosition(payload) : kNotInRing;
    return node;
}

void FreeNode(StateMessageNode* node) {
    s_pool->Free(node);
    --s_inUse;
}

// Passing the tail appends. The head can't be passed, as it has no previous node.
void LinkBefore(StateMessageNode* next, StateMessageNode* node) {
    StateMessageNode* previous = next->previous;
    node->previous = previous;
    node->next = next;
    previous->next = node;
    next->previous = node;
}

void Unlink(StateMessageNode* node) {
    node->previous->next = node->next;
    node->next->previous = node->previous;
    node->previous = node->next = nullptr;
}

void RemoveNode(StateMessageNode* node) {
    Unlink(node);
    FreeNode(node);
}

bool Holds(const StateMessageQueue* q, uint32_t code, uintptr_t data, bool matchData) {
    for (const StateMessageNode* n = q->head->next; n != q->tail; n = n->next)
        if (n->message.code == code && (!matchData || n->message.data == data)) return true;
    return false;
}

}  // namespace

void MSG_CreateStateNodePool() {
    if (!s_pool) s_pool = new FixedBlock(sizeof(StateMessageNode), kInitialNodes, kNodeGrowth, 0);
}

// The sequence counter is not reset, so numbers keep rising if a new pool is made.
void MSG_DestroyStateNodePool() {
    delete s_pool;
    s_pool = nullptr;
    s_inUse = 0;
}

void MSG_CreateQueue(StateMessageQueue* q) {
    // The sentinels come from the pool too, so each queue counts for two nodes in use even when
    // empty.
    q->head = NewNode(0, 0);
    q->tail = NewNode(0, 0);
    q->head->next = q->tail;
    q->tail->previous = q->head;
}

void MSG_DestroyQueue(StateMessageQueue* q) {
    if (!q->head) return;
    MSG_QueueClear(q);
    FreeNode(q->head);
    FreeNode(q->tail);
    q->head = q->tail = nullptr;
}

// With MSGQ_MATCH_CODE a message whose code is already waiting is not added, and the waiting one
// keeps its place and data. MSGQ_MATCH_DATA also requires equal data, and has no effect alone.
void MSG_QueueAdd(StateMessageQueue* q, uint32_t code, uintptr_t data, uint32_t flags) {
    if ((flags & MSGQ_MATCH_CODE) && Holds(q, code, data, flags & MSGQ_MATCH_DATA)) return;
    LinkBefore(q->tail, NewNode(code, data));
}

const StateMessage* MSG_QueuePop(StateMessageQueue* q) {
    return MSG_QueuePopBefore(q, UINT64_MAX);
}

uint64_t MSG_NextQueueSequence() {
    return s_sequence;
}

// If the limit was read as 12, messages 10 and 11 are delivered and a 12 queued by their handler
// waits. The walk stops at the first node at or above the limit, even if lower numbers stand
// behind it after a move.
const StateMessage* MSG_QueuePopBefore(StateMessageQueue* q, uint64_t sequence) {
    StateMessageNode* head = q->head;
    for (StateMessageNode* node = head->next; node != q->tail && node->sequence < sequence; node = head->next) {
        if (node->ringPosition != kNotInRing && !MSG_RingIntact(node->ringPosition)) {
            char text[128];
            snprintf(text, sizeof text,
                     "WARNING: queued message 0x%X dropped: the message ring has overwritten its payload\n",
                     node->message.code);
            HOST_DebugOutput(text);
            RemoveNode(node);
            continue;
        }
        // The message is copied into the head sentinel because its node is freed next. The
        // returned pointer therefore holds only until the next successful pop from this queue;
        // copy the message to keep it longer.
        head->message = node->message;
        RemoveNode(node);
        return &head->message;
    }
    return nullptr;
}

// Removes messages marked as kept as well, unlike a purge without MSGQ_PURGE_ALL.
void MSG_QueueRemoveCode(StateMessageQueue* q, uint32_t code) {
    for (StateMessageNode* node = q->head->next; node != q->tail;) {
        StateMessageNode* next = node->next;
        if (node->message.code == code) RemoveNode(node);
        node = next;
    }
}

void MSG_QueueClear(StateMessageQueue* q) {
    for (StateMessageNode* node = q->head->next; node != q->tail;) {
        StateMessageNode* next = node->next;
        RemoveNode(node);
        node = next;
    }
}

void MSG_QueuePurgeMatching(StateMessageQueue* q, uint32_t flags, uint32_t code, uintptr_t data) {
    for (StateMessageNode* node = q->head->next; node != q->tail;) {
        StateMessageNode* next = node->next;
        const StateMessage& m = node->message;
        // A message stays if any one of these tests holds. Flags of 0 remove all but the kept
        // ones; MSGQ_PURGE_ALL with MSGQ_MATCH_CODE removes every message of that code, kept or
        // not.
        const bool kept = (!(flags & MSGQ_PURGE_ALL) && (m.code & kMessageKeptByPurge)) ||
                          ((flags & MSGQ_MATCH_CODE) && m.code != code) ||
                          ((flags & MSGQ_MATCH_CODE) && (flags & MSGQ_MATCH_DATA) && m.data != data);
        if (!kept) RemoveNode(node);
        node = next;
    }
}

// Meant for flags without MSGQ_MATCH_CODE, which would compare against code 0 here.
void MSG_QueuePurge(StateMessageQueue* q, uint32_t flags) {
    MSG_QueuePurgeMatching(q, flags, 0, 0);
}

// Relinks the nodes without allocating, so order, sequence numbers and ring positions are
// preserved. The queues must differ: with two or more messages in one queue the walk would never
// reach the tail.
void MSG_QueueMoveAll(StateMessageQueue* from, StateMessageQueue* to) {
    for (StateMessageNode* node = from->head->next; node != from->tail;) {
        StateMessageNode* next = node->next;
        Unlink(node);
        LinkBefore(to->tail, node);
        node = next;
    }
}

// Walks the whole list and leaves out the sentinels.
int32_t MSG_QueueCount(const StateMessageQueue* q) {
    int32_t n = 0;
    for (const StateMessageNode* node = q->head->next; node != q->tail; node = node->next) ++n;
    return n;
}

// Two queues holding three messages between them give 7: four sentinels and three messages.
int32_t MSG_GetStateNodesInUse() {
    return s_inUse;
}
