#pragma once
#include <cstdint>

struct AttachPoint;
struct Instance;
struct Matrix;

// Questions asked of an instance's model: the matrix of a point, and the
// attachment points code adds to the current model.

// Appends {point's segment, new id, offset, rotation} to the current model's
// table; answers the new id (one above the last), 0 on failure.
int32_t INSTANCE_AddAttachPoint(Instance* instance, const AttachPoint& point);
// The world matrix of point id into out, answering 1; the identity and 0
// when the point is not found or the instance has no matrices or lists.
int32_t INSTANCE_GetSegmentMatrix(Instance* instance, int32_t id, Matrix* out, int32_t usePrevious);
