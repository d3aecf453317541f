/*
 * Places 2D icons over world points: aim markers, reticles, weak spots, fading flash reticles and
 * four damage indicators. Most drawing goes through one path: a world point is projected to
 * centre-based screen units, clamped to the edge if it falls outside, then turned into queue
 * entries in g_hudMarkers. PLAYER_UpdateHudMarkers has to run before icons are queued, because it
 * maps the texture ids and empties the queue, and PLAYER_DrawQueuedHudIcons comes last. Flash
 * markers keep their own slots and timers and feed PLAYER_DrawReticle while they fade. Damage
 * indicators bypass the queue and draw at once.
 */
#include "player/targets/hud_markers.h"

#include <cmath>

#include "camera/camera.h"
#include "core/math/matrix.h"
#include "core/math/projection.h"
#include <bit>

#include "objects/physical_objects.h"
#include "player/equipment/aim_record.h"
#include "player/equipment/equipment.h"
#include "player/equipment/equipment_data.h"
#include "player/player.h"
#include "player/player_tuning.h"
#include "player/reach_slots.h"
#include "player/targets/aim_point.h"
#include "player/targets/target_lists.h"
#include "render/port/port.h"
#include "render/port/port_2d.h"
#include "render/port/texture_slots.h"
#include "world/game_tracker.h"
#include "world/instance/instance_messages.h"
#include "world/units/object_format.h"
#include "core/math/angles.h"
#include "world/messages/message_catalogue.h"

HudMarkers g_hudMarkers;
FlashMarker g_flashMarkers[kHudFlashMarkers];
// PLAYER_DrawReticle only ORs bits in, so marks from several reticles add up.
uint32_t g_playerHudMarks;

namespace {

constexpr float kScreenAspect = 0.85714287f;  // 384 / 448: the virtual screen's rows to pixels
constexpr uint32_t kGlobalNoIconRefresh = 0x4;
constexpr uint32_t kGlobalNoIndicatorCountdown = 0x2000;
// View depth a point must exceed to be projected. It also keeps the divide by depth well away from
// zero.
constexpr float kInFrontDepth = 16.0f;
// Either bit is enough for the reticle to test for a lock.
constexpr uint32_t kLockFlags = PLAYERCTRL_LOCKED | PLAYERCTRL_FOCUS_ENDED;
constexpr int32_t kFamilyParts = 30;
// The heads-up display's mark bits the reticle sets.
constexpr uint32_t kMarkLockClosing = 0x1, kMarkEnemy = 0x2;

// May be null, so callers check it before reading an icon.
const PlayerIconTable* Table() {
    return g_playerTuningBlock.Get(kTuningIconTable).Get();
}

// The depth scale edge markers are placed with: the camera keeps none of its
// own, so one.
constexpr float kDepthScale = 1.0f;

Instance* Player() {
    return g_gameTracker.playerInstance;
}

// Without a player the slot reads as -1, which takes the default block just as an unarmed player
// does.
PlayerAimBlock ArmedAimBlock() {
    const PlayerTuning& t = g_playerTuningBlock;
    switch (gPlayer ? gPlayer->weaponSlot : -1) {
        case 1:
            return t.Get(kTuningAimBlockSlot1);
        case 2:
            return t.Get(kTuningAimBlockSlot2);
        case 3:
            return t.Get(kTuningAimBlockSlot3);
        default:
            return t.Get(kTuningAimBlockDefault);
    }
}

// Gives the raw bit pattern of a tuning float that carries flags rather than a number.
uint32_t Bits(float value) {
    return std::bit_cast<uint32_t>(value);
}

// One icon four times about a point, the corners of a bracket: the offsets
// and scales of the four corners.
void QueueCorners(const Vector& at, int32_t icon, float x, float y, float scale, float opacity) {
    // A negative scale mirrors the art. The queued width turns negative and x moves to the other
    // side: a 16 wide icon at scale -1 starts at centre + 8 with width -16, so it covers the same
    // span.
    PLAYER_QueueHudIcon(at, icon, scale, scale, -x, -y, opacity);
    PLAYER_QueueHudIcon(at, icon, -scale, scale, x, -y, opacity);
    PLAYER_QueueHudIcon(at, icon, scale, -scale, -x, y, opacity);
    PLAYER_QueueHudIcon(at, icon, -scale, -scale, x, y, opacity);
}

// Exact comparison is intended: the second bracket position starts as a copy of the first and
// differs only when a lock mirrors it.
bool Differs(const Vector& a, const Vector& b) {
    return a.x != b.x || a.y != b.y || a.z != b.z;
}

// An edge arrow's icon for a point that is not inside: by the sign of x when
// it is behind or leaves through a side edge, else by the sign of y.
int32_t EdgeIcon(const ScreenPoint& p, int32_t sideNegative, int32_t topNegative) {
    const Vector& v = p.point;
    // Compares the point's slope with the diagonal of the 256 by 224 half screen. For (200, 100),
    // 25600 is below 44800, so it leaves through a side, and the positive x picks sideNegative +
    // 1.
    const bool side = !p.inFront || std::fabs(v.y) * 256.0f < std::fabs(v.x) * 224.0f;
    if (side) return v.x < 0.0f ? sideNegative : sideNegative + 1;
    return v.y < 0.0f ? topNegative : topNegative + 1;
}

const TargetCandidate* CandidateOf(const TargetRecord* record) {
    // The manual target is a plain record, not a candidate, so it must be excluded before the
    // downcast. Any other record passed here has to be a TargetCandidate.
    return record && record != PLAYER_GetManualTarget() ? static_cast<const TargetCandidate*>(record) : nullptr;
}

bool InAnyCategory(Instance* instance, std::initializer_list<int32_t> categories) {
    for (int32_t c : categories)
        if (PLAYER_IsTargetInCategory(instance, c)) return true;
    return false;
}

// A part of the target that may be marked as a weak point.
bool Markable(Instance* instance, int32_t part) {
    // Family 30 is accepted without sending the query; for other objects an answer of 0 means the
    // part may be marked.
    return PHYSOB_IsFamily(instance, kFamilyParts) ||
           MSG_Query<kQueryPartTargetable>(instance, int32_t(part)) == 0;
}

}  // namespace

