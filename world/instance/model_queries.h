#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct AttachPoint;
struct CollisionMesh;
struct Instance;
struct Matrix;
struct CollisionFace;
struct CollisionRecord;

// Questions asked of an instance's model and of collision meshes, and the
// small edits made to them: the matrix of a model point or attachment point,
// the attachment points code adds to the current model, the collision
// primitives switched on and off, and all matrices moved with the world.

// Point ids below 100 name model points (primitives of kind 8) and
// attachment points; 100 + n names the n-th world point of a table.
constexpr int32_t kFirstWorldPointId = 100;

// The world matrix of point id into out, answering 1; the identity and 0
// when the point is not found or the instance has no matrices or lists.
// usePrevious asks the previous frame's matrices.
int32_t INSTANCE_GetSegmentMatrix(Instance* instance, int32_t id, Matrix* out, int32_t usePrevious);

// Attachment points of the current model; ids rise one above the last.
// Each answers the new id, 0 on failure (a table that cannot grow is then
// emptied).
int32_t INSTANCE_AddAttachPoint(Instance* instance, const AttachPoint& point);
// A point whose offset is a world position.
int32_t INSTANCE_AddWorldPoint(Instance* instance, const Vector& position);
// n world points at one position, their consecutive ids into ids; answers n.
int32_t INSTANCE_AddWorldPoints(int32_t* ids, int32_t n, Instance* instance, const Vector& position);
// Moves the world point with that id; false when it is not there.
bool INSTANCE_SetModelPointPosition(Instance* instance, int32_t id, const Vector& position);
// Moves every world point of the table; answers the table's point count.
int32_t INSTANCE_ShiftWorldPoints(Instance* instance, const Vector& delta);
// Removes the point, keeping the others in order; 1 when removed or when
// the table is empty, 0 when the id is not in it.
int32_t INSTANCE_RemoveAttachPoint(Instance* instance, int32_t id);
// Frees the table; 0 without matrices or collision lists.
int32_t INSTANCE_FreeModelPoints(Instance* instance);

// Collision primitives of the current model: segment -1 means all. With no
// primitive left enabled the instance is marked as without collision.
void INSTANCE_SetFaceGroupFlag(Instance* instance, int32_t segment);
void INSTANCE_ClearFaceGroupFlag(Instance* instance, int32_t segment);
void INSTANCE_ClearCollisionEntryBits(Instance* instance, uint8_t typeBits, uint8_t flagBits);

// Adds delta to the translation of every matrix of the instance (w kept);
// full instances then hear 0x100020 with the delta.
void INSTANCE_TranslateSegments(Instance* instance, const Vector& delta);
// The same on the previous matrices, a matrix that is not finite first
// reset to the identity; nobody is told.
void INSTANCE_ShiftPreviousMatrices(Instance* instance, const Vector& delta);

// ORs bits into the flag word of the terrain face a collision record names
// (the face's flag byte low, its collision mask high); nothing for a record
// that names no terrain face.
void INSTANCE_FlagContactFace(const CollisionRecord* record, uint16_t bits);

// The face's three corners in mesh coordinates (w 0 for packed vertices).
void INSTANCE_GetMeshTriangle(const CollisionMesh* mesh, Vector* out, const CollisionFace* face);
// The normalised cross product of (second − first) and (third − first).
void MATH_TriangleNormal(const Vector* points, Vector* out);
