// The attack waves as they run frame by frame: queued spawns with their
// delays, one birth per unit and frame, the spawn point's range, sight and
// room, blocking, release thresholds, timers, ends and recalls, the music
// and the zones the AI asks about.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ai/jobs/proximity_set.h"
#include "audio/music_variables.h"
#include "camera/camera.h"
#include "core/util/random.h"
#include "physics/collision_geometry.h"
#include "physics/collision_items.h"
#include "physics/game_world.h"
#include "physics/physics_world.h"
#include "tests/physics/mesh_test_kit.h"
#include "tests/world/markers/wave_test_kit.h"
#include "world/markers/attack_wave_update.h"
#include "world/messages/message_catalogue.h"

namespace {

using namespace wavetest;
using namespace worldtest;

class WaveUpdateTest : public WaveTest {
public:
    WaveUpdateTest() {
        g_gameTracker.timeMult = 1.0f;
        g_gameTracker.gameFlags = 0;
        g_gameTracker.debugFlags2 = 0;
        g_randSeed = 0;
        PHYS_CreateGameWorld();
    }
    ~WaveUpdateTest() override {
        PHYS_DestroyGameWorld();
        AI_DestroyProximitySet();
        MUSIC_SetVariable(53, 0);
        MUSIC_SetVariable(54, 0);
    }

