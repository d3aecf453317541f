/*
 * Drives one layer of an animation section: starting animations, moving the clock in ticks,
 * reporting events and markers, collecting root motion and blending poses. A start sets up the
 * layer; Advance then spends pendingStep in passes that end at the animation's or loop's end,
 * adding each pass's motion to rootTranslation and rootRotation. A blended start stores two poses
 * in a snapshot chain and sets the clock back, so that time climbs to the requested start while
 * ApplyBlend mixes the old pose out. The blend record belongs to the section, and only its first
 * layer works with it. Poses go through one shared scratch buffer, so the code that overwrites it
 * here also invalidates the pose cache.
 */
#include "anim/anim_layer.h"

#include <cmath>
#include <cstring>

#include "anim/anim_decode.h"
#include "anim/anim_pools.h"
#include "anim/anim_pose.h"
#include "anim/anim_section.h"
#include "objects/physob_events.h"
#include "world/instance/blend_curves.h"

uint8_t g_animBlendOptions = 0;

namespace {

// This pair is one-shot input for blend root mode 3: StartBlended takes both values and puts
// identity and zero back, so they must be set again before each such blend.
Quaternion g_referenceRotation(0.0f, 0.0f, 0.0f, 1.0f);
Vector g_referenceTranslation(0.0f, 0.0f, 0.0f, 0.0f);
// Root mode 1 multiplies this by speed and ticks, so its length scales the distance covered; a
// unit vector keeps the blended speed as it is.
Vector g_blendMoveDirection(1.0f, 0.0f, 0.0f, 0.0f);

// Loops that wrap more often in one advance drop the rest of the step: a
// loop range far shorter than the frame would otherwise spin here.
constexpr int kMaxWrapsPerAdvance = 64;

// Times handed to callbacks as whole ticks.
intptr_t WholeTicks(float t) {
    // Written as a negated range test so that NaN also gives 0; the bounds keep the conversion to
    // int32_t defined.
    if (!(t > -2.0e9f && t < 2.0e9f)) return 0;
    return intptr_t(int32_t(t));
}

Quaternion QuaternionOf(const Vector& v) {
    return Quaternion(v.x, v.y, v.z, v.w);
}
Vector VectorOf(const Quaternion& q) {
    return Vector(q.x, q.y, q.z, q.w);
}
// Equals the inverse only for unit quaternions, which the root motion code below relies on.
Quaternion Conjugate(const Quaternion& q) {
    return Quaternion(-q.x, -q.y, -q.z, q.w);
}
Vector Scaled(const Vector& v, float s) {
    return Vector(v.x * s, v.y * s, v.z * s, 0.0f);
}
Vector Rotated(const Quaternion& q, const Vector& v) {
    Vector out;
    q.RotateVector(&out, v);
    return out;
}
// Scaling a rotation vector scales its angle about a fixed axis, so going to a vector, scaling and
// coming back takes a share of a turn: 0.25 of 90 degrees is 22.5 degrees.
Quaternion FromRotationVector(const Vector& v) {
    Quaternion q;
    q.FromRotationVector(v);
    return q;
}
Vector RotationVectorOf(const Quaternion& q) {
    Vector v;
    q.ToRotationVector(&v);
    v.w = 0.0f;
    return v;
}

// The root's motion over one tick at a time: the translation, rotated into
// the root's frame when asked.
Vector PerTick(const AnimData* anim, float t, bool rotated) {
    // The conjugate of the earlier sample turns the step from the animation's space into the frame
    // the root had at t - 1. Without it the step keeps the animation's axes, which is enough when
    // just its length is used.
    Quaternion r0, r1;
    Vector t0, t1;
    ANIM_SampleRoot(anim, t - 1.0f, &r0, &t0);
    ANIM_SampleRoot(anim, t, &r1, &t1);
    const Vector step(t1.x - t0.x, t1.y - t0.y, t1.z - t0.z, 0.0f);
    return rotated ? Rotated(Conjugate(r0), step) : step;
}

// Stores the pose of a layer's segments into its snapshot chain as pose A
// (before the blend) or B (the new animation at its start).
void StoreSnapshot(SnapshotBlock* chain, const PoseRecord* pose, int32_t segments, bool b) {
    // The caller passes pose already moved to the layer's first segment, so snapshot indices count
    // from 0 within the layer. The quaternion is not stored; ApplyBlend rebuilds it from the mixed
    // rotation vector.
    for (int32_t i = 0; i < segments; ++i) {
        SnapshotSegment* s = ANIM_SnapshotSegment(chain, i);
        (b ? s->rotationB : s->rotationA) = pose[i].rotation;
        (b ? s->scaleB : s->scaleA) = pose[i].scale;
        (b ? s->translationB : s->translationA) = pose[i].translation;
    }
}

float Length3(const Vector& v) {
    return sqrtf(v.x * v.x + v.y * v.y + v.z * v.z);
}

}  // namespace

