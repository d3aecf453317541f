#include "objects/physical_body.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/memory/allocator.h"
#include "objects/physob_services.h"
#include "physics/instance_physics.h"
#include "physics/rigid_body.h"
#include "platform/host/host.h"
#include "world/instance/instance.h"
#include "world/messages/message_payloads.h"
#include "world/units/object_format.h"

namespace {

// The object's class data while it has a body: whether the body slept at
// the last look.
struct BodyRecord {
    bool asleep;
};

// The objects' own settings: a rough, dead surface, and a body that falls
// asleep once it has settled (a block without sleep would never rest).
constexpr BodySettings kCrateSettings = [] {
    BodySettings s{};
    s.friction = 1.0f;
    s.sleepSpeed = 0.5f;
    s.sleepSpin = 0.01f;
    s.flags = kBodyAutoSleep;
    return s;
}();

const char* NameOf(const Instance* instance) {
    return instance->object && instance->object->name ? instance->object->name.Get() : "?";
}

void Print(const char* format, const char* name, const Vector& a, const Vector& b) {
    char text[192];
    snprintf(text, sizeof text, format, name, a.x, a.y, a.z, b.x, b.y, b.z);
    HOST_DebugOutput(text);
}

uint64_t BodyMessage(Instance* instance, uint32_t code, uint32_t payload) {
    if (code != kMessageShove || !instance->physicsBody) return 0;
    PHYSOB_ApplyShove(instance, payload);
    if (BodyRecord* record = static_cast<BodyRecord*>(instance->classData)) record->asleep = false;
    return 0;
}

}  // namespace

bool PHYSOB_CreateBody(Instance* instance) {
    BodyRecord* record = static_cast<BodyRecord*>(MEM_Alloc(sizeof(BodyRecord)));
    if (!record) return false;
    // The body replaces the hit volumes the class install gave it.
    PHYS_FreeInstancePhysics(instance);
    if (!PHYS_CreateInstanceBody(instance, 0, &kCrateSettings, nullptr)) {
        MEM_Free(record);
        return false;
    }
    record->asleep = false;
    instance->classData = record;
    instance->processHandler = PHYSOB_WatchBody;
    instance->messageHandler = BodyMessage;
    return true;
}

void PHYSOB_DestroyBody(Instance* instance) {
    if (!instance->physicsBody) return;
    PHYS_FreeInstancePhysics(instance);
    MEM_Free(instance->classData);
    instance->classData = nullptr;
}

void PHYSOB_WatchBody(Instance* instance, GameTracker*) {
    RigidBody* body = instance->physicsBody;
    BodyRecord* record = static_cast<BodyRecord*>(instance->classData);
    if (!body || !record) return;
    const bool asleep = PHYS_IsBodyDisabled(body);
    if (asleep && !record->asleep)
        Print("Physics rest: %s at (%.1f, %.1f, %.1f)\n", NameOf(instance), instance->position, Vector());
    record->asleep = asleep;
}
