/*
 * Sets up a turret from its placement record: model settings first, then the starting turn through
 * the usual limits, then the armed state.
 */
#include "objects/turrets/turret_placement.h"

#include <cstring>

#include "objects/turrets/turret.h"
#include "objects/turrets/turret_aim.h"
#include "world/instance/instance.h"

void PHYSOB_TurretIntroData(Instance* instance, void* data) {
    INSTANCE_ApplyModelSettings(instance, data);
    const auto* own = static_cast<const uint8_t*>(instance->introBlock);
    uint32_t kind = 0;
    if (own) memcpy(&kind, own, 4);
    if (kind != kIntroBlockTurret) return;
    TurretRecord* r = PHYSOB_Turret(instance);
    if (!r) return;
    TurretPlacement placement;
    // Copied out, so data needs no particular alignment.
    memcpy(&placement, data, sizeof placement);
    PHYSOB_RotateWithLimits(instance, placement.yaw, placement.pitch);
    if (placement.armed < 0) {
        r->active = 0;
        return;
    }
    // Only armed-mode turrets wind up at once.
    if (PHYSOB_TurretData(instance)->mode == kTurretModeArmed) PHYSOB_SetTurretFireState(instance, TURRET_WIND_UP);
    r->active = 1;
}
