#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/vector.h"
#include "player/player_camera.h"
#include "player/player_anim.h"
#include "player/player_data.h"
#include "player/player_utility.h"
#include "player/reach_slots.h"
#include "world/instance/instance.h"
#include "world/statemachine/state_machine.h"

// The heroine's object: the per-class data of her instance. PlayerObject is
// the owner record of her state machine (the context its states run in) and
// carries PlayerData, her whole state. One player lives at a time; gPlayer
// points at the PlayerData of the live one.

struct AimRecord;
struct InterpoBlend;
struct LeanController;
struct LimbTargetController;
struct ObstacleRecord;
struct ReachController;
struct MarkupLink;
class TargetRecord;
struct ObjectData;
struct RigidBody;
struct PlayerObject;
struct InteractionActionRecord;
struct MeleeMoveRecord;

// What the player is busy with: the instance it refers to and a value it
// holds for it (asked through query 320 of that instance).
struct PlayerInteraction {
    InstanceRef target;
    int16_t value;
};

// The water surface height while she is in no water.
constexpr float kPlayerNoWater = -16384000.0f;

// The mark point's z while no mark is set: the lowest float.
constexpr float kPlayerMarkUnset = -3.4028235e38f;

constexpr int32_t kPlayerStateTimers = 22;
constexpr int32_t kPlayerEquipmentSlotCount = 40;
constexpr int32_t kPlayerTrailLength = 30;

// Her status word (contactFlags).
constexpr uint32_t PLAYERSTATUS_KEEP_CONTACTS = 0x100;
constexpr uint32_t PLAYERSTATUS_HELD_ITEM = 0x800;
constexpr uint32_t PLAYERSTATUS_DEAD = 0x8000;
constexpr uint32_t PLAYERSTATUS_IN_WATER = 0x40000;
constexpr uint32_t PLAYERSTATUS_SCRIPTED = 0x80000;
constexpr uint32_t PLAYERSTATUS_DANGER = 0x2000000;
constexpr uint32_t PLAYERSTATUS_FROZEN = 0x40000000;
// Her frame-flags word (touchFlags).
constexpr uint32_t PLAYERTOUCH_NO_LOST_GROUND = 0x2;
constexpr uint32_t PLAYERTOUCH_KNOCKDOWN = 0x4;
constexpr uint32_t PLAYERTOUCH_LOOK_TARGET = 0x10;
constexpr uint32_t PLAYERTOUCH_DANGER_NEAR = 0x20;
constexpr uint32_t PLAYERTOUCH_NOTICE = 0x40;
constexpr uint32_t PLAYERTOUCH_FACE_GROUP = 0x80;
constexpr uint32_t PLAYERTOUCH_FRAME = 0x400;
constexpr uint32_t PLAYERTOUCH_ANIM_FLAG = 0x1000;
// Cleared after every move.
constexpr uint32_t PLAYERTOUCH_AFTER_MOVE = 0x1 | 0x2 | 0x100 | 0x4000 | 0x8000 | 0x10000 | 0x20000;

// The body she holds by a point (the push, pull and roll states set it): the
// point and direction in the body's frame.
struct PlayerHeldBody {
    RigidBody* body;
    Vector localPoint;
    Vector localDirection;
};

// An equipment group the weapon keys step through: eight slot numbers (-1
// an empty place) and the cursor into them.
struct PlayerEquipmentGroup {
    int8_t slots[8];
    int32_t cursor;
};
constexpr int32_t kPlayerEquipmentGroupCount = 5;
constexpr int32_t kPlayerAmmoTypeCount = 9;

// The timed focus: time slows around a marked target.
struct PlayerFocus {
    int32_t state;        // -1 at start
    float value;
    float savedScale;     // the eased time scale when the last ramp began
    float endScale;       // where the ramp ends
    float remaining;      // frames of the ramp left, and its whole length
    float total;
    int64_t startTime;    // milliseconds
    uint8_t ending;
    InstanceRef target;
    int32_t word;
    // The camera's projection and follow distances when the phase began:
    // the phase glides away from them and back.
    float savedProjection;
    float savedDistance;
};

