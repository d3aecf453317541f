// A frame of 200 physical objects: 40 each of burning animated props with
// animation sets (family 6), levers (17), two-way doors (3), plain props
// (37) and checkpoints (5), their data blocks written by the data kit (the
// props' fire configs and sets laid out beside theirs). A frame runs every
// process handler, the fires' updates (each fire's area hit every second
// and its spread broadcast to every object twice a second) and 50 messages
// (hits to the props, uses to the levers, activations to the doors, numbers
// to the checkpoints) and 50 events fired at them. Every object carries an
// event table: an entry of the fired id that runs at once, one for another
// variant and one for another id (both passed over) and a delayed one that
// waits in the object's pending slots; these families never run their
// slots down, so once eight wait the delayed entry is lost, as in the game.
//
// The yardstick is the same work done plainly: one record per object and a
// switch on its family in place of the handlers, the message ring and the
// payload guards. It keeps the same fire (fuel, timers, the area hit's and
// the broadcast's walks over every object with their distance tests), the
// same animation-set accumulation and choice over the set's entry, the same
// hit records and flags, and the same animation step: every object's
// handler steps its sections' layers by the frame's time, and the plain
// loop steps the same layers of the same instances; its records stay
// observable, so the compiler keeps every step. What it leaves out: the
// checks every message payload and query answer passes (whether level code
// may reach the memory it names), the message ring and the family tables'
// dispatch. A first frame of each must hear the same events, and after
// the run the plain fires, sets and pending slots must hold the engine's
// numbers, or the benchmark stops with an error: the two did not do the
// same work. Microseconds per frame (and per object: divide by 200).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "anim/anim_component.h"
#include "anim/anim_layer.h"
#include "anim/anim_section.h"
#include "bench/ode_scene.h"
#include "bench/paired.h"
#include "physics/mesh_queries.h"
#include "physics/collision_classes.h"
#include "objects/weapons/weapon_fire.h"
#include "objects/weapons/weapon.h"
#include "objects/projectiles/projectile_arc.h"
#include "objects/projectiles/projectile.h"
#include "core/util/random.h"
#include "bench/terrain_scene.h"
#include "core/files/bigfile.h"
#include "core/files/file_loader.h"
#include "core/files/file_system.h"
#include "physics/game_world.h"
#include "physics/instance_physics.h"
#include "physics/rope_proxy.h"
#include "platform/host/file_device.h"
#include "platform/pc/pc_main.h"
#include "tests/tools/test_files.h"
#include "tests/world/units/world_reset.h"
#include "tools/archive/archive_writer.h"
#include "tools/demo/demo_data.h"
#include "tools/units/world_kit.h"
#include "world/instance/instance_matrices.h"
#include "world/instance/instance_passes.h"
#include "world/instance/lite_instance.h"
#include "world/units/object_tracker.h"
#include "world/units/stream_units.h"
#include "objects/anim_sets.h"
#include "objects/families/animated_props.h"
#include "objects/families/checkpoints.h"
#include "objects/families/pickups.h"
#include "objects/flammable.h"
#include "objects/physical_objects.h"
#include "objects/physob_events.h"
#include "objects/physob_services.h"
#include "physics/buoyancy.h"
#include "physics/collision_geometry.h"
#include "physics/joint_queries.h"
#include "physics/joint_rows.h"
#include "physics/mass.h"
#include "physics/physics_joint.h"
#include "physics/physics_world.h"
#include "physics/rigid_body.h"
#include "tools/objects/physob_kit.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/instance_anim.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_ring.h"
#include "world/units/object_format.h"
#include "core/math/angles.h"
#include "objects/families/thrown_props.h"
#include "objects/turrets/turret.h"
#include "objects/breakables/breakable.h"
#include "objects/families/pulleys.h"
#include "world/markup/markup.h"
#include "world/markup/markup_format.h"
#include "world/save/saved_memory.h"
#include "objects/turrets/turret_aim.h"
#include "tools/units/section_builder.h"
#include "world/instance/attachment.h"
#include "world/messages/message_catalogue.h"

namespace {

constexpr int32_t kFrames = 30;
constexpr int32_t kEachFamily = 40;
constexpr int32_t kMessagesPerFrame = 50;
constexpr int32_t kEventsPerFrame = 50;
constexpr uint8_t kFiredEvent = 1;
constexpr int32_t kPendingSlots = 8;

// Every object's event table: {id, variant, delay, mark}; all typed.
struct BenchEvent {
    uint8_t id;
    uint8_t variant;
    int16_t delay;
    uint8_t mark;
};
constexpr BenchEvent kEvents[] = {{kFiredEvent, 0, 0, 1}, {kFiredEvent, 1, 0, 2}, {2, 0, 0, 3}, {kFiredEvent, 0, 10, 4}};

// What the objects' event targets heard: a sum of the events' information
// words and marks, which both sides feed alike.
uint64_t g_heard = 0;
void Hear(AnimSection*, int32_t, int32_t kind, intptr_t info, intptr_t payload, void*) {
    g_heard += uint64_t(kind) + uint32_t(info) + (payload ? *reinterpret_cast<const uint8_t*>(payload) : 0u);
}

std::vector<uint8_t> EventTable() {
    std::vector<KitEvent> events;
    for (const BenchEvent& e : kEvents) {
        KitEvent k;
        k.id = e.id;
        k.kind = 2;
        k.variant = e.variant;
        k.delay = e.delay;
        k.payload = {e.mark, 0, 0, 0};
        events.push_back(k);
    }
    return PHYSOBKIT_EventTable(events);
}

// The fire's area hit and the set's accumulators, as the engine keeps them.
constexpr int32_t kFireHitKind = 3;
constexpr int32_t kAccumulateHit = 6;
constexpr float kFuel = 1.0e30f;
constexpr int16_t kFamilies[] = {6, kFamilyLever, kFamilyTwoWay, kFamilyPlainProp, kFamilyCheckpoint};

// A burning prop's data: the block, its fire, a whole and a broken set and
// the hit entry between them, in one piece of game memory.
struct PropImage {
    AnimatedPropData data;
    FlammableConfig fire;
    AnimSet whole;
    Ptr32<AnimSetEntry> wholeEntries[1];
    AnimSet broken;
    uint32_t endOfSets;
    AnimSetEntry breaks;
    uint32_t endOfEntries;
};

std::unique_ptr<PropImage> BurningProp() {
    auto image = std::make_unique<PropImage>();
    memset(static_cast<void*>(image.get()), 0, sizeof(PropImage));
    AnimatedPropData& d = image->data;
    d.head.family = 6;
    d.head.magic = kPhysObMagic;
    d.playMode = 1;
    d.startAnim = d.endAnim = d.triggeredAnim = 255;
    // Fuel that lasts any run: the fires burn on at the same work per frame.
    image->fire = FlammableConfig{kFlameLitAtStart, {}, kFuel, 1.0f, 0.5f, 2.0f, 1.0f, 6.0f};
    d.fire = &image->fire;
    for (AnimSet* set : {&image->whole, &image->broken}) {
        set->tag = kAnimSetTag;
        set->anim = 255;
    }
    image->broken.id = 1;
    image->whole.entryCount = 1;
    image->wholeEntries[0] = &image->breaks;
    image->breaks.tag = kAnimSetEntryTag;
    image->breaks.mask = kSetEventHit;
    image->breaks.nearMissAnim = image->breaks.anim = image->breaks.queryValue = 255;
    image->breaks.threshold = 1e9f;  // the bench's hits keep it whole
    image->breaks.accumulatedThreshold = 0.0f;
    image->breaks.next = &image->broken;
    d.baseSet = d.setList = &image->whole;
    d.entryList = &image->breaks;
    return image;
}

std::vector<uint8_t> KitBlock(int16_t family) {
    KitPhysObData d;
    d.family = family;
    d.familyBytes.assign(52, 0);
    if (family == kFamilyLever) std::fill(d.familyBytes.begin(), d.familyBytes.begin() + 32, 255);
    if (family == kFamilyTwoWay) d.familyBytes[16 - 8] = 0x80;
    if (family == kFamilyCheckpoint) d.familyBytes[0] = 11;
    if (family == kFamilyPlainProp) d.familyBytes[1] = d.familyBytes[2] = d.familyBytes[3] = 255;
    return PHYSOBKIT_DataBlock(d);
}

struct Hall {
    Hall() {
        INSTANCE_InitPool();
        g_gameTracker.timeMult = 1.0f;
        g_gameTracker.frameTimeMs = 33;
        prop = BurningProp();
        events = EventTable();
        for (size_t f = 0; f < std::size(kFamilies); ++f) {
            ObjectData& object = objects[f];
            object.flags = kObjectPhysical;
            object.flags2 = kObjectNoAnimations | (kFamilies[f] == 6 ? kObjectFlammable : 0);
            object.classIndex = -1;
            object.objectId = int16_t(100 + f);
            object.records = reinterpret_cast<uint16_t*>(events.data());
            object.recordCount = uint16_t(std::size(kEvents));
            if (kFamilies[f] == 6) {
                object.dataBlock = reinterpret_cast<uint8_t*>(&prop->data);
            } else {
                blocks[f] = KitBlock(kFamilies[f]);
                object.dataBlock = blocks[f].data();
            }
            for (int32_t i = 0; i < kEachFamily; ++i) {
                Instance* instance = INSTANCE_Alloc();
                INSTANCE_InitFromObject(instance, &object, 0, int32_t(1000 + f * kEachFamily + size_t(i)));
                instance->position = Vector(float(100 * i), float(300 * f), 0.0f);
                PHYSOB_Init(instance, &g_gameTracker);
                // Section 0's event target hears the events.
                INSTANCE_SetAnimSectionCount(instance, 1);
                INSTANCE_SetAnimEventHandler(instance, 0, Hear, nullptr);
                instances.push_back(instance);
            }
        }
        for (size_t i = 0; i < instances.size(); ++i) {
            Plain p{};
            p.family = kFamilies[i / kEachFamily];
            for (auto& slot : p.pending) slot.entry = -1;
            p.position = instances[i]->position;
            if (p.family == 6) {
                const FlammableConfig& c = prop->fire;
                p.fire = FLAME_CATCHING;
                p.fuelLeft = c.fuel;
                p.burnRate = c.burnRate;
                p.spreadInterval = c.spreadInterval;
                p.lowThreshold = c.lowThreshold;
                p.damageRate = c.damageRate;
                p.radius = c.radius;
                p.entry = PlainEntry{prop->breaks.mask, prop->breaks.threshold, prop->breaks.accumulatedThreshold};
                p.eventMask = prop->breaks.mask;
            }
            plain.push_back(p);
        }
    }
    ~Hall() {
        for (Instance* instance : instances) {
            instance->flags |= INSTANCE_FLAG_DEINIT;
            PHYSOB_Init(instance, &g_gameTracker);
        }
        INSTANCE_InitPool();
    }

