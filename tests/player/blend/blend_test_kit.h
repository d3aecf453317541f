#pragma once
// The heroine's blend controller on a small kit object: an animated chain
// whose data block carries a blend graph and the tuning values the
// controller reads, loaded and born like any object, with her record, her
// state machine and the keyboard behind her input actions.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <vector>

#include "core/memory/allocator.h"
#include "core/resources/section_bounds.h"
#include "platform/host/registry.h"
#include "platform/pc/controllers.h"
#include "platform/pc/input_devices.h"
#include "player/blend/interpo_blend.h"
#include "player/blend/state_pair_table.h"
#include "player/states/player_state_registry.h"
#include "player/motion/control_modes.h"
#include "player/player.h"
#include "player/player_anim.h"
#include "player/player_input.h"
#include "player/player_machine.h"
#include "player/player_object.h"
#include "player/player_tuning.h"
#include "player/player_utility.h"
#include "tests/anim/anim_test_kit.h"
#include "tests/platform/pc/fake_host_input.h"
#include "tests/tools/test_files.h"
#include "tools/player/blend_kit.h"
#include "world/instance/instance_matrices.h"
#include "tools/units/section_builder.h"
#include "world/units/object_tracker.h"

namespace blendtest {

constexpr int32_t kHeroId = 7;
constexpr uint32_t kBlockSize = 4096;

// Animation rows of the test object: 0 a loop of 10 frames, 1 a loop of 20
// frames, 2 a clip of 5 frames played once, 3 the first loop blended in over
// 4 frames.
enum Row : int16_t { kRowIdle = 0, kRowWalk = 1, kRowOnce = 2, kRowBlended = 3 };

// The input actions the controller reads, each on a key of its own (the
// keyboard's built-in logical buttons and their keys' scan codes).
struct KeyedAction {
    uint8_t action;
    uint16_t logical;
    int32_t scan;
};
inline const KeyedAction kKeyedActions[] = {
    {83, 0, 0x12},  {26, 3, 0x39},  {108, 7, 0x1D}, {98, 2, 0x2A},  {112, 4, 0x22},
    {134, 5, 0x23}, {135, 6, 0x24}, {136, 9, 0x2C}, {189, 12, 0x30}, {231, 13, 0x2F},
};
constexpr size_t kKeyedActionCount = std::size(kKeyedActions);

// Stick deflections in each speed band of the tuning below.
constexpr float kBandDeflection[5] = {0.0f, 0.0f, 0.5f, 0.75f, 1.0f};

class BlendTest : public animtest::AnimWorldTest {
public:
    BlendTest() {
        PLAYER_RegisterGlobalStates();
        PLAYER_InitStatePairTable();
        BLEND_ForgetStateCache();
        // The keyboard: every action the controller reads on a key.
        HOST_SetSettingsFolder(settings.Path().c_str());
        INPUT_SetHostInput(&host);
        PAD_Init();
        PAD_LoadKeyBindings();
        for (size_t i = 0; i < kKeyedActionCount; ++i) {
            rows[i] = ActionRow{kKeyedActions[i].action, 0, uint8_t(i), 255, 0};
            definitions[i] = ActionDefinition{1, 0x10, kKeyedActions[i].logical, 200, 0, 0, 0.5f, 1.0f};
        }
        table = ActionTable{uint32_t(kKeyedActionCount), rows, uint32_t(kKeyedActionCount), definitions};
        PAD_GetController(0)->SetActionTable(&table, 0);
        PAD_GetController(0)->Clear();
        PAD_UpdateAll();
        g_playerInputEnabled = 1;
        s_current = this;
    }
    ~BlendTest() override {
        if (owner) {
            PlayerStateMachine* machine = g_playerStateMachine;
            if (owner->top) machine->Stop(owner);
            machine->SetOwner(nullptr);
            for (int32_t i = 0; i < kPlayerLocalStates; ++i) machine->localFactoryTable[i] = g_playerLocalFactories[i];
            delete owner->data.blend;
            owner->data.blend = nullptr;
            owner->~PlayerObject();
            MEM_Free(owner);
            owner = nullptr;
        }
        gPlayer = nullptr;
        g_gameTracker.playerInstance = nullptr;
        g_playerTuningBlock = PLAYER_TuningOf(nullptr);
        PAD_Shutdown();
        INPUT_SetHostInput(nullptr);
        HOST_SetSettingsFolder(nullptr);
        s_current = nullptr;
    }

    // Tuning values the controller reads, written into the block.
    struct Tuning {
        int16_t defaultTurnRate = 100;
        float sectorWidening = 0.0f;
        float leanRate = 0.25f;
        float slopeRate = 0.5f;
        float facingRate = 0.5f;
        int16_t costume = 0;
    };