// The record of her whole state. Fields carry the names the player's states
// use; groups owned by other parts of the player are named where they live.
struct PlayerData : PlayerAnimWords {
    PlayerData() = default;
    // Builds the owner's two machine queues, then this record's defaults
    // (no manual target, no references, an empty input-action queue) over
    // a record of zeros.
    explicit PlayerData(PlayerObject* object);
    // Frees the input-action queue and releases the references.
    ~PlayerData();
    PlayerData(const PlayerData&) = default;
    PlayerData& operator=(const PlayerData&) = default;

    // Carrier smoothing: a spring that lets the drawn body follow her height
    // on moving carriers.
    float carrierPreviousHeight;
    float carrierSpringHeight;
    float carrierSpringVelocity;
    float carrierOffset;  // the last height offset handed out
    uint8_t carrierSmoothing;  // the spring runs
    uint32_t carrierSmoothingOff;  // bit 0x2: level code switched it off
    uint8_t carrierSupport;    // kept by the ground correction
    uint8_t carrierNoSmoothing;

    // Set while paused by menus that changed the weapon or the equipment;
    // the resume then refreshes them. The pause clears both.
    uint8_t resumeWeaponMode;
    uint8_t resumeEquipment;
    uint8_t screenEffect;            // while set, the frame applies the general data's object blur
    Instance* heldInstance;          // cleared when that instance is removed
    PlayerInteraction* interaction;  // or null
    float facing;                    // written with the player instance's rotation
    float heading;
    // While set, the player's rotation is taken from her root matrix each
    // time her matrices are recomputed.
    int32_t rotationFollowsRoot;
    InstanceRef currentTarget;
    InstanceRef previousTarget;
    const void* markupTarget;  // the markup link she holds, or null
    // The carrier she rides (the instance she stands on) and her riding
    // time: while it is above 0 the carrier does not knock her back.
    Instance* carrier = nullptr;
    float ridingTime = 0.0f;
    // What level code reads and writes of her: two state words whose bits it
    // tests, a mark point (unset while its z is kPlayerMarkUnset), a byte and
    // a word of the aim code.
    uint32_t stateWords[2];
    Vector markPoint{0.0f, 0.0f, kPlayerMarkUnset};
    uint8_t levelByte;
    int32_t aimWord;
    PlayerCameraData camera;  // what the camera reads of her
    // The water she is in (null: none), its surface height
    // (kPlayerNoWater while she is in none) and the ground height stored
    // under her.
    const void* waterVolume = nullptr;
    float waterSurfaceHeight = kPlayerNoWater;
    float groundHeight = 0.0f;
    // The grapple: the instance she aimed it at, whose sub-instance carries
    // the line's two ends; the line's colour (her tuning, alpha ignored).
    InstanceRef grappleTarget{};
    InstanceRef grappleSubInstance{};
    uint32_t grappleColour = 0x00806040;

    // Her object and the animation of her states.
    ObjectData* object;
    int32_t animFrame;        // the owner's animation frame, mirrored each step
    uint32_t animFrameFlags;  // its frame flags, plus PLAYERTOUCH_ANIM_FLAG while the component has 0x20
    int32_t lastAnim;         // the tuning index the current state last started

    uint32_t contactFlags;  // the status word: PLAYERSTATUS_*
    int32_t jumpKind;
    uint8_t transitionLatch;  // the hold byte: cleared by every state construction
    int32_t weaponState;
    int32_t controlMode;
    float turnRate;
    float turnTarget;
    float turnResidual;

    Vector frameMotion;  // position − previous position − push, this frame
    Vector clearedVector;
    Matrix facingMatrix;  // her heading about z, her position as translation
    float timeScale;      // her frame time is the game's times this
    uint32_t touchFlags;  // the frame-flags word: PLAYERTOUCH_*
    float hangMinCross;   // the slide limit: a cosine
    float speedRatio;     // tuning speed A / B × 4096
    float scale;          // 4096
    float scaleValue;     // the tuning's 16-bit value as a float

