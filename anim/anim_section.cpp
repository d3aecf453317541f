/*
 * Holds the playback state of one animated section: its layers, its model, the current anim-graph
 * state and the blend into a new animation. Playing starts one layer per animation in a list; the
 * first layer leads and carries the blend, and the others are scaled to keep step with it.
 * AdvanceBy moves the layers on, while UpdateState runs the state's handler and starts a queued
 * request when one is due. A mirror request must be set before playing, because the play and
 * restart methods are what put it into effect.
 */
#include "anim/anim_section.h"

#include <cstring>
#include <new>

#include "anim/anim_component.h"
#include "anim/anim_decode.h"
#include "anim/anim_object_data.h"
#include "anim/anim_pools.h"
#include "anim/anim_pose.h"
#include "anim/anim_vm.h"
#include "core/memory/allocator.h"
#include "platform/pc/fatal_error.h"
#include "world/instance/blend_curves.h"
#include "world/instance/instance.h"
#include "world/instance/instance_anim.h"
#include "world/units/object_format.h"

namespace {

const char* ObjectName(const AnimSection* section) {
    const ObjectData* object = section->GetObjectData();
    return object && object->name ? object->name.Get() : "?";
}

// Ends the blend of a layer: a layer of data section 0 keeps its blend bit
// with an empty record, another loses the bit.
void EndBlend(AnimLayer& layer, AnimSection* section) {
    // Only the first layer owns the section's blend record; other layers of data section 0 are
    // left unchanged.
    if (layer.dataSection == 0) {
        if (layer.IsFirst()) {
            // The snapshots must go first, because the empty record assigned next no longer refers
            // to them.
            ANIM_ReleaseSnapshots(&section->blend);
            section->blend = AnimBlendRecord{};
        }
    } else {
        layer.flags &= ~kLayerMayBlend;
    }
}

float FramesOf(const AnimData* anim) {
    return anim ? float(anim->frameCount) : 0.0f;
}

}  // namespace

AnimSection::AnimSection() {
    // Every field starts at zero unless it has a default below.
    memset(static_cast<void*>(this), 0, sizeof *this);
    // Everything from here on needs a value other than zero, so it has to follow the memset, which
    // also wipes the members' own initial values.
    rootMotionRotation.SetIdentity();
    for (Matrix& m : motion.matrices) m = MATH_IdentityMatrix;
    motion.rotation.SetIdentity();
    weightParams[0] = weightParams[1] = 0.5f;
    weight = 1.0f;
    enabled = 1;
    // A zeroed request would have entry 0, which names a row; the default of -1 means skip.
    for (AnimRequest& r : requests) r = AnimRequest{};
    rateRampFrom = rateRampTo = 1.0f;
    // -1 means no state, which ExitState and UpdateState test for.
    stateIndex = stateId = animId = -1;
    // Comes last: it relies on the zeroed capacity to allocate the first layer.
    SetLayerCount(1);
}

AnimSection::~AnimSection() {
    delete vm;
    vm = nullptr;
    ReleaseLayerSnapshots();
    MEM_Free(layers);
    MEM_Free(layerWeights);
}

void AnimSection::ReleaseLayerSnapshots() {
    ANIM_ReleaseSnapshots(&blend);
}

Instance* AnimSection::GetInstance() const {
    return component ? component->instance : nullptr;
}

// Null without a component or an instance; the object lookups here are handed that null.
const ObjectData* AnimSection::GetObjectData() const {
    const Instance* instance = GetInstance();
    return instance ? instance->object : nullptr;
}

void AnimSection::GrowLayers(int32_t n, bool keepContents) {
    // Counts and capacity are stored in bytes, so 255 is the most they can hold.
    if (n > 255) n = 255;
    AnimLayer* newLayers = static_cast<AnimLayer*>(MEM_Alloc(uint32_t(n) * sizeof(AnimLayer)));
    float* newWeights = static_cast<float*>(MEM_Alloc(uint32_t(n) * sizeof(float)));
    if (!newLayers || !newWeights) PC_FatalError("Out of memory for %d animation layers of %s.\n", n, ObjectName(this));
    for (int32_t i = 0; i < n; ++i) {
        newLayers[i].Reset(this);
        newWeights[i] = 1.0f;
    }
    // Only the layers in use are carried over, and before the old arrays are freed. Without
    // keepContents all layers start fresh. Either way the array moves, so pointers to layers taken
    // earlier are no longer valid.
    if (keepContents && layers) {
        memcpy(static_cast<void*>(newLayers), layers, sizeof(AnimLayer) * layerCount);
        memcpy(newWeights, layerWeights, sizeof(float) * layerCount);
    }
    MEM_Free(layers);
    MEM_Free(layerWeights);
    layers = newLayers;
    layerWeights = newWeights;
    layerCapacity = uint8_t(n);
}

