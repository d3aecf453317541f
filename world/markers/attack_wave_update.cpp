/*
 * Runs a unit's attack waves for one frame and answers what spawning, AI and music ask about them.
 * ATTACKWAVE_UpdateUnit first settles which waves block others, then visits the running ones in a
 * rotating order: it releases children, steps the timer, turns free slots into pending ones and
 * hands the slot that is due to TrySpawn. A slot thus goes from free to pending to a live member's
 * intro id, and back to free when the wave ends or is recalled. The remaining count falls at
 * birth, not at queueing, so pending spawns are still part of it.
 */
#include "world/markers/attack_wave_update.h"

#include <cmath>
#include <cstring>

#include "ai/jobs/proximity_set.h"
#include "audio/music_variables.h"
#include "camera/camera.h"
#include "core/trace/call_record.h"
#include "core/util/random.h"
#include "objects/physical_objects.h"
#include "physics/collision_geometry.h"
#include "physics/collision_items.h"
#include "physics/game_world.h"
#include "physics/line_probes.h"
#include "physics/world_queries.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/markers/attack_waves.h"
#include "world/markers/unit_markers.h"
#include "world/messages/message_ring.h"
#include "world/units/object_format.h"
#include "world/units/object_tracker.h"
#include "world/units/stream_units.h"
#include "world/messages/message_catalogue.h"

