#include "ai/states/perception.h"

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ai/enemy/enemy_data_format.h"
#include "ai/enemy/type_variants.h"
#include "core/trace/call_record.h"
#include "objects/physical_objects.h"
#include "physics/collision_classes.h"
#include "physics/collision_geometry.h"
#include "physics/collision_items.h"
#include "physics/game_world.h"
#include "physics/physics_world.h"
#include "tests/ai/enemy/enemy_test_kit.h"
#include "tests/physics/mesh_test_kit.h"
#include "tests/player/player_machine_stub.h"
#include "world/game_tracker.h"
#include "world/messages/message_catalogue.h"
#include "world/units/object_format.h"

namespace {

std::map<const Instance*, int32_t> g_kinds;
std::vector<std::pair<uint32_t, uint32_t>> g_heard;  // {code, data} of every message

std::map<const Instance*, uint64_t> g_answers329;

uint64_t KindOf(Instance* instance, uint32_t code) {
    if (code == 329) return g_answers329[instance];
    return code == 204 ? uint64_t(g_kinds[instance]) : 0;
}

uint64_t Listen(Instance*, uint32_t code, uint32_t data) {
    g_heard.emplace_back(code, data);
    return 0;
}

// The AI broadcasts made while a test watches.
int32_t g_broadcasts = 0;
void CountBroadcasts(const char* name) {
    if (std::string(name) == "AI_BroadcastMessage") ++g_broadcasts;
}

// The enemy stands at the origin facing -y, its eye there too. A wall
// stands across y = -150 for x from 100 to 1000: a target at (0, -300)
// is in the open, one at (300, -300) behind the wall. Target points are 400
// above their positions.
class PerceptionTest : public enemytest::EnemyFixture {
protected:
    PerceptionTest() {
        AI_ResetClocks();
        PHYS_CreateGameWorld();
        CollisionMeshDesc wall;
        const MeshKitPoint a{100, -150, -1000}, b{1000, -150, -1000}, c{1000, -150, 1000}, d{100, -150, 1000};
        KIT_AddQuadFaces(&wall, a, b, c, d);
        KIT_AddQuadFaces(&wall, d, c, b, a);
        mesh = std::make_unique<KitMesh>(wall, true);
        CollisionMesh* list[1] = {mesh->mesh};
        PHYS_SetMeshList(g_gameWorld, 0, list, 1);

        TuningRecord* base = kit.Record(0);
        TargetKindLists kinds;
        for (int32_t i = 0; i < 8; ++i) kinds.hostile[i] = kinds.friendly[i] = -1;
        kinds.hostile[0] = 7;
        kinds.hostile[1] = 1;  // the player
        kinds.friendly[0] = 8;
        kit.Sub(base, 32, kinds);
        PerceptionSettings calm{};
        calm.rangeA = 1000;
        calm.bearingA = 60;
        calm.elevationA = 60;
        calm.senseRange = calm.senseBearing = calm.senseElevation = -1;
        settings = kit.Sub(base, 40, calm);

        enemy = Enemy();
        enemy->position = Vector(0, 0, 0, 1);
        enemy->rotation.z = 0.0f;
        Record(enemy)->chain.current = base;
        ENEMY_SetCalmPerception(enemy);
        perception = &Record(enemy)->perception;
        g_heard.clear();
        g_kinds.clear();
        g_gameTracker.playerInstance = nullptr;
    }
    ~PerceptionTest() override {
        g_gameTracker.playerInstance = nullptr;
        PHYS_DestroyGameWorld();
    }
    Instance* Target(int32_t kind, const Vector& at) {
        // A plain instance of no object: the pool hands it out as the last
        // user left it, links and serial aside.
        Instance* t = INSTANCE_Alloc();
        Instance* next = t->next;
        Instance* prev = t->prev;
        const uint32_t serial = t->serial;
        *t = Instance{};
        t->next = next;
        t->prev = prev;
        t->serial = serial;
        t->position = at;
        t->queryHandler = KindOf;
        t->messageHandler = Listen;
        g_kinds[t] = kind;
        return t;
    }
    PerceptionTarget* Track(Instance* t) {
        PerceptionTarget* s = perception->AddTarget(t);
        EXPECT_NE(s, nullptr);
        return s;
    }

