/*
 * Ties the player's animation to the world: it sets the reference points her base section aligns
 * to, starts animation states with a turn angle, and builds and tears down the bone controllers
 * her body needs. Segment numbers are not fixed in code but read from the object's data block at
 * the byte offsets listed in the tables, so without that block most controller and segment work is
 * skipped. Alignment calls funnel into one helper that converts a world placement into the
 * player's own frame. Controller creation may be repeated, as it fills only what is absent, and
 * destruction walks the same tables and nulls the pointers so that a later creation builds afresh.
 * The remaining functions fire object events and measure segments from the current and previous
 * matrices.
 */
#include "player/player_alignment.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "anim/anim_component.h"
#include "anim/anim_controller.h"
#include "anim/anim_layer.h"
#include "anim/anim_natives.h"
#include "anim/anim_section.h"
#include "anim/anim_vm.h"
#include "core/math/angles.h"
#include "fx/cine_fx_calls.h"
#include "objects/interaction_record.h"
#include "objects/physob_events.h"
#include "player/blend/blend_graph.h"
#include "player/player_machine.h"
#include "player/player_object.h"
#include "player/player_utility.h"
#include "player/blend/interpo_blend.h"
#include "player/look/look_at.h"
#include "player/player_tuning.h"
#include "player/player_anim.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/model_queries.h"
#include "world/units/object_format.h"

// Each row pairs a byte offset into the data block, where the segment number is stored, with a
// controller type. Creation and destruction both walk this table, so a row added here is handled
// by both.
const PlayerControllerRow kPlayerListControllers[kPlayerListControllerCount] = {
    {456, ANIMCTRL_MOVE},  {456, ANIMCTRL_ROOT_OFFSET},      {456, ANIMCTRL_WORLD_POSITION},
    {456, ANIMCTRL_TRANSLATION},  {456, ANIMCTRL_WORLD_ROTATION}, {456, ANIMCTRL_ADD_ROTATION},
    {460, ANIMCTRL_MOVE},  {460, ANIMCTRL_ADD_ROTATION},     {460, ANIMCTRL_LOCAL_ROTATION},
    {516, ANIMCTRL_ADD_ROTATION}, {516, ANIMCTRL_WORLD_ROTATION}, {512, ANIMCTRL_ADD_ROTATION},
    {504, ANIMCTRL_ADD_ROTATION}, {500, ANIMCTRL_ADD_ROTATION},   {500, ANIMCTRL_WORLD_ROTATION},
    {528, ANIMCTRL_ADD_ROTATION}, {528, ANIMCTRL_PARENT_ROTATION}, {548, ANIMCTRL_PARENT_ROTATION},
    {520, ANIMCTRL_LOCAL_ROTATION},
};

// These offsets recur elsewhere: 480 and 496 are the reach limbs' tips, 524 and 544 the limb
// targets' followers, 536 and 556 their ends, and 460 is one of the lean controller's two
// segments. Keep them in step with those tables.
const uint32_t kPlayerCallbackSegments[kPlayerCallbackControllerCount] = {480, 496, 536, 556, 524, 544, 460};

