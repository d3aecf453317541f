#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"
#include "core/memory/ptr32.h"
#include "world/instance/perception.h"

// The records message data points at, as its senders lay them out: each
// declared once, here or in message_payloads.h (the builders' records), and
// named by the catalogue (message_catalogue.inc). Records that level code
// may hand over keep 32-bit words (instances as 32-bit addresses); the
// records only the engine builds may hold its own pointers.

struct AnimEntry;
struct CollisionGeometry;
struct CollisionMesh;
struct ContactPoint;
struct Instance;
struct MarkupLink;
struct PartState;
struct PhysicsJoint;
struct RopeProxy;
class TargetCandidate;

// ---------------------------------------------------------------------------
// Animation.

// 0x40003: an animation of the other's list played on the instance, then
// the user word set as its section value.
struct AnimRequestRecord {
    Ptr32<Instance> instance;
    Ptr32<Instance> other;  // 4: whose list the row is of
    int32_t row;            // 8
    int32_t startFrame;     // 12
    int32_t blendFrames;    // 16
    uint32_t userWord;      // 20
    int32_t mode;           // 24: 0, 1 or 2
};
static_assert(sizeof(AnimRequestRecord) == 28);
static_assert(offsetof(AnimRequestRecord, startFrame) == 12);
static_assert(offsetof(AnimRequestRecord, mode) == 24);

// 0x8000008: a row of the instance's own list on section 0.
struct AnimRowRequest {
    int32_t unread;
    int32_t row;          // 4
    int32_t startFrame;   // 8
    int32_t blendFrames;  // 12
    int32_t mode;         // 16
};
static_assert(sizeof(AnimRowRequest) == 20);

// 0x8000011 to the heroine: an animation to play with an option byte (0:
// none).
struct PlayerAnimRequest {
    int32_t animation;
    int32_t word;
    uint8_t option;
    uint8_t spare[3];
};
static_assert(sizeof(PlayerAnimRequest) == 12);

// ---------------------------------------------------------------------------
// Level code's orders.

// 0x40013 and 0x400a0 to an object: a part (-1 for all) shown or hidden;
// 0x400a2: a part's variant.
struct PartShowRecord {
    int32_t part;
    int32_t hide;  // 4
};
static_assert(sizeof(PartShowRecord) == 8);

// 0x4003a and 0x4003c: go to a marker.
struct MarkerOrder {
    int32_t markerId;
    int32_t area;      // 4
    int32_t unread;    // 8
    int32_t priority;  // 12
};
static_assert(sizeof(MarkerOrder) == 16);

// 0x400a4: a slot's ammunition.
struct SlotAmmunition {
    int32_t slot;
    int32_t amount;  // 4
};
static_assert(sizeof(SlotAmmunition) == 8);

// 0x400a5: an enemy's strike on its way; the heroine may focus on the
// enemy for flags frames.
struct StrikeWarning {
    uint16_t flags;
    int16_t objectWord;  // 2: the 16-bit word at byte 4 of the enemy's data
    Ptr32<Instance> enemy;  // 4
    int32_t value;          // 8
};
static_assert(sizeof(StrikeWarning) == 12);

// 0x100007 and query 23: an instance's saved bytes, {count, address}.
struct SavedDataPair {
    uint32_t size;
    Ptr32<uint8_t> data;  // 4
};
static_assert(sizeof(SavedDataPair) == 8);

// 0x200000c: a point added to a route.
struct RoutePoint {
    int32_t area;
    int32_t markerId;  // 4
    int32_t kind;      // 8
    int32_t mode;      // 12
    int32_t wait;      // 16
};
static_assert(sizeof(RoutePoint) == 20);

// 0x100003D: the attack wave a member born of it belongs to, {wave, type,
// 0, the type's parameter, the marker it was born at}.
struct WaveBindingMessage {
    int32_t waveId;
    int32_t first;     // 4: the member's type
    int32_t unread;    // 8
    int32_t second;    // 12: the type's parameter
    int32_t markerId;  // 16
};
static_assert(sizeof(WaveBindingMessage) == 20);