    std::unique_ptr<KitMesh> mesh;
    PerceptionSettings* settings;
    Instance* enemy;
    EnemyPerception* perception;
};

TEST_F(PerceptionTest, ConesAreStrictAndLinesOfSightNeedAClearLine) {
    struct Case {
        const char* what;
        int32_t kind;
        Vector at;
        int16_t rangeA, closeRange, awareRange, friendRange;
        uint32_t expectSet, expectClear;
    } cases[] = {
        // (0, -300, 400) is 500 from the eye.
        {"in the open, inside the range", 7, Vector(0, -300, 0), 501, 0, 0, 0, 0x1 | 0x10 | 0x40 | 0x8000 | 0x4, 0},
        {"in the open, at the range", 7, Vector(0, -300, 0), 500, 0, 0, 0, 0, 0x1 | 0x10 | 0x40},
        {"behind the enemy", 7, Vector(0, 300, 0), 1000, 0, 0, 0, 0, 0x1 | 0x10 | 0x40},
        {"behind the wall", 7, Vector(300, -300, 0), 1000, 0, 0, 0, 0, 0x1 | 0x10 | 0x40},
        {"behind the wall, close", 7, Vector(300, -300, 0), 1000, 600, 0, 0, 0x1 | 0x2 | 0x10 | 0x20, 0x40 | 0x80},
        {"behind the wall, aware", 7, Vector(300, -300, 0), 1000, 0, 700, 0, 0x1 | 0x10, 0x40},
        {"a friend behind the wall", 8, Vector(300, -300, 0), 1000, 0, 0, 600, 0x8 | 0x40 | 0x10, 0x4},
        {"a friend behind the enemy", 8, Vector(0, 300, 0), 1000, 0, 0, 600, 0x8 | 0x40, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        settings->rangeA = c.rangeA;
        settings->closeRange = c.closeRange;
        settings->awareRange = c.awareRange;
        settings->awareBearing = settings->awareElevation = 90;
        settings->friendRange = c.friendRange;
        perception->ClearTargets();
        PerceptionTarget* s = Track(Target(c.kind, c.at));
        s->Run();
        EXPECT_EQ(s->flags & c.expectSet, c.expectSet) << std::hex << s->flags;
        EXPECT_EQ(s->flags & c.expectClear, 0u) << std::hex << s->flags;
    }
}

// The side lines start 80 and 120 to either side of the eye; the wall
// begins at x = 100, so only the outer line on the +x side meets it.
TEST_F(PerceptionTest, SideProbesReportWhichLinesBesideTheTargetAreClear) {
    PerceptionTarget* s = Track(Target(7, Vector(0, -300, 0)));
    s->Run();
    const uint32_t probes = 0x1000 | 0x4000 | 0x10000 | 0x20000 | 0x40000 | 0x2000;
    EXPECT_EQ(s->flags & probes, 0x1000u | 0x4000 | 0x20000 | 0x40000 | 0x2000) << std::hex << s->flags;
    // A friend gets no probes.
    PerceptionTarget* f = Track(Target(8, Vector(-50, -300, 0)));
    f->Run();
    EXPECT_EQ(f->flags & probes, 0u);
}

TEST_F(PerceptionTest, BestTargetsPreferSlotsNotLostAndDropReusedInstances) {
    struct Case {
        const char* what;
        bool nearLost, farLost, nearGone;
        int32_t expected;  // 0 near, 1 far, -1 none
    } cases[] = {
        {"both clear: the nearer", false, false, false, 0},
        {"the nearer lost: the farther", true, false, false, 1},
        {"both lost: the nearer", true, true, false, 0},
        // The stale nearest is freed and the search falls back to the lost
        // ones only: none this time, the farther at the next search.
        {"the nearer's instance reused", false, false, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        perception->ClearTargets();
        PerceptionTarget* slots[2] = {Track(Target(7, Vector(0, -100, 0))), Track(Target(7, Vector(0, -900, 0)))};
        const bool lost[2] = {c.nearLost, c.farLost};
        for (int32_t i = 0; i < 2; ++i) {
            slots[i]->flags = 0x1 | 0x2 | 0x4 | (lost[i] ? 0x200u : 0u);
            slots[i]->point = slots[i]->Target()->position;
            slots[i]->lastSeen = AI_Clock;
        }
        if (c.nearGone) slots[0]->target.serial += 1;  // its instance went; the place was reused
        PerceptionTarget* best = perception->GetBestTarget(0x7FFFFFFF, false);
        EXPECT_EQ(best, c.expected < 0 ? nullptr : slots[c.expected]);
        if (c.nearGone) {
            EXPECT_EQ(slots[0]->target.instance, nullptr) << "the stale slot is freed";
            EXPECT_FALSE(slots[0]->Queued());
            EXPECT_EQ(perception->GetBestTarget(0x7FFFFFFF, false), slots[1]);
        }
    }
    // Age: a slot seen 11 ticks ago is too old for a 10-tick limit.
    perception->ClearTargets();
    PerceptionTarget* s = Track(Target(7, Vector(0, -100, 0)));
    s->flags = 0x1 | 0x2 | 0x4;
    s->lastSeen = AI_Clock;
    AI_AdvanceClocks(11.0f);
    EXPECT_EQ(perception->GetBestTarget(10, false), nullptr);
    EXPECT_EQ(perception->GetBestTarget(0x7FFFFFFF, false), s);
    // The largest age never excludes a slot, even late in a long game where
    // adding it to the sighting would pass the clock's last tick.
    AI_Clock.whole = 0x90000000u;
    s->lastSeen = AiClock{0, AI_Clock.whole - 5};
    EXPECT_EQ(perception->GetBestTarget(0x7FFFFFFF, false), s);
    EXPECT_EQ(perception->GetBestTarget(4, false), nullptr);
    AI_ResetClocks();
}

// With every slot busy a new target takes a friend's slot (the farthest
// friend), else the farthest slot.
TEST_F(PerceptionTest, ANewTargetReplacesAFriendFirstThenTheFarthest) {
    for (bool withFriends : {true, false}) {
        SCOPED_TRACE(withFriends);
        perception->ClearTargets();
        for (int32_t i = 0; i < kPerceptionSlots; ++i) {
            PerceptionTarget* s = Track(Target(7, Vector(0, -100.0f * float(i + 1), 0)));
            if (withFriends && (i == 2 || i == 3)) s->flags |= 0x8;
        }
        Instance* fresh = Target(7, Vector(0, -50, 0));
        PerceptionTarget* s = perception->AddTarget(fresh);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s, &perception->slots[withFriends ? 3 : kPerceptionSlots - 1]);
        EXPECT_EQ(s->Target(), fresh);
        EXPECT_TRUE(s->Queued());
    }
}

TEST_F(PerceptionTest, AFirstSightingIsBroadcastOnceAndThePlayerHearsBalancedNotices) {
    g_broadcasts = 0;
    g_callRecorder = CountBroadcasts;
    PerceptionTarget* s = Track(Target(7, Vector(0, -300, 0)));
    for (int32_t run = 0; run < 3; ++run) s->Run();
    g_callRecorder = nullptr;
    EXPECT_EQ(g_broadcasts, 1);

    // The player: seen, then gone behind the wall; her count goes back to 0.
    Instance* player = Target(1, Vector(0, -300, 0));
    g_gameTracker.playerInstance = player;
    PerceptionTarget* p = Track(player);
    int32_t watchers = 0;
    auto count = [&] {
        for (auto& h : g_heard)
            if (h.first == kMsgPlayerWatched) watchers += h.second ? 1 : -1;
        g_heard.clear();
    };
    p->Run();
    perception->RunJob();
    perception->RunJob();
    count();
    EXPECT_EQ(watchers, 1);
    player->position = Vector(300, -300, 0, 1);
    p->Run();
    perception->RunJob();
    count();
    EXPECT_EQ(watchers, 0);
}

// While the heroine is watched and not held, a type-11 enemy's special
// attack clock stays its tuned seconds (30 ticks each) ahead of now; other
// types keep theirs, and a tuned time that is no number counts as none.
TEST_F(PerceptionTest, TheType11SpecialClockStaysItsTunedTimeAheadWhileSheIsNotHeld) {
    // Her held state (54) counts only on top of her stack: pushed over
    // another state, or alone as her base; under another pushed state she
    // is not held.
    struct Case {
        const char* what;
        int32_t objectType;
        float seconds;
        int32_t base, pushed;  // her states; -1: none
        int64_t ahead;         // ticks after now, or -1: untouched
    } cases[] = {
        {"type 11", 11, 2.5f, 0, -1, 75},
        {"type 11, a tuned time of NaN", 11, std::nanf(""), 0, -1, 0},
        {"type 11, a negative tuned time", 11, -4.0f, 0, -1, 0},
        {"type 11, she is held", 11, 2.5f, 0, 54, -1},
        {"type 11, she is held as her base state", 11, 2.5f, 54, -1, -1},
        {"type 11, another state over her hold", 11, 2.5f, 54, 12, 75},
        {"type 11, her machine serves no player", 11, 2.5f, -1, -1, 75},
        {"type 11, let go again", 11, 2.5f, 0, -1, 75},
        {"type 5", 5, 2.5f, 0, -1, -1},
    };
    PlayerMachineStub machine;
    EnemyRecord* r = Record(enemy);
    ENEMY_CreateType11Variant(&r->variant);
    EnemyType11Data* d = ENEMY_GetType11Data(&r->variant);
    ASSERT_NE(d, nullptr);
    TuningType11* tuning = kit.Sub(r->chain.current, 248, TuningType11{});
    Instance* player = Target(1, Vector(0, -300, 0));
    g_gameTracker.playerInstance = player;
    Track(player)->Run();
    AI_AdvanceClocks(40.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kit.data.objectType = c.objectType;
        tuning->seconds = c.seconds;
        machine.SetBase(c.base);
        if (c.pushed >= 0) machine.Push(c.pushed);
        const AiClock untouched{0, 7};
        d->specialAttackClock = untouched;
        perception->RunJob();
        if (c.ahead < 0) {
            EXPECT_EQ(d->specialAttackClock, untouched);
        } else {
            EXPECT_EQ(d->specialAttackClock.fraction, AI_Clock.fraction);
            EXPECT_EQ(int64_t(d->specialAttackClock.whole) - int64_t(AI_Clock.whole), c.ahead);
        }
    }
    kit.data.objectType = 5;
    ENEMY_ReleaseTypeVariant(&r->variant);
}

// A hostile target seen before goes out of view; the line to where it was
// remembered, (0, -1500, 400), meets a box standing across y = -1200. The
// box marks the target as near a carrier only when it is a physical object
// of family 11, 15 or 28 or one answering query 329, not marked out by its
// instance flags, and the line stops far from the eye and near the memory.
TEST_F(PerceptionTest, ALostTargetIsNearACarrierOnlyBesideAFittingObjectFarAhead) {
    struct Case {
        const char* what;
        int16_t family;
        uint64_t answer329;
        uint32_t objectFlags, instanceFlags;
        float boxY;
        bool near;
    } cases[] = {
        {"family 11", 11, 0, 0x20000000, 0, -1200, true},
        {"family 15", 15, 0, 0x20000000, 0, -1200, true},
        {"family 28", 28, 0, 0x20000000, 0, -1200, true},
        {"family 12", 12, 0, 0x20000000, 0, -1200, false},
        {"family 12 answering 329", 12, 1, 0x20000000, 0, -1200, true},
        {"not a physical object", 11, 0, 0, 0, -1200, false},
        {"marked out by its instance", 11, 0, 0x20000000, 0x400000, -1200, false},
        {"close to the eye", 11, 0, 0x20000000, 0, -700, false},
    };
    settings->rangeA = 3000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ObjectData object{};
        object.flags = c.objectFlags;
        PhysObData data{0, c.family, kPhysObMagic, 0};
        Instance* box = Target(0, Vector(0, c.boxY, 0));
        box->object = &object;
        box->objectBlock = reinterpret_cast<uint8_t*>(&data);
        box->flags = c.instanceFlags;
        g_answers329[box] = c.answer329;
        GeomOwner owner{box, nullptr, 0, nullptr};
        CollisionGeometry* g = PHYS_CreateGeom(g_gameWorld);
        PHYS_SetGeomPosition(g, Vector(0, c.boxY, 300));
        PHYS_SetGeomBox(g, Vector(200, 40, 1000));
        PHYS_SetGeomClass(g, kClassProp);
        PHYS_SetGeomData(g, &owner);

        perception->ClearTargets();
        PerceptionTarget* s = Track(Target(7, Vector(0, 300, 0)));  // behind the enemy
        s->flags = 0x1 | 0x2 | 0x4;
        s->position = Vector(0, -1500, 0);
        s->point = Vector(0, -1500, 400);
        s->Run();
        EXPECT_EQ((s->flags & 0x400) != 0, c.near) << std::hex << s->flags;
        EXPECT_EQ(INSTANCE_RefGet(&s->carrier), box) << "the box is the carrier either way";
        PHYS_DestroyGeom(g_gameWorld, g);
        box->object = nullptr;
        box->objectBlock = nullptr;
    }
}

}  // namespace

