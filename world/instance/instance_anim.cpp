/*
 * Starts, holds, times and queries an instance's animations by acting on section 0 of its
 * animation component. SectionOf and LayerOf find the section or layer and give null when it does
 * not exist; a start or setter then does nothing and a query gives a default. A start takes a
 * row's data and events from an object's list, the instance's own or another's, passes them to one
 * layer or the whole section, and settles the flags around it. Callers count in frames, and blend
 * lengths are turned into ticks on the way in. The advancing calls near the end go to the
 * component itself, not to section 0.
 */
#include "world/instance/instance_anim.h"

#include <cstring>

#include "anim/anim_component.h"
#include "anim/anim_object_data.h"
#include "core/math/angles.h"
#include "core/trace/call_record.h"
#include "player/player_object.h"
#include "world/game_tracker.h"
#include "world/instance/blend_curves.h"
#include "world/instance/instance.h"
#include "world/units/object_format.h"

namespace {

// The layer's second flag word carries a mark the animation system sets and
// every start clears.
constexpr uint32_t kLayerMark = 0x200;
// A bit of g_animBlendOptions. Only PlayOnLayer tests it here; the section-wide start in
// INSTANCE_PlayAnimOfOther passes its blend length on regardless.
constexpr uint8_t kNoBlendsSwitch = 0x80;

// Null covers three cases at once: no instance, no animation component, and a component with no
// sections. A section that is returned may still have no layers, so callers that touch layers[0]
// test layerCount themselves.
AnimSection* SectionOf(Instance* instance) {
    return instance && instance->anim && instance->anim->count > 0 ? &instance->anim->sections[0] : nullptr;
}

// The index is checked against the section's current layerCount, so a negative or too high layer
// gives null instead of a pointer past the array.
AnimLayer* LayerOf(Instance* instance, int32_t layer) {
    AnimSection* section = SectionOf(instance);
    return section && layer >= 0 && layer < section->layerCount ? &section->layers[layer] : nullptr;
}

Instance* OwnerOf(StateContext* context) {
    return context ? context->instance : nullptr;
}

// A missing animation or a tick count of zero falls back to 1, so a frame then counts as one tick
// and a length never collapses to zero.
float TicksPerFrame(const AnimData* anim) {
    return anim && anim->ticksPerFrame > 0 ? float(anim->ticksPerFrame) : 1.0f;
}

// Plays a row of an object's list on one layer, blending over blendFrames
// (none while blends are switched off).
void PlayOnLayer(AnimLayer* layer, const ObjectData* object, int32_t row, int32_t startFrame, int32_t blendFrames) {
    // Both the start and the blend length are scaled by the row's own tick count. At 2 ticks per
    // frame, start frame 10 with a 4-frame blend becomes tick 20 and a blend of 8 ticks.
    const AnimData* anim = OBJECT_GetAnimEntry(object, row);
    const float ticks = TicksPerFrame(anim);
    const float blend = (g_animBlendOptions & kNoBlendsSwitch) ? 0.0f : float(blendFrames) * ticks;
    layer->StartBlended(anim, row, float(startFrame) * ticks, blend, object, OBJECT_GetAnimEvents(object, row));
}

// Mode 0 holds the layer; any other lets it run, mode 2 to its end.
void ApplyMode(AnimLayer* layer, int32_t mode) {
    // The early return leaves the loop flag as it was, which is why INSTANCE_GetAnimLayerMode has
    // to test the frozen flag first.
    if (mode == 0) {
        layer->flags |= kLayerFrozen;
        return;
    }
    layer->flags &= ~kLayerFrozen;
    if (mode == 2)
        layer->LoopWhole();
    else
        layer->flags &= ~kLayerLoop;
}

// The last whole frame of an animation: (F × (k + 1) − 1) / k.
int32_t LastFrameCount(const AnimData* anim) {
    if (!anim) return 0;
    // The division is whole, so a remainder is dropped: 10 frames at 2 ticks give (10 × 3 − 1) / 2
    // = 14. Taking k as 1 when no tick count is set avoids dividing by zero.
    const int32_t f = anim->frameCount, k = anim->ticksPerFrame > 0 ? anim->ticksPerFrame : 1;
    return (f * (k + 1) - 1) / k;
}

// The fraction is cut off and the result narrowed to a signed 16-bit value, so frames above 32767
// come back negative: 40000 reads as -25536.
int32_t WholeFrame(float frame) {
    return int32_t(int16_t(MATH_TruncateToInt32(frame)));
}

}  // namespace

