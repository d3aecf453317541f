// Mesh burns: the burn spreads from its seed, emits only when asked, ends by
// its type or its end parts; the front emission; sparkle trails and their
// four slots; the rows checked as their object loads.
#include <gtest/gtest.h>

#include <cstring>

#include "camera/camera.h"
#include "core/memory/allocator.h"
#include "fx/mesh_burn.h"
#include "platform/pc/fatal_error.h"
#include "tests/fx/fx_mesh.h"
#include "tests/fx/fx_rows.h"
#include "tests/fx/fx_test_kit.h"
#include "tests/world/units/world_test_kit.h"
#include "tools/fx/mesh_burn_writer.h"
#include "world/units/object_tracker.h"

namespace {

// Burns a small strip mesh and follows one byte per vertex as it falls from 127 toward 0. A test
// writes a row with PutRow, starts the burn from it and steps it with FX_UpdateMeshBurn; the host
// instance carries the bytes, the burn type and the look left behind at the end. The same fixture
// drives the particle sets and sparkle trails directly. A second fixture further down loads a
// whole object file to check its rows.
class MeshBurnTest : public FxTest {
protected:
    // The strip has 8 vertices in four columns 100 apart, the even ones at y 0 and the odd ones at
    // y 100, forming 6 triangles. Block 9 gets two rows, and only row 0 is filled here.
    MeshBurnTest() : rows({0, 0, 0, 0, 0, 0, 0, 0, 0, 2}), mesh(FX_StripMesh(3)) {
        rows.GiveSegments({Vector(0.0f, 0.0f, 0.0f)});
        mesh.Attach(&rows.model);
        host().position = Vector(0.0f, 0.0f, 0.0f);
        PutRow(0, KitMeshBurnRow{});
    }
    // Several tests finish with a burn still running, whose bytes the host holds. A test that
    // frees them itself must also clear the pointer, or they would be freed twice.
    ~MeshBurnTest() override { MEM_Free(host().ownedBuffer); }
    Instance& host() { return rows.host; }
    // Replaces the whole row, so fields a test leaves alone take the defaults of KitMeshBurnRow
    // and not the values of an earlier row.
    void PutRow(int32_t index, const KitMeshBurnRow& row) {
        const KitRawRow raw = FXKIT_MeshBurnRow(row);
        std::memcpy(rows.Row(9, index), raw.bytes.data(), raw.bytes.size());
    }
    // The cast keeps a null result null, so a refused start can be compared with nullptr.
    MeshBurn* Start(int32_t row = 0) {
        return static_cast<MeshBurn*>(FX_StartMeshBurn(&host(), &rows.object, row));
    }
    const uint8_t* Bytes() { return static_cast<const uint8_t*>(host().ownedBuffer); }
    // Runs the burn until it ends (at most `frames`); answers the frames run.
    int32_t RunToEnd(MeshBurn* burn, int32_t frames = 50) {
        // Dead is tested before a pass is run, so the answer counts the pass that ended the burn.
        // A burn that ends in the very last pass also answers `frames`.
        for (int32_t f = 0; f < frames; ++f) {
            if (burn->Dead()) return f;
            FX_UpdateMeshBurn(burn, &m);
        }
        return frames;
    }

