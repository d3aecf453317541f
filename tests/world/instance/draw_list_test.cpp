// The instance draw list: what a unit's collection queues and marks drawn,
// the mirror codes over reflective ground and in water planes, and the model
// draws of each entry by level of detail, near-camera fade, fade style and
// special draw state.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "fx/player_overlay.h"
#include "core/trace/call_record.h"
#include "render/port/texture_anim.h"
#include "tests/world/instance/instance_test_kit.h"
#include "world/instance/draw_list.h"
#include "world/instance/lite_instance.h"
#include "world/units/light_format.h"

namespace {

using namespace instancetest;
using namespace worldtest;

// Each id is given to an object description in the fixture's constructor and passed to Load there
// to get the same object back, so both uses have to agree.
constexpr int32_t kBoxId = 1, kFadingId = 2, kDetailedId = 3, kHiddenFromListId = 4;

// One draw as the tests write it down.
struct Draw {
    // The fade as the draw call noted it, in 4096ths: an instance fade of 0.25 is written down as
    // 1024, and 0 is an opaque draw.
    int32_t fade;
    uint32_t flags;
    // Whether INSTANCE_FLAG2_MARKED_DRAW was set on the instance during the call. This and the
    // draw state have defaults so that an ordinary expected draw can be written as fade and flags
    // alone.
    bool marked = false;
    uint8_t drawState = 0;
};

// The vector comparisons in EXPECT_EQ need this, and it takes in all four fields: a draw with the
// right fade but a leftover mark or draw state fails the test.
bool operator==(const Draw& a, const Draw& b) {
    return a.fade == b.fade && a.flags == b.flags && a.marked == b.marked &&
           a.drawState == b.drawState;
}

// gtest finds this by its name and parameters and uses it to show the draws of a failed
// comparison. The draw state is cast to int because a uint8_t would be streamed as a character.
void PrintTo(const Draw& d, std::ostream* os) {
    *os << "{fade " << d.fade << ", flags 0x" << std::hex << d.flags << std::dec
        << (d.marked ? ", marked" : "") << ", state " << int(d.drawState) << "}";
}

// The model draws of the watched instance, with its state during each call,
// read from the calls the draw notes.
Instance* s_watched;
std::vector<Draw> s_draws;
// The tint during each draw, added together with the entry of s_draws, so the same index in both
// means the same draw.
std::vector<std::array<uint8_t, 3>> s_tints;

// Takes the lines that read as a model draw with both a fade and flags, and ignores other recorded
// calls. The state is copied here, during the call, because the draw code puts tint and draw state
// back afterwards. The line does not say which instance was drawn, so each draw is credited to
// s_watched; a test should have just that instance in the list.
void NoteDraw(const char* line) {
    int fade = 0;
    unsigned flags = 0;
    if (!s_watched || sscanf(line, "GFX_DrawInstanceModel %d 0x%x", &fade, &flags) != 2) return;
    s_draws.push_back({fade, flags, (s_watched->flags2 & INSTANCE_FLAG2_MARKED_DRAW) != 0, s_watched->drawState});
    s_tints.push_back({s_watched->tint[0], s_watched->tint[1], s_watched->tint[2]});
}

// Starts a new record for one instance. It replaces the current recorder, so a test that needs a
// second one as well has to install its own after this call.
void WatchDraws(Instance* instance) {
    s_watched = instance;
    s_draws.clear();
    s_tints.clear();
    g_callRecorder = NoteDraw;
}

std::vector<Draw> Drawn() {
    return s_draws;
}

// A scroll list of two entries over two floats, for the texture animation
// every drawn instance advances.
struct ScrollFixture {
    TextureScrollList list{};
    TextureScrollEntry second{};
    // The targets start at -1, which a scroll position kept as a fraction of a turn does not
    // reach, so a target that was left alone can be told from one that was written.
    float targets[2] = {-1.0f, -1.0f};
};
ScrollFixture s_scroll;

// Static, so the level record's 32-bit slots can hold its address.
UnitWaterPlane s_water;
StreamUnitData s_unitData;

// Builds a world with four variants of one box, a camera with simple axis limits and a unit 1
// without water. Tests place instances with At, then either collect the unit and inspect
// g_drawList, or send one hand-made entry through INSTANCE_DrawList with DrawOne and compare the
// recorded draws.
class InstanceDrawListTest : public InstanceTest {
public:
    InstanceDrawListTest() {
        LITE_InitPool();
        ObjectDesc box = Object("box", kBoxId);
        box.flags2 = kObjectNoAnimations;
        // Set before the copies are taken, so all four objects share this radius. The view cases
        // count on it: a centre may lie up to 50 outside a limit and still be seen.
        box.boundingRadius = 50.0f;
        ObjectDesc fading = box;
        fading.name = "fading";
        fading.id = kFadingId;
        fading.flags2 |= kObjectFadesNearCamera;
        ObjectDesc detailed = box;
        detailed.name = "detailed";
        detailed.id = kDetailedId;
        detailed.modelCount = 3;
        detailed.shadowByte = 1;  // objects with a shadow choose their model by distance
        // With these distances a camera 1500 away should choose model 1 and one 2500 away model 2;
        // nearer than 1000, model 0 stays.
        detailed.detailModels[0] = 1;
        detailed.detailModels[1] = 2;
        detailed.detailDistances[0] = 1000;
        detailed.detailDistances[1] = 2000;
        ObjectDesc hidden = box;
        hidden.name = "hidden";
        hidden.id = kHiddenFromListId;
        // Keeps its instances out of the list but not from being marked drawn; the collection test
        // checks both halves.
        hidden.flags = kObjectNeverQueued;
        kit.objects = {box, fading, detailed, hidden};
        Open();
        boxes = Load(kBoxId);
        fadings = Load(kFadingId);
        detaileds = Load(kDetailedId);
        hiddens = Load(kHiddenFromListId);
        // The view: what lies at x, y, z >= 0 and x below the far distance
        // is inside.
        g_camera.frustumA = MATH_IdentityMatrix;
        // As an identity this matrix repeats the x and y limits of the first and rejects nothing
        // more, until a test gives it a translation.
        g_camera.frustumB = MATH_IdentityMatrix;
        g_camera.farDistance = 100000.0f;
        // At 512 the scaled distance used for fading and detail equals the real one. A projection
        // of 1024 halves it, so 1600 units count as 800.
        g_camera.projectionDistance = 512.0f;
        // Without water no entry gets a mirror code from the plane. Tests that want a reflection
        // set a height themselves.
        s_water.height = kWaterHeightNone;
        s_unitData = StreamUnitData{};
        s_unitData.waterPlane = &s_water;
        slot.unitId = 1;
        slot.data = &s_unitData;
    }
    ~InstanceDrawListTest() override {
        // The queued instances die with this world.
        INSTANCE_ResetDrawList();
        // These are globals that outlive the fixture. Left set, the recorder would go on reading
        // an instance of a world that is gone.
        s_watched = nullptr;
        g_callRecorder = nullptr;
        // Done here as well as in the player's test, so that the overlay is also released when
        // that test stops early at a failed ASSERT.
        FX_FreeEffectBuffers(&g_playerOverlay);
    }