    // Health.
    float health;
    float damageCounter;  // 0 after a reset, lowered by every amount applied
    float hurtTimer;      // frames; while it runs weaker hits are refused
    int32_t hurtKind;     // the last damage type
    Instance* attacker;   // the last attacker
    int32_t healAmount;   // the heal still to give over healTime
    float healTime;
    int32_t hitCounter;
    const void* attackRecord;  // the current attack record, or null
    int32_t attackWord;        // kept beside it (query 99)
    Instance* pendingHitTarget;
    uint8_t grabGuard;  // while set, hits from grabGuardInstance are refused
    Instance* grabGuardInstance;

    // Countdown timers, in frames, in the order they run down.
    float stateTimer;
    float statusTimer;
    float hitTimer;  // short timer A
    float flightTimeLeft;  // the notice timer
    float weaponPhaseTime;  // the rate timer, with the overshoot it carries
    float weaponPhaseOvershoot;
    float grabCooldown;  // short timer B
    float shortTimerC;
    float itemUseTime;  // the signed timer: -1 when it has run out
    float shortTimerD;
    float shortTimerE;
    float blendTimer;
    float weaponTimerA;
    float weaponHoldTimer;
    float weaponTimerB;
    float specialAimTimer;
    float furtherTimers[2];
    float vocalCooldown;
    // Timer n posts 0x100025 with n when it runs out. Timer 11 is also the
    // held action value and 12 to 15 the pole vector.
    union {
        float stateTimers[kPlayerStateTimers];
        struct {
            float spareTimers[11];
            float heldActionValue;
            uint32_t poleVector[4];
        };
    };
    float lastTimer;

    StateMessageQueue inputQueue;  // the input actions of this frame

    // Equipment: each slot's first and second object (player/equipment/).
    InstanceRef equipSlots[kPlayerEquipmentSlotCount][2];
    int8_t heldSlot;
    int8_t weaponSlot;
    int8_t itemSlot;
    int8_t activeItemSlot;
    int8_t nextEquipment;
    int8_t slot3Variant;
    int8_t hudSlot;
    int8_t targetingMode;
    int8_t aimMode;
    uint32_t fadeWord;  // bit 0 fade runs, bit 1 the held item fades
    float fadeRate;
    float fadeValue;
    float fadeAcceleration;
    float fadeLimit;
    int32_t heldItemHand;  // 0 none, 1 and 2: the hand segments at +480 and +496
    // Weapons: the groups the weapon keys step through, the control flags
    // (PLAYERCTRL_*) shared with the rest of her, the reserve by ammunition
    // type, the two weapon-kind bytes of the current slot's weapon, the
    // pending weapon switch and the pickup prompt (bit 0x80).
    PlayerEquipmentGroup groups[kPlayerEquipmentGroupCount];
    uint32_t controlFlags;
    uint16_t ammoReserve[kPlayerAmmoTypeCount];
    uint8_t weaponsAllowed;
    uint8_t holdByteA;  // the weapon's flag 0x8000000
    uint8_t holdByteB;  // its flag 0x4000000
    uint8_t weaponSwitchRequest;  // a weapon change while the selector is held; the selector clears it
    uint8_t forcedDraw;  // a level event put an item in her hand: only level events draw and holster then
    uint32_t promptFlags;
    AimRecord* aimController;
    // The weapon machine: a fire press kept until weapons may be used again,
    // the aim idle and stick-flick timers, the object a grab-tool shot
    // hooked (grabToolTarget, below) and the delay before a queued grab-tool
    // use.
    uint8_t fireQueued = 0;
    // The interaction action under way (player/states/interaction_actions.h):
    // its record (null: none), how a contact delivers it (0 normally, 1 the
    // contact is not the target, 2 never), whether it was delivered, the
    // strike target's counted handle, the serial of her attacks, her melee
    // move, and what she struck last (the object, where, its segment, and
    // whether the touched body is the object's).
    const InteractionActionRecord* interactBlock = nullptr;
    int32_t actionHitMode = 0;
    uint8_t carryTaken = 0;
    HandleRef strikeTarget{};
    int32_t attackSerial = 0;
    const MeleeMoveRecord* meleeMove = nullptr;
    Instance* contactObject = nullptr;
    Vector contactPoint{};
    int32_t contactSegment = 0;
    uint8_t contactBody = 0;
    float aimIdleTimer = 0.0f;
    float flickTimer = -1.0f;
    Vector flickDirection{};  // the stored flick, in the ground plane
    // The grab tool's target marker: the countdown to the next marker and
    // the candidate it counts for.
    float toolMarkerTimer = 0.0f;
    InstanceRef toolMarkerTarget{};
    float toolShotDelay = 0.0f;
    // Aiming (player/targets/aim_point.h): the manual target's validity, the
    // held special-aim target, the held-target countdown (while 0 or more the
    // manual target is the aim target), her aim point and heading, what the
    // crosshair probe hit, the head's look heading, the weapon idle's close
    // limit, the interaction range, the target a state keeps out of the
    // flash markers, and the timed focus.
    uint8_t manualTargetValid;
    const void* manualTargetPoint;  // the point record the manual target was given
    uint8_t specialAimByte;
    HandleRef lockRecord;
    float manualTargetTime;
    Vector manualAimPoint;
    float aimHeading;
    uint8_t headingFromPoint;
    InstanceRef crosshairInstance;
    float crosshairDistance;
    float lookHeading;
    float lookHeadingWanted;
    float closeLimit;
    float interactionRange;
    TargetRecord* markedTarget;
    PlayerFocus focus;