namespace {

constexpr uint32_t kAttachmentKeys[3] = {516, 460, 456};
// The limb segments of the arcs: bit 0 of the mask, then bit 1.
constexpr uint32_t kArcSegments[2][2] = {{540, 560}, {476, 492}};

const uint8_t* Block(const Instance* instance) {
    return instance && instance->object ? instance->object->dataBlock.Get() : nullptr;
}

// The segment a tuning field names: its low 16 bits.
int32_t SegmentAt(const uint8_t* block, uint32_t offset) {
    // A stored 0x00030007 gives segment 7. The result is never negative, since 0xFFFF becomes
    // 65535 and not -1, so callers need to check only the upper bound. The copy also spares the
    // offset any alignment requirement.
    uint32_t v;
    memcpy(&v, block + offset, sizeof v);
    return int32_t(v & 0xFFFF);
}

const ObjectModel* CurrentModel(const Instance* instance) {
    if (!instance || !instance->object || !instance->object->models) return nullptr;
    // The model index is checked here so that callers can treat null as "no usable model" and need
    // no range test of their own.
    if (instance->model < 0 || instance->model >= instance->object->modelCount) return nullptr;
    return instance->object->models[instance->model].Get();
}

void PlayerRotation(Quaternion* out) {
    const Instance* player = g_gameTracker.playerInstance.Get();
    if (player)
        out->FromEuler(player->rotation);
    else
        out->SetIdentity();
}

// This equals the inverse only for a unit quaternion, which is what the alignment code relies on
// when it uses it to undo a rotation.
Quaternion Conjugate(const Quaternion& q) {
    return Quaternion(-q.x, -q.y, -q.z, q.w);
}

// Sets the reference points of a section from a rotation and a position
// in the world, made relative to the player.
void SetReferenceRelative(AnimSection* section, const Quaternion& rotation, const Vector& position) {
    // The frame is the tracker's player, whichever section is passed in. Without a player or a
    // section the old reference points stay.
    const Instance* player = g_gameTracker.playerInstance.Get();
    if (!section || !player) return;
    Quaternion q;
    PlayerRotation(&q);
    const Quaternion inverse = Conjugate(q);
    Quaternion relative;
    MATH_QuaternionMultiply(&relative, inverse, rotation);
    // q and -q are the same rotation, so the sign is chosen to keep w at zero or above, which
    // makes the stored turn the shorter way round.
    if (relative.w < 0.0f) relative = Quaternion(-relative.x, -relative.y, -relative.z, -relative.w);
    Vector d = position;
    d.Sub(player->position);
    Vector offset;
    // The offset is expressed along her own axes. An unrotated player at (100, 0, 0) with a target
    // at (100, 50, 0) gets (0, 50, 0); if she is turned, that difference is turned back by her
    // rotation.
    inverse.RotateVector(&offset, d);
    ANIM_SetReferencePoints(section, Vector(relative.x, relative.y, relative.z, relative.w), offset);
}

// Makes sure the controller exists and is switched off. One that was already there and running is
// switched off too, so calling this again resets it.
void SetControllerPresent(AnimSection* section, int32_t segment, int32_t type) {
    if (!section->HasController(segment, type)) section->AddController(segment, type);
    section->DeactivateController(segment, type);
}

// The two reach limbs (root, upper, middle, end, tip) with the angle limits
// of the block her tuning's first word names, and the two limb targets
// (follower, upper, middle, end) with their spare values.
constexpr uint32_t kReachSegments[2][5] = {{464, 468, 472, 476, 480}, {464, 484, 488, 492, 496}};
constexpr uint32_t kReachLimits[2][2] = {{32, 36}, {40, 44}};
constexpr uint32_t kLimbSegments[2][4] = {{524, 528, 532, 536}, {544, 548, 552, 556}};
// Unlike the segment fields, these are read as whole 32-bit values, without the 16-bit mask.
constexpr uint32_t kLimbSpares[2] = {576, 568};

void BuildLookAtControllers(Instance* instance, const uint8_t* block, PlayerData* d) {
    const PlayerTuning t{block};
    const uint8_t* limits = t.Get(kTuningReachLimitBlock).Get();
    for (int32_t i = 0; i < 2; ++i) {
        // Each slot is filled only when empty, so a second creation keeps the existing
        // controllers. The limits are likewise handed over only to a newly built one.
        if (!d->reachControllers[i]) {
            const uint32_t* s = kReachSegments[i];
            d->reachControllers[i] =
                new ReachController(instance, SegmentAt(block, s[0]), SegmentAt(block, s[1]), SegmentAt(block, s[2]),
                                    SegmentAt(block, s[3]), SegmentAt(block, s[4]));
            if (limits)
                d->reachControllers[i]->SetLimitSources(reinterpret_cast<const float*>(limits + kReachLimits[i][0]),
                                                        reinterpret_cast<const float*>(limits + kReachLimits[i][1]));
        }
        if (!d->limbTargetControllers[i]) {
            const uint32_t* s = kLimbSegments[i];
            int32_t spare;
            memcpy(&spare, block + kLimbSpares[i], sizeof spare);
            d->limbTargetControllers[i] = new LimbTargetController(instance, SegmentAt(block, s[0]), SegmentAt(block, s[1]),
                                                                   SegmentAt(block, s[2]), SegmentAt(block, s[3]), spare);
        }
    }
}

}  // namespace

