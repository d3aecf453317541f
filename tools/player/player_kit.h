#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/anim/anim_writer.h"
#include "tools/player/swim_kit.h"
#include "player/interaction_records.h"
#include "player/markup_reach.h"
#include "player/player_anim.h"
#include "player/player_stick.h"
#include "player/targets/target_config.h"
#include "tools/units/object_writer.h"
#include "world/units/object_format.h"

class SectionBuilder;

// The heroine's object for the data kit: her tuning block (the fields the
// player code reads, by name) and her model, a jointed humanoid of boxes.

// The humanoid's segments: the root, then hips, spine, chest and head, each
// arm (upper, fore, hand) and each leg (thigh, shin, foot).
enum PlayerKitSegment : int32_t {
    PLAYERKIT_ROOT,
    PLAYERKIT_HIPS,
    PLAYERKIT_SPINE,
    PLAYERKIT_CHEST,
    PLAYERKIT_HEAD,
    PLAYERKIT_LEFT_UPPER_ARM,
    PLAYERKIT_LEFT_FOREARM,
    PLAYERKIT_LEFT_HAND,
    PLAYERKIT_RIGHT_UPPER_ARM,
    PLAYERKIT_RIGHT_FOREARM,
    PLAYERKIT_RIGHT_HAND,
    PLAYERKIT_LEFT_THIGH,
    PLAYERKIT_LEFT_SHIN,
    PLAYERKIT_LEFT_FOOT,
    PLAYERKIT_RIGHT_THIGH,
    PLAYERKIT_RIGHT_SHIN,
    PLAYERKIT_RIGHT_FOOT,
    PLAYERKIT_SEGMENTS
};

// A test set of a target configuration: its tests and its ranking.
struct PlayerKitTargetSet {
    std::vector<TargetTest> tests;
    TargetRanking ranking{};  // type 0: no ranking
    uint8_t useStick = 0;
};
// A target category's configuration: its flags and test sets.
struct PlayerKitTargetConfig {
    int32_t category = 0;
    uint32_t flags = 0;
    std::vector<PlayerKitTargetSet> sets;
};
// Category 0's: one set (distance at most 900, at most 50 degrees from her
// facing, her toes' -y) ranked nearest first, picked only in sight.
PlayerKitTargetConfig PLAYERKIT_AimTargets();

// The texture id of her heads-up icons (a ring).
constexpr uint32_t kPlayerKitRingTexture = 120;

// Her tuning, as the kit writes it. Heights and lengths in world units.
// Hanging from a rope: her climber body (its radius and mass per unit from
// the grip), climbing speeds per frame, turning (degrees a frame per unit of
// stick, the stick band that turns, the twist's gain and dead angle), the
// swing pushes (degrees a frame: forward limit and gain, backward limit and
// gain), how much of her run she carries into the grab, the jump-off from
// the swing (by the climber's speed, by the swing angle per radian, and the
// kick she gives the rope), the frames an obstacle may hold her, the stick's
// settling time and the assist before the first swing back.
struct KitRopeTuning {
    float climberRadius = 20.0f, climberMassScale = 1.0f;
    float climbUp = 4.0f, climbDown = 6.0f;
    float turnSpeed = 3.0f;
    int16_t turnBand[2] = {60, 120};
    float twistGain = 0.1f;
    int16_t twistDeadAngle = 10;
    float push[4] = {20.0f, 2.0f, 20.0f, 2.0f};
    float entryCarry = 0.5f;
    float jumpSpeedFactor = 1.0f, jumpRiseFactor = 1.0f;
    float jumpAngleForward = 20.0f, jumpAngleUp = 15.0f;
    float jumpReaction = 5.0f;
    int32_t obstacleTime = 30;
    float stickTime = 10.0f;
    float swingAssist = 1.5f;
};

// How she reaches the markup links of a kind (its slot in her tuning
// points at the record).
struct PlayerKitMarkupReach {
    uint32_t kind = 0;
    PlayerMarkupReach record{};
};

