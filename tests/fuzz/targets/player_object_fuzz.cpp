// The heroine's object file: her model, her tuning block and her blend
// graph and animation records, checked as the start unit's objects load;
// born from the unit's intro, she then lives 60 frames with the stick going
// round and in and out, her state machine (her real ground states: their
// bands, walk speeds, edge jump and proxy shapes), blend controller,
// probes, timers and health reading the data as it came (her interaction
// records among it), and the corrections after each move (ground, proxy,
// wall rings, water) on the hall's floor, walls and ramp.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "player/player.h"
#include "player/player_machine.h"
#include "player/player_stick.h"
#include "player/blend/state_pair_table.h"
#include "player/interaction_records.h"
#include "player/states/player_state_registry.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/fuzz/fuzz_world.h"
#include "tests/player/player_birth.h"
#include "tools/demo/demo_data.h"
#include "tools/player/nyra_blend_kit.h"
#include "tools/player/player_kit.h"
#include "tools/units/world_kit.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"

namespace {

constexpr char kPath[] = "PC-W\\nyra.drm";
constexpr int32_t kFrames = 60;

// The demo's heroine with another tuning, as her object file; her blend
// graph and animation records stay.
std::vector<uint8_t> WithTuning(const PlayerKitTuning& tuning) {
    for (ObjectDesc& object : DEMO_World().objects) {
        if (object.name != "nyra") continue;
        object.dataBlock = [tuning](SectionBuilder& b) {
            const uint32_t block = PLAYERKIT_PutTuning(b, tuning);
            PLAYERKIT_PutNyraBlendData(b, block, 0);
            return block;
        };
        std::vector<uint8_t> bytes;
        std::string error;
        OBJFILE_Build(object).Write(&bytes, &error);
        return bytes;
    }
    return {};
}

}  // namespace

// As start-up does: the global state classes registered, the state-pair
// rows reading their ids.
void FUZZ_Start() {
    FUZZ_StartWorld();
    PLAYER_RegisterGlobalStates();
    PLAYER_InitStatePairTable();
}

void FUZZ_Run(const uint8_t* data, size_t size) {
    FUZZ_ServeWorld(kPath, data, size);
    FUZZ_LoadStartUnit(kDemoStartUnit);
    Instance* player = PLAYERTEST_BirthFromIntro(kDemoPlayerObjectId);
    PlayerStateMachine* machine = g_playerStateMachine;
    if (!player || !machine || !gPlayer) return;
    g_gameTracker.timeMult = g_gameTracker.realTimeMult = 1.0f;
    g_gameTracker.timeMultFixed = 4096.0f;
    for (int32_t frame = 0; frame < kFrames; ++frame) {
        const float a = float(frame) * 0.3f;
        PLAYER_FeedStick(&machine->stick, std::sin(a), std::cos(a) * (frame % 20 < 10 ? 1.0f : 0.3f));
        PLAYER_Process(player, &g_gameTracker);
        if (g_gameTracker.playerInstance.Get() != player) break;
        PLAYER_AfterMove(player, &g_gameTracker);
        if (!std::isfinite(player->position.x) || !std::isfinite(player->position.y) ||
            !std::isfinite(player->position.z)) {
            fprintf(stderr, "player_object: her position is not finite after frame %d\n", int(frame));
            abort();
        }
    }
}

void FUZZ_Finish(const char* fatal) {
    FUZZ_ResetWorld(fatal);
}

