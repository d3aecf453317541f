// The enemies' animation controller on an animated guard: entries started,
// frozen and resumed per section, events filtered into enemy messages, the
// head look fading in and out, and the controllers the tuning installs.
#include <cmath>
#include <cstring>
#include <memory>

#include "ai/enemy/enemy_anim_controller.h"
#include "ai/enemy/enemy_record.h"
#include "ai/enemy/enemy_registries.h"
#include "ai/jobs/ai_scheduler.h"
#include "ai/states/enemy_state_machine.h"
#include "ai/states/services/move_services.h"
#include "ai/states/state_params.h"
#include "ai/states/state_registry.h"
#include "core/memory/ptr32.h"
#include "anim/anim_controller.h"
#include "tests/ai/enemy/enemy_test_kit.h"
#include "tests/anim/anim_test_kit.h"

namespace {

using namespace animtest;

constexpr int32_t kGuardId = 4;

class EnemyAnimTest : public AnimWorldTest {
protected:
    EnemyAnimTest() {
        AnimEntryDesc first, second;
        first.anims = {0};
        second.anims = {1};
        // The second turns the root, as the turn it stands for does.
        AnimBlockDesc turn = Still(3, 6, 50);
        turn.rotation[2] = -0.7853982f;
        ObjectDesc guard = Animated("guard", kGuardId, 3, {Still(3, 8, 100), turn}, {first, second});
        guard.flags2 |= kObjectEnemy;
        kit.objects = {guard};
        Start();
        AI_CreateScheduler();
        AI_CreateEnemyKindRegistry();
        base = data.Record(0);
        data.List({base}, base);
        object->dataBlock = reinterpret_cast<uint8_t*>(&data.data);
        entries[0] = ANIMKIT_Entry(first);
        entries[1] = ANIMKIT_Entry(second);
    }
    ~EnemyAnimTest() override {
        if (record) {
            instance->classData = nullptr;
            record.reset();
        }
        AI_DestroyEnemyKindRegistry();
        AI_DestroyScheduler();
    }
    EnemyRecord* Enemy() {
        record = std::make_unique<EnemyRecord>(instance);
        instance->classData = record.get();
        record->chain.current = base;
        return record.get();
    }
    EnemyAnimController& Controller() { return record->anim; }