// The section argument is ignored: the values are global, and the next mode 3 blend to start takes
// them, whichever section it runs on.
void ANIM_SetReferencePoints(AnimSection*, const Vector& rotation, const Vector& translation) {
    g_referenceRotation = QuaternionOf(rotation);
    g_referenceTranslation = translation;
}

void ANIM_GetReferencePoints(Vector* rotation, Vector* translation) {
    *rotation = Vector(g_referenceRotation.x, g_referenceRotation.y, g_referenceRotation.z, g_referenceRotation.w);
    *translation = g_referenceTranslation;
}

void ANIM_SetBlendMoveDirection(const Vector& direction) {
    g_blendMoveDirection = direction;
}

// Clears everything first, then sets the fields whose resting value is not zero. Snapshots are not
// released and no events fire, and the segment range, callback and markers must be set again
// afterwards.
void AnimLayer::Reset(AnimSection* owner) {
    memset(static_cast<void*>(this), 0, sizeof *this);
    rootRotation.SetIdentity();
    section = owner;
    rate = 1.0f;
    lastDecodedTime = -1.0f;
    animIndex = -1;
}

// False without a section, so code behind this test may dereference section.
bool AnimLayer::IsFirst() const {
    return section && section->layers == this;
}

void AnimLayer::Notify(int32_t code, intptr_t a, intptr_t b) {
    if (callback) callback(section, dataSection, code, a, b, callbackData);
}

// The blend record is shared by the section's layers, so a following layer that restarts must
// leave a blend of the first layer running.
void AnimLayer::ReleaseSnapshots() {
    if (IsFirst()) ANIM_ReleaseSnapshots(&section->blend);
}

// The flag alone is not enough: Advance releases the snapshots when a blend is over but leaves
// kLayerMayBlend set, so holding snapshots is what decides.
bool AnimLayer::IsBlending() const {
    return (flags & kLayerMayBlend) && IsFirst() && ANIM_HoldsSnapshots(section->blend);
}

// Ignored unless a blend is running, so the curve has to be set after StartBlended.
void AnimLayer::SetBlendCurve(const BlendCurve* curve) {
    if (IsBlending()) section->blend.curve = curve;
}

void AnimLayer::SetBlendFlags(uint32_t value) {
    if ((flags & kLayerMayBlend) && IsFirst()) section->blend.flags = value;
}

// During a blend the clock is still short of the start time and may be negative, so the frame
// being blended to is reported. With a start at 500, a blend of 1000 ticks and 100 ticks per
// frame, time runs from -500 to 500 while this returns 5.
float AnimLayer::GetFrame() const {
    const float t = IsBlending() ? section->blend.end : time;
    return t / float(TicksPerFrame());
}

// The range is taken from the current animation, so one must be set first; Start computes it again
// for the next animation while the loop flag is set.
void AnimLayer::LoopWhole() {
    flags |= kLayerLoop;
    loopStart = 0.0f;
    loopEnd = Length();
    eventFlags &= ~kLayerEventBits;
}

// Going back in time makes lastDecodedTime negative, which lets Advance report a marker lying
// exactly on the new time. The comparison needs the old time, so it comes before the assignment.
void AnimLayer::SetTime(float t) {
    if (t < time) lastDecodedTime = -float(TicksPerFrame());
    flags &= ~kLayerRootStored;
    eventFlags &= ~kLayerEventBits;
    time = t;
    if (HoldsRoot() && section) section->rootMotionTranslation = Vector(0.0f, 0.0f, 0.0f, 0.0f);
}

