/*
 * Carries effect records through their life: an update ages a record, fades and shrinks it, moves
 * and spins it, tests its path for a hit and steps its texture animation. The starts put
 * FX_UpdateEffectRecord into the manager's slot callbacks; the follow variants shift the record
 * with a model segment and then call that same update. Time runs in ticks, two to a frame, so the
 * starts convert lifetimes, velocities and accelerations. A hit goes to FX_ProbeEffectCollision,
 * which bounces the record or kills it, and once a record is killed the update returns without
 * touching it again.
 */
#include "fx/record_update.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

#include "anim/spline_sets.h"
#include "camera/camera.h"
#include "core/math/matrix.h"
#include "core/util/random.h"
#include "fx/effect_manager.h"
#include "fx/effect_primitives.h"
#include "fx/object_effects.h"
#include "world/game_tracker.h"
#include "physics/collision_mesh.h"
#include "physics/line_probes.h"
#include "render/port/mode_word.h"
#include "world/instance/instance.h"
#include "world/instance/lite_instance.h"
#include "world/instance/model_queries.h"
#include "world/instance/object_classes.h"
#include "world/units/light_format.h"
#include "world/units/stream_units.h"
#include "world/units/unit_format.h"

namespace {

constexpr float kTurn = 6.2831855f;

Vector Translation(const Matrix& m) {
    return Vector(m.m[3][0], m.m[3][1], m.m[3][2], m.m[3][3]);
}

// The segment's motion over the frame, all four components; false when
// either matrix cannot be had.
bool SegmentMotion(Instance* instance, int32_t segment, Vector* out) {
    Matrix now, before;
    if (!FX_ResolveSegmentMatrix(instance, segment, &now) || !FX_ResolveSegmentMatrix(instance, segment, &before, true))
        return false;
    const Vector a = Translation(now), b = Translation(before);
    *out = Vector(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w);
    return true;
}

void AddScaled(Vector* to, const Vector& v, float s) {
    to->x += v.x * s;
    to->y += v.y * s;
    to->z += v.z * s;
    to->w += v.w * s;
}

float PlayerUnitWaterLevel() {
    return FX_UnitWaterLevel(g_gameTracker.currentUnitId);
}

// Colour step of a fade over a lifetime in frames: one step when the
// lifetime is below a frame.
int16_t PhaseStep(int32_t frames) {
    // The update caps the phase at 0x2000, a finished fade. A lifetime of 32 gives 256 a tick and
    // one of 30 gives 273, the fraction being dropped.
    return int16_t(0x2000 / std::max(frames, 1));
}

void StepFrameAnimation(EffectRecord* r, int32_t ticks) {
    if (!r->frameTable || r->frameCount <= 0) {
        r->flags &= ~FXR_FRAME_ANIM;
        return;
    }
    const auto entry = [r](int32_t i) { return int16_t(r->frameTable[i] & 0xFFFF); };
    // However far the countdown overshoots, the animation moves on by one frame at most in an
    // update, and the countdown restarts from frameTicks.
    r->animCountdown = int8_t(r->animCountdown - ticks);
    if (r->animCountdown <= 0) {
        r->animCountdown = r->frameTicks;
        ++r->frameIndex;
        if (r->frameIndex >= r->frameCount) {
            if (r->flags & FXR_HOLD_LAST) {
                r->frameIndex = int8_t(r->frameCount - 1);
                r->textureFrame = entry(r->frameIndex);
                if (r->flags & FXR_TWO_FRAMES) r->textureFrame2 = r->textureFrame;
                // Dropping the flags stops further calls, so the last frame stays; the second
                // texture was set equal to it above.
                r->flags &= ~(FXR_FRAME_ANIM | FXR_TWO_FRAMES);
                return;
            }
            r->frameIndex = 0;
        }
    }
    if (r->frameIndex < 0 || r->frameIndex >= r->frameCount) r->frameIndex = 0;
    r->textureFrame = entry(r->frameIndex);
    // The second texture is the following entry and wraps round: at index 3 of 4 it is entry 0.
    if (r->flags & FXR_TWO_FRAMES) r->textureFrame2 = entry((r->frameIndex + 1) % r->frameCount);
}

void Spin(EffectRecord* r, const Vector& before, int32_t ticks) {
    const float factor = g_gameTracker.timeMult;
    if (!(r->flags & FXR_SPIN)) {
        if (r->flags & FXR_SPIN_VELOCITY)
            for (int i = 0; i < 3; ++i) r->spin[i] += factor * r->angularVelocity[i];
        return;
    }
    // A value of 999 or more selects facing along the path as seen by the camera. The result lies
    // between 1003 and 1004 before smoothing, which keeps the record in this mode: straight along
    // view y gives 1003.5, straight along view x 1003.25.
    if (r->spin[0] >= 999.0f) {
        const Vector world(r->position.x - before.x, r->position.y - before.y, r->position.z - before.z);
        Vector view;
        MATH_TransformDirection(&view, g_camera.worldToView, world);
        float angle = 1003.5f - atan2f(view.x, view.y) / kTurn;
        const float rate = r->angularVelocity[0];
        if (rate != 0.0f) {
            // Here angularVelocity[0] is a smoothing rate and angularVelocity[2] the last angle. A
            // stored 1000 means there is no last angle yet, so the new one is taken whole.
            const float stored = r->angularVelocity[2];
            if (stored != 1000.0f) angle = stored + (angle - stored) * rate * factor;
        }
        r->angularVelocity[2] = angle;
        r->spin[0] = angle;
        return;
    }
    float angle = r->spin[0] + factor * r->spin[1];
    // Angles are in turns and only the fraction is kept: 0.9 + 0.3 becomes 0.2, and -0.1 becomes
    // 0.9.
    angle -= floorf(angle);
    r->spin[0] = angle;
    for (int32_t t = 0; t < ticks; ++t) r->spin[1] += r->angularVelocity[0];
}

}  // namespace