// 0x1000063, 0x100006C: a circle zone around a marker; 0x100006B takes the
// first two words only.
struct ZoneCircleMessage {
    int32_t markerId;
    int32_t unitId;  // 4
    int32_t inner;   // 8
    int32_t second;  // 12
};
static_assert(sizeof(ZoneCircleMessage) == 16);
struct ZoneMarkerMessage {
    int32_t markerId;
    int32_t unitId;
};
static_assert(sizeof(ZoneMarkerMessage) == 8);

// 0x100006D: a box zone; the sizes count as 16-bit values.
struct ZoneBoxMessage {
    int32_t markerId;
    int32_t unitId;    // 4
    int32_t sizes[4];  // 8: inner width, inner depth, outer width, outer depth
};
static_assert(sizeof(ZoneBoxMessage) == 24);

// 0x2000013: a station from one or two markers.
struct StationSpecMessage {
    int32_t markerId;
    int32_t unitId;         // 4
    int32_t secondMarker;   // 8: -1 none
    int32_t secondUnit;     // 12
    int32_t duration;       // 16
    int32_t animation;      // 20
    int32_t animationMode;  // 24
};
static_assert(sizeof(StationSpecMessage) == 28);
static_assert(offsetof(StationSpecMessage, animationMode) == 24);

// 0x1000012: a word holding an instance.
struct InstanceWordMessage {
    Ptr32<Instance> instance;
};
static_assert(sizeof(InstanceWordMessage) == 4);

// 0x2000000, 0x800205: two instances.
struct InstancePairMessage {
    Ptr32<Instance> first;
    Ptr32<Instance> second;  // 4
};
static_assert(sizeof(InstancePairMessage) == 8);

// 0x1000011: a noise, heard from its source: the point and aim point to
// note, the source, whom to note, the loudness (1, 2 or other) and a third
// instance (MSG_InitContact's layout).
struct NoiseMessage {
    Vector point;
    Vector aim;              // 16
    Ptr32<Instance> source;  // 32
    Ptr32<Instance> noted;   // 36
    int32_t loudness;        // 40
    Ptr32<Instance> third;   // 44
};
static_assert(sizeof(NoiseMessage) == 48);
static_assert(offsetof(NoiseMessage, loudness) == 40);

// 0x2000004 the partner's question, 0x2000005 the reply.
struct AttackAnnouncement {
    uint8_t spare0[48];
    uint8_t kind;  // 48
    uint8_t spare49[3];
    Ptr32<Instance> attacker;  // 52
};
static_assert(sizeof(AttackAnnouncement) == 56);
static_assert(offsetof(AttackAnnouncement, attacker) == 52);
struct AttackReply {
    Ptr32<Instance> attacker;
    Ptr32<Instance> enemy;  // 4
    int32_t code;           // 8
};
static_assert(sizeof(AttackReply) == 12);

// ---------------------------------------------------------------------------
// The heroine's records.

// 0x80004d: the reach slots holding an instance are written to out.
struct PlayerContactQuery {
    Ptr32<Instance> instance;
    Ptr32<uint32_t> out;  // 4
};
static_assert(sizeof(PlayerContactQuery) == 8);

// 0x400001: two object events, the second at her segment nearest the point.
struct PlayerEventRecord {
    uint8_t spare0[4];
    uint8_t firstEvent;
    uint8_t secondEvent;
    uint8_t spare6[10];
    Vector point;  // 16
};
static_assert(sizeof(PlayerEventRecord) == 32);
static_assert(offsetof(PlayerEventRecord, point) == 16);

// 0x4010010: the height of the ledge she may reach from the water.
struct PlayerLedgeReach {
    float reachHeight;
};

// 0x4020000: where she is against the surface of the water volume she is
// in, filled by the caller (mode, bands, vertical speed) and written by the
// water probe (player/world/water_level.h).
struct PlayerWaterStatus {
    int16_t probeMode;    // non-zero asks for a floor probe
    int16_t bands[4];     // d1 to d4, positive
    uint8_t spare10[2];
    float verticalSpeed;  // 12
    float bodyDepth;      // 16: the hips' height above the surface plus the player's offset
    float floorDepth;     // 20
    uint16_t result;      // 24: the depth band and crossing bits
    uint8_t spare26[2];
    float surfaceHeight;  // 28
};
static_assert(sizeof(PlayerWaterStatus) == 32);
static_assert(offsetof(PlayerWaterStatus, result) == 24);

