/*
 * Starts and animates the short-lived effects of water and ground contact. Starters of water and
 * particle effects look up the object that supplies their textures, take a record or emitter from
 * the effect pool, fill it and hand it to the effect manager; if the lookup or the allocation
 * fails, nothing more is added. The update callback stored with a record then moves it until it
 * dies, and a bubble that reaches the surface starts a ring of its own. Ripples, wet steps and dry
 * steps share one value, the level in g_screenSplash, which decides whether dry ground still takes
 * prints.
 */
#include "fx/water_effects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "camera/camera.h"
#include "core/math/matrix.h"
#include "core/util/random.h"
#include "fx/effect_manager.h"
#include "fx/effect_primitives.h"
#include "fx/kinds/emitter.h"
#include "fx/object_effects.h"
#include "fx/record_update.h"
#include "physics/line_probes.h"
#include "player/player.h"
#include "render/water_points.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/object_classes.h"
#include "world/units/light_format.h"
#include "world/units/object_format.h"


namespace {

// Flags of the water records: quads at rest that fade (the ring), and the
// same with two colours (ripples and prints).
constexpr uint32_t kRingFlags = FXR_AT_REST | FXR_QUAD | FXR_COLOUR_FADE;
constexpr uint32_t kPrintFlags = kRingFlags | FXR_QUAD_FADE;
// Applied once per frame, so growth compounds: a ripple's half size of 25 becomes about 73 after
// ten frames.
constexpr float kRippleGrowth = 1.1125f;

// Where a bubble keeps what the record has no field for.
enum BubbleValue { BUBBLE_DRIFT_LIMIT, BUBBLE_MIN_SCALE, BUBBLE_RING_SCALE, BUBBLE_DRIFTED };

// Searches the named objects afresh on every call, ignoring case. The answer is null when no row
// has the name, so callers test it before they take a record.
const ObjectData* WaterObject() {
    for (const NamedObject& row : g_namedObjects)
        if (row.name && strcasecmp(row.name, "waterfx") == 0) return row.data;
    return nullptr;
}

// Gives 0 to range - 1. A range of zero or less gives 0, which keeps the remainder from dividing
// by zero and lets a tuning switch its random part off.
int32_t RandomMod(int32_t range) {
    return range > 0 ? RAND_Next() % range : 0;
}

// Steps of 1/4096 from 0 up to 4095/4096; the result never reaches 1.
float Random4096() {
    return float(RAND_Next() & 4095) / 4096.0f;
}

// A quad of half size `half` flat around (x, y) at height z.
void FlatQuad(EffectRecord* r, float x, float y, float z, float half) {
    // The corners go row by row, not around the outline: 0 and 1 share the low y, 2 and 3 the high
    // y. Footprints fill their corners in rows as well.
    const float corners[4][2] = {{-half, -half}, {half, -half}, {-half, half}, {half, half}};
    for (int k = 0; k < 4; ++k) r->corners[k] = Vector(x + corners[k][0], y + corners[k][1], z, 1.0f);
}

// Reads the bubble's position and the surface height kept in its offset.x, so it has to run before
// the bubble is killed.
void StartSurfaceRing(const EffectRecord* bubble) {
    const ObjectData* water = WaterObject();
    if (!water) return;
    EffectRecord* r = FX_AllocEffect();
    if (!r) return;
    const float surface = bubble->offset.x;
    r->position = Vector(bubble->position.x, bubble->position.y, surface, 1.0f);
    FlatQuad(r, r->position.x, r->position.y, surface, 8.0f);
    r->textureFrame = int16_t(FX_GetModelTextureFrame(water, 0, 0));
    r->colour = r->startColour = 0x80404040;
    r->endColour = 0x80000000;
    // 256 a step over a lifetime of 32 comes to 8192, the same total that FX_StartSimpleRecord
    // divides among its frames.
    r->colourStep = 256;
    r->lifetime = 32;
    r->scale = 1.0f;
    r->flags = kRingFlags;
    FX_SlotCallback(r) = FX_UpdateSplashRing;
    FX_AddToList(&g_effectManager.lastingList, r);
}

// The frame of a print on the ground: its third axis the normal, its first
// the horizontal of the normal's yaw, turned by the angle about the normal.
void GroundFrame(const Vector& normal, float angle, Vector* x, Vector* y, Vector* z) {
    const float turn = 6.28318530718f;
    // A normal slightly longer than one would make the square root below negative and the pitch
    // NaN; the clamp prevents that.
    const float nz = std::clamp(normal.z, -1.0f, 1.0f);
    // The quarter turn makes (cos yaw, sin yaw) perpendicular to the normal's own heading, so the
    // first axis stays horizontal on any slope. For a normal straight up the heading is 0 and the
    // first axis, before the turn by the angle, is (0, 1, 0).
    const float yaw = atan2f(normal.y, normal.x) + turn / 4.0f;
    // Pitch is the tilt away from vertical, a quarter turn less the arcsine of nz: 1 gives 0
    // degrees and 0.5 gives 60.
    const float pitch = turn / 4.0f - atan2f(nz, sqrtf(1.0f - nz * nz));
    *z = Vector(sinf(pitch) * sinf(yaw), -sinf(pitch) * cosf(yaw), cosf(pitch));
    const Vector ax(cosf(yaw), sinf(yaw), 0.0f);
    Vector ay;
    MATH_CrossProduct(&ay, *z, ax);
    // Both results are built from ax and ay, so the turn stays within the plane of the ground and
    // the normal is unaffected.
    const float c = cosf(angle), s = sinf(angle);
    *x = Vector(ax.x * c + ay.x * s, ax.y * c + ay.y * s, ax.z * c + ay.z * s);
    *y = Vector(ay.x * c - ax.x * s, ay.y * c - ax.y * s, ay.z * c - ax.z * s);
}

}  // namespace

