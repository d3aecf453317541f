/*
 * Shared behaviour that object families build on: reading message data, animation, hits, glow,
 * light, model parts and physics pushes. Message words arrive as raw 32-bit addresses, so they
 * pass the payload guard first and only then are copied or handed to the animation and hit code.
 * State that lasts between frames sits in the instance's header record, as flag bits and a timer,
 * and in the glow and hit records a family keeps for itself. Starting a glow or a fade-out only
 * sets that state up; PHYSOB_CommonProcess has to run every frame to carry it forward and finish
 * it. Glow, flicker and face-group data are fetched by querying the instance, so each family
 * supplies its own.
 */
#include "objects/physob_services.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "anim/anim_component.h"
#include "anim/anim_layer.h"
#include "anim/anim_section.h"
#include "core/math/angles.h"
#include "core/math/matrix.h"
#include "core/resources/section_bounds.h"
#include "core/util/random.h"
#include "objects/physical_objects.h"
#include "physics/character_proxy.h"
#include "physics/collision_geometry.h"
#include "physics/instance_physics.h"
#include "physics/rigid_body.h"
#include "world/instance/instance_anim.h"
#include "world/instance/collision_lists.h"
#include "world/instance/lights.h"
#include "world/instance/model_queries.h"
#include "objects/physob_events.h"
#include "fx/effect_commands.h"
#include "fx/effect_primitives.h"
#include "world/messages/message_guard.h"
#include "world/messages/message_payloads.h"
#include "objects/physob_events.h"
#include "platform/guest/guest.h"
#include "platform/host/host.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_ring.h"
#include "world/save/saved_memory.h"
#include "world/units/object_format.h"
#include "world/messages/message_catalogue.h"

namespace {

// Fade values step in 1/4096: a fade-out takes 32 frames.
constexpr float kFadeOutRate = 128.0f / 4096.0f;

// Testing the first and last byte is enough because the ring is one block. Size 0 tests the first
// byte alone, which keeps size - 1 from wrapping.
bool InRing(const uint8_t* at, uint32_t size) {
    return MSG_RingHolds(at) && (size == 0 || MSG_RingHolds(at + size - 1));
}

// The size is compared with the whole block before the subtraction, since kSavedMemorySize - size
// would wrap for a larger size and let any offset through. No live block means nothing lies in it.
bool InSavedMemory(const uint8_t* at, uint32_t size) {
    const uint8_t* base = g_savedMemoryLive;
    return base && at >= base && size <= kSavedMemorySize && uint32_t(at - base) <= kSavedMemorySize - size;
}

// The engine's own memory a payload may lie in: the message ring, saved
// memory, the game thread's stack.
bool InEngineMemory(uint32_t data, uint32_t size) {
    const uint8_t* at = reinterpret_cast<const uint8_t*>(uintptr_t(data));
    return InRing(at, size) || InSavedMemory(at, size) || HOST_GameStackHolds(at, size);
}

// Works without an instance or a name, printing "?" and id 0, because the guard may be called
// before either is known.
void Warn(const Instance* instance, uint32_t code) {
    const char* name = instance && instance->object && instance->object->name ? instance->object->name.Get() : "?";
    char text[160];
    snprintf(text, sizeof text, "WARNING: %s#%d ignored message 0x%X: bad payload\n", name,
             instance ? instance->introId : 0, code);
    HOST_DebugOutput(text);
}

// The query answers an address as an integer, and 0 becomes null. The pointer leads to the
// family's own record, so writing level through it changes the stored glow.
PhysObGlow* Glow(Instance* instance) {
    return reinterpret_cast<PhysObGlow*>(uintptr_t(MSG_Query<kQueryGlow>(instance)));
}

const LightFlicker* Flicker(Instance* instance) {
    return reinterpret_cast<const LightFlicker*>(uintptr_t(MSG_Query<kQueryFlicker>(instance)));
}

}  // namespace

// The order of tests matters: null first, then the address range, then engine memory, and the
// catalogue's guard last. Alignment is only asked for in that last step; a pointer into engine
// memory comes back exactly as given, so callers copy words out with memcpy instead of assuming
// alignment.
const uint8_t* PHYSOB_Payload(const Instance* instance, uint32_t code, uint32_t data, uint32_t size,
                              uint32_t alignment) {
    if (data == 0) return nullptr;
    // The sum is made in 64 bits so it cannot wrap. Data 0xFFFFFFF0 with size 32 gives
    // 0x100000010, past the end of the 32-bit address space, and is refused; with size 16 it ends
    // exactly at the limit and goes on.
    if (uint64_t(data) + size > (uint64_t(1) << 32)) {
        Warn(instance, code);
        return nullptr;
    }
    if (InEngineMemory(data, size)) return reinterpret_cast<const uint8_t*>(uintptr_t(data));
    // Anything else is what level code may hand over: the catalogue's guard
    // decides (an aligned copy when the record asks for more alignment).
    uint32_t copyBack;
    // data is passed by address because the guard may replace it with the address of an aligned
    // copy. The return below must therefore use data as it stands after the call.
    if (!MSG_CheckOutsideData("an object's payload", code, MSGDATA_RECORD, uint16_t(size), uint16_t(alignment), &data,
                              &copyBack, "Object message")) {
        Warn(instance, code);
        return nullptr;
    }
    return reinterpret_cast<const uint8_t*>(uintptr_t(data));
}