// 0x100006e: a seizure (48 bytes).
struct SeizeRecord {
    Ptr32<Instance> attacker;        // 0
    float biteDamage;                // 4
    int16_t biteCount;               // 8: bites before the finish
    int16_t struggleNeeded;          // 10: in hundreds; 0 she cannot struggle free
    Ptr32<AnimEntry> seizeAnim;      // 12
    Ptr32<AnimEntry> finishAnim;     // 16
    Ptr32<AnimEntry> biteAnim;       // 20
    Ptr32<AnimEntry> breakFreeAnim;  // 24: or null
    int16_t breakFreeValue;          // 28
    int16_t spare30;
    int32_t counterHit;  // 32: her counter-hit's strength
    int16_t throwValue;  // 36
    int16_t spare38;
    float throwDamage;       // 40
    int16_t throwHeight;     // 44: 0 no throw
    int16_t throwElevation;  // 46: 360ths of a turn
};
static_assert(sizeof(SeizeRecord) == 48);
static_assert(offsetof(SeizeRecord, counterHit) == 32);
static_assert(offsetof(SeizeRecord, throwHeight) == 44);

// 0x100006f: a choke.
struct ChokeRecord {
    Ptr32<Instance> attacker;  // 0
    int16_t hitsNeeded;        // 4: hits on the attacker that free her
    int16_t spare6;
    Ptr32<AnimEntry> seizeAnim;    // 8
    Ptr32<AnimEntry> releaseAnim;  // 12
    Ptr32<AnimEntry> loopAnim;     // 16
};
static_assert(sizeof(ChokeRecord) == 20);

// 0x1000072: a pin.
struct PinRecord {
    int16_t waggles;
};

// 0x800204: a target she loses, {candidate index, the candidate}.
struct TargetLostNotice {
    int32_t index;
    Ptr32<TargetCandidate> candidate;  // 4
};
static_assert(sizeof(TargetLostNotice) == 8);

// Query 212: a point along her trail, {u, v} from 0 to 1.
struct TrailPoint {
    float u;
    float v;
};
static_assert(sizeof(TrailPoint) == 8);

// Query 219 of an object that is no rope: its camera settings.
struct ObjectCameraSettings {
    uint32_t settingsId;
    uint8_t eased;
};

// Query 6: three whole coordinates.
struct WholePoint {
    int32_t x, y, z;
};
static_assert(sizeof(WholePoint) == 12);

// ---------------------------------------------------------------------------
// The ground probe and the physics step.

// What a character hands the ground probe each frame, and what the probe's
// messages carry a copy of (0x4000001, 0x4010008, 0x4010200, 0x4010402,
// 0x4010403). delta is read as a motion to apply while nothing supports the
// character and written with the ground found; the ground instance and
// normal are written.
struct GroundProbeRequest {
    float up;          // the probe starts this far above the instance
    float reach;       // ground within this depth below counts as stood on
    float depth;       // the probe ends at the larger of reach and depth below
    float slopeLimit;  // the largest normal z that counts as steep (a cosine)
    float delta[3];
    Instance* groundInstance;
    Vector groundNormal;
    // Written: which of the probe's messages it found (posted or not).
    uint32_t found;
};

// One contact of a character proxy; 0x200009 and 0x20000e carry a copy.
struct ProxyContact {
    Vector normal;    // turned to point at the proxy
    Vector position;
    Vector velocity;  // with the same turn of sign as the normal
    float separation;
    CollisionGeometry* other;  // null for the terrain
    int16_t surface;           // the mesh face, -1 between geometries
    const CollisionMesh* mesh;
    int32_t meshList;  // -1 between geometries
};

// 0x200004: what a handler hands an instance's collide handler (through
// the instance's current-collision slot).
struct CollisionRecord {  // 80 bytes
    Vector ownPosition;   // the contact normal in the sphere-box case
    Vector otherPosition;
    Vector push;
    uint8_t spare;
    uint8_t segment;
    uint8_t ownKind;
    uint8_t otherKind;  // 3 for terrain
    Ptr32<const void> ownShape;
    Ptr32<const void> otherShape;  // terrain: the face touched
    Ptr32<Instance> ownInstance;
    Ptr32<Instance> otherInstance;
    Ptr32<ContactPoint> contact;
    Ptr32<void> terrainOwner;
};
static_assert(sizeof(CollisionRecord) == 80);

