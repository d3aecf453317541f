#pragma once

struct Instance;
struct Vector;

// The world matrices of instances: the first ones at birth, then once per
// frame the root placement (from position, rotation and scale, the intro or
// the parent) and the segment matrices through the animation, double
// buffered so that the previous frame's matrices stay at hand for motion.

// The first matrices of a new instance, or of one whose model changed.
void INSTANCE_InitMatrices(Instance* instance);
// The per-frame pass over the active list from firstActive; children are
// reached through their parents.
void INSTANCE_UpdateAllMatrices(Instance* firstActive);
// One instance and, recursively, its children. An instance whose placement,
// animation and matrices are unchanged keeps its matrices.
void INSTANCE_UpdateMatrices(Instance* instance);
// The segment matrices by the object's kind: animated or rigid.
void INSTANCE_ComputeSegmentMatrices(Instance* instance);
// Only the extra segments, each a blend of two segments.
void INSTANCE_UpdateExtraSegments(Instance* instance);
// Steps the instance's soft parts while they are active.
void INSTANCE_UpdateSoftParts(Instance* instance);
// The point a character proxy stands on: segment 1's translation, or the
// position for an object flagged so or a model without segment 1.
Vector INSTANCE_ProxyBase(const Instance* instance);