// The guard runs twice: once for the 8-byte pair, once for the bytes the pair points at. A count
// above recordSize is accepted, but only recordSize bytes are checked, so a caller must not read
// on up to the count.
const uint8_t* PHYSOB_RestorePayload(const Instance* instance, uint32_t data, uint32_t recordSize) {
    const uint8_t* pair = PHYSOB_Payload(instance, kMsgRestoreState, data, 8);
    if (!pair) return nullptr;
    uint32_t count, address;
    memcpy(&count, pair, 4);
    memcpy(&address, pair + 4, 4);
    if (count < recordSize || address == 0) {
        Warn(instance, kMsgRestoreState);
        return nullptr;
    }
    return PHYSOB_Payload(instance, kMsgRestoreState, address, recordSize);
}

Instance* PHYSOB_PayloadInstance(uint32_t word) {
    return INSTANCE_Validate(reinterpret_cast<const void*>(uintptr_t(word)));
}

// A known code answers true even when its payload is refused, so the caller treats the message as
// handled and does not try it elsewhere.
bool PHYSOB_AnimRequestMessage(Instance* instance, uint32_t code, uint32_t data) {
    switch (code) {
        case kMsgAnimRequest: {
            const uint8_t* payload = PHYSOB_Payload(instance, code, data, 28);
            if (!payload) return true;
            uint32_t w[7];
            memcpy(w, payload, sizeof w);
            AnimPlayRequest request{PHYSOB_PayloadInstance(w[0]), PHYSOB_PayloadInstance(w[1]), int32_t(w[2]),
                                    int32_t(w[3]),                int32_t(w[4]),                w[5],
                                    int32_t(w[6])};
            // PHYSOB_PayloadInstance turns a stale or foreign address into null, so both instances
            // are tested here before the request may touch them.
            if (!request.instance || !request.other) {
                Warn(instance, code);
                return true;
            }
            INSTANCE_ApplyAnimRequest(&request);
            return true;
        }
        case kMsgPlayAnimRow: {
            const uint8_t* payload = PHYSOB_Payload(instance, code, data, 20);
            if (!payload) return true;
            int32_t w[5];
            memcpy(w, payload, sizeof w);
            // The first word of this payload is not read: the row plays on the instance that
            // received the message, unlike the request record above, which names its own.
            INSTANCE_PlayAnimWithMode(instance, w[1], w[2], w[3], w[4]);
            return true;
        }
        // Here the data word is the mode itself, not an address, so 0 is a valid value and no
        // guard applies. It goes through unswapped, in the instance animation's numbering and not
        // the one PHYSOB_SetPlayMode takes.
        case kMsgSetAnimMode:
            INSTANCE_SetAnimMode(instance, 0, int32_t(data));
            return true;
        default:
            return false;
    }
}

// Exchanging 1 and 2 is its own inverse, so PHYSOB_GetPlayMode uses the same expression and a mode
// set here reads back unchanged. Other values pass straight through.
void PHYSOB_SetPlayMode(Instance* instance, int32_t mode) {
    INSTANCE_SetAnimMode(instance, 0, mode == 1 ? 2 : mode == 2 ? 1 : mode);
}

int32_t PHYSOB_GetPlayMode(Instance* instance) {
    const int32_t mode = INSTANCE_GetAnimLayerMode(instance, 0);
    return mode == 1 ? 2 : mode == 2 ? 1 : mode;
}

// Each level is checked before the next is read: the component, its section count, then the
// section's layer count. An instance without a playing layer gives -1 and not a stray row.
int32_t PHYSOB_PlayingRow(const Instance* instance) {
    const AnimComponent* anim = instance->anim;
    if (!anim || anim->count < 1 || anim->sections[0].layerCount < 1) return -1;
    return anim->sections[0].layers[0].animIndex;
}

// The range is cut to a whole number, so 1500.9 is stored as 1500, and a fallback below 1 is
// stored as 0, which PHYSOB_SettleActivationRange later takes as not set.
void PHYSOB_SetActivationRange(Instance* instance, float range) {
    instance->activeRangeSeen = instance->activeRangeUnseen = int32_t(range);
}

// With an object range of 0 and an instance range of 800, the 800 stays and the fallback is
// ignored; the fallback counts only when both are 0 or less.
void PHYSOB_SettleActivationRange(Instance* instance, float fallback) {
    const float own = float(instance->object ? instance->object->activeRange[0] : 0);
    if (own > 0.0f) PHYSOB_SetActivationRange(instance, own);
    else if (instance->activeRangeSeen <= 0) PHYSOB_SetActivationRange(instance, fallback);
}

