// The AI's frame for 1, 16 and 64 guards: the three frame hooks running the
// 13 queues against a plain loop that calls the same jobs per enemy in the
// order the queues would, with the same budgets (one perception, six motion
// watches and one nav agent a frame). Microseconds per frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ai/ai_frame.h"
#include "ai/behaviour/behaviour_tree.h"
#include "ai/behaviour/nodes/node_tuning.h"
#include "ai/behaviour/point_searches.h"
#include "ai/enemy/enemy_class.h"
#include "ai/enemy/enemy_data_format.h"
#include "ai/enemy/enemy_hits.h"
#include "ai/enemy/enemy_messages.h"
#include "ai/enemy/enemy_record.h"
#include "ai/enemy/enemy_registries.h"
#include "ai/jobs/ai_scheduler.h"
#include "ai/jobs/proximity_membership.h"
#include "ai/jobs/proximity_set.h"
#include "ai/jobs/unit_volumes.h"
#include "ai/states/classes/common_states.h"
#include "ai/states/enemy_state_machine.h"
#include "ai/states/follow_module.h"
#include "ai/states/perception.h"
#include "ai/states/state_params.h"
#include "bench/paired.h"
#include "core/files/bigfile.h"
#include "core/files/file_loader.h"
#include "core/files/file_system.h"
#include "core/math/angles.h"
#include "physics/game_world.h"
#include "physics/line_probes.h"
#include "physics/physics_world.h"
#include "platform/host/file_device.h"
#include "platform/host/host.h"
#include "platform/pc/pc_main.h"
#include "tests/physics/mesh_test_kit.h"
#include "tests/tools/test_files.h"
#include "tests/world/units/world_reset.h"
#include "tools/ai/enemy_kit.h"
#include "tools/demo/demo_data.h"
#include "tools/units/world_kit.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/markers/marker_format.h"
#include "world/markers/unit_markers.h"
#include "world/messages/message_payloads.h"
#include "world/units/object_format.h"
#include "world/units/stream_units.h"
#include "world/units/unit_format.h"

namespace {

constexpr int32_t kFrames = 100;

struct Guards {
    explicit Guards(int32_t count) {
        INSTANCE_InitPool();
        if (!g_aiScheduler) AI_CreateScheduler();
        if (!g_enemyKindRegistry) AI_CreateEnemyKindRegistry();
        // The guards join the proximity set as the game's do; it holds 50,
        // so of 64 guards the last 14 stay outside it.
        if (!g_proximitySet) AI_CreateProximitySet();
        data = ENEMYKIT_Place(ENEMYKIT_GuardData(), &memory);
        object.flags = kObjectCharacter;
        object.flags2 = kObjectNoAnimations | kObjectEnemy;
        object.classIndex = -1;
        object.objectId = kGuardObjectIds[0];
        object.dataBlock = reinterpret_cast<uint8_t*>(data);
        for (int32_t i = 0; i < count; ++i) {
            Instance* guard = INSTANCE_Alloc();
            INSTANCE_InitFromObject(guard, &object, 0, 0);
            guard->position = Vector(float(100 * i), 0.0f, 0.0f);
            ENEMY_Create(guard);
            guards.push_back(guard);
        }
        g_gameTracker.timeMult = 1.0f;
    }
    ~Guards() {
        for (Instance* guard : guards) ENEMY_Destroy(guard);
        INSTANCE_InitPool();
    }

    void HookFrames() {
        for (int32_t f = 0; f < kFrames; ++f) {
            AI_BeginFrame();
            AI_RunPostInstanceQueue();
            AI_EndFrame();
        }
    }

    // The same jobs, called directly in queue order; with trees also each
    // guard's tree and family step, as the tree benchmark's hook frames run.
    void PlainFrames(bool trees = false) {
        const int32_t n = int32_t(guards.size());
        for (int32_t f = 0; f < kFrames; ++f) {
            for (Instance* g : guards) {
                EnemyRecord* r = ENEMY_GetRecord(g);
                r->tuningRefresh.Run();
                r->memoryJob.Run();
            }
            ENEMY_GetRecord(guards[size_t(next % n)])->perception.job.Run();
            // Six motion watches a frame, in turn.
            for (int32_t k = 0; k < 6 && k < n; ++k) ENEMY_GetRecord(guards[size_t(watchNext++ % n)])->motionWatch.Run();
            for (Instance* g : guards) ENEMY_GetRecord(g)->proxyPose.Run();
            if (trees) {
                for (Instance* g : guards) ENEMY_GetRecord(g)->tree.Run();
                for (Instance* g : guards) ENEMY_FamilyProcess(g, &g_gameTracker);
            }
            for (Instance* g : guards) ENEMY_GetRecord(g)->follow.job.Run();
            ENEMY_GetRecord(guards[size_t(next % n)])->nav.job.Run();
            for (Instance* g : guards) ENEMY_GetRecord(g)->membership.Run();
            ++next;
            AI_UpdateEnemyStats();
            AI_AdvanceClocks(g_gameTracker.timeMult);
        }
    }

