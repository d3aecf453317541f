#pragma once
// An enemy on a kit navigation mesh that belongs to a loaded unit, so paths
// can be requested, stored and loaded as the game does.
#include <vector>

#include "ai/nav/nav_clients.h"
#include "ai/states/paths/nav_agent.h"
#include "ai/states/paths/path_request.h"
#include "tests/ai/enemy/enemy_test_kit.h"
#include "tests/ai/nav/nav_fixture.h"
#include "world/units/stream_unit.h"
#include "world/units/unit_format.h"

namespace pathtest {

constexpr int32_t kUnitId = 5;

class PathFixture : public enemytest::EnemyFixture {
protected:
    void SetUp() override {
        NAV_Init();
        PathPlanner::Init();
        saved = g_streamUnits[0];
        data = StreamUnitData{};
        data.unitId = kUnitId;
        g_streamUnits[0] = StreamUnit{};
        g_streamUnits[0].unitId = kUnitId;
        g_streamUnits[0].state = UNITSTATE_LOADED;
        g_streamUnits[0].data = &data;
    }
    void TearDown() override {
        g_streamUnits[0] = saved;
        NAV_Shutdown();
    }
    // The unit's navigation data; registered with the mesh.
    void Mesh(const NavKitMesh& kit) {
        block = NAVKIT_Write(kit);
        auto* nav = reinterpret_cast<NavMeshData*>(block.data());
        data.navMesh = nav;
        NAV_AddUnitPiece(&data);
        ASSERT_NE(NAV_GetUnitPiece(&data), nullptr);
    }
    // A stored path through the points; kinds per point (0 none).
    static PathRecord Path(const std::vector<Vector>& points, const std::vector<uint8_t>& kinds = {},
                           int32_t serial = 1) {
        PathRecord r;
        for (size_t i = 0; i < points.size(); ++i) {
            r.points[i] = points[i];
            r.linkKinds[i] = i < kinds.size() ? kinds[i] : 0;
        }
        r.pointCount = int32_t(points.size());
        r.serial = serial;
        r.unitId = kUnitId;
        r.start = points.empty() ? Vector() : points.front();
        r.goal = points.empty() ? Vector() : points.back();
        return r;
    }
    Instance* Walker(const Vector& at) {
        Instance* e = Enemy();
        e->position = at;
        return e;
    }

    StreamUnit saved;
    StreamUnitData data;
    std::vector<uint8_t> block;
};

}  // namespace pathtest
