/*
 * Runs objects made of several light-weight part instances, held with their states in a PartSet.
 * Birth fills the slots; building the bodies also gives each part its starting state and hit
 * points. Once released, a part can be damaged through its stages, and zero hit points, a break
 * request or a run-out release delay start its fade, which the update carries on to removal. Slot,
 * state and descriptor share one index, so a removed part leaves a gap and the others keep their
 * places. Marker and handle lookups and the load check of the descriptors work on the same data.
 */
#include "objects/part_sets.h"

#include <cmath>
#include <cstring>

#include "core/general_data.h"
#include "core/math/matrix.h"
#include "core/math/vector.h"
#include "core/resources/section_bounds.h"
#include "objects/physob_services.h"
#include "physics/collision_geometry.h"
#include "physics/instance_physics.h"
#include "physics/rigid_body.h"
#include "world/game_tracker.h"
#include "world/instance/collision_lists.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/instance/lite_instance.h"
#include "world/markup/markup.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_ring.h"
#include "world/units/object_format.h"
#include "world/messages/message_catalogue.h"

namespace {

// A part riding its owner's body (a breakaway object before it breaks)
// lets go of it: only a body of its own goes with the part.
void FreePartPhysics(Instance* part) {
    // PARTSET_CreateBodies stores the part as its body's data, and that is how a body of its own
    // is told from a borrowed one.
    if (part->physicsBody && PHYS_GetBodyData(part->physicsBody) != part) part->physicsBody = nullptr;
    PHYS_FreeInstancePhysics(part);
}

constexpr uint32_t kPartFlagHidden = 0x2000;  // first flag word
constexpr uint32_t kSolidGeomFlags = 9;
constexpr uint32_t kObjectSourceFlag = 0x100000;

// Part timers are kept on this millisecond clock, so delays given in frames are multiplied by
// kPartMsPerFrame before they are added.
uint32_t Now() {
    return uint32_t(g_gameTracker.gameTimeMs);
}

bool ValidSlot(const PartSet* set, int32_t i) {
    return i >= 0 && i < set->count && i < kPartSetCapacity;
}

// Null both for an index out of range and for an emptied slot, so loops over the set skip gaps
// with one test.
Instance* PartAt(const PartSet* set, int32_t i) {
    return ValidSlot(set, i) ? set->parts[i].Get() : nullptr;
}

void SetGeomFlags(RigidBody* body, uint8_t flags) {
    for (CollisionGeometry* g = PHYS_GetBodyFirstGeom(body); g; g = PHYS_GetNextBodyGeom(body, g))
        PHYS_SetGeomFlags(g, flags);
}

bool IsPlayer(const Instance* instance) {
    return instance && instance == g_gameTracker.playerInstance.Get();
}

// The part changes its look; an animation byte of 255 plays nothing.
void ShowStage(Instance* part, const DamageStage& stage) {
    INSTANCE_SetLiteModel(part, stage.model);
    INSTANCE_PlayAnimLooped(part, stage.anim);
}

// A part with no starting hit points gives 0 before and after a hit, so it crosses no stage
// threshold and nothing is divided by zero.
float Ratio(int32_t remaining, int32_t initial) {
    return initial == 0 ? 0.0f : float(remaining) / float(initial);
}

const ModelPointRecord* MarkerRecord(const CollisionItem& entry) {
    return reinterpret_cast<const ModelPointRecord*>(entry.shape.Get());
}

}  // namespace

int32_t PARTSET_IndexOf(const PartSet* set, const Instance* part) {
    // Emptied slots hold null, so a null part would otherwise match the slot of a removed one.
    if (!part) return -1;
    for (int32_t i = 0; i < set->count && i < kPartSetCapacity; ++i)
        if (set->parts[i].Get() == part) return i;
    return -1;
}

Instance* PARTSET_PartAt(const PartSet* set, int32_t i) {
    if (!set || i < 0 || i >= set->count || i >= kPartSetCapacity) return nullptr;
    Instance* part = set->parts[i].Get();
    // The second check lets a light-weight part through when it is not known as a full instance.
    return INSTANCE_Validate(part) ? part : LITE_Validate(part);
}