// Both probing functions below call through this pointer, so assigning another function redirects
// them together.
EffectLineProbe g_effectLineProbe = PHYS_LineProbe;

float FX_UnitWaterLevel(int32_t unitId) {
    const StreamUnitData* data = STREAM_GetUnitData(unitId);
    const UnitWaterPlane* plane = data ? data->waterPlane.Get() : nullptr;
    return plane ? plane->height : kWaterHeightNone;
}

const ObjectData* FX_ParticleObject() {
    for (const NamedObject& row : g_namedObjects)
        if (row.name && strcasecmp(row.name, "particle") == 0) return row.data;
    return nullptr;
}

int32_t FX_WholeHeight(float z) {
    // Written as a negation so that NaN lands here too. The two limits keep the conversion inside
    // the range of int32_t, beyond which it would be undefined.
    if (!(z > -2.0e9f)) return -2000000000;
    return int32_t(std::min(z, 2.0e9f));
}

float MATH_VectorLengthSquaredXY(const Vector& v) {
    return v.x * v.x + v.y * v.y;
}

void FX_UpdateEffectRecord(EffectRecord* r, int32_t, int32_t ticks) {
    const bool immortal = r->flags & FXR_IMMORTAL;
    // 1. Age.
    if (r->lifetime >= 0) {
        r->lifetime = int16_t(std::max(0, r->lifetime - ticks));
        if (r->lifetime == 0 && !immortal) {
            // A phase still at 0 means the fade has not begun, as when a record of one tick gets a
            // first update of two. It gets one more step instead of dying unseen; the nonzero
            // phase set below lets the next update kill it.
            if (r->colourPhase != 0 || !(r->flags & FXR_COLOUR_FADE)) {
                FX_KillEffect(r);
                return;
            }
            // One last fade step of two ticks before it goes.
            r->colourPhase = 1;
            ticks = 2;
        }
    }
    // 2. Fade and shrink.
    if ((r->flags & (FXR_SHRINK | FXR_COLOUR_FADE)) && ticks >= 1) {
        float scale = r->scale;
        int32_t phase = r->colourPhase;
        for (int32_t t = 0; t < ticks; ++t) {
            if (r->flags & FXR_SHRINK) scale -= r->shrinkRate;
            phase += r->colourStep;
            // The excess carries over into the next key: 8000 + 300 = 8300 becomes 108. The step
            // is read from the record again on each tick, so a change to it takes effect at once.
            if ((r->flags & FXR_KEY_COLOURS) && phase > 0x1FFF) {
                FX_AdvanceEffectKey(r);
                phase -= 0x2000;
            }
        }
        phase = std::min(phase, 0x2000);
        r->colourPhase = int16_t(phase);
        if (r->flags & FXR_COLOUR_FADE) r->colour = GFX_BlendColors(r->startColour, r->endColour, phase / 2);
        if (r->flags & FXR_SHRINK) {
            if (scale <= 0.0f) {
                if (!immortal) {
                    FX_KillEffect(r);
                    return;
                }
                scale = 0.0f;
            }
            r->scale = scale;
        }
    }
    // 3. Motion.
    const Vector before = r->position;
    if (r->flags & FXR_ANIM_DRIVEN) {
        SplineSet* set = r->instance ? SPLINE_GetInstanceSplineSet(r->instance) : nullptr;
        const VectorTrack* track = set ? set->position.Get() : nullptr;
        if (track) {
            // At the end of the track the record only gets a lifetime of 0, and the jump skips
            // spin and collision. Unless it is immortal, the next update ends it.
            if (r->animDriver.time == track->length) {
                r->lifetime = 0;
                goto afterMotion;
            }
            SPLINE_TrackAdvance(track, &r->animDriver, g_gameTracker.timeMult);
            Vector at;
            SPLINE_EvalVectorTrack(track, &at, &r->animDriver);
            r->position = Vector(at.x + r->offset.x, at.y + r->offset.y, at.z + r->offset.z, r->position.w);
        }
    } else if (!(r->flags & FXR_AT_REST)) {
        for (int32_t t = 0; t < ticks; ++t) {
            // Velocity changes before it is applied: from rest, with an acceleration of 0.25, two
            // ticks move 0.25 + 0.5 = 0.75.
            FX_AddXYZ(&r->velocity, r->acceleration);
            if (r->flags & FXR_STREAK) {
                FX_AddXYZ(&r->corners[0], r->velocity);
                FX_AddXYZ(&r->corners[1], r->velocity);
            } else if (r->flags & FXR_SEGMENT_RELATIVE) {
                // Only the offset in the segment's space moves here; the world position follows
                // from it below, before spin and collision need it.
                FX_AddXYZ(&r->offset, r->velocity);
            } else {
                FX_AddXYZ(&r->position, r->velocity);
            }
        }
        if ((r->flags & FXR_WATER_KILL) && r->position.z < PlayerUnitWaterLevel()) {
            if (!immortal) {
                FX_KillEffect(r);
                return;
            }
            r->lifetime = 0;
        }
    }
    if (r->flags & FXR_SEGMENT_RELATIVE) {
        Matrix m;
        if (FX_ResolveSegmentMatrix(r->instance, r->segment, &m)) {
            Vector at;
            MATH_TransformPoint(&at, m, Vector(r->offset.x, r->offset.y, r->offset.z, 1.0f));
            r->position = Vector(at.x, at.y, at.z, r->position.w);
        }
    }
    Spin(r, before, ticks);
    if ((r->flags & (FXR_COLLIDE | FXR_BOUNCE)) && !(r->flags & FXR_AT_REST)) {
        // A sparse record is not probed while it is still high up. With a lead of 4, a random part
        // of 10 and an interval of 100, a height of 119 leaves 101 and skips, while 118 leaves 100
        // and probes.
        const bool skip = (r->flags & FXR_SPARSE_PROBE) &&
                          FX_WholeHeight(r->position.z) - 2 * r->probeLead - r->probeRandom > r->probeInterval;
        if (!skip && !FX_ProbeEffectCollision(r, before)) return;
    }
    if (r->flags & FXR_RISING) r->spin[1] += 1.0f;
afterMotion:
    // 4. A chained record is woken once.
    if ((r->flags & FXR_WAKE_CHAINED) && r->chainNext && !(r->chainNext->flags & FXR_OWNS_INSTANCE))
        r->chainNext->flags |= FXR_END_INSTANCES | FXR_OWNS_INSTANCE;
    // 5. Frame animation.
    if (r->flags & FXR_FRAME_ANIM) StepFrameAnimation(r, ticks);
    // 6. The owned instance follows.
    if ((r->flags & FXR_OWNS_INSTANCE) && r->ownedInstance) LITE_SetPosition(r->ownedInstance, r->position);
}

