/*
 * Decides which targets pass a category's configured tests, and which of them is best. Measures
 * run from an eye taken from the view to a candidate's point; tests combine into sets, sets are
 * tried in order, and a set's ranking settles choices inside it. The set index files candidates
 * into lists, while picking and switching walk those lists again with a selector that may differ
 * from the filing configuration. Distances stay squared and angles are in radians throughout, so
 * limits are converted before comparison. Results also depend on the live player, camera, tuning
 * block and remembered target serial.
 */
#include "player/targets/target_tests.h"

#include <cmath>
#include <cstring>

#include "camera/camera.h"
#include "core/math/angles.h"
#include "core/math/matrix.h"
#include "physics/line_probes.h"
#include "player/equipment/equipment.h"
#include "player/markup_slots.h"
#include "player/player.h"
#include "player/player_machine.h"
#include "player/player_tuning.h"
#include "player/targets/hud_markers.h"
#include "world/game_tracker.h"
#include "world/instance/instance_messages.h"
#include "world/units/object_format.h"
#include "world/units/object_tracker.h"

namespace {

// Either this bit or PLAYERCTRL_LOCKED in her control flags makes TARGET_PassesSet succeed before
// a test is run.
constexpr uint32_t kControlFlag28 = 0x10000000;
// A state of this kind lets type-4 tests pass.
constexpr int32_t kStateKindAimFree = 3;
// The object's own target range: a float at this offset of its data block.
constexpr uint32_t kOwnRangeOffset = 56;

Vector Sub(const Vector& a, const Vector& b) {
    return Vector(a.x - b.x, a.y - b.y, a.z - b.z);
}

float Dot(const Vector& a, const Vector& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Squared, so whatever it is compared with must be squared too.
float LengthSq(const Vector& v) {
    return Dot(v, v);
}

Vector Unit(const Vector& v) {
    Vector u = v;
    u.Normalize();
    return u;
}

Instance* Player() {
    return g_gameTracker.playerInstance;
}

// A missing link in the machine gives 0, which differs from kStateKindAimFree, so angle tests then
// apply as usual.
int32_t TopStateKind() {
    const PlayerStateMachine* machine = g_playerStateMachine;
    if (!machine || !machine->owner || !machine->context || !machine->context->top) return 0;
    return static_cast<const PlayerState*>(machine->context->top)->kindWord;
}

// The point measures aim at: the candidate's aim point; a candidate that
// stands for another instance is measured at its position, one whose
// instance is gone at the eye.
Vector MeasuredPoint(const TargetRecord* candidate, const Vector& eye) {
    // Starting at the eye gives a candidate with no instance a zero offset, so its distance
    // measures 0.
    Vector point = eye;
    if (TARGET_GetCandidatePoint(candidate, &point)) return point;
    if (const Instance* instance = INSTANCE_RefGet(&candidate->instance)) return instance->position;
    return point;
}

// Matches by serial alone, so each part of the remembered enemy counts. The -1 check comes first
// because a serial with all bits set would otherwise equal "none".
bool Remembered(const TargetRecord* candidate) {
    return g_rememberedTargetSerial != -1 && int32_t(candidate->instance.serial) == g_rememberedTargetSerial;
}

// The forward vector must already have unit length, since only the offset to the point is
// normalized here.
float AngleTo(const Vector& forward, const Vector& from, const Vector& point) {
    return MATH_SafeAcos(Dot(forward, Unit(Sub(point, from))));
}

// What a test's limit is compared with, in the measure's units.
float Limit(const TargetTest& test) {
    // Must agree with the units of TARGET_Measure: a distance limit of 10 becomes 100, and an
    // angle limit of 90 degrees becomes about 1.571 radians. An unlisted type gives 0 here and 0
    // there, so such a test passes in either sense.
    switch (test.type) {
        case TARGETMEASURE_DISTANCE:
        case TARGETMEASURE_FLAT_DISTANCE:
            return test.limit * test.limit;
        case TARGETMEASURE_HEIGHT:
            return test.limit;
        case TARGETMEASURE_ANGLE:
        case TARGETMEASURE_FLAT_ANGLE:
        case TARGETMEASURE_CAMERA_ANGLE:
            return test.limit * kMathRadiansPerDegree;
        default:
            return 0.0f;
    }
}

// The viewer a sight test starts from: her with flag 31, else the view's
// viewer, else her.
Instance* SightViewer(const TargetCategoryConfig* config, const TargetView* view) {
    Instance* viewer = (config->flags & TARGETCONFIG_PLAYER_VIEWER) ? Player() : view->viewer;
    return viewer ? viewer : Player();
}

// Takes a null viewer, which SightViewer can return when there is no player; the eye then stands
// at eye height above the world origin.
Vector RaisedEye(const Instance* viewer) {
    Vector eye = viewer ? viewer->position : Vector(0.0f, 0.0f, 0.0f);
    eye.z += g_playerTuningBlock.Get(kTuningEyeHeight);
    return eye;
}

// Passes without casting a probe when the selector does not ask for sight. The eye is the viewer's
// raised one; the camera eye is handled by TARGET_PassesSelector itself.
bool SelectorSight(const TargetRecord* candidate, const TargetCategoryConfig* selector, const TargetView* view) {
    if (!(selector->flags & TARGETCONFIG_SIGHT_TO_PICK)) return true;
    Instance* viewer = SightViewer(selector, view);
    return TARGET_HasLineOfSight(viewer, RaisedEye(viewer), candidate, nullptr);
}

}  // namespace

// The third column of the world-to-view matrix is the view's depth axis in world space. It is
// returned with unit length because AngleTo relies on that.
Vector TARGET_CameraForward() {
    const Matrix& m = g_camera.worldToView;
    return Unit(Vector(m.m[0][2], m.m[1][2], m.m[2][2]));
}

// A carrier takes precedence over the instance she hangs from. A lite instance is replaced by its
// parent, so the result can be null even when something was found.
Instance* TARGET_StoodOnInstance() {
    if (!gPlayer) return nullptr;
    Instance* under = gPlayer->carrier ? gPlayer->carrier : INSTANCE_RefGet(&gPlayer->hangInstance);
    if (under && (under->flags & INSTANCE_FLAG_LITE)) under = under->parent;
    return under;
}

// On failure the output is left untouched. Callers rely on this by loading a fallback, such as the
// eye or the instance position, before the call.
bool TARGET_GetCandidatePoint(const TargetRecord* candidate, Vector* out) {
    Instance* instance = candidate ? INSTANCE_RefGet(&candidate->instance) : nullptr;
    if (!instance || (instance->flags & INSTANCE_FLAG_LITE)) return false;
    PLAYER_GetObjectTargetPoint(out, instance, candidate->part);
    return true;
}

// Distances come back squared and angles in radians; Limit converts a test's limit to match.
float TARGET_Measure(uint16_t type, const float direction[3], const Vector& eye, const Vector& eyeRotation,
                     const Vector& point) {
    const Vector d = Sub(point, eye);
    switch (type) {
        case TARGETMEASURE_DISTANCE:
            return LengthSq(d);
        case TARGETMEASURE_FLAT_DISTANCE:
            return d.x * d.x + d.y * d.y;
        case TARGETMEASURE_HEIGHT:
            // Absolute, so a point 2 above the eye and one 2 below it both measure 2.
            return std::fabs(eye.z - point.z);
        case TARGETMEASURE_ANGLE:
        case TARGETMEASURE_FLAT_ANGLE: {
            Matrix r;
            // The configured direction is relative to the eye, so it is turned by the eye's
            // rotation before it is compared with world offsets.
            r.FromEulerXYZ(eyeRotation);
            Vector turned;
            MATH_TransformDirection(&turned, r, Vector(direction[0], direction[1], direction[2]));
            if (type == TARGETMEASURE_ANGLE) return MATH_SafeAcos(Dot(turned, Unit(d)));
            // Only the offset is flattened and renormalized; the turned direction keeps its pitch.
            // Pitched up 60 degrees, it has a horizontal length of 0.5, so a point straight ahead
            // measures acos(0.5), or 60 degrees.
            Vector flat = Vector(d.x, d.y, 0.0f);
            flat.Normalize();
            return MATH_SafeAcos(turned.x * flat.x + turned.y * flat.y);
        }
        case TARGETMEASURE_CAMERA_ANGLE:
            // Measured from the camera's own position, so the eye and its rotation play no part.
            return AngleTo(TARGET_CameraForward(), g_camera.position, point);
        default:
            return 0.0f;
    }
}

bool TARGET_PassesTest(const TargetTest& test, const Vector& eye, const Vector& eyeRotation, const Vector& point) {
    // A camera angle limit of practically zero selects another test: the point must project inside
    // the screen. The sense is not consulted in this case.
    if (test.type == TARGETMEASURE_CAMERA_ANGLE && test.limit <= 0.001f) {
        ScreenPoint screen;
        PLAYER_ProjectToScreen(&screen, point);
        return screen.inside;
    }
    const float measured = TARGET_Measure(test.type, test.direction, eye, eyeRotation, point);
    const float limit = Limit(test);
    // Sense 0 asks for at least the limit, any other value for at most, both inclusive. With a
    // distance limit of 5 and an offset of (3, 4, 0), 25 is compared with 25 and passes either
    // way.
    return test.sense == 0 ? measured >= limit : measured <= limit;
}

// Every test present must pass. Null entries are skipped, so a set without tests accepts any
// candidate.
bool TARGET_PassesSet(const TargetCandidate* candidate, const TargetTestSet* set, const TargetView* view) {
    if (gPlayer && (gPlayer->controlFlags & (PLAYERCTRL_LOCKED | kControlFlag28))) return true;
    Vector eye, rotation;
    view->GetEye(set->useStick != 0, &eye, &rotation);
    const Vector point = MeasuredPoint(candidate, eye);
    // The remembered enemy gets its exemptions only within reach. The constant is already squared,
    // like the length beside it.
    const bool remembered = Remembered(candidate) && LengthSq(Sub(point, eye)) <= kRememberedTargetReachSq;
    for (uint32_t k = 0; k < set->testCount; ++k) {
        const TargetTest* test = set->Tests()[k].Get();
        if (!test) continue;
        // Only the full angle test is waived here; the flat angle still applies. The aim-free
        // state waives it for all candidates, but does not waive the camera angle below.
        if (test->type == TARGETMEASURE_ANGLE && (remembered || TopStateKind() == kStateKindAimFree)) continue;
        if (test->type == TARGETMEASURE_CAMERA_ANGLE && remembered) continue;
        if (!TARGET_PassesTest(*test, eye, rotation, point)) return false;
    }
    return true;
}

// Returns the first set passed, or the set count when there is none, which is the index ListAt
// maps to the overflow list. With three sets, a candidate passing only the second gives 1, and one
// passing none gives 3. A null set is skipped but keeps its index.
uint32_t TARGET_GetSetIndex(const TargetCandidate* candidate, const TargetCategoryConfig* config,
                            const TargetView* view) {
    if (!config) return 0;
    const uint32_t sets = config->setCount;
    if (!candidate->IsValid()) return sets;
    for (uint32_t j = 0; j < sets; ++j) {
        const TargetTestSet* set = config->Sets()[j].Get();
        if (set && TARGET_PassesSet(candidate, set, view)) return j;
    }
    return sets;
}

// Ties go to the first argument, and callers depend on that order: Sort passes the earlier node
// first, so equal nodes keep their places, while PLAYER_PickBestTarget passes the newcomer first,
// so it replaces an equal best.
const TargetCandidate* TARGET_Compare(const TargetCandidate* a, const TargetCandidate* b, const TargetTestSet* set,
                                      const TargetView* view) {
    if (!b) return a;
    if (!a) return b;
    const bool rememberedA = Remembered(a), rememberedB = Remembered(b);
    // Being remembered outweighs the ranking, and works even without a set.
    if (rememberedA != rememberedB) return rememberedA ? a : b;
    const TargetRanking* ranking = set ? set->ranking.Get() : nullptr;
    if (!ranking) return a;
    Vector eye, rotation;
    view->GetEye(set->useStick != 0, &eye, &rotation);
    const float va = TARGET_Measure(ranking->type, ranking->direction, eye, rotation, MeasuredPoint(a, eye));
    const float vb = TARGET_Measure(ranking->type, ranking->direction, eye, rotation, MeasuredPoint(b, eye));
    // Sense 0 prefers the smaller measure, any other value the larger.
    if (ranking->sense == 0) return vb < va ? b : a;
    return vb > va ? b : a;
}

// A bubble sort on the links. With nearest first, distances 9, 4, 1 become 4, 1, 9 and then 1, 4,
// 9, and a pass without swaps ends it. The overflow list has no set, so sorting it only brings
// remembered candidates forward.
void TargetList::Sort() {
    if (count < 2) return;
    const TargetNode* end = nullptr;
    for (;;) {
        bool swapped = false;
        TargetNode* node = first;
        while (node->next && node->next != end) {
            TargetNode* later = node->next;
            if (TARGET_Compare(&node->candidate, &later->candidate, set, view) != &later->candidate) {
                node = later;
                continue;
            }
            // The later node moves before the earlier one, which goes on.
            Unlink(later);
            // The node is linked back by hand rather than through Append, so the neighbours, the
            // list head and the count must all be restored here.
            later->next = node;
            later->prev = node->prev;
            if (node->prev)
                node->prev->next = later;
            else
                first = later;
            node->prev = later;
            ++count;
            swapped = true;
        }
        if (!swapped) return;
        // The node carried to the end of this pass is in its final place, so the next pass stops
        // before it.
        end = node;
        if (end == first) return;
    }
}

bool TARGET_HasLineOfSight(Instance* viewer, const Vector& eye, const TargetRecord* candidate, Vector* out) {
    const Instance* target = candidate ? INSTANCE_RefGet(&candidate->instance) : nullptr;
    if (!target) return false;
    const Vector point = MeasuredPoint(candidate, eye);
    // Written before the probe, so the caller gets the point even when the view is blocked.
    if (out) *out = point;
    ProbeResult probe{};
    probe.start = eye;
    probe.end = point;
    PHYS_LineProbe(kProbeMaskSight, &probe, viewer);
    switch (probe.kind) {
        case 0:
            return true;
        case kProbeHitSphere:
        case kProbeHitBox:
        case kProbeHitCapsule: {
            const Instance* hit = probe.instance.Get();
            // Hitting the target itself, or an instance whose parent is the target, still counts
            // as seeing it; another instance in the way blocks.
            return hit && (hit == target || hit->parent == target);
        }
        default:
            return false;
    }
}

// Passes when there is no range to read or no player to measure from; only a range that was read
// can refuse a candidate.
bool TARGET_IsWithinObjectRange(const TargetRecord* candidate) {
    const Instance* instance = candidate ? INSTANCE_RefGet(&candidate->instance) : nullptr;
    if (!instance || !instance->object) return true;
    // The float ends at byte 60, so a shorter data block does not hold one.
    if (OBJECT_DataBlockBytes(instance->object) < kOwnRangeOffset + sizeof(float)) return true;
    float range;
    memcpy(&range, instance->object->dataBlock.Get() + kOwnRangeOffset, sizeof range);
    const Instance* player = Player();
    if (!player) return true;
    // The instance position stands in when the aim point cannot be had. The distance runs from her
    // position, not from the raised eye.
    Vector point = instance->position;
    TARGET_GetCandidatePoint(candidate, &point);
    return LengthSq(Sub(point, player->position)) <= range * range;
}

// An invalid candidate and one that passes no set both give the set count, so both are refused, as
// is everything under a selector with no sets.
bool TARGET_PassesSelector(const TargetCandidate* candidate, const TargetCategoryConfig* selector,
                           const TargetView* view) {
    if (!selector || TARGET_GetSetIndex(candidate, selector, view) == selector->setCount) return false;
    if (!(selector->flags & TARGETCONFIG_SIGHT_TO_PICK)) return true;
    if (selector->flags & TARGETCONFIG_CAMERA_EYE) {
        Instance* viewer = SightViewer(selector, view);
        return TARGET_HasLineOfSight(viewer, g_camera.position, candidate, nullptr);
    }
    return SelectorSight(candidate, selector, view);
}

// When both lie within the tuned angle of the camera's forward, the one nearer to her wins;
// otherwise the smaller angle does. With a limit of 0.5, angles 0.1 and 0.4 are settled by
// distance, but 0.1 and 0.6 by angle. The tuned value is compared directly, so it must be in
// radians.
TargetNode* TARGET_ChooseByCamera(TargetNode* linkedBest, TargetNode* ownBest) {
    if (!ownBest) return linkedBest;
    if (!linkedBest) return ownBest;
    const Vector forward = TARGET_CameraForward();
    const Vector from = g_camera.position;
    const Vector a = MeasuredPoint(&linkedBest->candidate, from);
    const Vector b = MeasuredPoint(&ownBest->candidate, from);
    const float angleA = AngleTo(forward, from, a), angleB = AngleTo(forward, from, b);
    const float limit = g_playerTuningBlock.Get(kTuningCameraRuleAngle);
    if (angleA < limit && angleB < limit) {
        const Instance* player = Player();
        const Vector at = player ? player->position : from;
        return LengthSq(Sub(b, at)) < LengthSq(Sub(a, at)) ? ownBest : linkedBest;
    }
    return angleA < angleB ? linkedBest : ownBest;
}

// Finds the best candidate under the selector by walking all lists, overflow included, because
// filing followed the category's active configuration and not the selector. Nodes whose instance
// is gone are removed on the way, so a pick can change the lists.
TargetNode* PLAYER_PickBestTarget(PlayerTargetCategory* category, const TargetCategoryConfig* selector,
                                  TargetView* view) {
    if (!category || !selector) return nullptr;
    if (!view) view = &category->view;
    const Instance* stoodOn = (selector->flags & TARGETCONFIG_NOT_STOOD_ON) ? TARGET_StoodOnInstance() : nullptr;
    const uint32_t sets = selector->setCount;
    TargetNode* best = nullptr;
    // Index of the set the best candidate passed; the set count means none yet. It only goes down.
    uint32_t rank = sets;
    for (uint32_t i = 0; i <= category->SetCount(); ++i) {
        TargetList* list = category->ListAt(i);
        for (TargetNode* node = list->first; node;) {
            // Read before RemoveNode can take the node away.
            TargetNode* next = node->next;
            const TargetCandidate& c = node->candidate;
            const Instance* instance = INSTANCE_RefGet(&c.instance);
            if (!instance) {
                category->RemoveNode(list, node);
                node = next;
                continue;
            }
            const bool skipped = ((c.bits & TARGETBITS_OWN_RANGE) && !TARGET_IsWithinObjectRange(&c)) ||
                                 instance == view->viewer || (stoodOn && instance == stoodOn);
            if (!skipped) {
                bool decided = false;
                // Only sets better than the current rank are tried. If the best so far passed set
                // 2, a candidate passing set 0 wins outright, with no ranking comparison.
                for (uint32_t k = 0; k < rank; ++k) {
                    const TargetTestSet* set = selector->Sets()[k].Get();
                    if (!set || !TARGET_PassesSet(&c, set, view)) continue;
                    if (SelectorSight(&c, selector, view)) {
                        best = node;
                        rank = k;
                    }
                    // Set even when sight failed: a candidate blocked in its first passing set
                    // gets no second chance at the current rank.
                    decided = true;
                    break;
                }
                // A candidate that passed no better set competes within the best one's own set.
                // Sight is checked last, so a probe is cast only for one that would win.
                const TargetTestSet* set = !decided && rank < sets ? selector->Sets()[rank].Get() : nullptr;
                if (set && TARGET_PassesSet(&c, set, view) &&
                    TARGET_Compare(&c, best ? &best->candidate : nullptr, set, view) == &c &&
                    SelectorSight(&c, selector, view))
                    best = node;
            }
            node = next;
        }
    }
    return best;
}

// Moves the current candidate to the nearest on-screen one to the left or right. Only the sign of
// direction.x matters, and zero counts as left.
bool PlayerTargetCategory::SwitchByScreenDirection(const Vector& direction, const TargetCategoryConfig* selector) {
    const bool right = direction.x > 0.0f;
    const TargetCategoryConfig* tests = selector ? selector : active;
    Vector from(0.0f, 0.0f, 0.0f);
    if (current) TARGET_GetCandidatePoint(&current->candidate, &from);
    ScreenPoint origin;
    PLAYER_ProjectToScreen(&origin, from);
    TargetNode* chosen = nullptr;
    bool onSide = false;
    float chosenOffset = 0.0f;
    // One category's lists; the fallback (the nearest on either side) only
    // for this category's own.
    const auto search = [&](PlayerTargetCategory* c, bool withOverflow, bool fallbackToo) {
        // A given selector governs both categories; without one, each is tested against its own
        // configuration.
        const TargetCategoryConfig* config = c == this ? tests : (selector ? selector : c->active);
        const uint32_t lists = c->SetCount() + (withOverflow ? 1 : 0);
        for (uint32_t i = 0; i < lists; ++i) {
            TargetNode* fallback = nullptr;
            float fallbackDistance = 0.0f;
            for (TargetNode* node = c->ListAt(i)->first; node; node = node->next) {
                const TargetCandidate& candidate = node->candidate;
                if ((candidate.bits & TARGETBITS_OWN_RANGE) && !TARGET_IsWithinObjectRange(&candidate)) continue;
                if (!candidate.IsValid() || !TARGET_PassesSelector(&candidate, config, &c->view)) continue;
                if (node == current) continue;
                Vector point(0.0f, 0.0f, 0.0f);
                TARGET_GetCandidatePoint(&candidate, &point);
                ScreenPoint screen;
                PLAYER_ProjectToScreen(&screen, point);
                if (!screen.inside) continue;
                // Positive toward the requested side: going right from x 100, a candidate at 160
                // gives 60 and one at 70 gives -30.
                const float offset = right ? screen.point.x - origin.point.x : origin.point.x - screen.point.x;
                if (!fallback || std::fabs(offset) < fallbackDistance) {
                    fallback = node;
                    fallbackDistance = std::fabs(offset);
                }
                // The closest offset is kept across lists and across both categories, so a later
                // list wins only by being nearer on that side.
                if (offset >= 0.0f && (!onSide || offset < chosenOffset)) {
                    chosen = node;
                    chosenOffset = offset;
                    onSide = true;
                }
            }
            // Used only while nothing lies on the requested side; a candidate found there later,
            // even in the linked category, still replaces it.
            if (fallbackToo && !onSide && fallback) chosen = fallback;
        }
    };
    // This category's overflow list is searched only when a selector is given; the linked
    // category's is left out altogether.
    search(this, selector != nullptr, true);
    if (linked) search(linked, false, false);
    if (!chosen) return false;
    SetCurrent(chosen);
    // A hold already in force keeps its timer; otherwise one without a time limit begins.
    if (!(flags & TARGETCAT_HELD)) {
        if (!(flags & TARGETCAT_PICKED)) {
            flags |= TARGETCAT_PICKED;
            TargetNode* own = FirstAcceptable();
            TargetNode* other = linked ? linked->FirstAcceptable() : nullptr;
            SetCurrent(TARGET_ChooseByCamera(other, own));
        }
        holdTimer = -1.0f;
        flags |= TARGETCAT_HELD;
    }
    return true;
}
