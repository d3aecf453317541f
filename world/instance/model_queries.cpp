#include "world/instance/model_queries.h"

#include <cstring>

#include "core/memory/allocator.h"
#include "world/instance/collision_lists.h"
#include "world/instance/instance.h"
#include "world/units/object_format.h"

namespace {

CollisionListHeader* HeaderOf(Instance* instance) {
    if (!instance->collisionLists) {
        const uint32_t bytes = uint32_t(instance->object->modelCount) * sizeof(CollisionListHeader);
        if (bytes == 0) return nullptr;
        instance->collisionLists = static_cast<CollisionListHeader*>(MEM_Alloc(bytes));
        if (!instance->collisionLists) return nullptr;
        memset(instance->collisionLists, 0, bytes);
    }
    return &instance->collisionLists[instance->model];
}

}  // namespace

// The model points of the primitives and the world points come with the
// model queries; attachment points on segments are kept and answered.

int32_t INSTANCE_AddAttachPoint(Instance* instance, const AttachPoint& point) {
    CollisionListHeader* header = HeaderOf(instance);
    if (!header) return 0;
    const int32_t count = header->pointCount;
    const int32_t id = count > 0 ? header->points[count - 1].id + 1 : 1;
    AttachPoint* grown = static_cast<AttachPoint*>(MEM_Alloc(uint32_t(count + 1) * sizeof(AttachPoint)));
    if (!grown) {
        MEM_Free(header->points);
        header->points = nullptr;
        header->pointCount = 0;
        return 0;
    }
    if (count) memcpy(grown, header->points.Get(), uint32_t(count) * sizeof(AttachPoint));
    MEM_Free(header->points);
    grown[count] = point;
    grown[count].id = id;
    header->points = grown;
    header->pointCount = count + 1;
    return id;
}

int32_t INSTANCE_GetSegmentMatrix(Instance* instance, int32_t id, Matrix* out, int32_t usePrevious) {
    const Matrix* m = usePrevious ? instance->previousMatrices : instance->matrices;
    *out = MATH_IdentityMatrix;
    if (!m || !instance->collisionLists) return 0;
    const CollisionListHeader& header = instance->collisionLists[instance->model];
    for (int32_t i = 0; i < header.pointCount; ++i) {
        const AttachPoint& p = header.points[i];
        if (p.id != id) continue;
        const Vector offset(p.offset[0], p.offset[1], p.offset[2], 1.0f);
        if (p.segment < 0) {
            out->SetTranslation(offset);
            return 1;
        }
        Matrix local;
        local.FromEulerZYX(Vector(p.rotation[0], p.rotation[1], p.rotation[2]));
        local.SetTranslation(offset);
        MATH_MatrixMultiply(out, m[p.segment], local);
        return 1;
    }
    return 0;
}