void PLAYER_ResetHudMarkers() {
    HudMarkers& m = g_hudMarkers;
    for (int32_t i = 0; i < 4; ++i) {
        DamageIndicator& d = m.indicators[i];
        // The four directions are a quarter turn apart with y pointing down: 0 is up (0, -1), 1
        // left (-1, 0), 2 down, 3 right. This order matches kPlaces in PLAYER_DrawDamageIndicator.
        // The left and right vectors lie 45 degrees to either side.
        const float a = float(i) * kMathPi / 2.0f;
        d.timer = 0.0f;
        d.centre[0] = -std::sin(a), d.centre[1] = -std::cos(a);
        d.left[0] = -std::sin(a + kMathPi / 4.0f), d.left[1] = -std::cos(a + kMathPi / 4.0f);
        d.right[0] = -std::sin(a - kMathPi / 4.0f), d.right[1] = -std::cos(a - kMathPi / 4.0f);
    }
    for (int32_t& texture : m.textures) texture = 0;
    m.count = 0;
}

void PLAYER_UpdateHudMarkers() {
    HudMarkers& m = g_hudMarkers;
    const uint32_t global = g_gameTracker.debugFlags;
    // While this flag is set the queue is not emptied either: old icons stay, and new ones are
    // appended until it is full.
    if (!(global & kGlobalNoIconRefresh)) {
        if (const PlayerIconTable* table = Table())
            for (int32_t n = 0; n < kPlayerIconCount; ++n)
                if (table->icons[n].texture > 0) m.textures[n] = int32_t(GFX_MapTextureId(uint32_t(table->icons[n].texture)));
        m.count = 0;
    }
    // Timers run on below zero without a clamp; the drawing code only tests whether they are above
    // it.
    if (!(global & kGlobalNoIndicatorCountdown))
        for (DamageIndicator& d : m.indicators) d.timer -= g_gameTracker.timeMult;
}

