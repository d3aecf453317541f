// Her whole-body animation events: what her states hear of ends, loops,
// markers and the end of the queue, her own events, and the surface a
// frame event sounds on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "anim/anim_component.h"
#include "anim/anim_layer.h"
#include "platform/host/host.h"
#include "player/blend/interpo_blend.h"
#include "player/equipment/equipment.h"
#include "player/interaction_records.h"
#include "player/look/look_at.h"
#include "player/player_machine.h"
#include "player/player_anim_events.h"
#include "player/player_messages.h"
#include "player/player_object.h"
#include "player/player_utility.h"
#include "tests/player/player_test_kit.h"
#include "world/instance/collision_lists.h"
#include "world/instance/instance.h"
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
    // Her request queue's events come with the section as their user data,
    // the layer's own with her instance.
    void Fire(int32_t kind, intptr_t data = 0, intptr_t payload = 0, void* target = nullptr) {
        PLAYER_OnAnimEvent(&player->anim->sections[0], 0, kind, data, payload, target ? target : player);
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
    void* const targets[] = {player, &player->anim->sections[0]};
    for (void* target : targets) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.kind);
            SCOPED_TRACE(target == player ? "from her instance" : "from her request queue");
            MSG_QueueClear(&object->deferred);
            // The generic report of an end or a loop reads the instance it is
            // given: from the queue it must be hers, not the section.
            Fire(c.kind, 0, 0, target);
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
}