    enemytest::EnemyDataKit data;
    TuningRecord* base = nullptr;
    AnimEntry entries[2];
    std::unique_ptr<EnemyRecord> record;
};

// The clock stands still, so an update advances nothing and a layer's time
// shows only what the controller started.
TEST_F(EnemyAnimTest, PendingEntriesStartFreezeAndResumeTheirSection) {
    Enemy();
    EnemyAnimController& c = Controller();
    AnimSection& body = Section(0);
    EXPECT_NE(Section(1).layers[0].flags & kLayerFrozen, 0);  // the overlay waits frozen at weight 0
    EXPECT_EQ(Section(1).weight, 0.0f);

    c.pending[0] = &entries[1];
    c.Update(instance);
    EXPECT_EQ(c.current[0], &entries[1]);
    EXPECT_EQ(c.pending[0], nullptr);
    EXPECT_EQ(body.layers[0].animIndex, 1);

    struct Step {
        const char* what;
        const AnimEntry* pending;
        uint32_t bits;
        float expectTime;  // after the layer was put at 200
        bool frozen;
        const AnimEntry* current;
    };
    const Step steps[] = {
        {"the same entry again does nothing", &entries[1], 0, 200.0f, false, &entries[1]},
        {"with the restart bit it starts over", &entries[1], kAnimRestart0, 0.0f, false, &entries[1]},
        {"nothing pending with the restart bit freezes", nullptr, kAnimRestart0, 200.0f, true, nullptr},
        {"nothing pending without it leaves it frozen", nullptr, 0, 200.0f, true, nullptr},
        {"the resume bit unfreezes", nullptr, kAnimResume0, 200.0f, false, nullptr},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        body.layers[0].SetTime(200.0f);
        c.pending[0] = s.pending;
        c.flags |= s.bits;
        c.Update(instance);
        EXPECT_FLOAT_EQ(body.layers[0].time, s.expectTime);
        EXPECT_EQ((body.layers[0].flags & kLayerFrozen) != 0, s.frozen);
        EXPECT_EQ(c.current[0], s.current);
        EXPECT_EQ(c.flags & (kAnimRestart0 | kAnimResume0), 0u);  // one-frame bits
    }
}

// A state's request is what the controller plays: the turn in place asks
// for its animation-table row as it enters, and the animation job's update
// starts it on the body section.
TEST_F(EnemyAnimTest, AStatesRequestIsPlayedByTheNextUpdate) {
    EnemyRecord* r = Enemy();
    const AnimEntry* row = &object->animTable[1];
    TurnSet set{};
    set.entries[1].SetRaw(PTR32_Address(row));  // the negative 45-degree turn
    instance->rotation.z = 0.0f;  // facing -y, straight at the point
    const Vector ahead(instance->position.x, instance->position.y - 100.0f, instance->position.z);
    TurnRequest turn{0, &set, ahead, 0};
    const StateParams p{&turn, kRequestTurn};
    r->stateMachine.channels[0].flags |= kChannelAcceptAny;
    ASSERT_TRUE(r->stateMachine.Request(0, 67, &p));
    r->stateMachine.UpdateJob();
    EXPECT_EQ(r->anim.pending[0], row);
    EXPECT_EQ(r->anim.current[0], nullptr);
    r->stateMachine.AnimJob();
    EXPECT_EQ(r->anim.current[0], row);
    EXPECT_EQ(r->anim.pending[0], nullptr);
    EXPECT_EQ(Section(0).layers[0].animIndex, 1);
    EXPECT_EQ(ENEMY_GetPlayingAnim(instance, kAnimSectionBody), int32_t(PTR32_Address(row)));
}

TEST_F(EnemyAnimTest, AnOverlayPlaysAtWeightZeroAndStopsAtWeightZero) {
    Enemy();
    EnemyAnimController& c = Controller();
    Section(1).weight = 1.0f;
    c.pending[1] = &entries[0];
    c.Update(instance);
    EXPECT_EQ(Section(1).weight, 0.0f);  // type 5: the state fades it in itself
    EXPECT_EQ(Section(1).layers[0].animIndex, 0);
    Section(1).weight = 0.7f;
    c.flags |= kAnimRestart1;
    c.Update(instance);
    EXPECT_EQ(Section(1).weight, 0.0f);
    EXPECT_NE(c.flags & kAnimFrozen1, 0u);
    EXPECT_EQ(c.flags & kAnimFrozen0, 0u);
}

// A frame event's record: an 8-byte head that gives its length, then the
// payload {code, amount}.
struct EventRecord {
    alignas(4) uint8_t bytes[12];
    explicit EventRecord(int16_t code, int16_t amount = 0) {
        memset(bytes, 0, sizeof bytes);
        bytes[1] = uint8_t(3 << 4);
        memcpy(bytes + 8, &code, 2);
        memcpy(bytes + 10, &amount, 2);
    }
    intptr_t Payload() const { return reinterpret_cast<intptr_t>(bytes + 8); }
};

TEST_F(EnemyAnimTest, FrameEventsNamingAVariantNeverReachTheDefaultHandler) {
    EnemyRecord* r = Enemy();
    struct Case {
        const char* what;
        intptr_t value;
        int16_t code;
        uint8_t vulnerable;
        uint32_t lookBits;
        bool passedOn;
    };
    const Case cases[] = {
        {"bits 8-15 set: ignored", 0x0102, 3, 1, 0, false},
        {"bit 15 alone: ignored", 0x8002, 60, 1, 0, false},
        {"code 3 closes the window", 0x0002, 3, 0, 0, false},
        {"code 4 opens it", 0x0002, 4, 1, 0, false},
        {"code 60 stops the look", 0x0002, 60, 1, kAnimLookSuppressed, false},
        {"code 59 lets it look", 0x0002, 59, 1, 0, false},
        {"an unknown code goes on", 0x0002, 99, 1, 0, true},
        {"another sub-kind goes on", 0x0003, 3, 1, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        r->vulnerable = 1;
        noted.clear();
        Record();
        const EventRecord event(c.code);
        ENEMY_AnimEventHandler(&Section(0), 0, ANIMEVENT_FRAME, c.value, event.Payload(), instance);
        EXPECT_EQ(r->vulnerable, c.vulnerable);
        EXPECT_EQ(r->anim.flags & kAnimLookSuppressed, c.lookBits);
        EXPECT_EQ(NotedOf({"INSTANCE_AnimEventCallback"}).size(), c.passedOn ? 1u : 0u);
        r->anim.flags &= ~kAnimLookSuppressed;
    }
    noted.clear();
    Record();
    const EventRecord event(99);
    ENEMY_OverlayEventCallback(&Section(1), 0, ANIMEVENT_FRAME, 0x0402, event.Payload(), instance);
    EXPECT_TRUE(NotedOf({"INSTANCE_AnimEventCallback"}).empty());
    ENEMY_OverlayEventCallback(&Section(1), 0, ANIMEVENT_FRAME, 0x0002, event.Payload(), instance);
    EXPECT_EQ(NotedOf({"INSTANCE_AnimEventCallback"}).size(), 1u);
}

// The head of a segment at (0, 0, 100) facing -y looks at a point 500 to
// its +x side: a quarter turn about z in its own frame.
TEST_F(EnemyAnimTest, TheHeadLookFadesInAndOutAtItsRate) {
    TuningLook look{};
    look.headSegment = 2;
    look.lookBlendFrames = 4;
    look.lookNear = 50;
    look.lookFar = 1000;
    look.lookAngleLimit = 90;
    look.pitchLimit = 80;
    data.Sub(base, 36, look);
    EnemyRecord* r = Enemy();
    EnemyAnimController& c = r->anim;
    c.flags |= kAnimHeadLook | kAnimLookAtPointB;
    c.lookRate = 0.25f;
    c.pitchLimit = -std::tan(80.0f * 0.017453292f);
    PoseRecord pose{};
    pose.scale = Vector(1.0f, 1.0f, 1.0f, 0.0f);
    Matrix parent;
    parent.SetIdentity();
    parent.SetTranslation(Vector(0.0f, 0.0f, 100.0f));
    const struct {
        Vector target;
        float weight;
    } steps[] = {
        {Vector(500.0f, 0.0f, 100.0f), 0.25f}, {Vector(500.0f, 0.0f, 100.0f), 0.5f},
        {Vector(500.0f, 0.0f, 100.0f), 0.75f}, {Vector(500.0f, 0.0f, 100.0f), 1.0f},
        {Vector(1500.0f, 0.0f, 100.0f), 0.75f},  // beyond the far distance: it fades, not snaps
        {Vector(20.0f, 0.0f, 100.0f), 0.5f},     // inside the near one too
    };
    float lastSide = 0.0f;
    int32_t i = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(i++);
        c.lookPoint = s.target;
        Matrix m;
        EXPECT_EQ(ENEMY_HeadLookCallback(nullptr, &pose, &parent, &m, instance), 8u);
        EXPECT_FLOAT_EQ(c.lookWeight, s.weight);
        // The face (-y) turns toward +x, a little more each frame while the
        // weight rises (the first frame turns by the weight before it rose).
        const float side = -m.m[1][0];
        if (i > 1) {
            EXPECT_GT(side, 0.0f);
        }
        if (i > 1 && i <= 4) {
            EXPECT_GT(side, lastSide);
        }
        lastSide = side;
        EXPECT_FLOAT_EQ(m.m[3][2], 100.0f);
    }
    c.lookWeight = 0.0f;
    c.lookPoint = Vector(1500.0f, 0.0f, 100.0f);
    Matrix m;
    ENEMY_HeadLookCallback(nullptr, &pose, &parent, &m, instance);
    EXPECT_EQ(c.lookWeight, 0.0f);
    EXPECT_FLOAT_EQ(m.m[1][1], 1.0f);  // out of range at weight 0: the plain pose
}

TEST_F(EnemyAnimTest, TheTuningChoosesTheControllersAndReleaseTakesThemAway) {
    struct Case {
        const char* what;
        uint8_t head, aim;
        bool slope, flags;
        bool onHead, onAim, onBody;
    };
    const Case cases[] = {
        {"head and aim", 2, 1, false, false, true, true, false},
        {"a head beyond the model is refused", 7, 0, false, false, false, false, false},
        {"slope probes", 0, 0, true, false, false, false, true},
        {"behaviour flags", 0, 0, false, true, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TuningLook look{};
        look.headSegment = c.head;
        look.aimSegment = c.aim;
        base->slots[TUNING_Slot(36)] = nullptr;
        base->slots[TUNING_Slot(216)] = nullptr;
        base->slots[TUNING_Slot(236)] = nullptr;
        if (c.head || c.aim) data.Sub(base, 36, look);
        if (c.slope) data.Sub(base, 216, TuningSlope{60, -60, 1});
        if (c.flags) data.Sub(base, 236, TuningBehaviourFlags{});
        testing::internal::CaptureStderr();
        Enemy();
        EXPECT_TRUE(ENEMY_InstallAnimControllers(instance));
        testing::internal::GetCapturedStderr();
        AnimSection& s = Section(0);
        EXPECT_EQ(s.HasController(2, ANIMCTRL_CALLBACK), c.onHead);
        EXPECT_EQ(s.HasController(1, ANIMCTRL_CALLBACK), c.onAim || c.onBody);
        ENEMY_ReleaseAnimSections(instance);
        for (int32_t seg = 0; seg < 8; ++seg) EXPECT_FALSE(s.HasController(seg, ANIMCTRL_CALLBACK)) << seg;
        instance->classData = nullptr;
        record.reset();
    }
}

}  // namespace