// The shift comes before the update notes its starting position, so the carried distance counts
// neither for the collision path nor for the facing angle.
void FX_FollowSegmentUpdate(EffectRecord* r, int32_t frames, int32_t ticks) {
    Vector motion;
    if (SegmentMotion(r->instance, r->segment, &motion)) AddScaled(&r->position, motion, r->followFactor);
    FX_UpdateEffectRecord(r, frames, ticks);
}

void FX_FollowSegmentDampedUpdate(EffectRecord* r, int32_t frames, int32_t ticks) {
    Vector motion;
    if (SegmentMotion(r->instance, r->segment, &motion)) {
        AddScaled(&r->position, motion, 0.859375f);
        const float sum = fabsf(motion.x) + fabsf(motion.y) + fabsf(motion.z) + fabsf(motion.w);
        // Fast segment motion takes away the vertical acceleration and shrinks the record: a sum
        // of 100 costs about 0.037 of scale. Slower motion sets the acceleration again.
        if (sum > 40.0f) {
            r->acceleration.z = 0.0f;
            r->scale = std::max(0.0f, r->scale - sum * 0.00036621094f);
        } else {
            r->acceleration.z = 0.25f;
        }
    }
    FX_UpdateEffectRecord(r, frames, ticks);
}

// Follows the difference between two segments' motions, so segments moving alike do not shift the
// record. A pairWeight of 2048 with a followFactor of 1 adds half of the difference.
void FX_FollowSegmentPairUpdate(EffectRecord* r, int32_t frames, int32_t ticks) {
    Vector first, second;
    if (SegmentMotion(r->instance, r->segment, &first) && SegmentMotion(r->instance, r->segment2, &second)) {
        const Vector d(second.x - first.x, second.y - first.y, second.z - first.z, second.w - first.w);
        AddScaled(&r->position, d, r->pairWeight / 4096.0f * r->followFactor);
    }
    FX_UpdateEffectRecord(r, frames, ticks);
}