// While her request queue runs, its ends and loops come with her section as
// their user data: the generic report still reads her, not the section, as
// the instance the event is of.
TEST_F(PlayerAnimEventTest, TheQueuesEndsAndLoopsAreReportedAsHers) {
    Birth();
    AnimSection* section = &player->anim->sections[0];
    for (int32_t kind : {ANIMEVENT_ENDED, ANIMEVENT_LOOPED}) {
        SCOPED_TRACE(kind);
        testing::internal::CaptureStderr();
        PLAYER_OnAnimEvent(section, 0, kind, 0, 0, section);
        HOST_FlushDebugOutput();
        const std::string out = testing::internal::GetCapturedStderr();
        EXPECT_NE(out.find("Animation event: nyra code " + std::to_string(kind) + " "), std::string::npos) << out;
        MSG_QueueClear(&object->deferred);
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
    const AnimEventCallback expected[3] = {PLAYER_OnAnimEvent, PLAYER_OnUpperAnimEvent, PLAYER_OnSection2Event};
    for (int32_t s = 0; s < std::min<int32_t>(player->anim->count, 3); ++s) {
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

namespace {

// A strike switches her hit faces on (no weapon in hand here), counts the
// hit and lets the move flag of the strike go; its end sets it again.
TEST_F(PlayerAnimEventTest, AStrikeCountsItsHitAndItsEndRestoresTheMoveFlag) {
    Birth();
    PlayerData& d = *gPlayer;
    const int32_t hits = d.hitCounter;
    gPlayerMoveFlags = 0x200000 | 0x8;
    Own(1, 1);
    EXPECT_EQ(d.hitCounter, hits + 1);
    EXPECT_EQ(gPlayerMoveFlags, 0x8u);
    Own(2, 1);
    EXPECT_EQ(gPlayerMoveFlags, 0x200008u);
    EXPECT_EQ(d.hitCounter, hits + 1);
}

// Which foot leads: the event's own side, the other one when the animation
// plays mirrored; without a running blend controller it is her lead side at
// once.
TEST_F(PlayerAnimEventTest, TheLeadSideEventsSetTheSideSwappedWhenMirrored) {
    Birth();
    struct Case {
        uint16_t id;
        bool mirrored;
        int32_t side;
    } cases[] = {
        {27, false, 1}, {28, false, 2}, {27, true, 2}, {28, true, 1}, {29, false, 0}, {29, true, 0},
    };
    AnimSection& section = player->anim->sections[0];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id * 10 + c.mirrored);
        PLAYER_SetHeldItemHand(c.id == 29 ? 2 : 0);
        section.mirror = c.mirrored;
        Own(c.id, 0);
        EXPECT_EQ(PLAYER_GetHeldItemHand(), c.side);
    }
    section.mirror = 0;
}

// While a script plays her animation her states hear none of its ends or
// frames; data 0 gives the section back to her own handler.
TEST_F(PlayerAnimEventTest, AScriptedAnimationsEventsDoNotReachHerStates) {
    Birth();
    AnimSection& section = player->anim->sections[0];
    auto callback = [&] { return section.layers[0].callback; };
    PLAYER_Post(0x10000a, 1);
    machine->Step();
    machine->Step();
    ASSERT_EQ(callback(), PLAYER_OnScriptedAnimEvent);
    MSG_QueueClear(&object->deferred);
    section.layers[0].callback(&section, 0, ANIMEVENT_ENDED, 0, 0, player);
    section.layers[0].callback(&section, 0, ANIMEVENT_MARKER, 0, 0, player);
    EXPECT_TRUE(Codes(object->deferred).empty());
    PLAYER_Post(0x10000a, 0);
    machine->Step();
    machine->Step();
    ASSERT_EQ(callback(), PLAYER_OnAnimEvent);
    section.layers[0].callback(&section, 0, ANIMEVENT_ENDED, 0, 0, player);
    EXPECT_EQ(Codes(object->deferred), (std::vector<uint32_t>{0x8000000, 0x8000011}));
}

// Section 2 forgets its animation when it ends or its queue runs out, not
// at a loop.
TEST_F(PlayerAnimEventTest, SectionTwoForgetsItsAnimationAtItsEnd) {
    Birth();
    AnimSection section;
    for (const int32_t kind : {int32_t(ANIMEVENT_LOOPED), int32_t(ANIMEVENT_ENDED), int32_t(ANIMEVENT_QUEUE_EMPTY)}) {
        SCOPED_TRACE(kind);
        section.SetAnimId(12);
        PLAYER_OnSection2Event(&section, 2, kind, 0, 0, player);
        EXPECT_EQ(section.GetAnimId(), kind == ANIMEVENT_LOOPED ? 12 : -1);
    }
}

// She turns to face a point: heading 0 faces -y and a quarter turn faces
// +x, so her forward (sin h, -cos h) is the unit direction to the point.
TEST_F(PlayerAnimEventTest, FacingAPointTurnsHerForwardTowardIt) {
    Birth();
    const Vector from(100.0f, -50.0f, 20.0f);
    const Vector offsets[] = {Vector(1.0f, 0.0f, 0.0f), Vector(0.0f, 1.0f, 0.0f), Vector(-3.0f, 4.0f, 9.0f),
                              Vector(0.0f, -2.0f, -5.0f), Vector(-1.0f, -1.0f, 0.0f)};
    for (const Vector& o : offsets) {
        SCOPED_TRACE(o.x * 100 + o.y);
        player->position = from;
        PLAYER_FacePoint(player, Vector(from.x + o.x, from.y + o.y, from.z + o.z));
        const float length = std::sqrt(o.x * o.x + o.y * o.y);
        EXPECT_NEAR(std::sin(player->rotation.z), o.x / length, 1e-5f);
        EXPECT_NEAR(-std::cos(player->rotation.z), o.y / length, 1e-5f);
    }
}

// The look-at events while the blend controller drives her body: the reach
// controllers' requests wait in the controller's request word (first
// controller bits 29-31: on 0x80000000, with snap 0xc0000000, off
// 0x20000000; second 26-28: 0x10000000, 0x18000000, 0x4000000); a mirrored
// animation swaps first and second. In base state 60 the blend leaves them
// to the event; the limb targets are always switched at once.
TEST_F(PlayerAnimEventTest, LookAtEventsAreRequestedFromTheBlendOrSwitchedAtOnce) {
    Birth();
    PlayerData& d = *gPlayer;
    ASSERT_NE(d.blend, nullptr);
    AnimSection& section = player->anim->sections[0];
    d.blend->active = true;
    struct Case {
        uint16_t id;
        bool mirrored;
        uint32_t requests;
    } cases[] = {
        {23, false, 0x80000000u}, {24, false, 0x20000000u}, {25, false, 0x10000000u}, {26, false, 0x4000000u},
        {45, false, 0xc0000000u}, {46, false, 0x18000000u}, {23, true, 0x10000000u},  {46, true, 0xc0000000u},
        {24, true, 0x4000000u},   {41, false, 0u},          {43, true, 0u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id * 10 + c.mirrored);
        d.blend->lookRequests = 0;
        section.mirror = c.mirrored;
        Own(c.id, 0);
        EXPECT_EQ(d.blend->lookRequests, c.requests);
    }
    section.mirror = 0;

    // The limb targets: 41/42 the first, 43/44 the second.
    ASSERT_TRUE(d.limbTargetControllers[0] && d.limbTargetControllers[1]);
    for (LimbTargetController* limb : d.limbTargetControllers) limb->TurnOff();
    Own(41, 0);
    EXPECT_TRUE(d.limbTargetControllers[0]->IsActive());
    EXPECT_FALSE(d.limbTargetControllers[1]->IsActive());
    Own(43, 0);
    EXPECT_TRUE(d.limbTargetControllers[1]->IsActive());
    Own(42, 0);
    Own(44, 0);
    EXPECT_FALSE(d.limbTargetControllers[0]->IsActive());
    EXPECT_FALSE(d.limbTargetControllers[1]->IsActive());

    // In base state 60 a reach controller's event is not the blend's: a
    // snap turns it on at once.
    ASSERT_TRUE(d.reachControllers[0]);
    Base(60);
    d.blend->lookRequests = 0;
    Own(45, 0);
    EXPECT_EQ(d.blend->lookRequests, 0u);
    EXPECT_TRUE(d.reachControllers[0]->IsActive());
    EXPECT_TRUE(d.reachControllers[0]->snap);
    Own(24, 0);
    EXPECT_FALSE(d.reachControllers[0]->IsActive());
    d.blend->active = false;
}

// The hold byte and the blend controller's hold flag: at once while the
// controller runs outside a blend-in, by request (bits 0x400000 on,
// 0x200000 off) during one or while it is idle.
TEST_F(PlayerAnimEventTest, TheHoldEventsCarryTheBlendControllersHoldFlag) {
    Birth();
    PlayerData& d = *gPlayer;
    ASSERT_NE(d.blend, nullptr);
    struct Case {
        bool active, blendIn;
        uint16_t id;
        uint8_t holdByte;
        bool holdFlag;      // the controller's flag afterwards
        uint32_t requests;  // its hold-flag request bits
    } cases[] = {
        {true, false, 30, 1, true, 0},  {true, false, 31, 0, false, 0},
        {true, true, 30, 1, false, 0x400000}, {false, false, 30, 1, false, 0x400000},
        {false, false, 31, 0, true, 0x200000},  // by request only: the flag stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id * 100 + c.active * 10 + c.blendIn);
        d.blend->active = c.active;
        d.blend->inTransition = c.blendIn;
        d.blend->holdFlag = c.id == 31;  // so that each event changes it
        d.blend->lookRequests = 0;
        d.transitionLatch = c.id == 31;
        Own(c.id, 0);
        EXPECT_EQ(d.transitionLatch, c.holdByte);
        EXPECT_EQ(d.blend->holdFlag, c.holdFlag);
        EXPECT_EQ(d.blend->lookRequests & 0x600000u, c.requests);
    }
    d.blend->active = false;
    d.blend->inTransition = false;
}

// The lean controller's hold and clear, the action latch's arming and
// window, and 9/10: to her while an action of hers runs, else to the weapon
// in her hand (none here: nothing).
TEST_F(PlayerAnimEventTest, LeanLatchAndActionEventsReachWhatTheyName) {
    Birth();
    PlayerData& d = *gPlayer;
    ASSERT_NE(d.leanController, nullptr);
    d.leanController->SetSide(true, false);
    Own(32, 0);
    EXPECT_TRUE(d.leanController->hold);
    EXPECT_TRUE(d.leanController->active);
    Own(33, 0);
    EXPECT_FALSE(d.leanController->hold);
    EXPECT_EQ(d.leanController->side, 0);

    PlayerActionLatch& latch = machine->actionLatch;
    latch = PlayerActionLatch{};
    Own(48, 1);
    EXPECT_EQ(latch.flags, 1);
    Own(49, 20);  // armed, no window yet: the window's limit
    EXPECT_EQ(latch.code, 20);
    Own(48, 0);  // disarmed after it fired: released
    EXPECT_EQ(latch.flags, 4);
    EXPECT_EQ(latch.code, kActionLatchIdle);

    // Posted to her, they wait in her queue for her states and the action's
    // own handler.
    Base(33);
    MSG_QueueClear(&object->deferred);
    InteractionActionRecord record{};
    d.interactBlock = &record;
    Own(9, 7);
    Own(10, 8);
    d.interactBlock = nullptr;
    Own(9, 9);  // no action and no weapon: nobody
    EXPECT_EQ(Codes(object->deferred), (std::vector<uint32_t>{0x200005, 0x200006}));
}

}  // namespace

namespace {

// Events 17 and 18 switch off and on the collision items of one hand's
// part: parameter 0 names hand A, 1 hand B, and a mirrored animation swaps
// nothing. Her hands sit on segments of their own here, with a second item
// on hand A's and a switched-off item elsewhere, so a switch that reaches
// the wrong segment, only the first item of a segment, or every item shows;
// the no-collision bit follows whether any item is left on.
TEST_F(PlayerAnimEventTest, TheHandPartEventsSwitchOnlyThatHandsSegment) {
    Birth();
    ASSERT_NE(player->anim, nullptr);
    constexpr uint8_t kHandA = 3, kHandB = 11, kElsewhere = 7;

    std::vector<uint8_t> tuning(static_cast<const uint8_t*>(g_playerTuningBlock.At(0)),
                                static_cast<const uint8_t*>(g_playerTuningBlock.At(0)) + kPlayerTuningSize);
    const int32_t handA = kHandA, handB = kHandB;
    memcpy(tuning.data() + kTuningHandPartA.offset, &handA, 4);
    memcpy(tuning.data() + kTuningHandPartB.offset, &handB, 4);
    const PlayerTuning savedTuning = g_playerTuningBlock;
    g_playerTuningBlock = PlayerTuning{tuning.data()};

    // Enabled and hittable; the hittable bit is not theirs to touch.
    std::vector<CollisionItem> items = {
        {0x05, 0, kItemSphere, kHandA, nullptr},
        {0x05, 0, kItemSphere, kHandB, nullptr},
        {0x04, 0, kItemSphere, kElsewhere, nullptr},
        {0x05, 0, kItemSphere, kHandA, nullptr},
    };
    ASSERT_GE(player->model, 0);
    std::vector<CollisionListHeader> lists(size_t(player->object->modelCount), CollisionListHeader{nullptr, 0, nullptr, 0});
    ASSERT_LT(size_t(player->model), lists.size());
    lists[size_t(player->model)] = CollisionListHeader{items.data(), 4, nullptr, 0};
    CollisionListHeader* const savedLists = player->collisionLists;
    player->collisionLists = lists.data();
    player->flags2 &= ~INSTANCE_FLAG2_NO_COLLISION_LISTS;

    AnimSection& section = player->anim->sections[0];
    struct Case {
        uint16_t id, parameter;
        bool mirrored;
        bool on[4];  // each item's enabled bit afterwards
        bool noCollision;
    } cases[] = {
        {17, 0, false, {false, true, false, false}, false},
        {17, 1, false, {false, false, false, false}, true},  // nothing left on
        {18, 1, false, {false, true, false, false}, false},
        {17, 2, false, {false, true, false, false}, false},  // no hand of that number
        {18, 2, false, {false, true, false, false}, false},
        {18, 0, true, {true, true, false, true}, false},  // mirrored: still hand A
        {17, 1, true, {true, false, false, true}, false},
        {17, 0, false, {false, false, false, false}, true},
        {18, 0, false, {true, false, false, true}, false},
    };
    int step = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "step " << step++ << ": event " << c.id << " with " << c.parameter);
        section.mirror = c.mirrored;
        Own(c.id, c.parameter);
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(items[size_t(i)].enable, c.on[i] ? 0x05 : 0x04);
        }
        EXPECT_EQ((player->flags2 & INSTANCE_FLAG2_NO_COLLISION_LISTS) != 0, c.noCollision);
    }
    section.mirror = 0;
    player->collisionLists = savedLists;
    g_playerTuningBlock = savedTuning;
}

}  // namespace
