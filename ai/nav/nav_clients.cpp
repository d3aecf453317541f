/*
 * Ties the game's units, instances and marker ids to the one navigation mesh. Three tables beside
 * the mesh map each owner's key to the piece or obstacle record the mesh handed back, so callers
 * never keep those pointers themselves. Nothing works before NAV_Init has made the mesh and the
 * tables; until then the calls return null, false, -1 or do nothing. Removal takes the table entry
 * out first and then hands the saved pointer to the mesh. Region, location and path queries go
 * straight to the mesh, with unit ids translated to pieces and back here.
 */
#include "ai/nav/nav_clients.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "ai/nav/nav_carving.h"
#include "core/math/matrix.h"
#include "core/math/quaternion.h"
#include "core/memory/ptr32.h"
#include "core/trace/call_record.h"
#include "physics/collision_geometry.h"
#include "physics/instance_physics.h"
#include "physics/rigid_body.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/markers/unit_markers.h"
#include "world/messages/message_catalogue.h"
#include "world/units/object_format.h"
#include "platform/host/host.h"
#include "world/units/stream_units.h"
#include "world/units/unit_format.h"

namespace {

NavMesh* s_mesh = nullptr;

// The data pointer is the key. The mesh deletes the piece, so an entry must go no later than its
// piece.
struct UnitPiece {
    StreamUnitData* data;
    NavMeshPiece* piece;
};
std::vector<UnitPiece>* s_unitPieces = nullptr;

// The result points into the vector, so it holds only until the next insertion or erase.
UnitPiece* FindUnit(const StreamUnitData* data) {
    if (!s_unitPieces) return nullptr;
    for (UnitPiece& u : *s_unitPieces)
        if (u.data == data) return &u;
    return nullptr;
}

// The record is null when the mesh carved nothing for the instance; the entry stays listed all the
// same.
struct InstanceObstacle {
    Instance* instance;
    NavObstacle* record;
};
struct MarkerObstacle {
    int32_t markerId;
    NavObstacle* record;
    StreamUnitData* unit;
};
std::vector<InstanceObstacle>* s_instanceObstacles = nullptr;
std::vector<MarkerObstacle>* s_markerObstacles = nullptr;

// Travels through the path filter as its user data. The kinds array is borrowed from the caller.
struct KindList {
    int32_t count;
    const int16_t* kinds;
};

// What a registered piece holds, and the seams it joined.
void SayAdded(const NavMeshPiece* piece) {
    // A region id has 8 bits, so 256 flags cover all of them; kNavNoRegion is not counted.
    bool seen[256] = {};
    int32_t regions = 0;
    piece->ForEachPolygon([&](uint16_t, NavPolygon* p) {
        if (p->Region() != kNavNoRegion && !seen[p->Region()]) {
            seen[p->Region()] = true;
            ++regions;
        }
    });
    int32_t nodes = 0;
    for (const NavNode* n : piece->nodes) nodes += n != nullptr;
    char text[160];
    // A name may fill its 24 bytes without a terminator, so the precision is what stops the read.
    std::snprintf(text, sizeof text, "Nav piece: %.24s, %d polygons, %d nodes, %d regions\n", piece->data->name,
                  piece->polygonCount, nodes, regions);
    HOST_DebugOutput(text);
    for (size_t i = 0; i < piece->nodes.size(); ++i) {
        // Set while the piece was added, and only for seams whose neighbour was already
        // registered.
        const NavNodeRef partner = piece->nodeState[i].partner;
        if (!partner) continue;
        std::snprintf(text, sizeof text, "Nav seam: %.24s %.24s <-> %.24s %.24s\n", partner.piece->data->name,
                      partner.piece->nodes[size_t(partner.index)]->name, piece->data->name, piece->nodes[i]->name);
        HOST_DebugOutput(text);
    }
}

bool NAV_LinkKindAllowed(int16_t kind, const void* userData) {
    const KindList* list = static_cast<const KindList*>(userData);
    for (int32_t i = 0; i < list->count; ++i)
        if (list->kinds[i] == kind) return true;
    return false;
}

}  // namespace

