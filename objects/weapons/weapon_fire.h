#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct FireRecord;
struct Instance;

// What a hand-held weapon does when its holder pulls the trigger: rounds
// and cooldown, spread, bullets traced along a line, projectiles launched
// or held in the hand and released, the dry fire of an empty weapon, and
// the messages that tell the holder, the target and the AI.

// One bullet's line: the player's own shot payload is another record.
struct BulletTrace {
    Vector aim;
    Vector end;  // what was hit, or the end of the line
    Vector direction;
    Vector muzzle;
    Vector normal;
    Instance* hit;
    uint8_t surfaceA;  // 255 none
    uint8_t surfaceB;
};

// The game's two impact objects (object ids; -1 none): what a bullet
// leaves where its line ends, the weapon's data choosing which.
struct ImpactObjects {
    int32_t first = -1;
    int32_t second = -1;
};
extern ImpactObjects g_impactObjects;

// Births the impact object the weapon's data selects (nothing when that one
// is unset or not loaded) at the shot's end, facing away from the surface
// along its normal, with the struck surface's value. Answers it or null.
Instance* PHYSOB_WeaponPlaceImpact(Instance* weapon, const BulletTrace& shot);

// The trigger (0x800120): fires when the clip holds a round (or her
// control flag 29 is set), else dry-fires. A record from level code whose
// spread or aim is not finite, or whose target word is not an instance,
// is refused.
void PHYSOB_WeaponTrigger(Instance* weapon, uint32_t payload);
void PHYSOB_WeaponFire(Instance* weapon, const FireRecord* record);
void PHYSOB_WeaponDryFire(Instance* weapon);
void PHYSOB_WeaponSpread(Vector* aim, const Vector& muzzle, Instance* weapon, float degrees);
bool PHYSOB_WeaponTraceShot(Instance* weapon, BulletTrace* shot);
Instance* PHYSOB_WeaponLaunch(const Vector& aim, Instance* weapon, Instance* target, float damage, int32_t kind,
                              float speed, int32_t heightOffset, int32_t maxVerticalSpeed);
void PHYSOB_WeaponHoldProjectile(Instance* weapon);
void PHYSOB_WeaponReleaseShot(Instance* weapon);
