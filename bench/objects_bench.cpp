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
// hit records and flags; its records stay observable, so the compiler keeps
// every step. A first frame of each must hear the same events, and after
// the run the plain fires, sets and pending slots must hold the engine's
// numbers, or the benchmark stops with an error: the two did not do the
// same work. Microseconds per frame (and per object: divide by 200).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/paired.h"
#include "objects/anim_sets.h"
#include "objects/families/animated_props.h"
#include "objects/families/checkpoints.h"
#include "objects/families/pickups.h"
#include "objects/flammable.h"
#include "objects/physical_objects.h"
#include "objects/physob_events.h"
#include "objects/physob_services.h"
#include "tools/objects/physob_kit.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/instance_anim.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_ring.h"
#include "world/units/object_format.h"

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
                    INSTANCE_Post(to, kMessageHit, MSG_Word(hit));
                } else if (family == kFamilyLever) {
                    INSTANCE_Post(to, kMessageUseSwitch, 0);
                } else if (family == kFamilyTwoWay) {
                    INSTANCE_Post(to, kMessageActivateObject, 0);
                } else {
                    INSTANCE_Post(to, kMessageCheckpointNumber, uint32_t(m));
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

    void PlainFrames() {
        const float t = float(g_gameTracker.frameTimeMs) * 0.001f;
        const float f = g_gameTracker.timeMult;
        for (int32_t frame = 0; frame < kFrames; ++frame) {
            for (Plain& p : plain) {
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

}  // namespace
