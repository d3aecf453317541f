#pragma once
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

class SectionBuilder;

// Writers of physical objects' data: the data block every family reads
// first, and the entries of an object's event table (an ObjectDesc's
// filledRecords).

// The data block: family id, the 0xB00B mark (or another, to test a bad
// one), the interaction flag word, then the family's own bytes.
struct KitPhysObData {
    int16_t family = 4;
    uint16_t magic = 0xB00B;
    uint16_t interactionFlags = 0;
    std::vector<uint8_t> familyBytes;
};
std::vector<uint8_t> PHYSOBKIT_DataBlock(const KitPhysObData& data);
std::vector<uint8_t> PHYSOBKIT_DataBlock(int16_t family);
// A water volume's placement (intro kind 13; its object's block is a plain
// family-33 block): the block starts with its kind word.
struct KitWaterPlacement {
    int16_t floatingIntro = 0;
    float startLevel = 0.0f;  // > 0 above the bottom, < 0 current-only
    int16_t markerA = 0, markerB = 0;
    float strength = 0.0f, radius = 0.0f;
    int16_t waveAmplitude = 0, wavePeriod = 0;
    float waveLength = 0.0f;
    int16_t noSwim = 0;
    uint16_t flags = 0;  // 1: the current is horizontal
};
std::vector<uint8_t> PHYSOBKIT_WaterPlacement(const KitWaterPlacement& placement);
// An object's interaction record (what query 72 answers the address of):
// her reach, the heights and cone she uses it from, the alignment as she
// works it and the value she posts back. Kind 2 aligns her to the object
// itself; kind 1 stands her the distance in front of it.
struct KitInteraction {
    float reach = 0.0f, low = 0.0f, high = 0.0f, coneDegrees = 0.0f;
    uint8_t useFrame = 0, alignKind = 2;
    int16_t alignDistance = 0;
    float headingOffsetDegrees = 0.0f;
    uint8_t value = 0;
};
// Writes the record at byte `offset` of the data block (the family's bytes
// start at 8), growing the family's bytes to hold it.
void PHYSOBKIT_PutInteraction(KitPhysObData* data, uint32_t offset, const KitInteraction& record);
// Lays the record alone; answers its offset.
uint32_t PHYSOBKIT_PutInteractionRecord(SectionBuilder& b, const KitInteraction& record);
// Lays the block into an object's section; answers its offset (for
// ObjectDesc::dataBlock).
uint32_t PHYSOBKIT_PutDataBlock(SectionBuilder& b, const std::vector<uint8_t>& block);

// A body description (the physics' body settings, 56 bytes) that a data
// block points at.
struct KitBody {
    float bounce = 0.3f, friction = 0.5f, linearDamping = 0.0f, angularDamping = 0.0f;
    float sleepSpeed = 0.0f, sleepSpin = 0.0f;
    int32_t dominance = 0;
    int32_t surface = 0;
    float impactSpeed = 0.0f;
    uint32_t flags = 0;
};
// Lays a body description; answers its offset.
uint32_t PHYSOBKIT_PutBody(SectionBuilder& b, const KitBody& body);
// Lays the block as PHYSOBKIT_PutDataBlock does, with a body description
// behind it for each (slot, body): the block's word at slot points at it.
uint32_t PHYSOBKIT_PutDataBlockWithBodies(SectionBuilder& b, const std::vector<uint8_t>& block,
                                          const std::vector<std::pair<uint32_t, KitBody>>& bodies);

// One event entry: id, kind (0 sound, 1 effect command, 2 typed record),
// sub-code, variant bits, target layer, disabled, delay in frames and the
// payload that follows the 8-byte head (padded to whole words).
struct KitEvent {
    uint8_t id = 0;
    uint8_t kind = 2;
    uint8_t subCode = 0;
    uint8_t variant = 0;
    uint8_t layer = 0;
    bool disabled = false;
    int16_t delay = 0;
    std::vector<uint8_t> payload;
};
std::vector<uint8_t> PHYSOBKIT_EventEntry(const KitEvent& event);
// Every entry in order, ended by the table's end word.
std::vector<uint8_t> PHYSOBKIT_EventTable(const std::vector<KitEvent>& events);

