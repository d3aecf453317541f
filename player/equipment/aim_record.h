#pragma once
#include <cstdint>

class TargetRecord;

// The weapon aim record: the armed weapon's aim value and spread, the timers
// around them and the automatic-fire phase. Her record points at one, made
// at her first init and freed at her de-init. Times are frame units.

// Flags.
constexpr uint16_t AIMREC_ACTIVE = 0x1;
constexpr uint16_t AIMREC_CLOSING = 0x2;       // the spread closes in on a target
constexpr uint16_t AIMREC_OUT_OF_RANGE = 0x4;  // the target lies beyond the effective range
constexpr uint16_t AIMREC_AT_MINIMUM = 0x8;    // the spread is at its minimum
constexpr uint16_t AIMREC_UNSEEN = 0x10;       // the target is out of sight
constexpr uint16_t AIMREC_AUTO_FIRE = 0x20;
constexpr uint16_t AIMREC_AUTO_PHASE = 0x40;
constexpr uint16_t AIMREC_FAR = 0x80;          // the target lies beyond the close range
constexpr uint16_t AIMREC_COUNTDOWN2_MODE = 0x100;

struct AimRecord {
    // The spread rate from the tuning; spread and the rate, sight and hold
    // timers -1; the rest 0 but the aim value and the shot delay's length;
    // the reticle's flash markers reset.
    AimRecord();

    // Once a frame from the equipment logic.
    void Update();
    // Arms the record with a weapon's aim value and initial spread: a spread
    // at or below the tuning's minimum only lowers the spread to the aim
    // value.
    void Set(float aim, float newSpread);
    // Widens the spread up to the aim value, not while control flag 29 is set.
    void Widen(float amount);
    // A shot's kick (on) or its decay (off), only while a weapon is held.
    void Kick(bool on);
    bool IsActive() const { return flags & AIMREC_ACTIVE; }
    float GetAimValue() const;
    void GetShotTimes(float* outA, float* outB) const;
    void StopAutoFire();
    void UpdateAutoFire();
    // The reticle's fractions; a count or a length of 0 gives 0.
    float GetCountdown2Fraction() const;
    float GetCountdown3Fraction() const;
    float GetShotDelayFraction() const;
    // Starts or reverses the second countdown's fade: reversed half-way it
    // goes on from the complementary point.
    void SetCountdown2Mode(bool on);
    // The aim target changes: the old one flashes, the new one starts the
    // third countdown and resets the spread.
    void SetTarget(TargetRecord* candidate);
    // Drops the target (it flashes in the special aim modes) and the flags.
    void Clear();

    float aimValue = 0.0f;
    float spreadRate;
    float spread;
    float rateTimer;   // while above 0 the spread rate may differ from the tuning's
    float sightTimer;  // a target out of sight counts as lost when it runs out
    float holdTimer;   // automatic fire's phase timer
    float aimTime;     // time aimed while control flag 29 is set
    float shotDelay;   // negative: the next update reloads it
    float shotDelayLength = 0.0f;
    float countdowns[3];
    TargetRecord* target;
    uint16_t flags;
};

struct PlayerAimBlock;
// The aim block of the armed weapon's slot: slots 1 to 3 have their own,
// every other slot the first.
PlayerAimBlock PLAYER_GetArmedAimBlock();
// The live player's record, or null.
AimRecord* PLAYER_GetAimRecord();