void AnimSection::SetLayerCount(int32_t n) {
    if (n < 0) n = 0;
    if (n > 255) n = 255;
    if (n > layerCapacity) GrowLayers(n, false);
    // Read before the loop resets layer 0 and put back after it.
    const uint16_t blendBit = layerCount > 0 ? uint16_t(layers[0].flags & kLayerMayBlend) : 0;
    for (int32_t i = 0; i < n; ++i) {
        layers[i].Reset(this);
        layerWeights[i] = 1.0f;
    }
    if (n > 0) layers[0].flags |= blendBit;
    layerCount = uint8_t(n);
}

AnimLayer* AnimSection::AddLayer(int32_t firstSegment, int32_t segmentCount) {
    // When full, the last layer is answered as it is, with its own segment range instead of the
    // one asked for.
    if (layerCount == 255) return &layers[254];
    if (layerCount + 1 > layerCapacity) GrowLayers(layerCount + 1, true);
    AnimLayer& layer = layers[layerCount];
    layer.Reset(this);
    layer.firstSegment = uint8_t(firstSegment);
    layer.segmentCount = uint8_t(segmentCount);
    layerWeights[layerCount] = 1.0f;
    ++layerCount;
    // Valid until the layers next grow.
    return &layer;
}

AnimLayer* AnimSection::FindLayerForSegment(int32_t segment) {
    for (int32_t i = 0; i < layerCount; ++i) {
        const AnimLayer& layer = layers[i];
        // The range excludes its end: first segment 5 with 3 segments covers 5 to 7. Where layers
        // overlap, the lowest one is answered.
        if (segment >= layer.firstSegment && segment < layer.firstSegment + layer.segmentCount) return &layers[i];
    }
    return nullptr;
}

// New layers take layer 0's range; after the layers were dropped the array
// still holds it.
void AnimSection::EnsureLayers(int32_t n) {
    // Both values are copied before any layer is added, since AddLayer may move the array or reset
    // layer 0 itself.
    const int32_t first = layerCapacity > 0 ? layers[0].firstSegment : 0;
    const int32_t count = layerCapacity > 0 ? layers[0].segmentCount : 0;
    while (layerCount < n && layerCount < 255) AddLayer(first, count);
    // Dropping layers only lowers the count; the memory and its contents stay for later use.
    if (n < layerCount) layerCount = uint8_t(n < 0 ? 0 : n);
}

void AnimSection::SetModel(const ObjectModel* newModel) {
    if (newModel && newModel->segmentCount > kAnimMaxSegments)
        PC_FatalError("The model of %s has %d segments; an animated model has at most %d.\n", ObjectName(this),
                      newModel->segmentCount, kAnimMaxSegments);
    // A blend between poses with different segment counts cannot go on, so it is ended. With equal
    // counts the blend record is kept.
    if (model && newModel && model->segmentCount != newModel->segmentCount) {
        for (int32_t i = 0; i < layerCount; ++i) {
            AnimLayer& layer = layers[i];
            // The end time is read here because EndBlend may empty the record that holds it.
            if (layer.IsBlending()) layer.time = blend.end;
            EndBlend(layer, this);
        }
    }
    model = newModel;
    SetLayerCount(1);
    layers[0].firstSegment = 0;
    // Without a model the one layer covers no segments.
    layers[0].segmentCount = uint8_t(newModel ? newModel->segmentCount : 0);
}

// Queries.

AnimLayer* AnimSection::CurrentLayer() const {
    // The index can lie past the end after layers were dropped; the getters below then answer 0,
    // null or -1.
    return layers && currentLayer < layerCount ? &layers[currentLayer] : nullptr;
}

float AnimSection::GetEntryLength(const AnimRequest& request) const {
    const AnimEntry* entry = OBJECT_GetAnimTableRow(GetObjectData(), request.entry);
    const AnimData* anim = entry ? OBJECT_GetAnimEntry(GetObjectData(), entry->anims[0]) : nullptr;
    // The whole length in ticks; unlike GetRequestLength it ignores the start frame.
    return anim ? float(anim->frameCount) * float(anim->ticksPerFrame) : 0.0f;
}

float AnimSection::GetCurrentTime() const {
    const AnimLayer* layer = CurrentLayer();
    return layer ? layer->time : 0.0f;
}

const AnimData* AnimSection::GetCurrentAnim() const {
    const AnimLayer* layer = CurrentLayer();
    return layer ? layer->anim : nullptr;
}