    FxRowObject rows;
    FxMesh mesh;
};

TEST_F(MeshBurnTest, TheBurnSpreadsFromItsSeedAndLeavesOtherTrianglesAlone) {
    KitMeshBurnRow row;
    row.selector = 0;  // the first vertex of segment 0: vertex 0
    row.seedValue = 64;
    row.rate = 1;
    row.threshold = 64;
    row.burnColour[0] = 9;
    PutRow(0, row);
    MeshBurn* burn = Start();
    ASSERT_NE(burn, nullptr);
    EXPECT_EQ(host().vertexByteCount, 8);
    EXPECT_EQ(host().burnType, 10);
    EXPECT_EQ(host().burnColour[0], 9);
    EXPECT_EQ(burn->batch, 6);  // a batch of 0 takes every triangle
    EXPECT_EQ(burn->sparkSet, nullptr);  // emission 0: no sets
    // Vertex 0 was seeded at 64, which meets the threshold of 64, so its triangle burns by the
    // rate of 1: 64 becomes 63, and corners 1 and 2 go from 127 to 126. The top bit is set on the
    // three changed bytes. Triangle (1, 2, 3) had no corner low enough and stays whole.
    FX_UpdateMeshBurn(burn, &m);
    // Only triangle (0, 1, 2) holds a corner at the threshold.
    const uint8_t expected[8] = {0x80 | 63, 0x80 | 126, 0x80 | 126, 127, 127, 127, 127, 127};
    EXPECT_EQ(std::memcmp(Bytes(), expected, 8), 0);
    EXPECT_FALSE(burn->Dead());
}

TEST_F(MeshBurnTest, AStartIsRefusedWhereThereIsNothingToBurn) {
    EXPECT_NE(Start(0), nullptr);
    EXPECT_EQ(Start(0), nullptr) << "already burning";
    MEM_Free(host().ownedBuffer);
    // Cleared along with the free because the destructor frees this pointer again, and because the
    // last check reads null as proof that the refused starts left no bytes behind.
    host().ownedBuffer = nullptr;
    // The block has rows 0 and 1, so 2 is the first index past it.
    EXPECT_EQ(Start(2), nullptr) << "a row past the block";
    EXPECT_EQ(Start(-1), nullptr);
    FxMesh empty({{0, 0, 0, 0}}, {});
    empty.Attach(&rows.model);
    EXPECT_EQ(Start(0), nullptr) << "no triangles";
    EXPECT_EQ(host().ownedBuffer, nullptr);
}

TEST_F(MeshBurnTest, TheEndDependsOnTheBurnTypeAndTheEndParts) {
    struct Case {
        uint8_t type;
        int8_t endParts[4];
        uint8_t drawState;
        float fade;
        bool hidden;
        bool colourCleared;
        uint32_t partMask;
    };
    // The last row shows end parts taking the place of the type's ending: type 1 alone hides the
    // instance, but with parts it stays visible and only the parts are masked. Parts count from 1,
    // so 3 sets bit 2 and 32 sets bit 31, giving 0x80000004; -1 and 33 set nothing.
    const Case cases[] = {
        {1, {-1, -1, -1, -1}, 0, 1.0f, true, false, 0},    {2, {-1, -1, -1, -1}, 4, 0.5f, false, true, 0},
        {10, {-1, -1, -1, -1}, 0, 0.0f, false, false, 0},  {16, {-1, -1, -1, -1}, 2, 0.5f, false, false, 0},
        {18, {-1, -1, -1, -1}, 6, 0.5f, false, false, 0},  {20, {-1, -1, -1, -1}, 5, 0.5f, false, false, 0},
        {22, {-1, -1, -1, -1}, 4, 0.5f, false, false, 0},  {1, {3, -1, 33, 32}, 0, 0.0f, false, false, 0x80000004u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        KitMeshBurnRow row;
        row.burnType = c.type;
        row.selector = 0;
        row.seedValue = 0;
        // With the threshold at 127 even untouched vertices are low enough to burn, and a rate of
        // 127 takes them to 0 in one pass.
        row.rate = 127;
        row.threshold = 127;
        row.burnColour[1] = 50;
        std::memcpy(row.endParts, c.endParts, 4);
        PutRow(0, row);
        host().filterMask2 = 0;
        // Assigning the whole word also drops the hidden flag that the type 1 case leaves on the
        // shared host.
        host().flags = INSTANCE_FLAG_FADING;
        MeshBurn* burn = Start();
        ASSERT_NE(burn, nullptr);
        EXPECT_EQ(host().flags & INSTANCE_FLAG_FADING, 0u) << "made visible to burn";
        // One pass burns everything, the next finds nothing to change.
        EXPECT_EQ(RunToEnd(burn), 2);
        EXPECT_EQ(host().drawState, c.drawState);
        // The loop does not reset fade, so the 0 expected for type 10 after the 0.5 of type 2 must
        // be written by the burn itself.
        EXPECT_EQ(host().fade, c.fade);
        EXPECT_EQ(host().maskFade, c.fade);
        EXPECT_EQ((host().flags & INSTANCE_FLAG_HIDDEN) != 0, c.hidden);
        EXPECT_EQ(host().burnColour[1], c.colourCleared ? 0 : 50);
        EXPECT_EQ(host().filterMask2, c.partMask);
        EXPECT_EQ(host().burnType, 0);
        EXPECT_EQ(host().ownedBuffer, nullptr) << "the bytes go with the burn";
        // Clears away the ended burn before the next case starts one on the same host.
        FX_PurgeDeadPrimitives();
        // Type 2 leaves draw state 4 and type 10 expects 0, so the state must not carry over
        // between cases.
        host().drawState = 0;
        std::memset(host().burnColour, 0, 3);
    }
}

TEST_F(MeshBurnTest, LiveParticlesKeepTheBurnGoingAfterItsLastChange) {
    KitMeshBurnRow row;
    row.selector = 0;
    // The rate takes two passes to burn a vertex out: 127 to 27, then to 0, since the value stops
    // there. That leaves a pass in between where sparks can be thrown.
    row.rate = 100;
    row.threshold = 127;
    row.emission = 2;
    row.lifetime = 3;
    PutRow(0, row);
    MeshBurn* burn = Start();
    ASSERT_NE(burn, nullptr);
    ASSERT_NE(burn->sparkSet, nullptr);
    EXPECT_EQ(burn->sparkSet->capacity, 256);
    EXPECT_EQ(burn->emission, 2);  // one frame a pass
    // The first pass leaves every vertex at 27, hot enough to throw sparks;
    // the second burns them out without any; the third changes nothing.
    FX_UpdateMeshBurn(burn, &m);
    // The two sets are summed, here and below, so the test does not depend on how the particles
    // are shared between them.
    const int32_t thrown = burn->sparkSet->liveCount + burn->smokeSet->liveCount;
    // Two from each triangle at the vertex after its second corner's run,
    // but for the last, whose next vertex is past the model's.
    EXPECT_EQ(thrown, 2 * 5);
    FX_UpdateMeshBurn(burn, &m);
    EXPECT_EQ(burn->sparkSet->liveCount + burn->smokeSet->liveCount, thrown);
    FX_UpdateMeshBurn(burn, &m);
    EXPECT_FALSE(burn->Dead()) << "particles still live";
    // The draw ages them: 255 / 3 a frame.
    for (int f = 0; f < 4; ++f) burn->Draw(nullptr);
    EXPECT_EQ(burn->sparkSet->liveCount + burn->smokeSet->liveCount, 0);
    // Drawing ages the particles but does not end the burn; it takes one more pass that finds
    // nothing to change and nothing alive.
    FX_UpdateMeshBurn(burn, &m);
    EXPECT_TRUE(burn->Dead());
}

TEST_F(MeshBurnTest, FrontEmissionLiesBetweenTheLevelsCrossings) {
    MeshBurn* burn = Start();
    ASSERT_NE(burn, nullptr);
    const int16_t drift[3] = {0, 0, 0};
    // The default row has no emission and so no sets; they are made here and handed to the burn.
    // Zero drift keeps the points where they are put.
    burn->sparkSet = FX_CreateParticleSet(256, 30, 0, 0, drift, 1);
    burn->smokeSet = FX_CreateParticleSet(256, 30, 0, 0, drift, 1);
    // An identity view fixes which way the camera lies, so the shift toward it is purely along z
    // and can be checked as -64.
    g_camera.viewToWorld = MATH_IdentityMatrix;
    const SpreadTriangle t{{0, 1, 2}, 0};  // (0,0), (0,100), (100,0)
    const auto live = [&] { return burn->sparkSet->liveCount + burn->smokeSet->liveCount; };
    const int32_t equal[3] = {24, 24, 24};
    FX_EmitBurnFront(t, &rows.model, 5, &host(), equal, 24, burn);
    EXPECT_EQ(live(), 0) << "all at the level";
    const int32_t above[3] = {30, 40, 50};
    FX_EmitBurnFront(t, &rows.model, 5, &host(), above, 24, burn);
    EXPECT_EQ(live(), 0) << "all above";
    // Corner 0 at 0, the others at 48: the front crosses both edges from
    // corner 0 halfway, at (0, 50) and (50, 0).
    const int32_t front[3] = {0, 48, 48};
    // The level 24 lies halfway between 0 and 48, hence the midpoints of the two 100-long edges.
    // All 20 points asked for are added, as the sets have room.
    FX_EmitBurnFront(t, &rows.model, 20, &host(), front, 24, burn);
    EXPECT_EQ(live(), 20);
    for (ParticleSet* set : {burn->sparkSet, burn->smokeSet})
        for (int32_t i = 0; i < set->capacity; ++i) {
            const ParticleSetPoint& p = set->points[i];
            // A point with alpha 0 is a free place. The loop goes over the whole capacity because
            // liveCount says how many points live, not where.
            if (!p.alpha) continue;
            EXPECT_NEAR(p.x + p.y, 50, 1) << "on the line from (0, 50) to (50, 0)";
            EXPECT_EQ(p.z, -64) << "moved toward the camera";
        }
}

// A set keeps its points in 16 bits about its origin (here an instance far
// from the world's): a point that does not fit about it is not added, and a
// point drifting out of the field goes out.
TEST_F(MeshBurnTest, ParticleSetPointsAreKeptOnlyWhereTheyFitAboutTheOrigin) {
    const int16_t drift[3] = {0, 0, 300};
    ParticleSet* set = FX_CreateParticleSet(8, 100, 0, 0, drift, 1);
    // At a million units a float still resolves sixteenths, so the half in the second case's
    // offset survives being added to the origin and taken off again.
    set->origin = Vector(1.0e6f, -1.0e6f, 50000.0f);
    const Vector& o = set->origin;
    struct Case {
        Vector offset;
        bool added;
        int16_t x, z;
    };
    // The cases lie around the int16_t range of -32768 to 32767: -32768.5 still fits as -32768,
    // while 40000 does not. The huge value and the NaN have no integer form, so they must be
    // refused before any conversion.
    const Case cases[] = {
        {Vector(10.0f, 20.0f, 30.0f), true, 10, 30},
        {Vector(-32768.5f, 0.0f, 32700.0f), true, -32768, 32700},
        {Vector(40000.0f, 0.0f, 0.0f), false, 0, 0},
        {Vector(0.0f, 0.0f, -1.0e20f), false, 0, 0},
        {Vector(std::nanf(""), 0.0f, 0.0f), false, 0, 0},
    };
    int32_t live = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset.x);
        // Read before the add, which moves the index on; afterwards it would no longer name the
        // new point.
        const int32_t at = set->writeIndex;
        EXPECT_EQ(FX_AddParticle(set, Vector(o.x + c.offset.x, o.y + c.offset.y, o.z + c.offset.z), 8), c.added);
        live += c.added;
        EXPECT_EQ(set->liveCount, live);
        if (!c.added) continue;
        EXPECT_EQ(set->points[at].x, c.x);
        EXPECT_EQ(set->points[at].z, c.z);
    }
    // One frame's drift of 300 up: the point at 32700 would leave the field.
    FX_DrawParticleSet(set, nullptr);
    EXPECT_EQ(set->liveCount, 1);
    EXPECT_EQ(set->points[0].z, 330);
    EXPECT_EQ(set->points[1].alpha, 0);
    // This set belongs to no burn, so the test has to free it.
    FX_FreeParticleSet(set);
}