void PARTSET_BirthParts(Instance* instance, PartSet* set, const PartDescriptor* descriptors, int32_t count) {
    ObjectData* object = instance->object;
    instance->filterMask = 0xFFFFFFFFu;
    instance->flags2 |= kPartsOwnerFlag2;
    // The parts are plain light-weight instances of the same object: while
    // they are born the object must not look physical or body-building.
    const uint32_t savedFlags = object->flags & kObjectPhysical;
    const uint32_t savedFlags2 = object->flags2 & kObjectMayBuildBody;
    object->flags &= ~kObjectPhysical;
    object->flags2 &= ~kObjectMayBuildBody;
    const bool stageAnims = PARTSET_HasStageAnimations(instance, descriptors, count);
    for (int32_t i = 0; i < count && i < kPartSetCapacity; ++i) {
        Instance* part = INSTANCE_BirthLite(instance->unitId, instance->position, instance->rotation, object,
                                            descriptors[i].model, 0, 0);
        // A failed birth ends the loop but keeps the parts already made: if the third fails, count
        // stays at 2. It must not return here, or the object's flags below would not be restored.
        if (!part) break;
        if (instance->flags3 & INSTANCE_FLAG3_REFLECT_IN_VIEW) part->flags3 |= INSTANCE_FLAG3_REFLECT_IN_VIEW;
        set->parts[i] = part;
        set->count = i + 1;
        // One stage animation anywhere in the descriptors is enough to give every part its
        // animation state now, ready for a later change of stage.
        if (stageAnims && !part->anim) LITE_CreateAnim(part, part->model);
        part->position = instance->position;
        part->previousPosition = instance->previousPosition;
        part->rotation = instance->rotation;
        part->previousRotation = instance->previousRotation;
        // The owner; no segment and no point, so the part does not hang on it.
        part->parent = instance;
        part->parentSegment = -1;
        part->attachPoint = -1;
        part->unitId = instance->unitId;
        part->intro = instance->intro;
    }
    // Only bits that were set at entry come back, so an object that was not physical before does
    // not become so here.
    object->flags |= savedFlags;
    object->flags2 |= savedFlags2;
}

void PARTSET_FreeAll(PartSet* set) {
    for (int32_t i = 0; i < set->count && i < kPartSetCapacity; ++i) {
        Instance* part = set->parts[i].Get();
        if (!part) continue;
        // Physics goes first, while the part still exists to be compared with its body's data.
        FreePartPhysics(part);
        INSTANCE_RemoveLite(part);
        set->parts[i] = nullptr;
    }
    set->count = 0;
}

void PARTSET_ShowParts(PartSet* set, int32_t which, bool hide) {
    for (int32_t i = 0; i < set->count && i < kPartSetCapacity; ++i) {
        // -1 addresses the whole set; any other value only its own slot, and one past the count
        // does nothing.
        if (which != -1 && which != i) continue;
        if (Instance* part = set->parts[i].Get()) PHYSOB_HideInstance(part, hide);
    }
}

void PARTSET_CreateBodies(PartSet* set, const Vector& velocity, bool solid, const PartDescriptor* descriptors,
                          int32_t state) {
    for (int32_t i = 0; i < set->count; ++i) {
        Instance* part = PartAt(set, i);
        if (!part) continue;
        const PartDescriptor& d = descriptors[i];
        PHYS_CreateInstanceBody(part, d.model, reinterpret_cast<const BodySettings*>(d.body.Get()), nullptr);
        // Written before the body test, so a part for which no body was made still gets its state,
        // full hit points and no running timer.
        set->states[i] = PartState{state, 0, d.hitPoints};
        RigidBody* body = part->physicsBody;
        if (!body) continue;
        PHYS_SetBodyLinearVel(body, velocity);
        PHYS_SetBodyData(body, part);
        if (solid) SetGeomFlags(body, kSolidGeomFlags);
    }
}

void PARTSET_ReleasePart(int32_t i, PartSet* set, const PartDescriptor* descriptors) {
    if (!ValidSlot(set, i)) return;
    PartState& s = set->states[i];
    s.state = kPartReleased;
    const int16_t delay = descriptors[i].releaseDelay;
    // A time of 0 means no timer: such a part stays until it is broken, shot down or removed.
    // Released at 5000 with a delay of 30, it starts to fade at 5000 + 30 * kPartMsPerFrame.
    s.time = delay != 0 ? Now() + uint32_t(float(delay) * kPartMsPerFrame) : 0;
    if (Instance* part = set->parts[i].Get()) part->flags &= ~kPartFlagHidden;
}

