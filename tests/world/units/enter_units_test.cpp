// Entering units: the entered unit becomes the world origin, its linked
// neighbours are requested and aligned at their shared portals, and units it
// does not reach are dumped.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "camera/camera_settings.h"
#include "physics/collision_mesh.h"
#include "physics/game_world.h"
#include "physics/line_probes.h"
#include "tests/world/units/world_test_kit.h"
#include "world/markup/markup_format.h"
#include "tools/camera/camera_kit.h"
#include "tools/demo/demo_data.h"
#include "tools/demo/demo_ledge_block.h"

namespace {

using namespace worldtest;

// alpha (1) and beta (2) share a portal: alpha's signal 10 meets beta's
// signal 20. alpha also has a component exit, and delta (4) is reached by
// nothing.
class EnterUnitsTest : public WorldTest {
public:
    void SetUp() override {
        alpha = Unit("alpha", 1, {1000.0f, 2000.0f, 50.0f});
        alpha.height = 300.0f;
        alpha.portals = {Portal("beta", 2, 10, 20, {1100.0f, 2000.0f, 50.0f}),
                         Portal("comp_exit1", 5, 11, 1, {900.0f, 2000.0f, 50.0f}),
                         Portal("gamma", 3, 12, 1, {1000.0f, 2100.0f, 50.0f})};
        alpha.signals = {Signal(10, kSignalLinked), Signal(11, kSignalLinked), Signal(12)};
        alpha.groups = {{1, 0, {1010.0f, 2010.0f, 60.0f}, true}, {2, 0, {0.0f, 0.0f, 0.0f}, false}};
        alpha.placedRecords = 2;
        // A terrain object on a Hermite track: its key values move, its
        // tangents and times stay (the placed records carry a Bezier set and
        // a Hermite one).
        UnitTerrainObjectDesc object;
        object.base.m[3][0] = 1020.0f;
        object.base.m[3][1] = 2030.0f;
        object.pivot = {1.0f, 2.0f, 3.0f};
        KitVectorTrack track;
        track.keys = {{0.0f, Vector(1001.5f, 2001.5f, 51.5f, 0.25f), Vector(4.0f, 5.0f, 6.0f, 0.0f)},
                      {20.0f, Vector(1002.5f, 2002.5f, 52.5f, 0.25f), {}, Vector(7.0f, 8.0f, 9.0f, 0.0f)}};
        object.splineSet = KitSplineSet{track, {}, {}, 0.0f};
        alpha.terrainObjects = {object};
        alpha.curveEntries = {{{1001.0f, 2002.0f, 53.0f}}, {{1004.0f, 2005.0f, 56.0f}}};
        alpha.curves = {LevelCurve{}};
        alpha.markupRecords = 2;
        alpha.boxRecords = 2;
        alpha.soundMarkers = 2;
        alpha.intros = {{7, 1, {1005.0f, 2005.0f, 55.0f}, 0}};
        beta = Unit("beta", 2, {-300.0f, 40.25f, 10.0f});
        beta.portals = {Portal("alpha", 1, 20, 10, {-400.5f, 50.0f, 3.75f})};
        beta.signals = {Signal(20, kSignalLinked)};
        // Signal meshes move with their units: alpha's of floats, beta's of
        // whole units.
        alpha.signalTriangles = {{{1.5f, 2.5f, 3.5f}, {10.0f, 2.0f, 3.0f}, {1.0f, 20.0f, 3.0f}, 0}};
        beta.signalTriangles = {{{1.0f, 2.0f, 3.0f}, {10.0f, 2.0f, 3.0f}, {1.0f, 20.0f, 3.0f}, 0}};
        beta.packedSignalMesh = true;
        kit.units = {alpha, beta, Unit("delta", 4)};
    }

