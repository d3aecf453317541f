/*
 * Cross-fades full-screen effects through a few shared slots. A trigger takes a slot and turns the
 * other occupied ones outgoing; the update then derives the incoming weight from the player's
 * distance to the trigger point and splits what is left among the outgoing slots. Outgoing slots
 * are freed when an incoming blend becomes full, and the stop and clear calls free slots directly.
 */
#include "world/units/screen_effect_blends.h"

#include <cmath>

#include "camera/camera.h"
#include "core/trace/call_record.h"
#include "fx/screen_effect_queue.h"
#include "render/port/effect_settings.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/units/stream_units.h"

namespace {

constexpr float kFull = -1.0f;
constexpr float kOutgoing = 0.0f;

ScreenEffectBlend s_blends[kScreenEffectBlendCount];

bool IsOccupied(const ScreenEffectBlend& b) {
    return b.effectId != 0;
}

float DistanceToPlayer(const Vector& from) {
    const Instance* player = g_gameTracker.playerInstance;
    if (!player) return 0.0f;
    const float dx = player->position.x - from.x;
    const float dy = player->position.y - from.y;
    const float dz = player->position.z - from.z;
    return sqrtf(dx * dx + dy * dy + dz * dz);
}

// The under-water effect of the unit the camera looks at, while the camera
// is under water.
uint32_t UnderWaterEffect() {
    if (!(g_camera.viewKinds & kCameraUnderWaterBits)) return 0;
    const Instance* target = g_camera.target;
    const StreamUnit* slot = target ? STREAM_FindUnit(target->unitId) : nullptr;
    return slot ? slot->data->waterScreenEffect : 0;
}

}  // namespace

void STREAM_TriggerUnitLink(uint32_t effectId, int32_t ownerId, float distance) {
    if (effectId == 0) return;
    ScreenEffectBlend* taken = nullptr;
    float a = 0.0f;
    float sum = 0.0f;
    for (ScreenEffectBlend& b : s_blends) {
        if (b.effectId == effectId && b.ownerId == ownerId) {
            if (b.distance != kOutgoing) return;
            taken = &b;
            b.startShare = b.share;
            a = 1.0f - b.share;
        } else if (IsOccupied(b)) {
            sum += b.weight;
        }
    }
    if (!taken)
        for (ScreenEffectBlend& b : s_blends)
            if (!IsOccupied(b)) {
                taken = &b;
                break;
            }
    for (ScreenEffectBlend& b : s_blends) {
        if (&b == taken || !IsOccupied(b)) continue;
        b.distance = kOutgoing;
        // Rescales the others so the picture does not jump when an outgoing effect is triggered
        // again. If it returns with share 0.25, a is 0.75; another slot with share 0.75 and sum 1
        // gets 0.75 / 0.75 * 1 = 1, which the update at distance 0 turns into 1 / 1 * 0.75, its
        // old share.
        if (a != 0.0f) b.weight = b.share / a * sum;
    }
    if (!taken) return;
    taken->effectId = effectId;
    taken->ownerId = ownerId;
    if (const Instance* player = g_gameTracker.playerInstance) taken->position = player->position;
    taken->distance = distance;
    taken->weight = distance == kFull ? 1.0f : 0.0f;
}

void STREAM_StopScreenEffectBlend(uint32_t effectId, int32_t ownerId) {
    for (ScreenEffectBlend& b : s_blends) {
        if (b.effectId != effectId || b.ownerId != ownerId) continue;
        b.effectId = 0;
        b.ownerId = 0;
        return;
    }
}

void STREAM_SetScreenEffectBlendWeight(uint32_t effectId, int32_t ownerId, float weight) {
    for (ScreenEffectBlend& b : s_blends) {
        // An incoming slot is passed over, since the update would overwrite its weight.
        if (b.effectId != effectId || b.ownerId != ownerId || b.distance != kFull) continue;
        b.weight = weight;
        return;
    }
}

void STREAM_ClearScreenEffectBlends() {
    TRACE_NoteCall("STREAM_ClearScreenEffectBlends");
    for (ScreenEffectBlend& b : s_blends) {
        const Vector position = b.position;
        b = ScreenEffectBlend{};
        b.position = position;
    }
}

// Full and outgoing slots do not depend on their position, so theirs is left as it is.
void STREAM_ShiftScreenEffectBlends(const Vector& offset) {
    for (ScreenEffectBlend& b : s_blends)
        if (b.distance > 0.0f) b.position.Add(offset);
}

void STREAM_UpdateScreenEffectBlends() {
    float b = 0.0f;
    float c = 0.0f;
    bool becameFull = false;
    for (ScreenEffectBlend& slot : s_blends) {
        if (slot.distance == kOutgoing) {
            if (IsOccupied(slot)) c += slot.weight;
            continue;
        }
        const float r = DistanceToPlayer(slot.position);
        // A full slot has distance -1 and so ends up here at any r, keeping the weight it was
        // given.
        if (r >= slot.distance) {
            if (slot.distance != kFull) {
                slot.distance = kFull;
                slot.weight = 1.0f;
                becameFull = true;
            }
            b = 0.0f;
        } else {
            // Linear from the starting share to 1: with share 0.2, distance 10 and r 5 it is 0.2 +
            // 5 * 0.8 / 10 = 0.6, which leaves b = 0.4 for the outgoing slots.
            slot.weight = slot.startShare + r * (1.0f - slot.startShare) / slot.distance;
            b = 1.0f - slot.weight;
        }
    }
    const uint32_t underWater = UnderWaterEffect();
    for (ScreenEffectBlend& slot : s_blends) {
        if (!IsOccupied(slot)) continue;
        // Copied because the slot may be emptied below before the id is used.
        const uint32_t effectId = slot.effectId;
        float f;
        if (slot.distance != kOutgoing || c == 0.0f) {
            f = slot.weight;
            slot.share = slot.weight;
        } else {
            // Outgoing weights 1 and 3 make c 4, so with b = 0.4 they get 0.1 and 0.3.
            f = slot.weight / c * b;
            if (becameFull) {
                const Vector position = slot.position;
                slot = ScreenEffectBlend{};
                slot.position = position;
            }
        }
        if (!underWater) FX_QueueScreenEffect(FSEFFECT_GetSettingsRecord(effectId), f);
    }
    if (underWater) FX_QueueScreenEffect(FSEFFECT_GetSettingsRecord(underWater), 1.0f);
}

const ScreenEffectBlend& STREAM_GetScreenEffectBlend(int index) {
    return s_blends[index];
}