// Takes a point measured from the screen centre and stores a top-left corner on the 512 by 384
// screen. A 32 by 32 icon at (0, 0) with no offsets lands at x 240, y 176. Icons are dropped
// silently when the queue is full, the index is out of range or the record has no texture.
void PLAYER_QueueHudIcon(const Vector& point, int32_t icon, float widthScale, float heightScale, float xAdjust,
                         float yAdjust, float opacity) {
    HudMarkers& m = g_hudMarkers;
    const PlayerIconTable* table = Table();
    if (m.count >= kHudMarkerQueueSize || !table || icon < 0 || icon >= kPlayerIconCount) return;
    const PlayerIcon& record = table->icons[icon];
    if (record.texture <= 0) return;
    // 0.75 is 4:3 divided by 16:9, which keeps icons in shape on a wide screen. The adjustment
    // shrinks as well so that bracket corners keep their spacing, while the point itself must stay
    // over its target.
    if (GFX_GetWidescreenMode()) {
        widthScale *= 0.75f;
        xAdjust *= 0.75f;
    }
    QueuedHudIcon& q = m.queue[m.count++];
    q.texture = m.textures[icon];
    q.width = record.width * widthScale;
    q.height = record.height * heightScale;
    q.x = record.x + (point.x + 256.0f - q.width / 2.0f) + xAdjust;
    q.y = (point.y + 224.0f) * kScreenAspect - q.height / 2.0f + record.y + yAdjust;
    q.colour = record.colour;
    // Scales only the alpha in the top byte: alpha 128 at opacity 0.5 becomes 64. Negative opacity
    // is raised to 0 first, since converting a negative float to unsigned is undefined.
    if (opacity < 1.0f) {
        const float alpha = float(record.colour >> 24) * (opacity > 0.0f ? opacity : 0.0f);
        q.colour = (record.colour & 0x00FFFFFFu) | uint32_t(alpha) << 24;
    }
}

void PLAYER_DrawDamageIndicator(int32_t i) {
    struct Place {
        int32_t icon;
        float x, y;
    };
    // Positions are fractions of the screen: entry 0 centres at x 256, y 38.4, the top middle.
    static constexpr Place kPlaces[4] = {{40, 0.5f, 0.1f}, {38, 0.1f, 0.5f}, {41, 0.5f, 0.9f}, {39, 0.9f, 0.5f}};
    const PlayerIconTable* table = Table();
    if (!table || i < 0 || i > 3 || !(g_hudMarkers.indicators[i].timer > 0.0f)) return;
    const Place& p = kPlaces[i];
    const PlayerIcon& icon = table->icons[p.icon];
    GFX_DrawSprite(p.x * 512.0f - icon.width / 2.0f + icon.x, p.y * 448.0f * kScreenAspect - icon.height / 2.0f + icon.y,
                   icon.width, icon.height, g_hudMarkers.textures[p.icon], table->indicatorValue, 0);
}

void PLAYER_ProjectToScreen(ScreenPoint* out, const Vector& world) {
    const PlayerIconTable* table = Table();
    // The margins shrink the box a point must lie in to count as inside, and the clamped points
    // sit on that smaller box.
    const float mx = 256.0f - (table ? table->marginX : 0), my = 224.0f - (table ? table->marginY : 0);
    out->inFront = out->inside = true;
    Vector q;
    MATH_TransformPoint(&q, g_camera.worldToScreen, world);
    Vector& p = out->point;
    if (q.z > kInFrontDepth) {
        const float d = MATH_GetProjectionDistance();
        p = Vector(d * q.x / q.z, d * q.y / q.z, q.z);
        const float ax = std::fabs(p.x), ay = std::fabs(p.y);
        // Written as a negated test so that a NaN coordinate also counts as outside.
        if (!(ax <= mx && ay <= my)) {
            out->inside = false;
            float x, y;
            // Slides the point along its line from the centre to the box edge. With a 256 by 224
            // box, (512, 224) meets the side first and becomes (256, 112).
            if (my * ax < mx * ay) {
                x = my * ax / ay;
                y = my;
            } else {
                // A point on the centre with a margin past the screen's half
                // has no direction: it stays at the edge's middle.
                x = mx;
                y = ax > 0.0f ? mx * ay / ax : 0.0f;
            }
            p.x = p.x < 0.0f ? -x : x;
            p.y = p.y < 0.0f ? -y : y;
        }
    } else {
        // Points behind or too near cannot be divided by depth, so they go to a side edge, the
        // left one when x is exactly 0. The height follows the angle: straight up or down gives
        // the full my, 45 degrees gives half of it.
        out->inFront = out->inside = false;
        p.x = q.x > 0.0f ? mx : -mx;
        p.y = std::atan2(q.y, std::fabs(q.x)) / (2.0f * kMathPi) * my * 4.0f;
        p.z = q.z;
    }
    // A clamped point has no useful view depth, so the table supplies one; a depthBase of 0 gives
    // 10.
    if (!out->inside) p.z = (1000.0f - float(table ? table->depthBase : 0)) * 0.01f * kDepthScale;
    p.w = 0.0f;
}