// Pending events run first and the flags are read afterwards, so a flag an event changes in this
// header takes effect in the same frame. A null tracker falls back to the global frame factor.
void PHYSOB_CommonProcess(Instance* instance, GameTracker* tracker) {
    PhysObHeader* header = PHYSOB_Header(instance);
    if (!header) return;
    PHYSOB_TickPendingEvents(instance, tracker ? tracker->timeMult : g_gameTracker.timeMult);
    // Either the glow is stepped, which also drives the light, or a settled light gets its flicker
    // at full scale (4096); doing both would apply the flicker twice in a frame. When the flicker
    // call answers 0 the light flag is dropped and later frames skip it.
    if (header->flags & kPhysObGlowFading) {
        PHYSOB_StepGlow(instance);
    } else if (header->flags & kPhysObGlowLight) {
        const LightFlicker* flicker = Flicker(instance);
        if (flicker && !INSTANCE_ApplyLightFlicker(flicker, instance, 4096, 4096)) header->flags &= ~kPhysObGlowLight;
    }
    if (header->flags & kPhysObFadingOut) PHYSOB_StepFadeOut(instance);
}

// The timer is a delay before the fade. With a timer of 10 and a frame factor of 1, nine frames
// only count down, and from the tenth on fade grows by 0.03125 a frame, reaching 1 after 32 such
// frames. Nothing here clears the fading flag, so the message is posted again on each further step
// until the flag goes.
void PHYSOB_StepFadeOut(Instance* instance) {
    PhysObHeader* header = PHYSOB_Header(instance);
    if (!header) return;
    const float f = g_gameTracker.timeMult;
    header->timer -= f;
    if (header->timer > 0.0f) return;
    instance->fade += kFadeOutRate * f;
    if (instance->fade >= 1.0f) MSG_Post<kMsgFadedOut>(instance);
}

// --- The hit record ----------------------------------------------------------------------

void PHYSOB_InitHitRecord(PhysObHitRecord* record) {
    record->time = 0;
    record->kind = 0;
    record->spare = -1;
    record->detail = -1;
}

// spare is left alone, so it keeps the value it was given at init. The detail byte passes through
// int8_t to keep its sign: 255 becomes -1, the same value as "none given", while 5 stays 5.
void PHYSOB_RecordHit(const HitPayload* hit, PhysObHitRecord* record) {
    record->time = g_gameTracker.gameTimeMs;
    record->kind = hit->kind;
    record->detail = int16_t(int8_t(hit->byteG));
}

void PHYSOB_RecordHitMessage(const Instance* instance, uint32_t data, PhysObHitRecord* record) {
    const uint8_t* hit = PHYSOB_Payload(instance, kMsgHit, data, sizeof(HitPayload));
    if (hit) PHYSOB_RecordHit(reinterpret_cast<const HitPayload*>(hit), record);
}

// At game time 1000 with a frame of 33 ms, hits recorded at 967 or later count.
bool PHYSOB_WasHitThisFrame(const PhysObHitRecord* record) {
    return record->time >= g_gameTracker.gameTimeMs - g_gameTracker.frameTimeMs;
}

int32_t PHYSOB_GetHitKind(const PhysObHitRecord* record) {
    return record->kind;
}

int32_t PHYSOB_GetHitSpare(const PhysObHitRecord* record) {
    return record->spare;
}

int32_t PHYSOB_GetHitDetail(const PhysObHitRecord* record) {
    return record->detail;
}

// Every code other than 245 to 247 gets the detail word, so callers must pass only codes that
// belong to the hit record. Values are widened with their sign, so -1 is answered as 64 set bits.
uint64_t PHYSOB_HitRecordQuery(const PhysObHitRecord* record, uint32_t code) {
    switch (code) {
        case 245:
            return PHYSOB_WasHitThisFrame(record) ? 1 : 0;
        case 246:
            return uint64_t(int64_t(PHYSOB_GetHitKind(record)));
        case 247:
            return uint64_t(int64_t(PHYSOB_GetHitSpare(record)));
        default:
            return uint64_t(int64_t(PHYSOB_GetHitDetail(record)));
    }
}

int32_t PHYSOB_HasDataFlag(Instance* instance, uint32_t bits) {
    return (MSG_Query<kQueryInteractionFlags>(instance) & (bits & 0xFFFFu)) ? 1 : 0;
}

// --- Animation shortcuts -----------------------------------------------------------------

namespace {

constexpr int32_t kNoAnim = 255;
// These modes use the families' numbering and must go through PHYSOB_SetPlayMode; handed directly
// to the instance's animation, loop and once would change places.
constexpr int32_t kModePause = 0;
constexpr int32_t kModeLoop = 1;
constexpr int32_t kModeOnce = 2;

void SetAnimEnded(Instance* instance, bool ended) {
    PhysObHeader* header = PHYSOB_Header(instance);
    if (!header) return;
    if (ended)
        header->flags |= kPhysObAnimEnded;
    else
        header->flags &= ~kPhysObAnimEnded;
}

}  // namespace

