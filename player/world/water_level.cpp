/*
 * Works out how deep the heroine is in water and turns that into a depth band plus bits for the
 * surface crossings of the frame. PLAYER_ProbeWaterLevel takes the surface from her water volume,
 * measures hips and floor against it and passes the depths to Classify; PLAYER_ClassifyWaterDepth
 * gives Classify the depths already stored in the status. The volume pointer and the wasInWater
 * mark live in gPlayer between calls, so a result can depend on earlier ones.
 */
#include "player/world/water_level.h"

#include "core/math/matrix.h"
#include "fx/water_effects.h"
#include "objects/families/water.h"
#include "objects/physical_objects.h"
#include "physics/line_probes.h"
#include "player/player.h"
#include "player/world/ground_probe.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/units/signals.h"
#include "world/messages/message_catalogue.h"
#include "player/player_messages.h"

namespace {

// How far below her hips ground still counts when she leaves the water.
constexpr float kLeavingDepth = 500.0f;

// Body and floor are heights relative to the surface, negative below it: hips at 900 under a
// surface at 1000 give a body of -100 before the offset. Surface itself is a world height.
struct Depths {
    float body;
    float floor;
    float surface;
};

// The matrix can be null, so callers fall back to the instance position or skip the hip crossings.
const Matrix* Hips(const Instance* instance, bool previous) {
    return INSTANCE_SegmentMatrixAt(instance, 1, nullptr, previous);
}

// A vertical line probe with the character flags, as the ground probe casts
// it; answers whether it hit and where.
bool ProbeDown(Instance* instance, float fromZ, float toZ, const Vector& at, float* hitZ, bool markNoSurface) {
    ProbeResult hit{};
    hit.start = Vector(at.x, at.y, fromZ, 0.0f);
    hit.end = Vector(at.x, at.y, toZ, 0.0f);
    GameTracker& t = g_gameTracker;
    const uint32_t saved = t.gameFlags;
    if (markNoSurface) t.gameFlags |= kGameFlagNoGroundSurface;
    PHYS_LineProbe(CHAR_ProbeFlags(), &hit, instance);
    // Only this one bit is put back, so other game flags changed during the probe keep their new
    // values.
    t.gameFlags = (t.gameFlags & ~kGameFlagNoGroundSurface) | (saved & kGameFlagNoGroundSurface);
    if (hit.kind == 0) return false;
    *hitZ = hit.end.z;
    return true;
}

uint32_t Classify(Instance* instance, const PlayerWaterStatus& status, const Depths& depths) {
    const float f = depths.floor, b = depths.body, s = depths.surface;
    const float d1 = status.bands[0], d2 = status.bands[1], d3 = status.bands[2], d4 = status.bands[3];
    const bool volume = gPlayer && gPlayer->waterVolume;
    uint32_t result;
    // Inside a volume, a floor at or below the surface is enough to be in water, even with the
    // hips still above it.
    if (b <= 0.0f || (volume && f <= 0.0f)) {
        if (gPlayer) gPlayer->wasInWater = 1;
        // The tests run from shallow to deep and rely on ascending bands. Over a deep floor the
        // body decides: with bands 50, 100, 150, 200 and a floor of -500, a body of -120 gives
        // band 4, -170 band 5 and -250 the deepest.
        if (f > -d1)
            result = PLAYERWATER_BAND_SHALLOWEST;
        else if (f > -d2)
            result = PLAYERWATER_BAND_2;
        else if (f > -d3)
            result = PLAYERWATER_BAND_3;
        else if (f > -d4 || b > -d3)
            result = PLAYERWATER_BAND_4;
        else if (b > -d4)
            result = PLAYERWATER_BAND_5;
        else
            result = PLAYERWATER_BAND_DEEPEST;
    } else if (gPlayer && gPlayer->wasInWater) {
        // Leaving the water over a drop: out of water only once ground lies
        // near below the hips.
        const Matrix* hips = Hips(instance, false);
        const Vector at = hips ? hips->Row(3) : instance->position;
        float ground = 0.0f;
        // The mark is cleared only when ground is hit, so over a drop later calls out of the water
        // probe again.
        if (ProbeDown(instance, at.z, at.z - kLeavingDepth, at, &ground, false)) {
            result = PLAYERWATER_OUT;
            gPlayer->wasInWater = 0;
        } else {
            result = PLAYERWATER_OUT_NO_GROUND;
        }
    } else {
        result = PLAYERWATER_OUT;
    }
    // Crossings of the surface this frame.
    const float now = instance->position.z, before = instance->previousPosition.z;
    const float v = status.verticalSpeed;
    // A position going from 105 to 98 through a surface at 100 counts as entering, provided the
    // vertical speed is downward too.
    if (s < before && s > now && v < 0.0f) {
        result |= PLAYERWATER_ENTERED;
        SIGNAL_FireUnitSignal(instance, 0);
    }
    const Matrix* hips = Hips(instance, false);
    const Matrix* hipsBefore = Hips(instance, true);
    // Unlike the other crossings, this one does not ask for a vertical speed.
    if (hips && hipsBefore && s > hipsBefore->m[3][2] && s < hips->m[3][2]) {
        result |= PLAYERWATER_HIPS_ROSE;
        SIGNAL_FireUnitSignal(instance, 1);
    }
    if (s < now && s > before && v > 0.0f) result |= PLAYERWATER_SURFACED;
    if (hips && hipsBefore && s - d2 > hips->m[3][2] && s - d2 < hipsBefore->m[3][2] && v < 0.0f)
        result |= PLAYERWATER_HIPS_SANK;
    return result;
}

}  // namespace