void PARTSET_ReleaseAll(PartSet* set, const PartDescriptor* descriptors) {
    for (int32_t i = 0; i < set->count; ++i) PARTSET_ReleasePart(i, set, descriptors);
}

void PARTSET_WakeAll(bool wake, PartSet* set) {
    for (int32_t i = 0; i < set->count; ++i) {
        Instance* part = PartAt(set, i);
        if (!part || !part->physicsBody) continue;
        if (wake)
            PHYS_EnableBody(part->physicsBody);
        else
            PHYS_DisableBody(part->physicsBody);
    }
}

void PARTSET_RemovePart(int32_t i, PartSet* set) {
    Instance* part = PartAt(set, i);
    if (!part) return;
    // The slot is emptied before the part is freed, so the set never holds a part that is being
    // removed. The count stays, which keeps the indices of the other parts valid.
    set->parts[i] = nullptr;
    part->fade = 1.0f;
    set->states[i].state = kPartRemoved;
    FreePartPhysics(part);
    INSTANCE_RemoveLite(part);
}

void PARTSET_RemovePartRequest(const int32_t* request, PartSet* set) {
    // The slot is the request's second word; the first is not read here.
    PARTSET_RemovePart(request[1], set);
}

void PARTSET_StartFade(Instance* part, PartState* state, const PartDescriptor& descriptor) {
    state->state = kPartFading;
    state->hitPoints = 0;
    // This is when the fade begins, not when it ends. Until then PARTSET_UpdatePart holds the fade
    // at 0, which leaves the break animation time to be seen.
    state->time = Now() + uint32_t(float(descriptor.releaseDelay) * kPartMsPerFrame);
    if (g_markupManager) MARKUP_RemoveInstance(g_markupManager, part);
    INSTANCE_PlayAnimLooped(part, descriptor.breakAnim);
}

void PARTSET_BreakPart(Instance*, int32_t i, PartSet* set, const PartDescriptor* descriptors) {
    Instance* part = PartAt(set, i);
    // Only a released part can break. A second request for a part already fading would otherwise
    // restart its timer and its animation.
    if (!part || set->states[i].state != kPartReleased) return;
    PARTSET_StartFade(part, &set->states[i], descriptors[i]);
}

void PARTSET_SelectVariant(Instance*, const int32_t* request, PartSet* set, const PartDescriptor* descriptors) {
    const int32_t which = request[0];
    const int32_t stage = request[1];
    for (int32_t i = 0; i < set->count; ++i) {
        if (which != -1 && which != i) continue;
        Instance* part = PartAt(set, i);
        const PartDescriptor& d = descriptors[i];
        // Each part is tested against its own stage count, so a request for all parts changes
        // those that have the stage and leaves the rest as they are. Hit points are not touched.
        if (!part || stage < 0 || stage >= d.stageCount || !d.stages) continue;
        ShowStage(part, d.stages.Get()[stage]);
    }
}

bool PARTSET_HasStageAnimations(const Instance* instance, const PartDescriptor* descriptors, int32_t count) {
    const ObjectData* object = instance->object;
    if (!object || object->animCount == 0 || !object->animTable) return false;
    for (int32_t i = 0; i < count; ++i) {
        const PartDescriptor& d = descriptors[i];
        for (int32_t s = 0; s < d.stageCount && d.stages; ++s) {
            const uint8_t anim = d.stages.Get()[s].anim;
            // 255 stands for no animation, and an index past the object's table can't be played,
            // so neither counts.
            if (anim != 255 && anim < object->animCount) return true;
        }
    }
    return false;
}

void PARTSET_GetPart(Instance*, GetPartRequest* request, PartSet* set, const PartDescriptor* descriptors) {
    const int32_t model = request->model;
    int32_t slot = -1;
    // Tries the slot with the model's own number first, which hits at once when the descriptors
    // are in model order. Otherwise the first slot whose descriptor names the model is taken.
    if (ValidSlot(set, model) && descriptors[model].model == model) {
        slot = model;
    } else {
        for (int32_t i = 0; i < set->count && i < kPartSetCapacity; ++i)
            if (descriptors[i].model == model) {
                slot = i;
                break;
            }
    }
    // The request is left untouched when no slot matches, so the sender must preset its pointers
    // to null, as PARTSET_FindMarkerPart does.
    if (slot < 0) return;
    // For a removed part this is null although the state below is still given, so the two must be
    // tested separately.
    request->part = set->parts[slot].Get();
    request->state = &set->states[slot];
}