// The record needs its slot number already, and its flags are added to, not reset. Velocity is
// halved and acceleration quartered to turn frame units into tick units: an acceleration of 4
// becomes 1 a tick, which over two ticks raises the tick velocity by 2, or 4 a frame.
void FX_InitEffectRecord(EffectRecord* r, const Vector& position, int16_t width, int16_t height, uint32_t colour,
                         const Vector* velocity, const Vector* acceleration, EffectManager* manager,
                         int32_t lifetimeFrames) {
    r->position = position;
    r->width = width;
    r->height = height;
    r->scale = 1.0f;
    if (height != 0) r->flags |= FXR_SIZED;
    r->colour = colour;
    r->endColour = 0x80000000u;
    manager->slotCallbacks[r->slot] = FX_UpdateEffectRecord;
    r->velocity = velocity ? Vector(velocity->x * 0.5f, velocity->y * 0.5f, velocity->z * 0.5f) : Vector(0, 0, 0);
    r->acceleration = acceleration
                          ? Vector(acceleration->x * 0.25f, acceleration->y * 0.25f, acceleration->z * 0.25f)
                          : Vector(0, 0, 0);
    // Ten frames become 19 ticks, which run out in the tenth update of two ticks. A lifetime of -1
    // is kept, and the update does not age a negative one.
    r->lifetime = lifetimeFrames == -1 ? int16_t(-1) : int16_t(lifetimeFrames * 2 - 1);
}

void FX_StartSimpleEffect(EffectRecord* r, const Vector& position, const ObjectData* object, int32_t model,
                          int32_t frame, const Vector* velocity, const Vector* acceleration, uint32_t colour,
                          int16_t size, int32_t lifetimeFrames) {
    if (!object) object = FX_ParticleObject();
    if (!object || !r) return;
    FX_InitEffectRecord(r, position, size, 0, colour, velocity, acceleration, &g_effectManager, lifetimeFrames);
    r->textureFrame = int16_t(FX_GetModelTextureFrame(object, model, frame));
    r->flags |= FXR_COLOUR_FADE;
    r->colourPhase = 0;
    r->startColour = colour;
    r->colourStep = PhaseStep(lifetimeFrames);
    // Must follow the init call, which writes endColour as well. A top byte of 0x80 keeps that
    // 0x80000000; another colour keeps its lower bytes and loses its top one, so 0x02FF8040 fades
    // to 0x00FF8040.
    if ((colour >> 24) != 0x80) {
        r->drawFlags |= 1;
        r->endColour = colour & 0x00FFFFFFu;
    }
}