// 0x2000008 and 0x2000023: an attack's contact.
struct AttackRecord {
    Ptr32<const void> item;
    Ptr32<const void> second;  // the other instance, or the first point
    uint32_t third;            // the other item, or the count
};
static_assert(sizeof(AttackRecord) == 12);

// 0x800300 and 0x800302: the contact points of one physics contact and
// their count.
struct ContactMessage {
    uint32_t points;  // the first ContactPoint
    int32_t count;    // 4
};
static_assert(sizeof(ContactMessage) == 8);

// ---------------------------------------------------------------------------
// Objects, weapons and projectiles.

// 0x800010: the throw, laid out as its sender writes it.
struct ThrowRecord {
    Ptr32<Instance> target;
    uint8_t spare4[12];
    Vector targetPoint;  // 16
    Vector direction;    // 32
    Vector velocity;     // 48
    float spin[3];       // 64
    uint32_t unread76;
    int16_t launchMode;          // 80: 0 heading, 1 instance, 2 point, 3 direction, 4 copied
    int16_t rotationMode;        // 82: 0 none, 1 face the flight, 2 spin
    float speed;                 // 84: negative, the entry's default
    float verticalAcceleration;  // 88
    float pitchOffset;           // 92
    uint32_t unread96;
    float hitAmount;      // 100
    float verticalSpeed;  // 104
    int32_t homingFrames;  // 108: launch mode 1
    uint32_t unread112;
};
static_assert(sizeof(ThrowRecord) == 128);
static_assert(offsetof(ThrowRecord, targetPoint) == 16);
static_assert(offsetof(ThrowRecord, launchMode) == 80);
static_assert(offsetof(ThrowRecord, speed) == 84);
static_assert(offsetof(ThrowRecord, homingFrames) == 108);

// 0x80005b: the launch a projectile takes in its ready state.
// Zero-filled; the launch operations leave unset what they do not name.
struct ProjectileLaunch {
    Vector targetPoint;  // zero when none
    Vector velocity;
    Ptr32<Instance> launcher;        // 32
    Ptr32<Instance> targetInstance;  // 36
    int32_t targetSegment;           // 40
    float gravity;                   // 44
    float damage;                    // 48
    int32_t hitType;                 // 52
    int32_t radius;                  // 56
    int32_t height;                  // 60
    int32_t hitParamA;               // 64
    int32_t hitParamB;               // 68
    int32_t homingTime;              // 72: frames
    float homingStrength;            // 76
    int16_t reactionKind;            // 80
    int16_t reactionAngle;           // 82: degrees
    int16_t reactionStrength;        // 84
    int16_t homingDelay;             // 86
    int32_t hitParamC;               // 88
    int8_t hitParamD;                // 92
    // Non-zero: the velocity's horizontal length (its y when x and z are
    // zero) is a forward speed along the projectile's own facing.
    uint8_t relativeSpeed;  // 93
    uint8_t spare94[2];
    float damageScale;   // 96
    int32_t hitParamE;   // 100
    float flightTime;    // 104: negative takes the data's
    float steerSpeed;    // 108
    int16_t steerFlags;  // 112
    uint8_t spare114[14];
};
static_assert(sizeof(ProjectileLaunch) == 128);
static_assert(offsetof(ProjectileLaunch, launcher) == 32);
static_assert(offsetof(ProjectileLaunch, reactionKind) == 80);
static_assert(offsetof(ProjectileLaunch, damageScale) == 96);
static_assert(offsetof(ProjectileLaunch, steerFlags) == 112);

// 0x80005a: a kinematic projectile's contact of the frame.
struct ProjectileImpact {
    Vector plane;                // normal and distance
    Vector pushOut;              // 16
    Ptr32<Instance> projectile;  // 32
    Ptr32<Instance> struck;      // 36: null for the world or a contact that cannot hook
    int32_t segment;             // 40: the projectile's own
    Ptr32<const void> shape;     // 44: its own collision shape record
};
static_assert(sizeof(ProjectileImpact) == 48);
static_assert(offsetof(ProjectileImpact, struck) == 36);

