// Her whole-body animation events: what her states hear of ends, loops,
// markers and the end of the queue, her own events, and the surface a
// frame event sounds on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "anim/anim_component.h"
#include "anim/anim_layer.h"
#include "player/equipment/equipment.h"
#include "player/player_anim_events.h"
#include "player/player_messages.h"
#include "player/player_object.h"
#include "tests/player/player_test_kit.h"
#include "world/statemachine/state_messages.h"

namespace {

using namespace playertest;

// A frame event's record: a word count in its second byte, then the
// payload of her own events: an id and a parameter.
struct OwnEvent {
    alignas(4) uint8_t bytes[16] = {};
    OwnEvent(uint16_t id, uint16_t parameter) {
        bytes[1] = uint8_t(3 << 4);  // three words: the header and the payload
        memcpy(bytes + 8, &id, 2);
        memcpy(bytes + 10, &parameter, 2);
    }
    intptr_t payload() { return intptr_t(bytes + 8); }
};

constexpr uint32_t kOwnClass = 2;
uint32_t Packed(uint32_t surface, uint32_t segment) {
    return kOwnClass | surface << 8 | segment << 16;
}

class PlayerAnimEventTest : public PlayerTest {
public:
    void Fire(int32_t kind, intptr_t data = 0, intptr_t payload = 0) {
        PLAYER_OnAnimEvent(&player->anim->sections[0], 0, kind, data, payload, player);
    }
    void Own(uint16_t id, uint16_t parameter, uint32_t surface = 0, uint32_t segment = 0) {
        OwnEvent e(id, parameter);
        Fire(ANIMEVENT_FRAME, intptr_t(Packed(surface, segment)), e.payload());
    }
};

TEST_F(PlayerAnimEventTest, EndsLoopsMarkersAndTheQueuesEndReachHerStatesInOrder) {
    Birth();
    object->ownerWords[2] = 17;  // the animation her state last started
    player->anim->sections[0].SetAnimId(23);
    struct Case {
        int32_t kind;
        std::vector<uint32_t> codes;
        uintptr_t firstData;
    } cases[] = {
        {ANIMEVENT_ENDED, {0x8000000, 0x8000011}, 17},
        {ANIMEVENT_LOOPED, {0x8000001, 0x8000012}, 17},
        {ANIMEVENT_MARKER, {0x8000004}, 0},
        {ANIMEVENT_QUEUE_EMPTY, {0x8000005}, 23},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        MSG_QueueClear(&object->deferred);
        Fire(c.kind);
        EXPECT_EQ(Codes(object->deferred), c.codes);
        const StateMessage* first = MSG_QueuePop(&object->deferred);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->data, c.firstData);
        if (c.codes.size() > 1) {
            const StateMessage* request = MSG_QueuePop(&object->deferred);
            ASSERT_NE(request, nullptr);
            const auto* r = reinterpret_cast<const PlayerAnimRequest*>(request->data);
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(r->animation, 17);
            EXPECT_EQ(r->option, 0);  // nothing more to play
        }
    }
}

TEST_F(PlayerAnimEventTest, AnEndRaisedWhileHerStatesRunArrivesAtTheNextStep) {
    Birth();
    Base(5);
    bool raised = false;
    g_onMessage = [&](MachineState*, StateMessage* m) {
        if (m->code == 0x100001 && !raised) {
            raised = true;
            Fire(ANIMEVENT_ENDED);
        }
        return m;
    };
    // Her own posts wait a step before her states drain them.
    PLAYER_Post(0x100001, 0);
    for (int i = 0; i < 3 && !raised; ++i) {
        Take();
        machine->Step();
    }
    auto sees = [](const std::vector<std::string>& log, const char* what) {
        return std::find(log.begin(), log.end(), std::string("5 sees ") + what) != log.end();
    };
    std::vector<std::string> log = Take();
    ASSERT_TRUE(raised);
    EXPECT_FALSE(sees(log, "0x8000000"));
    machine->Step();
    log = Take();
    EXPECT_TRUE(sees(log, "0x8000000"));
    EXPECT_TRUE(sees(log, "0x8000011"));
}

TEST_F(PlayerAnimEventTest, HerOwnEventsSwitchFlagsWhereTheSurfaceAllows) {
    Birth();
    PlayerData& d = *gPlayer;
    d.animSignals = 0;
    d.eventFlags = 0;
    Own(5, 40);  // past the word: every bit
    EXPECT_EQ(d.animSignals, 0xFFFFFFFFu);
    Own(6, 3);
    EXPECT_EQ(d.animSignals, 0xFFFFFFF7u);
    Own(6, 32);
    EXPECT_EQ(d.animSignals, 0u);
    EXPECT_EQ(d.eventFlags, 0u) << "her per-frame events (a shot, an item used) are not signals";

    // While she holds a target the kind ahead of her counts for segments
    // other than her hands: 4 here.
    int holding = 0;
    d.markupTarget = &holding;
    d.surfaceAhead = 4;
    Own(5, 1, 9, 200);  // another surface: nothing
    EXPECT_EQ(d.animSignals, 0u);
    Own(5, 1, 4, 200);
    EXPECT_EQ(d.animSignals, 0x2u);
    d.markupTarget = nullptr;

    Own(13, 0);
    EXPECT_TRUE(d.carrierSmoothingOff & 0x2);
    Own(12, 0);
    EXPECT_FALSE(d.carrierSmoothingOff & 0x2);
    Own(30, 0);
    EXPECT_EQ(d.transitionLatch, 1);
    Own(31, 0);
    EXPECT_EQ(d.transitionLatch, 0);
    Own(39, 0);
    EXPECT_TRUE(d.controlFlags & PLAYERCTRL_WEAPONS_BLOCKED);
    Own(40, 0);
    EXPECT_FALSE(d.controlFlags & PLAYERCTRL_WEAPONS_BLOCKED);
    Own(39, 0);
    Fire(ANIMEVENT_STARTED);  // a new animation lets weapons be used again
    EXPECT_FALSE(d.controlFlags & PLAYERCTRL_WEAPONS_BLOCKED);
    Own(7, 90);
    EXPECT_TRUE(d.fadeWord & 0x1);
    EXPECT_FLOAT_EQ(d.fadeLimit, 90.0f);
}

}  // namespace

namespace {

// Her birth hands her whole-body section to her own handler and her upper
// body (when her model has one) to the weapon events' handler, both with her
// as their target.
TEST_F(PlayerAnimEventTest, HerBirthGivesEachSectionHerHandler) {
    Birth();
    ASSERT_NE(player->anim, nullptr);
    ASSERT_GT(player->anim->count, 0);
    const AnimEventCallback expected[2] = {PLAYER_OnAnimEvent, PLAYER_OnUpperAnimEvent};
    for (int32_t s = 0; s < std::min<int32_t>(player->anim->count, 2); ++s) {
        const AnimSection& section = player->anim->sections[s];
        ASSERT_GT(section.layerCount, 0);
        for (int32_t i = 0; i < section.layerCount; ++i) {
            SCOPED_TRACE(s * 100 + i);
            EXPECT_EQ(section.layers[i].callback, expected[s]);
            EXPECT_EQ(section.layers[i].callbackData, player);
        }
    }
}

}  // namespace