EffectRecord* FX_SpawnDecal(const Vector& position, const Vector& normal, float angle, int16_t textureFrame, float size,
                            int32_t lifetimeFrames, uint32_t startColour, uint32_t endColour,
                            const EffectRecord* source) {
    EffectRecord* r = FX_AllocEffect();
    if (!r) return nullptr;
    // Its third axis is the normal, its first the horizontal of the yaw.
    const float nz = std::clamp(normal.z, -1.0f, 1.0f);
    // A quarter turn past the normal's heading makes x horizontal and square to it. An upright
    // normal has no heading; atan2f(0, 0) gives 0, so x is then (0, 1, 0).
    const float yaw = atan2f(normal.y, normal.x) + kTurn / 4.0f;
    // The angle between the normal and straight up: 0 for a floor, a quarter turn for a wall.
    // Without the clamp above, a normal slightly too long would put a negative number under the
    // root.
    const float pitch = kTurn / 4.0f - atan2f(nz, sqrtf(1.0f - nz * nz));
    Vector z(sinf(pitch) * sinf(yaw), -sinf(pitch) * cosf(yaw), cosf(pitch));
    Vector x(cosf(yaw), sinf(yaw), 0.0f), y;
    MATH_CrossProduct(&y, z, x);
    const float ca = cosf(angle), sa = sinf(angle);
    const float corners[4][2] = {{size, -size}, {-size, -size}, {size, size}, {-size, size}};
    for (int k = 0; k < 4; ++k) {
        // The corner is turned by the angle within the surface, then lifted 8 units along the
        // normal so the quad stands clear of it.
        const float cx = corners[k][0] * ca - corners[k][1] * sa, cy = corners[k][0] * sa + corners[k][1] * ca;
        r->corners[k] = Vector(position.x + x.x * cx + y.x * cy + z.x * 8.0f,
                               position.y + x.y * cx + y.y * cy + z.y * 8.0f,
                               position.z + x.z * cx + y.z * cy + z.z * 8.0f, 1.0f);
    }
    r->position = position;
    // At rest, the decal skips motion and probing in the update and only ages and fades.
    r->flags = FXR_AT_REST | FXR_QUAD | FXR_COLOUR_FADE;
    r->colour = r->startColour = startColour;
    r->endColour = endColour;
    r->textureFrame = textureFrame;
    if (source) r->drawFlags = uint16_t(source->drawFlags & 7);
    r->colourPhase = 0;
    r->colourStep = PhaseStep(lifetimeFrames);
    // A lifetime of 0 would come out as -1, which the update does not age, so anything below 1
    // becomes a single tick.
    r->lifetime = lifetimeFrames < 1 ? int16_t(1) : int16_t(lifetimeFrames * 2 - 1);
    g_effectManager.slotCallbacks[r->slot] = FX_UpdateEffectRecord;
    FX_AddToList(&g_effectManager.lastingList, r);
    return r;
}