float INSTANCE_GetFrameTimeX100() {
    return g_gameTracker.timeMult * 100.0f;
}

void INSTANCE_PlayAnimWithMode(Instance* instance, int32_t row, int32_t startFrame, int32_t blendFrames, int32_t mode) {
    AnimLayer* layer = LayerOf(instance, 0);
    if (!layer) return;
    PlayOnLayer(layer, instance->object, row, startFrame, blendFrames);
    ApplyMode(layer, mode);
    // The row came from the instance's own list, so the mark that INSTANCE_PlayOtherAnim sets must
    // not linger from an earlier borrowed start.
    layer->flags &= ~kLayerStartCleared;
}

void INSTANCE_PlayOtherAnim(Instance* instance, Instance* other, int32_t row, int32_t startFrame, int32_t blendFrames,
                            int32_t mode) {
    AnimLayer* layer = LayerOf(instance, 0);
    if (!layer || !other) return;
    PlayOnLayer(layer, other->object, row, startFrame, blendFrames);
    ApplyMode(layer, mode);
    layer->flags |= kLayerStartCleared;
}

void INSTANCE_PlayAnimOfOther(Instance* instance, Instance* other, int32_t row, int32_t startFrame, int32_t blendFrames,
                              int32_t mode) {
    // Works on the whole section, but the two flag changes below touch layer 0 alone; hence the
    // test that at least one layer exists.
    AnimSection* section = SectionOf(instance);
    if (!section || !other || section->layerCount == 0) return;
    section->layers[0].flags |= kLayerStartCleared;
    section->layers[0].eventFlags &= ~kLayerMark;
    const ObjectData* object = other->object;
    const AnimData* anim = OBJECT_GetAnimEntry(object, row);
    // The start goes in as a plain frame number while the blend length is already in ticks, unlike
    // PlayOnLayer, which scales both.
    section->RestartLayersScaled(anim, row, startFrame, float(blendFrames) * TicksPerFrame(anim), object,
                                 OBJECT_GetAnimEvents(object, row));
    // The same three-way choice as ApplyMode, made through the section's calls so that it is not
    // limited to one layer.
    if (mode == 0) {
        section->FreezeLayers();
    } else {
        section->UnfreezeLayers();
        if (mode == 2)
            section->LoopLayersWhole();
        else
            section->StopLooping();
    }
    // Cleared last, so no result from before this start, nor one written by the calls above, is
    // left for a later reader.
    section->stateResult = 0;
}

void INSTANCE_PlayAnimOfOtherBlended(Instance* instance, Instance* other, int32_t row, int32_t start, float speed,
                                     int32_t mode) {
    if (!instance || !instance->anim || instance->anim->count < 1 || !other || !other->object) return;
    const AnimEntry* entry = OBJECT_GetAnimTableRow(other->object, row);
    if (!entry) return;
    // The row belongs to the other object's table, so the start frame is changed in a local copy;
    // writing to the entry itself would alter it for later plays too. A negative start keeps the
    // row's own value, and others are cut to 8 bits.
    AnimEntry copy = *entry;
    if (start >= 0) copy.startFrame = uint8_t(start);
    AnimSection& section = instance->anim->sections[0];
    // Other modes leave this flag and the pose mark untouched, so a setting from an earlier call
    // stays in force.
    if (mode == 1 || mode == 2) {
        section.SetFlag20(true);
        section.flags &= ~kSectionPoseEvaluated;
    }
    if (mode == 2) section.CancelBlend();
    instance->anim->PlayEntryOnSection(other->object, &copy, 0, kPlayStopsQueue);
    // Rate and id are set after the play call, so whatever that call writes to them does not win
    // over the values asked for here.
    section.SetPlaybackRate(speed);
    section.SetAnimId(row);
}