NavMesh* NAV_GetMesh() { return s_mesh; }

// A repeated call keeps the existing mesh and table entries.
void NAV_Init() {
    TRACE_NoteCall("NAV_Init");
    if (!s_mesh) s_mesh = new NavMesh;
    if (!s_unitPieces) s_unitPieces = new std::vector<UnitPiece>;
    s_unitPieces->reserve(64);
    if (!s_instanceObstacles) s_instanceObstacles = new std::vector<InstanceObstacle>;
    s_instanceObstacles->reserve(64);
    if (!s_markerObstacles) s_markerObstacles = new std::vector<MarkerObstacle>;
    s_markerObstacles->reserve(64);
}

void NAV_Shutdown() {
    TRACE_NoteCall("NAV_Shutdown");
    // Pieces go while the tables still exist, because NAV_ForgetObstacle looks an obstacle up
    // there when its piece is destroyed.
    if (s_mesh) s_mesh->DestroyPieces();
    delete s_mesh;
    s_mesh = nullptr;
    delete s_unitPieces;
    s_unitPieces = nullptr;
    delete s_instanceObstacles;
    s_instanceObstacles = nullptr;
    delete s_markerObstacles;
    s_markerObstacles = nullptr;
}

void NAV_AddUnitPiece(StreamUnitData* data) {
    // The FindUnit test makes a second registration of the same block a no-op. A mesh implies the
    // unit table, since NAV_Init makes both.
    if (!data || !data->navMesh || !s_mesh || FindUnit(data)) return;
    NavMeshPiece* piece = s_mesh->AddPiece(data->navMesh);
    if (!piece) return;
    s_unitPieces->push_back({data, piece});
    SayAdded(piece);
}

void NAV_RemoveUnitPiece(StreamUnitData* data) {
    UnitPiece* u = FindUnit(data);
    if (!u) return;
    // Done while the unit's piece is still alive, since taking an obstacle out works on the piece
    // it was cut from.
    NAV_RemoveUnitMarkerObstacles(data);
    // Copied out because the erase below leaves u pointing at another entry or past the end.
    NavMeshPiece* piece = u->piece;
    s_unitPieces->erase(s_unitPieces->begin() + (u - s_unitPieces->data()));
    if (!s_mesh) return;
    char text[64];
    // The name is read through the piece, which RemovePiece deletes.
    std::snprintf(text, sizeof text, "Nav piece removed: %.24s\n", piece->data->name);
    s_mesh->RemovePiece(piece);
    HOST_DebugOutput(text);
}

void NAV_ShiftUnitPiece(StreamUnitData* data, const Vector& offset) {
    if (UnitPiece* u = FindUnit(data); u && s_mesh) s_mesh->ShiftPiece(u->piece, offset);
}

NavMeshPiece* NAV_GetUnitPiece(const StreamUnitData* data) {
    const UnitPiece* u = FindUnit(data);
    return u ? u->piece : nullptr;
}

int32_t NAV_GetRegionAt(const Vector& point) {
    if (!s_mesh) return -1;
    return s_mesh->GetPolygonRegion(s_mesh->FindNearestPolygon(point));
}

bool NAV_RegionsConnected(int32_t regionA, int32_t unitA, int32_t regionB, int32_t unitB) {
    if (!s_mesh) return false;
    // Region ids are only 8 bits and belong to a piece, so each is looked up together with its
    // unit. A unit without data gives false.
    StreamUnitData* a = STREAM_GetUnitData(unitA);
    StreamUnitData* b = STREAM_GetUnitData(unitB);
    if (!a || !b) return false;
    return s_mesh->RegionsConnected(NAV_GetUnitPiece(a), regionA, NAV_GetUnitPiece(b), regionB);
}