namespace {

// Walks from the player to the section, its expression machine and that machine's native context.
// Null means some link is absent, and callers must expect it.
AnimNativeContext* BaseNatives() {
    AnimSection* section = PLAYER_BaseSection(g_gameTracker.playerInstance.Get());
    AnimExpressionVM* vm = section ? section->GetExpressionVM() : nullptr;
    return vm ? vm->Natives() : nullptr;
}

}  // namespace

// Ownership of the record passes in with the call. With no context to hold it, the record is
// deleted at once, so the caller must not touch it afterwards without fetching it again.
void PLAYER_SetAnimTargetRecord(AnimRequestListStack* record) {
    if (AnimNativeContext* natives = BaseNatives())
        natives->SetHolder(record);
    else
        delete record;
}

// Null can mean either that no record is held or that there is no context to hold one.
AnimRequestListStack* PLAYER_GetAnimTargetRecord() {
    const AnimNativeContext* natives = BaseNatives();
    return natives ? natives->holder : nullptr;
}

namespace {

// The angle is stored in the native context before the state change, so it is already in place
// while ChangeState runs. ChangeState's second argument carries only the sign: 1 for a positive
// angle, 0 for a negative one or for none.
void ChangeStateWithAngle(Instance* instance, int32_t state, float angle) {
    AnimSection* section = PLAYER_BaseSection(instance);
    if (!section) return;
    if (AnimExpressionVM* vm = section->GetExpressionVM())
        if (AnimNativeContext* natives = vm->Natives()) natives->angle = angle;
    section->weight = 1.0f;
    section->ChangeState(state, angle > 0.0f ? 1 : 0);
}

}  // namespace

float PLAYER_ChangeStateToward(Instance* instance, const Vector& point, int32_t state) {
    // A point where she stands names no direction: no turn.
    const bool here = point.x == instance->position.x && point.y == instance->position.y;
    // Wrapping picks the shorter turn and with it the side. A heading of 3.0 seen from a rotation
    // of -3.0 differs by 6.0, which wraps to about -0.28: a small turn to the negative side
    // instead of nearly a full circle.
    const float angle =
        here ? 0.0f : MATH_WrapAnglePi(MATH_HeadingBetweenPoints(instance->position, point) - instance->rotation.z);
    ChangeStateWithAngle(instance, state, angle);
    return angle;
}

void PLAYER_ChangeState(Instance* instance, int32_t state) {
    ChangeStateWithAngle(instance, state, 0.0f);
}

void PLAYER_SetAlignTarget(const Quaternion& rotation, const Vector& position) {
    SetReferenceRelative(PLAYER_BaseSection(g_gameTracker.playerInstance.Get()), rotation, position);
}

// Moves the target back so that a point at localOffset, and not the origin, lands on the position.
// The offset is first turned by the difference between the two rotations. When they are equal the
// turn is the identity, and a position of (10, 0, 0) with an offset of (2, 0, 0) gives a target of
// (8, 0, 0).
void PLAYER_SetAlignTargetWithOffset(const Quaternion& rotation, const Vector& position,
                                     const Quaternion& frameRotation, const Vector& localOffset) {
    Quaternion turn;
    MATH_QuaternionMultiply(&turn, Conjugate(frameRotation), rotation);
    Vector moved;
    turn.RotateVector(&moved, localOffset);
    Vector at = position;
    at.Sub(moved);
    PLAYER_SetAlignTarget(rotation, at);
}

// Builds the rotation about z alone, so any tilt in the facing vector is dropped. The record
// argument plays no part in the result.
void PLAYER_AlignSectionToTarget(const AnimRequestListStack*, AnimSection* section, const Vector& target,
                                 const Vector& facing) {
    Quaternion rotation;
    rotation.FromAxisAngle(Vector(0.0f, 0.0f, 1.0f), MATH_HeadingOfVector(facing));
    SetReferenceRelative(section, rotation, target);
}