// The layer must exist even when blendFrames is 0, although that path restarts the section and not
// just this layer. The two flags at the end are cleared on the given layer only. An answer of 0
// does not tell a blended start from a missing layer.
int32_t INSTANCE_PlayAnim(Instance* instance, int32_t layer, int32_t row, int32_t startFrame, int32_t blendFrames) {
    TRACE_NoteCall("INSTANCE_PlayAnim");
    AnimSection* section = SectionOf(instance);
    AnimLayer* l = LayerOf(instance, layer);
    if (!section || !l) return 0;
    int32_t answer = 0;
    if (blendFrames != 0) {
        PlayOnLayer(l, instance->object, row, startFrame, blendFrames);
    } else {
        const ObjectData* object = instance->object;
        section->RestartLayersAt(OBJECT_GetAnimEntry(object, row), row, startFrame, object,
                                 OBJECT_GetAnimEvents(object, row));
        answer = section->flags;
    }
    l->flags &= ~kLayerStartCleared;
    l->eventFlags &= ~kLayerMark;
    return answer;
}

void INSTANCE_PlayAnimAtEnd(Instance* instance, int32_t row) {
    AnimSection* section = SectionOf(instance);
    if (!section || section->layerCount == 0) return;
    const ObjectData* object = instance->object;
    const AnimData* anim = OBJECT_GetAnimEntry(object, row);
    // The start is one less than the count INSTANCE_GetAnimFrameCount reports for the same
    // animation: 10 frames at 2 ticks count as 14, so play starts at frame 13.
    section->RestartLayersAt(anim, row, LastFrameCount(anim) - 1, object, OBJECT_GetAnimEvents(object, row));
    section->layers[0].flags &= ~kLayerStartCleared;
}

void INSTANCE_PlayOwnerAnim(PlayerObject* context, int32_t row, int32_t startFrame, int32_t blendFrames) {
    INSTANCE_PlayAnim(OwnerOf(context), 0, row < 0 ? 0 : row, startFrame, blendFrames);
    // The request is dropped whether or not the play found a layer. The empty value is -1 because
    // row 0 is a real row.
    context->animRequestRow = -1;
    context->animRequestData = nullptr;
}

void INSTANCE_SetAnimMode(Instance* instance, int32_t layer, int32_t mode) {
    TRACE_NoteCall("INSTANCE_SetAnimMode");
    if (AnimLayer* l = LayerOf(instance, layer)) ApplyMode(l, mode);
}

void INSTANCE_SetOwnerAnimMode(StateContext* context, int32_t layer, int32_t mode) {
    INSTANCE_SetAnimMode(OwnerOf(context), layer, mode);
}

// Frozen is tested before loop because holding a layer keeps its loop flag; in the other order a
// held layer could report mode 2.
int32_t INSTANCE_GetAnimLayerMode(Instance* instance, int32_t layer) {
    const AnimLayer* l = LayerOf(instance, layer);
    if (!l || (l->flags & kLayerFrozen)) return 0;
    return (l->flags & kLayerLoop) ? 2 : 1;
}

// The layer's user word is its rate, a whole number of frames per frame.
void INSTANCE_SetAnimSectionValue(Instance* instance, int32_t layer, uint32_t value) {
    // The word is read as signed before it becomes a float, so 0xFFFFFFFF gives a rate of -1 and
    // not some four billion.
    if (AnimLayer* l = LayerOf(instance, layer)) l->rate = float(int32_t(value));
}