// Sets the level outright, so a smaller value also lowers it. Footprints on damp materials and on
// dry ground write the level directly and leave the time stamp alone.
void FX_RaiseScreenSplash(int32_t level) {
    g_screenSplash.level = level;
    g_screenSplash.stampMs = FX_EffectCommandNowMs();
}

// All random choices are made here and stored in the record; FX_UpdateBubble merely applies them.
// The tick and object checks come before the allocation, so an early return holds no record.
void FX_StartBubble(const Vector& position, const Vector& velocity, const Vector& acceleration, float surfaceHeight,
                    const BubbleTuning& t) {
    const ObjectData* water = WaterObject();
    if (FX_GetFrameTicks() <= 0 || !water) return;
    EffectRecord* r = FX_AllocEffect();
    if (!r) return;
    FX_InitEffectRecord(r, position, 12, 12, 0x80303030, &velocity, &acceleration, &g_effectManager, -1);
    r->lifetime = 1;  // the bubble's own update never counts it down
    // The rise limit is riseBase plus 0 to riseRange - 1: base 4 with range 3 gives 4, 5 or 6.
    r->offset = Vector(surfaceHeight, float(t.riseBase + RandomMod(t.riseRange)), 0.0f);
    // A single frame, or none, has no choice to make.
    const int32_t frame = t.frameCount > 1 ? RAND_Next() % (t.frameCount - 1) : 0;
    r->textureFrame = int16_t(FX_GetModelTextureFrame(water, 2, frame));
    // Added to the flags that FX_InitEffectRecord left instead of replacing them.
    r->flags |= FXR_SHRINK;
    r->scale = float(t.startBase + RandomMod(t.startRange)) / 4096.0f;
    // Shrinking is in 1/8192 and scale in 1/4096. A start of 2048 is scale 0.5 and a shrink of 64
    // is 1/128 per tick, so with minScale 1024 (0.25) the bubble bursts once 33 ticks have passed.
    r->shrinkRate = float(t.shrinkBase + RandomMod(t.shrinkRange)) / 8192.0f;
    r->trailValues[BUBBLE_DRIFT_LIMIT] = t.driftLimit;
    r->trailValues[BUBBLE_MIN_SCALE] = t.minScale;
    r->trailValues[BUBBLE_RING_SCALE] = t.ringMinScale;
    // FX_UpdateBubble counts this up towards the drift limit, so it has to start from zero.
    r->trailValues[BUBBLE_DRIFTED] = 0;
    FX_SlotCallback(r) = FX_UpdateBubble;
    FX_AddRecyclable(&g_effectManager.recyclableList, r);
}

