#pragma once
#include <cstdint>

#include "anim/anim_format.h"

struct AnimController;
struct AnimRequest;
struct AnimSection;
struct Matrix;
struct ObjectModel;

// The pose buffer every evaluation writes: one record per model segment. A
// default static buffer serves ordinary evaluation; the component swaps a
// scratch block in while it advances its sections.
PoseRecord* ANIM_GetPoseBuffer();
// Null puts the default buffer back. Either way the pose cache is invalid.
void ANIM_SetPoseBuffer(PoseRecord* buffer);
// The section whose pose the buffer holds (null: none, or no longer valid).
const AnimSection* ANIM_GetPoseCache();
void ANIM_SetPoseCache(const AnimSection* section);
void ANIM_InvalidatePoseCache();

// Negates the y and z rotation and the x translation of the section's first
// layer's segments, then swaps the ranges of the model's mirror table.
void ANIM_MirrorPose(AnimSection* section);

// The layer weights of an entry kind for the section's weight parameters
// (and, for kind 1, the player's move); sets the layers' rates where the
// kind does. Answers the sum.
float ANIM_LayerWeights(AnimSection* section, float* weights);

// Where a segment of the section's model would be after playing a request
// for a time (ticks), relative to the root (fromRoot) or to segment 1.
void ANIM_PredictSegmentPosition(AnimSection* section, const AnimRequest& request, int32_t segment, float time,
                                 bool fromRoot, Vector* outPosition, Quaternion* outRotation);

// One segment's matrix from its pose record and its parent's matrix; the
// controllers' form takes the segment's first controller record.
void ANIM_ComposeSegment(AnimSection* section, int32_t segment, Matrix* instance);
void ANIM_ComposeSegmentWithControllers(AnimSection* section, int32_t segment, Matrix* instance,
                                        AnimController* first);
