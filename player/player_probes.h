#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/vector.h"
#include "player/world/water_level.h"

struct Instance;
struct ModelMarker;
struct PlayerObject;
struct NearLedgeResult;
struct PlayerData;

// The movement helpers the player's states and per-frame code share: the
// stick's speed band, the step-up probe, vertical probes, fall damage and
// the deadly-fall warning, the carrier's velocity, her collision proxy,
// water values, and the geometry of pushing, pulling and hanging.

// The stick band 1 to 4 with hysteresis; the band changes once the timer
// set to `delay` has run out (a delay of 0 at once).
void PLAYER_UpdateSpeedBand(int32_t* band, float* timer, float delay);

// What the step-up probe finds, the argument of the landing state (local
// 22): where she stands to climb it (the floor point moved back by her
// reach), the floor point, the landing's animation state and the air time
// (frames) from which it counts as a long one. The flight lands her with it
// on a step it meets; the landing-markup search starts from it.
struct LandingRecord {
    Vector point;
    Vector floor;
    int16_t animState;
    int16_t longAirFrames;
};
bool PLAYER_ProbeStepUp(LandingRecord* result);

// The height of what a segment from position + from to position + to (in z)
// hits, relative to position; `to` when nothing is hit.
float PLAYER_ProbeVertical(const Vector& position, float to, float from);
bool PLAYER_IsHeadroomClear(const Instance* instance);
bool PLAYER_IsDropBelow(const Instance* instance);
bool PLAYER_FindLedgeBelow(Instance* instance, NearLedgeResult* out);

float PLAYER_FallDamageFor(float height, float factor);
// Applies a positive fall damage (type 10); true when health is 0 or below.
bool PLAYER_ApplyFallDamage(float height, float factor);
// The damage of a fall that never lands: the deadly band's, all her
// health, whatever game variable 42 says; the drop so far is reported.
// True when health is 0 or below.
bool PLAYER_ApplyEndlessFallDamage(float drop);
void PLAYER_WatchDeadlyFall();
void PLAYER_StopPendingSound();

// The velocity of the carrier per frame unit: the given one, or the first of
// what she stands on, the tracked target, what she hangs from, her carrier
// intro. Nothing is written without one.
void PLAYER_GetCarrierVelocity(Vector* out, Instance* carrier);

// The collision proxy's shape record (32 bytes of her data).
struct PlayerProxyShape {
    float rotation[3];  // degrees about x, y, z
    float offset[3];
    float height;
    float radius;
};
static_assert(sizeof(PlayerProxyShape) == 32);
void PLAYER_SetCollisionProxyShape(const PlayerProxyShape* shape);
// A character's hit volumes: of its spheres only the two proxy kinds stay
// (kept flags set, first bit cleared); every other volume leaves the world.
void PLAYER_SetupCharacterGeometry(Instance* instance);
// Her character geometry, then her collision proxy.
void PLAYER_CreateCollisionProxy(Instance* instance);
void PLAYER_SetWaterLevel(Instance* instance, float depth, float value);
bool PLAYER_IsReachableByJump(int32_t kind, const Vector& offset);
// The grab marker (type 0x20000) of her object nearest to her.
const ModelMarker* PLAYER_FindNearestGrabMarker(const Instance* instance, float* distanceSq);

// Push and pull.
int32_t PLAYER_ClassifyPushForce(float x, const float limits[4]);
void PLAYER_PushPullDirection(Vector* out, float a, float speed, int32_t pushClass, const Vector& direction,
                              const float limits[4]);
float PLAYER_SignedAngleDeg(const Vector& a, const Vector& b, const Vector& c);

// An offset spread evenly over a time.
struct PlayerTimedOffset {
    float remaining;
    float duration;
    Vector total;
    Vector applied;
};
const Vector& PLAYER_StartTimedOffset(PlayerTimedOffset* record, const Vector& total, float duration);
void PLAYER_StopTimedOffset(PlayerTimedOffset* record);
void PLAYER_StepTimedOffset(PlayerTimedOffset* record, Instance* instance, Vector* target);

void PLAYER_TrackFastMove(PlayerObject* owner, float window, float amount);
// Where she hangs from the body she holds, and her rotation there; false
// while she holds none.
bool PLAYER_GetHangPoint(Vector* point, Matrix* rotation);
bool PLAYER_GetHeldBodyPose(Vector* position, Matrix* rotation);
void PLAYER_PlaceInFrontOf(const Instance* instance, float distance, Vector* out, Vector* rotation, float angle);

// The water report of message 0x4020000 (argument 0 from the machine, 1
// from the falling state).
void PLAYER_OnContactRecord(PlayerObject* owner, const PlayerWaterStatus* record, int32_t argument);

// What the camera follows on the markup she is at: the first camera entry
// of the current markup's link data whose stretch of the link (segments and
// hundredths) holds her parameter and whose condition holds, while the
// blend controller is idle. Without a match the link itself (no entry,
// value 0), unless it is the link whose entry last matched and she holds
// neither a markup target nor a path; a link without data and with flag
// 0x40000000 gives nothing unless she holds one outside hold modes 1 and
// 2. False for an empty answer.
struct MarkupLink;
struct MarkupCameraEntry;
struct PlayerMarkupCamera {
    MarkupLink* link;
    const MarkupCameraEntry* entry;
    int32_t value;
    int32_t linkId;
};
bool PLAYER_GetMarkupCameraEntry(PlayerMarkupCamera* out);
// Markup grabs: the link found becomes her current markup link; the answer
// is its kind bit, 0 when none.
int32_t PLAYER_GrabNearestMarkup(Instance* instance);
int32_t PLAYER_GrabMarkupUnderHands(PlayerObject* owner);
void PLAYER_GetMarkupAttachPoint(const Vector& point, float heading);
// After she was put on the ground by a vertical probe.
void PLAYER_ClearGroundFields();