    std::vector<uint8_t> memory;
    EnemyData* data;
    ObjectData object{};
    std::vector<Instance*> guards;
    int32_t next = 0;
    int32_t watchNext = 0;
};

void BM_AiFrame(benchmark::State& state) {
    // Operations of a thousandth of a frame: the counters read as
    // microseconds per frame. The music line is printed once.
    Guards guards(int32_t(state.range(0)));
    BENCH_RunPaired(
        state, kFrames * 1000.0, "scheduler", "plain", [&] { guards.HookFrames(); }, [&] { guards.PlainFrames(); });
}
BENCHMARK(BM_AiFrame)->Name("AiFrame/GuardsPerFrame")->Arg(1)->Arg(16)->Arg(64)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Guards with the kit's tree walking three stations each: the frame hooks
// with the instance loop's state-machine jobs against a plain loop that
// runs the same per-enemy work (trees, machines, the jobs above) without the
// scheduler.
class KitTree : public BTRecordSource {
public:
    KitTree() {
        for (const EnemyKitNode& node : ENEMYKIT_GuardTree()) records[node.id] = ENEMYKIT_NodeSection(node).data;
    }
    BTNodeRecordView Get(int32_t id) const override {
        auto it = records.find(id);
        if (it == records.end()) return BTNodeRecordView{nullptr, 0};
        return BTNodeRecordView{it->second.data(), uint32_t(it->second.size())};
    }
    std::map<int32_t, std::vector<uint8_t>> records;
};

struct TreeGuards : Guards {
    // Armed: with what the kit's guard fights with.
    explicit TreeGuards(int32_t count, bool armed = false) : Guards(0) {
        EnemyKitData kit = ENEMYKIT_GuardData();
        // Entry words that enable the station's animation and the plain
        // wait; this object has no animation table, so they play nothing.
        constexpr int32_t kEntryWithoutTable = 3;
        kit.stations = EnemyKitStations{kEntryWithoutTable, 1, {0, 1}};
        kit.records[0].subs[64] = ENEMYKIT_Bytes(TuningGuardAnims{{}, kEntryWithoutTable, 0});
        if (armed) ENEMYKIT_AddGuardCombat(&kit);
        data = ENEMYKIT_Place(kit, &memory);
        object.dataBlock = reinterpret_cast<uint8_t*>(data);
        priorities = ENEMYKIT_GuardPriorities();
        AI_ResetClocks();
        for (int32_t i = 0; i < count; ++i) {
            Instance* guard = INSTANCE_Alloc();
            INSTANCE_InitFromObject(guard, &object, 0, 0);
            guard->position = Vector(float(400 * i), 0.0f, 0.0f);
            ENEMY_Create(guard);
            EnemyRecord* r = ENEMY_GetRecord(guard);
            for (int32_t s = 0; s < 3; ++s)
                r->stations.Add(StationEntry{Vector(float(400 * i + 200 * (s - 1)), float(200 * (s % 2)), 0.0f),
                                             Vector(), 0, 0, -1, 0});
            r->stations.SetCurrent(0);
            r->tree.tables = BTPriorityTables{priorities.data(), 62, priorities.data(), 62};
            r->tree.Build(BehaviourTree::BuildContext{nullptr, kGuardTreeRoot}, source);
            guards.push_back(guard);
        }
    }

    void HookFrames() {
        for (int32_t f = 0; f < kFrames; ++f) {
            AI_BeginFrame();
            for (Instance* g : guards) ENEMY_FamilyProcess(g, &g_gameTracker);
            AI_RunPostInstanceQueue();
            AI_EndFrame();
        }
    }