    // Targets and markup.
    uint16_t manualTargetHandle;
    InstanceRef targetRefs[2];  // the second is the interactions' grab reference
    MarkupLink* markupLink;     // the current markup link, or null
    float markupLinkParam;      // its stored parameter
    uint8_t markupReach;
    Vector markupPoint;         // the point a grab stored on it
    // The markup target she is attached to (markupTarget names its link).
    float markupTargetParam;
    Vector markupTargetPoint;
    float markupTargetAngle;
    Vector holdPoint;
    Vector markupTargetNormal;
    Vector markupTargetDirection;
    int32_t markupTargetState;
    uint8_t surfaceUnder;  // surface kinds under and ahead of the hold point
    uint8_t surfaceAhead;
    ReachSlot interactionSlots[kReachSlotCount];  // the reach slots (player/reach_slots.h)
    uint32_t interactionMask;
    uint32_t interactionBlocked;

    // Made by her set-up.
    InterpoBlend* blend = nullptr;
    // What the blend controller reads and writes of her: the probe
    // permissions its records hand out (A, B, C), the keyed value of its
    // level events, the wall probe's obstacle record, her lean, the point
    // turn mode 4 turns to, the facing turn, the obstacle's side pair and
    // bytes, her swim pitch and flags (written by the swim states), the
    // ground-contact normal, the markup-change counter and its stamp, and
    // the lean flag of the bone controllers.
    uint8_t probePermission[3] = {0, 1, 1};
    int32_t keyedValue = 0;
    const ObstacleRecord* obstacleRecord = nullptr;
    float leanValue = 0.0f;
    Vector aimPoint{};
    Vector turnPoint{};
    float facingTurnStart = 0.0f;
    float facingTurnTarget = 0.0f;
    uint8_t facingTurnActive = 0;
    int32_t obstacleSide[2] = {0, 0};
    uint8_t nearLedgeFound = 0;
    uint8_t obstacleLeanOn = 0;
    uint8_t obstacleReachedOut = 0;
    uint8_t ledgeOffer2 = 0;
    uint8_t ledgeOffer6 = 0;
    float swimPitch = 0.0f;
    uint32_t swimFlags = 0;
    Vector groundNormal{0.0f, 0.0f, 1.0f, 0.0f};
    int32_t markupChangeCounter = 0;
    int32_t markupChangeStamp = 0;
    int32_t leanFlag = 0;
    // Her animation layers and idles.
    PlayerAnimLayers animLayers;