// An object whose AI data has bit 0 of its flags byte set is a marked
// object, whatever kind it answers; the best marked object is the nearest
// one whose point lies in the band, else the nearest outside it.
TEST_F(PerceptionTest, MarkedObjectsComeFromTheirAiDataAndAreFoundByBand) {
    settings->rangeA = 3000;
    settings->closeRange = 3000;
    ObjectData marked{};
    marked.aiFlags = kObjectAiMarked;
    ObjectData other{};
    other.aiFlags = 0x2;  // another bit marks nothing
    Instance* nearObject = Target(7, Vector(0, -400, 0));  // a hostile kind, yet marked
    Instance* farObject = Target(0, Vector(0, -1200, 0));
    Instance* plain = Target(0, Vector(0, -300, 0));
    nearObject->object = &marked;
    farObject->object = &marked;
    plain->object = &other;
    perception->ClearTargets();
    PerceptionTarget* sn = Track(nearObject);
    PerceptionTarget* sf = Track(farObject);
    PerceptionTarget* sp = Track(plain);
    for (PerceptionTarget* s : {sn, sf, sp}) s->Run();
    EXPECT_EQ(sn->flags & (kTargetMarkedObject | kTargetHostile), kTargetMarkedObject) << std::hex << sn->flags;
    EXPECT_NE(sf->flags & kTargetMarkedObject, 0u) << std::hex << sf->flags;
    EXPECT_EQ(sp->flags & kTargetMarkedObject, 0u) << std::hex << sp->flags;

    // The near object's point is under 800 from the enemy, the far one's
    // over 1200.
    struct Case {
        const char* what;
        float nearBound, farBound;
        PerceptionTarget* expected;
    } cases[] = {
        {"both in the band: the nearer", 0.0f, 5000.0f, sn},
        {"only the far one in the band", 800.0f, 5000.0f, sf},
        {"neither in the band: the nearer", 5000.0f, 6000.0f, sn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(perception->GetBestMarkedObject(c.nearBound, c.farBound, enemy, 10), c.expected);
    }
    nearObject->object = farObject->object = plain->object = nullptr;
    sn->Run();
    EXPECT_EQ(sn->flags & kTargetMarkedObject, 0u) << "an object without AI data is not marked";
}