int32_t NAV_LocatePoint(int32_t* unitId, Vector* point, const Vector& at) {
    if (!s_mesh) return -1;
    const NavLocation location = s_mesh->FindNearestPolygon(at);
    if (!location) return -1;
    if (unitId) {
        *unitId = 0;
        // Goes from the piece back to its unit, as the location knows only the piece.
        for (const UnitPiece& u : *s_unitPieces) {
            if (u.piece != location.piece) continue;
            const StreamUnit* slot = STREAM_FindUnit(u.data->unitId);
            // The id counts only if the slot found under it holds this same data block and is
            // loaded; otherwise the caller gets 0, though the point and region are still returned.
            if (slot && slot->data == u.data && slot->state == UNITSTATE_LOADED) *unitId = u.data->unitId;
            break;
        }
    }
    if (point) *point = s_mesh->ClosestPointOnPolygon(at, location);
    return s_mesh->GetMergedRegion(location);
}

NavPath* NAV_FindPath(const Vector& start, const Vector& goal, const int16_t* kinds, int32_t kindCount) {
    if (!s_mesh) return nullptr;
    // Lives on the stack, which is enough because the filter is used only during the FindPath
    // call.
    const KindList list{kindCount, kinds};
    NavPathFilter filter;
    // With a count of 0 the filter stays disabled: no links, and the goal is looked for only in
    // the start's region.
    if (kindCount > 0) filter = NavPathFilter{1, &list, NAV_LinkKindAllowed};
    return s_mesh->FindPath(start, goal, filter);
}

float NAV_DistanceToPolygon(const NavLocation& location, const Vector& point) {
    // An empty location gives 0 too, the same as a point with no x-y gap, so callers should test
    // the location first.
    if (!location || !s_mesh) return 0.0f;
    const Vector c = s_mesh->ClosestPointOnPolygon(point, location);
    return std::hypot(point.x - c.x, point.y - c.y);
}

// ---------------------------------------------------------------------------
// Obstacles.

namespace {

constexpr int32_t kMaxObstacleBoxes = 32;

const char* ObjectName(const Instance* instance) {
    return instance->object && instance->object->name ? instance->object->name.Get() : "?";
}

// The limit counts what is already in out, so the parts of one instance share the 32 places.
void GatherBoxes(const CollisionGeometry* first, std::vector<const CollisionGeometry*>* out) {
    for (const CollisionGeometry* g = first; g && int32_t(out->size()) < kMaxObstacleBoxes; g = g->nextInBody)
        if (g->type == kGeomBox) out->push_back(g);
}

// A record's polygons and the sub-polygons they were cut into.
void SayCarved(const char* name, const NavObstacle* record) {
    // Overlapped polygons without a carved entry are left out of both numbers.
    int32_t cut = 0, pieces = 0;
    for (uint16_t i : record->cutPolygons)
        if (const NavCarvedPolygon* c = record->piece->Carved(i)) {
            ++cut;
            pieces += int32_t(c->pieces.size());
        }
    char text[160];
    std::snprintf(text, sizeof text, "Nav obstacle: %s cuts %d polygons into %d\n", name, cut, pieces);
    HOST_DebugOutput(text);
}

}  // namespace