namespace {

constexpr uint32_t kTrackerWavesOff = 0x4000000;  // gameFlags
constexpr uint32_t kDebugWavesOff = 0x8000;       // debugFlags2
// With this radius the box tested at a spawn point is 320 wide, 320 deep and 320 high, the same
// height as kSpawnHeight.
constexpr float kSpawnRadius = 160.0f;
constexpr float kSpawnHeight = 320.0f;
constexpr int32_t kSpawnQueryCapacity = 20;
constexpr float kOffScreenMargin = 320.0f;
constexpr uint32_t kHiddenProbeMask = 0x52418A3;
constexpr float kHiddenProbeLift = 160.0f;
// Start value of the search in NextPending: a pending slot needs a smaller delay than this to be
// picked.
constexpr float kNoDelay = 1e9f;
// Objects whose second flag word has this bit never block a spawn point.
constexpr uint32_t kObjectIgnoredBySpawns = 0x4000;
// Physical-object families that never block a spawn point.
constexpr int32_t kUnblockingFamilies[] = {0, 21, 28, 33, 35, 38, 39};
constexpr int32_t kMusicWaveVariable = 53;
constexpr int32_t kMusicThresholdVariable = 54;
constexpr float kZoneHeight = 320.0f;
// Relations between waves come from data; a cycle among children must not
// recurse for ever.
constexpr int32_t kMaxWaveDepth = 32;

// Shared by the updates of all units and advanced by each update that finds waves. Only its
// remainder by the wave count matters, so a wrap merely shifts the order once.
uint32_t s_rotation;

void PostToLiveMembers(AttackWave* wave, uint32_t code, uint32_t payload) {
    ATTACKWAVE_PostToMembers(wave, code, payload, 0);
}

// A child with nothing remaining is left as it is, so one that has ended does not start again.
// Children not on hold are passed over, which lets the update call this on every frame past the
// threshold without posting the join message twice.
void ReleaseHeldChildren(AttackWave* wave) {
    Ptr32<AttackWave>* children = WAVE_Children(wave);
    for (uint32_t c = 0; c < wave->childCount; ++c) {
        AttackWave* child = children[c];
        if (!(child->flags & kWaveOnHold) || child->remaining == 0) continue;
        child->flags &= uint8_t(~kWaveOnHold);
        PostToLiveMembers(child, kMsgJoinWave, 0);
    }
}

// Forgets members and pending spawns alike. The instances stay alive but the wave can no longer
// reach them, so messages to them must be posted before this.
void FreeAllSlots(AttackWave* wave) {
    WaveMember* members = WAVE_Members(wave);
    for (uint32_t s = 0; s < wave->slotCount; ++s) members[s].member = kWaveSlotFree;
}

// The leave message goes out while the slots still name the members. Remaining and slots are
// cleared before the dependents are visited, so a ring of dependents stops: a wave that has
// already ended shows 0 remaining and 0 live and is not entered again.
void EndWave(AttackWave* wave) {
    wave->flags |= kWaveOnHold;
    PostToLiveMembers(wave, kMsgLeaveWave, 0);
    wave->remaining = 0;
    FreeAllSlots(wave);
    Ptr32<AttackWave>* dependents = WAVE_Dependents(wave);
    for (uint32_t d = 0; d < wave->dependentCount; ++d) {
        AttackWave* dependent = dependents[d];
        if (dependent->remaining > 0 || ATTACKWAVE_CountLive(dependent) > 0) EndWave(dependent);
    }
    // Children come after the dependents: a wave that is both has 0 remaining by now and so stays
    // on hold.
    ReleaseHeldChildren(wave);
    wave->state |= kWaveEndedThisFrame;
}

bool SpawnedMemberLivesOn(const AttackWave* wave) {
    const WaveMember* members = WAVE_Members(wave);
    for (uint32_t s = 0; s < wave->slotCount; ++s)
        if (members[s].member >= 0 && members[s].spawned == 0) return true;
    return false;
}

float DistanceSquared(const Vector& a, const Vector& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// Queues a spawn in each free slot while fewer are pending than remain.
void QueueSpawns(AttackWave* wave, const WaveDefinition* definition, int32_t pending) {
    WaveMember* members = WAVE_Members(wave);
    // Pending spawns may not outnumber what remains, because each birth takes one off remaining.
    // With 2 remaining and 1 pending, one more slot is queued even if three are free.
    for (uint32_t s = 0; s < wave->slotCount && pending < wave->remaining; ++s) {
        if (members[s].member != kWaveSlotFree) continue;
        const uint32_t c = wave->cursor;
        // The cursor counts through the types and needs one extra step to return to 0; the slot
        // met at that step stays free until a later pass. With two loaded types, four free slots
        // get type 0, type 1, nothing and type 0.
        wave->cursor = c >= definition->typeCount ? 0 : uint8_t(c + 1);
        if (c >= definition->typeCount) continue;
        const WaveSpawnType* type = WAVE_SpawnType(definition, c);
        // A type whose object is not loaded leaves the slot free. The cursor has already moved on,
        // so the next free slot tries the next type.
        if (!OBJECT_GetLoadedData(type->objectId)) continue;
        // The type index is kept in the slot itself, beside the pending bit, and TrySpawn masks it
        // out again.
        members[s].member = int32_t(kWaveSlotPending | c);
        // With a firstSpawnCount of 3, the first three queued spawns wait firstDelay and later
        // ones laterDelay. The count stops at 255 so that a long wave does not wrap round to the
        // first delays.
        members[s].delay = wave->spawnCount < definition->firstSpawnCount ? type->firstDelay : type->laterDelay;
        if (wave->spawnCount < 255) ++wave->spawnCount;
        ++pending;
    }
}

// The pending slot whose delay runs out first, after this frame's step.
WaveMember* NextPending(AttackWave* wave) {
    // Steps the delay of each pending slot, not just the one returned, so it may run only once per
    // wave and frame. Delays of 5, 2 and 2 with a timeMult of 1 become 4, 1 and 1, and the strict
    // comparison picks the earlier of the equal slots. A delay keeps falling below 0 while its
    // spawn is refused, which puts the longest overdue first.
    WaveMember* members = WAVE_Members(wave);
    WaveMember* next = nullptr;
    float least = kNoDelay;
    for (uint32_t s = 0; s < wave->slotCount; ++s) {
        if (!ATTACKWAVE_IsPendingSlot(members[s].member)) continue;
        members[s].delay -= g_gameTracker.timeMult;
        if (members[s].delay < least) {
            least = members[s].delay;
            next = &members[s];
        }
    }
    return next;
}

// Waiting leaves the unit's spawn attempt open to another wave in the same update. FrameUsed
// closes it, after a birth but also after a blocked point or a failed birth, so the box query runs
// at most once per unit update.
enum class SpawnResult { Waiting, FrameUsed };

SpawnResult TrySpawn(StreamUnit* slot, int32_t index, AttackWave* wave, const WaveDefinition* definition,
                     WaveMember* member) {
    const uint32_t typeIndex = uint32_t(member->member) & ~kWaveSlotPending;
    // A type index outside the definition could never be born, so the slot is freed instead of
    // staying pending.
    if (typeIndex >= definition->typeCount) {
        member->member = kWaveSlotFree;
        return SpawnResult::Waiting;
    }
    const WaveSpawnType* type = WAVE_SpawnType(definition, typeIndex);
    ObjectData* object = OBJECT_GetLoadedData(type->objectId);
    // The object was loaded when the slot was queued but may have gone since. The slot stays
    // pending with its delay run out, so the spawn is tried again later.
    if (!object || type->markerCount == 0) return SpawnResult::Waiting;

    // Steps the shared random seed and takes 15 bits from its upper half, since the low bits of
    // such a generator repeat in short cycles. With r = 7 and three markers the choice is index 1.
    // A refused marker is not remembered; the next attempt draws again.
    g_randSeed = g_randSeed * 1103515245u + 12345u;
    const uint32_t r = (g_randSeed >> 16) & 0x7FFF;
    const int32_t markerId = WAVE_SpawnMarkers(type)[r % type->markerCount];
    const UnitMarker* marker = MARKER_Find(slot->data, markerId, nullptr);
    if (markerId == 0 || !marker) return SpawnResult::Waiting;

    const Vector offset = STREAM_GetWorldOffset(slot->data);
    const Vector point(marker->position[0] + offset.x, marker->position[1] + offset.y, marker->position[2] + offset.z);
    const Instance* player = g_gameTracker.playerInstance;
    // Squares are compared to save a root: limits of 10 and 50 accept d2 from 100 to 2500, both
    // included. Without a player d2 is 0, so only markers with a minimum distance of 0 pass.
    const float d2 = player ? DistanceSquared(point, player->position) : 0.0f;
    const float least = float(marker->minDistance) * float(marker->minDistance);
    const float most = float(marker->maxDistance) * float(marker->maxDistance);
    if (d2 < least || d2 > most) return SpawnResult::Waiting;
    // Being off screen or being hidden is enough on its own, and the line probe is spent only on a
    // point that is within view.
    if ((marker->flags & kMarkerSpawnUnseen) == kMarkerSpawnUnseen && !ATTACKWAVE_IsPointOffScreen(point) &&
        !ATTACKWAVE_IsPointHidden(point))
        return SpawnResult::Waiting;
    if (ATTACKWAVE_IsSpawnPointBlocked(point, kSpawnRadius)) return SpawnResult::FrameUsed;

    Instance* born = INSTANCE_BirthObject(slot->unitId, point, Vector(0.0f, 0.0f, marker->rotation[2]), type->birthData,
                                          object, 0, 1);
    if (!born) return SpawnResult::FrameUsed;
    born->flags2 |= INSTANCE_FLAG2_NOT_SAVED;
    // From here on the slot counts as live. It holds the intro id and not a pointer, so later uses
    // look the instance up and can find it gone.
    member->member = born->introId;
    member->spawned = 1;
    // The binding is posted ahead of the target and the remembered messages. Its index is the
    // wave's place in the unit's table, the number ATTACKWAVE_At takes.
    auto* binding = static_cast<WaveBindingMessage*>(MSG_Alloc(sizeof(WaveBindingMessage)));
    *binding = WaveBindingMessage{index, int32_t(typeIndex), 0, type->parameter, markerId};
    MSG_Post<kMsgWaveBinding>(born, binding);
    if (wave->flags & kWaveTargetsPlayer) MSG_Post<kMsgTargetPlayer>(born, g_gameTracker.playerInstance.Get());
    // kWaveUnlimited is a mark and not an amount, so it must not be counted down.
    if (wave->remaining != kWaveUnlimited) --wave->remaining;
    ATTACKWAVE_ReplayMessages(wave, born);
    return SpawnResult::FrameUsed;
}

bool BlocksSpawns(Instance* instance) {
    const ObjectData* object = instance->object;
    if (!object || (object->flags2 & kObjectIgnoredBySpawns) || (instance->flags2 & INSTANCE_FLAG2_SUSPENDED) ||
        !(object->flags & kObjectPhysical))
        return false;
    for (int32_t family : kUnblockingFamilies)
        if (PHYSOB_IsFamily(instance, family)) return false;
    return true;
}

// T (or P) in a zone's frame: minus the zone's centre, turned by -yaw about z.
void IntoBox(const WaveBox& box, const Vector& p, float* x, float* y, float* z) {
    // With a yaw of a quarter turn, a point 10 along world y from the centre comes out at x = 10,
    // y = 0, so width and depth can be tested as plain limits.
    const float dx = p.x - box.centre[0], dy = p.y - box.centre[1];
    const float c = cosf(-box.yaw), s = sinf(-box.yaw);
    *x = dx * c - dy * s;
    *y = dx * s + dy * c;
    *z = p.z - box.centre[2];
}

float Horizontal(const Vector& p, const float* centre) {
    const float dx = p.x - centre[0], dy = p.y - centre[1];
    return sqrtf(dx * dx + dy * dy);
}

}  // namespace

void ATTACKWAVE_UpdateUnit(StreamUnit* slot) {
    TRACE_NoteCall("ATTACKWAVE_UpdateUnit");
    const GameTracker& tracker = g_gameTracker;
    // With either switch set nothing advances: timers, delays and the ended marks keep their
    // values.
    if ((tracker.gameFlags & kTrackerWavesOff) || (tracker.debugFlags2 & kDebugWavesOff)) return;
    const MarkerTableHead* table = slot->data ? slot->data->attackWaves.Get() : nullptr;
    if (!table || table->count == 0) return;
    const uint32_t n = table->count;
    Ptr32<AttackWave>* waves = WAVE_TableLive(table);
    Ptr32<WaveDefinition>* definitions = WAVE_TableDefinitions(table);
    bool spawnAvailable = true;

    // The ended mark lasts from EndWave until this line in the unit's next update, which is the
    // span ATTACKWAVE_EndedThisFrame can see.
    for (uint32_t i = 0; i < n; ++i) waves[i]->state &= uint8_t(~kWaveEndedThisFrame);
    // Blocking is worked out in two passes. Running waves mark the ones they block with the work
    // bit while last frame's kWaveBlocked stays in place; once all have been visited, the next
    // loop moves the work bit into kWaveBlocked. Writing kWaveBlocked here would mix old and new
    // results.
    for (uint32_t i = 0; i < n; ++i) {
        const AttackWave* wave = waves[i];
        if ((wave->flags & kWaveOnHold) || !ATTACKWAVE_IsActive(wave)) continue;
        Ptr32<AttackWave>* blocked = WAVE_Blocked(wave);
        for (uint32_t b = 0; b < wave->blockedCount; ++b) blocked[b]->state |= kWaveWorkBit;
    }
    for (uint32_t i = 0; i < n; ++i) {
        AttackWave* wave = waves[i];
        // The shift by one relies on kWaveBlocked being the bit just above kWaveWorkBit.
        wave->state = uint8_t((wave->state & ~(kWaveBlocked | kWaveWorkBit)) | ((wave->state & kWaveWorkBit) << 1));
    }
    for (uint32_t i = 0; i < n; ++i) {
        AttackWave* wave = waves[i];
        const uint8_t both = kWaveExclusionEndsWhenComplete | kWaveExcluded;
        if ((wave->flags & both) == both && ATTACKWAVE_IsComplete(wave, 0)) wave->flags &= uint8_t(~kWaveExcluded);
    }

    // One update allows one spawn, so the starting wave shifts each time and the first in the
    // table is not always favoured. With three waves and s_rotation at 4 the order is 1, 2, 0.
    ++s_rotation;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t k = (s_rotation + i) % n;
        AttackWave* wave = waves[k];
        const WaveDefinition* definition = definitions[k];
        if ((wave->flags & kWaveOnHold) || !ATTACKWAVE_IsActive(wave)) continue;
        int32_t live = ATTACKWAVE_CountLive(wave);
        // Total minus remaining minus live is the number of members gone. With a total of 10, 4
        // remaining and 2 live, 4 are gone, which meets a threshold of 4. An unlimited wave has no
        // such number.
        if (wave->remaining != kWaveUnlimited &&
            int32_t(definition->total) - wave->remaining - live >= wave->releaseThreshold)
            ReleaseHeldChildren(wave);
        if (wave->timed) {
            wave->timer -= tracker.timeMult;
            if (wave->timer <= 0.0f && SpawnedMemberLivesOn(wave)) {
                EndWave(wave);
                continue;
            }
        }
        const int32_t pending = ATTACKWAVE_CountPending(wave);
        live = ATTACKWAVE_CountLive(wave);
        // EndWave sets the hold flag, so a finished wave is skipped at the top of the loop from
        // then on and does not end a second time.
        if (wave->remaining == 0 && pending == 0) {
            if (live == 0) EndWave(wave);
            continue;
        }
        // Once each slot has a live member the remembered messages are dropped, so replacements
        // born later do not get them.
        if (live == int32_t(wave->slotCount)) wave->messageCount = 0;
        if (wave->remaining == 0) continue;
        QueueSpawns(wave, definition, pending);
        // Waves visited after the spawn is used up still queue, but they do not reach NextPending,
        // so their delays stand still for this update.
        if (!spawnAvailable) continue;
        WaveMember* next = NextPending(wave);
        if (!next || next->delay > 0.0f) continue;
        if (TrySpawn(slot, int32_t(k), wave, definition, next) == SpawnResult::FrameUsed) spawnAvailable = false;
    }
}

