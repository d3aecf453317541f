#include "ai/nav/nav_clients.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "core/trace/call_record.h"
#include "platform/host/host.h"
#include "world/units/stream_units.h"
#include "world/units/unit_format.h"

namespace {

NavMesh* s_mesh = nullptr;

struct UnitPiece {
    StreamUnitData* data;
    NavMeshPiece* piece;
};
std::vector<UnitPiece>* s_unitPieces = nullptr;

UnitPiece* FindUnit(const StreamUnitData* data) {
    if (!s_unitPieces) return nullptr;
    for (UnitPiece& u : *s_unitPieces)
        if (u.data == data) return &u;
    return nullptr;
}

struct KindList {
    int32_t count;
    const int16_t* kinds;
};

// What a registered piece holds, and the seams it joined.
void SayAdded(const NavMeshPiece* piece) {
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
    std::snprintf(text, sizeof text, "Nav piece: %.24s, %d polygons, %d nodes, %d regions\n", piece->data->name,
                  piece->polygonCount, nodes, regions);
    HOST_DebugOutput(text);
    for (size_t i = 0; i < piece->nodes.size(); ++i) {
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

void NAV_Init() {
    TRACE_NoteCall("NAV_Init");
    if (!s_mesh) s_mesh = new NavMesh;
    if (!s_unitPieces) s_unitPieces = new std::vector<UnitPiece>;
    s_unitPieces->reserve(64);
}

void NAV_Shutdown() {
    TRACE_NoteCall("NAV_Shutdown");
    if (s_mesh) s_mesh->DestroyPieces();
    delete s_mesh;
    s_mesh = nullptr;
    delete s_unitPieces;
    s_unitPieces = nullptr;
}

void NAV_AddUnitPiece(StreamUnitData* data) {
    if (!data || !data->navMesh || !s_mesh || FindUnit(data)) return;
    NavMeshPiece* piece = s_mesh->AddPiece(data->navMesh);
    if (!piece) return;
    s_unitPieces->push_back({data, piece});
    SayAdded(piece);
}

void NAV_RemoveUnitPiece(StreamUnitData* data) {
    UnitPiece* u = FindUnit(data);
    if (!u) return;
    NavMeshPiece* piece = u->piece;
    s_unitPieces->erase(s_unitPieces->begin() + (u - s_unitPieces->data()));
    if (!s_mesh) return;
    char text[64];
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
        for (const UnitPiece& u : *s_unitPieces) {
            if (u.piece != location.piece) continue;
            const StreamUnit* slot = STREAM_FindUnit(u.data->unitId);
            if (slot && slot->data == u.data && slot->state == UNITSTATE_LOADED) *unitId = u.data->unitId;
            break;
        }
    }
    if (point) *point = s_mesh->ClosestPointOnPolygon(at, location);
    return s_mesh->GetMergedRegion(location);
}

NavPath* NAV_FindPath(const Vector& start, const Vector& goal, const int16_t* kinds, int32_t kindCount) {
    if (!s_mesh) return nullptr;
    const KindList list{kindCount, kinds};
    NavPathFilter filter;
    if (kindCount > 0) filter = NavPathFilter{1, &list, NAV_LinkKindAllowed};
    return s_mesh->FindPath(start, goal, filter);
}

float NAV_DistanceToPolygon(const NavLocation& location, const Vector& point) {
    if (!location || !s_mesh) return 0.0f;
    const Vector c = s_mesh->ClosestPointOnPolygon(point, location);
    return std::hypot(point.x - c.x, point.y - c.y);
}