void AnimLayer::Start(const AnimData* animation, int32_t index, float startTime, const ObjectData* object,
                      const uint8_t* eventList) {
    // Must run before anything else changes: a plain start ends a running blend, and StartBlended
    // hides its chain from this call.
    ReleaseSnapshots();
    eventFlags &= ~kLayerEventBits;
    // Restarting the same animation with the same events and object skips both the replace and the
    // start events; just the time and flags are reset.
    if (animation != anim || eventList != events || object != objectData) {
        // Replace events come from the outgoing list, so they fire before the fields are swapped,
        // and start events after. The zero times are unused, because frames are compared only when
        // `when` is 0.
        if (anim) FireEvents(0.0f, 0.0f, kAnimEventAtReplace);
        animIndex = int16_t(index);
        anim = animation;
        objectData = object;
        events = eventList;
        lastDecodedTime = -float(TicksPerFrame());
        FireEvents(0.0f, 0.0f, kAnimEventAtStart);
    }
    eventFlags &= ~(kLayerEventWrapped | kLayerEventAdvanced);
    SetTime(startTime);
    // Length depends on the new animation, so this follows the swap. A narrower loop range set
    // earlier is lost, as are the markers below; both must be set after the start.
    if (flags & kLayerLoop) {
        loopStart = 0.0f;
        loopEnd = Length();
    }
    flags &= ~kLayerFrozen;
    markers = nullptr;
    // Decided once per start, so that RootMotionBetween can skip sampling for animations without
    // root motion.
    flags = uint16_t((flags & ~kLayerHasRootMotion) | (anim && ANIM_HasRootMotion(anim) ? kLayerHasRootMotion : 0));
    Notify(ANIMEVENT_STARTED, WholeTicks(startTime), 0);
}

void AnimLayer::StartAndAdvance(const AnimData* animation, int32_t index, int32_t startFrame, const ObjectData* object,
                                const uint8_t* eventList) {
    // A missing animation or a tick count that is not positive counts as one tick per frame. At
    // 100 ticks, start frame 12 becomes time 1200.
    const int32_t ticks = animation && animation->ticksPerFrame > 0 ? animation->ticksPerFrame : 1;
    Start(animation, index, float(startFrame) * float(ticks), object, eventList);
    Advance();
}

void AnimLayer::FireEvents(float from, float to, uint16_t when) {
    if (!events) return;
    const int32_t ticks = TicksPerFrame();
    for (const uint8_t* p = events;;) {
        const uint16_t word = ANIM_ReadU16(p);
        const uint32_t words = word >> 12;
        // A record needs at least two words for its 8-byte head. Stopping on less also prevents an
        // endless walk, since a length of 0 would not move p.
        if (word == kAnimEventListEnd || words < 2) return;
        const uint8_t* record = p;
        // Stepped before the filters, so each `continue` below goes on with the next record. A
        // word of 0x3001 means kind 1 and 3 words: p moves 12 bytes and the payload is 4 bytes.
        p += 4 * words;
        // The bit compares as 0 or 1, so a layer playing data section 2 or higher gets no events
        // from the list.
        if (uint32_t((word & kAnimEventDataSection) != 0) != dataSection) continue;
        if ((word & kAnimEventWhenMask) != when) continue;
        if (when == 0) {
            const float at = float(ANIM_ReadS16(record + 2)) * float(ticks);
            // The start is included and the end is not, so an event on the border of two steps
            // fires once. At 100 ticks per frame an event on frame 1 is passed over by the step 0
            // to 100 and fires in 100 to 200.
            if (!(from <= at && at < to)) continue;
        }
        if (word & kAnimEventDisabled) continue;
        if ((word & kAnimEventSkipOnWrap) && (eventFlags & kLayerEventWrapped)) continue;
        const uint32_t kind = word & 3;
        if ((kind == 0 || kind == 3) && (eventFlags & kLayerEventMuteKind03)) continue;
        if (kind == 1 && (eventFlags & kLayerEventMuteKind1)) continue;
        uint32_t info;
        PHYSOB_PackEventInfo(&info, word, kind == 1 ? 0xFF : 0, record[4]);
        // The payload pointer leads into the loaded event list, and ANIM_EventPayloadBytes finds
        // its size from the head in front of it.
        Notify(ANIMEVENT_FRAME, intptr_t(info), reinterpret_cast<intptr_t>(record + kAnimEventPayloadOffset));
    }
}

