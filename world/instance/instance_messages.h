#pragma once
#include <cstdint>

struct Instance;
struct InstanceRef;

// Instances talk through two synchronous calls: a message (a code and a
// 32-bit payload, often a piece of the message ring) goes to the receiver's
// message handler at once, waking it first; a query asks its query handler
// for a 64-bit answer. Delivery re-enters at once when a handler posts, so
// handlers must not post in cycles.

// The codes and their data: world/messages/message_catalogue.h.

// The handler's answer; 0 without a message handler.
uint64_t INSTANCE_Post(Instance* instance, uint32_t code, uint32_t payload);
// The query handler's answer; 0 without one.
uint64_t INSTANCE_Query(Instance* instance, uint32_t code);
// Stores data in the query-data word (last write wins), then asks.
uint64_t INSTANCE_QueryWithData(Instance* instance, uint32_t code, uint32_t data);
// The word query handlers that take an argument read.
uint32_t INSTANCE_GetQueryData();
// Delivers the message to every active instance but the sender whose kind
// mask (query 1) meets kindMask and that has a message handler; answers
// are dropped.
void INSTANCE_Broadcast(Instance* sender, uint32_t kindMask, uint32_t code, uint32_t payload);

// Weak references: set keeps the serial of a non-null instance; get
// answers null once the record was removed or reused.
void INSTANCE_RefSet(InstanceRef* ref, Instance* instance);
Instance* INSTANCE_RefGet(const InstanceRef* ref);
// From the head of the active list (or after `after`): the first instance
// whose object name matches without regard to case and, for a non-zero
// unit id, whose birth unit is that unit.
Instance* INSTANCE_FindByObjectName(int32_t unitId, const char* name, Instance* after);
