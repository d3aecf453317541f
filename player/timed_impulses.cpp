#include "player/timed_impulses.h"

#include <algorithm>

#include "physics/instance_physics.h"
#include "physics/rigid_body.h"
#include "world/game_tracker.h"
#include "world/instance/instance_messages.h"

TimedImpulse* TimedImpulse::Set(int32_t hitKind, Instance* from, Instance* to, const Vector& at, const Vector& push,
                                float frames) {
    active = 1;
    kind = hitKind;
    INSTANCE_RefSet(&source, from);
    INSTANCE_RefSet(&target, to);
    RigidBody* body = from ? from->physicsBody : nullptr;
    localPoint = body ? 1 : 0;
    point = body ? PHYS_WorldPointToBody(body, at) : at;
    force = push;
    duration = frames;
    remaining = frames;
    return this;
}

void PLAYER_ClearTimedImpulses(TimedImpulse* list) {
    for (int32_t i = 0; i < kTimedImpulseSlots; ++i) list[i].active = 0;
}

int32_t PLAYER_AddTimedImpulse(TimedImpulse* list, const TimedImpulse& record) {
    for (int32_t i = 0; i < kTimedImpulseSlots; ++i) {
        if (list[i].active) continue;
        list[i] = record;
        return i;
    }
    return kTimedImpulseSlots;
}

void PLAYER_UpdateTimedImpulses(TimedImpulse* list) {
    const float frame = g_gameTracker.timeMult;
    for (int32_t i = 0; i < kTimedImpulseSlots; ++i) {
        TimedImpulse& slot = list[i];
        if (!slot.active) continue;
        Instance* source = INSTANCE_RefGet(&slot.source);
        Instance* target = INSTANCE_RefGet(&slot.target);
        if (!source || !target) {
            slot.active = 0;
            continue;
        }
        // The share of the frame left is remaining / frame: a frame of no
        // time has none to give. The frame that uses up the time is the
        // last: the push is not sent again at no force.
        if (!(frame > 0.0f)) continue;
        float scale = 1.0f;
        const bool last = slot.remaining <= frame;
        if (last) scale = slot.remaining / frame;
        slot.remaining = std::max(0.0f, slot.remaining - frame);
        Vector point = slot.point;
        if (slot.localPoint) {
            if (!source->physicsBody) {
                slot.active = 0;
                continue;
            }
            point = PHYS_BodyPointToWorld(source->physicsBody, slot.point);
        }
        const Vector force(slot.force.x * scale, slot.force.y * scale, slot.force.z * scale);
        PHYS_SendHitMessage(uint32_t(slot.kind), target, source, &point, nullptr, &force, nullptr);
        if (last) slot.active = 0;
    }
}