void PLAYER_DrawAimMarker(int32_t kind, const TargetRecord* target) {
    if (!gPlayer) return;
    const PlayerData& d = *gPlayer;
    // The manual aim point is the fallback, because PLAYER_GetTargetPoint leaves its output
    // unchanged when the target cannot supply a point.
    Vector point = d.manualAimPoint;
    if (target) PLAYER_GetTargetPoint(&point, target);
    ScreenPoint screen;
    PLAYER_ProjectToScreen(&screen, point);
    int32_t icon = -1;
    switch (kind) {
        case 1: {
            if (!screen.inside) return;
            icon = 16;
            const Instance* player = Player();
            const EquipmentData* armed = d.weaponSlot != -1 ? EQUIP_GetData(PLAYER_GetSlotInstance(d.weaponSlot, 0)) : nullptr;
            bool far = false;
            if (armed && armed->markerRange > 0.0f && player && target) {
                const float dx = point.x - player->position.x, dy = point.y - player->position.y,
                            dz = point.z - player->position.z;
                // Compares squares, which saves the square root.
                far = dx * dx + dy * dy + dz * dz > armed->markerRange * armed->markerRange;
            }
            const bool collect = (d.controlFlags & PLAYERCTRL_LOW_TARGET) &&
                                 PLAYER_CanCollect(PLAYER_GetReachSlotInstance(5), false);
            if (far || (d.controlFlags & PLAYERCTRL_AIM_MARKER) || collect) icon = 17;
            break;
        }
        case 3:
            // Off screen the icon becomes an edge arrow: 19 or 20 for the sides, 21 or 22 for top
            // and bottom.
            icon = screen.inside ? 18 : EdgeIcon(screen, 19, 21);
            if (const PlayerIconTable* table = Table()) g_hudMarkers.markerSize = table->markerSize;
            break;
        case 4: {
            Instance* interaction = d.interaction ? INSTANCE_RefGet(&d.interaction->target) : nullptr;
            icon = 23;
            // This group is tested first, so it wins for an instance in both groups. Icon 25 means
            // the armed weapon's range falls short of the interaction's distance; with no
            // interaction the icon stays 23.
            if (interaction && InAnyCategory(interaction, {0, 1, 6, 7}))
                icon = d.weaponSlot != -1 && PLAYER_GetArmedWeaponRange() < d.interactionRange ? 25 : 24;
            else if (interaction && InAnyCategory(interaction, {2, 3, 8}))
                icon = 26;
            break;
        }
        case 5:
            icon = 27;
            break;
        default:
            return;
    }
    PLAYER_QueueHudIcon(screen.point, icon, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f);
}