// Places the target around the object by the record's kind. Kinds 0 and 3 start from the line
// between the two positions, 1 and 4 from the object's own heading, and 3 and 4 are the
// half-turned forms of 0 and 1. In all four the target is the object's position plus distance
// times (sin f, -cos f), where f is the final facing, so a change to one sign must keep that
// relation.
void PLAYER_SetAlignTargetByKind(const ReachRangeRecord* record, const Instance* instance, const Instance* object,
                                 float angle) {
    if (!record || !instance || !object) return;
    const uint8_t kind = record->alignKind;
    const int16_t distance = record->alignDistance;
    const float extra = record->headingOffsetDegrees * kMathRadiansPerDegree + angle;
    Vector at = object->position;
    float facing;
    if (kind == 0 || kind == 3) {
        const float h = MATH_HeadingBetweenPoints(instance->position, object->position) + extra +
                        (kind == 3 ? kMathPi : 0.0f);
        at.x += float(distance) * sinf(h);
        at.y -= float(distance) * cosf(h);
        facing = h;
    } else if (kind == 1 || kind == 4) {
        // With an object rotation of 0, no extra angle and a distance of 100, kind 1 has h = pi,
        // which moves y by -100 and faces 2 pi, the same as 0. Kind 4 has h = 2 pi, moves y by
        // +100 and faces pi.
        const float h = object->rotation.z + extra + kMathPi + (kind == 4 ? kMathPi : 0.0f);
        at.x -= float(distance) * sinf(h);
        at.y += float(distance) * cosf(h);
        facing = h + kMathPi;
    } else {
        // Other kinds take the object's own position and heading, and ignore both the distance and
        // the extra angle.
        facing = object->rotation.z;
    }
    Quaternion rotation;
    rotation.FromAxisAngle(Vector(0.0f, 0.0f, 1.0f), MATH_WrapAngle2Pi(facing));
    SetReferenceRelative(PLAYER_BaseSection(instance), rotation, at);
}

void PLAYER_FaceTowards(Instance* instance, const Vector& point) {
    if (instance) instance->rotation.z = MATH_HeadingBetweenPoints(instance->position, point);
}

// Puts the instance at the object's position minus distance times the offset, after turning that
// by the matrix's upper 2x2 part. With an identity matrix, offset (0, 1) and distance 50 it stands
// at y - 50. Its heading is that of the vector from the object to its new place. The height is
// left alone.
void PLAYER_PlaceRelativeTo(const Matrix& matrix, const float offset[2], Instance* out, const Instance* object,
                            float distance) {
    const float x = -distance * offset[0], y = -distance * offset[1];
    const Vector turned(x * matrix.m[0][0] + y * matrix.m[1][0], x * matrix.m[0][1] + y * matrix.m[1][1], 0.0f);
    out->position.x = object->position.x + turned.x;
    out->position.y = object->position.y + turned.y;
    out->rotation.z = MATH_HeadingOfVector(turned);
}

// Walks the object's packed record list and sends every entry that matches the id, the lead
// layer's side and the two 0x600 bits to the section's callback. An id of 255 stands for no event.
void PLAYER_FireObjectEvent(Instance* instance, int32_t id, int32_t value, int32_t flags) {
    if (id == 255 || !instance || !instance->object) return;
    AnimSection* section = PLAYER_BaseSection(instance);
    if (!section || section->layerCount == 0) return;
    const uint8_t* at = reinterpret_cast<const uint8_t*>(instance->object->records.Get());
    if (!at) return;
    const AnimLayer& lead = section->layers[0];
    // Side and flags are copied before the walk, so a callback that changes the layer does not
    // alter which later entries match.
    const uint32_t side = lead.dataSection;
    const uint32_t state = lead.eventFlags;
    for (;;) {
        uint16_t head;
        memcpy(&head, at, sizeof head);
        // The top four bits give the entry's length in 4-byte words. A head of 0x3A01 has 3 words,
        // so the next entry is 12 bytes on; its bit 11 is 1, its 0x600 bits are 0x200 and its kind
        // is 1. Two words is the least that holds the 8 bytes before the payload.
        const uint32_t words = head >> 12;
        // The loader refused shorter entries and a list without its end;
        // this stops at either all the same rather than spin or overrun.
        if (head == kObjectRecordListEnd || words < 2) return;
        const bool matches = at[4] == uint32_t(id) && ((head >> 11) & 1) == side &&
                             (head & 0x600u) == (uint32_t(flags) & 0x600u);
        const uint32_t kind = head & 3;
        // Layer flag 0x40 silences kinds 0 and 3, and 0x80 silences kind 1. Kind 2 is not muted by
        // either flag, though bit 0x4 in its head still holds it back.
        const bool muted = ((kind == 0 || kind == 3) && (state & 0x40)) || (kind == 1 && (state & 0x80));
        if (matches && !muted && !(head & 0x4)) {
            uint32_t word;
            PHYSOB_PackEventInfo(&word, head, uint8_t(value), 0);
            // The section's event callback takes no time value: the
            // receiver reads the section's time itself.
            if (lead.callback)
                lead.callback(section, int32_t(side), 7, intptr_t(word), reinterpret_cast<intptr_t>(at + 8),
                              lead.callbackData);
        }
        at += words * 4;
    }
}

