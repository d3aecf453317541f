#pragma once
#include <cstdint>

struct AnimSection;
struct Instance;

// The instance-level animation wrappers and the instance matrices. They
// work on section 0 of the instance's animation component.

// The ticks of the current frame: the tracker's frame factor times 100.
float INSTANCE_GetFrameTimeX100();
// The first matrices of a new instance, or of one whose model changed.
void INSTANCE_InitMatrices(Instance* instance);
// The animation events of an instance's section 0 (data: the instance).
void INSTANCE_AnimEventCallback(AnimSection* section, int32_t dataSection, int32_t code, intptr_t a, intptr_t b,
                                void* data);
// Adds layers to section 0 until it has n; its events go to the instance.
void INSTANCE_SetAnimSectionCount(Instance* instance, int32_t n);
void INSTANCE_SetAnimFrameRange(Instance* instance, int32_t layer, int32_t first, int32_t last);
// Plays a row of the instance's own animation list on a layer.
int32_t INSTANCE_PlayAnim(Instance* instance, int32_t layer, int32_t row, int32_t startFrame, int32_t blendFrames);
// Plays a row of another instance's list on every layer of section 0.
void INSTANCE_PlayAnimOfOther(Instance* instance, Instance* other, int32_t row, int32_t startFrame, int32_t blendFrames,
                              int32_t mode);
// 0 hold, 1 play, 2 play once and hold.
void INSTANCE_SetAnimMode(Instance* instance, int32_t layer, int32_t mode);
// Advances every section by one frame; an instance without animation is
// left alone.
void INSTANCE_UpdateAnimation(Instance* instance);
int32_t INSTANCE_GetAnimFrame(Instance* instance, int32_t layer);
float INSTANCE_GetAnimTime(Instance* instance, int32_t layer);
