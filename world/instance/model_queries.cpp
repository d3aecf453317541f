/*
 * Turns point ids into world matrices, edits the attachment point table of an instance's current
 * model, switches that model's collision primitives, and moves whole runs of matrices. Lookups and
 * edits share the per-model headers in instance->collisionLists; the edits of points reach theirs
 * through HeaderOf, which makes the headers on first use. Resizing goes through ResizeTable, which
 * frees the old block, so a pointer to a point must not be kept across an add or a removal. A
 * table entry with segment -1 is a world point: its offset is already a world position and no
 * segment matrix is applied to it.
 */
#include "world/instance/model_queries.h"

#include <cstring>

#include "core/math/matrix.h"
#include "core/memory/allocator.h"
#include "objects/part_sets.h"
#include "physics/collision_classes.h"
#include "physics/collision_mesh.h"
#include "world/instance/collision_lists.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_ring.h"
#include "world/units/object_format.h"
#include "world/messages/message_catalogue.h"

namespace {

// Heard by a full instance whose matrices were moved: the delta.

const ObjectModel* ModelAt(const Instance* instance, int32_t m) {
    const ObjectData* object = instance->object;
    return object && object->models && m >= 0 && m < object->modelCount ? object->models[m].Get() : nullptr;
}

// The current model's header; the headers are made, zeroed, when the object
// had none.
CollisionListHeader* HeaderOf(Instance* instance) {
    if (!instance->collisionLists) {
        // One block holds a header for each model of the object, so a later change of model needs
        // no new allocation.
        const uint32_t bytes = uint32_t(instance->object->modelCount) * sizeof(CollisionListHeader);
        if (bytes == 0) return nullptr;
        instance->collisionLists = static_cast<CollisionListHeader*>(MEM_Alloc(bytes));
        if (!instance->collisionLists) return nullptr;
        // Zeroed headers read as empty lists: both counts are 0, so the loops over entries and
        // points do nothing.
        memset(static_cast<void*>(instance->collisionLists), 0, bytes);
    }
    if (instance->model < 0 || instance->model >= instance->object->modelCount) return nullptr;
    return &instance->collisionLists[instance->model];
}

// Valid only for an entry of kind kItemModelPoint with a shape; callers test both before they read
// through the result.
const ModelPointRecord* PointRecord(const CollisionItem& entry) {
    return reinterpret_cast<const ModelPointRecord*>(entry.shape.Get());
}

// The offset goes in as the translation and is not multiplied by the rotation, so turning a point
// about itself does not move it.
Matrix LocalMatrix(const float* offset, const float* rotation) {
    Matrix local;
    local.FromEulerZYX(Vector(rotation[0], rotation[1], rotation[2]));
    local.SetTranslation(Vector(offset[0], offset[1], offset[2]));
    return local;
}

// The point's rotation is ignored: a world point always has the identity's axes.
Matrix WorldPointMatrix(const AttachPoint& point) {
    Matrix out = MATH_IdentityMatrix;
    out.SetTranslation(Vector(point.offset[0], point.offset[1], point.offset[2]));
    return out;
}

// A point on a segment the instance's matrices hold: the local matrix, then
// the segment's. A record naming a segment beyond them is not answered.
bool OnSegment(const Instance* instance, bool usePrevious, int32_t segment, const Matrix& local, Matrix* out) {
    // On failure out is left untouched, so FindInModel can go on to another record with the same
    // id.
    const Matrix* m = INSTANCE_SegmentMatrixAt(instance, segment, nullptr, usePrevious);
    if (!m) return false;
    MATH_MatrixMultiply(out, *m, local);
    return true;
}

// The caller must have checked that collisionLists exists and that m is a valid model index.
bool FindInModel(const Instance* instance, int32_t m, int32_t id, bool usePrevious, Matrix* out) {
    const CollisionListHeader& header = instance->collisionLists[m];
    // From 100 on, the id is an ordinal among the world points, not a stored id. With segments 3,
    // -1, -1 in the table, id 101 gives n = 1: the first entry is skipped, the second brings n to
    // 0 and the third is the answer. Removing an earlier world point therefore shifts these ids.
    if (id >= kFirstWorldPointId) {
        int32_t n = id - kFirstWorldPointId;
        for (int32_t i = 0; i < header.pointCount; ++i) {
            if (header.points[i].segment != -1) continue;
            if (n-- == 0) {
                *out = WorldPointMatrix(header.points[i]);
                return true;
            }
        }
        return false;
    }
    // Model points are tried before the table, so they win when both hold the same id.
    for (int32_t i = 0; i < header.count; ++i) {
        const CollisionItem& entry = header.entries[i];
        if (entry.kind != kItemModelPoint || !entry.shape || PointRecord(entry)->id != id) continue;
        const ModelPointRecord* record = PointRecord(entry);
        if (OnSegment(instance, usePrevious, entry.segment, LocalMatrix(record->offset, record->rotation), out))
            return true;
    }
    for (int32_t i = 0; i < header.pointCount; ++i) {
        const AttachPoint& point = header.points[i];
        if (point.id != id) continue;
        if (point.segment == -1) {
            *out = WorldPointMatrix(point);
            return true;
        }
        if (OnSegment(instance, usePrevious, point.segment, LocalMatrix(point.offset, point.rotation), out))
            return true;
    }
    return false;
}

// The highest id among the model's points of kind 8 (0 without any).
int32_t LargestModelPointId(const CollisionListHeader& header) {
    // Starting from 0 makes the first id handed out at least 1, which keeps 0 free as the failure
    // answer of INSTANCE_AddAttachPoint.
    int32_t largest = 0;
    for (int32_t i = 0; i < header.count; ++i) {
        const CollisionItem& entry = header.entries[i];
        if (entry.kind == kItemModelPoint && entry.shape && PointRecord(entry)->id > largest)
            largest = PointRecord(entry)->id;
    }
    return largest;
}

// Resizes the table to count points; a failed allocation empties it.
bool ResizeTable(CollisionListHeader* header, int32_t count) {
    if (count == 0) {
        MEM_Free(header->points);
        header->points = nullptr;
        header->pointCount = 0;
        return true;
    }
    AttachPoint* table = static_cast<AttachPoint*>(MEM_Alloc(uint32_t(count) * sizeof(AttachPoint)));
    if (!table) {
        MEM_Free(header->points);
        header->points = nullptr;
        header->pointCount = 0;
        return false;
    }
    // Growing from 3 to 4 copies 3 points and leaves the last slot unset for the caller to fill;
    // shrinking from 4 to 3 drops the last point, so a removal must close its gap first.
    const int32_t kept = header->pointCount < count ? header->pointCount : count;
    if (kept) memcpy(table, header->points.Get(), uint32_t(kept) * sizeof(AttachPoint));
    MEM_Free(header->points);
    header->points = table;
    header->pointCount = count;
    return true;
}

// Compares the stored id, unlike the ordinals from 100 up in FindInModel. An id that belongs to a
// point on a segment gives null.
AttachPoint* WorldPoint(CollisionListHeader* header, int32_t id) {
    for (int32_t i = 0; i < header->pointCount; ++i)
        if (header->points[i].id == id && header->points[i].segment == -1) return &header->points[i];
    return nullptr;
}

// The matrices a translation moves: with animation data the root, the
// segments and the extra segments of a full instance; otherwise the segments.
int32_t MovedMatrices(const Instance* instance, Matrix* base, Matrix** first) {
    // The count comes from the model being drawn, which is a separate field from the current model
    // used for the point tables.
    const ObjectModel* model = ModelAt(instance, instance->drawModel);
    *first = base;
    if (!base || !model) return 0;
    if (OBJECT_HasAnimations(instance->object) && !(instance->flags & INSTANCE_FLAG_LITE)) {
        *first = base - 1;
        // The root matrix lies just before the first segment. With 20 segments and 3 extra ones
        // this moves 24 matrices from base - 1; a light-weight instance moves 20 from base.
        return model->segmentCount + model->extraSegmentCount + 1;
    }
    return model->segmentCount;
}

void Translate(Matrix* m, const Vector& delta) {
    m->m[3][0] += delta.x;
    m->m[3][1] += delta.y;
    m->m[3][2] += delta.z;
}

// Unlike HeaderOf, this makes no headers: without lists there is nothing to switch.
void EnableSegment(Instance* instance, int32_t segment, bool on) {
    if (!instance->collisionLists || instance->model < 0 || instance->model >= instance->object->modelCount) return;
    CollisionListHeader& header = instance->collisionLists[instance->model];
    bool anyEnabled = false;
    for (int32_t i = 0; i < header.count; ++i) {
        CollisionItem& entry = header.entries[i];
        if (segment == -1 || entry.segment == segment)
            entry.enable = on ? uint8_t(entry.enable | kItemEnabled) : uint8_t(entry.enable & ~kItemEnabled);
        // Tested after the change and for entries of every segment. With segments 2 and 5 enabled,
        // clearing 2 still finds 5 and leaves the instance flag alone; clearing 5 as well then
        // sets it.
        if (entry.enable & kItemEnabled) anyEnabled = true;
    }
    if (on)
        instance->flags2 &= ~INSTANCE_FLAG2_NO_COLLISION_LISTS;
    else if (!anyEnabled)
        instance->flags2 |= INSTANCE_FLAG2_NO_COLLISION_LISTS;
}

}  // namespace