bool PARTSET_HitPassesFilter(const DamageFilter* filter, const HitPayload* hit) {
    const int32_t kind = hit->kind;
    // Kind 3 passes before the filter is looked at, so it also damages parts that have none.
    if (kind == 3) return true;
    if (!filter) return false;
    const int32_t* kinds = filter->kinds.Get();
    for (uint32_t k = 0; kinds && k < filter->kindCount; ++k)
        if (kinds[k] == kind) return true;
    if (kind == 8 && (filter->flags & 0x800)) return true;
    // The source bits cover kinds 0 to 2 only, and this test also keeps a negative kind out of the
    // shifts below.
    if (kind < 0 || kind > 2) return false;
    const Instance* source = INSTANCE_Validate(hit->source.Get());
    // The bit moves with the kind: kind 2 from the player needs 0x4000, and kind 1 from a flagged
    // object needs 0x20000. A player without the player bit may still pass by the object test.
    if (IsPlayer(source) && (filter->flags & (0x1000u << kind))) return true;
    return source && source->object && (source->object->flags & kObjectSourceFlag) &&
           (filter->flags & (0x10000u << kind));
}

void PARTSET_ApplyHit(const HitPayload* hit, PartSet* set, const PartDescriptor* descriptors) {
    // The address is only compared with the slots and never followed, so a value that is no part
    // of this set simply finds nothing.
    const Instance* target = reinterpret_cast<const Instance*>(uintptr_t(hit->data));
    int32_t i = -1;
    // Only released parts match; attached, hidden and fading ones take no damage.
    for (int32_t j = 0; j < set->count && j < kPartSetCapacity; ++j)
        if (target && set->parts[j].Get() == target && set->states[j].state == kPartReleased) {
            i = j;
            break;
        }
    if (i < 0) return;
    const PartDescriptor& d = descriptors[i];
    if (!d.damageable || !PARTSET_HitPassesFilter(d.filter.Get(), hit)) return;
    PartState& s = set->states[i];
    const float before = Ratio(s.hitPoints, d.hitPoints);
    s.hitPoints = int16_t(s.hitPoints - int32_t(hit->amount));
    Instance* part = set->parts[i].Get();
    // Zero hit points go straight to the fade, so no stage is shown for the last hit.
    if (s.hitPoints <= 0) {
        PARTSET_StartFade(part, &s, d);
        return;
    }
    const float after = Ratio(s.hitPoints, d.hitPoints);
    for (int32_t k = 0; k < d.stageCount && d.stages; ++k) {
        const DamageStage& stage = d.stages.Get()[k];
        const float t = stage.threshold * 0.01f;
        // Thresholds are percentages of the starting hit points, and a stage shows only on the hit
        // that crosses it. Going from 80 to 45 of 100 crosses 50, since 0.8 > 0.5 and 0.45 <= 0.5.
        // The first crossed stage in list order is shown, so the order of the list matters.
        if (before > t && after <= t) {
            ShowStage(part, stage);
            return;
        }
    }
}

bool PARTSET_HasFlaggedHit(const PartBreakCondition& condition, const uint8_t* event) {
    Vector a, b;
    // The event is a plain byte block, so its fields are copied out by offset instead of being
    // read through a cast pointer, which would need the right alignment.
    memcpy(&a, event + 16, sizeof(Vector));
    memcpy(&b, event + 32, sizeof(Vector));
    uint32_t sourceWord;
    int32_t kind;
    memcpy(&sourceWord, event + 64, 4);
    memcpy(&kind, event + 72, 4);
    const uint32_t f = condition.flags;
    // Either length is enough, and it must exceed its limit: the vector at byte 32 goes with
    // limitA, the one at byte 16 with limitB.
    if (kind == 10 && (f & 0x400) && (b.Length() > condition.limitA || a.Length() > condition.limitB)) return true;
    if (kind == 6 && (f & 0x4)) return true;
    struct PlayerRule {
        int32_t kind;
        uint32_t flag;
    };
    static constexpr PlayerRule kPlayerRules[] = {{5, 0x100}, {4, 0x80}, {3, 0x40}, {2, 0x20},
                                                  {1, 0x10},  {12, 0x80000}, {0, 0x8}};
    const bool fromPlayer = sourceWord && IsPlayer(reinterpret_cast<const Instance*>(uintptr_t(sourceWord)));
    // Kinds 10 and 6 above count whatever their source; the rules below need the player. Kind 3,
    // for example, then breaks the part if 0x40 is set.
    if (!fromPlayer) return false;
    for (const PlayerRule& r : kPlayerRules)
        if (kind == r.kind && (f & r.flag)) return true;
    return false;
}

