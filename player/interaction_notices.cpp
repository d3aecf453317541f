/*
 * Turns a perception notice about an object into reach slots offered in the player's data. The
 * notice is copied and its instance validated, then one of two paths runs: an object without the
 * ability bit, or one that answers the danger query, can only mark danger or fill the view-cone
 * slot, while the rest are matched against the abilities they report. Both paths share one
 * candidate built from the notice, and the ability path changes its distances as it goes, so the
 * order of its tests matters.
 */
#include "player/interaction_notices.h"

#include <cstring>

#include "core/math/angles.h"
#include "core/math/matrix.h"
#include "core/trace/call_record.h"
#include "player/markup_slots.h"
#include "player/player_machine.h"
#include "player/player_object.h"
#include "player/player_tuning.h"
#include "player/reach_slots.h"
#include "player/targets/aim_point.h"
#include "player/targets/target_lists.h"
#include "ui/hud/fade_groups.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/instance/perception.h"
#include "world/messages/message_catalogue.h"
#include "world/messages/message_ring.h"
#include "world/units/object_format.h"
#include "world/units/object_tracker.h"

namespace {

// What the notice reads of the object's answers.
constexpr uint32_t kFlagsNoticed = 0x100 | 0x200, kFlagsAbilities = 0x20;
constexpr uint32_t kKindHolder = 0x40000000;
constexpr uint32_t kSecondFlagHeld = 0x20000000, kSecondFlagViewCone = 0x800000;
constexpr uint32_t kFirstFlagHidden = 0x800;
constexpr uint32_t kClassGrappleTarget = 0x10000000;
constexpr int32_t kGrappleSlot = 4;

constexpr uint32_t kAbilityPickup = 0x1, kAbilitySides = 0x40, kAbilityUse = 0x80;
constexpr uint32_t kAbilityTurn = 0x40000000, kAbilityPush = 0x400000;
constexpr int32_t kSidesCategory = 9;

constexpr int32_t kSlotSide = 3, kSlotUse = 4, kSlotPickup = 5, kSlotUseInWater = 7, kSlotViewCone = 10;
constexpr int32_t kSlotTurn = 23, kSlotPush = 26;

constexpr float kDangerDistance = 7680.0f;
constexpr float kCallHeight = 512.0f;
constexpr int32_t kHintFadeGroup = 19;


// The object's side segment record, read only where it lies whole inside the
// object's loaded file (the answer is an address any level code can forge).
const SideSegment* SideRecord(Instance* object) {
    const SideSegment* sides = MSG_Query<kQuerySideSegment>(object);
    // The file test asks for room for the whole record, so a pointer near the end of the file with
    // only part of a record behind it gives null.
    if (!sides || uintptr_t(sides) % alignof(SideSegment) || !object->object) return nullptr;
    return OBJECT_FileBytesAt(object->object, sides) >= sizeof(SideSegment) ? sides : nullptr;
}

Instance* Player() {
    return g_gameTracker.playerInstance.Get();
}

template <auto query>
bool Answers(Instance* instance) {
    return MSG_Query<query>(instance) != 0;
}

uint32_t ClassFlags(const Instance* instance) {
    return instance->object ? instance->object->flags2 : 0;
}

const Matrix* SegmentFrame(const Instance* instance, int32_t segment) {
    const ObjectData* object = instance->object;
    // Each index is checked before it is used, against the instance's current model: with 15
    // segments, 14 gives a frame and 15 gives null.
    if (!object || !object->models || !instance->matrices || instance->model < 0 ||
        instance->model >= object->modelCount)
        return nullptr;
    const ObjectModel* model = object->models[instance->model].Get();
    if (!model || segment < 0 || segment >= model->segmentCount) return nullptr;
    return &instance->matrices[segment];
}

bool InViewCone(const ReachCandidate& notice, uint16_t distance, float heading, float pitch) {
    return notice.distance < float(distance) &&
           MATH_IsInViewCone(notice.position, heading * kMathRadiansPerDegree, pitch * kMathRadiansPerDegree);
}

// The range test of a notice against the object's range record.
bool InRange(const ReachCandidate& notice, const InteractionRecord* record, bool flip) {
    if (!record) return false;
    TargetCandidate candidate;
    // The candidate is given only the instance, so the distances in the notice, which may have
    // been halved or rewritten by then, play no part here.
    INSTANCE_RefSet(&candidate.instance, notice.instance);
    const ReachRangeRecord& r = record->range;
    const CandidateRange range{r.reach, r.low, r.high, r.coneDegrees, &r.useFrame, r.headingOffsetDegrees};
    return PLAYER_IsCandidateInRange(&candidate, range, flip);
}

void HintStep() {
    const int32_t top = PLAYER_TopStateIndex();
    if (PLAYER_IsQuickActionState() && top != 23 && top != 43) HUD_TriggerFadeGroupIfEnabled(kHintFadeGroup);
}

// Objects she only notices: a danger near her, a view-cone notice.
void NoticeOnly(PlayerData* data, const ReachCandidate& notice, Instance* object, uint32_t flags, uint32_t kind) {
    // Either bit is enough, and the query is sent only when both are clear. An object that fails
    // here does not mark danger either.
    if (!(flags & kFlagsNoticed) && !Answers<kQueryNoticed>(object)) return;
    if ((object->flags2 & kSecondFlagHeld) || (kind & kKindHolder)) return;
    if (data->weaponSlot == kGrappleSlot && !(ClassFlags(object) & kClassGrappleTarget)) return;
    const PlayerTuning& t = g_playerTuningBlock;
    if ((object->flags2 & kSecondFlagViewCone) &&
        InViewCone(notice, t.Get(kTuningNoticeViewDistanceA), t.Get(kTuningNoticeViewHeadingA),
                   t.Get(kTuningNoticeViewPitchA)))
        PLAYER_OfferReachSlot(data, &notice, kSlotViewCone);
    // Independent of the view-cone bit. The distance is tested first, so an object at 7680 or
    // beyond is not asked; the danger bit is only ever added here, not cleared.
    if (notice.distance < kDangerDistance && Answers<kQueryDanger>(object)) data->touchFlags |= PLAYERTOUCH_DANGER_NEAR;
}

void SideOffer(PlayerData* data, ReachCandidate& notice, Instance* object) {
    const InteractionRecord* record = OBJECT_GetInteractionRecord(object);
    if (MSG_Query<kQueryObjectKind>(object) == uint32_t(kSidesCategory)) {
        const SideSegment* sides = SideRecord(object);
        if (!record || !sides) return;
        const int32_t side = PLAYER_GetSideOfObject(&record->range, &notice, sides->segment, float(sides->extent));
        if (side == 0) return;
        PLAYER_OfferReachSlot(data, &notice, kSlotSide);
        static const Vector kSides[4] = {Vector(1.0f, 0.0f, 0.0f, 0.0f), Vector(-1.0f, 0.0f, 0.0f, 0.0f),
                                         Vector(0.0f, 1.0f, 0.0f, 0.0f), Vector(0.0f, -1.0f, 0.0f, 0.0f)};
        // The slot is already offered, so a failed allocation loses only the message. The payload
        // is the unit axis of the side found, before the segment's frame turns it: side 3 sends
        // kSides[2], which is +y.
        if (auto* payload = static_cast<Vector*>(MSG_Alloc(sizeof(Vector)))) {
            memcpy(static_cast<void*>(payload), &kSides[side - 1], sizeof(Vector));
            MSG_Post<kMsgStoreVector>(object, payload);
        }
        return;
    }
    if (InRange(notice, record, false)) PLAYER_OfferReachSlot(data, &notice, kSlotSide);
}

// Objects she can use, by what they offer.
void ByAbility(PlayerData* data, ReachCandidate& notice, Instance* object) {
    const PlayerTuning& t = g_playerTuningBlock;
    const Instance* player = Player();
    const uint32_t ability = MSG_Query<kQueryInteractionFlags>(object);
    const bool hidden = object->flags & kFirstFlagHidden;
    if ((ability & kAbilityPickup) && !(data->contactFlags & PLAYERSTATUS_DANGER)) {
        // An equality, not a bit test: the distances are halved only when no other contact flag is
        // set. A horizontal distance of 300 is then tested as 150. The halved values stay in the
        // notice, so the side search and the call test below see them too.
        if (data->contactFlags == PLAYERSTATUS_IN_WATER) {
            notice.horizontal *= 0.5f;
            notice.vertical *= 0.5f;
        }
        if (float(t.Get(kTuningPickupReach)) > notice.horizontal && notice.vertical > float(t.Get(kTuningPickupLow)) &&
            notice.vertical < float(t.Get(kTuningPickupHigh)))
            PLAYER_OfferReachSlot(data, &notice, kSlotPickup);
    }
    if ((ability & kAbilitySides) && !hidden && Answers<kQueryEnabled>(object) && Answers<kQuerySideOffered>(object))
        SideOffer(data, notice, object);
    if ((ability & kAbilityUse) && Answers<kQueryEnabled>(object) &&
        InRange(notice, OBJECT_GetInteractionRecord(object), false)) {
        HintStep();
        // Unlike the pickup case, the water bit counts here whatever other flags are set.
        PLAYER_OfferReachSlot(data, &notice, (data->contactFlags & PLAYERSTATUS_IN_WATER) ? kSlotUseInWater : kSlotUse);
    }
    if ((ability & kAbilityTurn) && !hidden && Answers<kQueryEnabled>(object) &&
        InRange(notice, OBJECT_GetInteractionRecord(object), false) && Answers<kQueryTurnable>(object)) {
        HintStep();
        PLAYER_OfferReachSlot(data, &notice, kSlotTurn);
    }
    if ((ability & kAbilityPush) && !hidden && Answers<kQueryEnabled>(object) &&
        InRange(notice, OBJECT_GetInteractionRecord(object), Answers<kQueryTurnedRound>(object)) &&
        Answers<kQueryPushable>(object)) {
        HintStep();
        PLAYER_OfferReachSlot(data, &notice, kSlotPush);
    }
    // Only an object in her own unit can be called, and not from the busy top states. With a call
    // depth of 200 the height difference must lie strictly between -200 and 512.
    if (Answers<kQueryTalks>(object) && !hidden && player && object->unitId == player->unitId) {
        const int32_t top = PLAYER_TopStateIndex();
        const bool busy = top == 1 || top == 2 || top == 5 || top == 10 || top == 11 || top == 16;
        if (!busy && notice.horizontal < float(MSG_Query<kQueryCallReach>(object)) &&
            notice.vertical < kCallHeight &&
            notice.vertical > -float(MSG_Query<kQueryCallDepth>(object)))
            MSG_Post<kMsgActivateCheckpoint>(object, 1);
    }
    // The side search rewrites notice.distance, so after it has run this compares the distance to
    // the last side point measured, not the one perceived.
    if ((object->flags2 & kSecondFlagViewCone) &&
        InViewCone(notice, t.Get(kTuningNoticeViewDistanceB), t.Get(kTuningNoticeViewHeadingB),
                   t.Get(kTuningNoticeViewPitchB)))
        PLAYER_OfferReachSlot(data, &notice, kSlotViewCone);
}

}  // namespace

