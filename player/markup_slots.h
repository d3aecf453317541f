#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;
struct InstanceRef;
struct MarkupLink;
struct GroundProbeRequest;
struct PlayerData;
struct PlayerObject;
class SectionBounds;

// The player's markup slots: the path markup she follows (grabMarkup), the
// markup target she holds (markupTarget) and the target she let go of last
// (prevMarkupLink), with the routines her states attach, release and test
// them by. Also the markup near her and the target notices objects send.

// Markup kind bits, in the order a link's kind is chosen by.
constexpr uint32_t kMarkupKindPoleA = 0x4000000;
constexpr uint32_t kMarkupKindPoleB = 0x8000000;
constexpr uint32_t kMarkupKindPath = 0x2000000;
constexpr uint32_t kMarkupKindHangA = 0x1000000;
constexpr uint32_t kMarkupKindBar = 0x400000;
constexpr uint32_t kMarkupKindLedge = 0x40000000;
constexpr uint32_t kMarkupKindRope = 0x80000;
constexpr uint32_t kMarkupKindHangB = 0x40000;

// The one kind bit of a link by that order; 0 for a link with none (or no
// link).
uint32_t PLAYER_GetMarkupKind(const MarkupLink* link);
// How far below her hands a link of the kind hangs: the hang reach for
// kinds 0x40000, 0x1000000 and 0x2000000, the ledge reach for 0x40000000,
// else 0.
float PLAYER_GetMarkupReach(uint32_t kind);

// Takes the markup link of a touched instance as her path markup. Answers
// 0x40000000 when the link is a ledge low enough to climb, else 0; the
// instance is told (0x2001000) unless the ledge is too high.
uint32_t PLAYER_AttachPathMarkup(const GroundProbeRequest* contact);
// From the water: the link her swimming rule finds. A ledge becomes her
// path markup (point, parameter, heading, kind); it answers 0x40000000 and
// is handed to the blend (0x2001000) when it lies no higher than her reach
// from the water above her reference point. Any other link is only handed
// to the blend; it and a ledge out of reach answer 0.
int32_t PLAYER_FindLedgeFromWater(PlayerObject* owner);
// The path markup becomes the previous one (with its kind).
void PLAYER_ReleasePathMarkup();
// The markup target becomes the previous target, released in the given
// local state (-1: the base state the last state change replaced).
void PLAYER_ReleaseMarkupTarget(int32_t stateIndex);

// The first of: markup target, path markup, previous target, the markup
// the proximity search picked; null for none.
MarkupLink* PLAYER_GetCurrentMarkup();
// The parameter along that link: -1 without a link or an owner; the slot's
// parameter the link came from.
float PLAYER_GetCurrentMarkupParameter();
// False while the blend controller runs and the section it drives weighs
// in the pose (the markup's camera entries wait for it).
bool PLAYER_IsBlendIdle();

bool PLAYER_HasMarkupTargetForHang();
bool PLAYER_IsOnPathInState1();
bool PLAYER_IsOnPathInState2();
bool PLAYER_HasOnlyPreviousTarget();

// The fraction of the projection of point onto segment a→b, with the
// point moved onto the segment's ends outside [0, 1): 0 at the start,
// 0.999999 at the end (never the next edge's start). c is not read.
float PLAYER_ClampSegmentFraction(Vector* point, const Vector& a, const Vector& b, const Vector& c);

// The rungs of a climbable link: its height from bottom to top over the
// climb step of her tuning, truncated (0 without a step).
int32_t PLAYER_CountVerticalSteps(const MarkupLink* link);

// Two entries of her previous target, written alternately: a target other
// than the one two calls back is recorded, message timer 8 starts at time
// × 30 and the change counter grows.
void PLAYER_TrackPreviousTarget(float time);

// Once a frame: two probes of the tuning's box about her follow her; while
// the second overlaps markup (and the frame it stops) the pick runs.
void PLAYER_UpdateMarkupProximity();
// Among the water volumes (family 33, owner gone or active) whose markup
// the second probe overlaps (filter 0x100002): inside the box first, then
// the deepest under its surface, then the nearest its centre; the winner's
// instance, markup and depth become her proximity result, else it clears.
void PLAYER_PickProximityTarget();
// The proximity box's half extents must be finite and not negative.
void PLAYER_CheckProximityBox(const SectionBounds& bounds, const uint8_t* tuning);
// The water volume the proximity search found, or null.
Instance* PLAYER_GetProximityWater();
// Once a frame, after the proximity update: the markup search's holder
// becomes the instance the pick found around her (the water she is in or
// beside), whose links her rules scan; none while the pick has none.
void PLAYER_UpdateAimTarget();
// A target notice (0x200001, a perception record): an object near her
// offers itself to the reach slot of what she can do with it (pickups slot
// 5, sides 3, use 4 or 7 in water, turning 23, pushing 26, a view-cone
// notice 10), or marks a danger near her (player/interaction_notices.cpp).
void PLAYER_HandleTargetNotice(const void* record, PlayerData* data);

// Presses the owner of the markup target she holds down with her weight
// (message 0x10002a gives factor 1).
void PLAYER_ApplyWeightToMarkupTarget(float factor);

// The point an instance answers for a point id (kQueryModelPoint): true and
// the point in out when it answers one; false and out left otherwise.
bool PLAYER_AskModelPoint(Vector* out, Instance* instance, uint32_t id);
// An object's aim point: the point it answers for the mode as point id (for
// a mode of 0 or more), else its position plus its aim offset
// (kQueryAimOffset, when it answers one); zero for no instance. Answers out.
const Vector* PLAYER_GetObjectTargetPoint(Vector* out, Instance* instance, int32_t mode);

// The velocity of the referenced instance: its body's when it has one, else
// how far its root moved since the last frame over the frame's time (none
// for a frame of no time). Out is left alone for a missing or dying
// instance.
void PLAYER_GetReferencedVelocity(Vector* out, const InstanceRef* reference);

// What lies under her: no ground markup is searched yet.
int32_t PLAYER_GetGroundMarkupKind(PlayerObject* owner);