int32_t INSTANCE_GetSegmentMatrix(Instance* instance, int32_t id, Matrix* out, int32_t usePrevious) {
    if (instance->object->flags & kObjectArticulated) {
        // The parts carry the points: the owner names the part a marker's
        // model belongs to.
        Instance* part = nullptr;
        if (PARTSET_FindMarkerPart(&part, instance, id, out, usePrevious != 0)) return 1;
        *out = MATH_IdentityMatrix;
        return 0;
    }
    *out = MATH_IdentityMatrix;
    // The test must be on the set of matrices that was asked for, since either pointer can be null
    // by itself.
    const Matrix* m = usePrevious ? instance->previousMatrices : instance->matrices;
    if (!m || !instance->collisionLists) return 0;
    const int32_t models = instance->object->modelCount;
    // The current model first; model 0 takes its turn.
    for (int32_t turn = 0; turn < models; ++turn) {
        // Swaps the current model with model 0 in the order. For model 2 of 4 the turns visit 2,
        // 1, 0, 3, so each model is searched once.
        const int32_t m0 = turn == 0 ? instance->model : (turn == instance->model ? 0 : turn);
        if (m0 < 0 || m0 >= models) continue;
        if (FindInModel(instance, m0, id, usePrevious != 0, out)) return 1;
    }
    *out = MATH_IdentityMatrix;
    return 0;
}