int32_t AnimSection::GetCurrentAnimIndex() const {
    const AnimLayer* layer = CurrentLayer();
    return layer ? layer->animIndex : -1;
}

float AnimSection::GetCurrentFrame() const {
    const AnimLayer* layer = CurrentLayer();
    return layer ? layer->GetFrame() : 0.0f;
}

float AnimSection::GetCurrentLength() const {
    const AnimLayer* layer = CurrentLayer();
    if (!layer || !layer->anim) return 0.0f;
    const int32_t f = layer->FrameCount(), k = layer->TicksPerFrame();
    return float(k * ((f * (k + 1) - 1) / k));
}

bool AnimSection::TestLayerFlags(uint32_t mask) const {
    const AnimLayer* layer = CurrentLayer();
    return layer && (layer->eventFlags & mask);
}

// Every layer.

void AnimSection::SetEventTarget(AnimEventCallback callback, void* userData) {
    for (int32_t i = 0; i < layerCount; ++i) {
        layers[i].callback = callback;
        layers[i].callbackData = userData;
    }
}

void AnimSection::FreezeLayers() {
    // AdvanceBy skips frozen layers entirely, so no time builds up for them to catch up on after
    // unfreezing.
    for (int32_t i = 0; i < layerCount; ++i) layers[i].flags |= kLayerFrozen;
}

void AnimSection::UnfreezeLayers() {
    for (int32_t i = 0; i < layerCount; ++i) layers[i].flags &= ~kLayerFrozen;
}

void AnimSection::StopLooping() {
    for (int32_t i = 0; i < layerCount; ++i) layers[i].flags &= ~kLayerLoop;
}

void AnimSection::LoopLayersWhole() {
    for (int32_t i = 0; i < layerCount; ++i) layers[i].LoopWhole();
}

void AnimSection::SetPlaybackRate(float rate) {
    // This also replaces the rates PlayAnimEx worked out for the further layers.
    for (int32_t i = 0; i < layerCount; ++i) layers[i].rate = rate;
}

void AnimSection::SetTimeAll(float time) {
    for (int32_t i = 0; i < layerCount; ++i) layers[i].SetTime(time);
}

void AnimSection::MarkFirstLayer() {
    if (layerCount > 0) layers[0].flags |= kLayerNoRootTranslation;
}

void AnimSection::UnmarkFirstLayer() {
    if (layerCount > 0) layers[0].flags &= ~kLayerNoRootTranslation;
}

void AnimSection::SetFlag20(bool on) {
    // Records the wish only; the section stays as it is until ApplyMirrorRequest runs at the next
    // play or restart.
    flags = uint16_t(on ? flags | kSectionMirrorRequested : flags & ~kSectionMirrorRequested);
}

void AnimSection::ApplyMirrorRequest() {
    // The request bit itself is kept, so later plays are mirrored too until it is cleared.
    flags = uint16_t((flags & ~kSectionMirrored) | ((flags & kSectionMirrorRequested) ? kSectionMirrored : 0));
}

void AnimSection::ClearMotionFlags() {
    flags &= ~(kSectionPoseEvaluated | kSectionControllersApplied);
    // The cache is dropped whichever section's pose it holds.
    ANIM_InvalidatePoseCache();
}

void AnimSection::CancelBlend() {
    AnimLayer* layer = CurrentLayer();
    if (layer) EndBlend(*layer, this);
}

void AnimSection::SetBlendCurve(const BlendCurve* curve) {
    for (int32_t i = 0; i < layerCount; ++i) layers[i].SetBlendCurve(curve);
}

void AnimSection::GetOwnerPosition(Vector* out) const {
    // While requests are queued the owner counts as standing at the origin, and GetOwnerMatrix
    // answers identity to match.
    const Instance* instance = GetInstance();
    *out = requestQueueActive || !instance ? Vector(0.0f, 0.0f, 0.0f, 0.0f) : instance->position;
}

void AnimSection::GetOwnerMatrix(Matrix* out) const {
    const Instance* instance = GetInstance();
    if (requestQueueActive || !instance || !instance->matrices || !OBJECT_HasAnimations(instance->object)) {
        *out = MATH_IdentityMatrix;
        return;
    }
    *out = instance->matrices[-1];
}

AnimExpressionVM* AnimSection::GetExpressionVM() {
    // Created on first use and then kept. Allocation can fail without throwing, so callers must
    // expect null.
    if (!vm) vm = new (std::nothrow) AnimExpressionVM(this);
    return vm;
}

// Anim-graph state.