// Animated props (families 6 and 37): the block with its optional fire
// config, animation sets and entries, all laid into the object's section.
struct KitAreaHit {
    uint16_t centre = 0, edge = 0, second = 0, third = 0, radius = 0;
    int16_t push = 0, edgePush = -1, angle = 0;
};
struct KitSetEntry {
    int16_t id = -1;
    uint32_t mask = 0;
    uint8_t nearMissAnim = 255;
    uint8_t anim = 255;
    uint8_t queryValue = 255;
    float threshold = 0.0f;
    float accumulatedThreshold = 0.0f;
    int32_t next = -1;  // index of a set, -1 none
    bool hasAreaHit = false;
    KitAreaHit areaHit;
    std::vector<uint32_t> keys;
};
struct KitAnimSet {
    int16_t id = -1;
    uint16_t flags = 0;
    uint8_t model = 0;
    uint8_t anim = 255;
    // The records the set's interaction words point at, none when absent.
    std::optional<KitInteraction> interactionA, interactionB;
    std::vector<int32_t> parts;
    std::vector<int32_t> entries;  // indices into the entry list
};
struct KitFire {
    int16_t flags = 0;
    float fuel = 0, burnRate = 0, spreadInterval = 0, lowThreshold = 0, damageRate = 0, radius = 0;
};
struct KitAnimatedProp {
    int16_t family = 6;
    uint16_t interactionFlags = 0;
    uint8_t playMode = 1, startAnim = 255, endAnim = 255, triggeredAnim = 255;
    std::vector<uint8_t> indexed;  // at most 8
    int32_t indexedCount = -1;     // -1: the list's size
    float moveFactor = 0.0f;
    bool hasFire = false;
    KitFire fire;
    std::vector<KitAnimSet> sets;
    std::vector<KitSetEntry> entries;
    int32_t baseSet = -1;
    int16_t matrixSegment = 0;
};
uint32_t PHYSOBKIT_PutAnimatedProp(SectionBuilder& b, const KitAnimatedProp& prop);

// Breakables (families 11 and 15): the shared fields, the throwable's and
// the staged object's, with the stage records (8 bytes each: idle, worse,
// break, healed, hurt, refused animations) laid after the block.
struct KitBreakable {
    int16_t family = 15;
    uint32_t hitFilter = 1;
    uint8_t flags = 0;
    uint16_t maxHealth = 100, regenRate = 0;
    uint16_t recoil[3] = {0, 0, 0};
    uint16_t impactDamage = 0;
    uint16_t breakCentre = 0, breakAmount2 = 0, breakAmount3 = 0, breakRadius = 0;
    int16_t breakPush = 0, breakPushAngle = 0;
    // Family 11.
    uint16_t strike[3] = {0, 0, 0};
    uint16_t hoverLift = 0, riseTimeMs = 0, returnTimeMs = 0, bobAmplitude = 0, bobFrequency = 0;
    uint16_t turnRate = 0, turnRadius = 0, mass = 1;
    uint8_t idleAnim = 255, damagedAnim = 255, refusedAnim = 255, breakAnim = 255, flightBreakAnim = 255;
    int8_t hoverSegment = 0;
    // Family 15.
    float wobbleFrequency = 0, wobbleAmplitude = 0, wobbleTurnRate = 0;
    uint8_t stagedFlags = 0, openModel = 0, closedModel = 0, openingAnim = 255, closingAnim = 255;
    std::vector<std::vector<uint8_t>> stages;
    int32_t stageCount = -1;  // -1: the list's size
};
uint32_t PHYSOBKIT_PutBreakable(SectionBuilder& b, const KitBreakable& k);

// Turrets (family 28): the staged breakable's block (its family set to 28)
// followed by the turret's fields.
struct KitTurret {
    KitBreakable base;
    int8_t muzzleSegment = 0, yawSegment = 0, pitchSegment = 0;
    uint8_t firingAnim = 255, windUpAnim = 255, coolDownAnim = 255, turnAnim = 255;
    int16_t turnAnimHold = 0, windUpTime = 0, coolDownTime = 0, shotInterval = 0;
    int32_t damage = 0;
    uint16_t projectileObject = 0;
    int16_t projectileSpeed = 0, projectileRadius = 0, pushStrength = 0, reactionAngle = 0;
    float projectileAccel = 0.0f;
    // Distances, heights, yaw limits in degrees.
    int16_t minDistance = 0, maxDistance = 2000, maxHeight = 1000, minHeight = -1000, minYaw = -180, maxYaw = 180;
    int16_t coneMinRange = 0, coneMaxRange = 2000, coneMaxHeight = 1000, coneMinHeight = -1000, coneMinYaw = -10,
            coneMaxYaw = 10;
    int16_t swayInterval = 0;
    int16_t yawSway[2] = {0, 0}, yawSpeedRange[2] = {0, 0}, yawRate[2] = {50, 50};
    int16_t pitchSway[2] = {0, 0}, pitchSpeedRange[2] = {0, 0}, pitchRate[2] = {50, 50};
    int16_t minPitch = -90, maxPitch = 90;
    uint16_t charge = 100;
    float swayBlend = 0.0f;
    uint8_t flags = 0, mode = 0;
    uint16_t variable = 0;
    bool turnSounds = false;  // both axes name an empty contact-sound list
    // The heroine at the controls: radians a frame per full stick on yaw
    // and pitch.
    float playerYawRate = 0.05f, playerPitchRate = 0.03f;
    KitInteraction interaction;  // 296
};
uint32_t PHYSOBKIT_PutTurret(SectionBuilder& b, const KitTurret& t);

