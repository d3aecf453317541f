// The heroine's frame: the demo hall loaded from the data kit's archive into
// the game world as a level start loads it, she born from its intro and
// standing on its floor; each frame 32 messages posted to her through the
// real routing (to her states at once, into her queues, or dropped), then
// PLAYER_Process (timers, input, the machine draining its queue, motion,
// animation, aim and targets) and PLAYER_AfterMove (the ground, wall-ring,
// water and step probes); against a plain loop handing the same 32 pairs
// from an array straight to her machine's handlers and then doing the same
// frame's core directly: her machine's step, her motion, her animation and
// the same after-move probes. What the plain loop leaves out: the routing
// of the messages, the input read, the timers, the aim point and target
// lists, the heads-up markers, the markup and surface proximity, the
// camera's follow step, her equipment's upkeep, her trail and reports.
//
// Her target categories: 200 crates of the hall spread over the ten
// categories, each category with one set of three tests (distance, flat
// angle from her facing, height) and category 0 picking only in sight;
// each frame PLAYER_ScanAllTargets files them and category 0 picks its
// best. Against a plain loop over an array of the 200 positions applying
// the same tests and the same line probe to category 0's nearest passing
// crate.
//
// Her ledge hang on the top of the demo hall's north wall: each frame the
// hang re-anchors her on the edge (PLAYER_FollowHeldLink), rebuilds its
// frame and refreshes (PLAYER_HangRefresh: the bracing probe, the room and
// headroom probes, the limit scan along the ledge and the side probe). Beside it, in one run,
// the frame's probe segments through PHYS_LineQuery (meshes and
// geometries, as the hang asks), through PHYS_RayQueryMeshes (the meshes
// alone) and through ODE's ray-trimesh queries on the same meshes.
#include <benchmark/benchmark.h>
#include <ode/ode.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <optional>

#include <chrono>
#include <cmath>
#include <cstring>
#include <strings.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/paired.h"
#include "objects/physical_objects.h"
#include "platform/host/registry.h"
#include "platform/pc/controllers.h"
#include "platform/pc/input_devices.h"
#include "tests/platform/pc/fake_host_input.h"
#include "world/instance/object_names.h"
#include "core/files/bigfile.h"
#include "core/files/file_loader.h"
#include "core/files/file_system.h"
#include "platform/host/file_device.h"
#include "platform/pc/pc_main.h"
#include "core/memory/allocator.h"
#include "player/blend/interpo_blend.h"
#include "player/player.h"
#include "player/player_machine.h"
#include "player/player_messages.h"
#include "player/player_object.h"
#include "player/player_stick.h"
#include "player/player_tuning.h"
#include "player/equipment/equipment.h"
#include "player/equipment/equipment_data.h"
#include "player/equipment_slots.h"
#include "player/player_input.h"
#include "player/markup/path_geometry.h"
#include "player/weapon_state.h"
#include "tools/player/equipment_kit.h"
#include "world/markup/markup.h"
#include "player/blend/state_pair_table.h"
#include "player/states/ground_locomotion.h"
#include "player/states/hang/ledge_hang.h"
#include "player/states/hang/ledge_hang_states.h"
#include "player/markup_hang_geometry.h"
#include "physics/collision_mesh.h"
#include "physics/physics_world.h"
#include "physics/world_queries.h"
#include "tests/player/markup/markup_records_kit.h"
#include "player/states/player_state_registry.h"
#include "player/world/ground_probe.h"
#include "player/world/post_move.h"
#include "player/motion/motion.h"
#include "world/instance/instance_anim.h"
#include "physics/character_proxy.h"
#include "physics/game_world.h"
#include "physics/line_probes.h"
#include "player/player_tuning.h"
#include "player/targets/target_lists.h"
#include "player/targets/target_tests.h"
#include "core/memory/allocator.h"
#include "world/instance/instance_messages.h"
#include "tests/player/player_birth.h"
#include "tests/tools/test_files.h"
#include "tests/world/units/world_reset.h"
#include "tools/archive/archive_writer.h"
#include "tools/demo/demo_data.h"
#include "tools/units/world_kit.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/instance_matrices.h"