    // Sets the first segment's matrix by hand, since these tests run no matrix update after the
    // birth. Position and matrix then agree whichever of them the code under test reads.
    Instance* At(ObjectData* object, float x, float y, float z) {
        Instance* i = Born(object, Vector(x, y, z));
        i->matrices[0].SetTranslation(i->position);
        return i;
    }
    // Writes the entry straight into the list, past the view test and the mirror choice of
    // INSTANCE_AddToDrawList, so a draw test decides the mirror code itself. It does not check the
    // capacity; the list should have been reset first.
    void Queue(Instance* i, int16_t mirrorCode = -1) {
        g_drawList[g_gameTracker.drawListCount++] = {i, 0, mirrorCode, 0.0f};
    }
    // Draws a list holding just this instance and returns what was recorded. The recorder is on
    // for INSTANCE_DrawList alone, and s_tints keeps the matching tints for the caller until the
    // next WatchDraws.
    std::vector<Draw> DrawOne(Instance* i, int16_t mirrorCode = -1) {
        INSTANCE_ResetDrawList();
        Queue(i, mirrorCode);
        WatchDraws(i);
        INSTANCE_DrawList();
        g_callRecorder = nullptr;
        return Drawn();
    }

    ObjectData* boxes = nullptr;
    ObjectData* fadings = nullptr;
    ObjectData* detaileds = nullptr;
    ObjectData* hiddens = nullptr;
    StreamUnit slot{};
};

// Being queued and being marked drawn are separate results. The unlisted and notQueued instances
// are in view and get the mark without an entry, while those behind the view, hidden or in unit 2
// get neither.
TEST_F(InstanceDrawListTest, TheUnitQueuesItsVisibleInstancesAndMarksThemDrawn) {
    Instance* seen = At(boxes, 100.0f, 100.0f, 100.0f);
    Instance* behind = At(boxes, -500.0f, 100.0f, 100.0f);
    Instance* hidden = At(boxes, 100.0f, 100.0f, 100.0f);
    hidden->flags |= INSTANCE_FLAG_HIDDEN;
    Instance* elsewhere = At(boxes, 100.0f, 100.0f, 100.0f);
    INSTANCE_SetUnit(elsewhere, 2);
    Instance* unlisted = At(hiddens, 100.0f, 100.0f, 100.0f);
    Instance* notQueued = At(boxes, 100.0f, 100.0f, 100.0f);
    notQueued->flags2 |= INSTANCE_FLAG2_NOT_QUEUED;
    Instance* still = At(boxes, 100.0f, 100.0f, 100.0f);
    still->flags |= INSTANCE_FLAG_NO_TEXTURE_ANIM;
    Instance* lite = INSTANCE_BirthLite(1, Vector(10.0f, 10.0f, 10.0f), Vector(0.0f, 0.0f, 0.0f), boxes, 0, 0, 1);
    ASSERT_NE(lite, nullptr);
    behind->flags |= INSTANCE_FLAG_DRAWN;  // left from the last frame
    // Every model of the box scrolls the two floats at rates 0.25 and 0.5.
    s_scroll.list.count = 2;
    s_scroll.list.first = {&s_scroll.second, 0.25f, 0, 0, &s_scroll.targets[0]};
    s_scroll.second = {nullptr, 0.5f, 0, 0, &s_scroll.targets[1]};
    for (int16_t m = 0; m < boxes->modelCount; ++m)
        const_cast<ObjectModel*>(OBJECT_GetModel(boxes, m))->textureScroll = &s_scroll.list;
    // One second is 122880 ticks. The test sets the clock back to 0 at its end because the tracker
    // is global.
    g_gameTracker.timeTicks = 122880 * 3;  // 3 s

    INSTANCE_ResetDrawList();
    // Checked before the collection, so the cleared mark is known to come from the reset. This
    // instance was not in the list, so the reset has to reach further than the old entries.
    EXPECT_FALSE(behind->flags & INSTANCE_FLAG_DRAWN);
    STREAM_CollectUnitInstances(&slot);

    std::vector<Instance*> queued;
    for (int32_t i = 0; i < g_gameTracker.drawListCount; ++i) {
        queued.push_back(g_drawList[i].instance);
        EXPECT_EQ(g_drawList[i].code, 0);
        EXPECT_EQ(g_drawList[i].mirrorCode, -1);
    }
    // Newest first, full instances before light-weight ones.
    EXPECT_EQ(queued, (std::vector<Instance*>{still, seen, lite}));
    for (Instance* i : {seen, unlisted, notQueued, still, lite}) EXPECT_TRUE(i->flags & INSTANCE_FLAG_DRAWN);
    for (Instance* i : {behind, hidden, elsewhere}) EXPECT_FALSE(i->flags & INSTANCE_FLAG_DRAWN);
    // Drawn instances advance their model's texture animations: 3 s at
    // 0.25 and 0.5 turns a second.
    EXPECT_FLOAT_EQ(s_scroll.targets[0], 0.75f);
    // Three seconds at 0.5 make 1.5 turns, of which the fraction 0.5 is kept; the first entry's
    // 0.75 has not yet wrapped.
    EXPECT_FLOAT_EQ(s_scroll.targets[1], 0.5f);
    // The one that asks not to leaves them alone.
    s_scroll.targets[0] = -1.0f;
    INSTANCE_ResetDrawList();
    INSTANCE_AddToDrawList(g_camera, still, &s_unitData);
    EXPECT_EQ(s_scroll.targets[0], -1.0f);
    for (int16_t m = 0; m < boxes->modelCount; ++m)
        const_cast<ObjectModel*>(OBJECT_GetModel(boxes, m))->textureScroll = nullptr;
    g_gameTracker.timeTicks = 0;
    INSTANCE_RemoveLite(lite);
}

// Past its 368 entries the list takes nothing more, and says so once a
// frame.
TEST_F(InstanceDrawListTest, AFullListSaysOnceAFrameThatItDropsEntries) {
    Instance* i = At(boxes, 100.0f, 100.0f, 100.0f);
    for (int frame = 0; frame < 2; ++frame) {
        INSTANCE_ResetDrawList();
        testing::internal::CaptureStderr();
        // The same instance is added again and again, which works because the list does not refuse
        // duplicates. The five adds past the capacity must yield one warning between them.
        for (int32_t n = 0; n < kDrawListCapacity + 5; ++n) INSTANCE_AddToDrawList(g_camera, i, &s_unitData);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(g_gameTracker.drawListCount, kDrawListCapacity);
        const size_t first = said.find("WARNING: the draw list is full (368 entries)");
        EXPECT_NE(first, std::string::npos) << said;
        // Searches on from just after the first warning. Since the second frame expects a warning
        // too, the reset must also allow the message again.
        EXPECT_EQ(said.find("WARNING: the draw list is full", first + 1), std::string::npos) << said;
    }
    // The entries all point at this instance, so the list is emptied before the instance is
    // removed.
    INSTANCE_ResetDrawList();
    INSTANCE_Remove(i, 0, 1);
}

TEST_F(InstanceDrawListTest, MirrorCodesComeFromTheGroundTheParentAndTheWaterPlane) {
    struct Case {
        const char* what;
        bool overGround;
        float groundZ;
        bool parentOverGround;
        bool inView;
        float water;
        uint8_t underWater;
        int16_t code;
    };
    // Code 0 means a mirrored copy and -1 none. The mirror of height 100 in a plane at g lies at
    // 2g - 100: ground at 100 gives 100, in view, while ground at 10 gives -80, which the radius
    // of 50 does not bring back into view. Water at 90 gives 80 and at -200 gives -500.
    const Case cases[] = {
        {"no reflection at all", false, 0.0f, false, false, 0.0f, 0, -1},
        {"over reflective ground, its mirror in view", true, 100.0f, false, false, 0.0f, 0, 0},
        {"over reflective ground, its mirror below the view", true, 10.0f, false, false, 0.0f, 0, -1},
        {"on a parent over reflective ground", false, 0.0f, true, false, 0.0f, 0, 0},
        {"in the water plane", false, 0.0f, false, true, 90.0f, 0, 0},
        {"in a unit without water", false, 0.0f, false, true, kWaterHeightNone, 0, -1},
        {"in the water plane, the camera under water", false, 0.0f, false, true, 90.0f, 0x10, -1},
        {"in water far above it: mirrored 16 above its position", false, 0.0f, false, true, 5000.0f, 0, 0},
        {"in water far below it", false, 0.0f, false, true, -200.0f, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Instance* i = At(boxes, 100.0f, 100.0f, 100.0f);
        i->overReflectiveGround = c.overGround;
        i->groundPoint = Vector(0.0f, 0.0f, c.groundZ);
        if (c.inView) i->flags3 |= INSTANCE_FLAG3_REFLECT_IN_VIEW;
        Instance parent{};
        parent.overReflectiveGround = c.parentOverGround;
        parent.groundPoint = Vector(0.0f, 0.0f, 80.0f);
        // The parent is a bare local that was not attached through INSTANCE_Attach. The pointer
        // has to be cleared before INSTANCE_Remove and before the local goes out of scope.
        i->parent = c.parentOverGround ? &parent : nullptr;
        s_water.height = c.water;
        g_camera.viewKinds = c.underWater;
        INSTANCE_ResetDrawList();
        INSTANCE_AddToDrawList(g_camera, i, &s_unitData);
        ASSERT_EQ(g_gameTracker.drawListCount, 1);
        EXPECT_EQ(g_drawList[0].mirrorCode, c.code);
        if (c.parentOverGround) {
            EXPECT_EQ(i->overReflectiveGround, 1);
            EXPECT_EQ(i->groundPoint.z, 80.0f);
            // The parent's ground point has x 0, so this 100 is the child's own position: flag and
            // height come from the parent, x does not.
            EXPECT_EQ(i->groundPoint.x, 100.0f);
        }
        i->parent = nullptr;
        INSTANCE_Remove(i, 0, 1);
    }
}

TEST_F(InstanceDrawListTest, ThePlayerIsLentTheWaterReflectionWhileHerUnitIsCollected) {
    Instance* player = At(boxes, 100.0f, 100.0f, 100.0f);
    g_gameTracker.playerInstance = player;
    s_water.height = 90.0f;
    INSTANCE_ResetDrawList();
    STREAM_CollectUnitInstances(&slot);
    ASSERT_EQ(g_gameTracker.drawListCount, 1);
    // She does not have the reflection flag herself, so code 0 shows that it was set while the
    // unit was collected. The next check shows that it was taken back.
    EXPECT_EQ(g_drawList[0].mirrorCode, 0);
    EXPECT_FALSE(player->flags3 & INSTANCE_FLAG3_REFLECT_IN_VIEW);
    // One that her intro gave her stays hers.
    player->flags3 |= INSTANCE_FLAG3_REFLECT_IN_VIEW;
    INSTANCE_ResetDrawList();
    STREAM_CollectUnitInstances(&slot);
    EXPECT_TRUE(player->flags3 & INSTANCE_FLAG3_REFLECT_IN_VIEW);
    player->flags3 &= ~INSTANCE_FLAG3_REFLECT_IN_VIEW;
    // Over reflective ground she is not lent it.
    player->overReflectiveGround = 1;
    // Her mirror in ground at 10 lies at -80, out of view. Had she been lent the flag, the water
    // at 90 would have given code 0 instead of -1.
    player->groundPoint.z = 10.0f;
    INSTANCE_ResetDrawList();
    STREAM_CollectUnitInstances(&slot);
    EXPECT_EQ(g_drawList[0].mirrorCode, -1);
    player->overReflectiveGround = 0;
    // Collects once more without the ground, so that the entry drawn below has mirror code 0
    // again.
    INSTANCE_ResetDrawList();
    STREAM_CollectUnitInstances(&slot);

    // Her own draw, then her mirrored copy, then her overlay over her.
    static ObjectModel overlay{};
    overlay.segmentCount = 1;
    g_playerOverlay.state = OVERLAY_WET;
    g_playerOverlay.instance = player;
    g_playerOverlay.model = &overlay;
    g_playerOverlay.segmentMatrices.assign(1, MATH_IdentityMatrix);
    player->burnType = kOverlayByteWet;
    Record();
    WatchDraws(player);
    // Replaces the recorder WatchDraws installed with one that feeds both the kit's record and the
    // list of draws.
    g_callRecorder = [](const char* line) {
        Note(line);
        NoteDraw(line);
    };
    INSTANCE_DrawList();
    EXPECT_EQ(Drawn(), (std::vector<Draw>{{0, 0}, {0, 0x1001}, {0, 0}}));
    FX_FreeEffectBuffers(&g_playerOverlay);
    g_gameTracker.playerInstance = nullptr;
}

TEST_F(InstanceDrawListTest, TheNearCameraFadeHidesAndFadesByScaledDistance) {
    struct Case {
        const char* what;
        float distanceSq;
        float projection;
        int32_t pass;
        std::vector<Draw> draws;
    };
    // The fade runs from 1024 down to 480 scaled units: at 800 it is (1024 - 800) / 544 of 4096,
    // cut to 1686. The distances are squared, so 200000 is about 447 units.
    const std::vector<Case> cases = {
        {"within 480 units: not drawn", 200000.0f, 512.0f, 0, {}},
        {"at 800 units: fade 1686 in style 0", 640000.0f, 512.0f, 0, {{0, 4}, {1686, 0}}},
        {"at 1024 units and beyond: no fade", 1048576.0f, 512.0f, 0, {{0, 0}}},
        {"a projection twice as long halves the distance", 640000.0f * 4.0f, 1024.0f, 0, {{0, 4}, {1686, 0}}},
        {"pass 11 has no near fade", 200000.0f, 512.0f, 11, {{0, 0}}},
        {"pass 12 has none either", 200000.0f, 512.0f, 12, {{0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Instance* i = At(fadings, 100.0f, 100.0f, 100.0f);
        i->fadeMode = 3;  // the near fade draws in style 0 whatever the instance's style
        // The camera moves along x by the case's distance. That cannot cull the instance, because
        // DrawOne queues it without a view test.
        g_camera.position = Vector(100.0f + sqrtf(c.distanceSq), 100.0f, 100.0f);
        g_camera.projectionDistance = c.projection;
        g_camera.mode = c.pass;
        EXPECT_EQ(DrawOne(i), c.draws);
        INSTANCE_Remove(i, 0, 1);
    }
}

TEST_F(InstanceDrawListTest, FadeStylesDrawAsTheirTableSays) {
    struct Case {
        const char* what;
        uint8_t style;
        float fade;
        std::vector<Draw> draws;
    };
    // With f the fade in 4096ths, styles 2 and 4 draw 4096 - 2f below half, and 5 and 6 draw 2f;
    // above half all four use 2(f - 2048), so 0.75 gives 2048. Style 1 fits 4096 - f(4096 - f) /
    // 4096, which is 3328 for 1024. A drawn fade that would be too small becomes 32. Exactly 1.0
    // draws nothing, yet 2^18 still draws, held at 4096.
    const std::vector<Case> cases = {
        {"style 0", 0, 0.25f, {{0, 4}, {1024, 0}}},
        {"style 0 with the least fade", 0, 0.001f, {{0, 4}, {32, 0}}},
        {"style 1", 1, 0.25f, {{0, 0x14}, {3328, 10}, {1024, 0}}},
        {"style 3", 3, 0.25f, {{0, 0x14}, {3328, 2, true}, {1024, 0}}},
        {"style 2 below half", 2, 0.25f, {{2048, 10}, {0, 0}}},
        {"style 2 at half", 2, 0.5f, {{0, 10}}},
        {"style 4 above half", 4, 0.75f, {{0, 0x14}, {2048, 2, true}}},
        {"style 5 below half", 5, 0.25f, {{2048, 0}, {0, 0x408, true}}},
        {"style 6 above half", 6, 0.75f, {{0, 0x14}, {2048, 0x400, true}}},
        {"style 7", 7, 0.25f, {{0, 0, true}}},
        {"style 9 draws nothing", 9, 0.25f, {}},
        {"wholly faded", 0, 1.0f, {}},
        // Level code may leave any float in the fade: out of range or NaN it
        // converts as the conversion instruction does, to the least fade.
        {"a fade past the integers", 0, 1.0e10f, {{0, 4}, {32, 0}}},
        {"a fade that is not a number", 0, std::nanf(""), {{0, 4}, {32, 0}}},
        // The same in every style, and a fade of 2^18 (2^30 in 4096ths, whose
        // double no 32-bit integer holds): each drawn fade is clamped as the
        // style's draws allow.
        {"style 1 past the integers", 1, 1.0e10f, {{0, 0x14}, {4065, 10}, {32, 0}}},
        {"style 3 not a number", 3, std::nanf(""), {{0, 0x14}, {4065, 2, true}, {32, 0}}},
        {"style 2 past the integers", 2, 1.0e10f, {{4096, 10}, {0, 0}}},
        {"style 4 not a number", 4, std::nanf(""), {{4096, 2, true}, {0, 0}}},
        {"style 5 past the integers", 5, 1.0e10f, {{32, 0}, {0, 0x408, true}}},
        {"style 6 not a number", 6, std::nanf(""), {{32, 0}, {0, 0x400, true}}},
        {"style 7 past the integers", 7, 1.0e10f, {{0, 0, true}}},
        {"style 8 not a number", 8, std::nanf(""), {{0, 0, true}}},
        {"style 0 at 2^18", 0, 262144.0f, {{0, 4}, {4096, 0}}},
        {"style 1 at 2^18", 1, 262144.0f, {{0, 0x14}, {4096, 10}, {4096, 0}}},
        {"style 2 at 2^18", 2, 262144.0f, {{0, 0x14}, {4096, 10}}},
        {"style 4 at 2^18", 4, 262144.0f, {{0, 0x14}, {4096, 2, true}}},
        {"style 5 at 2^18", 5, 262144.0f, {{0, 0x14}, {4096, 0x408, true}}},
        {"style 6 at 2^18", 6, 262144.0f, {{0, 0x14}, {4096, 0x400, true}}},
        {"style 8 at 2^18", 8, 262144.0f, {{0, 0, true}}},
        {"style 2 below nothing", 2, -262144.0f, {{4096, 10}, {0, 0}}},
        {"style 5 below nothing", 5, -262144.0f, {{32, 0}, {0, 0x408, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Instance* i = At(boxes, 100.0f, 100.0f, 100.0f);
        i->fadeMode = c.style;
        i->fade = c.fade;
        EXPECT_EQ(DrawOne(i), c.draws);
        INSTANCE_Remove(i, 0, 1);
    }
}

// The scaled tint is in the instance during the draw and gone afterwards, so it is read from
// s_tints, and the instance itself is checked for the old values and a cleared mark.
TEST_F(InstanceDrawListTest, TintStylesDrawOnceWithTheTintScaledAndThenRestoreIt) {
    struct Case {
        uint8_t style;
        float fade;
        uint8_t tint[3];
    };
    const Case cases[] = {
        {7, 0.25f, {100, 50, 0}},     // c x 2048 / 4096
        {7, 0.75f, {100, 50, 0}},     // k = 2 (4096 - 3072)
        {8, 0.25f, {178, 153, 128}},  // c x 2048 / 8192 + 128
        // Outside 0 to 1 the scale is none: no tint, or the middle grey.
        {7, 1.5f, {0, 0, 0}},
        {7, 262144.0f, {0, 0, 0}},
        {8, -262144.0f, {128, 128, 128}},
        {8, 1.0e10f, {128, 128, 128}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.style));
        Instance* i = At(boxes, 100.0f, 100.0f, 100.0f);
        i->fadeMode = c.style;
        i->fade = c.fade;
        i->tint[0] = 200;
        i->tint[1] = 100;
        i->tint[2] = 0;
        DrawOne(i);
        // Stops the case before the first tint is read if nothing was drawn, and fails as well if
        // the style drew more than once.
        ASSERT_EQ(s_tints.size(), 1u);
        EXPECT_EQ(std::vector<uint8_t>(s_tints[0].begin(), s_tints[0].end()), std::vector<uint8_t>(c.tint, c.tint + 3));
        EXPECT_EQ(std::vector<uint8_t>(i->tint, i->tint + 3), (std::vector<uint8_t>{200, 100, 0}));
        EXPECT_FALSE(i->flags2 & INSTANCE_FLAG2_MARKED_DRAW);
        INSTANCE_Remove(i, 0, 1);
    }
}

TEST_F(InstanceDrawListTest, PlainDrawsCarryTheInstancesFlagsAndTheirMirroredCopies) {
    Instance* i = At(boxes, 100.0f, 100.0f, 100.0f);
    i->flags2 |= INSTANCE_FLAG2_DRAW_FLAG_20 | INSTANCE_FLAG2_DRAW_FLAG_400 | INSTANCE_FLAG2_CARRIED;
    i->fadeMode = 0x85;  // a mask fade
    // The two draw flags account for 0x20 and 0x400; the remaining 0xA00 comes from being carried
    // and from the mask fade together. With the fade at 0 there is one opaque draw.
    EXPECT_EQ(DrawOne(i), (std::vector<Draw>{{0, 0xE20}}));
    i->flags2 &= ~(INSTANCE_FLAG2_DRAW_FLAG_20 | INSTANCE_FLAG2_DRAW_FLAG_400 | INSTANCE_FLAG2_CARRIED);
    i->fadeMode = 0;

    i->overReflectiveGround = 1;
    // The entry's mirror code decides whether the copy with flag 1 is drawn, and the instance's
    // reflection flag whether that copy also carries 0x1000. With code -1 there is no copy,
    // whatever the instance's flags.
    EXPECT_EQ(DrawOne(i, 0), (std::vector<Draw>{{0, 0}, {0, 1}}));
    i->flags3 |= INSTANCE_FLAG3_REFLECT_IN_VIEW;
    EXPECT_EQ(DrawOne(i, 0), (std::vector<Draw>{{0, 0}, {0, 0x1001}}));
    EXPECT_EQ(DrawOne(i, -1), (std::vector<Draw>{{0, 0}}));
    // Faded copies in view: style 0 keeps the fade, the others draw opaque;
    // style 9 draws only its mirrored copy.
    i->fade = 0.25f;
    EXPECT_EQ(DrawOne(i, 0), (std::vector<Draw>{{0, 4}, {1024, 0}, {1024, 0x1101}}));
    i->fadeMode = 9;
    EXPECT_EQ(DrawOne(i, 0), (std::vector<Draw>{{0, 0x1001}}));
}

TEST_F(InstanceDrawListTest, SpecialDrawStatesDrawTwiceAndComeBack) {
    struct Case {
        uint8_t state;
        std::vector<Draw> draws;
    };
    // The first draw is opaque with the state set to 0, the second has fade 32 with state 3 for 16
    // and 18, or 4 for 21 and 23. The instance's own fade of 0.5 would be 2048, which none of
    // these draws carries.
    const std::vector<Case> cases = {
        {16, {{0, 10, false, 0}, {32, 0, false, 3}}},
        {18, {{0, 0x400, true, 0}, {32, 0, false, 3}}},
        {21, {{0, 0x408, true, 0}, {32, 0, false, 4}}},
        {23, {{0, 2, true, 0}, {32, 0, false, 4}}},
        {5, {{0, 0, false, 5}}},  // another state: one opaque draw, even while faded
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.state));
        Instance* i = At(boxes, 100.0f, 100.0f, 100.0f);
        i->drawState = c.state;
        i->fade = 0.5f;
        EXPECT_EQ(DrawOne(i), c.draws);
        EXPECT_EQ(i->drawState, c.state);
        INSTANCE_Remove(i, 0, 1);
    }
}

TEST_F(InstanceDrawListTest, DetailModelsAreChosenByScaledDistance) {
    struct Case {
        const char* what;
        float distance;
        float fade;
        bool ownedBuffer;
        int8_t model;
    };
    const Case cases[] = {
        {"near", 500.0f, 0.0f, false, 0},
        {"beyond the first distance", 1500.0f, 0.0f, false, 1},
        {"beyond the second", 2500.0f, 0.0f, false, 2},
        {"wholly faded: unchanged", 2500.0f, 1.0f, false, 0},
        {"with a buffer of its own: unchanged", 2500.0f, 0.0f, true, 0},
    };
    // Each case uses a new instance, so the cases marked unchanged expect the model 0 it starts
    // with.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Instance* i = At(detaileds, 100.0f, 100.0f, 100.0f);
        i->fade = c.fade;
        // Just a non-null address for ownedBuffer. It is on the stack, so the pointer is cleared
        // again before the instance is removed.
        int32_t buffer = 0;
        if (c.ownedBuffer) i->ownedBuffer = &buffer;
        g_camera.position = Vector(100.0f, 100.0f + c.distance, 100.0f);
        DrawOne(i);
        EXPECT_EQ(i->drawModel, c.model);
        i->ownedBuffer = nullptr;
        INSTANCE_Remove(i, 0, 1);
    }
}

TEST_F(InstanceDrawListTest, TheSphereTestReadsBothPlaneMatricesAndTheFarDistance) {
    struct Case {
        Vector centre;
        int32_t result;
    };
    g_camera.farDistance = 1000.0f;
    const Case cases[] = {
        {Vector(-49.0f, 0.0f, 0.0f), 0},   {Vector(-51.0f, 0.0f, 0.0f), -1}, {Vector(1049.0f, 0.0f, 0.0f), 0},
        {Vector(1051.0f, 0.0f, 0.0f), -1}, {Vector(0.0f, -51.0f, 0.0f), -1}, {Vector(0.0f, 0.0f, -51.0f), -1},
    };
    // A centre may lie outside a limit by up to the radius: -49 passes and -51 fails, and at the
    // far end 1049 passes against 1000 + 50.
    for (const Case& c : cases) EXPECT_EQ(INSTANCE_ViewSphereTest(g_camera, c.centre, 50.0f), c.result);
    // The second matrix's x and y are two more side planes.
    g_camera.frustumB.SetTranslation(Vector(-100.0f, 0.0f, 0.0f));
    // The translation moves 49 to -51, beyond the radius, although the first matrix alone would
    // accept it. Along y below, 51 becomes -49 and passes.
    EXPECT_EQ(INSTANCE_ViewSphereTest(g_camera, Vector(49.0f, 0.0f, 0.0f), 50.0f), -1);
    g_camera.frustumB.SetTranslation(Vector(0.0f, -100.0f, 0.0f));
    EXPECT_EQ(INSTANCE_ViewSphereTest(g_camera, Vector(0.0f, 49.0f, 0.0f), 50.0f), -1);
    EXPECT_EQ(INSTANCE_ViewSphereTest(g_camera, Vector(0.0f, 51.0f, 0.0f), 50.0f), 0);
}

// The camera's own frustum: level, looking along +y (z up) from (100, 200,
// 300) through the whole view, half a view width to either side at 512
// units out.
TEST_F(InstanceDrawListTest, TheSphereTestSeesWhatTheCamerasFrustumSees) {
    static Camera view;
    CAMERA_Init(&view);
    view.position = view.viewPoint = Vector(100.0f, 200.0f, 300.0f);
    view.rotation = Vector(0.0f, 0.0f, 0.0f);
    view.farDistance = 5000.0f;
    CAMERA_ApplyProjectionFullAspect(&view, 512.0f);
    struct Case {
        const char* what;
        Vector offset;
        int32_t result;
    };
    // Offsets are from the camera. The radius of 50 decides the close cases: 40 behind still
    // touches the view, and 5040 ahead reaches back inside 5000 while 5060 does not.
    const Case cases[] = {
        {"ahead", {0.0f, 500.0f, 0.0f}, 0},
        {"behind", {0.0f, -500.0f, 0.0f}, -1},
        {"behind, touching the camera", {0.0f, -40.0f, 0.0f}, 0},
        {"off to the right", {600.0f, 500.0f, 0.0f}, -1},
        {"off to the left", {-600.0f, 500.0f, 0.0f}, -1},
        {"below the view", {0.0f, 500.0f, -400.0f}, -1},
        {"above the view", {0.0f, 500.0f, 400.0f}, -1},
        {"reaching in from the far distance", {0.0f, 5040.0f, 0.0f}, 0},
        {"beyond the far distance", {0.0f, 5060.0f, 0.0f}, -1},
    };
    for (const Case& c : cases) {
        const Vector centre(view.position.x + c.offset.x, view.position.y + c.offset.y, view.position.z + c.offset.z);
        EXPECT_EQ(INSTANCE_ViewSphereTest(view, centre, 50.0f), c.result) << c.what;
        // The camera's own test must agree on each sphere. It answers true for one in view, where
        // the instance test answers 0.
        EXPECT_EQ(CAMERA_SphereInFrustum(centre, 50.0f, &view), c.result == 0) << c.what;
    }
}

}  // namespace