void ATTACKWAVE_End(AttackWave* wave) {
    if (ATTACKWAVE_IsActive(wave)) EndWave(wave);
}

void ATTACKWAVE_Recall(AttackWave* wave) {
    if (!ATTACKWAVE_IsActive(wave)) return;
    const int32_t live = ATTACKWAVE_CountLive(wave);
    if (wave->remaining != kWaveUnlimited) {
        // Pending spawns need no counting back, since they were not yet taken off remaining. The
        // sum is capped one below kWaveUnlimited, because reaching that value would make a counted
        // wave endless.
        const int32_t back = wave->remaining + live;
        wave->remaining = uint8_t(back < kWaveUnlimited ? back : kWaveUnlimited - 1);
    }
    // The first delays apply again. For the cursor, slotCount is added before live is taken off,
    // so the unsigned sum cannot drop below 0: cursor 1, four slots, three live and a modulus of 4
    // give (1 + 4 - 3) % 4 = 2.
    wave->spawnCount = 0;
    // A modulus of 0 leaves the wave without a cursor to turn back.
    wave->cursor = wave->cursorModulus
                       ? uint8_t((uint32_t(wave->cursor) + wave->slotCount - uint32_t(live)) % wave->cursorModulus)
                       : 0;
    WaveMember* members = WAVE_Members(wave);
    // The kill needs the id, so it comes before the slot is freed. The hold flag is left alone, so
    // a running wave can queue spawns again on its next update.
    for (uint32_t s = 0; s < wave->slotCount; ++s) {
        if (members[s].member >= 0)
            if (Instance* member = INSTANCE_FindByIntroId(members[s].member)) INSTANCE_KillIfAlive(member);
        members[s].member = kWaveSlotFree;
    }
}