struct PlayerKitTuning {
    float height = 300.0f;  // her proxy, of radius 100, is this less 264 long
    float maxHealth = 100.0f;
    float fallHeights[3] = {600.0f, 1000.0f, 1400.0f};  // damage starts, half, all
    float ledgeDropDepth = 200.0f;
    int16_t slideAngle = 45;
    float bandCentres[3] = {0.3f, 0.6f, 0.9f};  // stick bands 2 to 4
    float bandWidths[3] = {0.1f, 0.1f, 0.1f};
    // The walk's playback rate at the bottom and top of bands 2, 3 and 4
    // (band 1 walks at the bottom of band 4), the frames a new band waits,
    // and the stick window of the jump at an edge.
    float walkSpeeds[6] = {0.5f, 1.0f, 1.0f, 1.25f, 1.0f, 1.5f};
    float bandDelay = 4.0f;
    float edgeJumpWindow[2] = {0.95f, 1.0f};
    // A drop into a hang behind: the farthest edge, the cone's half-angle
    // (degrees), how far past the edge it looks for ground.
    float dropDistance = 200.0f;
    float dropHalfAngle = 45.0f;
    int16_t dropBeyond = 40;
    // The proxy shapes of walking, the stances, getting up, the turn-around,
    // the leap and the slide: each her proxy as it is made (radius 100,
    // her height less 264 long), unless turned off.
    bool proxyShapes = true;
    // The slide: speed floor and gain a frame, speed limit, frames of its
    // rate (0 or less: none). The impact sound of her weapons' hits (0 none).
    int16_t slideSpeeds[3] = {2, 40, 10};
    int32_t impactSound = 0;
    // Stick presets and the indices of the init and the states (-1: the
    // defaults).
    std::vector<PlayerStickPreset> stickPresets;
    int8_t presetIndices[4] = {-1, -1, -1, -1};
    // The vertical climb's and the grip hang's presets (-1 the defaults).
    int8_t climbPresetIndices[2] = {-1, -1};
    uint16_t hitReactions[2] = {0, 0};
    float hangDistance = 40.0f;
    int16_t impactSpeed = 60;
    int16_t impactSpin = 90;
    float stepReach[3] = {0.0f, 60.0f, 0.0f};
    float stepFirstLength = 120.0f;
    float stepFirstHeight = 20.0f;
    float stepSecondHeight = 140.0f;
    float stepSteepest = 40.0f;
    uint16_t stepSurfaceMask = 0x1;
    int16_t stepValues[2] = {0, 0};
    int32_t hurtTime = 30;
    uint8_t cannotDie = 0;
    // Type-8 hits: light from, heavy from. The hall's blow of 25 stays below
    // both: it hurts her and she keeps her feet.
    float heavyHit[2] = {30.0f, 60.0f};
    float pushSpeed = 20.0f;
    float pushPitch = 30.0f;
    float pushFactor = 0.5f;
    float pushDefaultSpeed = 15.0f;
    float fallThreshold = -8.0f;
    // The gravity of her airborne states (z, then y): the plain gravity, so
    // that she falls once the ground under her is gone.
    float dataGravity[2] = {-5.72443f, 0.0f};
    float speeds[2] = {1.0f, 1.0f};
    int16_t scaleValue = 4096;
    int16_t slideAngles[2] = {45, 60};
    float carrierFrequency = 3.0f;
    float carrierDamping = 1.0f;
    int16_t vocalMinimum[2] = {3, 6};  // the plain set and the alternate one
    int16_t vocalCooldown[2] = {60, 90};
    float vocalChance[2] = {1.0f, 1.0f};
    std::vector<int32_t> vocalSounds;
    uint16_t arcStyle[9] = {};
    uint16_t arcSpread = 40, arcMinHeight = 5, arcLift = 20, arcBranches = 3;
    int16_t probeHeights[2] = {150, 50};  // the forward probe runs at the first less the second
    int16_t probeDistance = 60;
    int16_t landingSounds[2] = {0, 0};  // soft, hard
    // The rate she follows the stick at when a mode names none (4096ths of
    // a turn a frame).
    int16_t defaultTurnRate = 120;
    // Launch records of jump kinds 1 to 26: kind k launches (0, 20 + k, 40),
    // its alternate (0, 10 + k, 30).
    bool launchRecords = true;
    // The tuning curve, and the one markup rule of the kit: markup of kinds
    // ledge or crossing within ruleReach of her (the nearest-markup slot and
    // the swimming slot).
    std::vector<float> curve = {0.0f, 0.25f, 0.5f, 1.0f};
    bool markupRule = true;
    float ruleReach = 150.0f;
    // Her place in the world: what she presses on the ground with (a third
    // of it), the depths bounding the water bands, the slide band.
    float groundPressWeight = 20.0f;
    int16_t waterBands[4] = {40, 100, 160, 240};
    int16_t slideBandAngle = 30;
    // The wall rings: the first at ringLevelCount heights from ringLevels[0]
    // above her root to ringLevels[1] above her feet, its rays
    // firstRingLength long, walls nearer than wallRadius; the second at
    // footprintRingRadius about her, her footprint reachOutDistance, steps
    // up to stepHeight; pushed out at wallPushSpeed a frame.
    int16_t ringCounts[2] = {8, 8};  // first, second
    float firstRingLength = 120.0f;
    float wallRadius = 60.0f;
    float ringLevels[2] = {0.0f, 200.0f};
    int16_t ringLevelCount = 2;
    uint8_t ringSnapBits = 0;
    float footprintRingRadius = 60.0f;
    float reachOutDistance = 50.0f;
    float stepHeight = 30.0f;
    float wallPushSpeed = 10.0f;
    // Head look: targets within lookRange, seen past lookMargin, inside the
    // cone (degrees across and up).
    uint16_t lookRange = 1000;
    int16_t lookMargin = 300;
    int16_t lookCone[2] = {80, 45};
    // The lean's side shift.
    float leanSide[3] = {0.1f, 10.0f, 0.5f};  // rate, threshold, gain
    int16_t climbStep = 50;
    uint8_t stickAxes[2] = {0, 1};  // pairs 0-1 and 2-3
    // The trail: its weights' decay times (s), its span and step.
    float trailDecay[2] = {1.0f, 1.0f};
    float trailSpan = 1.0f;
    float trailStep = 0.1f;
    // Targets: the categories' configurations, the eye's height above her
    // feet, whether the icon table (a ring of 48 by 48 as icons 16 and 17)
    // is written.
    std::vector<PlayerKitTargetConfig> targetConfigs = {PLAYERKIT_AimTargets()};
    float eyeHeight = 250.0f;
    bool icons = true;
    int16_t iconMargins[2] = {16, 16};
    // The weapons' aim blocks (slot 0 and others, 3, 1, 2) and the reserve
    // by ammunition type: its start and its most.
    PlayerAimBlock aimBlocks[4] = {
        {{1.0f, 10.0f, 0.0f, 120.0f, 0.5f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f}},
        {{1.0f, 20.0f, 0.0f, 120.0f, 0.5f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f}},
        {{1.0f, 6.0f, 0.0f, 120.0f, 0.5f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f}},
        {{1.0f, 4.0f, 0.0f, 120.0f, 0.5f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f}},
    };
    PlayerAmmoTable reserveStarts{{20, 40, 60, 8, 0, 0, 0, 0, 0}};
    PlayerAmmoTable reserveMaxima{{60, 200, 300, 40, 10, 10, 10, 10, 10}};
    // Frames the aim is held after a fire press; how long a kind-3 item
    // stays in use.
    uint8_t aimHoldTime = 0;
    float kind3UseTime = 30.0f;
    // Slow time: the phase's scale, the armed focus's scale, the frames of
    // the armed ramp and of the phase, and of the ramps back after the
    // armed stage and after the phase.
    float slowScale = 0.25f;
    float focusScale = 0.5f;
    uint16_t slowRampFrames = 10;
    uint16_t slowPhaseFrames = 60;
    uint16_t focusMarkEndFrames = 30;
    uint16_t focusEndFrames = 45;
    // The camera's projection and follow distances in the phase (0: the
    // camera is left alone).
    float phaseProjection = 0.0f;
    uint16_t phaseDistance = 0;
    // Not negative: the phase frames her and her target with its own camera.
    int32_t framingCamera = 0;
    // The aim stick's flick: frames it stays pending, the deflection that
    // stores it and the one that switches a pending flick, the sound of a
    // switch, and whether it works while the aim is only armed.
    float flickTime = 10.0f;
    float flickLength = 0.5f;
    float hardFlickLength = 0.9f;
    int32_t flickSound = 0;
    uint8_t flickWhileArmed = 0;
    // Frames the reticle takes to fade in and out as the aim begins and
    // ends (the aim record's counts A and B).
    uint8_t aimFadeFrames[2] = {0, 0};
    // The grab tool's target marker: frames before the first and between
    // markers.
    float toolMarkerDelays[2] = {0.0f, 0.0f};
    // Her pickup animations by tuning index: standing, crouched, high,
    // under water (-1 none).
    int16_t pickUpAnims[4] = {-1, -1, -1, -1};
    // What her senses offer her as a pickup: nearer than the reach
    // horizontally, its height above her strictly between low and high (a
    // reach of 0 offers nothing).
    int16_t pickupReach[3] = {0, 0, 0};
    // Her reach records by markup kind; a kind without one is out of her
    // reach.
    std::vector<PlayerKitMarkupReach> markupReach;
    // What her action buttons can start, in order (none: no list); their
    // selectors are written null.
    std::vector<InteractionActionRecord> interactionRecords;
    // Swimming: full air, the frames a refill from empty takes, a drowning
    // hit (percent of her most health) and the frames between hits; the
    // rise speed and its extra while rising; the pull of the current at the
    // surface and below; the share of the wanted change the swim push takes
    // a frame; the momentum kept on surfacing (4096ths); the probe above her.
    int16_t air[4] = {600, 90, 10, 60};
    float riseSpeeds[2] = {2.0f, 3.0f};
    float currentFactors[2] = {0.5f, 1.0f};
    float propulsionGain = 0.25f;
    int16_t surfaceMomentum = 400;
    int16_t probeAbove = 200;
    // The highest ledge she reaches from the water, above her reference
    // point, and where she comes out of the climb: across and up from it.
    int16_t waterLedgeReach = 150;
    // The depth at which a diver rising from below surfaces.
    int16_t surfacingDepth = -60;
    int16_t climbOut[2] = {30, 0};
    PlayerKitSwimTuning swim;
    // The presets of the rope and of the grapple line (-1 the defaults).
    int8_t ropePresetIndices[2] = {-1, -1};
    KitRopeTuning rope;
    // The pole: its roles' animations in the order of their fields
    // (swing, idle, side swing, swing against, half turn, quarter turn,
    // catch, first flip, further flips, side swing turning, let-go,
    // assisted catch; 0 none), the square catch's angle (degrees), the
    // reach of a pole end that forbids flips, the five window tables
    // (swing press, swing release, first flip press, first to second flip,
    // second flip press; an empty one is left unwritten) and the
    // thresholds each of the swing's eight bands starts from.
    int16_t poleAnims[12] = {};
    float poleSquareAngle = 30.0f;
    float poleEndReach = 50.0f;
    std::vector<FrameWindow> poleWindows[5];
    std::vector<float> poleBandThresholds;
    // Hauling on the grapple line: the rope's rest length, its pull-in speed
    // beyond twice that and its force limit; the object id of her own
    // turret (0 none) and of the shots that push on from it.
    float haulRope[3] = {100.0f, 10.0f, 2000.0f};
    int16_t ownDevice = 0;
    int16_t turretShot = 0;
};