void AnimLayer::Advance() {
    if (pendingStep <= 0.0f) return;
    // The step is dropped rather than kept, so a frozen or held layer does not jump ahead when it
    // is released.
    if (!anim || (flags & kLayerFrozen) || (eventFlags & kLayerEventHold)) {
        pendingStep = 0.0f;
        return;
    }
    eventFlags &= ~kLayerEventWrapped;
    float to = time;
    // Each pass plays up to the end and hands the overshoot to the next. With a loop of 0 to 1000,
    // time 950, rate 1 and a step of 120, the first pass covers 950 to 1000 and the second 0 to
    // 70.
    for (int wraps = 0;; ++wraps) {
        section->flags |= kSectionPoseChanged;
        eventFlags &= ~kLayerEventBits;
        const float from = time;
        const bool looping = flags & kLayerLoop;
        const float end = looping ? loopEnd : Length();
        to = from + rate * pendingStep;
        if (!IsFirst()) {
            // A following layer keeps the phase of the first.
            const AnimLayer& lead = section->layers[0];
            // Lead time 300 of 1200 puts a layer of length 800 at 200. If that lies behind, whole
            // lengths are added so the layer still moves forward: from 780 to phase 10 becomes
            // 810, which passes the end and wraps to 10. Layer 0 must have been advanced already
            // for the phases to match.
            const float leadLength = lead.Length(), own = Length();
            if (leadLength > 0.0f && own > 0.0f) {
                to = lead.time / leadLength * own;
                if (to < from) to += ceilf((from - to) / own) * own;
            }
        }
        if (markers) {
            for (const float* m = markers; *m != -1.0f; ++m) {
                // Unlike events, markers include the end of the step and not its start. The second
                // test catches a marker exactly on the starting time just after a start or a
                // rewind.
                if ((from < *m && *m <= to) || (*m == from && lastDecodedTime <= 0.0f)) {
                    eventFlags |= kLayerEventMarker;
                    Notify(ANIMEVENT_MARKER, WholeTicks(from), WholeTicks(to));
                }
            }
        } else {
            eventFlags &= ~kLayerEventMarker;
        }
        // Uses `to` before it is cut to the end, so an event on the end tick itself fires when the
        // step goes beyond it.
        FireEvents(from, to, 0);
        const bool passed = to >= end;
        float overshoot = 0.0f;
        if (passed) {
            overshoot = to - end;
            to = end;
            // The overshoot is in animation ticks while pendingStep is before rate: at rate 2, 70
            // ticks left over are a step of 35. The zero test matters for following layers, which
            // can reach the end at rate 0.
            pendingStep = rate != 0.0f ? overshoot / rate : 0.0f;
        } else {
            pendingStep = 0.0f;
        }

        Vector translation;
        Quaternion rotation;
        if (from <= to) {
            RootMotionBetween(from, to, &translation, &rotation);
        } else {
            // Played backwards: the inverse of the motion from `to` to `from`.
            RootMotionBetween(to, from, &translation, &rotation);
            // The inverse of a turn and a move is the inverse turn and the negated move rotated by
            // it, so the rotation has to be inverted first.
            rotation = Conjugate(rotation);
            translation = Scaled(Rotated(rotation, translation), -1.0f);
        }
        // Mirrors across the plane x = 0: the move changes sign in x, and the turn in y and z.
        if (section->flags & kSectionMirrored) {
            translation.x = -translation.x;
            rotation.y = -rotation.y;
            rotation.z = -rotation.z;
        }
        // The move is given in the root's frame at the start of this pass, so it is rotated by the
        // rotation gathered so far, before this pass's turn is multiplied in.
        const Vector moved = Rotated(rootRotation, translation);
        rootTranslation = Vector(rootTranslation.x + moved.x, rootTranslation.y + moved.y,
                                 rootTranslation.z + moved.z, 0.0f);
        MATH_QuaternionMultiply(&rootRotation, rootRotation, rotation);
        if (flags & kLayerNoRootTranslation) rootTranslation = Vector(0.0f, 0.0f, 0.0f, 0.0f);
        if (flags & kLayerNoRootRotation) rootRotation.SetIdentity();
        if (IsBlending() && to >= section->blend.end) ReleaseSnapshots();
        // Reaching the end while a blend still runs neither wraps nor ends the animation; the
        // layer stays at the end for this call.
        if (!passed || IsBlending()) break;

        if (looping) {
            eventFlags |= kLayerEventWrapped;
            // Done before the callback, so it sees the wrapped time. The rewind also lets a marker
            // on the loop start be reported in the next pass.
            SetTime(loopStart);
            Notify(ANIMEVENT_LOOPED, WholeTicks(end), WholeTicks(overshoot));
        } else {
            eventFlags |= kLayerEventEnded;
            // Holds one tick short of the end, but not below 0: a length of 3000 rests at 2999.
            to = end - 1.0f > 0.0f ? end - 1.0f : 0.0f;
            time = to;
            Notify(ANIMEVENT_ENDED, WholeTicks(to), WholeTicks(overshoot));
        }
        // time is already right here. Leaving through the bottom of the function would overwrite
        // it with `to`, which after a wrap is still the loop's end.
        if (pendingStep <= 0.0f) return;
        // Has to follow SetTime, which zeroes this translation and clears the flag.
        if (HoldsRoot()) {
            section->rootMotionTranslation = translation;
            flags |= kLayerRootStored;
        }
        if (!looping) break;
        // An empty loop range would wrap forever without using up the step, so the rest is dropped
        // and the layer stays at the loop start.
        if (loopEnd <= loopStart || wraps >= kMaxWrapsPerAdvance) {
            pendingStep = 0.0f;
            to = time;
            break;
        }
    }
    time = to;
    eventFlags |= kLayerEventAdvanced;
}