    void EngineFrames() {
        for (int32_t f = 0; f < kFrames; ++f) {
            for (Instance* instance : instances) {
                if (instance->flammableState) PHYSOB_UpdateFlammable(instance, &g_gameTracker);
                instance->processHandler(instance, &g_gameTracker);
            }
            for (int32_t m = 0; m < kMessagesPerFrame; ++m) {
                Instance* to = instances[size_t(next++ % int32_t(instances.size()))];
                const int16_t family = kFamilies[(next - 1) % int32_t(instances.size()) / kEachFamily];
                if (family == 6 || family == kFamilyPlainProp) {
                    HitPayload* hit = MSG_NewHit(nullptr, nullptr, 0, 1.0f, 0, 0, 0, -1, 2, 0, -1, 0, nullptr, nullptr,
                                                 255, -1, 0, nullptr, 0, 1.0f);
                    MSG_Post<kMsgHit>(to, hit);
                } else if (family == kFamilyLever) {
                    MSG_Post<kMsgUseSwitch>(to);
                } else if (family == kFamilyTwoWay) {
                    MSG_Post<kMsgActivate>(to, 0);
                } else {
                    MSG_Post<kMsgCheckpointNumber>(to, uint32_t(m));
                }
            }
            for (int32_t e = 0; e < kEventsPerFrame; ++e) {
                Instance* to = instances[size_t(nextEvent++ % int32_t(instances.size()))];
                PHYSOB_TriggerEvent(to, kFiredEvent, uint32_t(e), 0, nullptr);
            }
        }
    }

    // The same work done plainly.
    struct PlainEntry {
        uint32_t mask;
        float threshold;
        float accumulatedThreshold;
    };
    struct Plain {
        int16_t family;
        uint32_t flags;
        Vector position;
        // The fire.
        int32_t fire;
        float fuelLeft, burnRate, spreadInterval, lowThreshold, damageRate, radius;
        float burnTime, spreadTimer, damageTimer;
        // The animation set: its one entry, the accumulators it reads.
        PlainEntry entry;
        uint32_t eventMask;
        float value, hitTotal, timeTotal, timeInSet, hitDamage;
        int32_t nearMisses;
        // The hit record, the lever's use, the door's state, the number.
        int32_t hitTime;
        int16_t hitKind, hitDetail;
        int32_t state;
        int16_t number;
        int32_t heard;  // fire-in-reach messages taken
        // The pending events: entry index (-1 free), delay, value.
        struct Slot {
            int16_t entry;
            float delay;
            uint8_t value;
        } pending[kPendingSlots];
    };

    // An event fired at a plain object: its table walked, matching entries
    // heard at once or queued.
    static void PlainEvent(Plain& p, uint8_t id, uint8_t value) {
        for (int32_t i = 0; i < int32_t(std::size(kEvents)); ++i) {
            const BenchEvent& e = kEvents[i];
            if (e.id != id || e.variant != 0) continue;
            // The information word as the engine packs it: kind 2, sub-code
            // 0, the value.
            const uint32_t info = 2u | uint32_t(value) << 16;
            if (e.delay == 0) {
                Hear(nullptr, 0, kAnimMessageEvent, intptr_t(info), reinterpret_cast<intptr_t>(&e.mark), nullptr);
                continue;
            }
            for (auto& slot : p.pending) {
                if (slot.entry != -1) continue;
                slot = {int16_t(i), float(e.delay), value};
                break;
            }
        }
    }

    static constexpr float kNoAccumulation = -1000000.0f;

    // The set's choice by value over its entry: a near miss plays nothing
    // on these props, as it does in the engine.
    static void PlainChoose(Plain& p, uint32_t mask, float x) {
        if (!(mask & p.eventMask)) return;
        const PlainEntry& e = p.entry;
        if (!(e.mask & mask)) return;
        const float accumulated = e.accumulatedThreshold > 0.0f ? p.value - e.accumulatedThreshold : kNoAccumulation;
        const float single = x - e.threshold;
        if ((single > accumulated ? single : accumulated) < 0.0f) ++p.nearMisses;
    }

    static void PlainRecordHit(Plain& p, int32_t kind, int8_t detail) {
        p.hitTime = g_gameTracker.gameTimeMs;
        p.hitKind = int16_t(kind);
        p.hitDetail = detail;
    }

    // The area hit: every other object in reach takes a hit.
    void PlainAreaHit(const Plain& source, float amount) {
        const float r = source.radius;
        for (Plain& n : plain) {
            if (&n == &source) continue;
            const float dx = n.position.x - source.position.x, dy = n.position.y - source.position.y,
                        dz = n.position.z - source.position.z;
            if (dx * dx + dy * dy + dz * dz >= r * r) continue;
            PlainRecordHit(n, kFireHitKind, 0);
            if (n.family == 6) n.hitDamage += amount;
        }
    }

    // The spread: every other flammable object hears of the fire; one that
    // is unlit or catching and in reach catches it.
    void PlainSpread(const Plain& source) {
        for (Plain& n : plain) {
            if (&n == &source || n.family != 6) continue;
            ++n.heard;
            if (n.fire != FLAME_UNLIT && n.fire != FLAME_CATCHING) continue;
            const float dx = n.position.x - source.position.x, dy = n.position.y - source.position.y,
                        dz = n.position.z - source.position.z;
            if (sqrtf(dx * dx + dy * dy + dz * dz) <= n.radius + source.radius && n.fire == FLAME_UNLIT)
                n.fire = FLAME_CATCHING;
        }
    }

    static float PlainConsume(Plain& p, float t) {
        const float use = t * p.burnRate;
        if (use < p.fuelLeft) {
            p.fuelLeft -= use;
            p.burnTime += t;
            p.spreadTimer += t;
        } else if (p.fuelLeft > 0.0f) {
            p.fuelLeft = 0.0f;
            p.burnTime += t;
            p.spreadTimer += t;
        }
        p.damageTimer += t * p.damageRate;
        return p.fuelLeft;
    }

    void PlainFire(Plain& p, float t) {
        if (p.fire == FLAME_CATCHING) {
            PlainConsume(p, t * 0.5f);
            p.fire = p.fuelLeft <= p.lowThreshold ? FLAME_LOW : FLAME_BURNING;
            return;
        }
        if (p.fire < FLAME_BURNING || p.fire > FLAME_GOING_OUT) return;
        if (p.fire == FLAME_BURNING && p.fuelLeft <= p.lowThreshold) p.fire = FLAME_LOW;
        const float f = PlainConsume(p, t);
        if (p.damageTimer >= p.damageRate) {
            const float amount = p.damageTimer;
            p.damageTimer = 0.0f;
            if (amount > 0.0f) PlainAreaHit(p, amount);
        }
        if (f <= 0.0f) p.fire = p.fire == FLAME_GOING_OUT ? FLAME_SMOULDERING : FLAME_GOING_OUT;
        if (p.spreadTimer > p.spreadInterval) {
            p.spreadTimer -= p.spreadInterval;
            PlainSpread(p);
        }
    }

    // The animation step of an object's handler, on the object's own
    // sections: a frozen layer keeps its time, a layer with no animation
    // drops the step, a playing one moves on and wraps at its end.
    static void PlainAnimation(Instance* instance, float step) {
        AnimComponent* anim = instance->anim;
        if (!anim) return;
        for (int32_t s = 0; s < anim->count; ++s) {
            AnimSection& section = anim->sections[s];
            for (int32_t l = 0; l < section.layerCount; ++l) {
                AnimLayer& layer = section.layers[l];
                if (layer.flags & kLayerFrozen) continue;
                layer.pendingStep += step;
                if (layer.pendingStep <= 0.0f) continue;
                if (!layer.anim || (layer.eventFlags & kLayerEventHold)) {
                    layer.pendingStep = 0.0f;
                    continue;
                }
                const float length = layer.Length();
                layer.time += layer.rate * layer.pendingStep;
                if (length > 0.0f) layer.time = std::fmod(layer.time, length);
                layer.pendingStep = 0.0f;
            }
        }
    }

    void PlainFrames() {
        const float t = float(g_gameTracker.frameTimeMs) * 0.001f;
        const float f = g_gameTracker.timeMult;
        const float step = INSTANCE_GetFrameTimeX100();
        for (int32_t frame = 0; frame < kFrames; ++frame) {
            for (size_t i = 0; i < plain.size(); ++i) {
                Plain& p = plain[i];
                PlainAnimation(instances[i], step);
                switch (p.family) {
                    case 6:
                        PlainFire(p, t);
                        if (p.hitDamage > 0.0f) {
                            p.hitTotal += p.hitDamage;
                            p.value = p.hitTotal;
                            PlainChoose(p, kSetEventHit, p.hitDamage);
                            p.hitDamage = 0.0f;
                        }
                        p.timeInSet += f;
                        p.timeTotal += f;
                        p.value = p.timeTotal;
                        PlainChoose(p, kSetEventTime, p.timeInSet);
                        break;
                    case kFamilyLever:
                        p.flags = 0;
                        break;
                    case kFamilyTwoWay:
                        p.flags &= 0xF000;
                        break;
                    case kFamilyCheckpoint:
                        p.flags = (p.flags & 1) << 2;
                        break;
                    default:
                        break;
                }
                benchmark::DoNotOptimize(&p);
            }
            for (int32_t m = 0; m < kMessagesPerFrame; ++m) {
                Plain& p = plain[size_t(plainNext++ % int32_t(plain.size()))];
                switch (p.family) {
                    case 6:
                        PlainRecordHit(p, 2, -1);
                        p.hitDamage += 1.0f;
                        break;
                    case kFamilyPlainProp:
                        PlainRecordHit(p, 2, -1);
                        break;
                    case kFamilyLever:
                        if (p.state == 0) p.state = 1, p.flags |= 1;
                        break;
                    case kFamilyTwoWay:
                        p.flags |= 1;
                        p.state = 1;
                        break;
                    default:
                        p.number = int16_t(m);
                        break;
                }
                benchmark::DoNotOptimize(&p);
            }
            for (int32_t e = 0; e < kEventsPerFrame; ++e) {
                Plain& p = plain[size_t(plainNextEvent++ % int32_t(plain.size()))];
                PlainEvent(p, kFiredEvent, uint8_t(e));
                benchmark::DoNotOptimize(&p);
            }
            benchmark::ClobberMemory();
        }
    }