namespace {

constexpr int kMessages = 32;

// Messages no state of hers acts on, in the routes they take: the next-frame
// queue, the queue being drained, to her states at once (plain ground, a
// contact that reaches no state unless asked for), presses and releases.
struct Pair {
    uint32_t code;
    uintptr_t data;
};
const Pair kPairs[8] = {{0x123456, 1}, {0x777, 2},        {0x4010008, 0}, {0x4000001, 0},
                        {0x80000055, 0}, {0x20000055, 0}, {0x100011, 3},  {0x400b1, 0}};

class PlayerBench {
public:
    explicit PlayerBench(std::vector<ObjectDesc> extra = {}, bool asLevelStart = false)
        : m_loader(HOST_CreateFileDevice(m_folder.Path().c_str())) {
        ArchiveWriter archive;
        std::string error;
        WorldKit world = DEMO_World();
        for (ObjectDesc& o : extra) world.objects.push_back(std::move(o));
        if (!WORLDKIT_Add(world, &archive, &error) ||
            !archive.Write(m_folder.Path() + "/BIGFILE.DAT", &error))
            return;
        m_previous = FILE_GetFileSystem();
        FILE_SetDataFolder("PC-W");
        m_bigFile = new BigFile(&m_loader);
        if (!m_bigFile->Open("BIGFILE.DAT")) return;
        FILE_SetFileSystem(m_bigFile);
        worldtest::ResetTracker();
        // Her probes and her proxy live in the game's physics world, made
        // before the first level as the game makes it; the unit's meshes
        // enter it as the unit loads.
        if (asLevelStart && !g_gameWorld) {
            PHYS_CreateGameWorld();
            m_ownWorld = true;
        }
        INSTANCE_InitPool();
        STREAM_LoadObjectLists();
        STREAM_LoadUnit(kDemoStartUnit, nullptr, 1);
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (STREAM_IsFileSystemBusy() && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
        if (asLevelStart) PlaceAtLastCheckpoint();
        player = PLAYERTEST_BirthFromIntro(kDemoPlayerObjectId);
        g_gameTracker.timeMult = g_gameTracker.realTimeMult = 1.0f;
        g_gameTracker.timeMultFixed = 4096.0f;
        for (int i = 0; i < kMessages; ++i) pairs.push_back(kPairs[i % 8]);
    }
    ~PlayerBench() {
        m_loader.WaitAll();
        worldtest::DropUnitsAndObjects();
        worldtest::FreeWorldLists();
        worldtest::ResetTracker();
        if (m_ownWorld) PHYS_DestroyGameWorld();
        FILE_SetFileSystem(m_previous);
        delete m_bigFile;
    }

    void Frame() {
        for (const Pair& p : pairs) PLAYER_Message(player, p.code, p.data);
        PLAYER_Process(player, &g_gameTracker);
        PLAYER_AfterMove(player, &g_gameTracker);
    }
    void Plain() {
        PlayerStateMachine* machine = g_playerStateMachine;
        for (const Pair& p : pairs) {
            PlayerMessage m{p.code, p.data};
            machine->DispatchMessage(&m);
        }
        // The stick at rest: the frame's one input message, as her input
        // step queues it.
        PlayerObject* owner = PLAYER_GetPlayerObject(player);
        MSG_QueueAdd(&owner->pending, 0, 0, 0);
        machine->Step();
        PLAYER_ApplyMotion(gPlayer, player, gPlayerMotionMode);
        INSTANCE_UpdateOwnerAnimation(&owner->instance);
        PLAYER_CorrectGround(player);
        PLAYER_ProbeWallsAfterMove(player);
        PLAYER_ProbeWaterAfterMove(player);
        PLAYER_ProbeStepsAfterMove(player);
    }

    Instance* player = nullptr;
    std::vector<Pair> pairs;

private:
    // As a level start with no saved restart point places her: her intro
    // takes the placement of the unit's last checkpoint.
    static void PlaceAtLastCheckpoint() {
        for (StreamUnit& slot : g_streamUnits) {
            if (!slot.data || slot.state != UNITSTATE_LOADED) continue;
            Intro* hers = nullptr;
            Intro* checkpoint = nullptr;
            for (int32_t i = 0; i < slot.data->introCount; ++i) {
                Intro& intro = slot.data->intros[i];
                const char* name = OBJECT_GetNameById(intro.objectId);
                if (intro.objectId == kDemoPlayerObjectId && !hers) hers = &intro;
                if (name && strcasecmp(name, "checkpoint") == 0) checkpoint = &intro;
            }
            if (hers && checkpoint) PHYSOB_CopyPlacementAndSound(checkpoint, hers);
            if (hers) return;
        }
    }

    TempFolder m_folder;
    FileLoader m_loader;
    BigFile* m_bigFile = nullptr;
    FileSystem* m_previous = nullptr;
    bool m_ownWorld = false;
};

void BM_PlayerFrame(benchmark::State& state) {
    PlayerBench bench({}, true);
    if (!bench.player || !g_playerStateMachine || !gPlayer) {
        state.SkipWithError("the heroine was not born");
        return;
    }
    gPlayerMoveFlags |= 0x8 | 0x40 | 0x200 | 0x800;  // ground, water, both wall rings
    BENCH_RunPaired(
        state, 1.0, "player_frame", "plain_dispatch", [&] { bench.Frame(); }, [&] { bench.Plain(); });
    state.counters["player_frame_us"] = state.counters["player_frame_ns_per_op"] / 1000.0;
    state.counters["plain_dispatch_us"] = state.counters["plain_dispatch_ns_per_op"] / 1000.0;
}
BENCHMARK(BM_PlayerFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

// --- Her place in the world ---------------------------------------------------
//
// Her whole frame walking from her checkpoint, placed there as a level start
// places her, the keyboard's forward key held: she turns about, walks north
// along the east wall and up the hall's ramp onto the platform
// (PLAYER_Process, her matrices and proxy as the game's frame updates them,
// then PLAYER_AfterMove with the ground, proxy, wall-ring and water
// corrections), and 16 characters standing about her checkpoint calling
// CHAR_ProbeGround each frame; against the same line probes and queries made
// directly in a plain loop: for her the ground probe, the first ring's rays
// at each of its levels and the second ring's probes down at its radius (her
// tuning's counts and lengths, from where she stood each frame of her walk),
// for each character its probe down. Each walk reports how far she got from
// the checkpoint and how high she climbed.

namespace worldbench {

constexpr int32_t kCharacters = 16;
constexpr int32_t kFrames = 60;

class WorldBench {
public:
    // W: forward on the keyboard's digital stick.
    static constexpr int32_t kForwardKey = 0x11;
    static constexpr uint32_t kFrameMs = 33;

    explicit WorldBench(PlayerBench& hall) : player(hall.player) {
        // A scripted keyboard behind pad 0, its forward key held throughout:
        // her stick is read from the pad every frame.
        HOST_SetSettingsFolder(m_settings.Path().c_str());
        INPUT_SetHostInput(&m_host);
        PAD_Init();
        PAD_LoadKeyBindings();
        m_inputEnabled = g_playerInputEnabled;
        g_playerInputEnabled = 1;
        m_host.Key(kForwardKey, true, m_host.now + 1);
        Pump();
        start = player->position;
        startRotation = player->rotation;
        for (int32_t i = 0; i < kCharacters; ++i) {
            characters[i] = Instance{};
            characters[i].position = Vector(start.x - 60.0f + 8.0f * float(i), start.y - 60.0f - 12.0f * float(i),
                                            60.0f, 0.0f);
        }
    }
    ~WorldBench() {
        g_playerInputEnabled = m_inputEnabled;
        PAD_Shutdown();
        INPUT_SetHostInput(nullptr);
        HOST_SetSettingsFolder(nullptr);
    }

    // One walk: back at her checkpoint, facing as she was born, still, two
    // seconds of frames with the stick forward.
    void Ours() {
        player->position = player->previousPosition = start;
        player->rotation = player->previousRotation = startRotation;
        player->velocity = player->acceleration = Vector(0.0f, 0.0f, 0.0f, 0.0f);
        // Her matrices and her proxy go with her, or the proxy's correction
        // would carry her back to where the last walk ended.
        INSTANCE_UpdateMatrices(player);
        if (CharacterProxy* proxy = player->characterProxy) {
            const Matrix* root = INSTANCE_RootMatrix(player);
            PHYS_SetCharacterProxyBase(proxy, root ? root->Row(3) : player->position);
            PHYS_SyncCharacterProxy(proxy);
        }
        // Her last wall push is part of where a walk ends, not of the next.
        if (gPlayer) gPlayer->wallPush = Vector(0.0f, 0.0f, 0.0f, 0.0f);
        for (int32_t f = 0; f < kFrames; ++f) {
            Pump();
            // As the game's frame does first: where she stood is where this
            // frame's moves start (her wall push measures her way into a
            // wall from it).
            player->previousPosition = player->position;
            player->previousRotation = player->rotation;
            PLAYER_Process(player, &g_gameTracker);
            // As the game's frame does between the two: her matrices from
            // where she now stands, her proxy driven after them.
            INSTANCE_UpdateMatrices(player);
            PLAYER_AfterMove(player, &g_gameTracker);
            course[f] = player->position;
            for (int32_t i = 0; i < count; ++i) {
                Instance& c = characters[i];
                GroundProbeRequest r{};
                r.up = 60.0f;
                r.reach = 60.0f;
                r.slopeLimit = 0.7f;
                CHAR_ProbeGround(&c, &r, kGroundFillOutputs & ~kGroundPostMessages, 0.0f, 0);
                c.position.z = 60.0f;
            }
        }
        const Vector& end = player->position;
        walked = std::hypot(end.x - start.x, end.y - start.y);
        risen = end.z - start.z;
    }

    void Theirs() {
        const PlayerTuning& t = g_playerTuningBlock;
        const int32_t first = t.Get(kTuningFirstRingCount), second = t.Get(kTuningSecondRingCount);
        const int32_t levels = t.Get(kTuningRingLevelCount) < 2 ? 1 : t.Get(kTuningRingLevelCount);
        const float length = t.Get(kTuningFirstRingLength), radius = t.Get(kTuningFootprintRingRadius);
        const float half = 0.5f * t.Get(kTuningPlayerHeight);
        for (int32_t f = 0; f < kFrames; ++f) {
            const Vector at = course[f];
            ProbeResult down{};
            down.start = Vector(at.x, at.y, at.z + half, 0.0f);
            down.end = Vector(at.x, at.y, at.z, 0.0f);
            PHYS_LineProbe(CHAR_ProbeFlags(), &down, player);
            for (int32_t level = 0; level < levels; ++level) {
                const float z = at.z + 200.0f * float(level) / float(levels);
                for (int32_t i = 0; i < first; ++i) {
                    const float a = 6.2831853f * float(i) / float(first);
                    LineHit hit{};
                    PHYS_LineQuery(CHAR_ProbeFlags(), Vector(at.x, at.y, z, 0.0f),
                                   Vector(at.x + length * sinf(a), at.y - length * cosf(a), z, 0.0f), &hit, player);
                }
            }
            for (int32_t i = 0; i < second; ++i) {
                const float a = 6.2831853f * float(i) / float(second);
                const float x = at.x + radius * sinf(a), y = at.y - radius * cosf(a);
                LineHit hit{};
                PHYS_LineQuery(CHAR_ProbeFlags(), Vector(x, y, at.z + 60.0f, 0.0f), Vector(x, y, at.z - 60.0f, 0.0f),
                               &hit, player);
            }
            for (int32_t i = 0; i < count; ++i) {
                Instance& c = characters[i];
                ProbeResult r{};
                r.start = Vector(c.position.x, c.position.y, c.position.z + 60.0f, 0.0f);
                r.end = Vector(c.position.x, c.position.y, c.position.z - 60.0f, 0.0f);
                PHYS_LineProbe(CHAR_ProbeFlags(), &r, &c);
            }
        }
    }

    Instance* player;
    Vector start, startRotation;
    Vector course[kFrames];  // where she stood after each frame of the last walk
    float walked = 0.0f;     // flat distance from her checkpoint after the last walk
    float risen = 0.0f;      // and her height over it
    Instance characters[kCharacters];
    int32_t count = kCharacters;  // the characters probing with her

private:
    // The frame's time moves on and the pads read the keyboard.
    void Pump() {
        m_host.now += kFrameMs;
        PAD_UpdateAll();
    }

    TempFolder m_settings;
    FakeHostInput m_host;
    uint8_t m_inputEnabled = 0;
};

}  // namespace worldbench

void BM_PlayerWorldFrame(benchmark::State& state) {
    PlayerBench hall({}, true);
    if (!hall.player || !g_playerStateMachine || !gPlayer) {
        state.SkipWithError("the heroine was not born");
        return;
    }
    gPlayerMoveFlags |= 0x8 | 0x40 | 0x200 | 0x800;  // ground, water, both wall rings
    auto bench = std::make_unique<worldbench::WorldBench>(hall);
    BENCH_RunPaired(
        state, double(worldbench::kFrames), "world_frame", "plain_probes", [&] { bench->Ours(); },
        [&] { bench->Theirs(); });
    state.counters["world_frame_us"] = state.counters["world_frame_ns_per_op"] / 1000.0;
    state.counters["walked_per_lap"] = bench->walked;
    state.counters["risen_per_lap"] = bench->risen;
    state.counters["plain_probes_us"] = state.counters["plain_probes_ns_per_op"] / 1000.0;
}
BENCHMARK(BM_PlayerWorldFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Her ground states walking the same course alone: her whole frame against
// her own probes made directly.
void BM_PlayerGroundFrame(benchmark::State& state) {
    PlayerBench hall({}, true);
    if (!hall.player || !g_playerStateMachine || !gPlayer) {
        state.SkipWithError("the heroine was not born");
        return;
    }
    gPlayerMoveFlags |= 0x8 | 0x40 | 0x200 | 0x800;
    auto bench = std::make_unique<worldbench::WorldBench>(hall);
    bench->count = 0;
    BENCH_RunPaired(
        state, double(worldbench::kFrames), "ground_frame", "plain_probes", [&] { bench->Ours(); },
        [&] { bench->Theirs(); });
    state.counters["ground_frame_us"] = state.counters["ground_frame_ns_per_op"] / 1000.0;
    state.counters["walked_per_lap"] = bench->walked;
    state.counters["risen_per_lap"] = bench->risen;
    state.counters["plain_probes_us"] = state.counters["plain_probes_ns_per_op"] / 1000.0;
}
BENCHMARK(BM_PlayerGroundFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

// --- The blend controller -------------------------------------------------------
//
// InterpoBlend::Step (its matching update and the steering routines) once a
// frame over a graph of 40 records with 8 transitions each, the stick moving
// through its speed bands and two actions pressed and released by a script,
// against a plain loop that matches the same transitions from condition words,
// button bytes and direction bits precomputed into arrays.

namespace blendbench {

constexpr int32_t kRecords = 40;
constexpr int32_t kTransitionsPerRecord = 8;
constexpr int32_t kFrames = 600;

// Transition t of record r: its target, its direction mask (a speed band or
// any) and, for some, a condition bit or a pressed button that the script
// brings about now and then.
BlendTransition MakeTransition(int32_t r, int32_t t) {
    BlendTransition x{};
    x.index = int16_t((r + 1 + t * 7) % kRecords);
    x.animGraphState = -1;
    x.variant = -1;
    const uint32_t bands[4] = {kDirBand2, kDirBand3, kDirBand4, kDirAlways};
    x.directionMask = bands[(r + t) % 4];
    if (t % 3 == 1) x.conditions = kCondFlagByte;
    if (t % 4 == 2) x.buttons[12] = kButtonPressed;
    return x;
}

// The graph in game memory: record heads with their transition lists, and
// the array of their addresses.
struct Graph {
    std::vector<uint8_t> bytes;
    std::vector<Ptr32<BlendRecord>> records;

    Graph() {
        const size_t recordBytes = sizeof(BlendRecord) + 4 * (kTransitionsPerRecord + 1);
        const size_t transitionBytes = sizeof(BlendTransition) * kTransitionsPerRecord;
        bytes.assign(size_t(kRecords) * (recordBytes + transitionBytes) + 16, 0);
        uint8_t* at = bytes.data() + (16 - reinterpret_cast<uintptr_t>(bytes.data()) % 16) % 16;
        for (int32_t r = 0; r < kRecords; ++r) {
            BlendRecord* record = reinterpret_cast<BlendRecord*>(at);
            *record = BlendRecord{};
            record->set = 1;
            record->animation = -1;
            record->sectors[0] = 30;
            record->sectors[1] = 100;
            record->sectors[2] = 260;
            record->sectors[3] = 330;
            record->flags = (r == 0 ? kBlendPreferred : 0) | kBlendNoFallback;
            record->leanLimit = 10.0f;
            Ptr32<BlendTransition>* list = reinterpret_cast<Ptr32<BlendTransition>*>(at + sizeof(BlendRecord));
            BlendTransition* transitions = reinterpret_cast<BlendTransition*>(at + recordBytes);
            for (int32_t t = 0; t < kTransitionsPerRecord; ++t) {
                transitions[t] = MakeTransition(r, t);
                list[t] = &transitions[t];
            }
            list[kTransitionsPerRecord] = nullptr;
            records.push_back(record);
            at += recordBytes + transitionBytes;
        }
    }
};

// What the script gives a frame: the stick's band and the controller's flag
// byte (its button 12 and condition 0x2000).
struct ScriptFrame {
    int32_t band;
    bool flag;
};
ScriptFrame Script(int32_t f) {
    return ScriptFrame{1 + (f / 20) % 4, (f / 13) % 3 == 0};
}

// The plain loop's reference: the same transitions as flat arrays, and per
// frame the condition word, the first button's byte and the direction bits
// the controller's inputs make.
struct Plain {
    BlendTransition transitions[kRecords][kTransitionsPerRecord];
    uint32_t conditions[kFrames];
    uint8_t button12[kFrames];
    uint32_t directions[kFrames];

    Plain() {
        for (int32_t r = 0; r < kRecords; ++r)
            for (int32_t t = 0; t < kTransitionsPerRecord; ++t) transitions[r][t] = MakeTransition(r, t);
        uint8_t button = kButtonUp;
        for (int32_t f = 0; f < kFrames; ++f) {
            const ScriptFrame s = Script(f);
            conditions[f] = s.flag ? kCondFlagByte : 0;
            if (s.flag)
                button = (button & kButtonDown) ? kButtonDown : (kButtonDown | kButtonPressed);
            else
                button = (button & kButtonUp) ? kButtonUp : (kButtonUp | kButtonReleased);
            button12[f] = button;
            const uint32_t bandBits[5] = {0, kDirAlways, kDirBand2, kDirBand3, kDirBand4};
            directions[f] = bandBits[s.band];
        }
    }

    // One frame: the first transition of the record that matches.
    int32_t Step(int32_t current, int32_t f) const {
        for (const BlendTransition& t : transitions[current]) {
            if ((t.conditions & kCondExactMask) != (conditions[f] & kCondExactMask)) continue;
            if (t.buttons[12] && !(t.buttons[12] & button12[f])) continue;
            if (t.directionMask && !(t.directionMask & directions[f])) continue;
            return t.index;
        }
        return current;
    }
};

}  // namespace blendbench

void BM_BlendControllerStep(benchmark::State& state) {
    using namespace blendbench;
    static Graph graph;
    static Plain plain;
    // Her record, her machine (for the stick) and an instance without an
    // animation object: the controller's own work, not the animation's.
    PlayerData* savedPlayer = gPlayer;
    PlayerData record{};
    gPlayer = &record;
    PLAYER_CreateStateMachine();
    // Speed bands 2 to 4 around deflections 0.3, 0.6 and 0.9.
    static std::vector<uint8_t> tuning(kPlayerTuningSize, 0);
    const float bands[6] = {0.3f, 0.6f, 0.9f, 0.1f, 0.1f, 0.1f};
    const uint32_t offsets[6] = {kTuningBandCentre2.offset, kTuningBandCentre3.offset, kTuningBandCentre4.offset,
                                 kTuningBandWidth2.offset,  kTuningBandWidth3.offset,  kTuningBandWidth4.offset};
    for (int i = 0; i < 6; ++i) memcpy(tuning.data() + offsets[i], &bands[i], 4);
    const PlayerTuning savedTuning = g_playerTuningBlock;
    g_playerTuningBlock = PLAYER_TuningOf(tuning.data());
    Instance* instance = static_cast<Instance*>(MEM_Alloc(sizeof(Instance)));
    memset(static_cast<void*>(instance), 0, sizeof(Instance));
    InterpoBlend blend(instance, graph.records.data(), kRecords);
    record.blend = &blend;
    blend.StartSet(1, true);
    int32_t plainCurrent = 0;
    int64_t frames = 0;
    BENCH_RunPaired(
        state, kFrames, "blend_step", "plain_match",
        [&] {
            for (int32_t f = 0; f < kFrames; ++f) {
                const ScriptFrame s = Script(f);
                const float deflection[5] = {0.0f, 0.0f, 0.5f, 0.75f, 1.0f};
                g_playerStateMachine->stick.deflection = deflection[s.band];
                blend.flagByte = s.flag;
                blend.Step(nullptr);
            }
            frames += kFrames;
        },
        [&] {
            for (int32_t f = 0; f < kFrames; ++f) plainCurrent = plain.Step(plainCurrent, f);
            benchmark::DoNotOptimize(plainCurrent);
        });
    record.blend = nullptr;
    gPlayer = savedPlayer;
    g_playerTuningBlock = savedTuning;
    MEM_Free(instance);
    state.counters["blend_step_us_per_frame"] = state.counters["blend_step_ns_per_op"] / 1000.0;
    state.counters["plain_match_us_per_frame"] = state.counters["plain_match_ns_per_op"] / 1000.0;
    state.counters["frames"] = double(frames);
}
BENCHMARK(BM_BlendControllerStep)->UseManualTime()->Unit(benchmark::kMicrosecond);


// --- Her state changes ----------------------------------------------------------
//
// The machine changing her base state from the ground move (33) to the walk
// (35) and back (purging the queue, Exit, building in place in the next
// block, Enter, the state-pair lookup on a controller with no records), and
// pushing and popping the hang grab (69) over the ledge hang (54); against a
// plain loop building the same two classes alternately in two buffers and
// calling Enter and Exit. Nanoseconds per change.

namespace statebench {

constexpr int32_t kChanges = 1000;

// Her record attached to a machine of its own, with no instance (the
// machine then prints nothing).
struct Machine {
    Machine() {
        PLAYER_InitStatePairTable();
        savedMachine = g_playerStateMachine;
        savedPlayer = gPlayer;
        g_playerStateMachine = nullptr;
        PLAYER_CreateStateMachine();
        machine = g_playerStateMachine;
        owner = new (MEM_Alloc(sizeof(PlayerObject))) PlayerObject();
        gPlayer = &owner->data;
        instance = static_cast<Instance*>(MEM_Alloc(sizeof(Instance)));
        memset(static_cast<void*>(instance), 0, sizeof(Instance));
        blend = new (MEM_Alloc(sizeof(InterpoBlend))) InterpoBlend(instance, nullptr, 0);
        owner->data.blend = blend;
        machine->SetOwner(owner);
        machine->Start(owner, 33);
    }
    ~Machine() {
        machine->Stop(owner);
        machine->SetOwner(nullptr);
        owner->data.blend = nullptr;
        blend->~InterpoBlend();
        MEM_Free(blend);
        MEM_Free(instance);
        owner->~PlayerObject();
        MEM_Free(owner);
        machine->~PlayerStateMachine();
        MEM_Free(machine);
        g_playerStateMachine = savedMachine;
        gPlayer = savedPlayer;
    }

    PlayerStateMachine* machine = nullptr;
    PlayerObject* owner = nullptr;
    Instance* instance = nullptr;
    InterpoBlend* blend = nullptr;
    PlayerStateMachine* savedMachine = nullptr;
    PlayerData* savedPlayer = nullptr;
};

// Two buffers the plain loop builds in by turns.
template <class A, class B>
struct Plain {
    explicit Plain(PlayerObject* o) : owner(o) { current = new (buffers[0]) A(owner); }
    ~Plain() { current->~MachineState(); }
    void Change(int32_t i) {
        current->Exit(owner, StateMessage{kStateExitCode, 0});
        void* next = buffers[(i + 1) & 1];
        MachineState* old = current;
        current = (i & 1) ? static_cast<MachineState*>(new (next) A(owner)) : new (next) B(owner);
        old->~MachineState();
        current->Enter(owner, StateMessage{kStateEnterCode, 0});
    }
    PlayerObject* owner;
    alignas(16) uint8_t buffers[2][256];
    MachineState* current;
};

}  // namespace statebench

void BM_PlayerStateChange(benchmark::State& state) {
    using namespace statebench;
    Machine m;
    Plain<PlayerStateGroundMove, PlayerStateGroundWalkA> plain(m.owner);
    BENCH_RunPaired(
        state, kChanges, "state_change", "plain_build",
        [&] {
            for (int32_t i = 0; i < kChanges; ++i) PLAYER_SetState(m.machine, (i & 1) ? 33 : 35, 0);
        },
        [&] {
            for (int32_t i = 0; i < kChanges; ++i) plain.Change(i);
            benchmark::DoNotOptimize(plain.current);
        });
    state.counters["base"] = double(m.machine->BaseIndex());
}
BENCHMARK(BM_PlayerStateChange)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_PlayerStatePushPop(benchmark::State& state) {
    using namespace statebench;
    Machine m;
    PLAYER_SetState(m.machine, 54, 0);
    Plain<PlayerStateHangGrab, PlayerStateHangGrab> plain(m.owner);
    BENCH_RunPaired(
        state, kChanges, "push_pop", "plain_build",
        [&] {
            for (int32_t i = 0; i < kChanges; i += 2) {
                m.machine->PushState(m.owner, g_playerStateHangGrabId, 0);
                m.machine->PopStates(m.owner, 0, nullptr);
            }
        },
        [&] {
            for (int32_t i = 0; i < kChanges; ++i) plain.Change(i);
            benchmark::DoNotOptimize(plain.current);
        });
    state.counters["top"] = double(m.machine->TopIndex());
}
BENCHMARK(BM_PlayerStatePushPop)->UseManualTime()->Unit(benchmark::kMicrosecond);


// --- Markup paths --------------------------------------------------------------------

// A kit path of 64 points (a zig-zag for the closest point, straight along x
// for the scan) and 20 crossing edges starting 5 units beside the straight
// one, registered with a markup manager of its own.
struct PathBench {
    static constexpr int32_t kPoints = 64;
    static constexpr int32_t kCrossings = 20;
    static constexpr float kStep = 50.0f;

    PathBench() {
        records.reserve(kCrossings + 2);
        zigzag = &Line(0x40000, [](int32_t i) { return Vector(i * kStep, (i & 1) ? 40.0f : 0.0f, 0.0f); }, kPoints);
        straight = &Line(0x40000, [](int32_t i) { return Vector(i * kStep, 0.0f, 0.0f); }, kPoints);
        for (int32_t c = 0; c < kCrossings; ++c) {
            const float x = 100.0f + 150.0f * float(c);
            edges.push_back({Vector(x, 5.0f, 0.0f), Vector(x, 200.0f, 0.0f), 0x40000000u});
            Line(0x40000000, [&](int32_t i) { return i == 0 ? edges.back().a : edges.back().b; }, 2);
        }
        for (const MarkupRecord& r : records) {
            const MarkupPolyline* line = r.polyline.Get();
            for (uint32_t i = 1; i < line->count; ++i)
                allEdges.push_back({MARKUP_PolylinePoints(line)[i - 1], MARKUP_PolylinePoints(line)[i], r.flags});
        }
        manager = MARKUP_Create(2, 200);
        MARKUP_AddRecords(manager, records.data(), int32_t(records.size()), kMarkupAllKinds, nullptr);
        for (MarkupLink* l = manager->usedList.next; l != &manager->usedList; l = l->next)
            if (l->record == straight) straightLink = l;
        for (int32_t q = 0; q < 256; ++q)
            queries.push_back(Vector(float((q * 37) % 3150), float((q * 13) % 80) - 20.0f, 0.0f));
    }
    ~PathBench() { MARKUP_Destroy(manager); }

    template <class F>
    MarkupRecord& Line(uint32_t flags, F point, int32_t count) {
        lines.emplace_back(16 + 16 * size_t(count) + 16);
        uint8_t* base = reinterpret_cast<uint8_t*>((uintptr_t(lines.back().data()) + 15) & ~uintptr_t(15));
        MarkupPolyline* line = reinterpret_cast<MarkupPolyline*>(base);
        line->count = uint32_t(count);
        for (int32_t i = 0; i < count; ++i) MARKUP_PolylinePoints(line)[i] = point(i);
        MarkupRecord r{};
        r.flags = flags;
        r.polyline = line;
        records.push_back(r);
        return records.back();
    }

    struct Edge {
        Vector a, b;
        uint32_t kinds;
    };
    std::vector<std::vector<uint8_t>> lines;
    std::vector<MarkupRecord> records;
    std::vector<Edge> edges;
    std::vector<Edge> allEdges;
    std::vector<Vector> queries;
    MarkupRecord* zigzag = nullptr;
    MarkupRecord* straight = nullptr;
    MarkupLink* straightLink = nullptr;
    MarkupManager* manager = nullptr;
};

// The nearest point by brute force: every segment's clamped projection.
float PlainClosest(const Vector* p, int32_t n, const Vector& q, Vector* out) {
    float best = 9.9998e9f, parameter = 0.0f;
    *out = n > 0 ? p[0] : q;
    for (int32_t i = 1; i < n; ++i) {
        const Vector a = p[i - 1], b = p[i];
        const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
        const float dd = dx * dx + dy * dy + dz * dz;
        float t = dd == 0.0f ? 0.0f : (dx * (q.x - a.x) + dy * (q.y - a.y) + dz * (q.z - a.z)) / dd;
        t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
        const Vector c(a.x + dx * t, a.y + dy * t, a.z + dz * t);
        const float d = (c.x - q.x) * (c.x - q.x) + (c.y - q.y) * (c.y - q.y) + (c.z - q.z) * (c.z - q.z);
        if (d < best) {
            best = d;
            parameter = float(i - 1) + t;
            *out = c;
        }
    }
    return parameter;
}

void BM_PathClosestPoint(benchmark::State& state) {
    PathBench b;
    const MarkupPolyline* points = b.zigzag->polyline.Get();
    const Vector* raw = MARKUP_PolylinePoints(points);
    const int32_t n = int32_t(points->count);
    float sink = 0.0f;
    BENCH_RunPaired(
        state, double(b.queries.size()), "closest", "plain",
        [&] {
            for (const Vector& q : b.queries) {
                Vector out;
                float parameter, heading;
                PLAYER_FindClosestPathPoint(&out, points, q, &parameter, &heading, nullptr);
                sink += parameter + heading;
            }
        },
        [&] {
            for (const Vector& q : b.queries) {
                Vector out;
                const float parameter = PlainClosest(raw, n, q, &out);
                // The heading of the chosen segment, as ours answers it (a
                // float atan2 of its direction).
                const int32_t i = parameter < float(n - 1) ? int32_t(parameter) : n - 2;
                sink += parameter + atan2f(raw[i + 1].y - raw[i].y, raw[i + 1].x - raw[i].x);
            }
        });
    benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_PathClosestPoint)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The same look-ahead by hand: the straight path walked point by point from
// the cursor for the distance, and along each piece walked every edge of the
// markup (the paths' own and the crossings, as the broad phase holds them)
// tested as ours tests a candidate: its kind, then a crossing edge's start
// projected on the piece, within it and within 20 of it.
int32_t PlainScan(const PathBench& b, float from, float distance) {
    const float last = (PathBench::kPoints - 1) * PathBench::kStep;
    float x = from * PathBench::kStep;
    const float stop = fminf(x + distance, last);
    int32_t found = 0;
    while (x < stop) {
        const float next = fminf((floorf(x / PathBench::kStep) + 1.0f) * PathBench::kStep, stop);
        const float rx = next - x, ry = 0.0f;
        const float rr = rx * rx + ry * ry;
        for (const PathBench::Edge& e : b.allEdges) {
            if (!(e.kinds & 0x40000000u)) continue;
            const float ex = e.b.x - e.a.x, ey = e.b.y - e.a.y;
            if (fabsf(ey * rx - ry * ex) <= 0.5f) continue;  // along the piece: no crossing
            const float t = ((e.a.x - x) * rx + e.a.y * ry) / rr;
            const float px = x + rx * t - e.a.x, py = ry * t - e.a.y;
            if (t > 0.0f && t <= 1.0f && px * px + py * py < 400.0f) ++found;
        }
        x = next;
    }
    return found;
}

void BM_PathScanAhead(benchmark::State& state) {
    PathBench b;
    gPlayer = nullptr;
    std::vector<float> cursors;
    for (int32_t i = 0; i < 64; ++i) cursors.push_back(float((i * 7) % 58) + 0.25f);
    int32_t sink = 0;
    BENCH_RunPaired(
        state, double(cursors.size()), "scan", "plain",
        [&] {
            for (float c : cursors) {
                PathCursor cursor{};
                cursor.link = b.straightLink;
                cursor.parameter = c;
                PLAYER_GetPathPointAt(b.straightLink, c, &cursor.position);
                PathQuery query{};
                query.cursor = &cursor;
                query.distance = 300.0f;
                query.kindMask = 0x40000000;
                sink += PLAYER_ScanPathAhead(&query);
            }
        },
        [&] {
            for (float c : cursors) sink += PlainScan(b, c, 300.0f);
        });
    benchmark::DoNotOptimize(sink);
    state.counters["events"] = double(sink) / double(state.iterations() * cursors.size() * 2);
}
BENCHMARK(BM_PathScanAhead)->UseManualTime()->Unit(benchmark::kMicrosecond);

constexpr int kCrates = 200;
constexpr int32_t kCrateObjectId = 1;

// One configuration in game memory: a set of three tests ranked by distance.
struct BenchConfig {
    TargetCategoryConfig config;
    Ptr32<TargetTestSet> setSlot;
    TargetTestSet set;
    Ptr32<TargetTest> testSlots[3];
    TargetTest tests[3];
    TargetRanking ranking;
};

class TargetBench {
public:
    explicit TargetBench(PlayerBench& world) {
        PlayerTargets* targets = g_playerTargets;
        if (!targets || !world.player) return;
        m_config = static_cast<BenchConfig*>(MEM_Alloc(sizeof(BenchConfig)));
        if (!m_config) return;
        BenchConfig& c = *new (m_config) BenchConfig{};
        c.tests[0] = TargetTest{TARGETMEASURE_DISTANCE, 1, 900.0f, {}};
        c.tests[1] = TargetTest{TARGETMEASURE_FLAT_ANGLE, 1, 50.0f, {0.0f, -1.0f, 0.0f}};
        c.tests[2] = TargetTest{TARGETMEASURE_HEIGHT, 1, 400.0f, {}};
        c.ranking.type = TARGETMEASURE_DISTANCE;
        c.set.ranking = &c.ranking;
        c.set.testCount = 3;
        for (int k = 0; k < 3; ++k) c.testSlots[k] = &c.tests[k];
        c.config.setCount = 1;
        c.setSlot = &c.set;
        BenchConfig* sight = static_cast<BenchConfig*>(MEM_Alloc(sizeof(BenchConfig)));
        if (!sight) return;
        m_sightConfig = new (sight) BenchConfig(c);
        m_sightConfig->config.flags = TARGETCONFIG_SIGHT_TO_PICK;
        m_sightConfig->setSlot = &m_sightConfig->set;
        m_sightConfig->set.ranking = &m_sightConfig->ranking;
        for (int k = 0; k < 3; ++k) m_sightConfig->testSlots[k] = &m_sightConfig->tests[k];
        for (int32_t n = 0; n < kPlayerTargetCategoryCount; ++n)
            PLAYER_SetCategoryActiveConfig(n, n == 0 ? &m_sightConfig->config : &c.config, true);
        ObjectData* crate = OBJECT_GetLoadedData(kCrateObjectId);
        if (!crate) return;
        // Rings about her from 100 to 1090 units, at every angle.
        const Vector at = world.player->position;
        for (int i = 0; i < kCrates; ++i) {
            const float radius = 100.0f + float(i % 100) * 10.0f, angle = float(i) * 2.39996f;
            const Vector p(at.x + radius * std::sin(angle), at.y - radius * std::cos(angle), at.z + float(i % 7) * 60.0f);
            Instance* instance = INSTANCE_BirthObject(1, p, Vector(0.0f, 0.0f, 0.0f), nullptr, crate, 0, 0);
            if (!instance) return;
            // Each crate in one category only, ten categories by turns.
            PLAYER_RemoveInstanceFromTargetLists(targets, instance);
            const int32_t n = i % kPlayerTargetCategoryCount;
            targets->categories[n]->AddCandidate(instance, 1u << n, -1);
            m_crates.push_back(instance);
            m_positions.push_back(instance->position);
            m_categories.push_back(n);
        }
        m_records = std::make_unique<TargetRecord[]>(m_crates.size());
        for (size_t i = 0; i < m_crates.size(); ++i) INSTANCE_RefSet(&m_records[i].instance, m_crates[i]);
        m_player = world.player;
        ready = true;
    }

    void Frame() {
        PLAYER_ScanAllTargets(g_playerTargets, 1.0f);
        benchmark::DoNotOptimize(PLAYER_GetCategoryBestTarget(0));
    }
    void Plain() {
        const Vector eye = Eye();
        const Vector rotation = m_player->rotation;
        int passed = 0;
        int nearest = -1;
        float nearestDistance = 0.0f;
        for (size_t i = 0; i < m_positions.size(); ++i) {
            const Vector& p = m_positions[i];
            const BenchConfig& c = m_categories[i] == 0 ? *m_sightConfig : *m_config;
            bool pass = true;
            for (const TargetTest& t : c.tests) pass = pass && TARGET_PassesTest(t, eye, rotation, p);
            if (!pass) continue;
            ++passed;
            if (m_categories[i] != 0) continue;
            const float d = TARGET_Measure(TARGETMEASURE_DISTANCE, nullptr, eye, rotation, p);
            if (nearest < 0 || d < nearestDistance) nearest = int(i), nearestDistance = d;
        }
        if (nearest >= 0)
            benchmark::DoNotOptimize(TARGET_HasLineOfSight(m_player, eye, &m_records[size_t(nearest)], nullptr));
        benchmark::DoNotOptimize(passed);
    }
    // The categories go back to their own configurations before these go.
    ~TargetBench() {
        for (int32_t n = 0; g_playerTargets && n < kPlayerTargetCategoryCount; ++n) {
            PlayerTargetCategory* category = g_playerTargets->categories[n];
            category->SetActiveConfig(category->active, false);
            category->SetActiveConfig(nullptr, false);
        }
        if (m_config) MEM_Free(m_config);
        if (m_sightConfig) MEM_Free(m_sightConfig);
    }
    Vector Eye() const {
        Vector eye = m_player->position;
        eye.z += g_playerTuningBlock.Get(kTuningEyeHeight);
        return eye;
    }

    bool ready = false;

private:
    BenchConfig* m_config = nullptr;
    BenchConfig* m_sightConfig = nullptr;
    Instance* m_player = nullptr;
    std::vector<Instance*> m_crates;
    std::vector<Vector> m_positions;
    std::vector<int32_t> m_categories;
    std::unique_ptr<TargetRecord[]> m_records;
};

void BM_PlayerTargets(benchmark::State& state) {
    PlayerBench world;
    if (!world.player || !g_playerTargets) {
        state.SkipWithError("the heroine or her categories were not made");
        return;
    }
    TargetBench bench(world);
    if (!bench.ready) {
        state.SkipWithError("the crates were not born");
        return;
    }
    BENCH_RunPaired(
        state, 1.0, "scan_all_targets", "plain_tests", [&] { bench.Frame(); }, [&] { bench.Plain(); });
    state.counters["scan_all_targets_us"] = state.counters["scan_all_targets_ns_per_op"] / 1000.0;
    state.counters["plain_tests_us"] = state.counters["plain_tests_ns_per_op"] / 1000.0;
}
BENCHMARK(BM_PlayerTargets)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The equipment update firing an automatic weapon: a weapon of slot 2 that
// never runs dry, its four phases a frame each, drawn and fired every frame
// at one of 64 crates registered in category 0 about her; each frame the
// fire press, the shot, the timers and PLAYER_UpdateEquipment. Against a
// plain loop doing the same phase arithmetic and the same distance, angle
// and height tests over the 64 positions.
constexpr int kWeaponCandidates = 64;
constexpr int32_t kBenchWeaponId = 900;

class WeaponBench {
public:
    explicit WeaponBench(PlayerBench& world) : m_world(world) {
        if (!world.player || !gPlayer || !g_playerTargets) return;
        g_playerWeaponReport = false;
        PlayerData& d = *gPlayer;
        d.weaponsAllowed = 1;
        PLAYER_SetSlotItem(2, -1, 0);
        if (!PLAYER_GetSlotInstance(2, 0)) return;
        PLAYER_SelectEquipment(2);
        d.hudSlot = d.weaponSlot;
        ObjectData* crate = OBJECT_GetLoadedData(kCrateObjectId);
        if (!crate || d.weaponSlot != 2) return;
        const Vector at = world.player->position;
        for (int i = 0; i < kWeaponCandidates; ++i) {
            const float radius = 150.0f + float(i) * 12.0f, angle = float(i) * 2.39996f;
            const Vector p(at.x + radius * std::sin(angle), at.y - radius * std::cos(angle), at.z + float(i % 5) * 50.0f);
            Instance* instance = INSTANCE_BirthObject(1, p, Vector(0.0f, 0.0f, 0.0f), nullptr, crate, 0, 0);
            if (!instance) return;
            PLAYER_RemoveInstanceFromTargetLists(g_playerTargets, instance);
            g_playerTargets->categories[0]->AddCandidate(instance, 1u, -1);
            m_positions.push_back(instance->position);
        }
        m_tests[0] = TargetTest{TARGETMEASURE_DISTANCE, 1, 900.0f, {}};
        m_tests[1] = TargetTest{TARGETMEASURE_FLAT_ANGLE, 1, 50.0f, {0.0f, -1.0f, 0.0f}};
        m_tests[2] = TargetTest{TARGETMEASURE_HEIGHT, 1, 400.0f, {}};
        ready = true;
    }
    ~WeaponBench() { g_playerWeaponReport = true; }

    void Frame() {
        Instance* player = m_world.player;
        PLAYER_PressFire(false);
        PLAYER_FireWeapon();
        PLAYER_UpdateTimers(player);
        PLAYER_UpdateEquipment(player);
        ++shots;
    }
    void Plain() {
        // The phases: a frame each, four to a shot, then back to the first.
        m_phaseTime -= 1.0f;
        if (m_phaseTime <= 0.0f) {
            m_phase = m_phase == 6 ? 3 : m_phase + 1;
            m_phaseTime = 1.0f;
        }
        const Vector eye(m_world.player->position.x, m_world.player->position.y,
                         m_world.player->position.z + g_playerTuningBlock.Get(kTuningEyeHeight));
        int passed = 0;
        for (const Vector& p : m_positions) {
            bool pass = true;
            for (const TargetTest& t : m_tests) pass = pass && TARGET_PassesTest(t, eye, m_world.player->rotation, p);
            passed += pass;
        }
        benchmark::DoNotOptimize(passed);
        benchmark::DoNotOptimize(m_phase);
    }

    bool ready = false;
    int64_t shots = 0;

private:
    PlayerBench& m_world;
    std::vector<Vector> m_positions;
    TargetTest m_tests[3];
    float m_phaseTime = 1.0f;
    int32_t m_phase = 3;
};

ObjectDesc BenchWeapon() {
    EquipmentData data = PLAYERKIT_EmptyEquipment();
    data.slot = 2;
    data.ammoType = 2;
    data.clipSize = 50;
    data.weaponFlags = WEAPONFLAG_UNLIMITED | WEAPONFLAG_31;
    for (float& t : data.phaseTimes) t = 1.0f;
    return PLAYERKIT_WeaponObject("uzi_rbweapon", kBenchWeaponId, data, 2000.0f);
}

void BM_EquipmentUpdate(benchmark::State& state) {
    PlayerBench world({BenchWeapon()});
    if (!world.player || !g_playerTargets) {
        state.SkipWithError("the heroine or her categories were not made");
        return;
    }
    WeaponBench bench(world);
    if (!bench.ready) {
        state.SkipWithError("the weapon or the crates were not made");
        return;
    }
    BENCH_RunPaired(
        state, 1.0, "equipment_update", "plain_phases", [&] { bench.Frame(); }, [&] { bench.Plain(); });
    state.counters["equipment_update_us"] = state.counters["equipment_update_ns_per_op"] / 1000.0;
    state.counters["plain_phases_us"] = state.counters["plain_phases_ns_per_op"] / 1000.0;
}
BENCHMARK(BM_EquipmentUpdate)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(1000);

// --- Her ledge hang ------------------------------------------------------------

constexpr int32_t kHangState = 54;
constexpr uint32_t kLedgeKind = 0x40000000;
constexpr uint32_t kHangProbeMask = 0x2419E7;

class HangBench {
public:
    explicit HangBench(PlayerBench& world) : world_(world) {
        GatherMeshes();
        if (indices.empty()) return;
        // The hall's box from its meshes: the ledge runs along the top of
        // its north wall (the highest y), east, so that the wall lies on her
        // left as the points go; she hangs in the middle, facing the wall.
        float x0 = 1e30f, x1 = -1e30f, wallY = -1e30f, top = -1e30f;
        for (size_t v = 0; v < vertices.size(); v += 3) {
            x0 = std::min(x0, vertices[v]);
            x1 = std::max(x1, vertices[v]);
            wallY = std::max(wallY, vertices[v + 1]);
            top = std::max(top, vertices[v + 2]);
        }
        if (!g_markupManager) made_ = MARKUP_Create(2, 200);
        const float from = x0 + 150.0f, to = x1 - 150.0f, x = 0.5f * (from + to);
        MARKUP_AddRecords(g_markupManager, &records_.Line(kLedgeKind, {Vector(from, wallY, top), Vector(to, wallY, top)}),
                          1, kMarkupAllKinds, nullptr);
        ledge_ = g_markupManager->usedList.previous;
        PlayerData& d = *gPlayer;
        d.markupTarget = ledge_;
        d.markupTargetParam = (x - from) / (to - from);
        d.markupTargetPoint = Vector(x, wallY, top);
        d.markupPoint = d.markupTargetPoint;
        d.markupTargetNormal = Vector(1, 0, 0, 0);      // the edge's direction
        d.markupTargetDirection = Vector(0, -1, 0, 0);  // out of the wall, into the hall
        d.markupTargetAngle = 1.5707964f;
        gPlayer->hangMinCross = 0.5f;
        world_.player->rotation.z = 3.1415927f;
        world_.player->position = Vector(x, wallY - 30.0f, top - 150.0f);
        entry_ = MarkupArgument{nullptr, 1};
        PLAYER_SetState(g_playerStateMachine, kHangState, uintptr_t(&entry_));
        hang = PLAYER_HangBase();
        if (hang) hang->side() = 1;
    }
    ~HangBench() {
        if (made_ && made_ == g_markupManager) MARKUP_Destroy(made_);
    }

    // As her after-move runs the hang each frame.
    void Frame() {
        PLAYER_FollowHeldLink(true, true, nullptr);
        PLAYER_HangBuildFrame(hang);
        PLAYER_HangRefresh(hang);
    }

    // The frame's probe segments, as the hang draws them from its frame and
    // her tuning; where a probe's answer picks the next one, ours decides.
    void CollectSegments() {
        segments.clear();
        const PlayerTuning& t = g_playerTuningBlock;
        auto at = [&](float x, float y, float z) {
            Vector out;
            MATH_TransformPoint(&out, hang->hangFrame, Vector(x, y, z, 1.0f));
            return out;
        };
        auto add = [&](const Vector& a, const Vector& b) {
            segments.push_back({a, b});
            LineHit hit{};
            return PHYS_LineQuery(kHangProbeMask, a, b, &hit, world_.player) ? std::optional<LineHit>(hit)
                                                                            : std::nullopt;
        };
        auto vertical = [&](const Vector& p, float to, float from) {
            add(Vector(p.x, p.y, p.z + from, 0.0f), Vector(p.x, p.y, p.z + to, 0.0f));
        };
        const float bracingHeight = float(t.Get(kTuningProbeHeightA) - t.Get(kTuningProbeHeightB));
        add(at(0, 60.0f, bracingHeight), at(0, -float(t.Get(kTuningProbeDistance)), bracingHeight));
        const float h = float(t.Get(kTuningGrabRoomHeight)), depth = float(t.Get(kTuningGrabRoomDepth));
        const float stand = t.Get(kTuningPlayerHeight);
        if (const auto hit = add(at(0, 80.0f, h), at(0, -depth, h))) {
            const Vector& o = gPlayer->markupTargetPoint;
            const float dist = std::sqrt((hit->point.x - o.x) * (hit->point.x - o.x) +
                                         (hit->point.y - o.y) * (hit->point.y - o.y));
            vertical(at(0, 20.0f - dist, 0), stand, h);
        } else {
            vertical(at(0, -depth, 0), -30.0f, h);
            vertical(at(0, -depth * 0.5f, 0), stand, h);
        }
        vertical(at(0, -hang->bodyOffset.y, 0), float(t.Get(kTuningHangHeadroom)), 0.0f);
        if (!(hang->limitFlags & (kHangCornerRight | kHangCornerLeft))) {
            const float x = -(float(t.Get(kTuningHangEndReach)) + 25.0f);
            const float y = float(t.Get(kTuningHangSideDistance));
            const float z = float(t.Get(kTuningHangSideHeight)) - hang->bodyOffset.z;
            add(at(0, y, z), at(x, y, z));
        }
    }

    // The hall's collision meshes, every list, as one triangle soup in world
    // coordinates.
    void GatherMeshes() {
        if (!g_gameWorld || !g_gameWorld->meshLists) return;
        for (int32_t l = 0; l < g_gameWorld->limits.meshLists; ++l) {
            const MeshList& list = g_gameWorld->meshLists[l];
            for (int32_t m = 0; m < list.count; ++m) {
                const CollisionMesh* mesh = list.meshes[m];
                if (!mesh || !mesh->faces) continue;
                const uint32_t first = uint32_t(vertices.size() / 3);
                for (uint32_t v = 0; v < mesh->vertexCount; ++v) {
                    const Vector p = COLL_MeshVertex(*mesh, v);
                    vertices.push_back(p.x + mesh->origin.x);
                    vertices.push_back(p.y + mesh->origin.y);
                    vertices.push_back(p.z + mesh->origin.z);
                }
                for (uint32_t f = 0; f < mesh->faceCount; ++f)
                    for (uint16_t corner : mesh->faces.Get()[f].corners) indices.push_back(dTriIndex(first + corner));
            }
        }
    }

    PlayerStateMarkupHangA* hang = nullptr;
    struct Segment {
        Vector a, b;
    };
    std::vector<Segment> segments;
    std::vector<float> vertices;
    std::vector<dTriIndex> indices;

private:
    PlayerBench& world_;
    markuptest::Records records_;
    MarkupManager* made_ = nullptr;
    MarkupLink* ledge_ = nullptr;
    MarkupArgument entry_{};
};

void BM_LedgeHangFrame(benchmark::State& state) {
    static const bool odeStarted = dInitODE2(0) != 0;
    if (!odeStarted) {
        state.SkipWithError("ODE did not start");
        return;
    }
    PlayerBench world({}, true);
    if (!world.player || !g_playerStateMachine || !g_gameWorld) {
        state.SkipWithError("the heroine was not born");
        return;
    }
    HangBench bench(world);
    if (!bench.hang || bench.indices.empty()) {
        state.SkipWithError("she does not hang, or the hall has no collision mesh");
        return;
    }
    bench.Frame();
    bench.CollectSegments();
    dTriMeshDataID data = dGeomTriMeshDataCreate();
    dGeomTriMeshDataBuildSingle(data, bench.vertices.data(), 3 * sizeof(float), int(bench.vertices.size() / 3),
                                bench.indices.data(), int(bench.indices.size()), 3 * sizeof(dTriIndex));
    dGeomID mesh = dCreateTriMesh(nullptr, data, nullptr, nullptr, nullptr);
    dGeomID ray = dCreateRay(nullptr, 1.0);
    dGeomRaySetFirstContact(ray, 0);
    dGeomRaySetBackfaceCull(ray, 0);
    dGeomRaySetClosestHit(ray, 1);
    int32_t oursHits = 0, meshHits = 0, odeHits = 0;
    double frameSeconds = 0.0, oursSeconds = 0.0, meshSeconds = 0.0, odeSeconds = 0.0;
    for (auto _ : state) {
        const uint64_t t0 = HOST_MonotonicNanoseconds();
        bench.Frame();
        const uint64_t t1 = HOST_MonotonicNanoseconds();
        for (const HangBench::Segment& s : bench.segments) {
            LineHit hit{};
            oursHits += PHYS_LineQuery(kHangProbeMask, s.a, s.b, &hit, world.player);
        }
        const uint64_t t2 = HOST_MonotonicNanoseconds();
        for (const HangBench::Segment& s : bench.segments) {
            RayHit hit{};
            meshHits += PHYS_RayQueryMeshes(g_gameWorld, &hit, s.a, s.b, nullptr, nullptr, 3);
        }
        const uint64_t t3 = HOST_MonotonicNanoseconds();
        for (const HangBench::Segment& s : bench.segments) {
            const Vector d(s.b.x - s.a.x, s.b.y - s.a.y, s.b.z - s.a.z);
            dGeomRaySetLength(ray, std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z));
            dGeomRaySet(ray, s.a.x, s.a.y, s.a.z, d.x, d.y, d.z);
            dContactGeom hit;
            odeHits += dCollide(ray, mesh, 1, &hit, sizeof hit) > 0;
        }
        const uint64_t t4 = HOST_MonotonicNanoseconds();
        frameSeconds += double(t1 - t0) * 1e-9;
        oursSeconds += double(t2 - t1) * 1e-9;
        meshSeconds += double(t3 - t2) * 1e-9;
        odeSeconds += double(t4 - t3) * 1e-9;
        state.SetIterationTime(double(t4 - t0) * 1e-9);
    }
    const double n = double(state.iterations());
    state.counters["hang_frame_us"] = frameSeconds * 1e6 / n;
    state.counters["probes"] = double(bench.segments.size());
    state.counters["ours_probes_us"] = oursSeconds * 1e6 / n;
    state.counters["ode_probes_us"] = odeSeconds * 1e6 / n;
    state.counters["probes_ours_over_ode"] = oursSeconds / odeSeconds;
    // The meshes alone, as ODE sees them (no geometries, no face mask).
    state.counters["mesh_probes_us"] = meshSeconds * 1e6 / n;
    state.counters["mesh_probes_over_ode"] = meshSeconds / odeSeconds;
    state.counters["mesh_hits_over_ode_hits"] = double(meshHits) / double(odeHits ? odeHits : 1);
    state.counters["probe_share_of_frame"] = oursSeconds / frameSeconds;
    state.counters["ours_hits_over_ode_hits"] = double(oursHits) / double(odeHits ? odeHits : 1);
    dGeomDestroy(ray);
    dGeomDestroy(mesh);
    dGeomTriMeshDataDestroy(data);
}
BENCHMARK(BM_LedgeHangFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