// Thrown props (family 7): the block and its table of 44-byte entries.
struct KitPropEntry {
    int8_t throwAnim = -1, hitAnim = -1;
    float damageFactor = 1.0f, defaultSpeed = 30.0f;
    int16_t reactionAngle = 0, reactionStrength = 0;
    int16_t hitParamA = 0;
    uint8_t hitParamB = 0;
    int8_t hitType = 0, reactionKind = 0;
    uint8_t struckValue = 0;
};
uint32_t PHYSOBKIT_PutThrownProp(SectionBuilder& b, const std::vector<KitPropEntry>& entries);

// A swinging rope's data block (family 31): its rope settings in the order
// the rope description keeps them (+28 the lower end's inset, +32 the
// upper end's) and no contact sound.
struct KitRope {
    float gravity = 3.0f;
    float carried[2] = {0.0f, 0.0f};
    float hangingDamping = 0.0f, climbSpeedDamping = 0.0f;
    float insetBottom = 10.0f, insetTop = 10.0f;
    float density = 0.1f, windStrength = 0.0f, jointSoftness = 0.0f, referenceLength = 22.0f;
};
std::vector<uint8_t> PHYSOBKIT_RopeBlock(const KitRope& rope);
// A rope's placement (intro kind 12): end modes (0 fixed, 1 free, 2 on an
// object's body), the objects or placements the ends name, parts (255 =
// part 0), markers and the two planes' placements. The block starts with
// its kind word.
struct KitRopePlacement {
    uint8_t topMode = 0, bottomMode = 1;
    uint16_t topIntro = 0;
    uint8_t topPart = 255, topMarker = 0;
    uint16_t bottomIntro = 0;
    uint8_t bottomPart = 255, bottomMarker = 0;
    uint16_t planes[2] = {0, 0};
};
std::vector<uint8_t> PHYSOBKIT_RopePlacement(const KitRopePlacement& placement);

// Articulated objects (family 34): parts joined by joints. Every part's
// body takes the one body description; the part list is laid only when
// parts are given (none: one part per model).
struct KitPart {
    int16_t releaseDelay = 0, fadeFrames = 0, hitPoints = 0;
    uint8_t model = 0, breakAnim = 255;
    bool damageable = false;
};
struct KitJoint {
    uint8_t kind = 0;
    uint8_t part1 = 255, part2 = 0;
    int8_t anchorFrame = 0;
    float limits[3][2] = {};
    float motors[3][2] = {};  // target per second, force limit
    uint32_t flags = 0;
    float gearRatio = 0.0f;
    uint8_t gearJoints[2] = {0, 0};
    float linearRow = 0.0f, angularRow = 0.0f;
    float warmStart = 1.0f;
    uint8_t iterations = 0;
    // The spline drive (kind 9): speed per second, force limit and the two
    // row limits (< 0 unlimited), play mode and direction.
    float splineSpeed = 0.0f, splineForce = -1.0f;
    float splineRowLimits[2] = {-1.0f, -1.0f};
    uint8_t splineMode = 0, splineDirection = 0;
    // A joint that sounds names a contact-sound list of no definitions (a
    // count but no entries, for damaged data), with its mode.
    bool sound = false;
    uint8_t soundMode = 0;
    int32_t soundCount = 0;
};
struct KitArticulated {
    uint8_t startAnim = 255, brokenAnim = 255;
    uint16_t behaviour = 0;
    int32_t handleRadius = 0, handleValue = 0;
    bool withBody = true;
    KitBody body;
    std::vector<KitPart> parts;
    std::vector<KitJoint> joints;
};
uint32_t PHYSOBKIT_PutArticulated(SectionBuilder& b, const KitArticulated& a);

// Breakaway objects (family 30): one body of its parts (each part's body
// takes the one description too) until a trigger's rule breaks it.
struct KitBreakRule {
    uint16_t id = 0;
    int16_t kind = 0;  // 0 break, 1 blast, 2 fused break, 3 fused blast
    uint8_t breakAnim = 255, fuseAnim = 255;
    uint8_t flags = 0;
    float falloff = 0.0f, strength = 0.0f;
    int32_t halfSize = 0, segment = 0, fuseFrames = 0;
    float shakeAmplitude[3] = {}, shakeFrequency[3] = {};
    int32_t touchLimit = 0;
};
struct KitBreakTrigger {
    uint32_t flags = 0;
    float limitA = 0.0f, limitB = 0.0f;
    std::vector<int32_t> kinds;
    KitBreakRule rule;
};
struct KitBreakaway {
    uint16_t hits = 1;
    bool hangs = false;
    int32_t handleRadius = 0;
    float handleValue = 0.0f;
    KitBody body;
    std::vector<KitPart> parts;
    std::vector<KitBreakTrigger> triggers;
};
uint32_t PHYSOBKIT_PutBreakaway(SectionBuilder& b, const KitBreakaway& k);