// The range is kept to the layer's byte fields and to the section's
// segments, which the animation system poses without further checks.
void INSTANCE_SetAnimFrameRange(Instance* instance, int32_t layer, int32_t first, int32_t last) {
    AnimLayer* l = LayerOf(instance, layer);
    if (!l || first < 0 || last < first || last > 255) return;
    // Both ends are included: first 4 and last 9 store a start of 4 and a count of 6. A rejected
    // range leaves the layer's previous one in place.
    l->firstSegment = uint8_t(first);
    l->segmentCount = uint8_t(last - first + 1);
}

void INSTANCE_SetOwnerAnimFrameRange(StateContext* context, int32_t layer, int32_t first, int32_t last) {
    INSTANCE_SetAnimFrameRange(OwnerOf(context), layer, first, last);
}

// Layers are only ever added, so an n below the present count changes nothing, and growth stops at
// 255 whatever n asks for. The event target is set even when no layer was added.
void INSTANCE_SetAnimSectionCount(Instance* instance, int32_t n) {
    TRACE_NoteCall("INSTANCE_SetAnimSectionCount");
    AnimSection* section = SectionOf(instance);
    if (!section) return;
    while (section->layerCount < n && section->layerCount < 255) section->AddLayer(0, 0);
    section->SetEventTarget(INSTANCE_AnimEventCallback, instance);
}

void INSTANCE_SetOwnerAnimSectionCount(StateContext* context, int32_t n) {
    INSTANCE_SetAnimSectionCount(OwnerOf(context), n);
}

void INSTANCE_SetAnimEventHandler(Instance* instance, int32_t layer,
                                  void (*handler)(AnimSection*, int32_t, int32_t, intptr_t, intptr_t, void*),
                                  void* data) {
    AnimLayer* l = LayerOf(instance, layer);
    if (!l) return;
    // The handler belongs to this one layer, apart from the section-wide target set in
    // INSTANCE_SetAnimSectionCount. The data pointer is stored as it is, so what it points to must
    // last as long as the handler may use it.
    l->callback = handler;
    l->callbackData = data;
}

void INSTANCE_SetSegmentController(Instance* instance, int32_t segment, int32_t kind, const Vector& target,
                                   float blendTime, int32_t controllerMode) {
    AnimSection* section = SectionOf(instance);
    if (!section) return;
    // Blend time is given at 100 ticks per frame, the scale of INSTANCE_GetFrameTimeX100: 5 frames
    // become 500. It does not depend on any animation's own tick count.
    section->BlendControllerTo(segment, kind, target, blendTime * 100.0f);
    section->SetControllerMode(segment, kind, uint16_t(controllerMode));
}

void INSTANCE_SetSegmentBlendCurve(Instance* instance, int32_t segment, int32_t kind, int32_t curve) {
    if (AnimSection* section = SectionOf(instance)) section->SetControllerCurve(segment, kind, ANIM_GetBlendCurve(curve));
}

// A missing layer also answers 0, so the result alone does not show that a layer is on its first
// frame.
int32_t INSTANCE_GetAnimFrame(Instance* instance, int32_t layer) {
    const AnimLayer* l = LayerOf(instance, layer);
    return l ? WholeFrame(l->GetFrame()) : 0;
}

int32_t INSTANCE_GetOwnerAnimFrame(StateContext* context, int32_t layer) {
    return INSTANCE_GetAnimFrame(OwnerOf(context), layer);
}

int32_t INSTANCE_GetAnimFrameCount(Instance* instance, int32_t layer) {
    const AnimLayer* l = LayerOf(instance, layer);
    return l ? LastFrameCount(l->anim) : 0;
}

int32_t INSTANCE_GetAnimPlayerState(Instance* instance) {
    const AnimSection* section = SectionOf(instance);
    return section ? WholeFrame(section->GetCurrentFrame()) : 0;
}

// Keeps the fraction and the full range that INSTANCE_GetAnimFrame loses by cutting to a 16-bit
// whole number.
float INSTANCE_GetAnimTime(Instance* instance, int32_t layer) {
    const AnimLayer* l = LayerOf(instance, layer);
    return l ? l->GetFrame() : 0.0f;
}