    // One unit (id 1) with spawn markers 1 and 2 and the waves.
    void Load(std::vector<UnitWaveDesc> waves, std::vector<UnitMarkerDesc> markers = {}) {
        UnitDesc u = Unit("arena", 1);
        u.objectIds = {kEnemy};
        u.markers = markers.empty()
                        ? std::vector<UnitMarkerDesc>{Marker(1, {100.0f, 0.0f, 0.0f}), Marker(2, {-100.0f, 0.0f, 0.0f})}
                        : std::move(markers);
        u.waves = std::move(waves);
        LoadUnits({u});
    }
    static void Frame() { ATTACKWAVE_UpdateUnit(STREAM_FindUnit(1)); }
    static AttackWave* W(int32_t id) { return WaveOf(1, id); }
    static int32_t Live(int32_t id) { return ATTACKWAVE_CountLive(W(id)); }
    static Instance* MemberAt(int32_t id, uint32_t slot) {
        return INSTANCE_FindByIntroId(WAVE_Members(W(id))[slot].member);
    }
};

// Queued spawns wait their delays (the first spawns the first delay, later
// ones the later delay); members are born unsaved; a wave with nothing left
// and no member ends. The cursor steps once past the last type before it
// turns back, so the second slot is queued a frame later: born at frames 3
// (0 + 3) and 6 (1 + 5).
TEST_F(WaveUpdateTest, MembersSpawnAfterTheirDelaysAndTheWaveEnds) {
    UnitWaveDesc wave = Wave(7, 2, 2, {SpawnType(kEnemy, {1}, 3, 5)});
    wave.firstSpawns = 1;
    wave.types[0].parameter = -4;
    Load({wave});
    std::vector<int32_t> live;
    for (int frame = 0; frame < 6; ++frame) {
        Frame();
        live.push_back(Live(7));
    }
    EXPECT_EQ(live, (std::vector<int32_t>{0, 0, 1, 1, 1, 2}));
    EXPECT_EQ(W(7)->remaining, 0);
    EXPECT_EQ(W(7)->spawnCount, 2);
    Instance* first = MemberAt(7, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first->flags2 & INSTANCE_FLAG2_NOT_SAVED, 0u);
    EXPECT_EQ(first->position.x, 100.0f);
    EXPECT_EQ(WAVE_Members(W(7))[0].spawned, 1u);

    // The birth message: wave index, type, 0, the type's parameter, marker.
    first->messageHandler = Listen;
    s_heard.clear();
    ATTACKWAVE_Hold(W(7));
    EXPECT_EQ(CodesHeardBy(first), (std::vector<uint32_t>{kMsgLeaveWave}));
    ATTACKWAVE_Release(W(7));  // nothing left: it stays on hold
    EXPECT_NE(W(7)->flags & kWaveOnHold, 0);
    W(7)->flags = 0;

    for (uint32_t s = 0; s < 2; ++s) {
        Instance* m = MemberAt(7, s);
        INSTANCE_Kill(m);
        ATTACKWAVE_ReleaseMember(m, 0);
    }
    Frame();
    EXPECT_NE(W(7)->state & kWaveEndedThisFrame, 0);
    EXPECT_TRUE(ATTACKWAVE_EndedThisFrame(Data(1), 7));
    EXPECT_NE(W(7)->flags & kWaveOnHold, 0);
    Frame();
    EXPECT_FALSE(ATTACKWAVE_EndedThisFrame(Data(1), 7));
}

// The cursor picks the spawn type; it wraps after the last type, and a type
// whose object is not loaded lets its slot wait.
TEST_F(WaveUpdateTest, TheCursorPicksTheSpawnType) {
    UnitWaveDesc wave = Wave(7, 3, 3, {SpawnType(kUnloaded, {2}), SpawnType(kEnemy, {2})});
    wave.cursor = 1;
    Load({wave});
    Frame();
    Instance* member = MemberAt(7, 0);
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(member->position.x, -100.0f);
    // Slot 0 took type 1; slot 1 found the cursor past the last type, and
    // slot 2 type 0, whose object is not loaded.
    EXPECT_EQ(WAVE_Members(W(7))[1].member, kWaveSlotFree);
    EXPECT_EQ(WAVE_Members(W(7))[2].member, kWaveSlotFree);
    EXPECT_EQ(W(7)->cursor, 1);
    EXPECT_EQ(W(7)->spawnCount, 1);
}

// However many waves have a spawn due, a unit births one member a frame.
TEST_F(WaveUpdateTest, TwoWavesNeverSpawnInTheSameFrame) {
    Load({Wave(1, 1, 1, {SpawnType(kEnemy, {1})}), Wave(2, 1, 1, {SpawnType(kEnemy, {2})})});
    Frame();
    EXPECT_EQ(Live(1) + Live(2), 1);
    Frame();
    EXPECT_EQ(Live(1) + Live(2), 2);
}

// The player's distance from the spawn point must lie within the marker's
// range, both ends included.
TEST_F(WaveUpdateTest, TheSpawnPointMustBeInRangeOfThePlayer) {
    UnitMarkerDesc marker = Marker(1, {0.0f, 0.0f, 0.0f});
    marker.minDistance = 100;
    marker.maxDistance = 200;
    Load({Wave(1, 4, 4, {SpawnType(kEnemy, {1})})}, {marker});
    Instance* player = Member(1);
    g_gameTracker.playerInstance = player;
    struct Case {
        float x;
        bool spawns;
    };
    const Case cases[] = {{99.0f, false}, {100.0f, true}, {150.0f, true}, {200.0f, true}, {201.0f, false}};
    for (const Case& c : cases) {
        INSTANCE_SetPosition(player, Vector(c.x, 0.0f, 0.0f));
        const int32_t before = Live(1);
        Frame();
        EXPECT_EQ(Live(1) - before, c.spawns ? 1 : 0) << c.x;
    }
}

// A marker asking for it lets members be born only where the camera does
// not see them: off the view, or behind the world.
TEST_F(WaveUpdateTest, UnseenSpawnPointsMustBeOffScreenOrHidden) {
    UnitMarkerDesc marker = Marker(1, {0.0f, 0.0f, 0.0f});
    marker.flags = kMarkerSpawnUnseen;
    Load({Wave(1, 8, 8, {SpawnType(kEnemy, {1})})}, {marker});
    // A wall between the camera and the point 160 above the marker, facing
    // the camera.
    CollisionMeshDesc desc;
    KIT_AddQuadFaces(&desc, {-200.0f, -500.0f, 0.0f}, {200.0f, -500.0f, 0.0f}, {200.0f, -500.0f, 400.0f},
                     {-200.0f, -500.0f, 400.0f});
    KitMesh wall(desc);
    CollisionMesh* walls[] = {wall.mesh};
    // The camera stands 1000 before the marker, 160 up, and turns. The side
    // planes lie 26.565 degrees off the view's axis; the point is seen while
    // it lies less than 320 outside one: up to a turn of 45.23 degrees.
    struct Case {
        const char* what;
        float yawDegrees;
        bool probeHits;
        bool spawns;
    };
    const Case cases[] = {
        {"in view", 0.0f, false, false},
        {"in view behind a wall", 0.0f, true, true},
        {"just inside on one side", 45.0f, false, false},
        {"just inside on the other", -45.0f, false, false},
        {"off one side", 46.0f, false, true},
        {"off the other side", -46.0f, false, true},
        {"behind the camera", 180.0f, false, true},
    };
    for (const Case& c : cases) {
        CAMERA_Init(&g_camera);
        g_camera.position = g_camera.viewPoint = Vector(0.0f, -1000.0f, 160.0f);
        g_camera.rotation = Vector(0.0f, 0.0f, c.yawDegrees * float(M_PI) / 180.0f);
        CAMERA_ApplyProjectionFullAspect(&g_camera, 512.0f);  // 4:3 whatever the screen
        if (c.probeHits)
            PHYS_SetMeshList(g_gameWorld, 0, walls, 1);
        else
            PHYS_ClearMeshList(g_gameWorld, 0);
        const int32_t before = Live(1);
        Frame();
        EXPECT_EQ(Live(1) - before, c.spawns ? 1 : 0) << c.what;
        EXPECT_EQ(g_gameTracker.waveActive, 0);
    }
}

// Something standing on the spawn point uses up the frame's spawn: the other
// wave waits too. Unblocking kinds of objects and the proximity set decide.
TEST_F(WaveUpdateTest, ABlockedSpawnPointUsesUpTheFrame) {
    Load({Wave(1, 1, 1, {SpawnType(kEnemy, {1})}), Wave(2, 1, 1, {SpawnType(kEnemy, {1})})});
    Instance* crate = Member(1, Vector(100.0f, 50.0f, 10.0f));
    static ObjectData s_physical;
    s_physical = *grunt;
    s_physical.flags |= kObjectPhysical;
    crate->object = &s_physical;
    // The crate's box in the world's broad phase; a box beside it has no
    // owner and blocks nothing.
    static GeomOwner s_owner;
    s_owner = GeomOwner{crate, nullptr, 0, nullptr};
    CollisionGeometry* box = PHYS_CreateGeom(g_gameWorld);
    PHYS_SetGeomPosition(box, Vector(100.0f, 50.0f, 10.0f));
    PHYS_SetGeomBox(box, Vector(20.0f, 20.0f, 20.0f));
    PHYS_SetGeomData(box, &s_owner);
    CollisionGeometry* stray = PHYS_CreateGeom(g_gameWorld);
    PHYS_SetGeomPosition(stray, Vector(100.0f, 0.0f, 10.0f));
    PHYS_SetGeomBox(stray, Vector(20.0f, 20.0f, 20.0f));
    Frame();
    EXPECT_EQ(Live(1) + Live(2), 0);
    EXPECT_EQ(ATTACKWAVE_CountPending(W(1)) + ATTACKWAVE_CountPending(W(2)), 2);

    crate->flags2 |= INSTANCE_FLAG2_SUSPENDED;  // a suspended object does not block
    EXPECT_FALSE(ATTACKWAVE_IsSpawnPointBlocked(Vector(100.0f, 0.0f, 0.0f), 160.0f));
    crate->flags2 &= ~INSTANCE_FLAG2_SUSPENDED;
    s_physical.flags &= ~kObjectPhysical;  // nor one that is not physical
    EXPECT_FALSE(ATTACKWAVE_IsSpawnPointBlocked(Vector(100.0f, 0.0f, 0.0f), 160.0f));
    // A character of the proximity set blocks when its 3D distance is below
    // 160: (0, 96, 128) away is 160 exactly and does not, (0, 96, 127) does.
    AI_CreateProximitySet();
    static ObjectData s_character;
    s_character = *grunt;
    s_character.flags |= kObjectCharacter;
    Instance* guard = Member(1, Vector(100.0f, 96.0f, 128.0f));
    guard->object = &s_character;
    ASSERT_TRUE(g_proximitySet->Add(guard, guard->position, false));
    EXPECT_FALSE(ATTACKWAVE_IsSpawnPointBlocked(Vector(100.0f, 0.0f, 0.0f), 160.0f));
    guard->position.z = 127.0f;
    AI_UpdateProximityBox(guard);
    EXPECT_TRUE(ATTACKWAVE_IsSpawnPointBlocked(Vector(100.0f, 0.0f, 0.0f), 160.0f));
    AI_RemoveFromProximitySet(guard);
    Frame();
    EXPECT_EQ(Live(1) + Live(2), 1);
}

// An active wave not on hold keeps the waves it blocks inactive.
TEST_F(WaveUpdateTest, AnActiveWaveBlocksOthersUntilItIsHeld) {
    UnitWaveDesc blocker = Wave(1, 1, 1, {SpawnType(kUnloaded, {1})});
    blocker.blocked = {1};
    Load({blocker, Wave(2, 1, 1, {SpawnType(kEnemy, {1})})});
    Frame();
    EXPECT_NE(W(2)->state & kWaveBlocked, 0);
    EXPECT_EQ(Live(2), 0);
    ATTACKWAVE_Hold(W(1));
    Frame();
    EXPECT_EQ(W(2)->state & kWaveBlocked, 0);
    Frame();
    EXPECT_EQ(Live(2), 1);
}

// Once enough members were killed, held children with members left are
// released; an ended wave lets its members live on uncounted.
TEST_F(WaveUpdateTest, KillsReleaseHeldChildrenAndAnEndLetsMembersGo) {
    UnitWaveDesc parent = Wave(1, 3, 3, {SpawnType(kUnloaded, {1})});
    parent.releaseThreshold = 2;
    parent.children = {1, 2, 3};
    parent.dependents = {4};
    UnitWaveDesc heldWithMembers = Wave(2, 2, 1, {SpawnType(kUnloaded, {1})});
    heldWithMembers.startFlags = kWaveOnHold;
    UnitWaveDesc heldEmpty = heldWithMembers;
    heldEmpty.id = 3;
    heldEmpty.remaining = 0;
    UnitWaveDesc running = Wave(4, 2, 1, {SpawnType(kUnloaded, {1})});
    UnitWaveDesc dependent = Wave(5, 2, 1, {SpawnType(kUnloaded, {1})});
    Load({parent, heldWithMembers, heldEmpty, running, dependent});
    Instance* member = Member(1);
    Seat(W(1), 0, member);
    W(1)->remaining = 1;  // two spawned, one alive: one killed
    Frame();
    EXPECT_NE(W(2)->flags & kWaveOnHold, 0);
    W(1)->remaining = 0;  // three spawned, one alive: two killed
    Frame();
    EXPECT_EQ(W(2)->flags & kWaveOnHold, 0);
    EXPECT_NE(W(3)->flags & kWaveOnHold, 0);

    W(2)->flags = kWaveOnHold;
    ATTACKWAVE_End(W(1));
    EXPECT_EQ(member->flags & INSTANCE_FLAG_DEAD, 0u);
    EXPECT_EQ(ATTACKWAVE_CountLive(W(1)), 0);
    EXPECT_EQ(CodesHeardBy(member), (std::vector<uint32_t>{kMsgLeaveWave}));
    EXPECT_EQ(W(5)->remaining, 0);
    EXPECT_NE(W(5)->state & kWaveEndedThisFrame, 0);
    EXPECT_EQ(W(2)->flags & kWaveOnHold, 0);
    EXPECT_NE(W(1)->state & kWaveEndedThisFrame, 0);
}

// A timed wave whose time is up ends when a member it did not spawn (one
// placed in the level) is still alive.
TEST_F(WaveUpdateTest, ATimedWaveEndsWhenAPlacedMemberOutlivesIt) {
    UnitWaveDesc timed = Wave(1, 2, 2, {SpawnType(kUnloaded, {1})});
    timed.timed = 1;
    timed.timer = 2.0f;
    UnitWaveDesc spawnedOnly = timed;
    spawnedOnly.id = 2;
    Load({timed, spawnedOnly});
    Seat(W(1), 0, Member(1), 0);
    Seat(W(2), 0, Member(1), 1);
    Frame();
    EXPECT_FALSE(ATTACKWAVE_EndedThisFrame(Data(1), 1));
    Frame();
    EXPECT_TRUE(ATTACKWAVE_EndedThisFrame(Data(1), 1));
    EXPECT_FALSE(ATTACKWAVE_EndedThisFrame(Data(1), 2));
}

// Recalled members die and count as still to come; the cursor turns back
// within its modulus, and a modulus of 0 leaves no cursor.
TEST_F(WaveUpdateTest, RecallCountsMembersBackIn) {
    Load({Wave(1, 5, 3, {SpawnType(kUnloaded, {1})})});
    struct Case {
        uint8_t modulus, cursor, expected;
    };
    const Case cases[] = {{4, 3, 0}, {3, 0, 1}, {0, 2, 0}};
    for (const Case& c : cases) {
        AttackWave* w = W(1);
        Instance* a = Member(1);
        Instance* b = Member(1);
        Seat(w, 0, a);
        Seat(w, 1, b);
        w->remaining = 1;
        w->spawnCount = 4;
        w->cursor = c.cursor;
        w->cursorModulus = c.modulus;
        ATTACKWAVE_Recall(w);
        EXPECT_EQ(w->remaining, 3);
        EXPECT_EQ(w->spawnCount, 0);
        EXPECT_EQ(w->cursor, c.expected) << int(c.modulus);
        EXPECT_NE(a->flags & INSTANCE_FLAG_DEAD, 0u);
        EXPECT_EQ(ATTACKWAVE_CountLive(w), 0);
        INSTANCE_RemoveDead(0);
    }
}

TEST_F(WaveUpdateTest, TheMusicFollowsTheWavesOfThePlayersUnit) {
    UnitWaveDesc loud = Wave(1, 1, 1);
    loud.musicThreshold = 3;
    Load({Wave(2, 1, 1), loud});
    g_gameTracker.playerInstance = Member(1);
    struct Case {
        uint8_t flags2, remaining2;
        int32_t variable54;
        int32_t expected;
    };
    const Case cases[] = {
        {0, 1, 0, 1},            // running
        {kWaveOnHold, 1, 0, 0},  // waiting
        {kWaveOnHold, 0, 0, 2},  // done
        {kWaveOnHold, 0, 3, 1},  // the loud wave counts from variable 54 = 3
    };
    W(1)->flags = kWaveOnHold;
    W(1)->remaining = 0;
    for (const Case& c : cases) {
        W(2)->flags = c.flags2;
        W(2)->remaining = c.remaining2;
        W(1)->flags = c.variable54 >= 3 ? 0 : kWaveOnHold;
        MUSIC_SetVariable(54, c.variable54);
        ATTACKWAVE_UpdateMusicState();
        EXPECT_EQ(MUSIC_GetVariable(53), c.expected);
    }
    g_gameTracker.playerInstance = nullptr;
    MUSIC_SetVariable(53, 7);
    ATTACKWAVE_UpdateMusicState();
    EXPECT_EQ(MUSIC_GetVariable(53), 7);
}

// Nothing runs while the tracker or the debug switches stop the waves.
TEST_F(WaveUpdateTest, TheWavesStopWhenSwitchedOff) {
    Load({Wave(1, 1, 1, {SpawnType(kEnemy, {1})})});
    g_gameTracker.gameFlags = 0x4000000;
    Frame();
    g_gameTracker.gameFlags = 0;
    g_gameTracker.debugFlags2 = 0x8000;
    Frame();
    EXPECT_EQ(ATTACKWAVE_CountPending(W(1)), 0);
    g_gameTracker.debugFlags2 = 0;
    Frame();
    EXPECT_EQ(Live(1), 1);
}

// Data faults that must not stop the game: a spawn type without markers
// only waits, and a wave that is its own child is still judged complete.
TEST_F(WaveUpdateTest, WavesWithoutMarkersOrWithCyclesDoNotStall) {
    UnitWaveDesc cyclic = Wave(2, 1, 1);
    cyclic.children = {0, 1};  // the first wave and itself
    cyclic.remaining = 0;
    cyclic.startFlags = kWaveExclusionEndsWhenComplete | kWaveExcluded;
    Load({Wave(1, 1, 1, {SpawnType(kEnemy, {})}), cyclic});
    Frame();
    Frame();
    EXPECT_EQ(Live(1), 0);
    EXPECT_EQ(ATTACKWAVE_CountPending(W(1)), 1);
    EXPECT_FALSE(ATTACKWAVE_IsComplete(W(2), 0));  // its first child still has a member to come
    ATTACKWAVE_End(W(1));
    EXPECT_TRUE(ATTACKWAVE_IsComplete(W(2), 0));
    Frame();
    EXPECT_EQ(W(2)->flags & kWaveExcluded, 0);
}

TEST_F(WaveUpdateTest, ZonesTellTheAIWhereItMayGo) {
    Load({Wave(1, 1, 1), Wave(2, 1, 1), Wave(3, 1, 1), Wave(4, 1, 1)});
    AttackWave* circles = W(1);
    circles->circleCount = 1;
    circles->circles[0] = {{0.0f, 0.0f, 0.0f}, 100.0f, 300.0f};
    AttackWave* box = W(2);
    box->boxCount = 1;
    box->boxes[0] = {{1000.0f, 0.0f, 0.0f}, float(M_PI / 2), 100, 200, 0, 0};
    AttackWave* inner = W(4);
    inner->boxCount = 1;
    inner->boxes[0] = {{1000.0f, 0.0f, 0.0f}, 0.0f, 100, 200, 400, 400};
    AttackWave* plane = W(3);
    plane->planeCount = 1;
    plane->plane = {{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}};
    const Vector none(0.0f, 0.0f, 0.0f);
    struct Case {
        const char* what;
        int32_t index;
        Vector p, t, q;
        bool answer;
    };
    const Case cases[] = {
        {"target near: within the outer radius", 0, Vector(250.0f, 0.0f, 0.0f), Vector(50.0f, 0.0f, 0.0f), none, true},
        {"target far: only the inner radius", 0, Vector(250.0f, 0.0f, 0.0f), Vector(900.0f, 0.0f, 0.0f), none, false},
        {"target far, close to the centre", 0, Vector(50.0f, 0.0f, 0.0f), Vector(900.0f, 0.0f, 0.0f), none, true},
        {"target above the circle", 0, Vector(250.0f, 0.0f, 0.0f), Vector(50.0f, 0.0f, 320.0f), none, false},
        {"target in the turned box", 1, none, Vector(1090.0f, 0.0f, 0.0f), none, true},
        {"target beside the turned box", 1, none, Vector(1000.0f, 90.0f, 0.0f), none, false},
        {"target inside an inner box", 3, none, Vector(1000.0f, 150.0f, 0.0f), none, false},
        {"same side of the plane", 2, Vector(5.0f, 0.0f, 0.0f), none, Vector(1.0f, 50.0f, 0.0f), true},
        {"other side of the plane", 2, Vector(5.0f, 0.0f, 0.0f), none, Vector(-1.0f, 50.0f, 0.0f), false},
        {"on the plane", 2, Vector(0.0f, 9.0f, 0.0f), none, Vector(1.0f, 0.0f, 0.0f), false},
        {"no wave", -1, none, none, none, true},
        {"no such wave", 7, none, none, none, true},
    };
    for (const Case& c : cases) EXPECT_EQ(ATTACKWAVE_ZoneTest(c.index, 1, c.p, c.t, c.q), c.answer) << c.what;
}

}  // namespace