    KitTree source;
    std::vector<int16_t> priorities;
};

void BM_AiTreeFrame(benchmark::State& state) {
    TreeGuards guards(int32_t(state.range(0)));
    BENCH_RunPaired(
        state, kFrames * 1000.0, "scheduler", "plain", [&] { guards.HookFrames(); }, [&] { guards.PlainFrames(true); });
}
BENCHMARK(BM_AiTreeFrame)
    ->Name("AiFrame/GuardsWithTrees")
    ->Arg(1)
    ->Arg(16)
    ->Arg(64)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// One tick of each guard's tree, with its machine's update between ticks so
// that the leaves it requests are entered: nanoseconds per enemy.
void TickTrees(benchmark::State& state, TreeGuards& guards) {
    for (auto _ : state) {
        for (Instance* g : guards.guards) {
            EnemyRecord* r = ENEMY_GetRecord(g);
            r->tree.Run();
            r->stateMachine.UpdateJob();
        }
        AI_AdvanceClocks(1.0f);
        for (Instance* g : guards.guards) ENEMY_GetRecord(g)->stateMachine.AnimJob();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_TreeTick(benchmark::State& state) {
    TreeGuards guards(int32_t(state.range(0)));
    TickTrees(state, guards);
}
BENCHMARK(BM_TreeTick)->Name("AiTree/TickPerGuard")->Arg(16)->Arg(64);

// The kit's whole tree for guards that see the heroine: each guard's best
// target is a hostile instance it sees 200 away (within its melee reach), so
// every tick scores the engaged branch and its attack and the approach; the
// machine's update enters what the tree asked for. Nanoseconds per enemy.
struct SightedGuards : TreeGuards {
    explicit SightedGuards(int32_t count) : TreeGuards(count, true) {
        for (Instance* g : guards) {
            Instance* heroine = INSTANCE_Alloc();
            Instance* next = heroine->next;
            Instance* prev = heroine->prev;
            const uint32_t serial = heroine->serial;
            *heroine = Instance{};
            heroine->next = next;
            heroine->prev = prev;
            heroine->serial = serial;
            heroine->position = Vector(g->position.x, g->position.y - 200.0f, 0.0f);
            // The heroine's kind; nothing keeps the guards off her.
            heroine->queryHandler = [](Instance*, uint32_t code) -> uint64_t { return code == 204 ? 1 : 0; };
            PerceptionTarget& seen = ENEMY_GetRecord(g)->perception.slots[0];
            seen.flags = kTargetSeen | kTargetSensed | kTargetHostile | kTargetSeenNow | kTargetSeenClear;
            INSTANCE_RefSet(&seen.target, heroine);
            seen.position = heroine->position;
            seen.point = Vector(heroine->position.x, heroine->position.y, 400.0f);
            seen.lastSeen = AI_Clock;
        }
    }
};

void BM_SightedTreeTick(benchmark::State& state) {
    SightedGuards guards(int32_t(state.range(0)));
    TickTrees(state, guards);
}
BENCHMARK(BM_SightedTreeTick)->Name("AiTree/SightedTickPerGuard")->Arg(16)->Arg(64);

// Perception in a walled hall: 40 enemies each tracking the same 12
// targets, the module, memory and slot queues (0 to 2) for 300 frames,
// against a plain loop that makes the same cone tests and line queries for
// the six slots a frame the slot queue runs (the line to the target and,
// when it is clear, the four beside it). Microseconds per frame.
struct PerceivingGuards : Guards {
    static constexpr int32_t kEnemies = 40;
    static constexpr int32_t kTargets = 12;
    static constexpr int32_t kPerceptionFrames = 300;

    PerceivingGuards() : Guards(0) {
        PHYS_CreateGameWorld();
        CollisionMeshDesc hall;
        KIT_AddFloorFaces(&hall, -2000.0f, -2000.0f, 0.0f, 500.0f, 8);
        for (int32_t w = -1; w <= 1; w += 2) {
            const float x = 600.0f * float(w);
            KIT_AddQuadFaces(&hall, MeshKitPoint{x, -300, 0}, MeshKitPoint{x, 300, 0}, MeshKitPoint{x, 300, 800},
                             MeshKitPoint{x, -300, 800});
        }
        mesh = std::make_unique<KitMesh>(hall, true);
        CollisionMesh* list[1] = {mesh->mesh};
        PHYS_SetMeshList(g_gameWorld, 0, list, 1);

        EnemyKitData kit = ENEMYKIT_GuardData();
        TargetKindLists kinds;
        for (int32_t i = 0; i < 8; ++i) kinds.hostile[i] = kinds.friendly[i] = -1;
        kinds.hostile[0] = 7;
        kit.records[0].subs[32] = ENEMYKIT_Bytes(kinds);
        PerceptionSettings watch{};
        watch.rangeA = 3000;
        watch.bearingA = 60;
        watch.elevationA = 60;
        watch.senseRange = watch.senseBearing = watch.senseElevation = -1;
        std::vector<uint8_t> bytes = ENEMYKIT_Bytes(watch);
        bytes.resize(kPerceptionSettingsSize);
        kit.records[0].subs[40] = bytes;
        data = ENEMYKIT_Place(kit, &memory);
        object.dataBlock = reinterpret_cast<uint8_t*>(data);
        for (int32_t i = 0; i < kTargets; ++i) {
            Instance* t = INSTANCE_Alloc();
            Instance* next = t->next;
            Instance* prev = t->prev;
            const uint32_t serial = t->serial;
            *t = Instance{};
            t->next = next;
            t->prev = prev;
            t->serial = serial;
            t->position = Vector(float(200 * (i % 6) - 500), float(900 + 300 * (i / 6)), 0.0f);
            t->queryHandler = [](Instance*, uint32_t code) -> uint64_t { return code == 204 ? 7 : 0; };
            targets.push_back(t);
        }
        for (int32_t i = 0; i < kEnemies; ++i) {
            Instance* guard = INSTANCE_Alloc();
            INSTANCE_InitFromObject(guard, &object, 0, 0);
            guard->position = Vector(float(100 * (i % 10) - 450), float(-1500 + 100 * (i / 10)), 0.0f);
            guard->rotation.z = 3.14159265f;  // facing +y, toward the targets
            ENEMY_Create(guard);
            for (Instance* t : targets) ENEMY_GetRecord(guard)->perception.AddTarget(t);
            guards.push_back(guard);
        }
    }
    ~PerceivingGuards() {
        for (Instance* guard : guards) ENEMY_Destroy(guard);
        guards.clear();
        PHYS_DestroyGameWorld();
    }

    void QueueFrames() {
        for (int32_t f = 0; f < kPerceptionFrames; ++f) {
            for (int32_t q = 0; q <= 2; ++q) g_aiScheduler->queues[q].Run(g_aiScheduler->budgets[q]);
            AI_AdvanceClocks(1.0f);
        }
    }

    // One frame's worth of the slot work by hand: six slots, each a cone
    // test and a line query from the enemy's eye to the target's point;
    // a hostile target in clear sight also gets the four lines beside it
    // (80 and 120 to either side, 1000 long) that tell where to step.
    void PlainPerceptionFrames() {
        const int32_t slots = kEnemies * kTargets;
        for (int32_t f = 0; f < kPerceptionFrames; ++f) {
            for (int32_t k = 0; k < 6; ++k) {
                const int32_t n = plainNext++ % slots;
                Instance* guard = guards[size_t(n / kTargets)];
                Instance* target = targets[size_t(n % kTargets)];
                const Vector eye = guard->position;
                const Vector point(target->position.x, target->position.y, target->position.z + 400.0f);
                Vector angles;
                MATH_AnglesBetweenPoints(&angles, eye, point);
                const float dx = point.x - eye.x, dy = point.y - eye.y, dz = point.z - eye.z;
                const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
                const float bearing = MATH_AngleDifference(guard->rotation.z, angles.z);
                const float elevation = MATH_AngleDifference(0.0f, angles.x);
                if (distance < 3000.0f && std::fabs(bearing) < 1.0472f && std::fabs(elevation) < 1.0472f) {
                    LineHit hit;
                    if (PHYS_LineQuery(kProbeMaskSight, eye, point, &hit, guard)) continue;
                    ++seen;
                    const float scale = 1000.0f / distance;
                    const float side = 80.0f / std::sqrt(dx * dx + dy * dy);
                    for (float k : {1.0f, -1.0f, 1.5f, -1.5f}) {
                        const Vector from(eye.x - dy * side * k, eye.y + dx * side * k, eye.z);
                        const Vector to(from.x + dx * scale, from.y + dy * scale, from.z + dz * scale);
                        seen += PHYS_LineQuery(kProbeMaskSight, from, to, &hit, guard) ? 0 : 1;
                    }
                }
            }
            AI_AdvanceClocks(1.0f);
        }
    }

    std::unique_ptr<KitMesh> mesh;
    std::vector<Instance*> targets;
    int32_t plainNext = 0;
    int64_t seen = 0;
};

void BM_Perception(benchmark::State& state) {
    PerceivingGuards guards;
    BENCH_RunPaired(state, PerceivingGuards::kPerceptionFrames * 1000.0, "queues", "plain",
                    [&] { guards.QueueFrames(); }, [&] { guards.PlainPerceptionFrames(); });
}
BENCHMARK(BM_Perception)->Name("AiPerception/40x12")->UseManualTime()->Unit(benchmark::kMicrosecond);

// 200 enemies whose machines switch every frame: each is asked for the
// other of two rows with the force flag set, then updated; against a plain
// switch doing the same work by hand: the same three refusals asked of the
// same state objects, the tree told of the request and of the switch, the
// old state left and the new one entered, their blocks cleared and set up
// through the kind tables.
struct SwitchingGuards : Guards {
    static constexpr int32_t kEnemies = 200;
    SwitchingGuards() : Guards(kEnemies) {}

    void MachineFrames() {
        for (int32_t f = 0; f < kFrames; ++f) {
            const int32_t row = (f & 1) ? 24 : 73;  // busy, timed hold: no behaviour of their own
            for (Instance* g : guards) {
                EnemyStateMachine& m = ENEMY_GetRecord(g)->stateMachine;
                m.channels[0].flags |= kChannelAcceptAny;
                m.Request(0, row, nullptr);
                m.UpdateJob();
            }
        }
    }

    struct PlainChannel {
        bool force = false;
        EnemyState* current = nullptr;
        EnemyState* pending = nullptr;
        int32_t pendingPriority = -1;
    };
    void PlainFrames() {
        if (plain.empty()) plain.resize(kEnemies);
        for (int32_t f = 0; f < kFrames; ++f) {
            EnemyState* requested = STATE_GetRow((f & 1) ? 24 : 73);
            for (size_t i = 0; i < plain.size(); ++i) {
                PlainChannel& c = plain[i];
                Instance* owner = guards[i];
                EnemyRecord* record = ENEMY_GetRecord(owner);
                BehaviourTree& tree = record->tree;
                // The states reach their working data through the machine,
                // so the plain switch keeps it in the machine's block.
                StateParamBlock& block = record->stateMachine.channels[0].currentBlock;
                c.force = true;
                const int32_t priority = c.current ? c.current->RequestPriority(owner, 0, requested, nullptr)
                                                   : requested->priority;
                const bool refused =
                    (c.current && !c.force && priority < c.current->HoldPriority(owner, 0)) || priority < 0 ||
                    priority < c.pendingPriority;
                if (!refused) {
                    c.pending = requested;
                    c.pendingPriority = priority;
                    tree.OnStateRequested(owner);
                }
                if (c.pendingPriority >= 0) {
                    EnemyState* old = c.current;
                    if (old) old->Leave(owner, 0, c.pending, nullptr);
                    c.current = c.pending;
                    c.pending = nullptr;
                    c.pendingPriority = -1;
                    c.force = false;
                    if (block.kind != c.current->currentKind) {
                        if (old) StateBlockClearTable[old->currentKind](&block);
                        StateBlockInitTable[c.current->currentKind](&block);
                    }
                    c.current->Enter(owner, 0, old, nullptr);
                    tree.OnStateEntered(owner);
                    ++switches;
                }
            }
        }
    }
    std::vector<PlainChannel> plain;
    int64_t switches = 0;
};

void BM_StateSwitch(benchmark::State& state) {
    g_enemyStateNotes = false;
    SwitchingGuards guards;
    BENCH_RunPaired(state, kFrames * 1000.0, "machine", "plain", [&] { guards.MachineFrames(); },
                    [&] { guards.PlainFrames(); });
    g_enemyStateNotes = true;
}
BENCHMARK(BM_StateSwitch)->Name("AiStates/Switch200")->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// Neighbour queries of 50 members spread over 12000 x 12000, radius 1500,
// through the set's pair lists against a plain loop over every member with
// the same distance test. Nanoseconds per query.
void BM_ProximityNeighbours(benchmark::State& state) {
    constexpr int32_t kMembers = 50;
    static Instance s_members[kMembers];
    static ObjectData s_object{};
    ProximitySet set;
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24);
    };
    for (Instance& m : s_members) {
        m = Instance{};
        m.object = &s_object;
        m.position = Vector(12000.0f * next(), 12000.0f * next(), 0.0f, 0.0f);
        set.Add(&m, m.position, true);
    }
    constexpr float kRadius = 1500.0f;
    volatile int32_t sink = 0;
    BENCH_RunPaired(
        state, kMembers, "pairs", "plain",
        [&] {
            int32_t found = 0;
            for (Instance& centre : s_members) {
                set.BeginNeighbours(&centre, kRadius);
                while (set.NextNeighbour(&centre)) ++found;
            }
            sink = sink + found;
        },
        [&] {
            int32_t found = 0;
            for (Instance& centre : s_members)
                for (Instance& m : s_members) {
                    if (&m == &centre) continue;
                    const float dx = m.position.x - centre.position.x;
                    const float dy = m.position.y - centre.position.y;
                    const float dz = m.position.z - centre.position.z;
                    if (std::sqrt(dx * dx + dy * dy + dz * dz) < kRadius) ++found;
                }
            sink = sink + found;
        });
}

}  // namespace