void ATTACKWAVE_Release(AttackWave* wave) {
    if (!ATTACKWAVE_IsActive(wave) || !(wave->flags & kWaveOnHold) || wave->remaining == 0) return;
    wave->flags &= uint8_t(~kWaveOnHold);
    PostToLiveMembers(wave, kMsgJoinWave, 0);
}

// Unlike EndWave this keeps remaining, slots and delays, so ATTACKWAVE_Release can carry on from
// the same point. The update skips a held wave, which also freezes its timer.
void ATTACKWAVE_Hold(AttackWave* wave) {
    if (!ATTACKWAVE_IsActive(wave)) return;
    wave->flags |= kWaveOnHold;
    PostToLiveMembers(wave, kMsgLeaveWave, 0);
}

bool ATTACKWAVE_IsComplete(const AttackWave* wave, int32_t depth) {
    if (wave->remaining > 0 || ATTACKWAVE_CountLive(wave) > 0 || ATTACKWAVE_CountPending(wave) > 0) return false;
    // At the depth limit a wave with nothing left itself counts as complete. In a cycle this ends
    // the walk, and an unfinished wave on the way has already answered false.
    if (depth >= kMaxWaveDepth) return true;
    Ptr32<AttackWave>* children = WAVE_Children(wave);
    for (uint32_t c = 0; c < wave->childCount; ++c)
        if (!ATTACKWAVE_IsComplete(children[c], depth + 1)) return false;
    return true;
}