// Returns 0 only when the record was killed; the caller must then leave it alone.
int32_t FX_ProbeEffectCollision(EffectRecord* r, const Vector& before) {
    Vector end = r->position;
    if ((r->flags & FXR_BOUNCE) && r->probeLead) {
        const Vector d(r->position.x - before.x, r->position.y - before.y, r->position.z - before.z);
        const float length = d.Length();
        // Without movement there is no direction to extend, and the division below would be by
        // zero.
        if (length == 0.0f) return 1;
        end.x += d.x / length * r->probeLead;
        end.y += d.y / length * r->probeLead;
        end.z += d.z / length * r->probeLead;
    }
    ProbeResult probe{};
    probe.start = before;
    probe.end = end;
    g_effectLineProbe(0x10003, &probe, nullptr);
    if (probe.kind == 0) {
        if ((r->flags & FXR_SPARSE_PROBE) && r->probeRandom + FX_WholeHeight(r->position.z) < r->probeInterval)
            r->flags &= ~FXR_BOUNCE;
        return 1;
    }
    const Vector hit = probe.end;
    const bool bounces = r->flags & FXR_BOUNCE;
    if (r->flags & FXR_END_INSTANCES) {
        for (int second = 0; second < 2; ++second) {
            const int shift = second ? 9 : 3;
            // The spawnModes word packs two triggers, at bits 3 to 5 and 9 to 11, with the bounce
            // count above them. In 0x0C28 the first is 5 and the second 6.
            const uint32_t trigger = r->spawnModes >> shift & 7;
            if (trigger != 5 && trigger != 6) continue;
            if (Instance* spawned = FX_SpawnEffectInstance(r, hit, bounces ? 0 : 1, second))
                spawned->surfaceMaterial = probe.material;
            // Trigger 5 is wiped before the record reaches FX_KillEffect below, while 6 stays set.
            if (!bounces && trigger == 5) r->spawnModes = uint16_t(r->spawnModes & ~(7u << shift));
        }
    }
    if (!bounces) {
        // A surface flagged so takes no mark, but the record ends all the
        // same: it would otherwise fly on through the surface.
        if (!(probe.surfaceFlags & kFaceNoDecals)) {
            const float angle = (r->drawFlags & 0x2000) ? 0.0f : float(RAND_Next() & 4095) / 4096.0f * kTurn;
            r->position = hit;
            // On a record that does not bounce, probeRandom is the decal's lifetime in frames, and
            // twice probeLead is half its side.
            FX_SpawnDecal(hit, probe.normal, angle, r->decalTexture, 2.0f * r->probeLead, r->probeRandom,
                          r->startColour, r->endColour, r);
        }
        FX_KillEffect(r);
        return 0;
    }
    const Vector v(r->velocity.x, r->velocity.y, r->velocity.z);
    const float speed = v.Length() * r->bounce;
    // Too slow to bounce on, the record comes to rest, and the update then neither moves nor
    // probes it.
    if (speed <= 5.0f) {
        r->flags = (r->flags & ~(FXR_BOUNCE | FXR_FRAME_ANIM)) | FXR_AT_REST;
    } else {
        Vector u = v;
        u.Normalize();
        const Vector& n = probe.normal;
        // Mirrors the direction about the surface. Falling at 20 on a floor with a bounce of 0.5
        // gives a speed of 10 and along = -2, so it leaves upwards at 10.
        const float along = 2.0f * (u.x * n.x + u.y * n.y + u.z * n.z);
        r->velocity = Vector((u.x - along * n.x) * speed, (u.y - along * n.y) * speed, (u.z - along * n.z) * speed);
        // A count of 3 allows three bounces, going to 2, then 1, then losing the flag; 0 allows
        // one, like 1.
        const uint32_t bouncesLeft = r->spawnModes >> 12;
        if (bouncesLeft < 2)
            r->flags &= ~FXR_BOUNCE;
        else
            r->spawnModes = uint16_t((r->spawnModes & 0x0FFF) | (bouncesLeft - 1) << 12);
    }
    // Set off the surface by the lead, so the next probe does not start on the surface itself.
    r->position = Vector(hit.x + probe.normal.x * r->probeLead, hit.y + probe.normal.y * r->probeLead,
                         hit.z + probe.normal.z * r->probeLead, r->position.w);
    return 1;
}

// Casts from the segment's origin along a direction in the segment's own space. The direction is
// not normalised, so its length scales the reach. Without a matrix the probe is left as the caller
// filled it.
void FX_ProbeAlongSegment(Instance* instance, int32_t segment, float length, ProbeResult* probe,
                          const Vector& direction, bool narrow) {
    Matrix m;
    if (!FX_ResolveSegmentMatrix(instance, segment, &m)) return;
    MATH_TransformPoint(&probe->start, m, Vector(0.0f, 0.0f, 0.0f, 1.0f));
    MATH_TransformPoint(&probe->end, m,
                        Vector(direction.x * length, direction.y * length, direction.z * length, 1.0f));
    g_effectLineProbe(narrow ? 3u : 0x442411E3u, probe, nullptr);
}