// 0x800146: a threat warning.
constexpr uint32_t kWarnCollisionCourse = 1;
constexpr uint32_t kWarnSlowAndNear = 6;
struct ProjectileWarning {
    Ptr32<Instance> projectile;
    Ptr32<Instance> launcher;  // 4
    uint32_t bits;             // 8
    uint32_t spare12;
    Vector aimPoint;  // 16: the warned instance's
};
static_assert(sizeof(ProjectileWarning) == 32);
static_assert(offsetof(ProjectileWarning, aimPoint) == 16);

// 0x800120: a trigger pull or an item's use, filled by the holder's code
// (level code among them).
struct FireRecord {
    uint8_t spare0;        // non-zero: the aim is given
    uint8_t hitParameter;  // 1
    uint8_t spare2[14];
    Vector aim;          // 16
    float spread;        // 32: degrees; 0 none, above 180 any way, negative exactly that
    float speed;         // 36: firing kind 3
    float damage;        // 40: per bullet; no hit message unless above 0
    int32_t damageKind;  // 44
    uint32_t spare48;
    Ptr32<Instance> target;  // 52: may be null
    uint16_t spare56;
    uint16_t heightOffset;      // 58
    uint16_t maxVerticalSpeed;  // 60
    uint16_t spare62;
};
static_assert(sizeof(FireRecord) == 64);
static_assert(offsetof(FireRecord, aim) == 16);
static_assert(offsetof(FireRecord, target) == 52);
static_assert(offsetof(FireRecord, heightOffset) == 58);

// 0x800170: the model whose part is asked for, and where the answer goes.
struct GetPartRequest {
    int32_t model;
    Ptr32<Instance> part;     // 4
    Ptr32<PartState> state;   // 8
};
static_assert(sizeof(GetPartRequest) == 12);

// 0x800301: a handle probe, answered by the object probed.
struct HandleProbe {
    uint8_t result;
    uint8_t pad[3];
    float value;     // 4
    float angle;     // 8
    int32_t zero;    // 12
    Ptr32<Instance> prober;  // 16
};
static_assert(sizeof(HandleProbe) == 20);

// Query 215: the point id at +16; the first 16 bytes receive the point in
// the world.
struct ModelPointRequest {
    float point[4];
    uint32_t id;  // 16
};
static_assert(sizeof(ModelPointRequest) == 20);

// 0x8000a2 to 0x8000a8: a joint's axis and a value.
struct JointAxisWord {
    int32_t joint, axis, value;
};
static_assert(sizeof(JointAxisWord) == 12);
// 0x8000a6: a joint's axis and its limits.
struct JointAxisRange {
    int32_t joint, axis, low, high;
};
static_assert(sizeof(JointAxisRange) == 16);
// Queries 282 to 287, 363 and 365: two numbers, a joint (or a part) and an
// axis (or a component).
struct JointAxisPair {
    int32_t first, second;
};
static_assert(sizeof(JointAxisPair) == 8);

// 0x800092: a flame event {n, -, extra, x} (MSG_PushShortInts).
struct ShortIntsPayload {
    int16_t value;
    uint8_t unwritten[2];
    int32_t first;   // 4
    int32_t second;  // 8
};
static_assert(sizeof(ShortIntsPayload) == 12);

// 0x800095: two 16-bit values.
struct ShortPair {
    int16_t first, second;
};
static_assert(sizeof(ShortPair) == 4);

// 0x80009e: a water surface's move, {mode, value, speed}.
struct SurfaceMove {
    int32_t mode, value, speed;
};
static_assert(sizeof(SurfaceMove) == 12);

// 0x80009f: a water current between two markers.
struct WaterCurrent {
    int16_t markers[2];
    int32_t strength;  // 4
};
static_assert(sizeof(WaterCurrent) == 8);

// Query 22 asked by the heroine: the segment whose frame carries an
// object's sides and their distance from it.
struct SideSegment {
    uint8_t segment;
    uint8_t spare;
    uint16_t extent;  // 2
};
static_assert(sizeof(SideSegment) == 4);

// 0x800301 asked of an enemy that struck her: the push it gives, filled in
// when it says (filled non-zero).
struct ReactionRequest {
    float speed;
    float heading;  // 4
    float pitch;    // 8
    int32_t filled;  // 12
};
static_assert(sizeof(ReactionRequest) == 16);