uint8_t AnimSection::ChangeState(int32_t id, uint8_t mirrorFlag) {
    // The old state leaves first, so that its exit handler still sees the old mirror value.
    ExitState();
    mirror = mirrorFlag;
    return EnterState(id);
}

uint8_t AnimSection::EnterState(int32_t id) {
    stateId = id;
    // Cleared before the handler runs, because a request started during entry sets it to 1.
    stateResult = 0;
    // The upper half of the id chooses the kind and the lower half the index: 0x10002 is built-in
    // state 2, while 5 is the object's program 5.
    builtInState = (uint32_t(id) & 0xFFFF0000u) == uint32_t(kAnimBuiltInStateBase);
    stateIndex = id & 0xFFFF;
    AnimExpressionVM* machine = GetExpressionVM();
    if (builtInState) {
        if (const AnimBuiltInState* state = ANIM_GetBuiltInState(stateIndex)) state->enter(this);
    } else if (const AnimProgram* program = OBJECT_GetAnimProgram(GetObjectData(), stateIndex)) {
        // A program is called with 0 on entry, 1 on update and 2 on exit.
        if (machine) machine->Call(program, 0);
    }
    return stateResult;
}

void AnimSection::ExitState() {
    // Without a state nothing happens at all, so a running request queue goes on.
    if (stateIndex == -1) return;
    if (builtInState) {
        if (const AnimBuiltInState* state = ANIM_GetBuiltInState(stateIndex)) state->exit(this);
    } else if (const AnimProgram* program = OBJECT_GetAnimProgram(GetObjectData(), stateIndex)) {
        if (vm) vm->Call(program, 2);
    }
    stateIndex = stateId = -1;
    // Comes after the exit handler, so requests that handler appended are dropped as well.
    StopRequestQueue();
}

void AnimSection::UpdateState() {
    if (stateIndex != -1) {
        if (builtInState) {
            if (const AnimBuiltInState* state = ANIM_GetBuiltInState(stateIndex)) state->update(this);
        } else if (const AnimProgram* program = OBJECT_GetAnimProgram(GetObjectData(), stateIndex)) {
            if (vm) vm->Call(program, 1);
        }
    }
    if (rateRampActive && layerCount > 0) {
        AnimLayer& lead = layers[0];
        const float length = lead.Length();
        // The rate follows the lead layer's position: from 1.0 to 2.0, at 50 of 200 ticks, it is
        // 1.25. A length of 0 leaves the rate alone.
        if (length > 0.0f) lead.rate = rateRampFrom + (rateRampTo - rateRampFrom) * lead.time / length;
    }
    if (requestRestart) {
        // Cleared before the next request starts, so a restart asked for during that start is kept
        // for the next update.
        requestRestart = 0;
        StartNextRequest();
    }
}

// Playing.

void AnimSection::PlayAnim(const ObjectData* objectData, const AnimEntry* entry, uint32_t playFlags) {
    if (!entry) return;
    for (int32_t i = 0; i < layerCount; ++i) layers[i].rootMode = entry->rootMode;
    PlayAnimEx(objectData, entry->anims, entry->startFrame, entry->blendFrames, entry->playMode, entry->entryKind,
               ANIM_GetBlendCurve(entry->blendCurve), ANIM_GetBoneMask(entry->boneMask),
               (playFlags & kPlayStopsQueue) != 0);
}

void AnimSection::PlayAnimEntry(const AnimEntry* entry, uint32_t playFlags) {
    PlayAnim(GetObjectData(), entry, playFlags);
}

void AnimSection::PlayAnimEx(const ObjectData* objectData, const int16_t* animList, int32_t startFrame,
                             int32_t blendFrames, int32_t playMode, int32_t kind, const BlendCurve* curve,
                             const BoneMask* mask, bool stopQueue) {
    PlayAnimEx(objectData, animList, startFrame, blendFrames, playMode, kind, mask, stopQueue);
    // Has to follow the call, which clears the blend's curve and may add or drop layers.
    SetBlendCurve(curve);
}