    // Sound.
    uint8_t pendingSound;
    uint8_t soundCompanion;
    int32_t vocalCounter;
    uint8_t vocalByte;
    uint8_t vocalMute;
    int32_t lastVocal;

    // What the level and the world tell her.
    uint8_t lookTurn;  // the look heading turns toward its target
    Vector lookTargetPoint;
    float lookTargetValues[2];
    Vector rememberedSpot;
    float rememberedHeading;
    int32_t counterValue;  // raised and lowered by 0x100006a
    int32_t counterState;
    int32_t checkpointWords[3];
    int32_t checkpointRecord[6];
    int32_t stateCounter;
    uint8_t stateFlagBytes[3];
    // Her restart point, which query 87 answers and the saved game's header
    // keeps as it stands (24 bytes): the unit's name and the intro id of her
    // checkpoint there.
    alignas(4) char lastUnit[20];
    int32_t checkpointIntro;
    float air;

    // Movement.
    Vector launchVelocity;  // the velocity a fall or launch starts with
    uint8_t inFlight;
    uint8_t catchByte;
    int32_t ledgeWord;
    float fallStartHeight;
    uint8_t fallWatch;
    uint8_t fallSoundPending;
    float waterSurfaceOffset;
    float waterValue;
    PlayerHeldBody heldBody;
    InstanceRef trackedTarget;  // a carrier she follows
    InstanceRef hangInstance;   // the instance she hangs from
    uint8_t runEffortFlag;
    uint8_t runEffortPrevious;
    uint32_t runEffortTime;  // tracker milliseconds of the last fast move
    float effortCounter;
    uint8_t knockByte;
    int32_t knockTime;
    int32_t clearTime;
    Vector jumpStartPoint;
    Vector takeoffPoint;
    Vector takeoffEndPoint;
    Vector grabPoint;
    Vector hangPoint;

    // The trail of recent positions, newest at trailIndex.
    Vector trail[kPlayerTrailLength];
    int32_t trailIndex;
    float trailWeights[2];

    uint32_t eventFlags;  // per-frame event flags
    uint32_t actionFlags = 0;  // the second event word (the rope push sets it)
    uint8_t surfaceKind = 0;   // what her footsteps and hands sound on, kept by PLAYER_GetSurfaceKind
    uint32_t situationFlags = 0;  // per frame: 1 on a rope, 0x20 in water, 0x40 status 0x4000000
    int32_t interactionKind = 0;  // the kind of the interaction under way
    int32_t statePhase = 0;       // the phase the current state is in
    // What her ground states and their variants keep (player/states/): the
    // permissions they hand out (weapons, the second weapon byte, weapon
    // input, the first-person view), the edge bytes the blend controller's
    // edge watch sets, the argument a state was entered with, the heading
    // to put back, the targeted combo's leap and strike bytes, her attack
    // serial, the holder of the strike target, the flight of a leap and its
    // aim, the state's own vector and scalar, the slide's values, the
    // turn-around's carrier and flag, the movement profile, the aim
    // segment, the pose scale and the idle record in use.
    uint8_t weaponsAllowedB = 0;
    uint8_t weaponInputAllowed = 0;
    uint8_t viewAllowed = 0;
    uint8_t edgeJumpReady = 0;
    uint8_t edgeDropReady = 0;
    uint8_t leapAtTarget = 0;
    uint8_t targetedMoveFlag = 0;
    uint8_t stateFlag = 0;
    uint8_t slideActive = 0;
    uintptr_t stateValue = 0;
    float savedHeading = 0.0f;
    float flightTime = 0.0f;
    float grabHeading = 0.0f;
    Matrix grabRotation = MATH_IdentityMatrix;
    Vector stateVector{};
    float stateScalar = 0.0f;
    float airLean = 0.0f;
    float airTime = 0.0f;
    Vector surfaceNormal{0.0f, 0.0f, 1.0f, 0.0f};
    Vector defaultNormal{0.0f, 0.0f, 1.0f, 0.0f};
    float slideFallSpeed = 0.0f;
    int32_t slideContactCount = 0;
    Vector slidePushVector{};
    Instance* turnCarrier = nullptr;
    uint32_t grabKind = 0;
    const void* moveProfile = nullptr;
    const void* activeMoveProfile = nullptr;
    int32_t aimSegment = 0;
    float poseScale = 0.0f;
    float landCarryValue = 0.0f;
    float landCarryWeight = 0.0f;
    const void* idleRecord = nullptr;
    int32_t turnSide = 0;  // the slide's facing: 0 downhill, else the side of a half turn
    // The message filter's: the hurt flash, the impact id that last played
    // its sound this frame, the grab tool's object and its reach.
    int8_t hurtFlash = 0;
    int32_t lastImpactId = 0;
    Instance* toolObject = nullptr;
    float toolReach = 0.0f;
    uint8_t interactionLock = 0;  // bit 7: no interaction may start
    float proximityScore;  // of the markup near her
    // The push the physics hands her instance this frame.
    Vector externalPush;