// The return value has two meanings. With a null point it is a yes or no, 1 when the model has
// more than one segment; otherwise it is the index of the nearest segment, or -1 when there is
// none to choose.
int32_t PLAYER_FindNearestSegment(const Instance* instance, const Vector* point) {
    const ObjectModel* model = CurrentModel(instance);
    if (!point) return model && model->segmentCount > 1;
    if (!model || !instance->matrices) return -1;
    const uint8_t* block = Block(instance);
    const uint8_t* excluded = nullptr;
    uint8_t excludedCount = 0;
    if (block) {
        uint32_t address;
        // The block holds the list's address in 32 bits, widened here to a pointer. The count at
        // byte 140 is used only when that address is not null.
        memcpy(&address, block + 136, sizeof address);
        excluded = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(address));
        excludedCount = excluded ? block[140] : 0;
    }
    int32_t best = -1;
    float bestDistance = 0.0f;
    for (int32_t s = 0; s < model->segmentCount; ++s) {
        bool skip = false;
        // Entries are four bytes apart and only the first byte is compared, so only segments 0 to
        // 255 can be excluded.
        for (uint8_t e = 0; e < excludedCount && !skip; ++e) skip = excluded[4 * e] == s;
        if (skip) continue;
        const Matrix& m = instance->matrices[s];
        const float dx = m.m[3][0] - point->x, dy = m.m[3][1] - point->y, dz = m.m[3][2] - point->z;
        const float d = dx * dx + dy * dy + dz * dz;
        // Squared distances order the same way as real ones, so no root is needed. The strict
        // comparison lets the lower index win a tie.
        if (best < 0 || d < bestDistance) {
            best = s;
            bestDistance = d;
        }
    }
    return best;
}

// Disabling sets the face group flag on the three segments and enabling clears it, so the two
// calls undo each other.
void PLAYER_DisableAttachmentSet(Instance* instance) {
    const uint8_t* block = Block(instance);
    if (!block) return;
    for (uint32_t offset : kAttachmentKeys) INSTANCE_SetFaceGroupFlag(instance, SegmentAt(block, offset));
}

void PLAYER_EnableAttachmentSet(Instance* instance) {
    const uint8_t* block = Block(instance);
    if (!block) return;
    for (uint32_t offset : kAttachmentKeys) INSTANCE_ClearFaceGroupFlag(instance, SegmentAt(block, offset));
}

void PLAYER_StartJump(Instance*, int32_t kind) {
    // The kind is stored before the state change, so that state 37 finds it from its first moment.
    if (gPlayer) gPlayer->jumpKind = kind;
    PLAYER_SetState(g_playerStateMachine, 37, 0);
}