// Gives the motion in the root's frame at `from`, so that successive steps can be chained. The
// span is split where the blend ends: with the end at 500, 450 to 520 takes 450 to 500 from the
// blend and 500 to 520 from the animation.
void AnimLayer::RootMotionBetween(float from, float to, Vector* translation, Quaternion* rotation) {
    *translation = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    rotation->SetIdentity();
    if (!(from < to)) return;
    const bool blending = IsBlending();
    // A blend can move the root even when the new animation has no root motion of its own.
    if (!(flags & kLayerHasRootMotion) && !blending) return;
    const bool blendPart = blending && from < section->blend.end;
    float rest = from;
    Vector bt(0.0f, 0.0f, 0.0f, 0.0f);
    Quaternion bq(0.0f, 0.0f, 0.0f, 1.0f);
    if (blendPart) {
        RootMotionBlended(from, to, &bt, &bq);
        rest = to < section->blend.end ? to : section->blend.end;
    }
    Vector rt(0.0f, 0.0f, 0.0f, 0.0f);
    Quaternion rq(0.0f, 0.0f, 0.0f, 1.0f);
    const bool remainder = rest < to;
    if (remainder && anim && (flags & kLayerHasRootMotion)) {
        Quaternion r0, r1;
        Vector t0, t1;
        ANIM_SampleRoot(anim, rest, &r0, &t0);
        ANIM_SampleRoot(anim, to, &r1, &t1);
        // Both samples are in the animation's space; undoing the first rotation makes the turn and
        // the move relative to where the root stood at `rest`.
        const Quaternion back = Conjugate(r0);
        MATH_QuaternionMultiply(&rq, back, r1);
        rt = Rotated(back, Vector(t1.x - t0.x, t1.y - t0.y, t1.z - t0.z, 0.0f));
    }
    if (!blendPart) {
        *translation = rt;
        *rotation = rq;
        return;
    }
    if (!remainder) {
        *translation = bt;
        *rotation = bq;
        return;
    }
    // The remainder happens after the blend's turn, so its move is rotated by that turn before the
    // two are added.
    MATH_QuaternionMultiply(rotation, bq, rq);
    const Vector r = Rotated(bq, rt);
    *translation = Vector(bt.x + r.x, bt.y + r.y, bt.z + r.z, 0.0f);
}