    // Expects the unit's bytes to be `before` with every moved field moved
    // by d and nothing else changed.
    static void ExpectMovedBy(const UnitDesc& desc, const std::vector<uint8_t>& before, const void* after,
                              const Vector& d) {
        const UnitFile file = UNIT_Build(desc);
        std::vector<uint8_t> expected = before;
        const int32_t whole[3] = {int32_t(lrintf(d.x)), int32_t(lrintf(d.y)), int32_t(lrintf(d.z))};
        for (const UnitMovedField& field : file.moved) {
            uint8_t* at = expected.data() + field.offset;
            if (field.kind == UNITMOVED_SHORT3) {
                for (int c = 0; c < 3; ++c) {
                    int16_t v;
                    memcpy(&v, at + 2 * c, 2);
                    v = int16_t(v + whole[c]);
                    memcpy(at + 2 * c, &v, 2);
                }
                continue;
            }
            float v[3];
            memcpy(v, at, sizeof v);
            if (field.kind == UNITMOVED_HEIGHT) {
                if (std::fabs(v[0]) != kUnitHeightNone) v[0] += d.z;
                memcpy(at, v, 4);
                continue;
            }
            v[0] += d.x;
            v[1] += d.y;
            v[2] += d.z;
            memcpy(at, v, sizeof v);
        }
        const uint8_t* actual = static_cast<const uint8_t*>(after);
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(actual[i], expected[i]) << "byte " << i << " of " << desc.name;
    }

    UnitDesc alpha;
    UnitDesc beta;
};

TEST_F(EnterUnitsTest, TheEnteredUnitBecomesTheOriginAndItsLinkedNeighbourIsAligned) {
    Open();
    StreamUnit* a = STREAM_EnterUnit("alpha", &g_gameTracker);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->state, UNITSTATE_LOADED);
    EXPECT_NE(a->flags & UNITFLAG_ENTERED, 0);
    EXPECT_EQ(g_gameTracker.currentUnitId, 1);
    const Vector& origin = a->data->geometry->origin->origin;
    EXPECT_EQ(origin.x, 0.0f);
    EXPECT_EQ(origin.y, 0.0f);
    EXPECT_EQ(origin.z, 0.0f);
    EXPECT_EQ(a->data->height, 300.0f);  // 300 + 50 at load, - 50 on entering

    // beta is requested through the linked portal; the component exit and the
    // unlinked portal are not.
    StreamUnit* b = STREAM_FindUnitByName("beta");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(LiveSlots(), 2);
    PumpUntilIdle();
    ASSERT_EQ(b->state, UNITSTATE_LOADED);
    const StreamPortal& p = a->data->geometry->portals[0];
    const StreamPortal& q = b->data->geometry->portals[0];
    EXPECT_EQ(q.boxMin.x, p.boxMin.x);
    EXPECT_EQ(q.boxMin.y, p.boxMin.y);
    EXPECT_EQ(q.boxMin.z, p.boxMin.z);
    EXPECT_EQ(p.destSlot, b);
    EXPECT_EQ(q.destSlot, a);
    EXPECT_EQ(STREAM_FindUnitByName("comp_exit1"), nullptr);
    EXPECT_EQ(STREAM_FindUnitByName("gamma"), nullptr);
    EXPECT_EQ(b->flags & UNITFLAG_LOADED_CURRENT, 0);
}

TEST_F(EnterUnitsTest, ANeighbourAlreadyAlignedIsNotMoved) {
    beta.origin = {};
    beta.height = 10.0f;                              // kept as it is: the origin lies at height 0
    beta.portals[0].position = {100.0f, 0.0f, 0.0f};  // where alpha's portal lies once alpha is the origin
    kit.units[1] = beta;
    Open();
    STREAM_EnterUnit("alpha", &g_gameTracker);
    PumpUntilIdle();
    StreamUnit* b = STREAM_FindUnit(2);
    ASSERT_NE(b, nullptr);
    // Every byte of beta as built, but for the words loading fills in (the
    // signal mesh's node boxes among them).
    UnitFile file = UNIT_Build(beta);
    std::vector<uint8_t> expected = file.Section().data;
    std::vector<uint8_t> actual = Bytes(b->data, file.sectionSize);
    ASSERT_NE(file.signalMesh, 0u);
    std::vector<uint32_t> filled = {file.portals + uint32_t(offsetof(StreamPortal, destSlot)),
                                    file.signals + uint32_t(offsetof(StreamSignal, portalIndex)),
                                    file.signalMesh + uint32_t(offsetof(CollisionMesh, nodeBoxes))};
    for (const ResourceRelocation& r : file.Section().relocations) filled.push_back(r.offset);
    for (uint32_t at : filled) {
        memset(&expected[at], 0, 4);
        memset(&actual[at], 0, 4);
    }
    EXPECT_EQ(actual, expected);
}