// Safe to repeat for the objects it owns, since blend, limb and lean controllers are built only
// where the pointer is null. The section's own controllers, however, are switched off again on
// each call.
void PLAYER_CreateControllers(Instance* instance) {
    const uint8_t* block = Block(instance);
    AnimSection* section = PLAYER_BaseSection(instance);
    if (block && section) {
        for (const PlayerControllerRow& row : kPlayerListControllers)
            SetControllerPresent(section, SegmentAt(block, row.segmentOffset), row.type);
    }
    if (gPlayer && !gPlayer->blend) {
        const BlendGraph graph = PLAYER_GetBlendGraph(block);
        gPlayer->blend = new InterpoBlend(instance, graph.records, graph.count);
    }
    if (gPlayer && block) BuildLookAtControllers(instance, block, gPlayer);
    if (block && section) {
        // Runs after the reach and limb controllers are built, so the callback controllers on
        // their segments end up present but inactive.
        for (int32_t i = 0; i < kPlayerCallbackControllerCount; ++i)
            SetControllerPresent(section, SegmentAt(block, kPlayerCallbackSegments[i]), ANIMCTRL_CALLBACK);
    }
    // The lean controller starts switched off.
    if (gPlayer && block && !gPlayer->leanController) {
        gPlayer->leanController = new LeanController(instance, SegmentAt(block, 460), SegmentAt(block, 456));
        gPlayer->leanController->TurnOff(false);
    }
    // Only part 0 is started; the other soft parts are stopped by the same call.
    if (instance && instance->softPartCount > 0) PLAYER_SetSoftBodyParts(instance, 0, 1);
}

void PLAYER_DestroyControllers(Instance* instance) {
    const uint8_t* block = Block(instance);
    AnimSection* section = PLAYER_BaseSection(instance);
    // Exactly what the creation added, the type-128 controllers included:
    // a callback left on a segment would be called with freed user data.
    if (block && section) {
        for (const PlayerControllerRow& row : kPlayerListControllers)
            section->RemoveController(SegmentAt(block, row.segmentOffset), row.type);
        for (int32_t i = 0; i < kPlayerCallbackControllerCount; ++i)
            section->RemoveController(SegmentAt(block, kPlayerCallbackSegments[i]), ANIMCTRL_CALLBACK);
    }
    // The owned objects are freed even when the block or the section is gone. Nulling each pointer
    // matters, because creation takes a non-null one as already built.
    if (gPlayer) {
        for (ReachController*& reach : gPlayer->reachControllers) {
            delete reach;
            reach = nullptr;
        }
        for (LimbTargetController*& limb : gPlayer->limbTargetControllers) {
            delete limb;
            limb = nullptr;
        }
        delete gPlayer->blend;
        gPlayer->blend = nullptr;
        delete gPlayer->leanController;
        gPlayer->leanController = nullptr;
    }
    if (instance) PLAYER_StopSoftBodyParts(instance);
}

void PLAYER_SetSoftBodyParts(Instance* instance, int32_t first, int32_t count) {
    // Parts in the range from first up to, but not including, first + count are started and the
    // rest stopped. With four parts, first 1 and count 2, parts 1 and 2 run while 0 and 3 stop.
    // The instance must not be null.
    for (int32_t part = 0; part < instance->softPartCount; ++part) {
        if (part >= first && part < first + count)
            FX_StartSoftBodyPart(instance, part);
        else
            FX_StopSoftBodyPart(instance, part);
    }
    // The bit is set even when the range covers no part, and only PLAYER_StopSoftBodyParts clears
    // it here.
    instance->flags3 |= 0x1;
}

void PLAYER_StopSoftBodyParts(Instance* instance) {
    for (int32_t part = 0; part < instance->softPartCount; ++part) FX_StopSoftBodyPart(instance, part);
    instance->flags3 &= ~0x1u;
}

void PLAYER_SpawnLimbArcs(Instance* instance, uint32_t mask, int32_t count, int32_t mode) {
    const uint8_t* block = Block(instance);
    if (!block) return;
    for (int32_t bit = 0; bit < 2; ++bit) {
        // Each mask bit covers two segments, so a mask of 3 makes four spawn calls. Higher bits
        // are ignored.
        if (!(mask & (1u << bit))) continue;
        for (uint32_t offset : kArcSegments[bit]) PLAYER_SpawnArcs(instance, SegmentAt(block, offset), count, mode);
    }
}

void PLAYER_CheckLeanHeight(Instance* instance) {
    const uint8_t* block = Block(instance);
    AnimSection* section = PLAYER_BaseSection(instance);
    if (!block || !section || !instance->matrices) return;
    const int32_t first = SegmentAt(block, 456), second = SegmentAt(block, 460);
    const ObjectModel* model = CurrentModel(instance);
    if (!model || first >= model->segmentCount || second >= model->segmentCount) return;
    // Compares the two segments' world heights. At 1200 and 1050 the gap is 150, so the second
    // segment's move controller is blended if it is active. A gap of exactly 180 takes the other
    // branch, which sets the lean flag; nothing here clears it.
    if (instance->matrices[second].m[3][2] - instance->matrices[first].m[3][2] < 180.0f) {
        if (section->IsControllerActive(second, ANIMCTRL_MOVE)) section->BlendController(second, ANIMCTRL_MOVE, 300.0f);
    } else {
        if (gPlayer) gPlayer->leanFlag = 1;
    }
}