// With 255 nothing is played, but the ended flag is raised so that code waiting for the
// animation's end can go on. A real animation clears the flag, which would otherwise still report
// the previous one as ended.
void PHYSOB_PlayAnimLooped(Instance* instance, int32_t anim) {
    if (anim == kNoAnim) {
        SetAnimEnded(instance, true);
        return;
    }
    INSTANCE_PlayAnim(instance, 0, anim, 0, 0);
    PHYSOB_SetPlayMode(instance, kModeLoop);
    SetAnimEnded(instance, false);
}

// Unlike the looped version, 255 leaves the ended flag as it was, so a caller waiting on that flag
// gets no signal from this call.
void PHYSOB_PlayAnimOnce(Instance* instance, int32_t anim) {
    if (anim == kNoAnim) return;
    INSTANCE_PlayAnim(instance, 0, anim, 0, 0);
    PHYSOB_SetPlayMode(instance, kModeOnce);
    SetAnimEnded(instance, false);
}

// Only the play mode changes; the row and the ended flag stay. A data mode of 0 falls to the last
// case and plays once.
void PHYSOB_SetAnimModeFromData(Instance* instance, int32_t dataMode) {
    const int32_t mode = dataMode == 1 || dataMode == 3 ? kModeLoop : dataMode == 2 ? kModePause : kModeOnce;
    PHYSOB_SetPlayMode(instance, mode);
}

// --- Part masks --------------------------------------------------------------------------

void PHYSOB_ApplyPartMask(Instance* instance, const uint32_t* mask) {
    if (!mask) return;
    // All 32 bits are written, clear ones too, so the whole filter mask is replaced. A mask of 0x5
    // sets filter bit 0 (from k = 0) and filter bit 30 (from k = 2) and clears the rest.
    for (int32_t k = 0; k < 32; ++k) INSTANCE_SetFilterMaskBit(instance, 32 - k, int32_t((*mask >> k) & 1u));
}

// Only filter bits whose mask bit is set are written, so several masks can each draw a part
// without disturbing one another, provided their bits do not overlap. An empty mask changes
// nothing, since the second loop finds no bit to write.
void PHYSOB_PickRandomPart(Instance* instance, const uint32_t* mask) {
    if (!mask) return;
    int32_t n = 0;
    for (int32_t k = 0; k < 32; ++k) n += int32_t((*mask >> k) & 1u);
    const float r = float(RAND_Next()) / 32767.0f;
    // Rounding to the nearest rank makes the two end parts half as likely as the inner ones. With
    // three set bits and r between 0 and 1, r below 0.25 picks rank 0, up to 0.75 rank 1, and
    // above that rank 2.
    const int32_t chosen = int32_t(float(n - 1) * r + 0.5f);
    int32_t rank = 0;
    for (int32_t k = 0; k < 32; ++k) {
        if (!((*mask >> k) & 1u)) continue;
        INSTANCE_SetFilterMaskBit(instance, 31 - k, rank == chosen ? 1 : 0);
        ++rank;
    }
}

void PHYSOB_ApplyRandomParts(Instance* instance, const PartMaskList* list) {
    // A filter mask that is no longer 0 means the parts are already chosen, so they are left as
    // they are.
    if (!list || instance->filterMask != 0 || !(list->head[1] & 0x80)) return;
    const auto* masks = reinterpret_cast<const Ptr32<uint32_t>*>(list + 1);
    for (int32_t i = 0; i < list->count; ++i)
        if (const uint32_t* mask = masks[i].Get()) PHYSOB_PickRandomPart(instance, mask);
}

// The order is needed: the head must be known to lie in the file before count is read from it, and
// the address array before any of its entries is followed.
void PHYSOB_CheckPartMaskList(const SectionBounds& bounds, const PartMaskList* list) {
    if (!bounds.Record(list, "part-mask list", true)) return;
    const auto* masks = bounds.Array(reinterpret_cast<const Ptr32<uint32_t>*>(list + 1), list->count, "part-mask list");
    for (int32_t i = 0; i < list->count; ++i) bounds.Record(masks[i].Get(), "part mask", true);
}

// --- The area hit ------------------------------------------------------------------------

namespace {

constexpr float kPi = 3.1415927f;
constexpr int32_t kHitKindSplash = 6;

// Copies the float's bit pattern, not its rounded value: 1.0f gives 0x3F800000. The reaction
// payload takes its float fields as integer words.
int32_t Bits(float value) {
    int32_t bits;
    memcpy(&bits, &value, 4);
    return bits;
}

// Where the hit meets n: its position, or for a character on a physics
// proxy the proxy's point nearest to the source.
Vector MeetingPoint(const Instance* n, const Vector& from) {
    const CharacterProxy* proxy = n->characterProxy;
    if (proxy && proxy->geometry) {
        Vector point, normal;
        COLL_GeomSurfacePoint(proxy->geometry, &point, &normal, from);
        return point;
    }
    return n->position;
}

}  // namespace

