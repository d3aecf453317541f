/*
 * Runs particle emitters. Each frame FX_UpdateEmitter checks that the host may emit, works out how
 * many particles are due, resolves the host's segments into matrices and fills in one effect
 * record per particle. Appearance turns the emitter's keys into the record's size, colour and
 * frame animation, then the record joins the manager list that suits its mode. Emitters linked
 * through nextEmitter don't run on their own: each gets a copy of every particle the head emitter
 * makes. Order matters in the particle loop, because position feeds the aim, and both position and
 * velocity feed Appearance.
 */
#include "fx/kinds/emitter.h"

#include <algorithm>
#include <cmath>

#include "anim/spline_sets.h"
#include "camera/camera.h"
#include "core/math/matrix.h"
#include "core/util/random.h"
#include "fx/record_update.h"
#include "player/player.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/units/object_format.h"

namespace {

constexpr float kTurn = 6.2831855f;
// The square of 15000, so it can be compared with cameraDistanceSq without taking a root.
constexpr float kFarEffectsSq = 2.25e8f;

// The concrete emitter behind every FX_AllocEmitter result. It owns the rest of its nextEmitter
// chain and, for a trail, the records linked from lastTrail.
struct EmitterPrimitive final : EffectEmitter {
    ~EmitterPrimitive() override {
        // A trail's particles go with it; chained emitters were never on the list.
        if (Kind() == FXK_TRAIL) {
            while (lastTrail) {
                // Each record is unlinked and loses FXR_IN_TRAIL before it is killed, and the next
                // pointer is read first, so the walk never reads a record that has been given up.
                EffectRecord* r = lastTrail;
                lastTrail = r->chainNext;
                r->chainNext = nullptr;
                r->flags &= ~FXR_IN_TRAIL;
                FX_KillEffect(r);
            }
        }
        // Deleting the next emitter runs this destructor again, so the whole chain goes with its
        // head. A chained emitter must not be deleted separately.
        delete nextEmitter;
    }
    // Returns true when the emitter will end by its own countdown, and false when it has no fade
    // to run. A remaining of -1 has no countdown and is cut to fadeOut. A countdown already
    // shorter is left alone: with fadeOut 30, a remaining of 12 stays 12.
    bool BeginFadeOut() override {
        if (fadeOut) {
            if (remaining == -1 || remaining > fadeOut) remaining = fadeOut;
            return true;
        }
        if (Kind() == FXK_TRAIL) {
            remaining = 0;
            return true;
        }
        return false;
    }
    void Draw(const Matrix* view) override {
        if (Kind() == FXK_TRAIL) FX_DrawTrail(view, this, &g_effectManager);
    }
    void Shift(const Vector& offset) override {
        // Only a world-anchored emitter stores an absolute position. The others take their origin
        // from the host's matrices each frame, so shifting them here would be pointless.
        if (emitSegment == kSegmentWorldAnchor) FX_AddXYZ(&fixedPosition, offset);
    }
};

// Gives a value from 0 to 4095/4096 in steps of 1/4096, never 1.
float Random4096() {
    return float(RAND_Next() & 4095) / 4096.0f;
}

Vector Translation(const Matrix& m) {
    return Vector(m.m[3][0], m.m[3][1], m.m[3][2]);
}

// Without a player this is false, so emitters limited to underwater stay silent and those limited
// to above water still run.
bool CameraUnderWater() {
    return gPlayer && g_camera.position.z < gPlayer->waterSurfaceHeight;
}

// Whether the host may emit this frame.
bool MayEmit(const EffectEmitter* e, const Instance* host) {
    if (host->flags & INSTANCE_FLAG_HIDDEN) return false;
    if (host->flags2 & INSTANCE_FLAG2_POST_MOVE_OFF) return false;
    // The high bits of shapeFlags restrict the medium: 1 emits only with the camera under water, 2
    // only with it above, and other values don't care.
    const uint32_t medium = e->shapeFlags >> 4;
    if (medium == 1 && !CameraUnderWater()) return false;
    if (medium == 2 && CameraUnderWater()) return false;
    const bool nearEffects = g_gameTracker.nearEffects != 0;
    // A host that wasn't drawn still emits if the emitter allows it, or if nearEffects is on and
    // the host lies within 15000 of the camera.
    if (!(host->flags & INSTANCE_FLAG_DRAWN) && !(e->flagsB & EMITB_UNDRAWN_HOST)) {
        if (!nearEffects || host->cameraDistanceSq > kFarEffectsSq) return false;
    }
    // A maxDistanceSq of 0 means no distance limit, but a host with the 0x2 bit then needs
    // nearEffects.
    if (e->maxDistanceSq != 0 && float(e->maxDistanceSq) < host->cameraDistanceSq) return false;
    if (e->maxDistanceSq == 0 && (host->flags2 & 0x2) && !nearEffects) return false;
    return true;
}

// Turns the rate into a whole number of particles for this frame. With remaining at 0 the full
// rate comes out at once, except for a trail, which gets nothing.
int32_t ParticleCount(EffectEmitter* e, int32_t ticks) {
    if (e->remaining == 0) return e->mode == EMIT_TRAIL ? 0 : int32_t(e->rate);
    const float p = float(ticks) * e->rate;
    // Below half a particle the expected count becomes a probability and rateCarry is untouched: 2
    // ticks at rate 0.1 give 0.2, about one frame in five.
    if (p < 0.5f && e->mode != EMIT_TRAIL) return float(RAND_Next()) <= p * 32767.0f ? 1 : 0;
    const float total = p + e->rateCarry;
    int32_t count = int32_t(total);
    // The fraction is kept for the next frame. With 1.4 due and 0.3 carried, the total 1.7 yields
    // 1 and carries 0.7; another 1.4 then makes 2.1 and yields 2.
    e->rateCarry = total - float(count);
    // A trail adds at most one point per update. The surplus is dropped, since the carry has
    // already been reduced by the full count.
    if (e->mode == EMIT_TRAIL) count = std::min(count, 1);
    return count;
}

// Picks a random offset of length r. Shapes 2, 3, 4 and 8 give a point on a circle in the xy, xz,
// yz and camera planes; the rest give a point on a sphere, and shape 1 folds that to the upper
// half. EMIT_BETWEEN ignores the shape and uses the sphere.
Vector ShapeOffset(const EffectEmitter* e, float r) {
    const uint8_t shape = e->mode == EMIT_BETWEEN ? 0 : e->shape;
    switch (shape) {
        case 2:
        case 3:
        case 4:
        case 8: {
            const float a = float(RAND_Next() & 4095) / 4096.0f * kTurn;
            const float c = cosf(a) * r, s = sinf(a) * r;
            if (shape == 3) return Vector(c, 0.0f, s);
            if (shape == 4) return Vector(0.0f, c, s);
            if (shape == 8) {
                Vector out;
                MATH_TransformDirection(&out, g_camera.viewToWorld, Vector(c, s, 0.0f));
                return out;
            }
            return Vector(c, s, 0.0f);
        }
        default: {
            Vector v(float((RAND_Next() & 8191) - 4096), float((RAND_Next() & 8191) - 4096),
                     float((RAND_Next() & 8191) - 4096));
            // The floor of 1 avoids dividing by zero when all three random components are 0; the
            // offset is then zero instead of length r.
            const float lengthSq = std::max(v.x * v.x + v.y * v.y + v.z * v.z, 1.0f);
            const float s = r / sqrtf(lengthSq);
            v = Vector(v.x * s, v.y * s, v.z * s);
            if (shape == 1) v.z = fabsf(v.z);
            return v;
        }
    }
}

// Scales only the top byte, with 4096 as full strength: alpha 128 with a of 2048 becomes 64. There
// is no clamp, so a must stay within 0 to 4096.
uint32_t ScaleAlpha(uint32_t colour, int32_t a) {
    return (colour & 0x00FFFFFFu) | uint32_t(int32_t(colour >> 24) * a / 4096) << 24;
}

// Picks evenly from base - range to base + range, both included: base 10 with range 3 gives 7 to
// 13. A range of 0 or less returns base unchanged.
int32_t Randomised(int32_t base, int32_t range) {
    if (range <= 0) return base;
    return base + RAND_Next() % (2 * range + 1) - range;
}

// A random offset in [-range/2, range - range/2]; a range that is not
// positive (data can hold -1, whose span is empty) adds nothing.
int32_t Spread(int32_t range) {
    if (range <= 0) return 0;
    return RAND_Next() % (range + 1) - range / 2;
}

// Keys, colours, sizes, texture and frame animation of one emitter of the
// chain on a particle.
void Appearance(EffectRecord* r, const EffectEmitter* e, int32_t lifetime, int32_t alpha, float* firstSize,
                const EffectEmitter* first) {
    // The callback and the key sequences are stored per slot, outside the record, so they must be
    // set for each record, chain copies included. Record flags are only added here, so a copy also
    // keeps those it inherited.
    EffectManager* m = &g_effectManager;
    m->slotCallbacks[r->slot] = e->particleUpdate ? e->particleUpdate : FX_UpdateEffectRecord;
    const EmitterKey* k = e->keys;
    // At least one key is assumed, and the local arrays hold four, so keyCount must not exceed 4.
    const int32_t n = std::max<int32_t>(e->keyCount, 1);
    // The low six bits take the first key's blend; the two bits above them and the high byte
    // survive.
    r->drawFlags = uint16_t((r->drawFlags & ~0xFFu) | (r->drawFlags & 0xC0) | (k[0].blend & 0x3F));
    // A second blend goes in three bits higher, with the 8 setting bit 0x40 as its marker: blend 2
    // becomes (2 | 8) << 3, which is 0x50.
    if (n > 1 && k[1].blend) r->drawFlags |= uint16_t((k[1].blend | 8) << 3);
    float size;
    // Only the head emitter rolls a random size. Chained ones scale that result by the ratio of
    // their first-key sizes, so the layers keep their proportions: a head of base 10 that rolled
    // 12 gives a link of base 20 a size of 24.
    if (e == first || *firstSize <= 0.0f) {
        size = float(std::max(1, Randomised(k[0].size, k[0].sizeRandom)));
        if (e == first) *firstSize = size;
    } else {
        size = first->keys[0].size > 0 ? *firstSize * float(k[0].size) / float(first->keys[0].size) : *firstSize;
        size = std::max(size, 1.0f);
    }
    int32_t ticks[4] = {0, 0, 0, 0};
    int16_t steps[4] = {0, 0, 0, 0};
    float sizes[4] = {size, size, size, size};
    float shrink[4] = {kKeepShrinkRate, kKeepShrinkRate, kKeepShrinkRate, kKeepShrinkRate};
    for (int32_t i = 1; i < n; ++i) {
        // Key times are in 4096ths of the life, counted in the doubled steps of r->lifetime. With
        // a lifetime of 30, time 2048 lands on step 30 and 4096 on step 60.
        ticks[i] = k[i].time * lifetime / 2048;
        // Two keys at the same time would make the span 0; the minimum of 1 protects both
        // divisions below.
        const int32_t span = std::max(ticks[i] - ticks[i - 1], 1);
        steps[i] = int16_t(0x2000 / span);
        sizes[i] = sizes[i - 1];
        // A size of -1 means no change: the key inherits the earlier size and keeps the
        // kKeepShrinkRate marker.
        if (k[i].size != -1) {
            float s = float(Randomised(k[i].size, k[i].sizeRandom));
            if (e->flagsB & EMITB_RELATIVE_SIZES) s += sizes[i - 1];
            sizes[i] = std::max(s, 1.0f);
            // The rate is per step and relative to the starting size, because r->scale starts at
            // 1. Going from 10 to 4 over 30 steps gives 0.02; growth gives a negative rate.
            shrink[i] = (sizes[i - 1] - sizes[i]) / size / float(span);
            r->flags |= FXR_SHRINK;
        }
    }
    r->width = size;
    r->scale = 1.0f;
    r->height = float(4 * e->heightQuarter);
    if (e->heightQuarter) r->flags |= FXR_SIZED;
    // A streak uses scale and shrinkRate for its length instead of the key sizes. Its far corner
    // is built from position and velocity, so both must be final before this call.
    if (e->mode == EMIT_STREAK) {
        r->flags |= FXR_SHRINK;
        r->scale = e->streakLength;
        r->shrinkRate = e->streakScale / 8192.0f;
        r->corners[0] = r->position;
        const float twice = 2.0f * e->streakLength;
        r->corners[1] = Vector(r->position.x + r->velocity.x * twice, r->position.y + r->velocity.y * twice,
                               r->position.z + r->velocity.z * twice);
    } else if (n > 1 && shrink[1] != kKeepShrinkRate) {
        r->shrinkRate = shrink[1];
    }
    r->lifetime = int16_t(2 * lifetime - 1);
    r->startColour = ScaleAlpha(k[0].colour, alpha);
    r->colour = r->startColour;
    // With a single key the end colour is the start colour, so the fade holds steady.
    r->endColour = ScaleAlpha(k[std::min(1, n - 1)].colour, alpha);
    r->flags |= FXR_COLOUR_FADE;
    r->colourPhase = 0;
    r->colourStep = n > 1 ? steps[1] : 0;
    // The record itself has room for two keys; the third and fourth go into the sequence for its
    // slot, which is cleared first because slots are reused.
    if (n > 2) {
        r->flags |= FXR_KEY_COLOURS | FXR_COLOUR_FADE;
        EffectKeySequence& seq = m->keySequences[r->slot];
        seq = EffectKeySequence{};
        for (int32_t j = 0; j < 2 && 2 + j < n; ++j) {
            seq.endColour[j] = ScaleAlpha(k[2 + j].colour, alpha);
            seq.shrinkRate[j] = shrink[2 + j];
            seq.colourStep[j] = steps[2 + j];
            seq.blend[j] = k[2 + j].blend;
        }
        if (n == 3) seq.shrinkRate[1] = kKeepShrinkRate;
    }
    if (e->texture > 0) {
        r->textureFrame = int16_t(e->texture);
        if ((e->flagsB & (EMITB_FRAME_ANIM | EMITB_RANDOM_FRAME)) && e->frameTable) {
            int32_t index = 0;
            if ((e->flagsB & EMITB_RANDOM_FRAME) && e->frameTableLength > 0) index = RAND_Next() % e->frameTableLength;
            r->textureFrame = int16_t(e->frameTable[index] & 0xFFFF);
        }
        if ((e->flagsB & EMITB_FRAME_ANIM) && e->frameTable && e->frameCount > 0) {
            r->frameTable = e->frameTable;
            r->frameIndex = 0;
            r->frameCount = int8_t(std::min<int32_t>(e->frameCount, 127));
            r->frameTicks = int8_t(e->frameTicks);
            // A frameTicks of 255 spreads the table over the particle's life and then holds the
            // last frame: lifetime 30 with 8 frames gives 3 ticks each. The clamp keeps the result
            // between 1 and what an int8_t can hold.
            if (e->frameTicks == 255) {
                r->frameTicks = int8_t(std::clamp(lifetime / e->frameCount, 1, 127));
                r->flags |= FXR_HOLD_LAST;
            }
            r->animCountdown = r->frameTicks;
            r->flags |= FXR_FRAME_ANIM;
            if (e->flagsB & EMITB_HOLD_LAST) r->flags |= FXR_HOLD_LAST;
            if ((e->flagsB & EMITB_SECOND_FRAME) && e->frameCount > 1) r->flags |= FXR_TWO_FRAMES;
        }
    }
    if (e->distanceFade) {
        r->drawFlags |= 0x80;
        r->distanceFade = e->distanceFade;
    }
}

}  // namespace

