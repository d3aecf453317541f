// The pieces an object is made of: damage stages chosen by a hit's ratio
// of hit points, the release and fade timers, the kill height and the
// handle probe on a marker of a part.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/general_data.h"
#include "objects/part_sets.h"
#include "tests/world/instance/instance_test_kit.h"
#include "world/game_tracker.h"
#include "world/instance/collision_lists.h"
#include "world/instance/instance.h"
#include "world/instance/lite_instance.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_catalogue.h"

namespace {

using namespace instancetest;
using namespace worldtest;

constexpr int32_t kWallId = 1;

PartSet* s_set = nullptr;
PartDescriptor* s_descriptors = nullptr;

// The owner's side of 0x800170, as a family answers it.
uint64_t AnswerGetPart(Instance* instance, uint32_t code, uint32_t payload) {
    if (code == kMsgGetPart && s_set)
        PARTSET_GetPart(instance, reinterpret_cast<GetPartRequest*>(uintptr_t(payload)), s_set, s_descriptors);
    return 0;
}

class PartSetTest : public InstanceTest {
public:
    PartSetTest() {
        LITE_InitPool();
        // Three models of one segment, each with one model point.
        ObjectDesc wall = Object("wall", kWallId);
        wall.flags2 = kObjectNoAnimations;
        wall.modelCount = 3;
        wall.collision = {{0, 0, 1, 0}};
        kit.objects = {wall};
        Open();
        object = Load(kWallId);
        owner = Born(object);
        owner->messageHandler = AnswerGetPart;
        memset(&set, 0, sizeof set);
        memset(descriptors, 0, sizeof descriptors);
        s_set = &set;
        s_descriptors = descriptors;
        g_gameTracker.gameTimeMs = 1000;
    }
    ~PartSetTest() override {
        s_set = nullptr;
        g_generalGameData = nullptr;
        while (g_liteActiveList) INSTANCE_RemoveLite(g_liteActiveList);
    }

    // Part i showing the model at the position.
    Instance* AddPart(int32_t model, Vector position = Vector(0, 0, 0)) {
        Instance* part = INSTANCE_BirthLite(1, position, Vector(0, 0, 0), object, model, 0, 1);
        EXPECT_NE(part, nullptr);
        part->parent = owner;
        descriptors[set.count].model = uint8_t(model);
        set.parts[set.count] = part;
        set.states[set.count] = PartState{kPartAttached, 0, 0};
        ++set.count;
        return part;
    }

    ObjectData* object = nullptr;
    Instance* owner = nullptr;
    PartSet set;
    PartDescriptor descriptors[kPartSetCapacity];
};

HitPayload HitOn(const Instance* part, float amount, int32_t kind = 3) {
    HitPayload hit;
    memset(&hit, 0, sizeof hit);
    hit.data = uint32_t(uintptr_t(part));
    hit.amount = amount;
    hit.kind = kind;
    return hit;
}

// A part of 10 hit points with stages at 75 % (model 1) and 25 % (model 2):
// each hit applies the first listed stage it crosses, at most one.
TEST_F(PartSetTest, AHitAppliesTheFirstStageItsRatioCrosses) {
    static DamageStage stages[2] = {{75.0f, 1, 255, {}}, {25.0f, 2, 255, {}}};
    struct Case {
        std::vector<float> hits;
        std::vector<int32_t> models;  // after each hit
        int32_t finalState;
    };
    const Case cases[] = {
        {{3}, {1}, kPartReleased},                       // 1.0 > 0.75 >= 0.7
        {{3, 5}, {1, 2}, kPartReleased},                 // then 0.7 > 0.25 >= 0.2
        {{9}, {1}, kPartReleased},                       // past both: only the first listed
        {{2.9f, 2.9f}, {0, 1}, kPartReleased},           // amounts truncate: 10 -> 8 -> 6
        {{3, 7}, {1, 1}, kPartFading},                   // spent: the part fades, no stage
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "hits " << c.hits.size() << " first " << c.hits[0]);
        memset(&set, 0, sizeof set);
        Instance* part = AddPart(0);
        descriptors[0].hitPoints = 10;
        descriptors[0].damageable = 1;
        descriptors[0].stageCount = 2;
        descriptors[0].stages = stages;
        set.states[0] = PartState{kPartReleased, 0, 10};
        for (size_t h = 0; h < c.hits.size(); ++h) {
            const HitPayload hit = HitOn(part, c.hits[h]);
            PARTSET_ApplyHit(&hit, &set, descriptors);
            EXPECT_EQ(part->model, c.models[h]) << "after hit " << h;
        }
        EXPECT_EQ(set.states[0].state, c.finalState);
        INSTANCE_RemoveLite(part);
    }
}

