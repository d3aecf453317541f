#include "objects/articulated_points.h"

#include "core/math/matrix.h"
#include "core/trace/call_record.h"

// Articulated objects come with their family: until then none has a point.
int32_t PHYSOB_GetPointMatrix(Instance*, int32_t, Matrix* out, int32_t) {
    TRACE_NoteCall("PHYSOB_GetPointMatrix");
    *out = MATH_IdentityMatrix;
    return 0;
}