BENCHMARK(BM_ProximityNeighbours)->Name("AiProximity/Neighbours50")->UseManualTime();

namespace {

// A hit on a guard through the enemy's road, 1000 a run: blocking, the
// offer to its states, its message callback, the tree's hit path and the
// damage; against a plain function doing the same damage, meter and health
// arithmetic on a plain record. What the plain function leaves out: the
// block test, the offer to the state channels, the message callback and the
// tree's hit path, which the game requires of a hit and no plain record
// has. Nanoseconds per hit.
struct PlainEnemy {
    float health = 1e9f;
    float damageTotal = 0.0f;
    float meter = 0.0f;
    float meterLimit = 100.0f;
    int16_t hitCount = 0;
    uint8_t vulnerable = 1;
    uint8_t meterRising = 0;
};

[[gnu::noinline]] void PlainHit(PlainEnemy& e, const HitPayload& hit, float distance) {
    float damage = hit.amount;
    if (damage > 0.0f && !e.meterRising) {
        const float t = std::fmin(std::fmax((distance - 200.0f) / 800.0f, 0.0f), 1.0f);
        const float gain = (1.0f + t * (0.5f - 1.0f)) * hit.scale;
        e.meter = std::fmin(e.meter + gain, e.meterLimit);
    }
    if (!e.vulnerable) damage = 0.0f;
    e.hitCount = e.hitCount == 32767 ? 0 : int16_t(e.hitCount + 1);
    e.health -= damage;
    e.damageTotal += damage;
}

void BM_EnemyHit(benchmark::State& state) {
    constexpr int32_t kHits = 1000;
    g_enemyHitNotes = false;
    g_enemyStateNotes = false;
    Guards guards(1);
    Instance* guard = guards.guards[0];
    EnemyRecord* r = ENEMY_GetRecord(guard);
    r->vulnerable = 1;
    static HitPayload s_hit;
    s_hit = *MSG_NewHit(nullptr, nullptr, 0, 1.0f, 0, 0, 0, -1, 1, 0, -1, 0, nullptr, nullptr, 0, -1, 0, nullptr, 0,
                        1.0f);
    const uint32_t message[2] = {0x1000000, uint32_t(reinterpret_cast<uintptr_t>(&s_hit))};
    PlainEnemy plain;
    volatile float sink = 0.0f;
    BENCH_RunPaired(
        state, kHits, "delivered", "plain",
        [&] {
            r->health = 1e9f;
            for (int32_t i = 0; i < kHits; ++i) ENEMY_DeliverMessage(guard, message);
            sink = sink + r->health;
        },
        [&] {
            plain.health = 1e9f;
            for (int32_t i = 0; i < kHits; ++i) PlainHit(plain, s_hit, float(i & 1023));
            sink = sink + plain.health;
        });
    g_enemyHitNotes = true;
    g_enemyStateNotes = true;
}

}  // namespace