// Only a released, damageable part whose filter passes takes damage.
TEST_F(PartSetTest, HitsThatMayNotDamageChangeNothing) {
    static int32_t listed[1] = {7};
    static DamageFilter filter = {0x1000, {}, 1, listed};
    Instance* part = AddPart(0);
    Instance* player = Born(object);
    descriptors[0].hitPoints = 10;
    descriptors[0].damageable = 1;
    descriptors[0].filter = &filter;
    struct Case {
        const char* what;
        int32_t state;
        int32_t damageable;
        int32_t kind;
        bool fromPlayer;
        int16_t left;
    };
    const Case cases[] = {
        {"attached", kPartAttached, 1, 3, false, 10},
        {"not damageable", kPartReleased, 0, 3, false, 10},
        {"kind 0 from another", kPartReleased, 1, 0, false, 10},
        {"kind 0 from the player", kPartReleased, 1, 0, true, 6},
        {"kind 1 from the player, flag for 0 only", kPartReleased, 1, 1, true, 10},
        {"a listed kind", kPartReleased, 1, 7, false, 6},
        {"kind 3 always", kPartReleased, 1, 3, false, 6},
    };
    g_gameTracker.playerInstance = player;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set.states[0] = PartState{c.state, 0, 10};
        descriptors[0].damageable = c.damageable;
        HitPayload hit = HitOn(part, 4.0f, c.kind);
        hit.source = c.fromPlayer ? player : owner;
        PARTSET_ApplyHit(&hit, &set, descriptors);
        EXPECT_EQ(set.states[0].hitPoints, c.left);
    }
    g_gameTracker.playerInstance = nullptr;
}

// A released part fades when its delay runs out and goes when the fade is
// complete; a delay of 0 never fades by itself.
TEST_F(PartSetTest, ReleasedPartsFadeAfterTheirDelayAndGo) {
    struct Case {
        int16_t delay, fadeFrames;
        int32_t fadeAt;  // ms after release; -1 never
        int32_t goneAt;  // ms after release of the first update that removes it; -1 never
    };
    // 2 frames = 66.67 ms, truncated to 66; 3 fade frames = 100 ms.
    const Case cases[] = {{2, 0, 66, 67}, {2, 3, 66, 166}, {0, 3, -1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "delay " << c.delay << " fade " << c.fadeFrames);
        memset(&set, 0, sizeof set);
        Instance* part = AddPart(0);
        descriptors[0].releaseDelay = c.delay;
        descriptors[0].fadeFrames = c.fadeFrames;
        g_gameTracker.gameTimeMs = 1000;
        PARTSET_ReleasePart(0, &set, descriptors);
        int32_t fadeAt = -1, goneAt = -1;
        for (int32_t t = 0; t <= 400 && goneAt < 0; ++t) {
            g_gameTracker.gameTimeMs = 1000 + t;
            const bool removed = PARTSET_UpdatePart(0, &set, descriptors);
            if (fadeAt < 0 && set.states[0].state >= kPartFading) fadeAt = t;
            if (removed) goneAt = t;
        }
        EXPECT_EQ(fadeAt, c.fadeAt);
        EXPECT_EQ(goneAt, c.goneAt);
        EXPECT_EQ(set.parts[0].Get() == nullptr, c.goneAt >= 0);
        if (c.goneAt < 0) INSTANCE_RemoveLite(part);
    }
}

// Parts below the kill height are removed; when none is left above it the
// owner dies in the same call.
TEST_F(PartSetTest, PartsBelowTheKillHeightGoAndTheLastTakesTheOwner) {
    alignas(16) static uint8_t general[kGeneralGameDataSize];
    const float killHeight = -100.0f;
    memcpy(general + kGeneralKillHeightOffset, &killHeight, 4);
    g_generalGameData = general;
    struct Case {
        std::vector<float> heights;
        int32_t left;
        bool ownerDies;
    };
    const Case cases[] = {{{-150, -101}, 0, true}, {{-150, -50}, 1, false}, {{}, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heights.size());
        memset(&set, 0, sizeof set);
        owner->flags &= ~INSTANCE_FLAG_DEAD;
        for (float z : c.heights) AddPart(0, Vector(0, 0, z));
        PARTSET_CullFallen(owner, &set);
        int32_t left = 0;
        for (int32_t i = 0; i < set.count; ++i) left += set.parts[i].Get() != nullptr;
        EXPECT_EQ(left, c.left);
        EXPECT_EQ((owner->flags & INSTANCE_FLAG_DEAD) != 0, c.ownerDies);
        for (int32_t i = 0; i < set.count; ++i)
            if (Instance* p = set.parts[i].Get()) INSTANCE_RemoveLite(p);
    }
}