bool ATTACKWAVE_IsSpawnPointBlocked(const Vector& point, float radius) {
    const Vector low(point.x - radius, point.y - radius, point.z);
    const Vector high(point.x + radius, point.y + radius, point.z + 2.0f * radius);
    CollisionGeometry* found[kSpawnQueryCapacity];
    // Without a physics world nothing is found here and the receiver test alone decides.
    const int32_t count = g_gameWorld ? PHYS_QueryBox(g_gameWorld, low, high, found, kSpawnQueryCapacity) : 0;
    for (int32_t i = 0; i < count; ++i) {
        const GeomOwner* owner = static_cast<const GeomOwner*>(PHYS_GetGeomData(found[i]));
        if (owner && owner->instance && BlocksSpawns(owner->instance)) return true;
    }
    return AI_IsReceiverNear(point, kSpawnRadius, kSpawnHeight);
}

// The point counts as off screen only when a sphere of 320 around it fails the frustum test, so a
// spot just past the edge of the view is still refused.
bool ATTACKWAVE_IsPointOffScreen(const Vector& point) {
    return !CAMERA_SphereInFrustum(point, kOffScreenMargin, &g_camera);
}

bool ATTACKWAVE_IsPointHidden(const Vector& point) {
    ProbeResult probe{};
    probe.start = g_camera.position;
    // The probe aims 160 above the point, so the ground right at the marker does not stop it.
    probe.end = Vector(point.x, point.y, point.z + kHiddenProbeLift);
    g_gameTracker.waveActive = 1;
    PHYS_LineProbe(kHiddenProbeMask, &probe, nullptr);
    g_gameTracker.waveActive = 0;
    // Only terrain hides the point. A probe that ends on something else, or on nothing, counts as
    // seen.
    return probe.kind == kProbeHitTerrain;
}