BENCHMARK(BM_EnemyHit)->Name("AiHits/Delivered")->UseManualTime();

namespace {

// 50 guards cycling the basic states for 600 frames, 150 frames each: the
// idle, a turn in place toward a point, a hit reaction that slides them and
// a launch through the air to the landing and the get-up; the machines'
// update and animation jobs against a plain loop doing the same turn,
// integration and timer arithmetic on the same records: each guard's
// enemy record found through its instance, the channel's pending word and
// switch clock, the animation controller's head look (the perception
// slots searched for the heroine, as the controller does) and frame step,
// the follow module's ground flag and the instance's position and heading.
// The guards carry no animation sections (neither side samples keys). What
// the plain loop leaves out: the state rows' virtual calls, their entry
// work (the righting quaternions on landing, the ballistic set-up) and the
// tree's notices of a switch. Microseconds per enemy-frame.
struct CyclingGuards : Guards {
    static constexpr int32_t kEnemies = 50;
    static constexpr int32_t kCycleFrames = 600;
    static constexpr int32_t kPhaseFrames = 150;
    CyclingGuards() : Guards(kEnemies) {
        reactions.cooldown = 40;
        // Turns of 3 degrees a tick, as the plain loop's, reached at once.
        turns.largestRate = 3.0f;
        turns.acceleration = 3.0f;
        for (Instance* g : guards) ENEMY_GetRecord(g)->health = 1e9f;
    }