// For each live instance except the source, this posts a hit and, when pushStrength is positive, a
// knock-back, both scaled by distance. A centreAmount of 0 or less skips the whole walk,
// knock-backs included, but the radial impulse on physics bodies at the end still happens.
void PHYSOB_AreaHit(Instance* source, float centreAmount, uint16_t amount2, uint16_t amount3, uint16_t radius,
                    int16_t heightLimit, int16_t pushValue, int16_t pushStrength, int16_t pushAngle,
                    Instance* directTarget, int32_t extra, int32_t hitKind, float edgeAmount, float edgePush) {
    const Vector from = source->position;
    const float r = float(radius);
    if (centreAmount > 0.0f) {
        for (Instance* n = g_instanceActiveList; n; n = n->next) {
            if (n == source || (n->flags & INSTANCE_FLAG_DEAD)) continue;
            const Vector at = MeetingPoint(n, from);
            const float dx = at.x - from.x, dy = at.y - from.y, dz = at.z - from.z;
            const float flat = dx * dx + dy * dy;
            // A positive heightLimit makes the area an upright cylinder, with height and flat
            // distance tested apart; otherwise it is a sphere. Both limits are exclusive, so an
            // instance exactly at the radius is out of reach.
            const bool reach = heightLimit > 0 ? fabsf(dz) < float(heightLimit) && flat < r * r
                                               : flat + dz * dz < r * r;
            if (!reach && n != directTarget) continue;
            const float distance = heightLimit > 0 ? sqrtf(flat) : sqrtf(flat + dz * dz);
            // v is 1 at the centre and 0 at the edge. With radius 400 and distance 100 it is 0.75,
            // so a centre amount of 80 and an edge amount of 20 give 20 + 60 x 0.75 = 65. The
            // amount is then cut to a whole number. The test on r avoids dividing by a zero
            // radius.
            const float v = r > 0.0f ? 1.0f - distance / r : 0.0f;
            const float amount = float(int32_t(edgeAmount + (centreAmount - edgeAmount) * v));
            // Every receiver gets a payload of its own.
            HitPayload* hit = MSG_NewHit(source, source, 0, amount, int32_t(v * float(amount2)),
                                         int32_t(v * float(amount3) + 1.0f), 0, -1, hitKind, extra, -1,
                                         hitKind == kHitKindSplash ? 3 : 0, nullptr, nullptr, 255, -1, 0, &from, 0,
                                         1.0f);
            MSG_Post<kMsgHit>(n, hit);
            if (pushStrength <= 0) continue;
            // The direct target out of reach is pushed along the source's
            // motion.
            const Vector toSource = reach ? Vector(-dx, -dy, -dz)
                                          : Vector(-source->velocity.x, -source->velocity.y, -source->velocity.z);
            // The vector points back towards the source, so half a turn is added to get the
            // heading that leads away from it.
            const float heading = MATH_HeadingOfVector(toSource) + kPi;
            // A negative edgePush switches the falloff off and everyone gets the full strength.
            // Otherwise strength 100 with an edge of 20 at v = 0.75 gives 80.
            const float strength =
                edgePush >= 0.0f ? edgePush + (float(pushStrength) - edgePush) * v : float(pushStrength);
            // The payload takes its angle in turns.
            const float turns = float(pushAngle) / 360.0f;
            ReactionPayload* reaction = MSG_NewReaction(source, Bits(strength), Bits(heading), Bits(turns), -1, pushValue, 0, 0,
                                             0, Bits(0.125f), Bits(400.0f), Bits(400.0f), Bits(0.25f),
                                             Bits(32000.0f), Bits(-32000.0f), Bits(32000.0f), 0, 0);
            MSG_Post<kMsgKnockBack>(n, reaction);
        }
    }
    if (pushStrength > 0) PHYS_ApplyRadialImpulse(source, from, r, float(pushStrength), 0, 0, 0);
}

// --- The glow ----------------------------------------------------------------------------

namespace {

constexpr int32_t kGlowColour[3] = {78, 68, 10};
constexpr float kGlowRadius = 1200.0f;
constexpr int32_t kGlowPriority = 15;
constexpr int32_t kLightFadeFrames = 20;
constexpr uint16_t kDataGlowFadesLight = 0x20;

// An instance without a header is skipped silently. Bits in clear win over the same bits in set.
void SetFlags(Instance* instance, uint32_t set, uint32_t clear) {
    if (PhysObHeader* header = PHYSOB_Header(instance)) header->flags = (header->flags | set) & ~clear;
}

}  // namespace

// The start effects run only when the level is exactly 0, so lighting an instance again partway
// through a fade resumes the glow without repeating them.
void PHYSOB_LightUp(Instance* instance, const LightFlicker* flicker) {
    if (!instance || !flicker) return;
    PHYSOB_RunGlowEffects(instance);
    PHYSOB_StartGlow(instance, flicker);
}