bool ATTACKWAVE_ZoneTest(int32_t index, int32_t unitId, const Vector& position, const Vector& target,
                         const Vector& second) {
    const AttackWave* wave = ATTACKWAVE_At(STREAM_GetUnitData(unitId), index);
    if (!wave || index == -1) return true;
    // As soon as the wave has a circle or a box, the plane is not looked at.
    if (wave->circleCount || wave->boxCount) {
        bool inside = false;
        for (uint32_t c = 0; c < wave->circleCount && !inside; ++c) {
            const WaveCircle& circle = wave->circles[c];
            inside = fabsf(target.z - circle.centre[2]) < kZoneHeight &&
                     Horizontal(target, circle.centre) < circle.outerRadius;
        }
        for (uint32_t b = 0; b < wave->boxCount && !inside; ++b) {
            const WaveBox& box = wave->boxes[b];
            if (box.innerWidth <= box.outerWidth && box.innerDepth <= box.outerDepth) continue;
            float x, y, z;
            IntoBox(box, target, &x, &y, &z);
            inside = fabsf(z) < kZoneHeight && fabsf(x) < box.innerWidth / 2.0f && fabsf(y) < box.innerDepth / 2.0f;
        }
        // The target decides how far the position may range: out to the outer radius when it is
        // inside, else only to the inner one. With radii of 100 and 200, a position 150 from the
        // centre passes only in the first case. Height plays no part in this step.
        for (uint32_t c = 0; c < wave->circleCount; ++c) {
            const WaveCircle& circle = wave->circles[c];
            if (Horizontal(position, circle.centre) < (inside ? circle.outerRadius : circle.innerRadius)) return true;
        }
        for (uint32_t b = 0; !inside && b < wave->boxCount; ++b) {
            const WaveBox& box = wave->boxes[b];
            float x, y, z;
            IntoBox(box, target, &x, &y, &z);
            if (fabsf(z) < kZoneHeight && fabsf(x) < box.outerWidth / 2.0f && fabsf(y) < box.outerDepth / 2.0f)
                return true;
        }
        return false;
    }
    if (wave->planeCount == 0) return true;
    const WavePlane& plane = wave->plane;
    // p and q tell by their signs on which side of the plane the two points lie, seen from above.
    // 3 and 5 give 15 and pass, -3 and 5 fail, and a point exactly on the plane gives 0 and fails.
    const float p = plane.normal[0] * (position.x - plane.point[0]) + plane.normal[1] * (position.y - plane.point[1]);
    const float q = plane.normal[0] * (second.x - plane.point[0]) + plane.normal[1] * (second.y - plane.point[1]);
    return p * q > 0.0f;
}

void ATTACKWAVE_UpdateMusicState() {
    TRACE_NoteCall("ATTACKWAVE_UpdateMusicState");
    const Instance* player = g_gameTracker.playerInstance;
    const StreamUnit* slot = player ? STREAM_FindUnit(player->unitId) : nullptr;
    // Without a player in a known unit the music variable keeps its last value.
    if (!slot) return;
    const MarkerTableHead* table = slot->data->attackWaves;
    bool running = false, waiting = false;
    for (uint32_t i = 0; table && i < table->count; ++i) {
        const AttackWave* wave = WAVE_TableLive(table)[i];
        if (wave->musicThreshold > MUSIC_GetVariable(kMusicThresholdVariable) || !ATTACKWAVE_IsActive(wave)) continue;
        if (!(wave->flags & kWaveOnHold))
            running = true;
        else if (wave->remaining > 0 || ATTACKWAVE_CountLive(wave) > 0)
            waiting = true;
    }
    // One running wave outweighs any number of held ones: 1 means running, 0 means only held waves
    // with something left, 2 means neither.
    MUSIC_SetVariable(kMusicWaveVariable, running ? 1 : waiting ? 0 : 2);
}
