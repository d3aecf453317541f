#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;

// Instances form a tree: a child hangs on a segment of its parent's model or
// on one of its attachment points. While attached the child's scale is
// relative to the parent's and it belongs to the parent's unit. The parent
// hears 0x100012 when a child is attached and 0x100013 when one leaves.

// Attaches at a segment; segment -1 (used before a point is set) sends no
// notice.
void INSTANCE_Attach(Instance* child, Instance* parent, int32_t segment);
void INSTANCE_AttachAtPoint(Instance* child, Instance* parent, int32_t pointId);
// Attaches at a new point that keeps the child's world placement relative
// to the segment; false (nothing attached) when the parent's matrices hold
// no such segment.
bool INSTANCE_AttachKeepPlacement(Instance* child, Instance* parent, int32_t segment);
// Adds to the parent a point on the segment where the child stands now, in
// its present orientation; answers the point's id, 0 when the parent's
// matrices hold no such segment.
int32_t INSTANCE_AddPlacementPoint(Instance* parent, Instance* child, int32_t segment);
// Attaches at a new point between two segments, moved by offset and turned
// by extraRotation (null: not turned); nothing when either segment is not
// among the parent's matrices.
void INSTANCE_AttachAcrossSegments(Instance* child, Instance* parent, int32_t segmentA, int32_t segmentB,
                                   const Vector& offset, const Vector* extraRotation);
// Detaching a free instance does nothing; the child keeps its position and
// takes the orientation it hung on.
void INSTANCE_Detach(Instance* child);
// Lets every child go without touching their scale or rotation.
void INSTANCE_DetachChildren(Instance* parent);
// Removes every descendant.
void INSTANCE_RemoveChildren(Instance* parent);
// Moves the child found at `from` (a segment, or -id for a point) to `to`.
void INSTANCE_MoveChild(Instance* parent, int32_t from, int32_t to);
// False for the same instance; otherwise whether both have the same top
// parent.
bool INSTANCE_HaveSameRoot(const Instance* a, const Instance* b);
// The translation of matrix n (n < 0: of attachment point -n); 1, or 0 when
// there is none.
int32_t INSTANCE_GetSegmentPosition(Instance* instance, int32_t n, Vector* out);
// The first marker of the object's models with the key, carried by the
// instance's matrix of its segment.
bool INSTANCE_GetMarkerPosition(Vector* out, Instance* instance, uint32_t key);
// A world point in the frame of the instance's segment 0.
void INSTANCE_WorldToLocal(const Instance* instance, const Vector& point, Vector* out);
void INSTANCE_LocalPositionOf(const Instance* instance, const Instance* other, Vector* out);
// A point in the frame of a placement record whose first vector is a
// rotation and second a position (the layout of an intro).
void STREAM_PlacementLocalPoint(const void* placement, const Vector& point, Vector* out);
// Puts the player on the ground found within 96 units of the point (the
// first argument is not used).
void INSTANCE_DropPlayerToGround(Instance* instance, const Vector& point);