    // Whether the plain fires, sets and pending events hold the engine's
    // numbers.
    bool SameWork() const {
        for (size_t i = 0; i < instances.size(); ++i) {
            const Plain& p = plain[i];
            if (p.family != 6) continue;
            const FlammableState* fire = instances[i]->flammableState;
            const AnimSetPlayer* sets = instances[i]->animSetPlayer;
            if (!fire || !sets || fire->state != p.fire || fire->spreadTimer != p.spreadTimer ||
                fire->damageTimer != p.damageTimer || fire->burnTime != p.burnTime ||
                sets->accumulators[kAccumulateHit] != p.hitTotal || sets->timeInSet != p.timeInSet)
                return false;
        }
        for (size_t i = 0; i < instances.size(); ++i) {
            const PhysObHeader* header = PHYSOB_Header(instances[i]);
            for (int32_t k = 0; k < kPendingSlots; ++k)
                if (!header || header->pending[k].eventIndex != plain[i].pending[k].entry ||
                    header->pending[k].value != plain[i].pending[k].value)
                    return false;
        }
        return true;
    }

    std::unique_ptr<PropImage> prop;
    std::vector<uint8_t> blocks[std::size(kFamilies)];
    ObjectData objects[std::size(kFamilies)]{};
    std::vector<uint8_t> events;
    std::vector<Instance*> instances;
    std::vector<Plain> plain;
    int32_t next = 0, plainNext = 0, nextEvent = 0, plainNextEvent = 0;
};

void BM_ObjectsFrame(benchmark::State& state) {
    // Operations of a thousandth of a frame: the counters read as
    // microseconds per frame.
    Hall hall;
    // One frame each first: the two sides must hear the same events.
    g_heard = 0;
    hall.EngineFrames();
    const uint64_t engineHeard = g_heard;
    g_heard = 0;
    hall.PlainFrames();
    if (g_heard != engineHeard) state.SkipWithError("the plain loop heard other events than the engine");
    BENCH_RunPaired(
        state, kFrames * 1000.0, "objects", "plain", [&] { hall.EngineFrames(); }, [&] { hall.PlainFrames(); });
    if (!hall.SameWork()) state.SkipWithError("the plain loop's fires and sets left the engine's");
}
BENCHMARK(BM_ObjectsFrame)->Name("ObjectsFrame/200Objects")->UseManualTime()->Unit(benchmark::kMicrosecond);

// --- Contraptions against ODE ---------------------------------------------------------------
//
// Three scenes of 300 steps (dt 1, gravity (0, 0, -3)), each run by our
// physics and by ODE back to back in every iteration; the counters give
// microseconds per step and ours over ODE.
//
// Floating: 50 boxes of 40 and mass 20 dropped from 30 to 100 above a
// water surface at 200 (the floor at 0). Ours lifts each box every step with
// the water volume's buoyancy (PHYS_ApplyGeomBuoyancy: lift of twice the
// box's mass when under, drag 0.1 on its wet mass); ODE's boxes get the same
// force by hand: the same submerged volume and centroid, lift, drag at the
// centroid and turning drag. Both report the boxes' mean height at the end.
//
// Joints: a chain of 20 links (6 x 6 x 30, mass 2) on ball joints, hanging
// from the world with its last link pushed sideways at 5 a step, beside a
// drawbridge deck (10 x 160
// x 200, mass 100) standing on a hinge to the world, limits -90 to 0
// degrees, its motor turning it down at 45 degrees a second. No geometries:
// the joints alone, under a gravity of 0.3: at 3 such a chain is unstable at
// a step of 1 on both sides (its top link swings faster than a step of 1
// can follow) and falls apart. Both report the hinge's angle at the end (-90 when the
// deck came down) and the height of the chain's last link.
//
// Wall: 28 bricks (20 x 40 x 20, mass 10) in 7 columns of 4 courses on the
// floor, blasted from 60 before their middle: each brick gets at once the
// same impulse on both sides (along the line from the blast, 20 x mass x
// (1 - distance / 250)), then 300 steps with contacts on both sides (5
// iterations, friction 1). Both report the frame at which every brick
// sleeps and the mean distance the bricks went.

constexpr int32_t kSteps = 300;
constexpr float kWaterSurface = 200.0f;
constexpr float kFloatSide = 40.0f, kFloatMass = 20.0f;
constexpr float kFloatDensity = 2.0f * kFloatMass / (kFloatSide * kFloatSide * kFloatSide);
constexpr float kWaterDrag = 0.1f;
constexpr int32_t kFloaters = 50;
constexpr int32_t kLinks = 20;
constexpr float kLinkLength = 30.0f, kLinkMass = 2.0f;
constexpr float kDeckMass = 100.0f;
constexpr float kJointsGravity = 0.3f;
constexpr float kHingeTurn = -45.0f * 0.00058177643f;  // radians a step
constexpr float kQuarter = 1.5707964f;
constexpr int32_t kBricks = 28;
constexpr float kBrickMass = 10.0f;
constexpr float kBlastRadius = 250.0f, kBlastStrength = 20.0f;
const Vector kBrickSides(20.0f, 40.0f, 20.0f);
const Vector kDeckSides(10.0f, 160.0f, 200.0f);
const Vector kLinkSides(6.0f, 6.0f, kLinkLength);
const Vector kBlastCentre(-60.0f, 0.0f, 40.0f);

Vector FloaterStart(int32_t i) {
    return Vector(60.0f * float(i % 10), 60.0f * float(i / 10), kWaterSurface + 30.0f + 7.0f * float((i * 3) % 11));
}

Vector BrickStart(int32_t i) {
    return Vector(0.0f, -120.0f + 40.0f * float(i % 7), 10.0f + 20.0f * float(i / 7));
}

// The blast's impulse on brick i.
Vector BlastImpulse(int32_t i) {
    const Vector at = BrickStart(i);
    Vector d(at.x - kBlastCentre.x, at.y - kBlastCentre.y, at.z - kBlastCentre.z);
    const float distance = d.Length();
    const float k = kBlastStrength * kBrickMass * std::max(0.0f, 1.0f - distance / kBlastRadius) / distance;
    return Vector(d.x * k, d.y * k, d.z * k);
}

bool OdeStarted(benchmark::State& state) {
    static const bool started = dInitODE2(0) != 0;
    if (!started) state.SkipWithError("ODE did not start");
    return started;
}

// Our world with a floor plane and box bodies.
struct OurBoxes {
    PhysicsWorld* world;
    std::vector<RigidBody*> bodies;
    OurBoxes(int32_t boxes, int32_t joints) {
        world = PHYS_CreateWorld(PhysicsLimits{boxes + 2, boxes + 1, joints, 8 * boxes + 8, boxes + 8, 0, 0});
        PHYS_SetBounceThreshold(world, 5.0f);
        CollisionGeometry* plane = PHYS_CreateGeom(world);
        plane->type = kGeomPlane;
        plane->shape = Vector(0, 0, 1, 0);
        PHYS_RegisterGeom(plane);
    }
    ~OurBoxes() { PHYS_DestroyWorld(world); }
    OurBoxes(const OurBoxes&) = delete;
    OurBoxes& operator=(const OurBoxes&) = delete;
    RigidBody* Add(const Vector& at, const Vector& sides, float mass, bool collides) {
        MassProperties m;
        MASS_SetBox(&m, mass, sides);
        RigidBody* body = PHYS_CreateBody(world);
        PHYS_SetBodyMass(body, m);
        PHYS_SetBodyPosition(body, at);
        if (collides) {
            CollisionGeometry* g = PHYS_CreateGeom(world);
            PHYS_AttachGeom(body, g);
            PHYS_SetGeomBox(g, sides);
        }
        bodies.push_back(body);
        return body;
    }
    double MeanHeight() const {
        double sum = 0.0;
        for (const RigidBody* body : bodies) sum += PHYS_GetBodyPosition(body).z;
        return sum / double(bodies.size());
    }
};

struct OdeBoxes : OdeScene {
    OdeBoxes() : OdeScene(1.0) {}
    dBodyID Add(const Vector& at, const Vector& sides, float mass, bool collides) {
        dMass m;
        dMassSetBoxTotal(&m, mass, sides.x, sides.y, sides.z);
        dBodyID body = dBodyCreate(world);
        dBodySetMass(body, &m);
        dBodySetPosition(body, at.x, at.y, at.z);
        if (collides) dGeomSetBody(dCreateBox(space, sides.x, sides.y, sides.z), body);
        bodies.push_back(body);
        return body;
    }
    double MeanHeight() const {
        double sum = 0.0;
        for (dBodyID body : bodies) sum += dBodyGetPosition(body)[2];
        return sum / double(bodies.size());
    }
};

struct OurFloating : OurBoxes {
    OurFloating() : OurBoxes(kFloaters, 0) {
        for (int32_t i = 0; i < kFloaters; ++i) Add(FloaterStart(i), Vector(kFloatSide, kFloatSide, kFloatSide), kFloatMass, true);
    }
    void Step() {
        const Vector up(0.0f, 0.0f, 1.0f), still(0.0f, 0.0f, 0.0f);
        for (RigidBody* body : bodies)
            PHYS_ApplyGeomBuoyancy(PHYS_GetBodyFirstGeom(body), up, kWaterSurface, kFloatDensity, still, kWaterDrag,
                                   kWaterDrag);
        PHYS_StepWorld(world, 1.0f, 0);
    }
};

struct OdeFloating : OdeBoxes {
    OdeFloating() {
        for (int32_t i = 0; i < kFloaters; ++i) Add(FloaterStart(i), Vector(kFloatSide, kFloatSide, kFloatSide), kFloatMass, true);
    }
    void Step() {
        const Vector up(0.0f, 0.0f, 1.0f), sides(kFloatSide, kFloatSide, kFloatSide);
        const float volume = kFloatSide * kFloatSide * kFloatSide, size = sides.Length();
        for (dBodyID body : bodies) {
            const dReal* p = dBodyGetPosition(body);
            const dReal* q = dBodyGetQuaternion(body);  // w, x, y, z
            Vector centroid;
            const float under = PHYS_BoxBuoyancy(&centroid, Vector(float(p[0]), float(p[1]), float(p[2])),
                                                 Quaternion(float(q[1]), float(q[2]), float(q[3]), float(q[0])), sides,
                                                 up, kWaterSurface);
            if (under <= 0.0f) continue;
            const float wet = std::min(under, volume);
            const float wetMass = wet * kFloatMass / volume;
            dVector3 v;
            dBodyGetPointVel(body, centroid.x, centroid.y, centroid.z, v);
            const float lift = 3.0f * wet * kFloatDensity;
            dBodyAddForceAtPos(body, -float(v[0]) * kWaterDrag * wetMass, -float(v[1]) * kWaterDrag * wetMass,
                               lift - float(v[2]) * kWaterDrag * wetMass, centroid.x, centroid.y, centroid.z);
            const dReal* w = dBodyGetAngularVel(body);
            const float turn = -kWaterDrag * wetMass * size * size;
            dBodyAddTorque(body, w[0] * turn, w[1] * turn, w[2] * turn);
        }
        OdeScene::Step();
    }
};

// The chain hangs straight down from the world at (0, 0, 1000), its last
// link pushed sideways at the start; the deck stands on its hinge at
// (0, 500, 10), the hinge along y.
Vector LinkCentre(int32_t i) {
    return Vector(0.0f, 0.0f, 1000.0f - kLinkLength * (float(i) + 0.5f));
}
Vector LinkTop(int32_t i) {
    return Vector(0.0f, 0.0f, 1000.0f - kLinkLength * float(i));
}
const Vector kChainPush(5.0f, 0.0f, 0.0f);  // the last link's start velocity
const Vector kHingeAt(0.0f, 500.0f, 10.0f);
const Vector kDeckCentre(0.0f, 500.0f, 110.0f);

struct OurJoints : OurBoxes {
    PhysicsJoint* hinge = nullptr;
    OurJoints() : OurBoxes(kLinks + 1, kLinks + 1) {
        PHYS_SetGravity(world, Vector(0.0f, 0.0f, -kJointsGravity));
        RigidBody* previous = nullptr;
        for (int32_t i = 0; i < kLinks; ++i) {
            RigidBody* link = Add(LinkCentre(i), kLinkSides, kLinkMass, false);
            PHYS_InitBallJoint(PHYS_CreateJoint(world), previous, link, LinkTop(i));
            previous = link;
        }
        PHYS_SetBodyLinearVel(previous, kChainPush);
        RigidBody* deck = Add(kDeckCentre, kDeckSides, kDeckMass, false);
        hinge = PHYS_CreateJoint(world);
        PHYS_InitHingeJoint(hinge, nullptr, deck, kHingeAt, Vector(0.0f, 1.0f, 0.0f));
        PHYS_SetJointLimits(hinge, 0, -kQuarter, 0.0f);
        PHYS_EnableJointLimit(hinge, 0, true);
        PHYS_SetJointMotorTarget(hinge, 0, kHingeTurn);
        PHYS_SetJointMotorMaxForce(hinge, 0, 1e6f);
        PHYS_EnableJointMotor(hinge, 0, true);
    }
    void Step() { PHYS_StepWorld(world, 1.0f, 0); }
    double HingeDegrees() const { return double(PHYS_GetHingeAngle(hinge)) * 57.29578; }
    double Lowest() const { return PHYS_GetBodyPosition(bodies[kLinks - 1]).z; }
};

struct OdeJoints : OdeBoxes {
    dJointID hinge;
    OdeJoints() {
        dWorldSetGravity(world, 0.0, 0.0, -kJointsGravity);
        dBodyID previous = nullptr;
        for (int32_t i = 0; i < kLinks; ++i) {
            dBodyID link = Add(LinkCentre(i), kLinkSides, kLinkMass, false);
            dJointID ball = dJointCreateBall(world, nullptr);
            dJointAttach(ball, link, previous);
            const Vector top = LinkTop(i);
            dJointSetBallAnchor(ball, top.x, top.y, top.z);
            previous = link;
        }
        dBodySetLinearVel(previous, kChainPush.x, kChainPush.y, kChainPush.z);
        dBodyID deck = Add(kDeckCentre, kDeckSides, kDeckMass, false);
        hinge = dJointCreateHinge(world, nullptr);
        dJointAttach(hinge, deck, nullptr);
        dJointSetHingeAnchor(hinge, kHingeAt.x, kHingeAt.y, kHingeAt.z);
        // ODE measures the angle the other way round: the axis reversed.
        dJointSetHingeAxis(hinge, 0.0, -1.0, 0.0);
        dJointSetHingeParam(hinge, dParamLoStop, -kQuarter);
        dJointSetHingeParam(hinge, dParamHiStop, 0.0);
        dJointSetHingeParam(hinge, dParamVel, kHingeTurn);
        dJointSetHingeParam(hinge, dParamFMax, 1e6);
    }
    double HingeDegrees() const { return dJointGetHingeAngle(hinge) * 57.29578; }
    double Lowest() const { return dBodyGetPosition(bodies[kLinks - 1])[2]; }
};

struct OurWall : OurBoxes {
    OurWall() : OurBoxes(kBricks, 0) {
        for (int32_t i = 0; i < kBricks; ++i) {
            RigidBody* brick = Add(BrickStart(i), kBrickSides, kBrickMass, true);
            PHYS_ApplyBodyImpulse(brick, BlastImpulse(i));
        }
    }
    void Step() { PHYS_StepWorld(world, 1.0f, 0); }
    bool AllAsleep() const {
        for (const RigidBody* body : bodies)
            if (!PHYS_IsBodyDisabled(body)) return false;
        return true;
    }
    double MeanTravel() const {
        double sum = 0.0;
        for (int32_t i = 0; i < kBricks; ++i) {
            const Vector a = PHYS_GetBodyPosition(bodies[size_t(i)]), b = BrickStart(i);
            sum += std::hypot(double(a.x - b.x), double(a.y - b.y), double(a.z - b.z));
        }
        return sum / kBricks;
    }
};

struct OdeWall : OdeBoxes {
    OdeWall() {
        for (int32_t i = 0; i < kBricks; ++i) {
            dBodyID brick = Add(BrickStart(i), kBrickSides, kBrickMass, true);
            const Vector j = BlastImpulse(i);
            dBodySetLinearVel(brick, j.x / kBrickMass, j.y / kBrickMass, j.z / kBrickMass);
        }
    }
    double MeanTravel() const {
        double sum = 0.0;
        for (int32_t i = 0; i < kBricks; ++i) {
            const dReal* a = dBodyGetPosition(bodies[size_t(i)]);
            const Vector b = BrickStart(i);
            sum += std::hypot(a[0] - b.x, a[1] - b.y, a[2] - b.z);
        }
        return sum / kBricks;
    }
};

// Runs both sides' scenes from their start, back to back in every
// iteration, timing their steps only (not building or freeing the worlds);
// each side's last scene stays for its readings.
template <class Ours, class Theirs>
void RunScenes(benchmark::State& state, std::unique_ptr<Ours>* ours, std::unique_ptr<Theirs>* theirs) {
    if (!OdeStarted(state)) return;
    double oursSeconds = 0.0, theirsSeconds = 0.0;
    for (auto _ : state) {
        ours->reset();
        *ours = std::make_unique<Ours>();
        const uint64_t t0 = HOST_MonotonicNanoseconds();
        for (int32_t s = 0; s < kSteps; ++s) (*ours)->Step();
        const uint64_t t1 = HOST_MonotonicNanoseconds();
        theirs->reset();
        *theirs = std::make_unique<Theirs>();
        const uint64_t t2 = HOST_MonotonicNanoseconds();
        for (int32_t s = 0; s < kSteps; ++s) (*theirs)->Step();
        const uint64_t t3 = HOST_MonotonicNanoseconds();
        oursSeconds += double(t1 - t0) * 1e-9;
        theirsSeconds += double(t3 - t2) * 1e-9;
        state.SetIterationTime(double(t1 - t0 + t3 - t2) * 1e-9);
    }
    const double steps = double(state.iterations()) * kSteps;
    state.counters["ours_us_per_step"] = oursSeconds * 1e6 / steps;
    state.counters["ode_us_per_step"] = theirsSeconds * 1e6 / steps;
    state.counters["ours_over_ode"] = oursSeconds / theirsSeconds;
}

void BM_FloatingOverOde(benchmark::State& state) {
    std::unique_ptr<OurFloating> ours;
    std::unique_ptr<OdeFloating> ode;
    RunScenes(state, &ours, &ode);
    if (!ours || !ode) return;
    state.counters["ours_mean_height"] = ours->MeanHeight();
    state.counters["ode_mean_height"] = ode->MeanHeight();
}
BENCHMARK(BM_FloatingOverOde)->Name("Objects/FiftyFloatingBoxesOverOde")->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_JointsOverOde(benchmark::State& state) {
    std::unique_ptr<OurJoints> ours;
    std::unique_ptr<OdeJoints> ode;
    RunScenes(state, &ours, &ode);
    if (!ours || !ode) return;
    state.counters["ours_hinge_degrees"] = ours->HingeDegrees();
    state.counters["ode_hinge_degrees"] = ode->HingeDegrees();
    state.counters["ours_chain_end_z"] = ours->Lowest();
    state.counters["ode_chain_end_z"] = ode->Lowest();
}
BENCHMARK(BM_JointsOverOde)->Name("Objects/ChainAndDrawbridgeOverOde")->UseManualTime()->Unit(benchmark::kMillisecond);

// The frame after which every brick sleeps, from an untimed run (-1 never).
template <class Side>
int32_t WallAsleep() {
    Side side;
    for (int32_t s = 0; s < kSteps; ++s) {
        side.Step();
        if (side.AllAsleep()) return s + 1;
    }
    return -1;
}

void BM_WallOverOde(benchmark::State& state) {
    std::unique_ptr<OurWall> ours;
    std::unique_ptr<OdeWall> ode;
    RunScenes(state, &ours, &ode);
    if (!ours || !ode) return;
    state.counters["ours_mean_travel"] = ours->MeanTravel();
    state.counters["ode_mean_travel"] = ode->MeanTravel();
    state.counters["ours_asleep_frame"] = WallAsleep<OurWall>();
    state.counters["ode_asleep_frame"] = WallAsleep<OdeWall>();
}
BENCHMARK(BM_WallOverOde)->Name("Objects/BlastedWallOverOde")->UseManualTime()->Unit(benchmark::kMillisecond);

// --- Live objects of every family -------------------------------------------------------------
//
// 200 instances of the demo's physical objects, written by the data kit and
// loaded through the archive as the game loads them, born on a grid 400
// apart in the game world (no unit: nothing below them, the bodies fall):
// the lever (17), door (3), brazier, woodpile, barrel and dummy (6), gem
// (38), crate (32), pool (33), crossbow and mortar (0), pistol (39), bolt
// and bomb (21, resting), checkpoint (5), drawbridge (34) and wall (30), in
// turn. A frame is the game frame's object passes (process, light-weight
// instances, matrices, post-move); with physics it also steps the game world
// and moves the instances, parts and ropes after their bodies. Microseconds
// per frame, without and with the physics step. The every-family frame also
// has the staged crate (15), the turret (28), a throwable (11) and pulleys
// (36) joining drawbridge decks, and its pools have their water boxes.
constexpr int16_t kLiveObjectIds[] = {70, 71, 72, 73, 74, 83, 75, 76, 1, 80, 82, 81, 84, 85, 7, 98, 99};
constexpr int32_t kLiveObjects = 200;
constexpr int32_t kLiveFrames = 30;

// The demo's objects with the extra ones a benchmark needs, written by the
// data kit into an archive and loaded through it as the game loads them,
// in a fresh game world; nothing is born.
class DemoObjects {
public:
    DemoObjects(const std::vector<int16_t>& ids, const std::vector<ObjectDesc>& extra = {})
        : m_loader(HOST_CreateFileDevice(m_folder.Path().c_str())) {
        WorldKit world = DEMO_World();
        world.objects.insert(world.objects.end(), extra.begin(), extra.end());
        ArchiveWriter archive;
        std::string error;
        if (!WORLDKIT_Add(world, &archive, &error) || !archive.Write(m_folder.Path() + "/BIGFILE.DAT", &error))
            return;
        m_previous = FILE_GetFileSystem();
        FILE_SetDataFolder("PC-W");
        m_bigFile = new BigFile(&m_loader);
        if (!m_bigFile->Open("BIGFILE.DAT")) return;
        FILE_SetFileSystem(m_bigFile);
        worldtest::ResetTracker();
        INSTANCE_InitPool();
        LITE_InitPool();
        PHYS_CreateGameWorld();
        g_gameTracker.timeMult = 1.0f;
        g_gameTracker.frameTimeMs = 33;
        STREAM_LoadObjectLists();
        for (int16_t id : ids) OBJECT_Track(id);
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (STREAM_IsFileSystemBusy() && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
        for (int16_t id : ids)
            if (!Data(id)) return;
        m_ready = true;
    }
    ~DemoObjects() {
        while (g_instanceActiveList) INSTANCE_Remove(g_instanceActiveList, 0, 1);
        while (g_liteActiveList) INSTANCE_RemoveLite(g_liteActiveList);
        PHYS_DestroyGameWorld();
        m_loader.WaitAll();
        worldtest::DropUnitsAndObjects();
        worldtest::FreeWorldLists();
        worldtest::ResetTracker();
        if (m_previous) FILE_SetFileSystem(m_previous);
        delete m_bigFile;
    }
    DemoObjects(const DemoObjects&) = delete;
    DemoObjects& operator=(const DemoObjects&) = delete;

    bool Ready() const { return m_ready; }
    static ObjectData* Data(int16_t id) {
        for (ObjectTrackerEntry& entry : g_objectTracker)
            if (entry.state != OBJSTATE_FREE && entry.objectId == id && entry.data) return entry.data;
        return nullptr;
    }

private:
    TempFolder m_folder;
    FileLoader m_loader;
    BigFile* m_bigFile = nullptr;
    FileSystem* m_previous = nullptr;
    bool m_ready = false;
};

// The live objects' extra families: a throwable breakable (11) and a
// pulley (36) of the data kit; the staged crate (15) and turret (28) are
// the demo's.
constexpr int16_t kBenchThrowable = 87, kBenchPulley = 88;
constexpr int16_t kStagedCrate = 111, kTurret = 110, kDrawbridge = 98, kPool = 76;
constexpr int16_t kEveryFamilyIds[] = {70, 71, 72, 73, 74, 83, 75, 76, 1, 80, 82, 81, 84, 85, 7, 98, 99,
                                       kStagedCrate, kTurret, kBenchThrowable, kBenchPulley};

// A physical object of the kit's with its data block laid by `block`.
ObjectDesc BenchPhysical(const char* name, int16_t id, std::function<uint32_t(SectionBuilder&)> block) {
    ObjectDesc o;
    o.name = name;
    o.id = id;
    o.flags = kObjectPhysical;
    o.dataBlock = std::move(block);
    return o;
}

ObjectDesc ThrowableObject() {
    KitBreakable k;
    k.family = kFamilyThrowable;
    return BenchPhysical("benchThrowable", kBenchThrowable,
                         [k](SectionBuilder& b) { return PHYSOBKIT_PutBreakable(b, k); });
}

ObjectDesc PulleyObject() {
    KitPhysObData d;
    d.family = kFamilyPulley;
    d.familyBytes.assign(sizeof(StripSettings), 0);
    const std::vector<uint8_t> block = PHYSOBKIT_DataBlock(d);
    return BenchPhysical("benchPulley", kBenchPulley,
                         [block](SectionBuilder& b) { return PHYSOBKIT_PutDataBlock(b, block); });
}

class LiveObjects {
public:
    // `cycle` are the objects born in turn. With `whole` the pools get their
    // level markup (a box 400 across and 300 deep under them) and the
    // pulleys join the decks of the two drawbridges born before them; the
    // pulleys are born last, when the decks have their intro ids.
    explicit LiveObjects(const std::vector<ObjectDesc>& extra = {}, const std::vector<int16_t>& extraIds = {},
                         const std::vector<int16_t>& cycle = {std::begin(kLiveObjectIds), std::end(kLiveObjectIds)},
                         bool whole = false)
        : m_demo(Ids(extraIds, cycle), extra) {
        if (!m_demo.Ready()) return;
        if (whole && !g_markupManager) {
            m_markup = MARKUP_Create(kLiveObjects, 4 * kLiveObjects);
            g_markupManager = m_markup;
        }
        std::vector<int32_t> decks;
        std::vector<Vector> pulleys;
        for (int32_t i = 0; i < kLiveObjects; ++i) {
            const Vector at(400.0f * float(i % 20), 400.0f * float(i / 20), 200.0f);
            const int16_t id = cycle[size_t(i) % cycle.size()];
            if (whole && id == kBenchPulley) {
                pulleys.push_back(at);
                continue;
            }
            if (whole && id == kPool) WaterBox(at);
            Instance* born = INSTANCE_BirthObject(1, at, Vector(0.0f, 0.0f, 0.0f), nullptr, DemoObjects::Data(id), 0, 0);
            if (!born) return;
            if (id == kDrawbridge) decks.push_back(born->introId);
        }
        for (size_t k = 0; k < pulleys.size(); ++k) {
            PulleyPlacement p{};
            p.objectIntroA = uint16_t(decks.empty() ? 0 : decks[(2 * k) % decks.size()]);
            p.objectIntroB = uint16_t(decks.empty() ? 0 : decks[(2 * k + 1) % decks.size()]);
            p.partA = p.partB = 255;
            p.ratio = 1.0f;
            std::vector<uint8_t>& block = m_placements.emplace_back(4 + sizeof p, 0);
            const uint32_t kind = 16;
            memcpy(block.data(), &kind, sizeof kind);
            memcpy(block.data() + 4, &p, sizeof p);
            if (!INSTANCE_BirthObject(1, pulleys[k], Vector(0.0f, 0.0f, 0.0f), block.data(),
                                      DemoObjects::Data(kBenchPulley), 0, 0))
                return;
        }
        m_ready = true;
    }
    ~LiveObjects() {
        if (!m_markup) return;
        while (g_instanceActiveList) INSTANCE_Remove(g_instanceActiveList, 0, 1);
        g_markupManager = nullptr;
        MARKUP_Destroy(m_markup);
    }
    LiveObjects(const LiveObjects&) = delete;
    LiveObjects& operator=(const LiveObjects&) = delete;

