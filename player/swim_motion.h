#pragma once
#include <cstdint>

struct Instance;
struct PlayerObject;
struct PlayerProxyShape;
class SectionBounds;

// What moves her through water, shared by the swim states: her stroke speed
// easing toward a target, the stroke along her pitch with the water's
// current and waves, the momentum she keeps on leaving, the capsule tilted
// with her pitch, the test for open space above, the blend request that
// announces a new swim phase, surfacing from a dive, and her air.

// PlayerData.waterFlags.
constexpr uint32_t kWaterMediumAir = 0x1;
constexpr uint32_t kWaterMediumSurface = 0x2;
constexpr uint32_t kWaterMediumDeep = 0x4;
constexpr uint32_t kWaterMediumMask = 0x7;
constexpr uint32_t kWaterInCurrent = 0x8;
constexpr uint32_t kWaterPhaseRest = 0x10;
constexpr uint32_t kWaterPhaseSlow = 0x20;
constexpr uint32_t kWaterPhaseFast = 0x40;
constexpr uint32_t kWaterPhaseDive = 0x80;
constexpr uint32_t kWaterPhaseExit = 0x100;
constexpr uint32_t kWaterPhasePlunge = 0x200;
constexpr uint32_t kWaterPhaseMask = 0x3f0;
constexpr uint32_t kWaterFastRequested = 0x400;

// The game variables the air uses: the air shown (percent) and the switch
// that freezes it.
constexpr int32_t kGameVarAirShown = 65;
constexpr int32_t kGameVarAirFrozen = 43;

// The target is factor × the speed value of her current animation (the
// playback rate of its current layer, 1 without one); her acceleration stops.
void PLAYER_SetSwimSpeedTarget(Instance* instance, float factor, float rate);
// Eases the speed toward the target by |rate| × frame time, landing on it
// exactly; nothing outside water or in water she may not swim in.
void PLAYER_UpdateSwimSpeed();
// The stroke along her pitch (plus b upward) and the current × a, less what
// she already does, as the swim push; waves lift her; harmful water hurts.
void PLAYER_ApplySwimMotion(PlayerObject* owner, float a, float b);
// Her displacement per frame as the push velocity she leaves the water
// with; with neverUp it never carries her upward.
void PLAYER_CarrySwimMomentum(PlayerObject* owner, bool neverUp);
// Asks the blend controller for the swim transition while exactly one swim
// phase is set and a fast stroke was asked for.
void PLAYER_RequestWaterBlend();
// Sets the swim phase (the other phase bits cleared) and asks for the blend;
// the fast phase drops the fast-stroke request.
void PLAYER_SetWaterPhase(uint32_t phase);
// Sets the medium bit, clearing the other two.
void PLAYER_SetWaterMedium(uint32_t medium);
// Tilts her capsule by her swim pitch about its first axis.
void PLAYER_TiltCollisionProxy(const PlayerProxyShape* shape);
// Nothing overhead within the probe's reach.
bool PLAYER_IsOpenAbove(const Instance* instance);
// From a dive back to swimming at the surface (local 17).
void PLAYER_SurfaceFromDive(PlayerObject* owner);

// Air, in frames; full air is the tuning's.
// Game variable 65 = the air in percent of full (0 when full air is not
// positive).
void PLAYER_ShowAir();
// Game variable 65 = percent, with the air line below.
void PLAYER_SetAirShown(float percent);
// Prints "Player air: 80%" when the shown air reaches a tenth it was not
// at (the one nearest the new value, when a frame passes several).
void PLAYER_NoteAirTenth(float before, float after);
// At the surface: air rises so that empty becomes full over the tuning's
// refill frames; past full it is set back to full the next frame.
void PLAYER_RefillAir();
// Below the surface: a frame's air goes. With cameraStops, not while the
// camera is in its mode 4.
void PLAYER_DrainAir(bool cameraStops);
// One drowning hit when the air has run the tuning's interval below empty:
// answers whether she was hit. A hit that leaves her alive plays the hurt
// animation.
bool PLAYER_ApplyDrowning(Instance* instance);

// The load check of her swim values: finite speeds and rates, no negative
// air or intervals.
void PLAYER_CheckSwimTuning(const SectionBounds& bounds, const uint8_t* tuning);