// Each entry is taken by its own length, at most the object's entry count:
// the same walk the event table's other readers make.
void PHYSOB_RunGlowEffects(Instance* instance) {
    const PhysObGlow* glow = Glow(instance);
    if (!glow || glow->level != 0.0f) return;
    PHYSOB_ForEachEventEntry(instance, [&](int32_t, const ObjectEventEntry* entry) {
        const auto* command = reinterpret_cast<const EffectCommand*>(reinterpret_cast<const uint8_t*>(entry) +
                                                                     kObjectEventPayload);
        FX_RunInstanceEffectCommand(instance, command, nullptr, 1);
        return true;
    });
}

void PHYSOB_StartGlow(Instance* instance, const LightFlicker* flicker) {
    PhysObGlow* glow = Glow(instance);
    if (!glow) return;
    // A negative level means fading out, so dropping the sign turns the fade round at the same
    // brightness: -0.4 becomes 0.4 and climbs from there.
    glow->level = fabsf(glow->level);
    SetFlags(instance, kPhysObGlowFading | kPhysObGlowLit, 0);
    // Without a flicker the glow level still fades in and the lit flag stands; only the dynamic
    // light and its flag are left out.
    if (!flicker) return;
    DynamicLight* light = INSTANCE_AddDynamicLight(instance, 0, kGlowColour[0], kGlowColour[1], kGlowColour[2],
                                                   kGlowRadius, kGlowPriority, kLightLifeUnlimited, 1, 0, false);
    LIGHT_ApplyFlicker(flicker, light, int32_t(glow->level * 4096.0f), 4096);
    SetFlags(instance, kPhysObGlowLight, 0);
}

// The same positive rate serves both directions, because a fade-out counts up from a negative
// level. At rate 0.05 and frame factor 1, -0.1 goes to -0.05 and then 0, where the fade-out ends,
// while 0.9 goes to 0.95 and then 1, where the fade-in ends.
void PHYSOB_StepGlow(Instance* instance) {
    PhysObGlow* glow = Glow(instance);
    PhysObHeader* header = PHYSOB_Header(instance);
    if (!glow || !header) return;
    const float old = glow->level;
    glow->level = old + g_gameTracker.timeMult * glow->rate;
    const LightFlicker* flicker = Flicker(instance);
    // The sign before the step tells the direction; after the step a finished fade-out has reached
    // 0 or more and would look like a fade-in.
    if (old < 0.0f) {
        if (glow->level >= 0.0f) {
            glow->level = 0.0f;
            header->flags &= ~kPhysObGlowFading;
            if (PHYSOB_HasDataFlag(instance, kDataGlowFadesLight)) {
                if (header->flags & kPhysObGlowExtinguish)
                    PHYSOB_Extinguish(instance, flicker);
                else
                    PHYSOB_FadeOutLight(instance, flicker);
            }
            // Cleared only after the test above has used it, so the request holds for one fade-out
            // and does not carry over to the next.
            header->flags &= ~kPhysObGlowExtinguish;
        }
    } else if (glow->level >= 1.0f) {
        glow->level = 1.0f;
        header->flags &= ~kPhysObGlowFading;
    }
    if (flicker) {
        // During a fade the light follows the level's magnitude, so -0.25 and 0.25 both give 1024
        // out of 4096.
        const float scale = (header->flags & kPhysObGlowFading) ? fabsf(glow->level) * 4096.0f : 4096.0f;
        INSTANCE_ApplyLightFlicker(flicker, instance, int32_t(scale), 4096);
    }
}

// Goes further than PHYSOB_FadeOutLight: effects are killed, the lit flag is cleared and the level
// returns to 0, which lets the start effects run again at the next lighting. PHYSOB_FadeOutLight
// leaves all three alone.
void PHYSOB_Extinguish(Instance* instance, const LightFlicker* flicker) {
    FX_KillInstanceEffects(instance, -1);
    if (flicker) INSTANCE_FadeOutAllLights(instance, kLightFadeFrames);
    SetFlags(instance, 0, kPhysObGlowLight | kPhysObGlowLit);
    if (PhysObGlow* glow = Glow(instance)) glow->level = 0.0f;
}

void PHYSOB_FadeOutLight(Instance* instance, const LightFlicker* flicker) {
    if (flicker) INSTANCE_FadeOutAllLights(instance, kLightFadeFrames);
    SetFlags(instance, 0, kPhysObGlowLight);
}

// --- Face groups -------------------------------------------------------------------------