float INSTANCE_GetOwnerAnimTime(StateContext* context, int32_t layer) {
    return INSTANCE_GetAnimTime(OwnerOf(context), layer);
}

// A missing layer answers 1, the same as a layer whose mark is clear.
int32_t INSTANCE_IsAnimLayerBitClear(Instance* instance, int32_t layer) {
    const AnimLayer* l = LayerOf(instance, layer);
    return l && (l->eventFlags & kLayerMark) ? 0 : 1;
}

void INSTANCE_ClearAnimLayerBit(Instance* instance, int32_t layer) {
    if (AnimLayer* l = LayerOf(instance, layer)) l->eventFlags &= ~kLayerMark;
}

void INSTANCE_ChangeAnimLayerFlags(Instance* instance, int32_t layer, uint32_t mask, bool on) {
    // Only eventFlags changes, so the hold and loop modes kept in flags are unaffected. A mask
    // containing 0x200 does change what INSTANCE_IsAnimLayerBitClear answers.
    if (AnimLayer* l = LayerOf(instance, layer)) l->eventFlags = on ? l->eventFlags | mask : l->eventFlags & ~mask;
}

const AnimData* INSTANCE_GetAnimEntry(Instance* instance, int32_t row) {
    return instance ? OBJECT_GetAnimEntry(instance->object, row) : nullptr;
}

void INSTANCE_ApplyAnimRequest(const AnimPlayRequest* request) {
    Instance* instance = request->instance;
    // The test looks at the instance's own object, even though the row itself comes from the other
    // one's list.
    if (!instance || !OBJECT_HasAnimations(instance->object)) return;
    INSTANCE_PlayAnimOfOther(instance, request->other, request->row, request->startFrame, request->blendFrames,
                             request->mode);
    // The rate is set after the play, so the start cannot overwrite it, and it reaches layer 0
    // only.
    INSTANCE_SetAnimSectionValue(instance, 0, request->userWord);
}

// Unlike the layer calls above, this and INSTANCE_AdvanceAnimation read the instance without a
// null test, so the caller must pass a real one.
void INSTANCE_UpdateAnimation(Instance* instance) {
    if (!instance->anim) return;
    TRACE_NoteCall("INSTANCE_UpdateAnimation");
    instance->anim->AdvanceAll();
}

void INSTANCE_AdvanceAnimation(Instance* instance, float frames) {
    if (instance->anim) instance->anim->AdvanceAllBy(frames * 100.0f);
}

void INSTANCE_UpdateOwnerAnimation(Instance* const* record) {
    INSTANCE_UpdateAnimation(*record);
}

void MATH_MatrixFromQuaternionInto(const Quaternion& q, Matrix* out) {
    out->FromQuaternion(q);
}

void MATH_QuaternionFromEulerVector(Quaternion* out, const Vector& v) {
    // Only x, y and z are taken over; the fourth component is forced to 0, so whatever v carries
    // there has no effect.
    out->FromEuler(Vector(v.x, v.y, v.z, 0.0f));
}

int32_t GAMELOOP_GetLevelCounter() {
    return g_gameTracker.activeTimeMs;
}

float INSTANCE_RelativeHeading(const Instance* a, const Instance* b) {
    // The difference can fall outside the range of a single heading: a heading of 3 against a
    // rotation of -3 gives 6. Callers that compare it with a limit must wrap it first.
    return MATH_HeadingBetweenPoints(a->position, b->position) - b->rotation.z;
}

Instance* INSTANCE_FindAttachedChild(Instance* instance, int32_t where, int32_t objectId) {
    for (Instance* child = instance->firstChild; child; child = child->nextSibling) {
        if (child->object->objectId != objectId) continue;
        // The sign of where picks the field: 2 matches parentSegment 2, and -2 matches attachPoint
        // 2. Zero means segment 0, so attachment point 0 cannot be asked for. Only direct children
        // are searched, and the first match in sibling order wins.
        if (where >= 0 ? child->parentSegment == where : child->attachPoint == -where) return child;
    }
    return nullptr;
}