// Gives the blend's own root motion, from values StartBlended put in segment 0 of the snapshots;
// their meaning depends on blendRootMode. Modes 0 and 3 hand out a fixed total by the growth of
// the weight, modes 1 and 2 mix two speeds.
void AnimLayer::RootMotionBlended(float from, float to, Vector* translation, Quaternion* rotation) {
    *translation = Vector(0.0f, 0.0f, 0.0f, 0.0f);
    rotation->SetIdentity();
    const AnimBlendRecord& blend = section->blend;
    if (!ANIM_HoldsSnapshots(blend) || blend.duration <= 0.0f) return;
    const SnapshotSegment& root = blend.snapshots->segments[0];
    const float end = blend.end;
    const float clipped = to < end ? to : end;
    // Progress runs from 0 at the blend's start to 1 at its end. With end 500 and duration 200,
    // the step 400 to 450 goes from 0.5 to 0.75; if the curve returns its input, dw is 0.25 and
    // wm, taken at 425, is 0.625.
    const float w0 = ANIM_CurveValue(blend.curve, 1.0f - (end - from) / blend.duration);
    const float w1 = ANIM_CurveValue(blend.curve, 1.0f - (end - clipped) / blend.duration);
    const float dw = w1 - w0;
    const float wm = ANIM_CurveValue(blend.curve, 1.0f - (end - (from + clipped) * 0.5f) / blend.duration);
    const float span = clipped - from;
    switch (blendRootMode) {
        // Takes the move and turn from A to B, seen from A's frame, and gives this step the share
        // dw, so the steps together add up to the curve's full rise.
        case 0: {
            const Quaternion back = Conjugate(QuaternionOf(root.rotationA));
            const Vector d(root.translationB.x - root.translationA.x, root.translationB.y - root.translationA.y,
                           root.translationB.z - root.translationA.z, 0.0f);
            *translation = Scaled(Rotated(back, d), dw);
            Quaternion turn;
            MATH_QuaternionMultiply(&turn, back, QuaternionOf(root.rotationB));
            *rotation = FromRotationVector(Scaled(RotationVectorOf(turn), dw));
            break;
        }
        // Here x of each translation holds a speed per tick. The midpoint weight times the span is
        // exact for a straight curve; the rotation stays identity.
        case 1: {
            const float speed = wm * root.translationB.x + (1.0f - wm) * root.translationA.x;
            *translation = Scaled(g_blendMoveDirection, speed * span);
            break;
        }
        case 2: {
            const Vector a = root.translationA, b = root.translationB;
            *translation = Vector((wm * b.x + (1.0f - wm) * a.x) * span, (wm * b.y + (1.0f - wm) * a.y) * span,
                                  (wm * b.z + (1.0f - wm) * a.z) * span, 0.0f);
            break;
        }
        // The flag is cleared because Advance would otherwise zero the translation again. q0 is
        // the part of the turn already made at `from`; its inverse brings this step's share of the
        // move into the root's present frame.
        case 3: {
            flags &= ~kLayerNoRootTranslation;
            const Vector r = RotationVectorOf(QuaternionOf(root.rotationB));
            const Quaternion q0 = FromRotationVector(Scaled(r, w0));
            *translation = Rotated(Conjugate(q0), Scaled(root.translationB, dw));
            *rotation = FromRotationVector(Scaled(r, dw));
            break;
        }
        default:
            break;
    }
}