bool PARTSET_UpdatePart(int32_t i, PartSet* set, const PartDescriptor* descriptors) {
    Instance* part = PartAt(set, i);
    if (!part) return false;
    PartState& s = set->states[i];
    const uint32_t now = Now();
    if (s.state == kPartReleased) {
        if (s.time != 0 && now >= s.time) {
            // s.time keeps the moment the delay ran out, so the fade is measured from there and
            // not from this call. If it was due at 1500 and is seen at 1510, those 10 ms already
            // count.
            s.state = kPartFading;
            part->flags |= INSTANCE_FLAG_FADING;
            part->fade = 0.0f;
            part->fadeMode = 0;
        }
        return false;
    }
    if (s.state != kPartFading) return false;
    // A 30-frame fade is half done 15 * kPartMsPerFrame after s.time. With 0 or fewer frames the
    // fraction is 1 outright, and the part goes on its first fading step even if s.time lies
    // ahead. The difference is taken in 64 bits because an unsigned one would wrap for a start
    // still to come.
    const int16_t frames = descriptors[i].fadeFrames;
    // Before the fade starts the fraction is negative and the part stays.
    const float fraction =
        frames <= 0 ? 1.0f : float(int64_t(now) - int64_t(s.time)) / (float(frames) * kPartMsPerFrame);
    part->fade = fraction < 0.0f ? 0.0f : fraction;
    if (fraction < 1.0f) return false;
    PARTSET_RemovePart(i, set);
    return true;
}

void PARTSET_Update(Instance* instance, PartSet* set, const PartDescriptor* descriptors, bool cull) {
    bool anyWent = false;
    for (int32_t i = 0; i < set->count && i < kPartSetCapacity; ++i) {
        Instance* part = set->parts[i].Get();
        if (!part) continue;
        // When the owner changes unit its parts follow, taking the new unit and intro together.
        if (part->unitId != instance->unitId) {
            part->unitId = instance->unitId;
            part->intro = instance->intro;
        }
        const int32_t state = set->states[i].state;
        // The flag is renewed from the state on each call; fading and removed parts keep whatever
        // they had.
        if (state == kPartHidden)
            part->flags |= kPartFlagHidden;
        else if (state == kPartAttached || state == kPartReleased)
            part->flags &= ~kPartFlagHidden;
        // Without cull no timers are looked at, so parts neither start fading nor go.
        if (cull && PARTSET_UpdatePart(i, set, descriptors)) anyWent = true;
    }
    // Sent once after the loop, however many parts went.
    if (anyWent) MSG_Post<kMsgWakeBody>(instance, 1);
}

void PARTSET_CullFallen(Instance* instance, PartSet* set) {
    float killHeight = 0.0f;
    const bool hasKillHeight = GENERAL_GetKillHeight(&killHeight);
    int32_t above = 0;
    for (int32_t i = 0; i < set->count && i < kPartSetCapacity; ++i) {
        Instance* part = set->parts[i].Get();
        if (!part) continue;
        if (hasKillHeight && part->position.z < killHeight)
            PARTSET_RemovePart(i, set);
        else
            ++above;
    }
    // Parts that are gone do not count, so the owner dies with its last part, and a call on an
    // empty set kills it at once. Without a kill height no part is removed here.
    if (above == 0) INSTANCE_Kill(instance);
}

void PARTSET_MarkerMatrix(const Instance* part, const uint8_t* marker, Matrix* out, bool previous) {
    const auto* record = reinterpret_cast<const ModelPointRecord*>(marker);
    Matrix local;
    local.FromEulerZYX(Vector(record->rotation[0], record->rotation[1], record->rotation[2]));
    local.SetTranslation(Vector(record->offset[0], record->offset[1], record->offset[2]));
    // The previous pose is used only when asked for and present; otherwise the current one stands
    // in. With no matrices at all the marker's own local matrix is the answer.
    const Matrix* frame = previous && part->previousMatrices ? part->previousMatrices : part->matrices;
    if (!frame) {
        *out = local;
        return;
    }
    MATH_MatrixMultiply(out, *frame, local);
}