void FUZZ_WriteSeeds() {
    FUZZ_WriteSeed("nyra.drm", FUZZ_WorldFile(kPath));
    // Stick presets for her init and states, vocal sounds, narrow bands and
    // bands of no width, a fall band of no height; every seed carries the
    // kit's launch records, tuning curve and markup rule, the edge seed a
    // curve of one value, a rule of no reach and no turn rate of her own.
    PlayerKitTuning presets;
    presets.stickPresets.resize(3);
    presets.stickPresets[1].mode = PLAYERSTICK_SCREEN;
    presets.stickPresets[2].mode = PLAYERSTICK_FIXED;
    presets.presetIndices[0] = 1;
    presets.presetIndices[1] = 2;
    presets.presetIndices[3] = 0;
    presets.vocalSounds = {3, 4, 5};
    FUZZ_WriteSeed("nyra-presets.drm", WithTuning(presets));
    PlayerKitTuning edges;
    edges.bandWidths[0] = edges.bandWidths[1] = edges.bandWidths[2] = 0.0f;
    edges.fallHeights[1] = edges.fallHeights[0];
    edges.height = 0.0f;
    edges.maxHealth = 0.0f;
    edges.cannotDie = 1;
    edges.curve = {0.5f};
    edges.ruleReach = 0.0f;
    edges.defaultTurnRate = 0;
    FUZZ_WriteSeed("nyra-edges.drm", WithTuning(edges));
    // Her ground states: walk speeds of 0 and below, no band delay, an edge
    // jump at any deflection, no proxy shapes, a drop cone of a half turn.
    PlayerKitTuning ground;
    for (float& speed : ground.walkSpeeds) speed = -1.0f;
    ground.walkSpeeds[5] = 0.0f;
    ground.bandDelay = 0.0f;
    ground.edgeJumpWindow[0] = 0.0f;
    ground.proxyShapes = false;
    ground.dropHalfAngle = 180.0f;
    FUZZ_WriteSeed("nyra-ground.drm", WithTuning(ground));
    // The most rays and ring levels, both rings snapping to the stick, a
    // step height of 0 and a wall reach past the hall.
    PlayerKitTuning rings;
    rings.ringCounts[0] = rings.ringCounts[1] = 32;
    rings.ringLevelCount = 16;
    rings.ringSnapBits = 0xC0;
    rings.stepHeight = 0.0f;
    rings.firstRingLength = 2000.0f;
    rings.wallRadius = 2000.0f;
    rings.waterBands[0] = rings.waterBands[1] = rings.waterBands[2] = rings.waterBands[3] = 1;
    FUZZ_WriteSeed("nyra-rings.drm", WithTuning(rings));
    // The pole's tables: windows in all five, one of them wrapping, and
    // the most thresholds a swing band holds.
    PlayerKitTuning pole;
    for (std::vector<FrameWindow>& windows : pole.poleWindows) windows = {{500, 0, 100}, {501, 30, 5}};
    pole.poleBandThresholds = {0.0f, 5.0f, 10.0f, 15.0f, 20.0f, 25.0f, 30.0f, 35.0f};
    FUZZ_WriteSeed("nyra-pole.drm", WithTuning(pole));
    // Her interaction records: one of each mode and input class, the
    // grapple's, one starting the hold-and-move state, a disabled one.
    PlayerKitTuning interactions;
    for (uint8_t i = 0; i < 5; ++i) {
        InteractionActionRecord r{};
        r.kind = i;
        r.mode = uint8_t(i % 3);
        r.inputClass = i;
        r.flags = i == 3 ? INTERACT_THROUGH_HOOK : i == 4 ? INTERACT_AS_TRANSITION : i == 2 ? INTERACT_DISABLED : 0;
        r.segment = int8_t(i == 1 ? PLAYERKIT_RIGHT_HAND : -1);
        r.event = i == 0 ? 3 : 255;
        r.damage = 10.0f * float(i);
        r.damageKind = i;
        r.push = i == 1 ? 50.0f : 0.0f;
        r.pushAngle = 30;
        r.actionAnim = r.deliveryAnim = r.followUpAnim = int16_t(i == 0 ? 0 : -1);
        r.aimGain = 0.5f;
        interactions.interactionRecords.push_back(r);
    }
    FUZZ_WriteSeed("nyra-interactions.drm", WithTuning(interactions));
}