    bool Ready() const { return m_ready; }
    void Frames(bool physics) {
        for (int32_t f = 0; f < kLiveFrames; ++f) {
            INSTANCE_ProcessAll();
            LITE_UpdateAll();
            INSTANCE_UpdateAllMatrices(g_instanceActiveList);
            if (physics) {
                PHYS_StepGameWorld(1.0f);
                PHYS_UpdateBodyInstances();
                PHYS_UpdateBodyLiteInstances();
                PHYS_UpdateRopeProxies();
            }
            INSTANCE_PostMoveAll();
        }
    }

private:
    static std::vector<int16_t> Ids(const std::vector<int16_t>& extra, const std::vector<int16_t>& cycle) {
        std::vector<int16_t> ids(cycle);
        ids.insert(ids.end(), extra.begin(), extra.end());
        return ids;
    }
    // The markup record the pool born next finds by its intro id.
    void WaterBox(const Vector& at) {
        MarkupRecord& r = m_records.emplace_back();
        r.flags = kMarkupFamily33;
        r.ownerIntroId = int16_t(SAVE_TakeDynamicIntroId() + 1);
        r.position[0] = at.x;
        r.position[1] = at.y;
        r.position[2] = at.z - 300.0f;
        const int16_t offsets[6] = {-200, -200, 0, 200, 200, 300};
        memcpy(r.boxOffsets, offsets, sizeof offsets);
        MARKUP_AddRecords(m_markup, &r, 1, kMarkupAllKinds, nullptr);
    }