bool PARTSET_FindMarkerPart(Instance** part, Instance* instance, int32_t id, Matrix* out, bool previous) {
    // A part asks through its owner, whose set holds the parts, but the markers searched are those
    // in the instance's own collision lists.
    Instance* asking = (instance->flags & INSTANCE_FLAG_LITE) ? instance->parent : instance;
    if (!asking || !instance->collisionLists || !instance->object) return false;
    for (int32_t m = 0; m < instance->object->modelCount; ++m) {
        const CollisionListHeader& list = instance->collisionLists[m];
        for (int32_t e = 0; e < list.count; ++e) {
            const CollisionItem& entry = list.entries[e];
            if (entry.kind != kItemModelPoint || !entry.shape || MarkerRecord(entry)->id != id) continue;
            auto* request = static_cast<GetPartRequest*>(MSG_Alloc(sizeof(GetPartRequest)));
            *request = GetPartRequest{m, nullptr, nullptr};
            // The request is read right after the post, so the owner has to fill it before
            // MSG_Post returns.
            MSG_Post<kMsgGetPart>(asking, request);
            Instance* found = request->part.Get();
            // The first marker with the id decides: if its part is gone the search ends, even if a
            // later model carries the same id.
            if (!found) return false;
            *part = found;
            PARTSET_MarkerMatrix(found, entry.shape.Get(), out, previous);
            return true;
        }
    }
    return false;
}

void PARTSET_HandleProbe(Instance* instance, HandleProbe* probe, int32_t radius, float value) {
    Instance* part = nullptr;
    Matrix marker;
    // Set first, so each early return below answers no.
    probe->result = 0;
    Instance* prober = INSTANCE_Validate(probe->prober.Get());
    if (!prober || !PARTSET_FindMarkerPart(&part, instance, kHandleMarkerId, &marker, false)) return;
    Vector d = prober->position;
    d.Sub(Vector(marker.m[3][0], marker.m[3][1], marker.m[3][2]));
    const float r = float(radius);
    // Squared lengths save a square root, and the edge counts as in reach: for radius 50 an offset
    // of (30, 40, 0) gives 2500 against 2500 and passes.
    if (MATH_DotProduct(d, d) > r * r) return;
    Vector axis(marker.m[2][0], marker.m[2][1], marker.m[2][2]);
    // The marker's axis is flipped to the side the prober stands on, so the handle answers from
    // both sides.
    if (MATH_DotProduct(axis, d) < 0.0f) axis = Vector(-axis.x, -axis.y, -axis.z);
    probe->result = 1;
    probe->value = value;
    // The heading of the axis plus a quarter turn: an axis along +y gives pi. The sum is not
    // wrapped and can reach one and a half pi.
    probe->angle = std::atan2(axis.y, axis.x) + 1.5707964f;
    probe->zero = 0;
}

void PARTSET_CheckDescriptors(const SectionBounds& bounds, const ObjectData* object,
                              const PartDescriptor* descriptors, int32_t count) {
    const SectionBounds checks = bounds.Unrecorded();
    if (count < 0 || count > kPartSetCapacity) bounds.Fail("part list", "holds more parts than an object may have");
    checks.Array(descriptors, count, "part list");
    for (int32_t i = 0; i < count; ++i) {
        const PartDescriptor& d = descriptors[i];
        // Descriptor models are used to birth parts and build their bodies, so they must lie
        // inside the object's model table.
        if (d.model >= object->modelCount) bounds.Fail("part list", "names a model the object does not have");
        if (d.stageCount) checks.Array(d.stages.Get(), d.stageCount, "damage stages");
        for (int32_t s = 0; s < d.stageCount; ++s) {
            const DamageStage& stage = d.stages.Get()[s];
            // A threshold that is not a number, or is infinite, could never be crossed in
            // PARTSET_ApplyHit, so its stage would never show.
            if (!std::isfinite(stage.threshold)) bounds.Fail("damage stages", "holds a threshold that is not finite");
            if (stage.model < 0 || stage.model >= object->modelCount)
                bounds.Fail("damage stages", "names a model the object does not have");
        }
        // The filter may be absent; such a part takes damage from hits of kind 3 alone.
        if (const DamageFilter* filter = checks.Record(d.filter.Get(), "damage filter", true))
            if (filter->kindCount) checks.Array(filter->kinds.Get(), int64_t(filter->kindCount), "damage kinds");
        if (d.body) checks.Bytes(d.body.Get(), sizeof(BodySettings), 4, "part body");
    }
}
