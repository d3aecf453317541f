/*
 * Carries messages and queries between instances by calling the receiver's handlers directly, so
 * an answer is ready when the call returns. A query's extra argument travels through one shared
 * word, not through the call. Weak references and the name search let callers find a receiver.
 */
#include "world/instance/instance_messages.h"

#include "core/util/text.h"
#include "platform/guest/guest.h"
#include "world/instance/activation.h"
#include "world/instance/instance.h"
#include "world/units/object_format.h"
#include "world/messages/message_catalogue.h"

namespace {

// One word serves all queries: a handler that itself asks with data overwrites it, so it must be
// read before any nested query.
uint32_t s_queryData;

// Level code hands the engine addresses (a payload naming an instance, a
// record of its own): a handler it could have written is never called.
template <class Handler>
bool Callable(const Handler& handler) {
    return handler && !GUEST_MayWriteAny(&handler, sizeof handler);
}

}  // namespace

// The receiver is woken before its handler runs, but only if there is a handler to call.
uint64_t INSTANCE_Post(Instance* instance, uint32_t code, uint32_t payload) {
    if (!Callable(instance->messageHandler)) return 0;
    INSTANCE_Wake(instance);
    return instance->messageHandler(instance, code, payload);
}

uint64_t INSTANCE_Query(Instance* instance, uint32_t code) {
    return Callable(instance->queryHandler) ? instance->queryHandler(instance, code) : 0;
}

uint64_t INSTANCE_QueryWithData(Instance* instance, uint32_t code, uint32_t data) {
    s_queryData = data;
    return INSTANCE_Query(instance, code);
}

uint32_t INSTANCE_GetQueryData() {
    return s_queryData;
}

void INSTANCE_Broadcast(Instance* sender, uint32_t kindMask, uint32_t code, uint32_t payload) {
    for (Instance* instance = g_instanceActiveList; instance;) {
        // Taken first: a handler may remove its own instance.
        Instance* next = instance->next;
        if (instance != sender && (uint32_t(INSTANCE_Query(instance, kQueryKind)) & kindMask) &&
            instance->messageHandler) {
            INSTANCE_Wake(instance);
            instance->messageHandler(instance, code, payload);
        }
        instance = next;
    }
}

// A null instance leaves the old serial behind; RefGet tests the pointer first, so it is not used.
void INSTANCE_RefSet(InstanceRef* ref, Instance* instance) {
    ref->instance = instance;
    if (instance) ref->serial = instance->serial;
}

// A reference made at serial 7 answers null once the record carries 8.
Instance* INSTANCE_RefGet(const InstanceRef* ref) {
    if (!ref->instance || ref->instance->serial != ref->serial) return nullptr;
    return ref->instance;
}

Instance* INSTANCE_FindByObjectName(int32_t unitId, const char* name, Instance* after) {
    for (Instance* instance = after ? after->next : g_instanceActiveList; instance; instance = instance->next) {
        const char* objectName = instance->object ? instance->object->name.Get() : nullptr;
        if (!objectName || UTIL_CompareNoCase(objectName, name) != 0) continue;
        if (unitId == 0 || instance->unit == unitId) return instance;
    }
    return nullptr;
}
