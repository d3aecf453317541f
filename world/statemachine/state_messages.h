#pragma once
#include <cstdint>

// The messages of a state machine and the queues that hold them for later.
// A message's data word is pointer-sized: it carries small values as well
// as records that stay in memory (never persisted), so the machine's queues
// keep nodes of their own rather than the 32-bit nodes of instance queues.

struct StateMessage {
    uint32_t code;
    uintptr_t data;
};

// A doubly linked list of messages, oldest first, between a head and a tail
// sentinel; null sentinels until MSG_CreateQueue. The head's own message is
// the holding place of the last pop.
struct StateMessageNode {
    StateMessageNode* previous;
    StateMessageNode* next;
    StateMessage message;
    uint64_t ringPosition;  // of a payload cut from the message ring, when the data points there
    uint64_t sequence;      // the order messages were queued in, over every queue
};

struct StateMessageQueue {
    StateMessageNode* head = nullptr;
    StateMessageNode* tail = nullptr;
};

// The queue operations of instance queues (world/messages/message_queue.h),
// with the same flags, on pointer-sized messages. Nodes, sentinels included,
// come from one pool that grows on demand.
void MSG_CreateQueue(StateMessageQueue* q);
// Returns every node, the sentinels included; the queue is then null.
void MSG_DestroyQueue(StateMessageQueue* q);
void MSG_QueueAdd(StateMessageQueue* q, uint32_t code, uintptr_t data, uint32_t flags);
// The oldest message, taken out; null for an empty queue. The answer lives in
// the head sentinel until the next pop from the same queue. A message whose
// payload the message ring has overwritten since it was queued is dropped
// with a warning.
const StateMessage* MSG_QueuePop(StateMessageQueue* q);
// The sequence number the next queued message gets.
uint64_t MSG_NextQueueSequence();
// MSG_QueuePop, but only a message queued before the given sequence number:
// a drain takes what was there when it began and leaves what handlers add.
const StateMessage* MSG_QueuePopBefore(StateMessageQueue* q, uint64_t sequence);
void MSG_QueueRemoveCode(StateMessageQueue* q, uint32_t code);
void MSG_QueueClear(StateMessageQueue* q);
void MSG_QueuePurgeMatching(StateMessageQueue* q, uint32_t flags, uint32_t code, uintptr_t data);
void MSG_QueuePurge(StateMessageQueue* q, uint32_t flags);
// Moves every message of `from`, in order, to the back of `to`.
void MSG_QueueMoveAll(StateMessageQueue* from, StateMessageQueue* to);
// The messages between the sentinels.
int32_t MSG_QueueCount(const StateMessageQueue* q);
// The pool of the nodes: made by a static initialiser with the instance
// queues' pool, destroyed at exit (made on first use otherwise).
void MSG_CreateStateNodePool();
void MSG_DestroyStateNodePool();
// Nodes of the pool handed out and not yet returned.
int32_t MSG_GetStateNodesInUse();