TEST_F(MeshBurnTest, SetBurnVertexBySelector) {
    rows.GiveSegments({Vector(0.0f, 0.0f, 0.0f), Vector(300.0f, 100.0f, 0.0f)});
    mesh.Attach(&rows.model);
    // Vertices are placed relative to their segment: (300, 0) plus the segment's (300, 100) gives
    // (600, 100).
    mesh.vertices[6].segment = 1;  // (300, 0) moves with segment 1: at (600, 100)
    mesh.vertices[7].segment = 1;
    uint8_t bytes[8];
    std::memset(bytes, 127, 8);
    EXPECT_EQ(FX_SetBurnVertex(&host(), &rows.model, bytes, 1, 20, 0), 20);
    EXPECT_EQ(bytes[6], 20) << "the first vertex of segment 1";
    // The byte holds 20 from the call before; lowering it by 30 stops at 0 and does not wrap round
    // to a large value.
    EXPECT_EQ(FX_SetBurnVertex(&host(), &rows.model, bytes, 1, 0, 30), 0) << "lowered, not below 0";
    EXPECT_EQ(FX_SetBurnVertex(&host(), &rows.model, bytes, 5, 20, 0), -1) << "a segment without vertices";
    // Nearest to segment 1's place (300, 100): vertex 5 at (200, 100).
    EXPECT_EQ(FX_NearestVertexToSegment(&host(), 1, bytes, 7, &rows.model, 0), 7);
    EXPECT_EQ(bytes[5], 7);
}