// Casts no depth probe, but is not a pure query: it can change wasInWater and fires the crossing
// signals again if called twice in a frame.
uint32_t PLAYER_ClassifyWaterDepth(Instance* instance, const PlayerWaterStatus* status) {
    return Classify(instance, *status, Depths{status->bodyDepth, status->floorDepth, status->surfaceHeight});
}

uint32_t PLAYER_ProbeWaterLevel(Instance* instance, PlayerWaterStatus* status, uint32_t flags) {
    PlayerData* d = gPlayer;
    // 1. The volume she is in gives the surface.
    float surface = kWaterNone;
    if (d) {
        Instance* volume = INSTANCE_Validate(d->waterVolume);
        if (const WaterRecord* water = PHYSOB_WaterRecordOf(volume)) {
            surface = water->level;
        } else {
            // Must happen before Classify, which reads the pointer: with no surface the floor is
            // kWaterNone, and a volume left set would make that count as water.
            d->waterVolume = nullptr;
        }
        d->waterSurfaceHeight = surface;
    }
    // 2.-4. Her depths.
    const Matrix* hips = Hips(instance, false);
    const float hipZ = hips ? hips->m[3][2] : instance->position.z;
    const float offset = d ? d->waterSurfaceOffset : 0.0f;
    Depths depths{hipZ - surface + offset, 0.0f, surface};
    if (surface == kWaterNone) {
        // A body far above and a floor far below: no band matches and Classify takes its
        // out-of-water branches.
        depths.body = kWaterEverywhere;
        depths.floor = kWaterNone;
    } else if (surface == kWaterEverywhere) {
        depths.body = kWaterNone;
        depths.floor = kWaterNone;
    } else if (status->probeMode != 0) {
        const float d3 = status->bands[2], d4 = status->bands[3];
        const Vector at = hips ? hips->Row(3) : instance->position;
        float ground = 0.0f;
        // The ray starts d3 above the hips and ends 2 * d4 below them. With the surface at 1000,
        // hips at 900, no offset and ground at 700, the floor is 700 - 900 - 100 = -300; a miss
        // puts the floor at the ray's end.
        if (ProbeDown(instance, hipZ + d3, hipZ - 2.0f * d4, at, &ground, true))
            depths.floor = ground - hipZ + depths.body;
        else
            depths.floor = depths.body - 2.0f * d4;
    } else {
        const Matrix* root = INSTANCE_SegmentMatrixAt(instance, 0, nullptr);
        depths.floor = (root ? root->m[3][2] : instance->position.z) - surface;
        // Without the ground probe the root segment stands in for the floor, and both depths are
        // stored whatever the flags say.
        status->bodyDepth = depths.body;
        status->floorDepth = depths.floor;
    }
    // 5.
    if (flags & kWaterStoreDepths) {
        // The post flag is one of the two store bits, so a posted status carries the depths of
        // this call.
        status->bodyDepth = depths.body;
        status->floorDepth = depths.floor;
    }
    status->surfaceHeight = surface;
    const uint32_t result = Classify(instance, *status, depths);
    status->result = uint16_t(result);
    if (flags & kWaterPostStatus) {
        if (instance == g_gameTracker.playerInstance.Get())
            PLAYER_Post<kMsgWaterStatus>(status);
        else
            MSG_Post<kMsgWaterStatus>(instance, status);
    }
    FX_UpdateWaterContact(instance);
    return result;
}

uint32_t PLAYER_TestWaterDepth(Instance* instance, PlayerWaterStatus* status, uint32_t flags) {
    if (!instance || !status || !gPlayer || !PHYSOB_WaterRecordOf(INSTANCE_Validate(gPlayer->waterVolume)))
        return PLAYERWATER_OUT;
    return PLAYER_ProbeWaterLevel(instance, status, flags);
}