TEST_F(EnterUnitsTest, EnteringTheNeighbourMovesTheOtherUnitByExactlyItsMovedFields) {
    Open();
    StreamUnit* a = STREAM_EnterUnit("alpha", &g_gameTracker);
    PumpUntilIdle();
    StreamUnit* b = STREAM_FindUnit(2);
    ASSERT_NE(b, nullptr);
    StreamUnit* d = STREAM_RequestUnit("delta");
    PumpUntilIdle();
    Instance& statue = *Bare(1, Vector(3.0f, 4.0f, 5.0f));

    // Beta goes to the origin; alpha then meets beta's portal where it lies.
    const Vector betaOrigin = b->data->geometry->origin->origin;
    const Vector q = b->data->geometry->portals[0].boxMin;
    const Vector p = a->data->geometry->portals[0].boxMin;
    const Vector movedQ(q.x + -betaOrigin.x, q.y + -betaOrigin.y, q.z + -betaOrigin.z);
    const Vector shift(movedQ.x - p.x, movedQ.y - p.y, movedQ.z - p.z);
    const std::vector<uint8_t> before = Bytes(a->data, UNIT_Build(alpha).sectionSize);
    const std::vector<uint8_t> beforeBeta = Bytes(b->data, UNIT_Build(beta).sectionSize);

    EXPECT_EQ(STREAM_EnterUnit("beta", &g_gameTracker), b);
    EXPECT_EQ(g_gameTracker.currentUnitId, 2);
    EXPECT_EQ(b->data->geometry->origin->origin.x, 0.0f);
    ExpectMovedBy(alpha, before, a->data, shift);
    ExpectMovedBy(beta, beforeBeta, b->data, Vector(-betaOrigin.x, -betaOrigin.y, -betaOrigin.z));
    EXPECT_EQ(statue.position.x, 3.0f + shift.x);
    EXPECT_EQ(statue.position.y, 4.0f + shift.y);
    EXPECT_EQ(statue.position.z, 5.0f + shift.z);

    // delta is reached by neither and went; alpha stays.
    EXPECT_EQ(d->state, UNITSTATE_DUMPED);
    EXPECT_EQ(a->state, UNITSTATE_LOADED);
    STREAM_FlushPendingReleases();
    EXPECT_EQ(d->state, UNITSTATE_FREE);
}

