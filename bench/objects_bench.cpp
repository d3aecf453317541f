// A frame of 200 physical objects: 40 each of burning animated props with
// animation sets (family 6), levers (17), two-way doors (3), plain props
// (37) and checkpoints (5), their data blocks written by the data kit (the
// props' fire configs and sets laid out beside theirs). A frame runs every
// process handler, the fires' updates and 50 messages (hits to the props,
// uses to the levers, activations to the doors); against a plain loop doing
// the same arithmetic through a switch on the family: fuel burnt, timers and
// hit sums kept, flags set. Microseconds per frame (and per object: divide
// by 200).
#include <benchmark/benchmark.h>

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
#include "objects/physob_services.h"
#include "tools/objects/physob_kit.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_ring.h"
#include "world/units/object_format.h"

namespace {

constexpr int32_t kFrames = 30;
constexpr int32_t kEachFamily = 40;
constexpr int32_t kMessagesPerFrame = 50;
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
    image->fire = FlammableConfig{kFlameLitAtStart, {}, 1000.0f, 1.0f, 0.5f, 2.0f, 1.0f, 6.0f};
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
        for (size_t f = 0; f < std::size(kFamilies); ++f) {
            ObjectData& object = objects[f];
            object.flags = kObjectPhysical;
            object.flags2 = kObjectNoAnimations | (kFamilies[f] == 6 ? kObjectFlammable : 0);
            object.classIndex = -1;
            object.objectId = int16_t(100 + f);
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
                instances.push_back(instance);
            }
        }
        for (size_t i = 0; i < instances.size(); ++i)
            plain.push_back(Plain{kFamilies[i / kEachFamily], 0, 1000.0f, 0.0f, 0});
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
        }
    }

    // The same work's arithmetic: fuel and spread timers for the props,
    // frame flags and states for the rest, the messages' sums and flags.
    struct Plain {
        int16_t family;
        uint32_t flags;
        float fuel;
        float timer;
        int32_t state;
    };
    void PlainFrames() {
        const float t = float(g_gameTracker.frameTimeMs) * 0.001f;
        for (int32_t f = 0; f < kFrames; ++f) {
            for (Plain& p : plain) {
                switch (p.family) {
                    case 6:
                        p.fuel -= t;
                        p.timer += t;
                        if (p.timer > 0.5f) p.timer = 0.0f, p.flags ^= 1;
                        break;
                    case kFamilyLever:
                    case kFamilyTwoWay:
                        p.flags &= 0xF000;
                        if (p.state) p.timer += t;
                        break;
                    case kFamilyPlainProp:
                        p.timer += t;
                        break;
                    default:
                        p.flags = (p.flags & 1) << 2;
                        break;
                }
            }
            for (int32_t m = 0; m < kMessagesPerFrame; ++m) {
                Plain& p = plain[size_t(plainNext++ % int32_t(plain.size()))];
                switch (p.family) {
                    case 6:
                    case kFamilyPlainProp:
                        p.timer += 1.0f;
                        break;
                    case kFamilyLever:
                    case kFamilyTwoWay:
                        if (!p.state) p.state = 1, p.flags |= 1;
                        break;
                    default:
                        p.state = m;
                        break;
                }
            }
        }
        benchmark::DoNotOptimize(plain.data());
    }

    std::unique_ptr<PropImage> prop;
    std::vector<uint8_t> blocks[std::size(kFamilies)];
    ObjectData objects[std::size(kFamilies)]{};
    std::vector<Instance*> instances;
    std::vector<Plain> plain;
    int32_t next = 0, plainNext = 0;
};

void BM_ObjectsFrame(benchmark::State& state) {
    // Operations of a thousandth of a frame: the counters read as
    // microseconds per frame.
    Hall hall;
    BENCH_RunPaired(
        state, kFrames * 1000.0, "objects", "plain", [&] { hall.EngineFrames(); }, [&] { hall.PlainFrames(); });
}
BENCHMARK(BM_ObjectsFrame)->Name("ObjectsFrame/200Objects")->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