int32_t INSTANCE_AddAttachPoint(Instance* instance, const AttachPoint& point) {
    CollisionListHeader* header = HeaderOf(instance);
    if (!header) return 0;
    const int32_t count = header->pointCount;
    // The last entry's id decides, so ids rise along the table. If the model's own points go up to
    // 4, the first added point gets 5 and the next 6; once 6 is removed, the next add gives 6
    // again.
    const int32_t id = count > 0 ? header->points[count - 1].id + 1 : LargestModelPointId(*header) + 1;
    if (!ResizeTable(header, count + 1)) return 0;
    header->points[count] = point;
    // Whatever id the caller put in the point is replaced.
    header->points[count].id = id;
    return id;
}

int32_t INSTANCE_AddWorldPoint(Instance* instance, const Vector& position) {
    // The -1 marks it as a world point; the 0 is only a placeholder for the id.
    return INSTANCE_AddAttachPoint(instance, AttachPoint{-1, 0, {position.x, position.y, position.z}, {0, 0, 0}});
}

int32_t INSTANCE_AddWorldPoints(int32_t* ids, int32_t n, Instance* instance, const Vector& position) {
    for (int32_t i = 0; i < n; ++i) {
        ids[i] = INSTANCE_AddWorldPoint(instance, position);
        // A failed growth empties the table, so ids already written no longer name points. With n
        // = 0 the answer is 0 too, the same as a failure.
        if (ids[i] == 0) return 0;
    }
    return n;
}

bool INSTANCE_SetModelPointPosition(Instance* instance, int32_t id, const Vector& position) {
    // Rejecting ids of 0 and below lets a caller pass on the 0 of a failed add.
    if (id <= 0 || !instance->previousMatrices) return false;
    CollisionListHeader* header = HeaderOf(instance);
    AttachPoint* point = header ? WorldPoint(header, id) : nullptr;
    if (!point) return false;
    point->offset[0] = position.x;
    point->offset[1] = position.y;
    point->offset[2] = position.z;
    return true;
}

int32_t INSTANCE_ShiftWorldPoints(Instance* instance, const Vector& delta) {
    if (!instance->previousMatrices) return 0;
    CollisionListHeader* header = HeaderOf(instance);
    if (!header) return 0;
    for (int32_t i = 0; i < header->pointCount; ++i) {
        AttachPoint& point = header->points[i];
        // Points on a segment are skipped because they move with its matrix; shifting them too
        // would count the delta twice.
        if (point.segment != -1) continue;
        point.offset[0] += delta.x;
        point.offset[1] += delta.y;
        point.offset[2] += delta.z;
    }
    return header->pointCount;
}