// Draws an inner bracket driven by fraction and an outer one driven by fade, or a single edge
// arrow when the point is off screen. A null target, as flash markers pass, rules out the lock,
// the enemy mark, the reticle message and the weak spot.
void PLAYER_DrawReticle(const Vector& point, bool variantA, bool variantB, bool marked, float fraction, float fade,
                        const TargetRecord* target) {
    const PlayerIconTable* table = Table();
    if (!gPlayer || !table) return;
    const PlayerData& d = *gPlayer;
    const PlayerTuning& t = g_playerTuningBlock;
    ScreenPoint screen;
    PLAYER_ProjectToScreen(&screen, point);
    if (!screen.inside) {
        PLAYER_QueueHudIcon(screen.point, EdgeIcon(screen, variantB ? 4 : 8, variantB ? 6 : 10), 1.0f, 1.0f, 0.0f,
                            0.0f, 1.0f);
        return;
    }
    // Indexed by marked, then variantB, then variantA: marked with only variantB set gives outer
    // 32 and inner 33.
    static constexpr int32_t kOuter[2][2][2] = {{{0, 1}, {2, 3}}, {{30, 34}, {32, 36}}};
    static constexpr int32_t kInner[2][2][2] = {{{12, 13}, {14, 15}}, {{31, 35}, {33, 37}}};
    int32_t outer = kOuter[marked][variantB][variantA], inner = kInner[marked][variantB][variantA];
    const AimRecord* aim = d.aimController;
    Instance* held = INSTANCE_RefGet(&d.focus.target);
    Instance* targetInstance = target ? INSTANCE_RefGet(&target->instance) : nullptr;
    // The lock needs the same part as well as the same instance, so other parts of the held target
    // keep the ordinary reticle.
    const bool locked = (d.controlFlags & kLockFlags) && held && targetInstance == held &&
                        target->part == int32_t(MSG_Query<kQueryTargetSegment>(held));
    Vector at = screen.point, second = screen.point;
    float lockScale = 0.0f;
    if (locked && aim) {
        const PlayerAimBlock block = ArmedAimBlock();
        const float* a = block.values;
        outer = aim->aimTime == 0.0f ? 43 : aim->aimTime < a[2] ? 45 : 47;
        if (outer == 45) g_playerHudMarks |= kMarkLockClosing;
        inner = outer + 1;
        // As f rises to 1 the offset shrinks to nothing and the brackets meet on the point. With
        // a[6] = 40, f = 0.5 and a turn of 90 degrees, the bracket sits 20 units to the right.
        const float f = aim->GetShotDelayFraction();
        const float length = (1.0f - f) * a[6];
        const float turn = (f * a[8] + a[7]) * kMathRadiansPerDegree;
        const float rx = length * std::sin(turn), ry = -length * std::cos(turn);
        at = Vector(screen.point.x + rx, screen.point.y + ry, screen.point.z);
        // values[9] is read as bits: bit 30 mirrors the second bracket in x, bit 31 in y. With
        // neither set, both positions are equal and only one bracket is drawn.
        const uint32_t word = Bits(a[9]);
        second = Vector(screen.point.x + ((word & 0x40000000u) ? -rx : rx),
                        screen.point.y + ((word & 0x80000000u) ? -ry : ry), screen.point.z);
        // Runs from a[5] - 1 at f = 0 to a[4] - 1 at f = 1.
        lockScale = (a[5] - 1.0f) + (a[4] - a[5]) * f;
    }
    // Comes after the lock icons on purpose, since a running countdown replaces them; the bracket
    // positions are kept.
    if (aim && aim->countdowns[0] > 0.0f) {
        outer = 49;
        inner = 50;
    }
    if (fraction > 0.0f) {
        const float minimum = t.Get(kTuningMinSpread);
        float excess = aim ? aim->GetAimValue() - minimum : 0.0f;
        if (aim && (aim->flags & AIMREC_OUT_OF_RANGE) && d.weaponSlot != -1)
            if (const EquipmentData* armed = EQUIP_GetData(PLAYER_GetSlotInstance(d.weaponSlot, 0)))
                excess = armed->initialSpread - minimum;
        const float n = float(t.Get(kTuningReticleCorner));
        // Without a lock the corners close in as fraction grows: with n = 40, a fraction of 0.25
        // puts them 30 further out and 1 puts them at rest.
        const float k = locked ? lockScale * n : (1.0f - fraction) * n;
        const float x = table->innerX * excess + table->cornerX + k;
        const float y = table->innerY * excess + table->cornerY + k;
        QueueCorners(at, inner, x, y, 1.0f, fraction);
        if (targetInstance && targetInstance->object && (targetInstance->object->flags2 & kObjectEnemy))
            g_playerHudMarks |= kMarkEnemy;
        if (Differs(second, at)) QueueCorners(second, inner, x, y, 1.0f, fraction);
        if (targetInstance) MSG_Post<kMsgReticle>(targetInstance, 1);
    }
    const float outerFactor = t.Get(kTuningReticleOuter);
    const float scale = (locked ? lockScale : 1.0f - fade) * outerFactor + table->outerScale;
    const PlayerIcon& o = table->icons[outer];
    // A corner grows about its own centre, so it is pushed out by half the growth to hold its
    // inner edge still: width 32 at scale 1.5 moves 8.
    const float ox = table->cornerX + (scale - 1.0f) * o.width / 2.0f;
    const float oy = table->cornerY + (scale - 1.0f) * o.height / 2.0f;
    QueueCorners(at, outer, ox, oy, scale, fade);
    if (Differs(second, at)) QueueCorners(second, outer, ox, oy, scale, fade);
    // Weak points: the models' hit parts are not listed apart here, so the
    // target's own part stands for them.
    if (d.manualTargetTime <= 0.0f && targetInstance && !(targetInstance->flags & INSTANCE_FLAG_DEAD) &&
        target->part != -1 && Markable(targetInstance, target->part)) {
        // Starts from the instance's position in case the target gives no point.
        Vector weak = targetInstance->position;
        PLAYER_GetTargetPoint(&weak, target);
        ScreenPoint spot;
        PLAYER_ProjectToScreen(&spot, weak);
        PLAYER_QueueHudIcon(spot.point, 42, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f);
    }
}