    DemoObjects m_demo;
    MarkupManager* m_markup = nullptr;
    std::deque<MarkupRecord> m_records;
    std::deque<std::vector<uint8_t>> m_placements;
    bool m_ready = false;
};

void BM_LiveObjectsFrame(benchmark::State& state) {
    LiveObjects live({ThrowableObject(), PulleyObject()}, {}, {std::begin(kEveryFamilyIds), std::end(kEveryFamilyIds)},
                     true);
    if (!live.Ready()) {
        state.SkipWithError("the demo's objects did not load or were not born");
        return;
    }
    // Operations of a thousandth of a frame: the counters read as
    // microseconds per frame.
    BENCH_RunPaired(
        state, kLiveFrames * 1000.0, "objects", "objects_and_physics", [&] { live.Frames(false); },
        [&] { live.Frames(true); });
}
BENCHMARK(BM_LiveObjectsFrame)->Name("ObjectsFrame/200LiveObjectsOfEveryFamily")->UseManualTime()->Unit(benchmark::kMicrosecond);

// --- Projectiles and bullets against ODE ------------------------------------------------------
//
// Bombs: 200 body-mode projectiles, spheres of radius 20 and mass 5, set off
// 150 above the terrain under them (the one the physics benchmarks use, about 50 000
// faces) in a ring of headings at 3 a frame sideways, 300 steps of 1. Each
// step every sphere gets the force a body-mode projectile's flight gives
// it, its mass times the record's gravity (-1.5) less the world's own (-3);
// ODE's spheres on its trimesh of the same faces get the same force.
// Microseconds per step; both report the spheres lost below the terrain
// and the others' mean height above the ground at the end.
//
// Bullets: 1000 shots of the demo's pistol (PHYSOB_WeaponTraceShot, the
// game's line probe through the game world) from muzzles above the terrain
// to aims on or below it, among 50 box bodies (60 on a side) standing on
// it; ODE casts the same segments as rays into a hash space of its trimesh
// and the same boxes. Microseconds per trace; both report their hits.
//
// Arc sweep: an arc projectile's sweep (PHYSOB_ProjArcSweep) over the 200
// live objects of the frame benchmark, against a plain loop of the same
// inside test (PHYSOB_ArcContains) over their positions. The band lies
// across the row at y = 800; inside_per_sweep counts what the plain loop
// finds in it (what the first, untimed sweep strikes). Microseconds per
// sweep.
constexpr int32_t kBombs = 200;
constexpr int32_t kBombSteps = 300;
constexpr float kBombRadius = 20.0f;
constexpr float kBombMass = 5.0f;
constexpr float kBombGravity = -1.5f;
constexpr float kWorldGravity = -3.0f;

// The terrain's height under a point: a ray straight down.
float GroundUnder(float x, float y) {
    Vector point, normal;
    return COLL_RayMeshNearest(TheTerrain().ours.mesh, &point, &normal, Vector(x, y, 5000.0f), Vector(x, y, -5000.0f),
                               255)
               ? point.z
               : 0.0f;
}

Vector BombStart(int32_t i) {
    const float e = TheTerrain().Extent();
    const float ring = 6.2831853f * float(i) / float(kBombs);
    const float x = 0.5f * e + (0.1f + 0.3f * float(i % 5) / 4.0f) * e * std::cos(ring);
    const float y = 0.5f * e + (0.1f + 0.3f * float(i % 5) / 4.0f) * e * std::sin(ring);
    return Vector(x, y, GroundUnder(x, y) + 150.0f);
}

Vector BombVelocity(int32_t i) {
    const float heading = 6.2831853f * float(i * 7 % kBombs) / float(kBombs);
    return Vector(3.0f * std::cos(heading), 3.0f * std::sin(heading), 4.0f);
}

struct OurBombs {
    PhysicsWorld* world;
    std::vector<RigidBody*> bodies;