// Blends from the pose shown now (A) to the new animation, whose pose at startTime is B. The order
// matters: A and the old speed are taken before Start replaces the animation, B after it, and the
// clock is set back last.
void AnimLayer::StartBlended(const AnimData* animation, int32_t index, float startTime, float blendTime,
                             const ObjectData* object, const uint8_t* eventList) {
    // A following layer has no snapshots of its own, so it starts earlier by the blend time and
    // plays up to startTime.
    if (!IsFirst()) {
        Start(animation, index, startTime - blendTime, object, eventList);
        return;
    }
    if (blendTime <= 0.0f) {
        Start(animation, index, startTime, object, eventList);
        Advance();
        return;
    }
    AnimSection* owner = section;
    const int32_t segments = segmentCount;
    PoseRecord* pose = ANIM_GetPoseBuffer();
    SnapshotBlock* chain = nullptr;
    Vector oldVelocity(0.0f, 0.0f, 0.0f, 0.0f);
    if (IsBlending()) {
        // The pose the running blend shows a tick before now becomes A.
        chain = owner->blend.snapshots;
        // A running blend's chain is reused, not taken anew. time is moved back for the
        // evaluation, though not before the blend's start, and then restored. The old speed must
        // be read now, while the chain still holds the old blend's root values.
        const float now = time;
        const float earliest = owner->blend.end - owner->blend.duration;
        time = now - 1.0f > earliest ? now - 1.0f : earliest;
        ApplyBlend();
        time = now;
        Quaternion unused;
        RootMotionBetween(now, now + 1.0f, &oldVelocity, &unused);
    } else {
        chain = ANIM_TakeSnapshots(segments);
        // Without a free chain the animation starts unblended at its requested time.
        if (!chain) {
            Start(animation, index, startTime, object, eventList);
            Advance();
            return;
        }
        // A is evaluated without a bone mask and with the last weight parameters. The section's
        // present settings are put back right afterwards, so they apply to B.
        const BoneMask* mask = owner->boneMask;
        const float params[2] = {owner->weightParams[0], owner->weightParams[1]};
        owner->boneMask = nullptr;
        owner->weightParams[0] = owner->lastWeightParams[0];
        owner->weightParams[1] = owner->lastWeightParams[1];
        owner->EvaluatePose(true, false);
        owner->boneMask = mask;
        owner->weightParams[0] = params[0];
        owner->weightParams[1] = params[1];
        // Only modes 1 and 2 use a speed. Mode 2 needs it in the root's frame; mode 1 uses just
        // its length.
        if (anim && (rootMode == 1 || rootMode == 2)) {
            const float at = time < Length() ? time : Length();
            oldVelocity = PerTick(anim, at, rootMode == 2);
        }
    }
    StoreSnapshot(chain, pose + firstSegment, segments, false);

    owner->blend.snapshots = nullptr;  // the start would release it
    Start(animation, index, startTime, object, eventList);
    owner->ApplyMirrorRequest();
    owner->EvaluatePose(true, false);
    StoreSnapshot(chain, pose + firstSegment, segments, true);
    // Latched, so a later change of rootMode does not alter how this blend's stored root values
    // are read.
    blendRootMode = rootMode;

    // From here the root slots of segment 0 stop being poses and take what RootMotionBlended
    // expects for the mode: root samples (0), speeds in x (1), speed vectors (2) or a total turn
    // and move (3).
    SnapshotSegment& root = chain->segments[0];
    switch (blendRootMode) {
        case 0:
            if (anim) {
                Quaternion ra, rb;
                ANIM_SampleRoot(anim, startTime - blendTime, &ra, &root.translationA);
                ANIM_SampleRoot(anim, startTime, &rb, &root.translationB);
                root.rotationA = VectorOf(ra);
                root.rotationB = VectorOf(rb);
            }
            break;
        case 1:
        case 2: {
            const Vector newVelocity = anim ? PerTick(anim, startTime, blendRootMode == 2) : Vector(0, 0, 0, 0);
            if (blendRootMode == 1) {
                root.translationA = Vector(Length3(oldVelocity), 0.0f, 0.0f, 0.0f);
                root.translationB = Vector(Length3(newVelocity), 0.0f, 0.0f, 0.0f);
            } else {
                root.translationA = oldVelocity;
                root.translationB = newVelocity;
            }
            break;
        }
        case 3: {
            Quaternion r = g_referenceRotation;
            Vector t = g_referenceTranslation;
            g_referenceRotation.SetIdentity();
            g_referenceTranslation = Vector(0.0f, 0.0f, 0.0f, 0.0f);
            // Advance mirrors root motion again on a mirrored section, so flipping the reference
            // here makes the final movement come out as it was set.
            if (owner->flags & kSectionMirrored) {
                r.y = -r.y;
                r.z = -r.z;
                t.x = -t.x;
            }
            root.rotationA = Vector(0.0f, 0.0f, 0.0f, 1.0f);
            root.translationA = Vector(0.0f, 0.0f, 0.0f, 0.0f);
            root.rotationB = VectorOf(r);
            root.translationB = t;
            break;
        }
        default:
            break;
    }
    for (int32_t i = 0; i < segments; ++i) {
        SnapshotSegment* s = ANIM_SnapshotSegment(chain, i);
        s->scaleB = Vector(s->scaleB.x - s->scaleA.x, s->scaleB.y - s->scaleA.y, s->scaleB.z - s->scaleA.z, 0.0f);
        // The section's root segment is left out because its translations now hold the mode's
        // values, and subtracting would spoil them.
        if (firstSegment + i != 0)
            s->translationB = Vector(s->translationB.x - s->translationA.x, s->translationB.y - s->translationA.y,
                                     s->translationB.z - s->translationA.z, 0.0f);
    }

    // The blend ends when the clock reaches startTime. With a start at 500 and a blend of 200,
    // time is set to 300 and the new animation runs up to its start frame while it fades in.
    owner->blend.duration = blendTime;
    owner->blend.end = startTime;
    ANIM_AttachSnapshots(&owner->blend, chain);
    flags |= kLayerMayBlend;
    time = startTime - blendTime;
    lastDecodedTime = time;
    if (flags & kLayerLoop) {
        loopStart = 0.0f;
        loopEnd = Length();
    }
    eventFlags &= ~kLayerEventBits;
    flags &= ~(kLayerFrozen | kLayerRootStored);
    markers = nullptr;
    owner->flags |= kSectionPoseChanged;
    // Both snapshots were evaluated into the shared pose buffer, so what it holds no longer
    // matches the rewound time.
    ANIM_InvalidatePoseCache();
    Advance();
}

