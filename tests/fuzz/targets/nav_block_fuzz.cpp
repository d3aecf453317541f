// Navigation-mesh blocks: checked as the unit check does, and when accepted
// registered beside a sound piece that seams with them, then queried at
// points around them, asked for paths within and across pieces, carved and
// uncarved, and removed.
#include <cstring>
#include <vector>

#include "ai/nav/nav_carving.h"
#include "ai/nav/nav_clients.h"
#include "ai/nav/nav_queries.h"
#include "tests/fuzz/fuzz_target.h"
#include "tools/nav/nav_demo.h"

namespace {

std::vector<uint8_t>* g_block;
std::vector<uint8_t>* g_neighbour;

bool Leap(int16_t kind, const void*) { return kind == kDemoLeapKind; }

void Probe(NavMesh* mesh, NavMeshPiece* piece) {
    const Vector lo = piece->ToWorld(piece->boundMin), hi = piece->ToWorld(piece->boundMax);
    const NavPathFilter filters[] = {NavPathFilter{}, NavPathFilter{1, nullptr, Leap}};
    Vector last(lo.x, lo.y, lo.z);
    for (int i = 0; i < 5; ++i) {
        const float f = float(i) / 4.0f;
        const Vector p(lo.x + (hi.x - lo.x) * f, lo.y + (hi.y - lo.y) * (1.0f - f), lo.z + (hi.z - lo.z) * f);
        const NavLocation at = mesh->FindNearestPolygon(p);
        if (!at) continue;
        mesh->ClosestPointOnPolygon(p, at);
        mesh->DistanceToWall(p, at);
        mesh->TraceLine(at, p, last);
        mesh->GetMergedRegion(at);
        Vector pushed;
        at.piece->PushAwayFromWalls(&pushed, p, at.polygon, 160.0f);
        for (const NavPathFilter& filter : filters) delete mesh->FindPath(last, p, filter);
        // Across to the neighbour, whose door the block's nodes may name.
        delete mesh->FindPath(p, Vector(600, 0, 0), filters[i % 2]);
        last = p;
    }
    std::vector<uint16_t> found;
    NAV_TreeQueryBox(piece->tree, piece->boundMin, piece->boundMax, &found);

    // Boxes carved at two places, one upright and one turned, the mesh
    // queried and walked over them; the first goes again, the second stays
    // for the piece's end to take away.
    const Vector mid((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, lo.z);
    NavObstacle* upright = mesh->AddObstacle(mid, Vector(0, 0, 0), Vector(-60, -60, 0), Vector(60, 60, 100));
    NavObstacle* turned = mesh->AddObstacle(Vector(mid.x + 90, mid.y - 40, mid.z), Vector(0, 0, 0.5f),
                                            Vector(-150, -40, 0), Vector(150, 40, 100));
    if (const NavLocation at = mesh->FindNearestPolygon(mid)) {
        mesh->DistanceToWall(mid, at);
        mesh->TraceLine(at, mid, lo);
    }
    delete mesh->FindPath(lo, hi, filters[1]);
    mesh->RemoveObstacle(upright);
    delete mesh->FindPath(hi, lo, filters[0]);
    (void)turned;
}

}  // namespace

void FUZZ_Start() {
    g_block = new std::vector<uint8_t>;
    g_neighbour = new std::vector<uint8_t>(NAVKIT_Write(NAVKIT_DemoHall()));
}

void FUZZ_Run(const uint8_t* data, size_t size) {
    // The block lies in its unit's section, aligned as the unit writer puts
    // it.
    g_block->assign(data, data + size);
    if (NAV_CheckBlock(g_block->data(), g_block->size())) return;
    NAV_Init();
    std::vector<uint8_t> neighbour = *g_neighbour;
    NavMesh* mesh = NAV_GetMesh();
    NavMeshPiece* hall = mesh->AddPiece(reinterpret_cast<NavMeshData*>(neighbour.data()));
    NavMeshPiece* piece = mesh->AddPiece(reinterpret_cast<NavMeshData*>(g_block->data()));
    if (piece) Probe(mesh, piece);
    mesh->RemovePiece(hall);
    if (piece) Probe(mesh, piece);
    NAV_Shutdown();
}

void FUZZ_Finish(const char*) {}

void FUZZ_WriteSeeds() {
    FUZZ_WriteSeed("hall.nav", NAVKIT_Write(NAVKIT_DemoHall()));
    FUZZ_WriteSeed("yard.nav", NAVKIT_Write(NAVKIT_DemoYard()));
}