    // Her stick, as her control mode reads it.
    float stickMagnitude;
    float stickScreenAngle;
    float stickRelAngle;
    float stickHeading;

    // Her kinematics: her velocity, the push velocity topping up a frame's displacement
    // and its decay, the normal the collision offset is corrected along;
    // her steering (the heading put back when a following mode is left, the
    // object mode 3 faces (mode 4's point is turnPoint, its z mode 5's
    // heading), the swim pitch rotation and speed, the reference segment's
    // choice while she swims with the stick); the markup target she last let
    // go of (link, edge or parameter word, local state, -1 none); the object
    // her grab tool holds and the control flag word.
    // Handed to the motion code (and on by the water probe); kept when a
    // grab fails in mid-air.
    Vector velocity{};
    Vector pushVelocity{};
    float pushDecay = 0.0f;
    Vector contactNormal{};
    float baseHeading = 0.0f;
    InstanceRef faceObject{};
    Vector pitchRotation{};
    float pitchSpeed = 0.0f;
    int32_t waterSteering = 0;
    MarkupLink* prevMarkupLink = nullptr;
    int32_t prevMarkupEdge = 0;
    int32_t prevMarkupState = -1;
    InstanceRef grabToolTarget{};
    // Her carrier's motion over its last frame (world units; the ground
    // probe, her carrier follow step and the hang re-anchoring keep it), her
    // placement in its frame, and the carrier's segment that placement is in.
    Vector carrierMotion{};
    Matrix carrierPlacement = MATH_IdentityMatrix;
    uint8_t carrierSegment = 0;
    // Her place in the world (player/world/, player/look/). The carrier she
    // left last; carrierSupport above is set while the ground probe's delta
    // holds her on the ground.
    Instance* previousCarrier = nullptr;
    // What the corrections after her move keep: the proxy's push of this
    // frame, the probe value and side words A and B the wall probe reads
    // and the deep-water byte (the velocity the water probe hands on is
    // velocity above).
    Vector proxyCorrection{};
    int16_t probeValue = 0;
    int16_t sideWords[2] = {0, 0};
    uint8_t deepWater = 0;
    // The wall probe: its two ring switches; the two blocking bytes no
    // blend record sets (the records' two are probePermission A and B); and
    // what it publishes: the wall normal, the contact point, the push of
    // this frame and the previous one, the largest facing, the resting
    // position and the terrain-marker byte of the chosen record.
    uint8_t firstRingOn = 0;
    uint8_t secondRingOn = 0;
    uint8_t wallBlocks[2] = {0, 0};
    Vector wallNormal{};
    Vector wallContact{};
    Vector wallPush{};
    float wallFacing = 0.0f;
    Vector restingPosition{};
    uint8_t obstacleTerrainMarker = 0;
    // Whether she has been in water since she last stood out of it.
    uint8_t wasInWater = 0;
    // Where her ground probe last found her standing, once it has: where a
    // fall below the world puts her back when it does not end her.
    Vector lastStood{};
    uint8_t hasStood = 0;
    // The look target's timer (the point, radius and hold time are
    // lookTargetPoint and lookTargetValues).
    float lookTimer = 0.0f;
    // The trail's output and the game time of the last still recording.
    Vector trailOutput{};
    int32_t trailStillTime = 0;
    // Her look-at controllers: two reach controllers (the limbs that find
    // ground), two limb-target controllers and the lean controller.
    ReachController* reachControllers[2] = {nullptr, nullptr};
    LimbTargetController* limbTargetControllers[2] = {nullptr, nullptr};
    LeanController* leanController = nullptr;
    // Her markup slots beyond the markup target (markupTarget): the path
    // markup she follows (grabKind is its one kind bit, grabPoint its point,
    // grabEdgeParam the parameter along it, grabSegment its edge) and the one
    // she followed before; the parameter the previous target was let go at;
    // the hold mode the quadrant states set; the proximity search's pick
    // (instance, markup, score in proximityScore); the two-entry history of
    // the previous target with its write slot and change counter.
    MarkupLink* grabMarkup = nullptr;
    float grabEdgeParam = 0.0f;
    float grabPathHeading = 0.0f;  // the heading of grabPoint's edge, turned back a quarter
    int32_t grabSegment = 0;
    MarkupLink* prevGrabMarkup = nullptr;
    uint32_t prevGrabKind = 0;
    float prevMarkupParam = 0.0f;
    int32_t holdMode = 0;
    // Her hands' place in her root frame: her root lies this far from the
    // point she holds, turned with her.
    Vector handOffset{};
    InstanceRef proximityInstance{};
    MarkupLink* proximityMarkup = nullptr;
    MarkupLink* targetHistory[2] = {nullptr, nullptr};
    int32_t targetHistorySlot = 0;
    int32_t targetHistoryChanges = 0;
    // Set by the fall while it searches for a grab: the jump sweep then
    // takes back the link just left and drops its time and distance limits.
    uint8_t grabSearch = 0;
    // The heading a jump off a hang or climb takes (jump kinds 21 and 22),
    // stored by the hang states.
    float jumpOffHeading = 0.0f;
    // The jump's target beyond grabMarkup and grabPoint: the grab point's
    // motion per frame, whether it moves at all, the instance it belongs to,
    // how high she meets it (0 to 3, the hang states choose their entry by
    // it) and the grip prompt the hang shows.
    Vector grabPointVelocity{};
    uint8_t grabTargetMoving = 0;
    InstanceRef grabRope{};
    int32_t grabClass = 0;
    int32_t gripPrompt = 0;
    // The contact scan: set, the prompts of contacts without a grab marker
    // stay off; the instance her interaction found and the intro id it is
    // found again by each frame.
    uint8_t promptOff = 0;
    Instance* interactionInstance = nullptr;
    int32_t interactionIntroId = 0;
    // The flight's own: whether the jump was cut short, the time since the
    // last jump press could rebound, and a jump press kept for the landing.
    uint8_t jumpCutApplied = 0;
    float rebounceTimer = 0.0f;
    float jumpBuffered = 0.0f;
    // While she pulls herself onto a ledge (1) or climbs (the climb states'
    // phase); and her body's offset from her hands on the ledge she holds.
    int32_t climbPhase = 0;
    Vector hangBodyOffset{};
    // Her weapons' shots: where the line she aims along begins (weapons
    // whose data asks for it fire from there), and where her last bullet
    // ended.
    Vector weaponAimOrigin{};
    Vector lastShotPoint{};
    // Where the barrel of the turret she mans points: its shot's end.
    Vector turretAimPoint{};
    // The landing the ground probe found came after a long time in the air.
    uint8_t longAirLanding = 0;
    // The stick magnitude above which a landing carries her run on.
    float runThreshold = 0.0f;
    // Set while she climbs a wall, a vertical climb or hangs by her grip:
    // what she touches is drawn as contact.
    uint8_t drawContactFlag = 0;
    // Swimming (player/swim_motion.h): the water flag word (medium, current,
    // swim phase, a fast stroke asked for), the signal bits her stroke
    // animations raise, her stroke speed along her pitch easing toward its
    // target at its rate, the wave height applied last, whether she rises to
    // the surface, and the value the fast stroke's animation reads.
    uint32_t waterFlags = 0;
    uint32_t animSignals = 0;
    float swimSpeed = 0.0f;
    float swimSpeedTarget = 0.0f;
    float swimSpeedRate = 0.0f;
    float waveOffset = 0.0f;
    uint8_t riseToSurface = 0;
    float strokeValue = 0.0f;
    // What she is able to do: 0x2 she swims (water she cannot swim in kills
    // her).
    uint32_t abilityFlags = 0x2;
    // The frames a timed object interaction lasts (its record's timer + 6).
    float interactTimer = 0.0f;
    // The point a level script walks her to.
    Vector scriptMoveTarget{};
    // The rope or grapple line she hangs from.
    InstanceRef ropeInstance{};
    // Being hurt (player/states/damage_states.h): the attack hold's phase
    // list, the entry of its phase and the phase (from 1), its list index,
    // its phase-2 time limit and the attacker's query-1 answer; object
    // events 175 and 176 owed at the next knock-back (176 also at death); the
    // value an attacker's hold hands her while she breaks free or is thrown.
    const Ptr32<AnimEntry>* holdAnimList = nullptr;
    const AnimEntry* holdAnim = nullptr;
    int32_t holdPhase = 0;
    int32_t stateWord = 0;
    int32_t holdTimeout = 0;
    uint32_t holdFlags = 0;
    uint8_t pendingEvent175 = 0;
    uint8_t pendingEvent176 = 0;
    float grabValue = 0.0f;
    // The pole: the difficulty value the catch holds while it waits for the
    // grip key; the stick's reference axes and the pole's ends kept when
    // she leaves a pole, so a held direction means the same on the next.
    float catchDifficultyValue = 0.0f;
    Vector poleStickRef[2]{};
    Vector poleEnds[2]{};
    // Set, leaving the carried-object state keeps the marked target; the
    // answer she gives an attacker's reaction during a paired animation.
    uint8_t keepTargetMark = 0;
    uint8_t attackAnswer = 0;
};