// Moves the bubble tick by tick, but tests for bursting and surfacing once, after all the ticks of
// the call. It does not go through FX_UpdateEffectRecord, so the bubble ends by one of the two
// kills below.
void FX_UpdateBubble(EffectRecord* r, int32_t, int32_t ticks) {
    for (int32_t t = 0; t < ticks; ++t) {
        // The limit is tested before the acceleration is added, so the speed can pass it by up to
        // one step: limit 5, speed 4 and acceleration 2 settle at 6.
        if (r->velocity.z < r->offset.y) r->velocity.z += r->acceleration.z;
        // Sideways drift stops after the limit's number of ticks, while the rise below goes on.
        if (r->trailValues[BUBBLE_DRIFTED] < r->trailValues[BUBBLE_DRIFT_LIMIT]) {
            r->position.x += r->velocity.x;
            r->position.y += r->velocity.y;
            ++r->trailValues[BUBBLE_DRIFTED];
        }
        r->position.z += r->velocity.z;
        r->scale -= r->shrinkRate;
    }
    // Tested before the surface, so a bubble that is already too small vanishes without a ring
    // even if it got there in the same call.
    if (r->scale < float(r->trailValues[BUBBLE_MIN_SCALE]) / 4096.0f) {
        FX_KillEffect(r);
        return;
    }
    const float surface = r->offset.x;
    if (r->position.z <= surface) return;
    // Without water there is no surface to leave a ring on.
    if (surface != kWaterHeightNone && r->scale > float(r->trailValues[BUBBLE_RING_SCALE]) / 4096.0f)
        StartSurfaceRing(r);
    FX_KillEffect(r);
}

// Moves every corner 4 units per tick away from the centre on both axes, so the half size of 8 is
// 48 after ten ticks. The side is found by comparing with the centre, which must therefore stay
// put. Fading and lifetime are left to FX_UpdateEffectRecord.
void FX_UpdateSplashRing(EffectRecord* r, int32_t frames, int32_t ticks) {
    for (Vector& c : r->corners) {
        c.x += (c.x < r->position.x ? -4.0f : 4.0f) * float(ticks);
        c.y += (c.y < r->position.y ? -4.0f : 4.0f) * float(ticks);
    }
    FX_UpdateEffectRecord(r, frames, ticks);
}

// May decline without a sign to the caller: the instance has to be at or below its water height, a
// whole tick must have passed, and a random draw must succeed.
void FX_StartRipple(Instance* instance) {
    const ObjectData* water = WaterObject();
    if (!instance || !instance->matrices || !instance->previousMatrices || !water) return;
    if (instance->position.z > instance->waterHeight || FX_GetWholeTicks() < 1) return;
    // Lets 1500 of 4096 tries through, about 37 percent, and is drawn before a record is taken.
    if ((RAND_Next() & 4095) >= 1500) return;
    EffectRecord* r = FX_AllocEffect();
    if (!r) return;
    // The quad lies 6 units above the water height and is centred on the instance's water point,
    // not on its position.
    const float z = instance->waterHeight + 6.0f;
    r->position = Vector(instance->waterPoint.x, instance->waterPoint.y, z, 1.0f);
    FlatQuad(r, r->position.x, r->position.y, z, 25.0f);
    r->textureFrame = int16_t(FX_GetModelTextureFrame(water, 0, 1));
    r->flags = kPrintFlags;
    r->drawFlags = 0x81;
    r->distanceFade = uint8_t(RAND_Next() & 15);
    r->quadValue = 0x8300;
    r->colour = r->startColour = 0x5cc0c0c0;
    // The colour equals the start colour and just the top byte runs down to 0, so the ripple thins
    // out without darkening.
    r->endColour = 0x00c0c0c0;
    r->colourStep = 204;
    r->lifetime = 40;
    r->scale = 1.0f;
    FX_SlotCallback(r) = FX_UpdateRipple;
    FX_AddToList(&g_effectManager.lastingList, r);
    // Reached once a record was really started, so a refused ripple leaves the splash level as it
    // was.
    if (instance == g_gameTracker.playerInstance.Get()) FX_RaiseScreenSplash(32);
}

