#pragma once
#include <cstdint>

#include "core/memory/ptr32.h"
#include "world/messages/message_payloads.h"

// A list of {code, data} messages held for later, oldest first, between a
// head and a tail sentinel. Nodes, sentinels included, come from one pool
// built at start-up (100 nodes, growing by 10) and destroyed at exit.
struct MessageNode {
    Ptr32<MessageNode> previous;
    Ptr32<MessageNode> next;
    uint32_t code;
    uint32_t data;  // as a rule a payload in the message ring or a small value
};
static_assert(sizeof(MessageNode) == 16);

struct MessageQueue {
    Ptr32<MessageNode> head;  // its code and data hold the last popped message
    Ptr32<MessageNode> tail;
};
static_assert(sizeof(MessageQueue) == 8);

// Flags of the queue operations.
constexpr uint32_t MSGQ_PURGE_ALL = 0x1;     // purge: codes with a top nibble too
constexpr uint32_t MSGQ_MATCH_CODE = 0x100;  // add: not when the code is queued; purge: only that code
constexpr uint32_t MSGQ_MATCH_DATA = 0x200;  // with MATCH_CODE: the data must match too
// Codes with a non-zero top nibble survive a purge without MSGQ_PURGE_ALL.
constexpr uint32_t kMessageKeptByPurge = 0xF0000000u;

// The node pool: a static initialiser creates it, an exit handler destroys it.
void MSG_CreateNodePool();
void MSG_DestroyNodePool();
// Nodes handed out and not yet returned.
int32_t MSG_GetNodesInUse();

void MSG_CreateQueue(MessageQueue* q);
void MSG_DestroyQueue(MessageQueue* q);

// A node with cleared links and, when pair is given, its code and data. A
// pool that cannot grow any more is fatal.
MessageNode* MSG_NewQueueNode(const MessagePair* pair);
void MSG_QueueAppend(MessageQueue* q, const MessagePair* pair);
void MSG_QueueAppendUnique(MessageQueue* q, const MessagePair* pair, uint32_t flags);
void MSG_QueueAddRecord(MessageQueue* q, const MessagePair* pair, uint32_t flags);
void MSG_QueueAdd(MessageQueue* q, uint32_t code, uint32_t data, uint32_t flags);
// The oldest message, taken out; null for an empty queue. The answer lives
// in the head sentinel until the next pop from the same queue. A message
// whose payload the ring has overwritten since it was queued is dropped
// with a warning instead of being handed out.
const MessagePair* MSG_QueuePop(MessageQueue* q);
void MSG_QueueRemoveCode(MessageQueue* q, uint32_t code);
void MSG_QueueClear(MessageQueue* q);
// Removes every message unless: flags lacks MSGQ_PURGE_ALL and its code has
// a top nibble; flags has MSGQ_MATCH_CODE and its code differs; flags has
// both match bits and its data differs.
void MSG_QueuePurgeMatching(MessageQueue* q, uint32_t flags, uint32_t code, uint32_t data);
void MSG_QueuePurge(MessageQueue* q, uint32_t flags);