void PLAYER_ResetFlashMarkers() {
    for (FlashMarker& m : g_flashMarkers) {
        m.target.Assign(nullptr);
        m.point = Vector(0.0f, 0.0f, 0.0f);
        m.flags = 0;
        m.timeA = m.timeB = 0.0f;
    }
}

// Takes a free slot, or else replaces the marker with the least timeA. With times 30, 12 and 20
// and a duration of 30, the 12 goes; if none is below the full duration, the new marker is
// dropped. Note that variantB comes before variantA here, the reverse of PLAYER_DrawReticle.
void PLAYER_AddFlashMarker(TargetRecord* target, bool variantB, bool variantA, float fractionA, float fractionB) {
    const float duration = float(g_playerTuningBlock.Get(kTuningCountdownB));
    FlashMarker* slot = nullptr;
    for (FlashMarker& m : g_flashMarkers)
        if (!(m.flags & 1)) {
            slot = &m;
            break;
        }
    if (!slot)
        for (FlashMarker& m : g_flashMarkers)
            if (m.timeA < duration && (!slot || m.timeA < slot->timeA)) slot = &m;
    if (!slot) return;
    slot->target.Assign(target);
    slot->point = Vector(0.0f, 0.0f, 0.0f);
    PLAYER_GetTargetPoint(&slot->point, target);
    slot->flags = 1u | (variantB ? 4u : 0u) | (variantA ? 2u : 0u);
    // Only a fraction strictly between 0 and 1 shortens the time: 0.5 of 30 gives 15, while 0 or 1
    // gives the full 30.
    slot->timeA = fractionA > 0.0f && fractionA < 1.0f ? fractionA * duration : duration;
    slot->timeB = fractionB > 0.0f && fractionB < 1.0f ? fractionB * duration : duration;
}

void PLAYER_UpdateFlashMarkers() {
    const float duration = float(g_playerTuningBlock.Get(kTuningCountdownB));
    const float u = g_gameTracker.baseTimeMult;
    for (FlashMarker& m : g_flashMarkers) {
        if (!(m.flags & 1)) continue;
        const TargetRecord* record =
            m.target.slot ? static_cast<const TargetRecord*>(static_cast<HandleOwner*>(m.target.slot->pointer.Get()))
                          : nullptr;
        const Instance* instance = record ? INSTANCE_RefGet(&record->instance) : nullptr;
        // If the instance is gone or lite, the last point is kept and the marker fades out where
        // it was.
        if (instance && !(instance->flags & INSTANCE_FLAG_LITE)) PLAYER_GetTargetPoint(&m.point, record);
        m.timeA -= u;
        m.timeB -= u;
        // The duration test prevents a division by zero; a duration of 0 ends the marker on its
        // first update.
        const float a = m.timeA > 0.0f && duration > 0.0f ? m.timeA / duration : 0.0f;
        const float b = m.timeB > 0.0f && duration > 0.0f ? m.timeB / duration : 0.0f;
        if (a > 0.0f || b > 0.0f) {
            const TargetCandidate* candidate = CandidateOf(record);
            const bool marked = candidate && (candidate->bits & TARGETBITS_OWN_RANGE);
            PLAYER_DrawReticle(m.point, m.flags & 2, m.flags & 4, marked, a, b, nullptr);
            continue;
        }
        // Clearing the flags frees the slot for PLAYER_AddFlashMarker, once both timers have run
        // out.
        m.flags = 0;
        m.target.Assign(nullptr);
    }
}

// Leaves the queue as it is; PLAYER_UpdateHudMarkers empties it.
void PLAYER_DrawQueuedHudIcons() {
    const HudMarkers& m = g_hudMarkers;
    for (int32_t i = 0; i < m.count; ++i) {
        const QueuedHudIcon& q = m.queue[i];
        GFX_DrawSprite(q.x, q.y, q.width, q.height, q.texture, q.colour, 0);
    }
}