int32_t INSTANCE_RemoveAttachPoint(Instance* instance, int32_t id) {
    CollisionListHeader* header = HeaderOf(instance);
    if (!header || header->pointCount == 0) return 1;
    const int32_t count = header->pointCount;
    for (int32_t i = 0; i < count; ++i) {
        if (header->points[i].id != id) continue;
        // Closes the gap before the table shrinks. Removing index 1 of 5 moves the 3 entries
        // behind it down, and ResizeTable then keeps the first 4.
        memmove(&header->points[i], &header->points[i + 1], uint32_t(count - i - 1) * sizeof(AttachPoint));
        ResizeTable(header, count - 1);
        return 1;
    }
    return 0;
}

int32_t INSTANCE_FreeModelPoints(Instance* instance) {
    if (!instance->matrices || !instance->collisionLists) return 0;
    CollisionListHeader* header = HeaderOf(instance);
    // Only the current model's table goes; those of the other models stay.
    if (header) ResizeTable(header, 0);
    return 1;
}

void INSTANCE_SetFaceGroupFlag(Instance* instance, int32_t segment) {
    EnableSegment(instance, segment, true);
}

void INSTANCE_ClearFaceGroupFlag(Instance* instance, int32_t segment) {
    EnableSegment(instance, segment, false);
}

void INSTANCE_ClearCollisionEntryBits(Instance* instance, uint8_t typeBits, uint8_t flagBits) {
    if (!instance->collisionLists || instance->model < 0 || instance->model >= instance->object->modelCount) return;
    CollisionListHeader& header = instance->collisionLists[instance->model];
    for (int32_t i = 0; i < header.count; ++i) {
        // Clears bits in all entries whatever their segment, without touching
        // INSTANCE_FLAG2_NO_COLLISION_LISTS.
        header.entries[i].enable &= uint8_t(~typeBits);
        header.entries[i].role &= uint8_t(~flagBits);
    }
}

void INSTANCE_TranslateSegments(Instance* instance, const Vector& delta) {
    Matrix* first;
    const int32_t count = MovedMatrices(instance, instance->matrices, &first);
    for (int32_t i = 0; i < count; ++i) Translate(&first[i], delta);
    // Posted even when no matrix was moved, for instance because the instance has none.
    if (!(instance->flags & INSTANCE_FLAG_LITE))
        MSG_Post<kMsgMatricesMoved>(instance, MSG_PushVector(delta));
}

void INSTANCE_ShiftPreviousMatrices(Instance* instance, const Vector& delta) {
    Matrix* first;
    const int32_t count = MovedMatrices(instance, instance->previousMatrices, &first);
    for (int32_t i = 0; i < count; ++i) {
        // Adding to a value that is not finite would leave it so; after the reset the matrix holds
        // just the delta as its translation.
        if (!first[i].IsFinite()) first[i] = MATH_IdentityMatrix;
        Translate(&first[i], delta);
    }
}

void INSTANCE_FlagContactFace(const CollisionRecord* record, uint16_t bits) {
    if (!record || record->otherKind != 3) return;  // 3: terrain
    auto* face = static_cast<CollisionFace*>(const_cast<void*>(record->otherShape.Get()));
    if (!face) return;
    // The word is split by byte: bits 0x0204 add 0x04 to flags and 0x02 to mask. The bits are
    // written into the face itself, so they stay after the record is gone.
    face->flags |= uint8_t(bits & 0xFF);
    face->mask |= uint8_t(bits >> 8);
}

void INSTANCE_GetMeshTriangle(const CollisionMesh* mesh, Vector* out, const CollisionFace* face) {
    for (int i = 0; i < 3; ++i) out[i] = COLL_MeshVertex(*mesh, face->corners[i]);
}

void MATH_TriangleNormal(const Vector* points, Vector* out) {
    // Corner order sets the direction: (0,0,0), (1,0,0), (0,1,0) give (0,0,1), and swapping the
    // last two reverses it. Corners on one line give a zero product, which has no direction.
    const Vector a(points[1].x - points[0].x, points[1].y - points[0].y, points[1].z - points[0].z);
    const Vector b(points[2].x - points[0].x, points[2].y - points[0].y, points[2].z - points[0].z);
    MATH_CrossProduct(out, a, b);
    out->Normalize();
}