// Adds up the offsets from the segment to the root, with no rotations applied, so the sum
// describes the unposed model. An offset of (0, 0, 10) under a root at (0, 0, 30) gives (0, 0,
// 40). An unknown segment gives zero.
void PLAYER_GetSegmentRestOffset(Vector* out, const Instance* instance, int32_t segment) {
    *out = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    const ObjectModel* model = CurrentModel(instance);
    if (!model) return;
    // Each step goes to a parent; a chain longer than the model loops.
    for (int32_t steps = 0; segment >= 0 && segment < model->segmentCount && steps <= model->segmentCount; ++steps) {
        const ModelSegment& s = model->segments[segment];
        out->x += s.offset.x;
        out->y += s.offset.y;
        out->z += s.offset.z;
        segment = s.parent;
    }
}

// Averages the velocities of two segments over the last frame; passing the same index twice gives
// that one segment's velocity. The indices are not checked, so the caller must pass ones inside
// the matrix arrays.
void PLAYER_GetSegmentPairVelocity(Vector* out, const Instance* instance, int32_t a, int32_t b) {
    *out = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    if (!instance || !instance->matrices || !instance->previousMatrices) return;
    const float t = g_gameTracker.timeMult;
    // No time has passed, so the result stays zero and the division is avoided.
    if (t <= 0.0f) return;
    for (int32_t s : {a, b}) {
        const Matrix& now = instance->matrices[s];
        const Matrix& before = instance->previousMatrices[s];
        // Each segment adds half its velocity: with t = 2, moves of 4 and 2 along x add 1 and 0.5,
        // giving 1.5.
        out->x += (now.m[3][0] - before.m[3][0]) / t * 0.5f;
        out->y += (now.m[3][1] - before.m[3][1]) / t * 0.5f;
        out->z += (now.m[3][2] - before.m[3][2]) / t * 0.5f;
    }
}

// Estimates the angular velocity of the line between two segments. Taking their difference cancels
// any movement they share. A roll about the line itself leaves that difference unchanged, so it
// does not show in the result.
void PLAYER_GetSegmentPairSpin(Vector* out, const Instance* instance, int32_t a, int32_t b) {
    *out = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    if (!instance || !instance->matrices || !instance->previousMatrices) return;
    const float t = g_gameTracker.timeMult;
    if (t <= 0.0f) return;
    const Matrix* pa = &instance->previousMatrices[a];
    const Matrix* pb = &instance->previousMatrices[b];
    const Matrix* na = &instance->matrices[a];
    const Matrix* nb = &instance->matrices[b];
    float c[3], e[3], g[3], v[3];
    for (int32_t i = 0; i < 3; ++i) {
        c[i] = (pa->m[3][i] - pb->m[3][i]) * 0.5f;
        e[i] = (na->m[3][i] - nb->m[3][i]) * 0.5f;
        // c and e are half the separation before and now, g their mean and v the rate of change.
        // Using the mean treats both frames alike.
        g[i] = (c[i] + e[i]) * 0.5f;
        v[i] = (e[i] - c[i]) / t;
    }
    const float g2 = g[0] * g[0] + g[1] * g[1] + g[2] * g[2];
    // The mean is zero when the segments coincide or the line has exactly reversed, and then there
    // is no axis to divide by.
    if (g2 <= 0.0f) return;
    // This is the cross product of g and v over g squared. It is close for small turns and runs
    // high for large ones: a quarter turn from (1, 0, 0) to (0, 1, 0) with t = 1 gives 2 about z
    // instead of 1.57.
    out->x = (g[1] * v[2] - g[2] * v[1]) / g2;
    out->y = (g[2] * v[0] - g[0] * v[2]) / g2;
    out->z = (g[0] * v[1] - g[1] * v[0]) / g2;
}