    void Ask(Instance* g, int32_t phase) {
        EnemyStateMachine& m = ENEMY_GetRecord(g)->stateMachine;
        m.channels[0].flags |= kChannelAcceptAny;
        TurnRequest turn{0, &turns, Vector(g->position.x + 100.0f, g->position.y + 100.0f, 0.0f), 0};
        HitReactionRequest hit{&reactions, Vector(1.0f, 0.0f, 0.0f), 60, 10, 10.0f, 0, 0};
        LaunchRequest launch{Vector(3.0f, 0.0f, 20.0f), 0};
        switch (phase) {
            case 0: m.Request(0, kStateRowIdle, nullptr); break;
            case 1: { const StateParams p{&turn, kRequestTurn}; m.Request(0, kStateRowStandTurn, &p); break; }
            case 2: { const StateParams p{&hit, kRequestHitReaction}; m.Request(0, kStateRowHitReaction, &p); break; }
            default: { const StateParams p{&launch, 4}; m.Request(0, kStateRowAirborne, &p); break; }
        }
    }

    void MachineFrames() {
        for (int32_t f = 0; f < kCycleFrames; ++f) {
            if (f % kPhaseFrames == 0)
                for (Instance* g : guards) Ask(g, f / kPhaseFrames);
            for (Instance* g : guards) {
                EnemyRecord* r = ENEMY_GetRecord(g);
                r->stateMachine.UpdateJob();
                r->stateMachine.AnimJob();
                // The ground the follow job would find at z 0.
                if (g->position.z <= 0.0f) {
                    g->position.z = 0.0f;
                    r->follow.flags |= kFollowOnGround;
                } else {
                    r->follow.flags &= ~kFollowOnGround;
                }
            }
            AI_AdvanceClocks(1.0f);
        }
        for (Instance* g : guards) g->position = Vector(g->position.x, 0.0f, 0.0f);
    }

    // The plain loop's own per-guard numbers; everything else it reads and
    // writes lives in the guard's instance and enemy record.
    struct PlainGuard {
        Vector velocity;
        AiClock deadline{0, 0};
        bool faced = false;
    };
    void PlainFrames() {
        if (plain.empty()) plain.resize(kEnemies);
        Instance* heroine = g_gameTracker.playerInstance.Get();
        AiClock now = AI_Clock;
        for (int32_t f = 0; f < kCycleFrames; ++f) {
            const int32_t phase = f / kPhaseFrames;
            for (size_t i = 0; i < guards.size(); ++i) {
                Instance* instance = guards[i];
                PlainGuard& g = plain[i];
                EnemyRecord* r = ENEMY_GetRecord(instance);
                EnemyStateChannel& channel = r->stateMachine.channels[0];
                if (f % kPhaseFrames == 0) {
                    // The request and the switch it makes next update.
                    channel.pendingPriority = -1;
                    channel.entered = now;
                    g.deadline = now;
                    g.deadline.AddTicks(10);
                    g.velocity = phase == 3 ? Vector(3.0f, 0.0f, 20.0f) : Vector(6.0f, 0.0f, 0.0f);
                    g.faced = false;
                }
                if (phase == 1 && !g.faced) {
                    // Like the turn state, it stands once it faces the point.
                    const Vector to(instance->position.x + 100.0f, instance->position.y + 100.0f, 0.0f);
                    const float target = MATH_HeadingBetweenPoints(instance->position, to);
                    MATH_TurnAngleToward(&instance->rotation.z, target, 3.0f * (kMathPi / 180.0f));
                    g.faced = instance->rotation.z == target;
                } else if (phase >= 2 && !now.HasReached(g.deadline)) {
                    g.velocity.z -= 3.0f;
                    instance->position.x += g.velocity.x;
                    instance->position.y += g.velocity.y;
                    instance->position.z = std::fmax(0.0f, instance->position.z + g.velocity.z);
                }
                // The animation controller's step: the head look while a
                // slot holds her in clear sight, the frame step in ticks.
                EnemyAnimController& anim = r->anim;
                const PerceptionTarget* slot = heroine ? r->perception.FindSlot(heroine) : nullptr;
                if (slot && (slot->flags & kTargetEverSeenClear))
                    anim.flags |= kAnimHeadLook;
                else
                    anim.flags &= ~kAnimHeadLook;
                anim.frameStep = now.Elapsed(anim.lastUpdate, 1.0f);
                anim.lastUpdate = now;
                if (instance->position.z <= 0.0f) {
                    instance->position.z = 0.0f;
                    r->follow.flags |= kFollowOnGround;
                } else {
                    r->follow.flags &= ~kFollowOnGround;
                }
            }
            now.Advance(1.0f);
        }
        for (Instance* g : guards) {
            sink = sink + g->position.x + g->rotation.z;
            g->position = Vector(g->position.x, 0.0f, 0.0f);
        }
        benchmark::DoNotOptimize(sink);
    }
    TuningHealth reactions{};
    TurnSet turns{};
    std::vector<PlainGuard> plain;
    float sink = 0.0f;
};

void BM_BasicStates(benchmark::State& state) {
    g_enemyStateNotes = false;
    CyclingGuards guards;
    // Operations of a thousandth of an enemy-frame: the counters read as
    // microseconds per enemy-frame.
    BENCH_RunPaired(state, double(CyclingGuards::kCycleFrames * CyclingGuards::kEnemies) * 1000.0, "machine",
                    "plain", [&] { guards.MachineFrames(); }, [&] { guards.PlainFrames(); });
    g_enemyStateNotes = true;
}

}  // namespace