    OurBombs() {
        world = PHYS_CreateWorld(PhysicsLimits{kBombs, kBombs, 0, 8 * kBombs, 8, 1, 1});
        PHYS_SetBounceThreshold(world, 5.0f);
        CollisionMesh* list[] = {TheTerrain().ours.mesh};
        PHYS_SetMeshList(world, 0, list, 1);
        MassProperties mass;
        MASS_SetSphere(&mass, kBombMass, kBombRadius);
        for (int32_t i = 0; i < kBombs; ++i) {
            RigidBody* body = PHYS_CreateBody(world);
            PHYS_SetBodyMass(body, mass);
            PHYS_SetBodyPosition(body, BombStart(i));
            PHYS_SetBodyLinearVel(body, BombVelocity(i));
            CollisionGeometry* g = PHYS_CreateGeom(world);
            PHYS_AttachGeom(body, g);
            PHYS_SetGeomSphere(g, kBombRadius);
            bodies.push_back(body);
        }
    }
    ~OurBombs() { PHYS_DestroyWorld(world); }
    OurBombs(const OurBombs&) = delete;
    OurBombs& operator=(const OurBombs&) = delete;

    void Step() {
        for (RigidBody* body : bodies)
            PHYS_AddBodyForce(body, Vector(0.0f, 0.0f, PHYS_GetBodyMass(body) * (kBombGravity - kWorldGravity)));
        PHYS_StepWorld(world, 1.0f, 0);
    }
    Vector Position(size_t i) const { return PHYS_GetBodyPosition(bodies[i]); }
};

struct OdeBombs : OdeScene {
    OdeBombs() : OdeScene(1.0, TheTerrain().data) {
        dMass mass;
        dMassSetSphereTotal(&mass, kBombMass, kBombRadius);
        for (int32_t i = 0; i < kBombs; ++i) {
            dBodyID body = dBodyCreate(world);
            dBodySetMass(body, &mass);
            const Vector p = BombStart(i), v = BombVelocity(i);
            dBodySetPosition(body, p.x, p.y, p.z);
            dBodySetLinearVel(body, v.x, v.y, v.z);
            dGeomSetBody(dCreateSphere(space, kBombRadius), body);
            bodies.push_back(body);
        }
    }
    void Step() {
        for (dBodyID body : bodies) dBodyAddForce(body, 0, 0, kBombMass * (kBombGravity - kWorldGravity));
        OdeScene::Step();
    }
    Vector Position(size_t i) const {
        const dReal* p = dBodyGetPosition(bodies[i]);
        return Vector(float(p[0]), float(p[1]), float(p[2]));
    }
};

// How many spheres ended below the terrain (fell through it or off its
// edge), and the mean height above the ground of the others.
template <class Side>
void CountLanded(benchmark::State& state, const Side& side, const std::string& name) {
    const float e = TheTerrain().Extent();
    int32_t lost = 0;
    double above = 0.0;
    for (int32_t i = 0; i < kBombs; ++i) {
        const Vector p = side.Position(size_t(i));
        const bool over = p.x >= 0.0f && p.y >= 0.0f && p.x <= e && p.y <= e;
        const float height = over ? p.z - GroundUnder(p.x, p.y) : -1.0f;
        if (height < 0.0f)
            ++lost;
        else
            above += height;
    }
    state.counters[name + "_lost"] = lost;
    state.counters[name + "_mean_above_ground"] = lost < kBombs ? above / double(kBombs - lost) : 0.0;
}

void BM_BombsOverOde(benchmark::State& state) {
    if (!OdeStarted(state)) return;
    TheTerrain();
    std::unique_ptr<OurBombs> ours;
    std::unique_ptr<OdeBombs> theirs;
    double oursSeconds = 0, odeSeconds = 0;
    for (auto _ : state) {
        ours = std::make_unique<OurBombs>();
        theirs = std::make_unique<OdeBombs>();
        const uint64_t t0 = HOST_MonotonicNanoseconds();
        for (int32_t i = 0; i < kBombSteps; ++i) ours->Step();
        const uint64_t t1 = HOST_MonotonicNanoseconds();
        for (int32_t i = 0; i < kBombSteps; ++i) theirs->Step();
        const uint64_t t2 = HOST_MonotonicNanoseconds();
        oursSeconds += double(t1 - t0) * 1e-9;
        odeSeconds += double(t2 - t1) * 1e-9;
        state.SetIterationTime(double(t2 - t0) * 1e-9);
    }
    const double steps = double(state.iterations()) * kBombSteps;
    state.counters["ours_us_per_step"] = oursSeconds * 1e6 / steps;
    state.counters["ode_us_per_step"] = odeSeconds * 1e6 / steps;
    state.counters["ours_over_ode"] = oursSeconds / odeSeconds;
    CountLanded(state, *ours, "ours");
    CountLanded(state, *theirs, "ode");
}
BENCHMARK(BM_BombsOverOde)->Name("Objects/TwoHundredBombsOnTerrainOverOde")->UseManualTime()->Unit(benchmark::kMillisecond);

constexpr int16_t kBenchPistol = 81;
constexpr int32_t kShots = 1000;
constexpr int32_t kShotBoxes = 50;
constexpr float kShotBoxSide = 60.0f;

void BM_BulletTracesOverOde(benchmark::State& state) {
    if (!OdeStarted(state)) return;
    DemoObjects demo({kBenchPistol});
    if (!demo.Ready()) {
        state.SkipWithError("the demo's pistol did not load");
        return;
    }
    Terrain& terrain = TheTerrain();
    const float e = terrain.Extent();
    CollisionMesh* list[] = {terrain.ours.mesh};
    PHYS_SetMeshList(g_gameWorld, 0, list, 1);
    RandomGenerator rng;
    rng.Seed(79);
    // The boxes stand in the middle third, where the shots go.
    dWorldID odeWorld = dWorldCreate();
    dSpaceID space = dHashSpaceCreate(nullptr);
    dGeomID mesh = dCreateTriMesh(space, terrain.data, nullptr, nullptr, nullptr);
    MassProperties mass;
    MASS_SetBox(&mass, 20.0f, Vector(kShotBoxSide, kShotBoxSide, kShotBoxSide));
    dMass odeMass;
    dMassSetBoxTotal(&odeMass, 20.0, kShotBoxSide, kShotBoxSide, kShotBoxSide);
    for (int32_t i = 0; i < kShotBoxes; ++i) {
        const float x = MESHTEST_Uniform(&rng, e / 3, 2 * e / 3), y = MESHTEST_Uniform(&rng, e / 3, 2 * e / 3);
        const Vector at(x, y, GroundUnder(x, y) + kShotBoxSide / 2);
        RigidBody* body = PHYS_CreateBody(g_gameWorld);
        PHYS_SetBodyMass(body, mass);
        PHYS_SetBodyPosition(body, at);
        CollisionGeometry* g = PHYS_CreateGeom(g_gameWorld);
        PHYS_AttachGeom(body, g);
        PHYS_SetGeomBox(g, Vector(kShotBoxSide, kShotBoxSide, kShotBoxSide));
        PHYS_SetGeomClass(g, kClassProp);
        dBodyID odeBody = dBodyCreate(odeWorld);
        dBodySetMass(odeBody, &odeMass);
        dBodySetPosition(odeBody, at.x, at.y, at.z);
        dGeomSetBody(dCreateBox(space, kShotBoxSide, kShotBoxSide, kShotBoxSide), odeBody);
    }
    std::vector<Vector> muzzles, aims;
    for (int32_t i = 0; i < kShots; ++i) {
        const float mx = MESHTEST_Uniform(&rng, e / 3, 2 * e / 3), my = MESHTEST_Uniform(&rng, e / 3, 2 * e / 3);
        const float ax = MESHTEST_Uniform(&rng, e / 3, 2 * e / 3), ay = MESHTEST_Uniform(&rng, e / 3, 2 * e / 3);
        muzzles.push_back(Vector(mx, my, GroundUnder(mx, my) + MESHTEST_Uniform(&rng, 40, 120)));
        aims.push_back(Vector(ax, ay, GroundUnder(ax, ay) + MESHTEST_Uniform(&rng, -50, 40)));
    }
    Instance* pistol =
        INSTANCE_BirthObject(1, muzzles[0], Vector(0.0f, 0.0f, 0.0f), nullptr, DemoObjects::Data(kBenchPistol), 0, 0);
    const WeaponData* data = pistol ? PHYSOB_WeaponData(pistol) : nullptr;
    if (!data) {
        state.SkipWithError("the pistol was not born");
        dSpaceDestroy(space);
        dWorldDestroy(odeWorld);
        return;
    }
    const float range = data->range;
    // The pistol's line: to the aim, or along it for the range.
    auto odeEnd = [&](int32_t i) {
        const Vector d(aims[i].x - muzzles[i].x, aims[i].y - muzzles[i].y, aims[i].z - muzzles[i].z);
        const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        return range > 0.0f ? range : length;
    };
    struct Nearest {
        dGeomID ray;
        double depth;
        static void Near(void* data, dGeomID a, dGeomID b) {
            Nearest* self = static_cast<Nearest*>(data);
            dContactGeom hit;
            if (dCollide(a == self->ray ? a : b, a == self->ray ? b : a, 1, &hit, sizeof hit) > 0)
                self->depth = std::min(self->depth, double(hit.depth));
        }
    };
    Nearest nearest{dCreateRay(nullptr, 1.0), 0.0};
    dGeomRaySetFirstContact(nearest.ray, 0);
    dGeomRaySetBackfaceCull(nearest.ray, 1);
    dGeomRaySetClosestHit(nearest.ray, 1);
    int32_t oursHits = 0, odeHits = 0;
    BENCH_RunPaired(
        state, kShots, "ours", "ode",
        [&] {
            for (int32_t i = 0; i < kShots; ++i) {
                pistol->position = muzzles[i];
                BulletTrace shot{};
                shot.aim = aims[i];
                oursHits += PHYSOB_WeaponTraceShot(pistol, &shot) ? 1 : 0;
            }
        },
        [&] {
            for (int32_t i = 0; i < kShots; ++i) {
                const Vector d(aims[i].x - muzzles[i].x, aims[i].y - muzzles[i].y, aims[i].z - muzzles[i].z);
                const float length = odeEnd(i);
                dGeomRaySetLength(nearest.ray, length);
                dGeomRaySet(nearest.ray, muzzles[i].x, muzzles[i].y, muzzles[i].z, d.x, d.y, d.z);
                nearest.depth = length + 1.0;
                dSpaceCollide2(nearest.ray, reinterpret_cast<dGeomID>(space), &nearest, Nearest::Near);
                odeHits += nearest.depth <= length ? 1 : 0;
            }
        });
    state.counters["ours_us_per_trace"] = state.counters["ours_ns_per_op"] / 1000.0;
    state.counters["ode_us_per_trace"] = state.counters["ode_ns_per_op"] / 1000.0;
    state.counters["ours_hits_per_run"] = double(oursHits) / double(state.iterations());
    state.counters["ode_hits_per_run"] = double(odeHits) / double(state.iterations());
    dGeomDestroy(nearest.ray);
    dGeomDestroy(mesh);
    dSpaceDestroy(space);
    dWorldDestroy(odeWorld);
    PHYS_SetMeshList(g_gameWorld, 0, nullptr, 0);
}
BENCHMARK(BM_BulletTracesOverOde)->Name("Objects/ThousandBulletTracesOverOde")->UseManualTime()->Unit(benchmark::kMicrosecond);

constexpr int16_t kBenchArc = 86;

// An arc projectile (family 21, kind 2): 40 wide at the start, 200 at
// full width after half its range, its ends trailing by 30, 50 thick.
ObjectDesc ArcObject() {
    ObjectDesc o;
    o.name = "benchArc";
    o.id = kBenchArc;
    o.flags = kObjectPhysical;
    KitPhysObData d;
    d.family = 21;
    d.familyBytes.assign(164 - 8, 0);
    std::vector<uint8_t> block = PHYSOBKIT_DataBlock(d);
    auto put16 = [&](size_t at, int16_t v) { memcpy(block.data() + at, &v, sizeof v); };
    put16(22, -1);
    for (size_t anim = 26; anim <= 34; ++anim) block[anim] = 255;
    block[35] = 255;
    block[114] = 255;
    block[136] = 2;
    put16(140, 40);
    put16(142, 200);
    put16(144, 50);
    put16(146, 30);
    put16(148, 50);
    o.dataBlock = [block](SectionBuilder& b) { return PHYSOBKIT_PutDataBlock(b, block); };
    return o;
}

void BM_ArcSweepOverPlainLoop(benchmark::State& state) {
    LiveObjects live({ArcObject()}, {kBenchArc});
    if (!live.Ready()) {
        state.SkipWithError("the demo's objects did not load or were not born");
        return;
    }
    Instance* launcher = g_instanceActiveList;
    const Vector aim(4000.0f, -4000.0f, 200.0f);
    Instance* arc = PHYSOB_LaunchProjectile(launcher, nullptr, &aim, 0, kBenchArc, 50.0f, 9.0f, 3, 600, 0, 0, 0.0f,
                                            0, 0, -1.0f, nullptr, 0.0f, 0x8000, -1, -1, 0, -1.0f);
    if (!arc) {
        state.SkipWithError("the arc was not launched");
        return;
    }
    // Its front just past the row born at y = 800 (z = 200), 1200 wide:
    // the three of that row from x = 3600 to 4400 lie inside.
    const ArcBand band{{4000.0f, 860.0f, 200.0f}, {4000.0f, 780.0f, 200.0f}, 1200.0f, 1200.0f, 1e-4f, 50.0f, 0.0f,
                       false};
    const uint8_t all[kArcEmitters] = {1, 1, 1, 1, 1, 1, 1, 1};
    Vector points[kArcPoints];
    PHYSOB_ProjArcSweep(arc, points, band);
    int32_t inside = 0;
    BENCH_RunPaired(
        state, 1000.0, "sweep", "plain_loop",
        [&] {
            for (int32_t i = 0; i < 1000; ++i) benchmark::DoNotOptimize(PHYSOB_ProjArcSweep(arc, points, band));
        },
        [&] {
            for (int32_t i = 0; i < 1000; ++i)
                for (Instance* other = g_instanceActiveList; other; other = other->next)
                    if (other != arc && PHYSOB_ArcContains(band, all, other->position)) ++inside;
        });
    state.counters["sweep_us_per_sweep"] = state.counters["sweep_ns_per_op"] / 1000.0;
    state.counters["plain_loop_us_per_sweep"] = state.counters["plain_loop_ns_per_op"] / 1000.0;
    state.counters["inside_per_sweep"] = double(inside) / (1000.0 * double(state.iterations()));
}
BENCHMARK(BM_ArcSweepOverPlainLoop)->Name("Objects/ArcSweepOverPlainLoop")->UseManualTime()->Unit(benchmark::kMicrosecond);

// Turrets and thrown props. 100 automatic turrets track 100 targets that
// circle among them: each frame every turret searches the targets for the
// one to aim at, turns toward it with sway and decides whether to fire (the
// fire cone lies beyond the targets, so none fires). 200 thrown props fly:
// the motion's integration, half of them homing on a target, all spinning.
// Each against a plain loop doing the same arithmetic on arrays;
// microseconds per turret frame and per prop frame.
constexpr int32_t kTurrets = 100;
constexpr int32_t kTurretTargets = 100;
constexpr int32_t kTurretFrames = 300;
constexpr int32_t kProps = 200;
constexpr int32_t kPropFrames = 300;
constexpr int32_t kPropTargets = 4;  // the pool holds 208 instances
constexpr float kTurretReach = 1500.0f;
constexpr float kTurretRate = 5.0f * kMathRadiansPerDegree;  // the kit's rates, in tenths of a degree
constexpr float kTurretSway = 2.0f * kMathRadiansPerDegree;
constexpr int16_t kSwayFrames = 10;

// A kit section in game memory with its pointers resolved.
std::vector<uint8_t> LoadedSection(const SectionBuilder& b) {
    ResourceSection section = b.Finish();
    std::vector<uint8_t> image = section.data;
    const uint32_t base = uint32_t(uintptr_t(image.data()));
    for (const ResourceRelocation& r : section.relocations) {
        uint32_t word;
        memcpy(&word, image.data() + r.offset, 4);
        word += base;
        memcpy(image.data() + r.offset, &word, 4);
    }
    return image;
}

uint64_t BenchTargetKind(Instance*, uint32_t code) {
    return code == kQueryKind ? 0x1 : 0;
}

Vector TargetAt(int32_t i, int32_t frame) {
    const float a = float(i) * 0.37f + float(frame) * 0.02f;
    return Vector(1000.0f + 600.0f * std::cos(a), 1000.0f + 600.0f * std::sin(a), 50.0f * float(i % 5));
}

float WrapAngle(float a) {
    while (a > kMathPi) a -= kMath2Pi;
    while (a <= -kMathPi) a += kMath2Pi;
    return a;
}

struct TurretField {
    TurretField() {
        INSTANCE_InitPool();
        PHYS_CreateGameWorld();
        g_gameTracker.timeMult = 1.0f;
        g_gameTracker.frameTimeMs = 33;
        KitTurret t;
        t.base.stages = {{}};
        t.flags = kTurretAutomatic | kTurretTargetsPlayerKind;
        t.maxDistance = int16_t(kTurretReach);
        t.coneMinRange = 1900;  // beyond every target: the decision runs, no shot
        t.coneMaxRange = 2000;
        t.coneMinYaw = -180;
        t.coneMaxYaw = 180;
        t.swayInterval = kSwayFrames;
        t.yawSway[0] = t.pitchSway[0] = 0;
        t.yawSway[1] = t.pitchSway[1] = 20;
        t.swayBlend = 0.5f;
        SectionBuilder b;
        const uint32_t block = PHYSOBKIT_PutTurret(b, t);
        turretImage = LoadedSection(b);
        turretObject.flags = kObjectPhysical;
        turretObject.flags2 = kObjectNoAnimations;
        turretObject.classIndex = -1;
        turretObject.objectId = 120;
        turretObject.dataBlock = turretImage.data() + block;
        targetObject.flags2 = kObjectNoAnimations;
        targetObject.classIndex = -1;
        targetObject.objectId = 121;
        for (int32_t i = 0; i < kTurrets; ++i) {
            Instance* turret = INSTANCE_Alloc();
            INSTANCE_InitFromObject(turret, &turretObject, 0, 2000 + i);
            turret->position = Vector(200.0f * float(i % 10), 200.0f * float(i / 10), 0.0f);
            PHYSOB_Init(turret, &g_gameTracker);
            MSG_Post<kMsgTurretArm>(turret, 1);
            turrets.push_back(turret);
            plainTurrets.push_back(PlainTurret{turret->position});
        }
        for (int32_t i = 0; i < kTurretTargets; ++i) {
            Instance* target = INSTANCE_Alloc();
            INSTANCE_InitFromObject(target, &targetObject, 0, 3000 + i);
            target->position = TargetAt(i, 0);
            target->queryHandler = BenchTargetKind;
            targets.push_back(target);
            plainTargets.push_back(target->position);
        }
    }
    ~TurretField() {
        for (Instance* turret : turrets) {
            turret->flags |= INSTANCE_FLAG_DEINIT;
            PHYSOB_Init(turret, &g_gameTracker);
        }
        INSTANCE_InitPool();
        PHYS_DestroyGameWorld();
    }