// Growth goes by frames, unlike the ring, which grows by ticks; a call with no frames keeps the
// size.
void FX_UpdateRipple(EffectRecord* r, int32_t frames, int32_t ticks) {
    for (int32_t f = 0; f < frames; ++f)
        for (Vector& c : r->corners) {
            // Scales the distance from the centre, so one frame takes a corner at 25 to 27.8125
            // while the centre stays.
            c.x = r->position.x + (c.x - r->position.x) * kRippleGrowth;
            c.y = r->position.y + (c.y - r->position.y) * kRippleGrowth;
        }
    FX_UpdateEffectRecord(r, frames, ticks);
}

// Answers a pending ripple request, then disturbs the water around a moving instance. The distance
// test uses the player's water height for whichever instance is passed.
void FX_UpdateWaterContact(Instance* instance) {
    if (!instance) return;
    const float heroine = gPlayer ? gPlayer->waterSurfaceHeight : kPlayerNoWater;
    if (instance->rippleRequest) {
        FX_StartRipple(instance);
        // Cleared whether or not a ripple started, so one request buys one try.
        instance->rippleRequest = 0;
    } else if (g_camera.flags & 0x8000) {
        instance->waterHeight = heroine;
    }
    // An instance more than 150 units above or below the player's water surface makes no
    // disturbance.
    if (std::fabs(heroine - instance->position.z) > 150.0f) return;
    const float mx = instance->position.x - instance->previousPosition.x;
    const float my = instance->position.y - instance->previousPosition.y;
    const float dz = instance->position.z - instance->previousPosition.z;
    // The point lies four of the last moves ahead: 3 units along x since the previous position
    // puts it 12 units in front.
    const Vector ahead(instance->position.x + 4.0f * mx, instance->position.y + 4.0f * my, instance->position.z, 1.0f);
    const float speed = sqrtf(mx * mx + my * my);
    // Vertical movement takes precedence over horizontal. A dz of 4 submits 10 and a dz of -4
    // submits -10, while moving level at speed 8 submits -2; moves of 1 or less submit nothing.
    if (std::fabs(dz) > 1.0f)
        RENDER_SubmitPoint(ahead, 2.5f * dz);
    else if (speed > 1.0f)
        RENDER_SubmitPoint(ahead, -0.25f * speed);
}