// Measures from the player to four points around the object and returns the number of the nearest
// one inside the reach cone. best starts at the reach, so a point at or beyond it does not count,
// and the strict compare leaves a tie to the lower number: with reach 150 and distances 120, 90,
// 90 and 140, all in the cone, the answer is 2.
int32_t PLAYER_GetSideOfObject(const ReachRangeRecord* box, ReachCandidate* notice, int32_t segment, float extent) {
    const Instance* player = Player();
    if (!box || !notice || !notice->instance || !player) return 0;
    if (!(notice->horizontal < box->reach) || !(notice->vertical > box->low && notice->vertical < box->high) ||
        !PLAYER_IsInFacingSector(notice))
        return 0;
    // The segment number comes with the object's data: a segment its model
    // lacks finds no side.
    const Matrix* frame = SegmentFrame(notice->instance, segment);
    if (!frame) return 0;
    const Vector axes[4] = {Vector(extent, 0.0f, 0.0f, 0.0f), Vector(-extent, 0.0f, 0.0f, 0.0f),
                            Vector(0.0f, extent, 0.0f, 0.0f), Vector(0.0f, -extent, 0.0f, 0.0f)};
    const float* cone = &box->reach;  // the reach cone reads the record's reach and its cone
    float best = box->reach;
    int32_t side = 0;
    for (int32_t i = 0; i < 4; ++i) {
        Vector turned;
        frame->MulDirection(&turned, axes[i]);
        const Vector& at = notice->instance->position;
        const Vector point(at.x + turned.x, at.y + turned.y, at.z + turned.z);
        const Vector d(point.x - player->position.x, point.y - player->position.y, point.z - player->position.z);
        float distance = d.Length();
        // The fourth distance loses its fraction before the compare, so 100.6 counts as 100 and
        // beats an earlier 100.3.
        if (i == 3) distance = float(int32_t(distance));
        notice->distance = distance;
        if (PLAYER_IsInReachCone(notice, point, cone) && distance < best) {
            best = distance;
            side = i + 1;
        }
    }
    return side;
}

void PLAYER_HandleTargetNotice(const void* record, PlayerData* data) {
    TRACE_NoteCall("PLAYER_HandleTargetNotice");
    if (!record || !data) return;
    PerceptionRecord seen;
    // After this copy nothing below reads the caller's memory, and the record need not be aligned.
    memcpy(&seen, record, sizeof seen);
    // Level code may post a notice: only a live instance of the pool counts.
    Instance* object = INSTANCE_Validate(seen.target.Get());
    if (!object || !object->serial || object == Player()) return;
    ReachCandidate notice{seen.localDirection,   object, seen.distance, seen.horizontalDistance,
                          seen.heightDifference, 0};
    // Mind the names: flags holds the answer to kQueryKind and kind the answer to
    // kQueryHealthState, which only NoticeOnly uses.
    const uint32_t flags = MSG_Query<kQueryKind>(object);
    const uint32_t kind = MSG_Query<kQueryHealthState>(object);
    // Danger wins over abilities: an object that has both is not matched for pickup, use or the
    // other ability slots.
    if (!(flags & kFlagsAbilities) || Answers<kQueryDanger>(object))
        NoticeOnly(data, notice, object, flags, kind);
    else
        ByAbility(data, notice, object);
}