    void EngineFrames() {
        for (int32_t f = 0; f < kTurretFrames; ++f) {
            for (size_t i = 0; i < targets.size(); ++i) targets[i]->position = TargetAt(int32_t(i), frame);
            for (Instance* turret : turrets) turret->processHandler(turret, &g_gameTracker);
            ++frame;
        }
    }

    // The same work on plain arrays: the search over the targets by yaw and
    // pitch within reach, the turn toward the chosen one at the rate with
    // sway drawn every few frames, and the fire cone's test.
    struct PlainTurret {
        Vector position;
        float yaw = 0, pitch = 0, yawSway = 0, pitchSway = 0, swayTimer = 0;
        int32_t fires = 0;
    };
    void PlainFrames() {
        for (int32_t f = 0; f < kTurretFrames; ++f) {
            for (size_t i = 0; i < plainTargets.size(); ++i) plainTargets[i] = TargetAt(int32_t(i), plainFrame);
            for (PlainTurret& p : plainTurrets) {
                int32_t best = -1;
                float bestSum = 0, bestYaw = 0, bestPitch = 0;
                for (size_t i = 0; i < plainTargets.size(); ++i) {
                    const float dx = plainTargets[i].x - p.position.x, dy = plainTargets[i].y - p.position.y,
                                dz = plainTargets[i].z - p.position.z;
                    const float d2 = dx * dx + dy * dy + dz * dz;
                    if (!(d2 < kTurretReach * kTurretReach) || dz > 1000.0f || dz < -1000.0f) continue;
                    const float yaw = WrapAngle(std::atan2(dx, -dy));
                    const float pitch = std::atan2(dz, std::sqrt(dx * dx + dy * dy));
                    if (best < 0 || yaw + pitch < bestSum) {
                        best = int32_t(i);
                        bestSum = yaw + pitch;
                        bestYaw = yaw;
                        bestPitch = pitch;
                    }
                }
                if (best < 0) continue;
                p.swayTimer -= 1.0f;
                if (p.swayTimer <= 0.0f) {
                    const int32_t d1 = rand() & 0x7FFF, d2 = rand() & 0x7FFF, d3 = rand(), d4 = rand();
                    const float ys = kTurretSway * float(d1) / 32767.0f * (d3 & 1 ? -1.0f : 1.0f);
                    const float ps = kTurretSway * float(d2) / 32767.0f * (d4 & 1 ? -1.0f : 1.0f);
                    p.yawSway = 0.5f * p.yawSway + 0.5f * ys;
                    p.pitchSway = 0.5f * p.pitchSway + 0.5f * ps;
                    p.swayTimer = kSwayFrames;
                }
                const float dYaw = std::clamp(WrapAngle(bestYaw + p.yawSway - p.yaw), -kTurretRate, kTurretRate);
                const float dPitch = std::clamp(WrapAngle(bestPitch + p.pitchSway - p.pitch), -kTurretRate, kTurretRate);
                p.yaw = WrapAngle(p.yaw + dYaw);
                p.pitch = std::clamp(p.pitch + dPitch, -kMathHalfPi, kMathHalfPi);
                const Vector& aim = plainTargets[size_t(best)];
                const float ax = aim.x - p.position.x, ay = aim.y - p.position.y, az = aim.z - p.position.z;
                const float a2 = ax * ax + ay * ay + az * az;
                const float off = WrapAngle(std::atan2(ax, -ay) - p.yaw);
                if (a2 > 1900.0f * 1900.0f && a2 < 2000.0f * 2000.0f && off > -kMathPi && off < kMathPi) ++p.fires;
            }
            ++plainFrame;
        }
    }

