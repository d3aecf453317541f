/*
 * Turns raw stick samples into headings and quadrants for the processors on one list.
 * PLAYER_FeedStick stores a sample in its slot's raw record, then runs PLAYER_ApplyStickCurves,
 * which shapes x and y and refreshes the heading, and PLAYER_StickProcess, which rebuilds the two
 * screen axes and picks the quadrant, on each processor of that slot. Raw samples, slot headings
 * and curve tables are shared through g_playerStickList; presets, locks and frames belong to one
 * processor. PLAYER_ResetCurves must fill the shared table before curves other than the linear one
 * can shape anything.
 */
#include "player/player_stick.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "camera/camera.h"
#include "core/math/angles.h"
#include "core/math/matrix.h"
#include "player/player.h"
#include "player/player_machine.h"
#include "world/game_tracker.h"

PlayerStickList g_playerStickList;

namespace {

// Lies outside the [0, 2 pi) that StickDirection returns, so it can't be mistaken for a real
// direction. Quadrant 0 goes with it, and that is what makes PLAYER_StickProcess classify the next
// input whatever the angle test says.
constexpr float kNoDirection = 4.0f * kMathPi;
constexpr float kFiveDegrees = 0.08726646f;
// The pole states keep the stick locked to the camera's own heading.
constexpr int32_t kFirstPoleState = 76;
constexpr int32_t kLastPoleState = 83;
// How far in front of the eye a point behind it is brought.
constexpr float kNearPlaneMargin = 12.0f;

// Indexed by PlayerCurve, so the order must follow the enum. A count of 0 means the input passes
// through unshaped, and a count of 1 gives the same magnitude for every input.
const PlayerStickCurve kCurves[PLAYERCURVE_COUNT] = {
    {0, {}},
    {1, {1.0f}},
    {1, {0.0f}},
    {4, {0.0f, 0.0625f, 0.25f, 1.0f}},
    {4, {0.0f, 0.75f, 0.9375f, 1.0f}},
    {6, {0.0f, 0.1f, 0.25f, 0.75f, 0.9f, 1.0f}},
    {4, {0.0f, 0.0625f, 0.25f, 1.0f}},
    {4, {0.0f, 0.75f, 0.9375f, 1.0f}},
};

const PlayerStickCurve* NoneCurve() {
    return &g_playerStickList.curves[PLAYERCURVE_NONE];
}

float SlotHeading(const PlayerStick* stick) {
    return g_playerStickList.headingSlots[stick->slot & 1];
}

// The heading the camera's stick directions are taken relative to.
float CameraReferenceHeading() {
    return g_camera.controlYaw;
}

// (pi/2 − atan2(y, x)) in [0, 2 pi): the stick's direction as a heading.
float StickDirection(float x, float y) {
    // Heading 0 is +y and the angle grows towards +x: (0, 1) gives 0 and (1, 0) gives pi/2.
    return MATH_WrapAngle2Pi(kMathHalfPi - atan2f(y, x));
}

// Both weight sets pick frame axis B alone. CameraRelativeAxes then finds nothing left of the
// second axis once the first is taken out of it, and uses its world X fallback.
void WriteDefaults(PlayerStickPreset* p) {
    const float up[4] = {0.0f, 1.0f, 0.0f, 0.0f};
    memcpy(p->weights1, up, sizeof up);
    memcpy(p->weights2, up, sizeof up);
    memset(p->offset1, 0, sizeof p->offset1);
    memset(p->offset2, 0, sizeof p->offset2);
    p->mode = PLAYERSTICK_CAMERA;
    p->fromFramePoint[0] = p->fromFramePoint[1] = 1;
    for (uint8_t i = 0; i < 4; ++i) p->setupBytes[i] = i;
}

void NormalizeWeights(float w[4]) {
    Vector v(w[0], w[1], w[2], w[3]);
    v.Normalize();
    w[0] = v.x, w[1] = v.y, w[2] = v.z, w[3] = v.w;
}

Vector Weighted(const PlayerStick* s, const float w[4]) {
    return Vector(w[0] * s->frameAxisA.x + w[1] * s->frameAxisB.x + w[2] * s->frameAxisC.x,
                  w[0] * s->frameAxisA.y + w[1] * s->frameAxisB.y + w[2] * s->frameAxisC.y,
                  w[0] * s->frameAxisA.z + w[1] * s->frameAxisB.z + w[2] * s->frameAxisC.z, 0.0f);
}

float Dot(const Vector& a, const Vector& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// v normalised, or the fallback when v is near zero.
Vector NormalizedOr(Vector v, const Vector& fallback) {
    if (v.IsNearZero()) return fallback;
    v.Normalize();
    return v;
}

// Makes two perpendicular world directions from the weighted frame axes, removing from the second
// its part along the first, then measures the camera's forward direction against them. Parallel or
// zero axes end in the fallbacks, so the later divisions by length never see a zero vector.
void CameraRelativeAxes(PlayerStick* s) {
    const Vector p1 = NormalizedOr(Weighted(s, s->preset.weights1), Vector(0.0f, 0.0f, 1.0f, 0.0f));
    Vector p2 = Weighted(s, s->preset.weights2);
    const float along = Dot(p2, p1);
    p2 = NormalizedOr(Vector(p2.x - along * p1.x, p2.y - along * p1.y, p2.z - along * p1.z, 0.0f),
                      Vector(1.0f, 0.0f, 0.0f, 0.0f));
    const Vector& c = g_camera.viewForward;
    const float t = atan2f(Dot(c, p1), Dot(c, p2));
    // A camera looking straight along p1 gives t = pi/2, hence axis1 (0, -1) and axis2 (1, 0), the
    // same pair as the fixed mode. The second axis is the first turned by a quarter turn.
    s->axis1 = Vector(-cosf(t), -sinf(t), 0.0f, 0.0f);
    s->axis2 = Vector(-s->axis1.y, s->axis1.x, 0.0f, 0.0f);
}

// The screen direction of one world segment; the axis is kept when either
// end cannot be projected (at or behind the eye).
void ScreenAxis(PlayerStick* s, int32_t n, Vector* axis) {
    const float* offset = n == 0 ? s->preset.offset1 : s->preset.offset2;
    const Vector origin = s->preset.fromFramePoint[n] ? s->framePoint : g_camera.focus;
    Vector start(origin.x + offset[0], origin.y + offset[1], origin.z + offset[2], 0.0f);
    const Vector w = Weighted(s, n == 0 ? s->preset.weights1 : s->preset.weights2);
    Vector end(start.x + w.x, start.y + w.y, start.z + w.z, 0.0f);
    // Clipping comes before projecting: a segment that crosses the eye plane would otherwise lose
    // one end in the projection and leave the axis stale.
    PLAYER_ClipSegmentToNearPlane(&start, &end);
    Vector a, b;
    if (!PLAYER_ProjectStickPoint(start, &a) || !PLAYER_ProjectStickPoint(end, &b)) return;
    *axis = NormalizedOr(Vector(b.x - a.x, b.y - a.y, 0.0f, 0.0f), *axis);
}

void RebuildAxes(PlayerStick* s) {
    switch (s->preset.mode) {
    case PLAYERSTICK_FIXED:
        s->axis1 = Vector(0.0f, -1.0f, 0.0f, 0.0f);
        s->axis2 = Vector(1.0f, 0.0f, 0.0f, 0.0f);
        break;
    case PLAYERSTICK_CAMERA:
        CameraRelativeAxes(s);
        break;
    case PLAYERSTICK_SCREEN:
        ScreenAxis(s, 0, &s->axis1);
        ScreenAxis(s, 1, &s->axis2);
        break;
    default:
        break;
    }
}

void ClearInput(PlayerStick* s) {
    s->x = s->y = 0.0f;
    s->deflection = s->change = 0.0f;
    s->quadrant = 0;
    s->lastDirection = kNoDirection;
}

}  // namespace

// The new processor goes to the head of the list. The first one clears the shared raw samples; a
// later one shapes the samples already there, so it starts with the stick's present position
// instead of centred. The curves and the preset must be set before that call, which reads them.
PlayerStick::PlayerStick(int32_t stickSlot) : slot(stickSlot), lastDirection(kNoDirection) {
    curveX = curveY = NoneCurve();
    WriteDefaults(&preset);
    memset(preset.unread, 0, sizeof preset.unread);
    const bool others = g_playerStickList.head != nullptr;
    if (!others) {
        g_playerStickList.words[0] = g_playerStickList.words[1] = 0;
        memset(g_playerStickList.raw, 0, sizeof g_playerStickList.raw);
    }
    next = g_playerStickList.head;
    if (next) next->previous = this;
    g_playerStickList.head = this;
    if (others) PLAYER_ApplyStickCurves(this);
}

PlayerStick::~PlayerStick() {
    PLAYER_UnlinkStickProcessor(this);
}

// Copies the preset, so the caller's record is not referred to afterwards; null selects the
// defaults. The heading is recomputed at once because the mode decides which reference it is
// measured from.
void PLAYER_SetupStick(PlayerStick* stick, const PlayerStickPreset* preset) {
    if (preset) {
        stick->preset = *preset;
        NormalizeWeights(stick->preset.weights2);
        NormalizeWeights(stick->preset.weights1);
    } else {
        WriteDefaults(&stick->preset);
    }
    PLAYER_RecomputeStickHeading(stick);
}

// The stored angle carries the +pi of the stick's own angle: the lock's
// five-degree window compares the direction it stands for.
void PLAYER_RecomputeStickHeading(PlayerStick* s) {
    // A centred stick keeps its last heading and angle. Only the offset at the end is refreshed
    // then, since the slot heading may have moved.
    const float slotHeading = SlotHeading(s);
    if (s->deflection != 0.0f) {
        float d = StickDirection(s->x, s->y);
        const bool locked = s->flags & PLAYERSTICK_LOCKED;
        if (locked) {
            const float held = MATH_WrapAngle2Pi(s->angle - kMathPi);
            // While locked, a stick within five degrees of the held direction keeps that direction
            // exactly, so small wobbles and camera turns don't steer. The comparison is with the
            // held direction and not the last sample, so slow drift adds up until it passes the
            // window; then the reference is taken from the camera afresh.
            if (fabsf(MATH_AngleDifference(held, d)) > kFiveDegrees)
                s->lockedReference = MATH_AngleDifference(slotHeading - kMathPi, CameraReferenceHeading());
            else
                d = held;
        }
        float heading;
        // The fixed mode measures from the slot heading turned by pi and ignores the camera.
        // Otherwise a locked stick rebuilds its reference from the slot heading and the stored
        // difference, and an unlocked one follows the camera.
        if (s->preset.mode == PLAYERSTICK_FIXED)
            heading = slotHeading + d - kMathPi;
        else
            heading = (locked ? slotHeading - kMathPi + s->lockedReference : CameraReferenceHeading()) + d;
        s->heading = MATH_WrapAngle2Pi(heading);
        s->angle = MATH_WrapAngle2Pi(d + kMathPi);
    }
    s->headingOffset = MATH_AngleDifference(slotHeading, s->heading);
}

// Every processor of a slot shares its heading, so a refresh has to recompute them all and not
// just the one passed in. Without the refresh their headings and offsets stay as they were until
// the next input.
void PLAYER_SetStickSlotHeading(PlayerStick* stick, float heading, bool refresh) {
    const float h = MATH_WrapAngle2Pi(heading);
    if (stick->slot == 0 && gPlayer) gPlayer->stickRelAngle = MATH_AngleDifference(h, gPlayer->stickHeading);
    g_playerStickList.headingSlots[stick->slot & 1] = h;
    if (!refresh) return;
    for (PlayerStick* s = g_playerStickList.head; s; s = s->next)
        if (s->slot == stick->slot) PLAYER_RecomputeStickHeading(s);
}

void PLAYER_UnlockStickHeading(PlayerStick* stick) {
    if (!(stick->flags & PLAYERSTICK_LOCKED)) return;
    stick->flags &= ~PLAYERSTICK_LOCKED;
    PLAYER_RecomputeStickHeading(stick);
}

// Reclassifies only when the stick has turned past the threshold since the last classification,
// was centred before, or is forced. Because lastDirection moves only then, small turns add up
// instead of being lost.
void PLAYER_StickProcess(PlayerStick* s, bool force) {
    if (s->preset.mode == PLAYERSTICK_OFF) return;
    Vector u(0.0f, 0.0f, 0.0f, 0.0f);
    if (s->deflection != 0.0f)
        u = Vector(s->x / s->deflection, s->y / s->deflection, 0.0f, 0.0f);
    else
        force = true;
    const float d = StickDirection(s->x, s->y);
    const bool turned = fabsf(MATH_AngleDifference(s->lastDirection, d)) > s->thresholds[s->thresholdIndex & 3];
    if (turned || s->quadrant == 0 || force) {
        s->lastDirection = d;
        RebuildAxes(s);
        // Projects the stick onto both axes and lets the larger projection win; a tie goes to
        // axis2. With the fixed axes, a stick at (0, -1) gives n = 1 and o = 0, hence quadrant 1.
        const float n = u.x * s->axis1.x + u.y * s->axis1.y;
        const float o = u.x * s->axis2.x + u.y * s->axis2.y;
        if (fabsf(n) > fabsf(o))
            s->quadrant = n >= 0.0f ? 1 : 2;
        else
            s->quadrant = o >= 0.0f ? 4 : 3;
        if (s->deflection > 0.0f) {
            // For unit axes the sum and the difference are perpendicular, so the direction midway
            // between them is axis1 itself when the axes are at right angles, and an evened-out
            // one when they are skewed, as screen axes can be. The fixed axes give w = (0, -1) and
            // an extra angle of 0.
            const Vector& a = s->axis1;
            const Vector& b = s->axis2;
            const Vector sum = NormalizedOr(Vector(a.x + b.x, a.y + b.y, a.z + b.z, 0.0f), a);
            const Vector difference = NormalizedOr(Vector(a.x - b.x, a.y - b.y, a.z - b.z, 0.0f), a);
            const Vector w = NormalizedOr(
                Vector(sum.x + difference.x, sum.y + difference.y, sum.z + difference.z, 0.0f),
                Vector(0.0f, -1.0f, 0.0f, 0.0f));
            s->extraAngle = MATH_WrapAngle2Pi(atan2f(w.y, w.x) - kMathHalfPi + kMathPi);
        }
    }
    // A centred stick still went through the classification above, where two zero projections
    // yield 4; this puts it back to 0.
    if (s->deflection == 0.0f) s->quadrant = 0;
}

bool PLAYER_ProjectStickPoint(const Vector& point, Vector* out) {
    Vector q;
    MATH_TransformPoint(&q, g_camera.worldToScreen, point);
    // Written as a negated test so that a depth that is not a number is refused too, before the
    // division.
    if (!(q.z > 0.0f)) return false;
    const float k = g_camera.projectionDistance / q.z;
    *out = Vector(q.x * k, q.y * k, q.z * k, 0.0f);
    return true;
}

void PLAYER_ClipSegmentToNearPlane(Vector* a, Vector* b) {
    Vector va, vb;
    MATH_TransformPoint(&va, g_camera.worldToView, *a);
    MATH_TransformPoint(&vb, g_camera.worldToView, *b);
    const bool aBehind = va.z < 0.0f, bBehind = vb.z < 0.0f;
    // With both ends on one side there is nothing to bring forward. Past this point the ends
    // differ in depth, so r below is not zero.
    if (aBehind == bBehind) return;
    Vector n(b->x - a->x, b->y - a->y, b->z - a->z, 0.0f);
    n.Normalize();
    Vector viewN;
    MATH_TransformDirection(&viewN, g_camera.worldToView, n);
    const float r = viewN.z;
    const float behindDepth = aBehind ? va.z : vb.z;
    // The first term takes the end behind the eye to the eye plane and the second carries it 12
    // units further along the segment. A depth of -3 with r = 1 gives s = 15 and a new depth of
    // 12. Both ends shift alike, which keeps the segment's length and direction.
    const float s = -behindDepth / r + kNearPlaneMargin * MATH_Sign(r);
    for (Vector* p : {a, b}) *p = Vector(p->x + s * n.x, p->y + s * n.y, p->z + s * n.z, p->w);
}

void PLAYER_SetStickFrame(PlayerStick* stick, const Vector& a, const Vector& b, const Vector& c, const Vector& point) {
    stick->frameAxisA = a;
    stick->frameAxisB = b;
    stick->frameAxisC = c;
    stick->framePoint = point;
}

void PLAYER_FeedStick(PlayerStick* stick, float x, float y) {
    float* raw = g_playerStickList.raw[stick->slot & 1];
    // The old values must move to the previous places before the new sample overwrites them. The
    // shift happens once per call, outside the loop, so processors sharing the stick see the same
    // pair.
    raw[1] = raw[0];
    raw[3] = raw[2];
    raw[0] = x;
    raw[2] = y;
    for (PlayerStick* s = g_playerStickList.head; s; s = s->next) {
        if (s->slot != stick->slot) continue;
        PLAYER_ApplyStickCurves(s);
        PLAYER_StickProcess(s, false);
    }
}

void PLAYER_ApplyStickCurves(PlayerStick* s) {
    const float* raw = g_playerStickList.raw[s->slot & 1];
    // The previous sample goes through the present curves too, so a change of curve alone doesn't
    // count as stick movement.
    const float px = PLAYER_ApplyResponseCurve(s->curveX, raw[1]);
    const float py = PLAYER_ApplyResponseCurve(s->curveY, raw[3]);
    s->x = PLAYER_ApplyResponseCurve(s->curveX, raw[0]);
    s->y = PLAYER_ApplyResponseCurve(s->curveY, raw[2]);
    s->change = sqrtf((px - s->x) * (px - s->x) + (py - s->y) * (py - s->y));
    // A full diagonal of (1, 1) has length 1.41 and is capped to 1.
    s->deflection = std::min(sqrtf(s->x * s->x + s->y * s->y), 1.0f);
    PLAYER_RecomputeStickHeading(s);
}

float PLAYER_ApplyResponseCurve(const PlayerStickCurve* curve, float v) {
    const float s = v >= 0.0f ? 1.0f : -1.0f;
    const float a = std::min(fabsf(v), 1.0f);
    const int32_t n = curve ? std::clamp(curve->count, 0, 6) : 0;
    if (n == 0) return s * a;
    // Maps the input onto the gaps between the points. With the values 0, 0.0625, 0.25, 1, an
    // input of -0.5 gives p = 1.5, halfway between the second and third, and the result is
    // -0.15625.
    const float p = a * float(n - 1);
    const int32_t i = int32_t(p);
    const float f = p - float(i);
    // Besides saving the blend, this keeps a full input, where i is the last point, from reading
    // the value after it.
    if (f == 0.0f) return s * curve->values[i];
    return s * (curve->values[i] + f * (curve->values[i + 1] - curve->values[i]));
}

void PLAYER_ResetCurves() {
    memcpy(g_playerStickList.curves, kCurves, sizeof kCurves);
}

// The slot headings are set before the loop because each processor takes its heading from them.
// Presets, frames and list links are kept.
void PLAYER_ResetStickProcessors() {
    PlayerStickList& list = g_playerStickList;
    list.words[0] = list.words[1] = 0;
    const Instance* player = g_gameTracker.playerInstance;
    list.headingSlots[0] = player ? MATH_WrapAngle2Pi(player->rotation.z) : 0.0f;
    list.headingSlots[1] = 0.0f;
    for (PlayerStick* s = list.head; s; s = s->next) {
        ClearInput(s);
        s->heading = SlotHeading(s);
        s->curveX = s->curveY = NoneCurve();
        s->flags = 0;
        s->extraAngle = 0.0f;
    }
}

// Clearing the links at the end makes a second call do nothing, so the destructor may follow an
// explicit unlink.
void PLAYER_UnlinkStickProcessor(PlayerStick* stick) {
    if (stick->previous)
        stick->previous->next = stick->next;
    else if (g_playerStickList.head == stick)
        g_playerStickList.head = stick->next;
    if (stick->next) stick->next->previous = stick->previous;
    stick->previous = stick->next = nullptr;
}

// Outside the pole states this stores the camera's heading relative to the slot's, so the locked
// sum in PLAYER_RecomputeStickHeading starts out equal to the camera's heading and afterwards
// turns with the slot. Locking again while locked keeps the first reference.
void PLAYER_LockStickHeading(PlayerStick* stick) {
    if (stick->flags & PLAYERSTICK_LOCKED) return;
    stick->flags |= PLAYERSTICK_LOCKED;
    const int32_t top = g_playerStateMachine ? g_playerStateMachine->TopIndex() : -1;
    if (top >= kFirstPoleState && top <= kLastPoleState)
        stick->lockedReference = CameraReferenceHeading();
    else
        stick->lockedReference = MATH_AngleDifference(SlotHeading(stick) - kMathPi, CameraReferenceHeading());
}

bool PLAYER_IsStickInMode3(const PlayerStick* stick) {
    return stick->preset.mode == PLAYERSTICK_OFF;
}

// In the off mode the owner's heading is the answer as it stands; otherwise it is built from the
// player's facing, the heading of axis1 and the stick's own angle.
float PLAYER_GetStickWorldHeading(const PlayerStick* stick) {
    if (PLAYER_IsStickInMode3(stick)) return MATH_WrapAngle2Pi(stick->heading);
    const Instance* player = g_gameTracker.playerInstance;
    const float base = player ? player->rotation.z : 0.0f;
    return MATH_WrapAngle2Pi(base + stick->extraAngle + stick->angle);
}