bool NAV_AddInstanceObstacle(Instance* instance) {
    if (!instance || !s_instanceObstacles) return false;
    // The old obstacle goes before any box is gathered, so an instance that no longer has a box
    // ends up with none and the call returns false.
    for (size_t i = 0; i < s_instanceObstacles->size(); ++i)
        if ((*s_instanceObstacles)[i].instance == instance) {
            NavObstacle* record = (*s_instanceObstacles)[i].record;
            s_instanceObstacles->erase(s_instanceObstacles->begin() + long(i));
            if (s_mesh) s_mesh->RemoveObstacle(record);
            break;
        }
    std::vector<const CollisionGeometry*> boxes;
    // Sources are tried in order and not mixed: the parts' bodies if there are parts, else the
    // instance's own body, else its hit volumes.
    const int64_t parts = int64_t(INSTANCE_Query(instance, kQueryPartCount));
    if (parts > 0) {
        // Query 318 answers 32-bit cells, one per part.
        const Ptr32<Instance>* list =
            reinterpret_cast<const Ptr32<Instance>*>(uintptr_t(INSTANCE_Query(instance, kQueryPartList)));
        for (int64_t k = 0; list && k < parts; ++k) {
            const Instance* part = list[k].Get();
            if (part && part->physicsBody) GatherBoxes(part->physicsBody->geometries, &boxes);
        }
    } else if (instance->physicsBody) {
        GatherBoxes(instance->physicsBody->geometries, &boxes);
    } else if (instance->collisionGeometry) {
        const InstanceGeomList* hit = instance->collisionGeometry;
        for (int32_t k = 0; k < hit->count && int32_t(boxes.size()) < kMaxObstacleBoxes; ++k)
            if (hit->geometries[k] && hit->geometries[k]->type == kGeomBox) boxes.push_back(hit->geometries[k]);
    }
    if (boxes.empty()) return false;
    // The box with the largest volume sets the frame; on a tie the earlier one stays.
    const CollisionGeometry* main = boxes[0];
    for (const CollisionGeometry* g : boxes)
        if (g->shape.x * g->shape.y * g->shape.z > main->shape.x * main->shape.y * main->shape.z) main = g;
    const Vector position = main->worldPosition;
    Vector orientation;
    Vector::EulerFromQuaternion(&orientation, main->worldOrientation);
    // The shape holds full side lengths: 200 along x becomes -100 to 100 round the centre.
    Vector boxMax(main->shape.x * 0.5f, main->shape.y * 0.5f, main->shape.z * 0.5f);
    Vector boxMin(-boxMax.x, -boxMax.y, -boxMax.z);
    // The inverse of the main box's rotation turns world directions into its frame.
    Quaternion inverse = main->worldOrientation;
    MATH_InvertQuaternionInPlace(&inverse);
    Matrix toMain;
    toMain.FromQuaternion(inverse);
    for (const CollisionGeometry* g : boxes) {
        if (g == main) continue;
        Vector c;
        // The other box's centre, as an offset from the main box's centre in the main box's frame.
        MATH_TransformDirection(&c, toMain, Vector(g->worldPosition.x - position.x, g->worldPosition.y - position.y,
                                                   g->worldPosition.z - position.z));
        Matrix r;
        Matrix own;
        own.FromQuaternion(g->worldOrientation);
        // Combines both rotations, from the other box's own frame into the main one.
        MATH_MatrixMultiply(&r, toMain, own);
        const Vector h(g->shape.x * 0.5f, g->shape.y * 0.5f, g->shape.z * 0.5f);
        Vector ax, ay, az;
        MATH_TransformDirection(&ax, r, Vector(h.x, 0.0f, 0.0f));
        MATH_TransformDirection(&ay, r, Vector(0.0f, h.y, 0.0f));
        MATH_TransformDirection(&az, r, Vector(0.0f, 0.0f, h.z));
        // Summing the absolute parts of the three turned half axes gives the half size of the
        // enclosing aligned box. Half sizes 40, 10, 50 turned 45 degrees about z give 28.3 + 7.1 =
        // 35.4 in x and y, and 50 in z.
        const Vector e(std::fabs(ax.x) + std::fabs(ay.x) + std::fabs(az.x), std::fabs(ax.y) + std::fabs(ay.y) + std::fabs(az.y),
                       std::fabs(ax.z) + std::fabs(ay.z) + std::fabs(az.z));
        boxMin = Vector(std::fmin(boxMin.x, c.x - e.x), std::fmin(boxMin.y, c.y - e.y), std::fmin(boxMin.z, c.z - e.z));
        boxMax = Vector(std::fmax(boxMax.x, c.x + e.x), std::fmax(boxMax.y, c.y + e.y), std::fmax(boxMax.z, c.z + e.z));
    }
    // Widens the box by 10 units on every side, so -100 to 100 becomes -110 to 110.
    boxMin = Vector(boxMin.x - 10.0f, boxMin.y - 10.0f, boxMin.z - 10.0f);
    boxMax = Vector(boxMax.x + 10.0f, boxMax.y + 10.0f, boxMax.z + 10.0f);
    NavObstacle* record = s_mesh ? s_mesh->AddObstacle(position, orientation, boxMin, boxMax) : nullptr;
    // Listed even with a null record. True therefore means that a box was found, not that anything
    // was carved.
    s_instanceObstacles->push_back({instance, record});
    if (record) SayCarved(ObjectName(instance), record);
    return true;
}