TEST_F(EnterUnitsTest, AHeightOfNoneKeepsThroughAnyMove) {
    kit.units[0].height = 0.0f;
    kit.units[0].flags = 0;
    Open();
    StreamUnit* a = STREAM_EnterUnit("alpha", &g_gameTracker);
    STREAM_MoveUnit(a, Vector(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(a->data->height, -kUnitHeightNone);
}

TEST_F(EnterUnitsTest, ThePlayerChangingUnitEntersItAndTakesItsCameraSettings) {
    beta.settings = true;
    beta.cameraSettingsId = 77;
    beta.cameraSettingsValue = 1;
    beta.extraSections = {CAMKIT_Section(77, CAMKIT_SteadyFollow())};
    kit.units[1] = beta;
    Open();
    STREAM_EnterUnit("alpha", &g_gameTracker);
    PumpUntilIdle();
    g_gameTracker.playerInstance = Bare(2);

    STREAM_ChangePlayerUnit();
    EXPECT_EQ(g_gameTracker.currentUnitId, 2);
    EXPECT_EQ(STREAM_FindUnit(2)->data->geometry->origin->origin.y, 0.0f);
    ASSERT_NE(g_cameraSettings.baseRecord, nullptr);
    EXPECT_EQ(g_cameraSettings.baseRecord->dataId, 77u);
    EXPECT_EQ(g_cameraSettings.baseOwner, STREAM_FindUnit(2)->data->settings.Get());
}

}  // namespace

namespace {

using namespace worldtest;

using DemoWorldTest = WorldTest;

// The demo data is what the engine reads: its two units join, and entering
// either loads the other with both units' objects.
TEST_F(DemoWorldTest, TheDemoUnitsJoinAtTheirPortal) {
    kit = DEMO_World();
    Open();
    StreamUnit* hall = STREAM_EnterUnit("demo_hall", &g_gameTracker);
    PumpUntilIdle();
    StreamUnit* yard = STREAM_FindUnitByName("demo_yard");
    ASSERT_NE(yard, nullptr);
    ASSERT_EQ(yard->state, UNITSTATE_LOADED);
    EXPECT_EQ(hall->data->geometry->portals[0].destSlot, yard);
    EXPECT_EQ(yard->data->geometry->portals[0].boxMin.x, 500.0f);
    for (int32_t id : {1, 2, 3}) EXPECT_EQ(Tracked(id)->state, OBJSTATE_LOADED) << id;
    STREAM_EnterUnit("demo_yard", &g_gameTracker);
    EXPECT_EQ(hall->data->geometry->portals[0].boxMin.x, 0.0f);
    EXPECT_EQ(hall->state, UNITSTATE_LOADED);
}

// The hall's floor is dry in the west and wet ground (material 10) in its
// east end, where the heroine's feet print on their own.
TEST_F(DemoWorldTest, TheHallFloorHasDryAndWetGround) {
    kit = DEMO_World();
    Open();
    PHYS_CreateGameWorld();
    StreamUnit* hall = STREAM_EnterUnit("demo_hall", &g_gameTracker);
    PumpUntilIdle();
    ASSERT_EQ(hall->state, UNITSTATE_LOADED);
    struct Case {
        float x, y;
        uint8_t material;
    };
    const Case cases[] = {{400.0f, 0.0f, 0}, {650.0f, -300.0f, 0}, {750.0f, 0.0f, 10}, {950.0f, 250.0f, 10}};
    // Entering may have moved the hall: its floor lies at its mesh's origin.
    const GeometryGroup* floor = STREAM_FindGeometryGroup(hall, 1);
    ASSERT_NE(floor, nullptr);
    const Vector at = floor->physicsLink->origin;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        ProbeResult probe{};
        probe.start = Vector(at.x + c.x, at.y + c.y, at.z + 100.0f);
        probe.end = Vector(at.x + c.x, at.y + c.y, at.z - 100.0f);
        PHYS_LineProbe(0x3, &probe, nullptr);
        EXPECT_EQ(probe.kind, kProbeHitTerrain);
        EXPECT_EQ(probe.material, c.material);
    }
    PHYS_DestroyGameWorld();
}

// The yard's pool: its floor dug 300 deep over x 500 to 800 and y -150 to
// 150 (between whole cells of the floor grid too), the floor whole around
// it, its rim a closed ledge and the box of its water both the pool's
// intro's, the box after the rim (the volume holds the last it binds).
TEST_F(DemoWorldTest, TheYardsPoolIsDugIntoItsFloorAndItsRimIsALedge) {
    kit = DEMO_World();
    Open();
    PHYS_CreateGameWorld();
    StreamUnit* yard = STREAM_EnterUnit("demo_yard", &g_gameTracker);
    PumpUntilIdle();
    ASSERT_EQ(yard->state, UNITSTATE_LOADED);
    const GeometryGroup* floor = STREAM_FindGeometryGroup(yard, 1);
    ASSERT_NE(floor, nullptr);
    const Vector at = floor->physicsLink->origin;
    const struct {
        float x, y, z;
    } cases[] = {{650, 0, -300}, {510, -140, -300}, {790, 140, -300}, {490, 0, 0},
                 {810, 0, 0},    {650, -160, 0},    {650, 160, 0},    {400, -300, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        ProbeResult probe{};
        probe.start = Vector(at.x + c.x, at.y + c.y, at.z + 100.0f);
        probe.end = Vector(at.x + c.x, at.y + c.y, at.z - 400.0f);
        PHYS_LineProbe(0x3, &probe, nullptr);
        EXPECT_EQ(probe.kind, kProbeHitTerrain);
        EXPECT_NEAR(probe.end.z - at.z, c.z, 0.01f);
    }
    PHYS_DestroyGameWorld();
    const StreamUnitData* data = yard->data;
    int32_t rims = 0, boxes = 0;
    for (int32_t i = 0; i < data->markupCount; ++i) {
        const MarkupRecord& r = data->markup.Get()[i];
        // The rim lies at floor height (the block's ledge stands above it).
        if (r.flags & 0x40000000 && r.ownerIntroId == 76 && r.position[2] == 0.0f) {
            ++rims;
            EXPECT_EQ(boxes, 0) << "the rim after the water's box";
            ASSERT_NE(r.polyline.Get(), nullptr);
            EXPECT_EQ(r.polyline.Get()->count, 4u);
            EXPECT_TRUE(r.flags & 0x4) << "closed round the hole";
            // Each edge's normal (its direction turned a quarter clockwise)
            // points from its middle toward the water's middle, where she
            // hangs from it.
            const Vector* p = MARKUP_PolylinePoints(const_cast<MarkupPolyline*>(r.polyline.Get()));
            const float cx = 0.25f * (p[0].x + p[1].x + p[2].x + p[3].x);
            const float cy = 0.25f * (p[0].y + p[1].y + p[2].y + p[3].y);
            for (uint32_t e = 0; e < 4; ++e) {
                const Vector& a = p[e];
                const Vector& b = p[(e + 1) % 4];
                const float nx = b.y - a.y, ny = -(b.x - a.x);
                EXPECT_GT(nx * (cx - 0.5f * (a.x + b.x)) + ny * (cy - 0.5f * (a.y + b.y)), 0.0f) << "edge " << e;
            }
        }
        if (r.flags & 0x100000 && r.ownerIntroId == 76) {
            ++boxes;
            EXPECT_EQ(r.polyline.Get(), nullptr);
            EXPECT_EQ(r.boxOffsets[5] - r.boxOffsets[2], 300) << "from the bottom up to the rim";
        }
    }
    EXPECT_EQ(rims, 1);
    EXPECT_EQ(boxes, 1);
}

// The yard's block: solid from the floor to 240 over its footprint, the
// floor around it; a probe from the north meets its north face. Its top
// north edge is one open ledge of the unit's whose normal (its direction
// turned a quarter clockwise) points north, away from the block, where she
// hangs; a ladder stands on its west face, its first point the top, its
// normal pointing west.
TEST_F(DemoWorldTest, TheYardsBlockHasALedgeOnItsNorthEdgeAndALadderOnItsWestFace) {
    kit = DEMO_World();
    Open();
    PHYS_CreateGameWorld();
    StreamUnit* yard = STREAM_EnterUnit("demo_yard", &g_gameTracker);
    PumpUntilIdle();
    ASSERT_EQ(yard->state, UNITSTATE_LOADED);
    const GeometryGroup* floor = STREAM_FindGeometryGroup(yard, 1);
    ASSERT_NE(floor, nullptr);
    const Vector at = floor->physicsLink->origin;
    const float midX = 0.5f * (kDemoBlockX0 + kDemoBlockX1), midY = 0.5f * (kDemoBlockY0 + kDemoBlockY1);
    const struct {
        float x, y, z;
    } down[] = {{midX, midY, 240}, {kDemoBlockX0 + 5, kDemoBlockY1 - 5, 240}, {midX, kDemoBlockY1 + 10, 0},
                {kDemoBlockX0 - 10, midY, 0}, {kDemoBlockX1 + 10, midY, 0}};
    for (const auto& c : down) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        ProbeResult probe{};
        probe.start = Vector(at.x + c.x, at.y + c.y, at.z + 400.0f);
        probe.end = Vector(at.x + c.x, at.y + c.y, at.z - 100.0f);
        PHYS_LineProbe(0x3, &probe, nullptr);
        EXPECT_EQ(probe.kind, kProbeHitTerrain);
        EXPECT_NEAR(probe.end.z - at.z, c.z, 0.01f);
    }
    ProbeResult across{};
    across.start = Vector(at.x + midX, at.y + 0.0f, at.z + 120.0f);
    across.end = Vector(at.x + midX, at.y - 400.0f, at.z + 120.0f);
    PHYS_LineProbe(0x3, &across, nullptr);
    EXPECT_EQ(across.kind, kProbeHitTerrain);
    EXPECT_NEAR(across.end.y - at.y, kDemoBlockY1, 0.01f);
    PHYS_DestroyGameWorld();

    const StreamUnitData* data = yard->data;
    int32_t ledges = 0, ladders = 0;
    for (int32_t i = 0; i < data->markupCount; ++i) {
        const MarkupRecord& r = data->markup.Get()[i];
        const MarkupPolyline* line = r.polyline.Get();
        if (!line || r.ownerIntroId != 0) continue;
        const Vector* p = MARKUP_PolylinePoints(const_cast<MarkupPolyline*>(line));
        if (r.flags & 0x40000000 && p[0].z == kDemoBlockTop) {
            ++ledges;
            EXPECT_FALSE(r.flags & 0x4) << "an open edge";
            ASSERT_EQ(line->count, 2u);
            for (uint32_t k = 0; k < 2; ++k) {
                EXPECT_EQ(p[k].y, kDemoBlockY1);
                EXPECT_TRUE(p[k].x == kDemoBlockX0 || p[k].x == kDemoBlockX1);
            }
            const float nx = p[1].y - p[0].y, ny = -(p[1].x - p[0].x);
            EXPECT_EQ(nx, 0.0f);
            EXPECT_GT(ny, 0.0f) << "its normal points north, off the block";
        }
        if (r.flags & 0x400000) {
            ++ladders;
            // A ladder has a third point, across it from the second: the
            // width, and with the first two the normal.
            ASSERT_EQ(line->count, 3u);
            EXPECT_EQ(p[0].z, kDemoBlockTop) << "the first point is the top";
            EXPECT_EQ(p[1].z, 0.0f);
            EXPECT_EQ(p[2].z, 0.0f);
            for (uint32_t k = 0; k < 3; ++k) {
                EXPECT_EQ(p[k].x, kDemoBlockX0);
                EXPECT_GE(p[k].y, kDemoBlockY0);
                EXPECT_LE(p[k].y, kDemoBlockY1);
            }
            // (p2 - p1) x (p0 - p1): with the width along -y and the height
            // along +z, it points along -x, off the west face.
            const float ay = p[2].y - p[1].y, az = p[2].z - p[1].z, by = p[0].y - p[1].y, bz = p[0].z - p[1].z;
            const float ax = p[2].x - p[1].x, bx = p[0].x - p[1].x;
            const float nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
            EXPECT_LT(nx, 0.0f) << "its normal points west, off the block";
            EXPECT_EQ(ny, 0.0f);
            EXPECT_EQ(nz, 0.0f);
        }
    }
    EXPECT_EQ(ledges, 1);
    EXPECT_EQ(ladders, 1);
}

}  // namespace