    std::vector<uint8_t> turretImage;
    ObjectData turretObject{};
    ObjectData targetObject{};
    std::vector<Instance*> turrets, targets;
    std::vector<PlainTurret> plainTurrets;
    std::vector<Vector> plainTargets;
    int32_t frame = 0, plainFrame = 0;
};

// Operations of a thousandth of a turret frame (of a prop frame below): the
// counters read as microseconds per turret or prop and frame.
void BM_TurretsTracking(benchmark::State& state) {
    TurretField field;
    BENCH_RunPaired(
        state, double(kTurrets) * kTurretFrames * 1000.0, "turrets", "plain_loop", [&] { field.EngineFrames(); },
        [&] { field.PlainFrames(); });
}
BENCHMARK(BM_TurretsTracking)->Name("Objects/HundredTurretsTrackingTargets")->UseManualTime()->Unit(benchmark::kMicrosecond);

struct PropsInFlight {
    PropsInFlight() {
        INSTANCE_InitPool();
        g_gameTracker.timeMult = 1.0f;
        g_gameTracker.frameTimeMs = 33;
        SectionBuilder b;
        const uint32_t block = PHYSOBKIT_PutThrownProp(b, {KitPropEntry{}});
        propImage = LoadedSection(b);
        propObject.flags = kObjectPhysical;
        propObject.flags2 = kObjectNoAnimations;
        propObject.classIndex = -1;
        propObject.objectId = 122;
        propObject.dataBlock = propImage.data() + block;
        plainObject.flags2 = kObjectNoAnimations;
        plainObject.classIndex = -1;
        plainObject.objectId = 123;
        for (int32_t i = 0; i < kPropTargets; ++i) {
            Instance* target = INSTANCE_Alloc();
            INSTANCE_InitFromObject(target, &plainObject, 0, 3000 + i);
            target->position = TargetAt(i, 0);
            targets.push_back(target);
        }
        hand = INSTANCE_Alloc();
        INSTANCE_InitFromObject(hand, &plainObject, 0, 4000);
        hand->scale = Vector(1.0f, 1.0f, 1.0f);
        Throw();
    }
    ~PropsInFlight() {
        for (Instance* prop : props) {
            prop->flags |= INSTANCE_FLAG_DEINIT;
            PHYSOB_Init(prop, &g_gameTracker);
        }
        INSTANCE_InitPool();
    }

    // The props leave one hand from points along a grid, the even ones
    // homing on a target, the odd ones straight along x; all spin.
    void Throw() {
        plain.clear();
        for (int32_t i = 0; i < kProps; ++i) {
            hand->position = Vector(100.0f * float(i % 20), 100.0f * float(i / 20), 100.0f);
            Instance* prop = INSTANCE_Alloc();
            INSTANCE_InitFromObject(prop, &propObject, 0, 5000 + i);
            prop->position = hand->position;
            prop->scale = Vector(1.0f, 1.0f, 1.0f);
            PHYSOB_Init(prop, &g_gameTracker);
            INSTANCE_Attach(prop, hand, 0);
            auto* t = static_cast<ThrowRecord*>(MSG_Alloc(sizeof(ThrowRecord)));
            memset(t, 0, sizeof *t);
            const bool homes = i % 2 == 0;
            t->launchMode = homes ? 1 : 3;
            t->target = targets[size_t(i % kPropTargets)];
            t->direction = Vector(1, 0, 0);
            t->homingFrames = 1000000;
            t->rotationMode = 2;
            t->spin[0] = 0.01f;
            t->spin[2] = 0.02f;
            t->speed = 20.0f;
            MSG_Post<kMsgThrow>(prop, t);
            props.push_back(prop);
            plain.push_back(PlainProp{prop->position, prop->velocity, prop->acceleration, prop->rotation,
                                      homes ? i % kPropTargets : -1});
        }
    }

    void EngineFrames() {
        for (int32_t f = 0; f < kPropFrames; ++f) {
            for (size_t i = 0; i < targets.size(); ++i) targets[i]->position = TargetAt(int32_t(i), frame);
            for (Instance* prop : props) prop->processHandler(prop, &g_gameTracker);
            ++frame;
        }
    }

    struct PlainProp {
        Vector position, velocity, acceleration, rotation;
        int32_t target;
    };
    void PlainFrames() {
        for (int32_t f = 0; f < kPropFrames; ++f) {
            for (PlainProp& p : plain) {
                const float t = 1.0f;
                p.position.x += p.velocity.x * t + p.acceleration.x * t * t * 0.5f;
                p.position.y += p.velocity.y * t + p.acceleration.y * t * t * 0.5f;
                p.position.z += p.velocity.z * t + p.acceleration.z * t * t * 0.5f;
                p.velocity.x += p.acceleration.x * t;
                p.velocity.y += p.acceleration.y * t;
                p.velocity.z += p.acceleration.z * t;
                if (p.target >= 0) {
                    const Vector to = TargetAt(p.target, plainFrame);
                    const float heading = std::atan2(to.x - p.position.x, -(to.y - p.position.y));
                    p.velocity.x = 20.0f * std::sin(heading);
                    p.velocity.y = -20.0f * std::cos(heading);
                    const float e = std::fabs(p.velocity.x) > std::fabs(p.velocity.y) ? to.x - p.position.x
                                                                                      : to.y - p.position.y;
                    const float c = std::fabs(p.velocity.x) > std::fabs(p.velocity.y) ? p.velocity.x : p.velocity.y;
                    p.velocity.z = c != 0.0f && e != 0.0f ? (to.z - p.position.z) * c / e : 0.0f;
                    p.rotation.z = heading;
                }
                p.rotation.x += 0.01f;
                p.rotation.z += 0.02f;
            }
            ++plainFrame;
        }
    }

    std::vector<uint8_t> propImage;
    ObjectData propObject{};
    ObjectData plainObject{};
    std::vector<Instance*> props, targets;
    Instance* hand = nullptr;
    std::vector<PlainProp> plain;
    int32_t frame = 0, plainFrame = 0;
};

void BM_ThrownPropsInFlight(benchmark::State& state) {
    PropsInFlight flight;
    if (flight.props.empty() || (flight.props[0]->flags & INSTANCE_FLAG_DEAD)) {
        state.SkipWithError("the props were not thrown");
        return;
    }
    BENCH_RunPaired(
        state, double(kProps) * kPropFrames * 1000.0, "thrown_props", "plain_loop", [&] { flight.EngineFrames(); },
        [&] { flight.PlainFrames(); });
}
BENCHMARK(BM_ThrownPropsInFlight)->Name("Objects/TwoHundredThrownPropsInFlight")->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