// The material picks the print's frame and colour and also changes the splash level. That change
// stands even when no record is free for the print afterwards.
void FX_AddFootprint(const Vector& position, const ProbeResult& probe, float angle, int32_t foot) {
    // Ground tilted more than 60 degrees from level takes no print and does not touch the splash
    // level.
    if (probe.normal.z < 0.5f) return;
    int32_t frame = 0;
    uint32_t colour = 0x40808080;
    switch (probe.material) {
        case kMaterialWater:
        case kMaterialWaterDeep:
            // Water leaves no print: the step refreshes the splash, disturbs the surface and ends
            // here.
            FX_RaiseScreenSplash(32);
            RENDER_SubmitPoint(position, -5.0f);
            return;
        case 5:
        case 9:
            g_screenSplash.level = 16;
            frame = 1;
            break;
        case 10:
        case 15:
            g_screenSplash.level = 32;
            frame = 2;
            break;
        default: {
            // Dry ground shows prints only while the feet are still wet.
            if (g_screenSplash.level < 1) return;
            // The product is capped at 2048, so levels from 8 up give an alpha of 63. Below that
            // each print is fainter by 8: level 7 gives 55 and level 1 gives 7.
            const int32_t e = std::min(256 * g_screenSplash.level, 2048);
            colour = uint32_t(e / 32 - 1) << 24 | 0x808080;
            --g_screenSplash.level;
        }
    }
    const ObjectData* particle = FX_ParticleObject();
    if (!particle) return;
    EffectRecord* r = FX_AllocEffect();
    if (!r) return;
    Vector x, y, z;
    GroundFrame(probe.normal, angle, &x, &y, &z);
    // Offsets along the first and second ground axes: the print is 44 wide and reaches from 30
    // behind the position to 60 beyond it.
    const float corners[4][2] = {{22, -30}, {-22, -30}, {22, 60}, {-22, 60}};
    for (int k = 0; k < 4; ++k) {
        const float a = corners[k][0], b = corners[k][1];
        // The last term lifts the print 4 units along the normal, off the ground it lies on.
        r->corners[k] = Vector(position.x + x.x * a + y.x * b + z.x * 4.0f, position.y + x.y * a + y.y * b + z.y * 4.0f,
                               position.z + x.z * a + y.z * b + z.z * 4.0f, 1.0f);
    }
    r->position = position;
    r->flags = kPrintFlags | (foot == 107 ? uint32_t(FXR_MIRROR_U) : 0u);
    r->drawFlags = 1;
    r->quadValue = 0x8001;
    r->textureFrame = int16_t(FX_GetModelTextureFrame(particle, 2, frame));
    r->colour = r->startColour = colour;
    r->endColour = 0x00808080;
    r->colourStep = 54;
    r->lifetime = 299;
    r->scale = 1.0f;
    FX_SlotCallback(r) = FX_UpdateEffectRecord;
    FX_AddToList(&g_effectManager.lastingList, r);
}

// Builds the flash from two emitters on the same segment, differing in frame, colour, size and
// spread.
void FX_StartWeaponFlash(Instance* instance, int32_t segment, int32_t secondSegment, int32_t lifetime) {
    const ObjectData* particle = FX_ParticleObject();
    if (!instance || !particle) return;
    struct Flash {
        int32_t frame;
        uint32_t colour;
        int16_t size;
        Vector spread;
    };
    const Flash flashes[2] = {{0, 0x80002080, 110, Vector(48.0f, 32.0f, 56.0f)},
                              {5, 0x80004972, 88, Vector(24.0f, 16.0f, 16.0f)}};
    for (const Flash& f : flashes) {
        EffectEmitter* e = FX_AllocEmitter(instance, segment);
        // If the second emitter cannot be had, the first is already in the effect list and plays
        // alone.
        if (!e) return;
        e->mode = 1;
        e->shape = 7;
        e->particleUpdate = FX_FollowSegmentPairUpdate;
        e->segmentId = uint16_t(kWeaponFlashSegment1);
        e->secondSegment = int8_t(secondSegment);
        // The caller's lifetime goes into remaining, narrowed to 16 bits; the emitter's lifetime
        // field is a fixed 11.
        e->remaining = int16_t(lifetime);
        e->lifetime = 11;
        e->rate = 0.25f;
        e->radiusMax = 48;
        e->texture = FX_GetModelTextureFrame(particle, 0, f.frame);
        e->keyCount = 2;
        // Two keys take the flash from its own colour and size to black at size 32, so the first
        // one shrinks from 110.
        e->keys[0].colour = f.colour;
        e->keys[0].size = f.size;
        e->keys[1].colour = 0x80000000;
        e->keys[1].size = 32;
        e->velocitySpread = f.spread;
        FX_AddPrimitive(e);
    }
}

