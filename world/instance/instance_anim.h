#pragma once
#include <cstdint>

#include "anim/anim_format.h"
#include "core/math/matrix.h"
#include "core/math/quaternion.h"
#include "core/math/vector.h"

struct AnimSection;
struct Instance;
struct ObjectData;
struct PlayerObject;
struct StateContext;

// The instance-level animation wrappers: game code plays, holds and asks
// animations through these, never through the animation system itself.
// They work on section 0 of the instance's animation component and on the
// rows of an object's animation list. Modes: 0 hold, 1 play, 2 play once.

// The ticks of the current frame: the tracker's frame factor times 100.
float INSTANCE_GetFrameTimeX100();
// The animation events of an instance's sections (data: the instance).
void INSTANCE_AnimEventCallback(AnimSection* section, int32_t sectionIndex, int32_t kind, intptr_t data,
                                intptr_t payload, void* instance);

// Layer 0 plays the row of the instance's own list, blending over
// blendFrames, then takes the mode.
void INSTANCE_PlayAnimWithMode(Instance* instance, int32_t row, int32_t startFrame, int32_t blendFrames, int32_t mode);
// The same with a row of another instance's list (the layer is marked as
// borrowing).
void INSTANCE_PlayOtherAnim(Instance* instance, Instance* other, int32_t row, int32_t startFrame, int32_t blendFrames,
                            int32_t mode);
// Every layer restarts on another instance's row.
void INSTANCE_PlayAnimOfOther(Instance* instance, Instance* other, int32_t row, int32_t startFrame, int32_t blendFrames,
                              int32_t mode);
// The same on her first section alone, from a copy of the other's row
// (its start frame replaced when start >= 0), at the given speed. Mode 1
// and 2 play it mirrored (the section's pose is evaluated afresh); mode 2
// also ends a running blend, so the blend starts from the present pose.
void INSTANCE_PlayAnimOfOtherBlended(Instance* instance, Instance* other, int32_t row, int32_t start, float speed,
                                     int32_t mode);
// With blendFrames the layer blends into the row (answer 0); without, every
// layer restarts on it (answer: the section's flags).
int32_t INSTANCE_PlayAnim(Instance* instance, int32_t layer, int32_t row, int32_t startFrame, int32_t blendFrames);
// Every layer starts on the row's last frame.
void INSTANCE_PlayAnimAtEnd(Instance* instance, int32_t row);
// INSTANCE_PlayAnim on layer 0 of the machine's instance (a negative row
// plays row 0); the machine's animation request is then cleared.
void INSTANCE_PlayOwnerAnim(PlayerObject* context, int32_t row, int32_t startFrame, int32_t blendFrames);
void INSTANCE_SetAnimMode(Instance* instance, int32_t layer, int32_t mode);
void INSTANCE_SetOwnerAnimMode(StateContext* context, int32_t layer, int32_t mode);
// The mode as INSTANCE_SetAnimMode sets it.
int32_t INSTANCE_GetAnimLayerMode(Instance* instance, int32_t layer);
void INSTANCE_SetAnimSectionValue(Instance* instance, int32_t layer, uint32_t value);
void INSTANCE_SetAnimFrameRange(Instance* instance, int32_t layer, int32_t first, int32_t last);
void INSTANCE_SetOwnerAnimFrameRange(StateContext* context, int32_t layer, int32_t first, int32_t last);
// Adds empty layers to section 0 until it has n; its events then go to
// INSTANCE_AnimEventCallback with the instance.
void INSTANCE_SetAnimSectionCount(Instance* instance, int32_t n);
void INSTANCE_SetOwnerAnimSectionCount(StateContext* context, int32_t n);
void INSTANCE_SetAnimEventHandler(Instance* instance, int32_t layer,
                                  void (*handler)(AnimSection*, int32_t, int32_t, intptr_t, intptr_t, void*),
                                  void* data);
// Section 0's controller of (segment, kind) blends to the target over
// blendTime frames and takes the mode word.
void INSTANCE_SetSegmentController(Instance* instance, int32_t segment, int32_t kind, const Vector& target,
                                   float blendTime, int32_t controllerMode);
// The controller takes blend-curve row curve (0: none).
void INSTANCE_SetSegmentBlendCurve(Instance* instance, int32_t segment, int32_t kind, int32_t curve);
int32_t INSTANCE_GetAnimFrame(Instance* instance, int32_t layer);
int32_t INSTANCE_GetOwnerAnimFrame(StateContext* context, int32_t layer);
// (F × (k + 1) − 1) / k for the layer's animation.
int32_t INSTANCE_GetAnimFrameCount(Instance* instance, int32_t layer);
// The frame of section 0's current layer.
int32_t INSTANCE_GetAnimPlayerState(Instance* instance);
// The layer's time in frames (its blend's end while it blends).
float INSTANCE_GetAnimTime(Instance* instance, int32_t layer);
float INSTANCE_GetOwnerAnimTime(StateContext* context, int32_t layer);
// The mark the animation system sets on a layer and a start clears.
int32_t INSTANCE_IsAnimLayerBitClear(Instance* instance, int32_t layer);
void INSTANCE_ClearAnimLayerBit(Instance* instance, int32_t layer);
// Sets (on) or clears the mask in the flag word of section 0's layer, the
// word that holds that mark; nothing without the layer.
void INSTANCE_ChangeAnimLayerFlags(Instance* instance, int32_t layer, uint32_t mask, bool on);
// The row's animation data, or null.
const AnimData* INSTANCE_GetAnimEntry(Instance* instance, int32_t row);

// A request to play another instance's row, as level code and the player
// hand it over.
struct AnimPlayRequest {
    Instance* instance;
    Instance* other;
    int32_t row;
    int32_t startFrame;
    int32_t blendFrames;
    uint32_t userWord;
    int32_t mode;
};
void INSTANCE_ApplyAnimRequest(const AnimPlayRequest* request);

// Advancing: one frame, a number of frames, or the instance a record names
// first. An instance without animation is left alone.
void INSTANCE_UpdateAnimation(Instance* instance);
void INSTANCE_AdvanceAnimation(Instance* instance, float frames);
void INSTANCE_UpdateOwnerAnimation(Instance* const* record);

// Small helpers.
void MATH_MatrixFromQuaternionInto(const Quaternion& q, Matrix* out);
void MATH_QuaternionFromEulerVector(Quaternion* out, const Vector& v);
// Milliseconds of unpaused play outside cinematics since the level started.
int32_t GAMELOOP_GetLevelCounter();
// The heading from a to b minus b's rotation z, not wrapped.
float INSTANCE_RelativeHeading(const Instance* a, const Instance* b);
// The first child of the object hanging at segment where (where >= 0) or at
// attachment point -where; null when none.
Instance* INSTANCE_FindAttachedChild(Instance* instance, int32_t where, int32_t objectId);