// Her stick on the ground: the processor leaves its heading as the camera
// turns it (mode 3), so the stick's world heading is the heading she runs
// toward. Its axes, were a state to classify with it, are her own: forward
// (frame axis B), then right (A).
PlayerStickPreset PLAYERKIT_GroundStickPreset();

// The pole's part of the tuning (its animations, angles, window tables and
// bands) into the block at `block`, over what is there.
void PLAYERKIT_PutPoleTuning(SectionBuilder& b, uint32_t block, const PlayerKitTuning& tuning);
// Lays the tuning block out; answers its offset.
uint32_t PLAYERKIT_PutTuning(SectionBuilder& b, const PlayerKitTuning& tuning);
// The segment the tuning names for each of its segment fields.
int32_t PLAYERKIT_SegmentOf(uint32_t tuningOffset);

// The heroine (or a costume of hers) as an object: her humanoid model, her
// tuning, flagged one of the player's objects.
ObjectDesc PLAYERKIT_Object(const std::string& name, int32_t id, const PlayerKitTuning& tuning = {});

// `count` animations on her object, ids from firstAnimId, each with an
// animation row of its own playing it in its mode and blending in over
// blendFrames; returns the first row.
int16_t PLAYERKIT_AddAnimationRows(ObjectDesc* object, int16_t firstAnimId, const AnimBlockDesc* blocks,
                                   const uint8_t* modes, int16_t count, uint8_t blendFrames);

// Her skeleton as her death ragdoll reads it: 109 segments standing at the
// origin (z up), the ragdoll's segments placed as a humanoid's (hips, spine,
// neck, arms to the hands, legs to the toes) and every other segment on the
// root. Offsets are from each segment's parent.
std::vector<ModelSegment> PLAYERKIT_DeathSkeleton();