TEST_F(MeshBurnTest, AFifthSparkleTrailIsRefusedAndAFullTrailTakesNoMorePoints) {
    // The four types fill the four mark slots in order, so type 2 is found in slot 1 and type 4 in
    // slot 3.
    for (int32_t type = 1; type <= 4; ++type) FX_AddSparkleTrailPoint(&host(), 0, type);
    FX_AddSparkleTrailPoint(&host(), 0, 2);  // joins the trail of type 2
    int32_t trails = 0;
    for (EffectPrimitive* p = g_effectPrimitives; p; p = p->next) trails += p->Kind() == FXK_SPARKLE_TRAIL;
    EXPECT_EQ(trails, 4);
    auto* second = static_cast<SparkleTrail*>(m.markSlots[1]);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->pointCount, 2);
    EXPECT_EQ(second->set->fadeStep, 255 / 20) << "type 2 lives 20 frames";
    FX_AddSparkleTrailPoint(&host(), 0, 5);
    trails = 0;
    for (EffectPrimitive* p = g_effectPrimitives; p; p = p->next) trails += p->Kind() == FXK_SPARKLE_TRAIL;
    EXPECT_EQ(trails, 4) << "no fifth";
    // Type 1 already has one point, so this asks for 601 in all; the count must stop at the
    // trail's capacity.
    for (int i = 0; i < 600; ++i) FX_AddSparkleTrailPoint(&host(), 0, 1);
    EXPECT_EQ(static_cast<SparkleTrail*>(m.markSlots[0])->pointCount, kSparkleTrailPoints);
    // Ending a trail frees its slot for a new one.
    FX_EndPrimitive(m.markSlots[3]);
    FX_PurgeDeadPrimitives();
    EXPECT_EQ(m.markSlots[3], nullptr);
    // Type 5, refused above while the slots were full, now gets the slot that type 4 gave up.
    FX_AddSparkleTrailPoint(&host(), 0, 5);
    EXPECT_NE(m.markSlots[3], nullptr);
}