// Fills a record in one of two ways, untextured or from a frame of the particle object, then
// applies the optional shrink to either. The record is already on the recyclable list when the
// caller receives it.
EffectRecord* FX_StartSimpleRecord(const Vector& position, const Vector* velocity, const Vector* acceleration,
                                   int32_t shrink, uint32_t colour, int32_t size, int32_t lifetime, int32_t texture) {
    // A texture needs the general effects object to name it.
    if (texture >= 0 && !FX_ParticleObject()) return nullptr;
    EffectRecord* r = FX_AllocEffect();
    if (!r) return nullptr;
    // A lifetime below one frame would divide the fade by nothing.
    const int32_t frames = std::max(lifetime, 1);
    if (texture < 0) {
        FX_InitEffectRecord(r, position, int16_t(size), 0, colour, velocity, acceleration, &g_effectManager, frames);
        r->startColour = colour;
        // A colour of zero gets no fade.
        if (colour) r->flags |= FXR_COLOUR_FADE;
        // With any top byte other than 0x80 the record fades to the same RGB with a zero top byte,
        // instead of keeping the end colour the initialiser left.
        if ((colour >> 24) != 0x80) {
            r->endColour = colour & 0x00FFFFFFu;
            r->drawFlags |= 1;
        }
        // Sixteen frames give 512 a step. The largest value, 8192 for a single frame, fits the
        // field; beyond 8192 frames the step is 0.
        r->colourStep = int16_t(8192 / frames);
    } else {
        FX_StartSimpleEffect(r, position, FX_ParticleObject(), 0, texture, velocity, acceleration, colour,
                             int16_t(size), frames);
    }
    if (shrink != 0) {
        r->flags |= FXR_SHRINK;
        r->scale = 1.0f;
        r->shrinkRate = float(shrink) / 8192.0f;
    }
    FX_AddRecyclable(&g_effectManager.recyclableList, r);
    return r;
}

// Picks one triangle, each equally likely whatever its area, poses its corners on the instance and
// mixes them into a point. A rejected pick returns false without trying another triangle, and out
// is then left unwritten.
bool FX_RandomModelSurfacePoint(const ObjectModel* surface, Instance* instance, Vector* out) {
    if (!surface || !instance || !surface->vertices) return false;
    int32_t triangles = 0;
    for (const ModelMaterialGroup* g = surface->groups.Get(); g && g->indexCount > 0; g = g->next.Get())
        triangles += g->indexCount / 3;
    if (triangles == 0) return false;
    int32_t pick = RAND_Next() % triangles;
    const uint16_t* corner = nullptr;
    // Stops on the same condition as the counting loop; since the pick is below that count, a
    // corner is found. With groups of 10 and 5 triangles, pick 12 fails the first, becomes 2 and
    // selects the third triangle of the second.
    for (const ModelMaterialGroup* g = surface->groups.Get(); g && g->indexCount > 0 && !corner; g = g->next.Get()) {
        if (pick < g->indexCount / 3) corner = g->Indices() + 3 * pick;
        pick -= g->indexCount / 3;
    }
    Vector p[3];
    for (int k = 0; k < 3; ++k) {
        if (corner[k] >= surface->vertexCount) return false;
        const ModelVertex& v = surface->vertices[corner[k]];
        Matrix m;
        // Every corner uses the matrix of its own segment, so a triangle spanning a joint is posed
        // as the model is.
        if (!FX_ResolveSegmentMatrix(instance, v.segment, &m)) return false;
        MATH_TransformPoint(&p[k], m, Vector(float(v.x), float(v.y), float(v.z), 1.0f));
        if (k == 1) {
            Vector n;
            // The second corner's normal stands for the whole triangle; tilted more than 60
            // degrees from up, it rejects the pick.
            MATH_TransformDirection(&n, m, Vector(v.nx / 127.0f, v.ny / 127.0f, v.nz / 127.0f));
            if (n.z < 0.5f) return false;
        }
    }
    const float u = Random4096(), w = Random4096();
    // The weights are 1 - u, u(1 - w) and uw, which add up to 1 and keep the point inside the
    // triangle: u and w of 0.5 give 0.5, 0.25 and 0.25.
    const auto mix = [&](float a, float b, float c) { return (a * (1 - u) + b * u) * (1 - w) + (a * (1 - u) + c * u) * w; };
    *out = Vector(mix(p[0].x, p[1].x, p[2].x), mix(p[0].y, p[1].y, p[2].y), mix(p[0].z, p[1].z, p[2].z), 1.0f);
    return true;
}