// Returns an emitter that is in no list, so the caller must list or chain it. Rate, lifetime and
// the rest are still to be filled in. The second key starts with size -1 at time 4096, meaning no
// size change up to the end of life.
EffectEmitter* FX_AllocEmitter(Instance* instance, int32_t segment) {
    auto* e = new EmitterPrimitive{};
    e->next = nullptr;
    e->callback = FX_UpdateEmitter;
    e->instance = instance;
    e->kind = FXK_EMITTER;
    e->mode = 0;
    e->remaining = 0;
    e->segmentId = 0;
    e->emitSegment = int8_t(segment);
    e->keys[0].time = 0;
    e->keys[0].blend = 2;
    e->keys[1].size = -1;
    e->keys[1].time = 4096;
    return e;
}

// Values shared by the frame's particles (origin, motion, alpha, segment matrices) are worked out
// first, then the loop builds each record. Any failed check clears ready, which skips the loop but
// still reaches the life step at the end.
void FX_UpdateEmitter(EffectPrimitive* primitive, EffectManager* manager) {
    auto* e = static_cast<EffectEmitter*>(primitive);
    Instance* host = e->hostInstance ? e->hostInstance : e->instance;
    const int32_t ticks = FX_GetFrameTicks();
    int32_t count = 0;
    Matrix origin, second;
    Vector motion(0.0f, 0.0f, 0.0f);
    bool ready = host && MayEmit(e, host);
    // The count is taken only when the host may emit, so a refused frame neither builds up nor
    // spends rateCarry.
    if (ready) count = ParticleCount(e, ticks);
    // This applies to world-anchored emitters too: they need a host with both matrix sets even
    // though their origin is fixed.
    if (ready && (e->lifetime <= 0 || count <= 0 || !host->matrices || !host->previousMatrices)) ready = false;
    if (ready) {
        if (e->emitSegment == kSegmentWorldAnchor) {
            origin.FromTranslation(e->fixedPosition);
        } else if (!FX_ResolveSegmentMatrix(host, e->emitSegment, &origin)) {
            ready = false;
        }
    }
    // Motion is the line along which particles are scattered. In the between cases it runs to the
    // second segment; otherwise it runs to the same segment resolved with the last argument set.
    // If that fails it stays zero and all start around the origin.
    if (ready && e->emitSegment != kSegmentWorldAnchor) {
        const bool between = e->mode == EMIT_BETWEEN || e->shape == 7;
        if (FX_ResolveSegmentMatrix(host, between ? e->secondSegment : e->emitSegment, &second, !between)) {
            const Vector a = Translation(origin), b = Translation(second);
            motion = Vector(b.x - a.x, b.y - a.y, b.z - a.z);
        }
    }
    Matrix orient;
    const bool oriented = ready && e->orientSegment != kSegmentNone && FX_ResolveSegmentMatrix(host, e->orientSegment, &orient);
    // Pins emission to the surface by replacing the origin's height and flattening the motion. A
    // player outside any water volume uses the ground height instead.
    if (ready && (e->flagsA & EMITA_WATER_SURFACE)) {
        float height;
        if (host == g_gameTracker.playerInstance.Get() && gPlayer)
            height = gPlayer->waterVolume ? gPlayer->waterSurfaceHeight : gPlayer->groundHeight;
        else
            height = FX_UnitWaterLevel(host->unitId);
        origin.m[3][2] = height;
        motion.z = 0.0f;
    }
    // Moving further than the limit in a frame starts the fade-out. If the countdown is already at
    // or below fadeOut it drops to 0. The count was taken earlier, so this frame's particles still
    // appear.
    if (ready && e->speedLimit != 0.0f && g_gameTracker.timeMult * e->speedLimit < motion.Length())
        e->remaining = (e->remaining == -1 || e->remaining > e->fadeOut) ? int16_t(e->fadeOut) : int16_t(0);
    int32_t alpha = 4096;
    if (ready && !(host->flags & INSTANCE_FLAG_LITE) && host != g_gameTracker.playerInstance.Get() &&
        !(e->flagsB & EMITB_IGNORE_HOST_FADE))
        alpha = int32_t(4096.0f * (1.0f - host->fade));
    // Fades in by age and out by remaining: age 5 of a fadeIn of 20 gives a quarter of the alpha.
    // A remaining of -1 never fades out. Each comparison also ensures the divisor is above zero.
    if (e->flagsB & EMITB_AGE_FADE) {
        if (e->age < e->fadeIn)
            alpha = alpha * e->age / e->fadeIn;
        else if (e->remaining >= 0 && e->remaining < e->fadeOut)
            alpha = alpha * e->remaining / e->fadeOut;
    }
    // The segments the particles attach to, aim at and turn by are the same
    // for every particle of the frame.
    Matrix attach, target, turn;
    // The attach matrix is resolved only when a target segment is set as well.
    const bool aims = ready && e->targetSegment != kSegmentNone;
    const bool attached =
        aims && e->attachSegment != kSegmentNone && FX_ResolveSegmentMatrix(host, e->attachSegment, &attach);
    const bool targeted = aims && FX_ResolveSegmentMatrix(host, e->targetSegment, &target);
    const bool haveTurn = ready && e->velocitySegment != kSegmentNone && e->velocitySegment != kSegmentCameraFacing &&
                          FX_ResolveSegmentMatrix(host, e->velocitySegment, &turn);
    for (int32_t p = 0; ready && p < count; ++p) {
        EffectRecord* r = FX_AllocEffect(manager);
        if (!r) continue;
        int32_t life = e->lifetime;
        if (e->lifetimeRandom && e->mode != EMIT_TRAIL) life = std::max(1, Randomised(life, e->lifetimeRandom));
        // Where along the motion the particle starts. A trail uses the midpoint and an unvaried
        // lifetime, so its points are spaced without random scatter.
        const float t = e->mode == EMIT_TRAIL ? 0.5f : Random4096();
        const float radius = e->radiusMin + (e->radiusMax - e->radiusMin) * Random4096();
        Vector offset = ShapeOffset(e, radius);
        if (e->mode == EMIT_BETWEEN || e->shape == 7) {
            // The weight between the two segments is stored in 4096ths along with both segment
            // numbers: t of 0.25 becomes 1024.
            r->pairWeight = int16_t(t * 4096.0f);
            r->segment = e->emitSegment;
            r->segment2 = e->secondSegment;
            r->instance = host;
        } else if (e->mode == EMIT_FOLLOW) {
            r->pairWeight = 0;
        }
        if (e->flagsA & EMITA_WATER_SURFACE) offset.z = 0.0f;
        offset = Vector(offset.x + e->emitOffset.x, offset.y + e->emitOffset.y, offset.z + e->emitOffset.z);
        const Vector o = Translation(origin);
        // Here the particle gets a world position, with the offset turned by the orient segment if
        // there is one. position.w is passed through because it holds a spin value, not a
        // coordinate.
        if (e->attachSegment == kSegmentNone || e->mode == EMIT_FOLLOW) {
            if (oriented) {
                Vector turned;
                MATH_TransformDirection(&turned, orient, offset);
                offset = turned;
            }
            if (e->mode == EMIT_TRAIL) e->lastOffset = offset;
            r->position = Vector(o.x + offset.x + motion.x * t, o.y + offset.y + motion.y * t,
                                 o.z + offset.z + motion.z * t, r->position.w);
            if (e->mode == EMIT_ANIM_DRIVEN) {
                SplineSet* set = SPLINE_GetInstanceSplineSet(host);
                const VectorTrack* track = set ? set->position.Get() : nullptr;
                // The track belongs to the host, so the remaining particles would fail in the same
                // way; the unused record is given back before leaving the loop.
                if (!track) {
                    FX_KillEffect(r, manager);
                    break;
                }
                r->flags |= FXR_ANIM_DRIVEN;
                r->instance = host;
                SPLINE_TrackSetTime(track, &r->animDriver, 0.0f);
                Vector at;
                SPLINE_EvalVectorTrack(track, &at, &r->animDriver);
                // Keeps the distance between the spawn point and the track's value at time 0, then
                // starts the particle on the track: spawn x 110 against track x 100 stores 10.
                r->offset = Vector(r->position.x - at.x, r->position.y - at.y, r->position.z - at.z);
                r->position = Vector(at.x, at.y, at.z, r->position.w);
            }
        } else {
            // The particle stays tied to the attach segment through its local offset. If the
            // attach matrix wasn't resolved, it starts at the emitter's origin but is still marked
            // as segment-relative.
            r->flags |= FXR_SEGMENT_RELATIVE;
            r->instance = host;
            r->segment = e->attachSegment;
            r->offset = offset;
            if (attached)
                MATH_TransformPoint(&r->position, attach, Vector(offset.x, offset.y, offset.z, 1.0f));
            else
                r->position = o;
        }
        if (e->bobMode >= 1 && e->bobMode <= 4) {
            static const float kBob[4][2] = {{20, 40}, {10, 20}, {8, 15}, {4, 8}};
            // The phase comes from the global frame count, so emitters with the same mode bob
            // together. Mode 1 repeats every 64 frames, the others every 32; mode 1 moves z
            // between -20 and +60.
            const float s = float(g_gameTracker.frameCount * (e->bobMode == 1 ? 64u : 128u) % 4096u) / 4096.0f * kTurn;
            r->position.z += kBob[e->bobMode - 1][0] + kBob[e->bobMode - 1][1] * cosf(s);
        }
        // 9. Velocity.
        if (e->mode != EMIT_ANIM_DRIVEN) {
            r->acceleration = e->accelerationBase;
            Vector v(0.0f, 0.0f, 0.0f);
            if (targeted) {
                const Vector aim = Translation(target);
                Vector d(aim.x - r->position.x, aim.y - r->position.y, aim.z - r->position.z);
                // With an aimRange the pull weakens with distance: range 500 at distance 200 gives
                // a vector of length 300, and beyond 500 it is zero. Without one, the raw distance
                // is used, so far particles start faster.
                if (e->aimRange != 0.0f) {
                    const float length = d.Length();
                    const float along = std::max(e->aimRange - length, 0.0f);
                    if (length > 0.0f) d = Vector(d.x / length * along, d.y / length * along, d.z / length * along);
                }
                if (e->flagsB & EMITB_BURST_AIM) {
                    r->acceleration.x += d.x * e->burstFactor;
                    r->acceleration.y += d.y * e->burstFactor;
                    r->acceleration.z += d.z * e->burstFactor;
                }
                v = Vector(d.x * e->aimSpeed, d.y * e->aimSpeed, d.z * e->aimSpeed);
            } else {
                // Reads x, y and z as consecutive floats, which relies on Vector's layout. A fixed
                // axis uses the spread as it is; a random one reaches only about a sixteenth of
                // it, so 160 gives roughly -10 to 10.
                const float* spread = &e->velocitySpread.x;
                float* out = &v.x;
                const uint32_t fixedBits[3] = {EMITB_FIXED_X, EMITB_FIXED_Y, EMITB_FIXED_Z};
                for (int a = 0; a < 3; ++a)
                    out[a] = (e->flagsB & fixedBits[a]) ? spread[a]
                                                        : float((RAND_Next() & 511) - 255) * spread[a] / 4096.0f;
            }
            // The facing matrix depends on the particle's own position, so unlike the turn matrix
            // it can't be shared across the frame.
            if (e->velocitySegment == kSegmentCameraFacing) {
                Matrix facing;
                FX_CameraFacingMatrix(&facing, r->position);
                Vector out;
                MATH_TransformDirection(&out, facing, v);
                v = out;
            } else if (haveTurn) {
                Vector out;
                MATH_TransformDirection(&out, turn, v);
                v = out;
            }
            // Added after the turn, so the jitter runs along world axes whatever the segment's
            // orientation.
            if (e->flagsB & EMITB_JITTER) {
                v.x += float((RAND_Next() & 8191) - 4095) * e->velocityJitter.x / 4096.0f;
                v.y += float((RAND_Next() & 8191) - 4095) * e->velocityJitter.y / 4096.0f;
                v.z += float((RAND_Next() & 8191) - 4095) * e->velocityJitter.z / 4096.0f;
            }
            // Goes together with the doubled lifetime set in Appearance; change one factor and the
            // other has to follow.
            v = Vector(v.x * 0.5f, v.y * 0.5f, v.z * 0.5f);
            if (e->flagsB & EMITB_ACCUMULATE) {
                // The velocity wanders: each particle adds its own to a sum kept on the emitter
                // across frames, and the sum is scaled back when it exceeds maxAccumSpeed.
                e->accumVelocity = Vector(e->accumVelocity.x + v.x, e->accumVelocity.y + v.y, e->accumVelocity.z + v.z);
                const float speed = e->accumVelocity.Length();
                if (speed > e->maxAccumSpeed && speed > 0.0f) {
                    const float s = e->maxAccumSpeed / speed;
                    e->accumVelocity = Vector(e->accumVelocity.x * s, e->accumVelocity.y * s, e->accumVelocity.z * s);
                }
                v = e->accumVelocity;
            }
            r->velocity = v;
        }
        // 10. Flags and hand-offs.
        r->tag = e->recordByte;
        if (e->segmentId & 0x8000) r->drawFlags |= kEffectMarkedDraw;
        if (e->flagsB & EMITB_DIE_IN_WATER) r->flags |= FXR_WATER_KILL;
        if (e->flagsB & EMITB_DRAW_40) r->drawFlags |= 0x4000;
        if (e->flagsA & EMITA_DRAW_08) r->drawFlags |= 0x0800;
        if (e->flagsB & EMITB_DRAW_10) r->drawFlags |= 0x1000;
        if (e->flagsA & (EMITA_SPAWN_A | EMITA_SPAWN_B)) {
            r->spawnObject = e->spawnObject;
            r->unitId = e->spawnUnit;
            r->spawnData = e->spawnData;
            r->flags |= FXR_END_INSTANCES;
        }
        if (e->flagsB & EMITB_RISING) {
            r->flags |= FXR_RISING;
            r->spin[0] = e->spinByte;
            r->spin[1] = 1.0f;
        }
        if (e->flagsB & EMITB_FACE_MOTION) {
            r->flags |= FXR_SPIN;
            r->spin[0] = 1000.0f;
            r->angularVelocity[0] = e->spinRate != 0.0f ? e->spinRate : 1.0f;
            r->angularVelocity[2] = 1000.0f;
            r->position.w = e->spinW;
        } else if (e->flagsB & EMITB_SPIN_FIELDS) {
            r->flags |= FXR_SPIN;
            const float base = float(e->spinBase + Spread(e->spinRandom));
            const float speed = float(e->spinSpeedBase + Spread(e->spinSpeedRandom));
            // Wraps the starting angle into 0 to 1 of a turn: a base of -1024 is -0.25 and becomes
            // 0.75.
            r->spin[0] = base / 4096.0f - floorf(base / 4096.0f);
            r->spin[1] = speed / 4096.0f;
            r->angularVelocity[0] = e->spinRate;
            r->position.w = e->spinW;
        }
        if (e->flagsB & EMITB_COLLIDE) FX_SetParticleCollision(r, e);
        if (e->mode == EMIT_FOLLOW) {
            r->instance = host;
            r->segment = e->emitSegment;
            r->followFactor = e->followFactor;
            r->flags |= 0x100000;
        }
        // Comes after the follow step because it replaces the instance and segment set there.
        if ((e->flagsB & EMITB_ATTACH_TARGET) && e->targetInstance) {
            r->instance = e->targetInstance;
            r->segment = e->secondSegment;
        }
        if (e->flagsB & EMITB_REPEL) r->offset.x = r->offset.y = 0.0f;
        // 11. List.
        float firstSize = 0.0f;
        Appearance(r, e, life, alpha, &firstSize, e);
        // The first matching case decides the list, so the order of these tests sets which mode
        // wins when several are present.
        if (e->flagsA & EMITA_LASTING) {
            r->flags |= FXR_QUAD | FXR_BUILT_CORNERS;
            FX_AddToList(&manager->lastingList, r);
        } else if (e->mode == EMIT_STREAK) {
            r->flags = (r->flags & ~FXR_SHRINK) | FXR_STREAK | FXR_QUAD | FXR_SHRINK;
            r->instance = host;
            FX_AddToList(&manager->lastingList, r);
        } else if (e->mode == EMIT_TRAIL) {
            // Trail points are pushed at the head, newest first. They are immortal and hidden
            // because FX_DrawTrail draws the trail from the emitter, whose destructor kills
            // whatever is still linked.
            r->flags |= FXR_IN_TRAIL | FXR_IMMORTAL | FXR_HIDDEN;
            r->chainNext = e->lastTrail;
            e->lastTrail = r;
            e->trailColour = r->startColour;
            FX_AddToList(&manager->lastingList, r);
        } else if (e->flagsB & EMITB_VERTEX_MODE) {
            r->flags |= FXR_SPIN_VELOCITY;
            if (e->flagsB & EMITB_VERTEX_SPIN) r->flags |= 0x40000000;
            for (int a = 0; a < 3; ++a)
                r->angularVelocity[a] = e->spinRanges[a] ? float(Randomised(0, e->spinRanges[a])) / 4096.0f : 0.0f;
            r->boundModel = e->vertexModel;
            FX_AddToList(&manager->boundList, r);
        } else {
            if (e->flagsA & EMITA_QUADS) r->flags |= FXR_QUAD | FXR_BUILT_CORNERS;
            FX_AddRecyclable(&manager->recyclableList, r, manager);
        }
        // 12. The chain's further emitters get a copy each.
        EffectRecord* link = r;
        for (EffectEmitter* next = e->nextEmitter; next; next = next->nextEmitter) {
            EffectRecord* copy = FX_AllocEffect(manager);
            if (!copy) break;
            // Set only once a copy exists, and before the assignment, so the copies carry the flag
            // too. If allocation fails, the chain simply ends at the last link made.
            r->flags |= FXR_SLOT_CHAIN;
            const uint16_t slot = copy->slot;
            *copy = *r;
            // The assignment overwrote the copy's identity and list links with the head's. Its own
            // slot must come back, and the links, ownership and trail flags must go, or two
            // records would claim the same neighbours and owned instance.
            copy->slot = slot;
            copy->prev = copy->next = nullptr;
            copy->nextSlot = -1;
            copy->flags &= ~(FXR_END_INSTANCES | FXR_OWNS_INSTANCE | FXR_IN_TRAIL | FXR_IMMORTAL | FXR_HIDDEN);
            copy->ownedInstance = nullptr;
            copy->chainNext = nullptr;
            link->nextSlot = int16_t(slot);
            link = copy;
            // Uses the same life and alpha as the head, so all layers of a particle fade and end
            // together. Copies go on the recyclable list whichever list the head joined.
            Appearance(copy, next, life, alpha, &firstSize, e);
            FX_AddRecyclable(&manager->recyclableList, copy, manager);
        }
    }
    // Reached even on frames that emit nothing, and kept last so that nothing here reads the
    // emitter after it.
    FX_StepEmitterLife(e, manager);
}