    // Loads the object with the graph (and whatever `more` adds to the
    // block), births her, gives her a record and the state machine, and
    // builds her controller.
    void Make(const KitBlendGraph& graph, const std::function<void(SectionBuilder&, uint32_t)>& more = nullptr,
              const std::vector<std::vector<uint8_t>>& records = {}, bool withController = true) {
        ObjectDesc o = Animated("hero", kHeroId, 3,
                                {animtest::Still(3, 10, 100), animtest::Still(3, 20, 100), animtest::Still(3, 5, 100)},
                                {Entry(0, ANIM_PLAY_LOOP, 0), Entry(1, ANIM_PLAY_LOOP, 0), Entry(2, ANIM_PLAY_ONCE, 0),
                                 Entry(0, ANIM_PLAY_LOOP, 4)});
        const Tuning t = tuning;
        o.dataBlock = [graph, more, t](SectionBuilder& b) {
            const uint32_t block = b.Reserve(kBlockSize, 16);
            b.PutHalf(block + kTuningDefaultTurnRate.offset, uint16_t(t.defaultTurnRate));
            b.PutFloat(block + kTuningSectorWidening.offset, t.sectorWidening);
            b.PutFloat(block + kTuningLeanRate.offset, t.leanRate);
            b.PutFloat(block + kTuningSlopeRate.offset, t.slopeRate);
            b.PutFloat(block + kTuningFacingRate.offset, t.facingRate);
            b.PutHalf(block + kTuningCostume.offset, uint16_t(t.costume));
            // Speed bands 2 to 4 around deflections 0.3, 0.6 and 0.9.
            const float centres[3] = {0.3f, 0.6f, 0.9f};
            const TuningField<float> centreFields[3] = {kTuningBandCentre2, kTuningBandCentre3, kTuningBandCentre4};
            const TuningField<float> widthFields[3] = {kTuningBandWidth2, kTuningBandWidth3, kTuningBandWidth4};
            for (int i = 0; i < 3; ++i) {
                b.PutFloat(block + centreFields[i].offset, centres[i]);
                b.PutFloat(block + widthFields[i].offset, 0.1f);
            }
            PLAYERKIT_PutBlendGraph(b, block, graph);
            if (more) more(b, block);
            return block;
        };
        o.filledRecords = records;
        MakeFrom(o, withController);
    }

    // Loads the object, births her and, unless told not to, gives her a
    // record, the machine and her controller.
    void MakeFrom(const ObjectDesc& o, bool withController = true) {
        kit.objects = {o};
        // As the player's object she gets her three sections.
        const int32_t savedPlayerObject = g_gameTracker.playerObjectId;
        g_gameTracker.playerObjectId = kHeroId;
        Start();
        g_gameTracker.playerObjectId = savedPlayerObject;
        ASSERT_NE(instance->anim, nullptr);
        block = object->dataBlock.Get();
        g_playerTuningBlock = PLAYER_TuningOf(block);
        if (!withController) return;
        MakeOwner();
        Renew();
    }

    // Her record and the machine serving it, at local state 0 (no set).
    void MakeOwner() {
        void* memory = MEM_Alloc(sizeof(PlayerObject));
        memset(memory, 0, sizeof(PlayerObject));
        owner = new (memory) PlayerObject();
        owner->instance = instance;
        gPlayer = &owner->data;
        g_gameTracker.playerInstance = instance;
        PLAYER_CreateStateMachine();
        // Plain local states: the controller's sets come from the machine's
        // state-pair lookup alone, not from what a state's Enter starts.
        for (StateFactory& f : g_playerStateMachine->localFactoryTable) f = PLAYER_MakeState<PlayerLocalState>;
        g_playerStateMachine->SetOwner(owner);
        g_playerStateMachine->Start(owner, 0);
    }

    // A fresh controller over the same graph, as a new player would get.
    void Renew() {
        delete owner->data.blend;
        const BlendGraph g = PLAYER_GetBlendGraph(block);
        blend = new InterpoBlend(instance, g.records, g.count);
        owner->data.blend = blend;
        PLAYER_SetHeldItemHand(0);
        Hold({});
    }

    // The machine's base state, entered as the machine enters states.
    void EnterState(int32_t local) { PLAYER_SetState(g_playerStateMachine, local, 0); }
    // The stick in a speed band, and its direction.
    void Band(int32_t band) { g_playerStateMachine->stick.deflection = kBandDeflection[band]; }
    void StickAngle(float angle) { g_playerStateMachine->stick.angle = angle; }

    // The input actions held from now on (their keys down, the others up).
    void Hold(const std::vector<int32_t>& actions) {
        for (const KeyedAction& k : kKeyedActions) {
            bool down = false;
            for (int32_t a : actions) down = down || a == k.action;
            if (bool(host.keys[k.scan]) != down) host.Key(k.scan, down, host.now + 1);
        }
        held = actions;
    }

    // Her object with the given records as its object-event table.
    void MakeWithRecords(const std::vector<std::vector<uint8_t>>& records) { Make({}, nullptr, records); }

    static AnimEntryDesc Entry(int16_t anim, uint8_t mode, uint8_t blendFrames) {
        AnimEntryDesc e;
        e.anims = {anim};
        e.playMode = mode;
        e.blendFrames = blendFrames;
        return e;
    }

    const BlendRecord* Record(int32_t index) const { return blend->RecordAt(index); }
    // One frame: the keyboard is read, the animation advances, then her
    // machine steps (her messages, a state it was asked for, the blend
    // controller, the top state), as the frame runs them.
    void Frame() {
        host.now += 33;
        PAD_UpdateAll();
        instance->anim->AdvanceAll();
        g_playerStateMachine->Step();
    }
    int32_t Base() const { return g_playerStateMachine->BaseIndex(); }

    // A kit record of a set playing a row.
    static KitBlendRecord Rec(int32_t set, int16_t row, uint32_t flags = 0) {
        KitBlendRecord r;
        r.set = set;
        r.animation = row;
        r.flags = flags;
        return r;
    }
    static KitBlendTransition To(int16_t index, uint32_t conditions = 0, uint32_t direction = 0) {
        KitBlendTransition t;
        t.index = index;
        t.conditions = conditions;
        t.directionMask = direction;
        return t;
    }

    Tuning tuning;
    const uint8_t* block = nullptr;
    PlayerObject* owner = nullptr;
    InterpoBlend* blend = nullptr;
    std::vector<int32_t> held;
    TempFolder settings;
    FakeHostInput host;
    ActionRow rows[kKeyedActionCount];
    ActionDefinition definitions[kKeyedActionCount];
    ActionTable table;
    static inline BlendTest* s_current = nullptr;
};

}  // namespace blendtest