// Evaluates the new animation at the layer's current time into the shared buffer, then mixes in
// snapshot A with weight 1 - w. Without snapshots the evaluated pose stays as it is.
void AnimLayer::ApplyBlend() {
    AnimSection* owner = section;
    owner->EvaluatePose(true, false);
    const AnimBlendRecord& blend = owner->blend;
    if (!ANIM_HoldsSnapshots(blend)) return;
    // With end 500, duration 200 and time 450, progress is 0.75. A zero duration counts as
    // finished and gives the new pose full weight.
    const float w = blend.duration > 0.0f
                        ? ANIM_CurveValue(blend.curve, 1.0f - (blend.end - time) / blend.duration)
                        : 1.0f;
    PoseRecord* pose = ANIM_GetPoseBuffer();
    for (int32_t i = 0; i < segmentCount && firstSegment + i < kAnimMaxSegments; ++i) {
        const SnapshotSegment* s = ANIM_SnapshotSegment(blend.snapshots, i);
        if (!s) break;
        PoseRecord& p = pose[firstSegment + i];
        // Every segment blends the short way round from its snapshot.
        Vector a = s->rotationA;
        // Rotation vectors a full turn apart mean the same rotation, but mixing them directly can
        // swing the long way. For -170 and 170 degrees about one axis, halfway would be 0; with
        // the first taken as 190 it is 180.
        ANIM_NearestRotation(&a, p.rotation);
        p.rotation = Vector(w * p.rotation.x + (1.0f - w) * a.x, w * p.rotation.y + (1.0f - w) * a.y,
                            w * p.rotation.z + (1.0f - w) * a.z, 0.0f);
        // The mix is done on rotation vectors, so the quaternion left by the evaluation is out of
        // date and must be rebuilt.
        p.quaternion.FromRotationVector(p.rotation);
        p.scale = Vector(w * p.scale.x + (1.0f - w) * s->scaleA.x, w * p.scale.y + (1.0f - w) * s->scaleA.y,
                         w * p.scale.z + (1.0f - w) * s->scaleA.z, 0.0f);
        p.translation = Vector(w * p.translation.x + (1.0f - w) * s->translationA.x,
                               w * p.translation.y + (1.0f - w) * s->translationA.y,
                               w * p.translation.z + (1.0f - w) * s->translationA.z, 0.0f);
    }
    flags |= kLayerRootStored;
    lastDecodedTime = time;
    // The buffer now holds a blended pose, which must not be reused as the plain pose for this
    // time.
    ANIM_InvalidatePoseCache();
}