void NAV_RemoveInstanceObstacle(Instance* instance) {
    if (!s_instanceObstacles) return;
    for (size_t i = 0; i < s_instanceObstacles->size(); ++i) {
        if ((*s_instanceObstacles)[i].instance != instance) continue;
        NavObstacle* record = (*s_instanceObstacles)[i].record;
        s_instanceObstacles->erase(s_instanceObstacles->begin() + long(i));
        // An entry that never carved anything is dropped without a message.
        if (record && s_mesh) {
            s_mesh->RemoveObstacle(record);
            char text[96];
            std::snprintf(text, sizeof text, "Nav obstacle removed: %s\n", ObjectName(instance));
            HOST_DebugOutput(text);
        }
        return;
    }
}

void NAV_AddMarkerObstacle(int32_t markerId, StreamUnitData* data) {
    if (!data || !s_markerObstacles) return;
    for (const MarkerObstacle& m : *s_markerObstacles)
        if (m.markerId == markerId) return;
    Vector boxMin, boxMax, position, orientation;
    // A marker without a box is not listed, so a later call can try it again.
    if (!MARKER_GetBox(&boxMin, &boxMax, &position, &orientation, markerId, data)) return;
    NavObstacle* record = s_mesh ? s_mesh->AddObstacle(position, orientation, boxMin, boxMax) : nullptr;
    // Listed even when nothing was carved; further calls with this id then return early until the
    // entry is removed.
    s_markerObstacles->push_back({markerId, record, data});
}

// The unit is compared as well: two units may use one marker id.
void NAV_RemoveMarkerObstacle(int32_t markerId, StreamUnitData* data) {
    if (!s_markerObstacles) return;
    for (size_t i = 0; i < s_markerObstacles->size(); ++i) {
        // A copy, since the erase moves later entries into this slot. Null data accepts the first
        // entry with the id, whatever its unit.
        const MarkerObstacle m = (*s_markerObstacles)[i];
        if (m.markerId != markerId || (data && m.unit != data)) continue;
        s_markerObstacles->erase(s_markerObstacles->begin() + long(i));
        if (s_mesh) s_mesh->RemoveObstacle(m.record);
        return;
    }
}

void NAV_RemoveUnitMarkerObstacles(StreamUnitData* data) {
    if (!s_markerObstacles) return;
    // Runs backwards because an erase shifts only entries already visited: erasing 2 of 0 to 3
    // moves 3 into its place, and the loop goes on with 1.
    for (size_t i = s_markerObstacles->size(); i-- > 0;) {
        const MarkerObstacle m = (*s_markerObstacles)[i];
        if (m.unit != data) continue;
        s_markerObstacles->erase(s_markerObstacles->begin() + long(i));
        if (s_mesh) s_mesh->RemoveObstacle(m.record);
    }
}

// Asks the obstacle's own piece rather than the mesh, so it still works once the mesh has taken
// the piece off its list. An obstacle in neither table is left alone.
void NAV_ForgetObstacle(NavObstacle* obstacle) {
    if (!obstacle) return;
    if (s_instanceObstacles)
        for (size_t i = 0; i < s_instanceObstacles->size(); ++i)
            if ((*s_instanceObstacles)[i].record == obstacle) {
                // Saved before the erase, for the message below.
                Instance* instance = (*s_instanceObstacles)[i].instance;
                s_instanceObstacles->erase(s_instanceObstacles->begin() + long(i));
                obstacle->piece->RemoveObstacle(obstacle);
                char text[96];
                std::snprintf(text, sizeof text, "Nav obstacle removed: %s\n", ObjectName(instance));
                HOST_DebugOutput(text);
                return;
            }
    if (s_markerObstacles)
        for (size_t i = 0; i < s_markerObstacles->size(); ++i)
            if ((*s_markerObstacles)[i].record == obstacle) {
                s_markerObstacles->erase(s_markerObstacles->begin() + long(i));
                obstacle->piece->RemoveObstacle(obstacle);
                return;
            }
}