BENCHMARK(BM_BasicStates)->Name("AiStates/Basic50x600")->UseManualTime()->Unit(benchmark::kMicrosecond);

namespace {

// AI_FindCoverPoint over 200 candidate points of the demo hall, all inside
// the enemy's sensing volume, against a plain loop over an array of the same
// points scoring them by the same rule (the same query and score function,
// none of the search's tests). Nanoseconds per search.
class CoverField {
public:
    static constexpr int32_t kPoints = 200;

    CoverField() : m_loader(HOST_CreateFileDevice(m_folder.Path().c_str())) {
        WorldKit world = DEMO_World();
        for (UnitDesc& u : world.units) {
            if (u.name != kDemoStartUnit) continue;
            uint32_t seed = 777;
            for (int32_t i = 0; i < kPoints; ++i) {
                seed = seed * 1664525u + 1013904223u;
                UnitVirtualMarkerDesc p;
                p.id = uint16_t(900 + i);
                p.position = {float(int32_t(seed >> 20) - 2048), float(int32_t((seed >> 8) & 0xFFF) - 2048), 0.0f};
                p.navRegion = -1;
                p.coverMasks[0] = seed;
                u.virtualMarkers.push_back(p);
            }
        }
        ArchiveWriter archive;
        std::string error;
        if (!WORLDKIT_Add(world, &archive, &error) || !archive.Write(m_folder.Path() + "/BIGFILE.DAT", &error)) return;
        m_previous = FILE_GetFileSystem();
        FILE_SetDataFolder("PC-W");
        m_bigFile = new BigFile(&m_loader);
        if (!m_bigFile->Open("BIGFILE.DAT")) return;
        FILE_SetFileSystem(m_bigFile);
        worldtest::ResetTracker();
        INSTANCE_InitPool();
        if (!g_aiScheduler) AI_CreateScheduler();
        if (!g_proximitySet) AI_CreateProximitySet();
        if (!g_unitVolumes) AI_CreateUnitVolumes();
        STREAM_LoadObjectLists();
        STREAM_LoadUnit(kDemoStartUnit, nullptr, 1);
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (STREAM_IsFileSystemBusy() && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
        for (StreamUnit& slot : g_streamUnits)
            if (slot.data && slot.state == UNITSTATE_LOADED) m_unit = slot.data;
        if (!m_unit) return;

        m_data = EnemyData{};
        m_data.tag = kEnemyDataTag;
        m_data.objectType = 5;
        m_data.sensingRadius = 10000;
        m_route = TuningRoute{};
        m_route.coverExtraCost = 50.0f;
        m_route.preferredFromEnemy = 600;
        m_route.preferredFromTarget = 900;
        m_route.enemyWeight = 1.0f;
        m_route.targetWeight = 0.5f;
        m_route.notCoverPenalty = 300.0f;
        m_route.maxScore = 1e9f;
        m_record = TuningRecord{};
        m_record.slots[TUNING_Slot(164)] = reinterpret_cast<uint8_t*>(&m_route);
        m_object.flags2 = kObjectNoAnimations | kObjectEnemy;
        m_object.classIndex = -1;
        m_object.dataBlock = reinterpret_cast<uint8_t*>(&m_data);
        m_target = INSTANCE_Alloc();
        INSTANCE_InitFromObject(m_target, &m_object, 0, 0);
        m_target->position = Vector(1500.0f, 300.0f, 0.0f);
        m_enemy = INSTANCE_Alloc();
        INSTANCE_InitFromObject(m_enemy, &m_object, 0, 0);
        m_enemy->unitId = m_unit->unitId;
        m_enemy->position = Vector(0.0f, 0.0f, 0.0f);
        m_enemyRecord = std::make_unique<EnemyRecord>(m_enemy);
        m_enemy->classData = m_enemyRecord.get();
        m_enemyRecord->chain.current = &m_record;
        PerceptionTarget& seen = m_enemyRecord->perception.slots[0];
        seen.flags = kTargetSeen | kTargetSensed | kTargetHostile;
        INSTANCE_RefSet(&seen.target, m_target);
        seen.position = seen.point = m_target->position;
        seen.lastSeen = AI_Clock;
        m_enemyRecord->membership.Join();
        const VirtualMarker* points = VMARKER_TableRecords(m_unit->virtualMarkers.Get());
        for (uint32_t i = 0; i < m_unit->virtualMarkers->count; ++i)
            m_plain.push_back({Vector(points[i].position[0], points[i].position[1], points[i].position[2]),
                               points[i].coverMasks[0]});
        m_ready = true;
    }
    ~CoverField() {
        if (m_enemyRecord) {
            m_enemyRecord->membership.Leave();
            m_enemy->classData = nullptr;
            m_enemyRecord.reset();
        }
        m_loader.WaitAll();
        worldtest::DropUnitsAndObjects();
        worldtest::FreeWorldLists();
        worldtest::ResetTracker();
        if (m_previous) FILE_SetFileSystem(m_previous);
        delete m_bigFile;
    }

    bool Ready() const { return m_ready; }
    int32_t Search() {
        PointSearchResult r;
        return AI_FindCoverPoint(m_enemy, &r) ? r.index : -1;
    }
    int32_t Plain() {
        const CoverQuery q{m_target->position, m_enemy->position, &m_route, -1, -1, m_route.coverExtraCost};
        const uint32_t none[2] = {0, 0};
        float best = m_route.maxScore;
        int32_t found = -1;
        for (size_t i = 0; i < m_plain.size(); ++i) {
            Vector toTarget = q.a;
            toTarget.Sub(m_plain[i].position);
            const uint32_t masks[2] = {m_plain[i].mask, none[1]};
            const PointScoreInput c{m_plain[i].position, MARKER_HeadingInSectors(toTarget, masks),
                                    m_enemyRecord->tactical.FindRecentGoal(m_plain[i].position, 640.0f)};
            const float s = AI_ScoreCoverPoint(q, c);
            if (s < best) {
                best = s;
                found = int32_t(i);
            }
        }
        return found;
    }

    // Every point the enemy's sensing volume holds, visited through its
    // membership's candidate iteration.
    int32_t Candidates() {
        ProximityMembership& m = m_enemyRecord->membership;
        CandidatePoint c{};
        int32_t n = 0;
        m.BeginCandidates();
        while (m.NextCandidate(&c, nullptr, 0, 0.0f)) ++n;
        return n;
    }
    // The same points found by testing every marker of the unit against the
    // sensing box.
    int32_t PlainCandidates() const {
        const float r = float(m_data.sensingRadius);
        const Vector& at = m_enemy->position;
        const Vector min(at.x - r, at.y - r, at.z - r), max(at.x + r, at.y + r, at.z + r);
        int32_t n = 0;
        for (const PlainPoint& p : m_plain) n += AI_IsPointInBox(p.position, min, max) ? 1 : 0;
        return n;
    }

private:
    struct PlainPoint {
        Vector position;
        uint32_t mask;
    };
    TempFolder m_folder;
    FileLoader m_loader;
    BigFile* m_bigFile = nullptr;
    FileSystem* m_previous = nullptr;
    StreamUnitData* m_unit = nullptr;
    EnemyData m_data{};
    TuningRoute m_route{};
    TuningRecord m_record{};
    ObjectData m_object{};
    Instance* m_target = nullptr;
    Instance* m_enemy = nullptr;
    std::unique_ptr<EnemyRecord> m_enemyRecord;
    std::vector<PlainPoint> m_plain;
    bool m_ready = false;
};

void BM_CoverPointSearch(benchmark::State& state) {
    CoverField field;
    if (!field.Ready()) {
        state.SkipWithError("the cover field did not load");
        return;
    }
    // Both must pick the same point, or the comparison means nothing.
    if (field.Search() != field.Plain()) {
        state.SkipWithError("the search and the plain loop picked different points");
        return;
    }
    volatile int32_t sink = 0;
    BENCH_RunPaired(
        state, 1.0, "search", "plain", [&] { sink = sink + field.Search(); }, [&] { sink = sink + field.Plain(); });
}

}  // namespace

BENCHMARK(BM_CoverPointSearch)->Name("AiPoints/Cover200")->UseManualTime();

namespace {

// Candidate iteration over the 200 points of the cover field: the
// membership's walk of the sensing volume's overlap list against a plain
// loop over the unit's markers with the same box test. Nanoseconds per
// point.
void BM_CandidateIteration(benchmark::State& state) {
    CoverField field;
    if (!field.Ready()) {
        state.SkipWithError("the cover field did not load");
        return;
    }
    const int32_t count = field.Candidates();
    if (count != field.PlainCandidates() || count < CoverField::kPoints) {
        state.SkipWithError("the iteration and the plain loop found different points");
        return;
    }
    volatile int32_t sink = 0;
    BENCH_RunPaired(
        state, double(count), "candidates", "plain", [&] { sink = sink + field.Candidates(); },
        [&] { sink = sink + field.PlainCandidates(); });
}

}  // namespace

BENCHMARK(BM_CandidateIteration)->Name("AiPoints/Candidates200")->UseManualTime();