void AnimSection::PlayAnimEx(const ObjectData* objectData, const int16_t* animList, int32_t startFrame,
                             int32_t blendFrames, int32_t playMode, int32_t kind, const BoneMask* mask,
                             bool stopQueue) {
    if (stopQueue) StopRequestQueue();
    // This option bit turns every blend into a cut by giving it a length of 0.
    const bool noBlends = g_animBlendOptions & 0x80;
    float leadFrames = 0.0f;
    int32_t n = 0;
    // The list ends at -1 or after kAnimEntryMaxAnims entries, and n is then the number of layers
    // played.
    for (; n < kAnimEntryMaxAnims && animList[n] != -1; ++n) {
        if (n >= layerCount) EnsureLayers(n + 1);
        // Taken only after EnsureLayers, which may move the array.
        AnimLayer& layer = layers[n];
        layer.section = this;
        const AnimData* anim = OBJECT_GetAnimEntry(objectData, animList[n]);
        const uint8_t* events = OBJECT_GetAnimEvents(objectData, animList[n]);
        // Without an animation or with 0 ticks per frame, 1 is used.
        const float ticks = anim && anim->ticksPerFrame > 0 ? float(anim->ticksPerFrame) : 1.0f;
        if (n == 0) {
            blend.curve = nullptr;
            // The first layer alone blends from the old pose; the others start directly.
            layer.StartBlended(anim, animList[n], float(startFrame) * ticks,
                               noBlends ? 0.0f : float(blendFrames) * ticks, objectData, events);
            layer.rate = 1.0f;
            leadFrames = FramesOf(anim);
        } else {
            // Each further layer runs in step with the first whatever its length.
            const float frames = FramesOf(anim);
            // With a lead of 20 frames and 30 here the ratio is 1.5: start frame 10 becomes 15,
            // less 4 blend frames is 11. At equal ticks per frame, rate 1.5 covers these 30 frames
            // while the lead covers its 20.
            const float ratio = leadFrames > 0.0f ? frames / leadFrames : 1.0f;
            const float scaled = float(startFrame) * ratio;
            // The limit keeps the conversion to int32_t in range. The start may come out negative
            // when the blend is longer than the scaled start.
            const float start = (scaled < 2.0e9f ? float(int32_t(scaled)) : 0.0f) - float(blendFrames);
            layer.Start(anim, animList[n], start * ticks, objectData, events);
            layer.Advance();
            layer.rate = ratio;
        }
        switch (playMode) {
            case ANIM_PLAY_FROZEN:
                layer.flags |= kLayerFrozen;
                break;
            case ANIM_PLAY_ONCE:
                layer.flags &= ~(kLayerFrozen | kLayerLoop);
                break;
            default:
                layer.flags &= ~kLayerFrozen;
                layer.flags |= kLayerLoop;
                // Other modes loop over the whole animation, replacing any loop range set before.
                layer.loopStart = 0.0f;
                layer.loopEnd = layer.Length();
                break;
        }
        layer.flags &= ~kLayerStartCleared;
    }
    entryKind = uint8_t(kind);
    boneMask = mask;
    // Drops layers left over from a longer list; an empty list leaves none.
    EnsureLayers(n);
    ApplyMirrorRequest();
}

void AnimSection::RestartLayers(const AnimData* anim, int32_t index, const ObjectData* objectData,
                                const uint8_t* events) {
    RestartLayersAt(anim, index, 0, objectData, events);
}

void AnimSection::RestartLayersAt(const AnimData* anim, int32_t index, int32_t startFrame,
                                  const ObjectData* objectData, const uint8_t* events) {
    const float ticks = anim && anim->ticksPerFrame > 0 ? float(anim->ticksPerFrame) : 1.0f;
    // All layers play the same animation from the same frame, without a blend, and keep their
    // segment ranges and number.
    for (int32_t i = 0; i < layerCount; ++i) {
        layers[i].Start(anim, index, float(startFrame) * ticks, objectData, events);
        layers[i].Advance();
    }
    ApplyMirrorRequest();
}

void AnimSection::RestartLayersScaled(const AnimData* anim, int32_t index, int32_t startFrame, float blendTime,
                                      const ObjectData* objectData, const uint8_t* events) {
    const float ticks = anim && anim->ticksPerFrame > 0 ? float(anim->ticksPerFrame) : 1.0f;
    // Unlike the blend frames of PlayAnimEx, this time is already in ticks and is not multiplied.
    if (g_animBlendOptions & 0x80) blendTime = 0.0f;
    for (int32_t i = 0; i < layerCount; ++i)
        layers[i].StartBlended(anim, index, float(startFrame) * ticks, blendTime, objectData, events);
    ApplyMirrorRequest();
}

void AnimSection::Advance() {
    // The frame time times 100 is the step in ticks.
    AdvanceBy(INSTANCE_GetFrameTimeX100());
}

void AnimSection::AdvanceBy(float step) {
    for (int32_t i = 0; i < layerCount; ++i) {
        AnimLayer& layer = layers[i];
        if (layer.flags & kLayerFrozen) continue;
        // The step is added, not assigned, so time already pending on the layer is not lost.
        layer.pendingStep += step;
        layer.Advance();
    }
}