// The handle is marker 999 on a part; a prober at exactly the radius is
// answered, one beyond it is not, and the angle faces along the marker's
// axis turned toward the prober.
TEST_F(PartSetTest, TheHandleProbeAnswersUpToItsRadius) {
    // Model 1's point is the handle, 10 along x from its part's origin, its
    // z axis turned onto the y line by a quarter turn about x.
    ModelPointRecord* handle = reinterpret_cast<ModelPointRecord*>(owner->collisionLists[1].entries[0].shape.Get());
    handle->id = kHandleMarkerId;
    handle->offset[0] = 10.0f;
    handle->rotation[0] = float(M_PI_2);
    AddPart(0);
    AddPart(1, Vector(100, 0, 0));
    Instance* prober = Born(object);
    struct Case {
        Vector at;
        uint8_t result;
    };
    // The handle stands at (110, 0, 0); its axis lies along y either way,
    // so a prober on +y gets atan2(1, 0) + pi/2 and one on -y atan2(-1, 0) + pi/2.
    const Case cases[] = {
        {Vector(110, 50, 0), 1},
        {Vector(110, -50, 0), 1},
        {Vector(110, 50.01f, 0), 0},
        {Vector(140, 40, 0), 1},  // (30, 40): 50 away
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.x << "," << c.at.y);
        prober->position = c.at;
        HandleProbe probe{};
        probe.result = 7;
        probe.zero = 5;
        probe.prober = prober;
        PARTSET_HandleProbe(owner, &probe, 50, 12.5f);
        EXPECT_EQ(probe.result, c.result);
        if (c.result) {
            const float expected = c.at.y > 0 ? float(M_PI) : 0.0f;
            EXPECT_NEAR(probe.angle, expected, 1e-5f);
            EXPECT_EQ(probe.value, 12.5f);
            EXPECT_EQ(probe.zero, 0);
        }
    }
}

// A marker on a model no part shows finds nothing.
TEST_F(PartSetTest, AMarkerWhosePartIsGoneIsNotFound) {
    reinterpret_cast<ModelPointRecord*>(owner->collisionLists[2].entries[0].shape.Get())->id = 5;
    AddPart(0);
    Instance* part = nullptr;
    Matrix m;
    EXPECT_FALSE(PARTSET_FindMarkerPart(&part, owner, 5, &m, false));
    EXPECT_FALSE(PARTSET_FindMarkerPart(&part, owner, 6, &m, false));
}

// Requests that name no slot, and stages that do not exist, do nothing.
TEST_F(PartSetTest, IndicesOutsideTheSetAreIgnored) {
    static DamageStage stages[1] = {{50.0f, 2, 255, {}}};
    Instance* part = AddPart(0);
    descriptors[0].stageCount = 1;
    descriptors[0].stages = stages;
    for (int32_t bad : {-2, 1, 28, 1000}) {
        const int32_t request[2] = {bad, 0};
        PARTSET_SelectVariant(owner, request, &set, descriptors);
        const int32_t removal[2] = {0, bad};
        PARTSET_RemovePartRequest(removal, &set);
        PARTSET_BreakPart(owner, bad, &set, descriptors);
        PARTSET_ReleasePart(bad, &set, descriptors);
    }
    const int32_t missingStage[2] = {0, 1};
    PARTSET_SelectVariant(owner, missingStage, &set, descriptors);
    EXPECT_EQ(part->model, 0);
    EXPECT_EQ(set.parts[0].Get(), part);
    EXPECT_EQ(set.states[0].state, kPartAttached);
    const int32_t all[2] = {-1, 0};
    PARTSET_SelectVariant(owner, all, &set, descriptors);
    EXPECT_EQ(part->model, 2);
}

}  // namespace