namespace {

constexpr int32_t kEveryFaceGroup = 7;

void ChangeFaceGroups(Instance* instance, int32_t which, bool mark) {
    auto change = [&](int32_t key) {
        if (mark)
            INSTANCE_SetFaceGroupFlag(instance, key);
        else
            INSTANCE_ClearFaceGroupFlag(instance, key);
    };
    // The item record takes precedence, and only it honours which. The single key is used for any
    // value of which, and -1 there means nothing to change.
    const auto* record = reinterpret_cast<const uint8_t*>(uintptr_t(MSG_Query<kQueryItemRecord>(instance)));
    if (record) {
        // Marking has no such shortcut: 7 has both low bits set, so it marks the record's two
        // keys, one after the other.
        if (!mark && which == kEveryFaceGroup) {
            change(-1);
            return;
        }
        if (which & 2) change(int8_t(record[22]));
        if (which & 1) change(int8_t(record[23]));
        return;
    }
    const int32_t key = int32_t(MSG_Query<kQueryFaceGroup>(instance));
    if (key != -1) change(key);
}

}  // namespace

void PHYSOB_MarkFaceGroups(Instance* instance, int32_t which) {
    SetFlags(instance, kPhysObFacesMarked, 0);
    ChangeFaceGroups(instance, which, true);
}

void PHYSOB_UnmarkFaceGroups(Instance* instance, int32_t which) {
    SetFlags(instance, 0, kPhysObFacesMarked);
    ChangeFaceGroups(instance, which, false);
}

// --- Primitive records -------------------------------------------------------------------

namespace {

constexpr uint8_t kRecordShape = 1;
constexpr uint8_t kRecordPlate = 5;

// Visits the entries of the current model's list only; other models keep their settings. The
// callback gets the entry by reference and may change it. Sub-type is -1 for entries that are not
// shapes or have no data, so it matches none of the sub-types callers look for. An instance with
// collision lists must also have its object.
template <class Change>
void ForEachRecord(Instance* instance, Change change) {
    const CollisionListHeader* lists = instance->collisionLists;
    if (!lists || instance->model < 0 || instance->model >= instance->object->modelCount) return;
    const CollisionListHeader& list = lists[instance->model];
    CollisionItem* entries = list.entries.Get();
    for (int32_t i = 0; entries && i < list.count; ++i) {
        const uint8_t* data = entries[i].shape.Get();
        const int32_t subType = entries[i].kind == kRecordShape && data ? data[2] : -1;
        change(entries[i], subType);
    }
}

// Any nonzero argument counts as on. first drives bit 0 of enable and second bit 1 of role; the
// other bits of both bytes are kept.
void SwitchBits(CollisionItem& e, int32_t first, int32_t second) {
    e.enable = uint8_t((e.enable & ~1u) | (first ? 1u : 0u));
    e.role = uint8_t((e.role & ~2u) | (second ? 2u : 0u));
}

}  // namespace

// Clears role bits 0x40, 0x08 and 0x02 and sets 0x20, leaving the others. Coming from mode B, a
// role of 0x72 becomes 0x30: bit 0x10 stays, so switching modes does not bring back the earlier
// value.
void PHYSOB_SetRecordModeA(Instance* instance) {
    ForEachRecord(instance, [](CollisionItem& e, int32_t) {
        if (e.kind == kRecordShape) e.role = uint8_t((e.role & 0xB5) | 0x20);
    });
}

// Clears role bit 0x08 and sets 0x40, 0x20, 0x10 and 0x02, so a role of 0x08 becomes 0x72.
void PHYSOB_SetRecordModeB(Instance* instance) {
    ForEachRecord(instance, [](CollisionItem& e, int32_t) {
        if (e.kind == kRecordShape) e.role = uint8_t((e.role & 0xF7) | 0x72);
    });
}

void PHYSOB_SwitchSubtype9Records(Instance* instance, int32_t first, int32_t second) {
    ForEachRecord(instance, [&](CollisionItem& e, int32_t subType) {
        if (subType == 9) SwitchBits(e, first, second);
    });
}

void PHYSOB_SwitchSubtype8Records(Instance* instance, int32_t first, int32_t second) {
    ForEachRecord(instance, [&](CollisionItem& e, int32_t subType) {
        // Entries of type 5 are switched as well, whatever their data holds.
        if (subType == 8 || e.kind == kRecordPlate) SwitchBits(e, first, second);
    });
}

namespace {

constexpr int32_t kAimSphere = 2;
constexpr uint32_t kSphereCentreOffset = 6;  // s16 x, y, z

}  // namespace

Vector PHYSOB_AimSphereOffset(const Instance* instance) {
    const uint8_t* aim = nullptr;
    // The const_cast is only there to reuse the shared walk; this callback reads the entry and
    // changes nothing. Each match overwrites the one before, which is how the last sphere wins.
    ForEachRecord(const_cast<Instance*>(instance), [&](CollisionItem& e, int32_t subType) {
        if (subType == kAimSphere) aim = e.shape.Get();
    });
    if (!aim || !instance->matrices) return Vector(0.0f, 0.0f, 0.0f);
    int16_t centre[3];
    memcpy(centre, aim + kSphereCentreOffset, sizeof centre);
    Vector world;
    MATH_TransformPoint(&world, instance->matrices[0], Vector(float(centre[0]), float(centre[1]), float(centre[2])));
    // The matrix yields a world point, so the position is taken off again to leave an offset that
    // still includes the instance's rotation.
    return Vector(world.x - instance->position.x, world.y - instance->position.y, world.z - instance->position.z);
}

