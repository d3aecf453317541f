#pragma once
// Physical objects built with the data kit and born in a small world, with
// a recorder for what their events hand section 0's event target.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objects/physical_objects.h"
#include "platform/host/host.h"
#include "tests/world/instance/instance_test_kit.h"
#include "tools/anim/anim_writer.h"
#include "tools/objects/physob_kit.h"
#include "world/game_tracker.h"
#include "world/instance/instance_anim.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_ring.h"
#include "world/messages/message_catalogue.h"

namespace physobtest {

using namespace instancetest;
using namespace worldtest;

// A physical object with a data block (none when empty) and event entries.
inline ObjectDesc Physical(const std::string& name, int32_t id, std::vector<uint8_t> block,
                    const std::vector<KitEvent>& events = {}) {
    ObjectDesc o = Object(name, id);
    o.flags = kObjectPhysical;
    if (!block.empty())
        o.dataBlock = [block](SectionBuilder& b) { return PHYSOBKIT_PutDataBlock(b, block); };
    for (const KitEvent& e : events) o.filledRecords.push_back(PHYSOBKIT_EventEntry(e));
    return o;
}

// Real animations of the given lengths in frames, rows 0 on, each turning
// the one segment.
inline void AddAnimations(ObjectDesc* o, const std::vector<uint16_t>& frames) {
    for (uint16_t n : frames) {
        AnimBlockDesc anim;
        anim.frameCount = n;
        anim.segments.resize(1);
        anim.segments[0].channels[ANIMCH_ROT_X] = AnimChannelDesc::Constant(0.5f);
        o->animations.push_back({int16_t(300 + o->animations.size()), ANIMKIT_BuildBlock(anim)});
        AnimEntryDesc row;
        row.anims = {int16_t(o->animations.size() - 1)};
        o->animEntries.push_back(ANIMKIT_Entry(row));
    }
}

// Runs the instance's process until the test holds or the frames run out;
// answers the frames it took (limit + 1: never).
template <class Test>
int32_t FramesUntil(Instance* instance, Test test, int32_t limit = 100) {
    for (int32_t frames = 0; frames <= limit; ++frames) {
        if (test()) return frames;
        instance->processHandler(instance, &g_gameTracker);
    }
    return limit + 1;
}

inline KitPhysObData Block(int16_t family, uint16_t magic = 0xB00B, uint16_t interaction = 0) {
    KitPhysObData d;
    d.family = family;
    d.magic = magic;
    d.interactionFlags = interaction;
    return d;
}

// What section 0's event target heard: the message kind, the packed
// information and the first payload byte (the entry's mark).
struct Heard {
    int32_t kind;
    uint32_t info;
    uint8_t mark;
    bool operator==(const Heard&) const = default;
};
inline std::vector<Heard>* s_heard;

inline void Hear(AnimSection*, int32_t, int32_t kind, intptr_t info, intptr_t payload, void*) {
    s_heard->push_back({kind, uint32_t(info), payload ? *reinterpret_cast<const uint8_t*>(payload) : uint8_t(0xEE)});
}

class PhysObTest : public InstanceTest {
public:
    PhysObTest() {
        s_heard = &heard;
        g_gameTracker.timeMult = 1.0f;
    }
    // Lines held for the frame's end go out with their own test, not into
    // the next one's captured output.
    ~PhysObTest() override {
        s_heard = nullptr;
        HOST_FlushDebugOutput();
    }

    Instance* BornListening(int32_t id) {
        Instance* instance = Born(Load(id));
        INSTANCE_SetAnimSectionCount(instance, 1);
        INSTANCE_SetAnimEventHandler(instance, 0, Hear, nullptr);
        return instance;
    }
    // The marks heard since the last call, in order.
    std::vector<uint8_t> Marks() {
        std::vector<uint8_t> marks;
        for (const Heard& h : heard) marks.push_back(h.mark);
        heard.clear();
        return marks;
    }
    // A restore message's record {count, address}, built in the message ring.
    static const SavedDataPair* Restore(uint32_t count, const void* bytes) {
        return MSG_PushSavedData(count, bytes);
    }

    std::vector<Heard> heard;
};

}  // namespace physobtest