// The owner record of her state machine: the machine's context, then the
// words its owner keeps, then her data.
struct PlayerObject : StateContext {
    PlayerObject()
        : StateContext(), ownerWords(), animRequestRow(), animRequestData(), grabPhase(), data(this) {}

    // Cleared when the machine is attached. The first keeps the status word
    // while a script holds her; the third, fourth and sixth name the
    // animation the current state last started: its tuning index, entry and
    // animation number.
    uint32_t ownerWords[6];
    // The two animation-request words of the owner-animation routines.
    int32_t animRequestRow;
    void* animRequestData;
    int32_t grabPhase;  // 1 while a two-phase grab waits; 0x20000d makes it 2
    PlayerData data;
    Instance* interactionObject = nullptr;  // the object a state works, or null
    int32_t climbWord = 0;  // 1 while she climbs onto a ledge
    int32_t fallEndWord = 0;  // 2 once a fall has ended
    // The states' own flag word (the swim states mark strokes in it) and
    // the phase of her bobbing under the surface (4096ths of a cycle).
    uint32_t stateFlags = 0;
    float bobPhase = 0.0f;
};

// The live player's data; null while there is none.
extern PlayerData* gPlayer;

// The player object of an instance, or null for any other instance.
PlayerObject* PLAYER_GetPlayerObject(const Instance* instance);