// Rows are checked as their object loads.
class MeshBurnLoadTest : public worldtest::WorldTest {
public:
    // Puts the row into an object file, lists that object by id and name, and loads it from an
    // archive. Both files are added before the archive is opened, and tracking only asks for the
    // object: pumping until idle is what carries the load through, row checks included.
    void Load(const KitMeshBurnRow& row) {
        ObjectDesc o = worldtest::Object("torch", 1);
        KitEffectData effects;
        effects.blocks[9].push_back(FXKIT_MeshBurnRow(row));
        // The effect data is captured by value, so the callback holds its own copy when the object
        // file is built.
        o.effects = [effects](SectionBuilder& b) { return FXKIT_PutEffectData(b, effects); };
        ObjectFile file = OBJFILE_Build(o);
        std::vector<uint8_t> bytes;
        std::string error;
        file.Write(&bytes, &error);
        AddFile(WORLDKIT_DataName("PC-W", o.name), bytes);
        const std::string text = OBJNAMES_Build({{o.id, o.name}});
        AddFile("\\ZOVE\\PC-W\\objectlist.txt", std::vector<uint8_t>(text.begin(), text.end()));
        OpenArchive();
        OBJECT_Track(o.id);
        PumpUntilIdle();
    }
};

TEST_F(MeshBurnLoadTest, AWholeRowLoads) {
    KitMeshBurnRow good;
    good.model = 0;
    good.sparkTexture = 5;
    Load(good);
    const ObjectData* torch = OBJECT_GetLoadedData(1);
    ASSERT_NE(torch, nullptr);
    ASSERT_EQ(torch->effects->rowCounts[9], 1);
    // Read back from the loaded object, which shows the row arrived in block 9 with its model
    // index intact.
    EXPECT_EQ(FX_RowField<int8_t>(torch->effects->Block(9), BURNROW_MODEL), 0);
}

TEST_F(MeshBurnLoadTest, BadRowsEndTheLoadWithAMessageNamingTheObject) {
    struct Case {
        const char* what;
        void (*damage)(KitMeshBurnRow&);
        const char* message;
    };
    // Each entry spoils one field of a default row, so one rule is tried at a time. The object has
    // a single model, making 1 the first index past it; -1 is the one negative value the model
    // field may hold.
    const Case cases[] = {
        {"a model past the object's", [](KitMeshBurnRow& r) { r.model = 1; }, "names a model the object does not have"},
        {"a negative model other than -1", [](KitMeshBurnRow& r) { r.model = -2; }, "names a model the object does not have"},
        {"a negative batch", [](KitMeshBurnRow& r) { r.batch = -1; }, "has a negative batch"},
        {"a negative lifetime", [](KitMeshBurnRow& r) { r.lifetime = -5; }, "has a negative lifetime"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A bad row ends the process, so the load runs in a child process and the loop here can go
        // on to the next case. The text is matched as a regular expression against the child's
        // error output; these messages contain no characters special to one.
        EXPECT_EXIT(
            {
                KitMeshBurnRow row;
                c.damage(row);
                Load(row);
            },
            testing::ExitedWithCode(PC_FATAL_EXIT_CODE), std::string("Bad data in object torch: mesh burn row ") + c.message);
    }
}

}  // namespace