// --- The shove ---------------------------------------------------------------------------

namespace {

const char* NameOf(const Instance* instance) {
    return instance->object && instance->object->name ? instance->object->name.Get() : "?";
}

// The format must take one string and then six floats, a before b.
void PrintPush(const char* format, const char* name, const Vector& a, const Vector& b) {
    char text[192];
    snprintf(text, sizeof text, format, name, a.x, a.y, a.z, b.x, b.y, b.z);
    HOST_DebugOutput(text);
}

bool NearZero(const Vector& v) {
    return Vector(v.x, v.y, v.z).IsNearZero();
}

}  // namespace

void PHYSOB_ApplyShove(Instance* instance, uint32_t data) {
    RigidBody* body = instance->physicsBody;
    const MessageScratch* push = MSG_ScratchOf(data);
    if (!body || !push) return;
    const Vector position = PHYS_GetBodyPosition(body);
    // A point near the world's origin counts as "no point given", so a push meant for that spot
    // acts at the body's position instead.
    const Vector at = NearZero(push->point) ? position : push->point;
    // The body is woken before anything is applied to it. Impulse, force and torque are then
    // tested separately, so one record can carry any mix of them.
    PHYS_EnableBody(body);
    const char* name = NameOf(instance);
    if (!NearZero(push->vecA)) {
        PHYS_ApplyBodyImpulseAtPoint(body, push->vecA, at);
        PrintPush("Physics push: %s impulse (%.1f, %.1f, %.1f) at (%.1f, %.1f, %.1f)\n", name, push->vecA, at);
    }
    if (!NearZero(push->vecB)) {
        PHYS_AddBodyForceAtPoint(body, push->vecB, at);
        PrintPush("Physics push: %s force (%.1f, %.1f, %.1f) at (%.1f, %.1f, %.1f)\n", name, push->vecB, at);
    }
    if (!NearZero(push->vecC)) {
        PHYS_AddBodyTorque(body, push->vecC);
        PrintPush("Physics push: %s torque (%.1f, %.1f, %.1f) at (%.1f, %.1f, %.1f)\n", name, push->vecC, at);
    }
}

// The body must not be null; unlike PHYSOB_ApplyShove, nothing here checks it.
void PHYSOB_PushBody(RigidBody* body, const MessageScratch& push) {
    const Vector at = NearZero(push.point) ? PHYS_GetBodyPosition(body) : push.point;
    PHYS_EnableBody(body);
    if (!NearZero(push.vecA)) PHYS_ApplyBodyImpulseAtPoint(body, push.vecA, at);
    if (!NearZero(push.vecB)) PHYS_AddBodyForceAtPoint(body, push.vecB, at);
    if (!NearZero(push.vecC)) PHYS_AddBodyTorque(body, push.vecC);
}

void PHYSOB_HideInstance(Instance* instance, bool hide) {
    constexpr uint32_t kHidden = 0x800 | 0x40000, kHidden2 = 0x20000000;
    if (hide) {
        instance->flags |= kHidden;
        instance->flags2 |= kHidden2;
    } else {
        instance->flags &= ~kHidden;
        instance->flags2 &= ~kHidden2;
    }
    RigidBody* body = instance->physicsBody;
    for (CollisionGeometry* g = body ? PHYS_GetBodyFirstGeom(body) : nullptr; g; g = PHYS_GetNextBodyGeom(body, g))
        PHYS_SetGeomFlags(g, hide ? 0 : 15);
}

void PHYSOB_ReportRest(RigidBody* body) {
    // Bodies that fall asleep are few in a frame; the walk finds whether an
    // object stands on this one (the body's data may be a record of
    // another kind).
    for (const Instance* instance = g_instanceActiveList; instance; instance = instance->next) {
        // Bodies are matched by pointer alone, without reading the body's own data. The walk stops
        // at the first physical object found, and a body that belongs to none prints nothing.
        if (instance->physicsBody != body || !instance->object || !(instance->object->flags & kObjectPhysical))
            continue;
        const Vector at = PHYS_GetBodyPosition(body);
        char text[160];
        snprintf(text, sizeof text, "Physics rest: %s at (%.1f, %.1f, %.1f)\n", NameOf(instance), at.x, at.y, at.z);
        HOST_DebugOutput(text);
        return;
    }
}

void PHYSOB_TraceEvent(const Instance* instance, const char* what) {
    if (!instance) return;
    char text[160];
    snprintf(text, sizeof text, "Object event: %s#%d %s\n", NameOf(instance), instance->introId, what);
    HOST_DebugOutput(text);
}

void PHYSOB_TraceState(const Instance* instance, const char* field, int32_t from, int32_t to) {
    if (from == to || !instance) return;
    char text[160];
    snprintf(text, sizeof text, "Object state: %s#%d %s %d -> %d\n", NameOf(instance), instance->introId, field, from,
             to);
    HOST_DebugOutput(text);
}
