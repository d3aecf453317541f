#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"
#include "world/messages/message_records.h"
#include "physics/instance_physics.h"

struct Instance;
struct ProbeResult;

// The ground under a character: every character (the heroine, enemies,
// objects settling on the ground) finds it once a frame with one vertical
// line probe. The probe sorts the hit into standing, ground below reach, too
// steep, pressed (a dynamic object or a slide surface) or no ground, reports
// it by messages and a result word, remembers the surface on the instance,
// presses down on what it stands on and rides a moving object it lands on
// (a carrier). Nothing here depends on the heroine beyond her record.

// Flags of a call.
constexpr uint32_t kGroundFillOutputs = 0x7;     // any of them: the outputs are written
constexpr uint32_t kGroundPostMessages = 0x2;
constexpr uint32_t kGroundApplyDelta = 0x4;
constexpr uint32_t kGroundNoSegmentMove = 0x8;   // a carrier moves the instance, not its segments
constexpr uint32_t kGroundSlidePressed = 0x10;   // steep slide surfaces count as pressed
constexpr uint32_t kGroundRoundIsGround = 0x20;  // spheres and capsules are ground
constexpr uint32_t kGroundNeverAttach = 0x40;

// The result word.
constexpr uint32_t kGroundSupports = 0x1;
constexpr uint32_t kGroundCarried = 0x10000;
constexpr uint32_t kGroundSteepOrPressed = 0x100000;

// The messages posted to the character (payload: a copy of the request).

// How far a character slides off a sphere or capsule per call, across and
// down.
constexpr float kGroundSlideStep = -kPhysGravity;
// The surface id of no surface.
constexpr uint8_t kGroundNoSurfaceId = 255;

// The game-state flag set around a probe while the instance keeps no
// terrain surface (the probe filters read it).
constexpr uint32_t kGameFlagNoGroundSurface = 0x8000;

uint32_t CHAR_ProbeGround(Instance* instance, GroundProbeRequest* request, uint32_t flags, float weight,
                          uint32_t hitSource);
// A hit from the character on the ground instance at the point, with the
// force (0, 0, -weight); nothing for a weight of 0 or less.
void CHAR_PressGround(uint32_t hitSource, Instance* character, Instance* ground, float weight, const Vector& point);
// A terrain face with its slide mark, or a box whose collision item has it.
bool CHAR_IsSlideSurface(const ProbeResult& hit);
// Rides the character on the carrier's segment; answers kGroundCarried.
uint32_t CHAR_AttachToCarrier(Instance* carrier, Instance* character, int32_t segment, const Vector& hitPoint,
                              uint32_t flags, const void* geometry, bool noAttach);
// Moves a character with the carrier it rides, once a frame.
void CHAR_FollowCarrier(Instance* character);
// Ends the ride; answers the carrier released, or null.
Instance* CHAR_DetachCarrier(Instance* character);

// The line-probe flags of character probes: the enemies' while their probe
// runs, the heroine's while hers run, else the plain ground flags.
uint32_t CHAR_ProbeFlags();
