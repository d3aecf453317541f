/*
 * Runs an enemy's two animation sections and the callbacks that bend its pose. Entries requested
 * in `pending` are taken up by `Update`, which starts or freezes each section, clears the one-shot
 * flags and then advances the animation by the elapsed AI ticks. Events from section 0 and from
 * the overlay on section 1 come back through separate handlers, which turn them into messages or
 * pass them to the general instance callback. The segment callbacks sit on section 0 and work
 * while its pose is composed. They read the flags, points and rates kept in the record's
 * controller, and store their weights and last rotations there for the next call, so fades carry
 * on from frame to frame.
 */
#include "ai/enemy/enemy_anim_controller.h"

#include <cmath>
#include <limits>

#include "ai/enemy/collision_proxy.h"
#include "ai/enemy/enemy_messages.h"
#include "ai/enemy/enemy_record.h"
#include "ai/enemy/tuning_chain.h"
#include "ai/enemy/type_variants.h"
#include "anim/anim_component.h"
#include "anim/anim_controller.h"
#include "anim/anim_format.h"
#include "anim/anim_object_data.h"
#include "anim/anim_section.h"
#include "core/math/angles.h"
#include "physics/character_proxy.h"
#include "physics/line_probes.h"
#include "world/game_tracker.h"
#include "world/instance/blend_curves.h"
#include "world/instance/instance_anim.h"
#include "world/instance/instance_messages.h"
#include "world/instance/instance_motion.h"
#include "world/messages/message_catalogue.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_ring.h"

namespace {

constexpr int32_t kCallbackController = ANIMCTRL_CALLBACK;
constexpr int32_t kBodySegment = 1;
constexpr uint32_t kComposed = 7;  // the usual composition still runs
constexpr uint32_t kWritten = 8;   // the callback wrote the segment matrix
// An entry rate of 4096 is normal speed, so 2048 plays at half speed.
constexpr float kRateScale = 1.0f / 4096.0f;
// Each slope probe starts 200 above the instance's height and, after the drop of 400, ends 200
// below it: at height 1000 it runs from 1200 to 800.
constexpr float kSlopeProbeRise = 200.0f;
constexpr float kSlopeProbeDrop = 400.0f;
// The share of the previous head rotation kept on each call; the remaining 15% comes from the new
// one.
constexpr float kHeadSmoothing = 0.85f;
// Weight gained or lost per AI tick, so a full aim takes six ticks.
constexpr float kAimRate = 1.0f / 6.0f;

// Event codes of type-6 records of sub-kind 2, and what they send.
constexpr int32_t kEventSubKindEnemy = 2;

// The section-1 blend curve: a straight ramp, so the overlay takes over as
// evenly as it blends in.
const BlendCurve kOverlayCurve = {2, {0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f}};

const Quaternion kIdentity(0.0f, 0.0f, 0.0f, 1.0f);

// This and the helpers below set w to 0 whatever the inputs hold, so their results can be used as
// plain directions or offsets.
Vector Sub(const Vector& a, const Vector& b) {
    return Vector(a.x - b.x, a.y - b.y, a.z - b.z, 0.0f);
}

Vector Add(const Vector& a, const Vector& b) {
    return Vector(a.x + b.x, a.y + b.y, a.z + b.z, 0.0f);
}

Vector Scaled(const Vector& v, float s) {
    return Vector(v.x * s, v.y * s, v.z * s, 0.0f);
}

// Row 3 holds the translation; rows 0 to 2 are the axes.
Vector Position(const Matrix& m) {
    return Vector(m.m[3][0], m.m[3][1], m.m[3][2], 0.0f);
}

Vector Turned(const Quaternion& q, const Vector& v) {
    Vector out;
    q.RotateVector(&out, v);
    out.w = 0.0f;
    return out;
}

// An exact comparison: the equivalent quaternion with w at -1 does not count as identity.
bool IsIdentity(const Quaternion& q) {
    return q.x == 0.0f && q.y == 0.0f && q.z == 0.0f && q.w == 1.0f;
}

float Clamp01(float v) {
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

float ClampAngle(float a, float low, float high) {
    return a < low ? low : (a > high ? high : a);
}

EnemyRecord* RecordOf(void* instance) {
    return ENEMY_GetRecord(static_cast<Instance*>(instance));
}

const TuningLook* LookTuning(const EnemyRecord* r) {
    return r ? reinterpret_cast<const TuningLook*>(ENEMY_FindTuning036(r->chain.current)) : nullptr;
}

const TuningSlope* SlopeTuning(const EnemyRecord* r) {
    return r ? reinterpret_cast<const TuningSlope*>(ENEMY_FindTuning216(r->chain.current)) : nullptr;
}

// Without enemy data the result is -1, which matches none of the types tested here.
int32_t ObjectType(const Instance* instance) {
    const EnemyData* data = ENEMY_GetData(instance);
    return data ? data->objectType : -1;
}

// Null covers a missing instance, missing animation and an index past the section count. Negative
// indexes are not tested; callers pass 0 or 1.
AnimSection* Section(Instance* instance, int32_t i) {
    AnimComponent* anim = instance ? instance->anim : nullptr;
    return anim && i < anim->count ? &anim->sections[i] : nullptr;
}

Matrix InstanceRotation(const Instance* instance) {
    Matrix m;
    m.FromEulerXYZ(instance->rotation);
    m.SetTranslation(Vector(0.0f, 0.0f, 0.0f, 0.0f));
    return m;
}

// The segment's animated local rotation and translation, composed with its
// parent.
void ComposeWithParent(const PoseRecord& pose, const Matrix& parent, Matrix* out) {
    Matrix local;
    ANIM_RotationToMatrix(pose, &local);
    local.SetTranslation(pose.translation);
    // The fourth column is reset so that the product with the parent stays a plain rotation and
    // translation.
    local.m[0][3] = local.m[1][3] = local.m[2][3] = 0.0f;
    local.m[3][3] = 1.0f;
    MATH_MatrixMultiply(out, parent, local);
}

// Turns the axis rows of a matrix by a rotation in its own frame.
void TurnLocal(Matrix* m, const Quaternion& q) {
    Matrix r;
    r.FromQuaternion(q);
    // The position is saved and put back, so the segment turns in place.
    const Vector t = Position(*m);
    Matrix turned;
    MATH_MatrixMultiply3x3(&turned, *m, r);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m->m[i][j] = turned.m[i][j];
    m->SetTranslation(t);
}

// Turns the axis rows of a matrix by a rotation in the world's frame.
void TurnWorld(Matrix* m, const Quaternion& q) {
    // Each axis row is turned as a world vector, which is what sets this apart from `TurnLocal`.
    // Row 3 is not visited, so the position stays.
    for (int i = 0; i < 3; ++i) {
        const Vector row = Turned(q, Vector(m->m[i][0], m->m[i][1], m->m[i][2], 0.0f));
        m->m[i][0] = row.x;
        m->m[i][1] = row.y;
        m->m[i][2] = row.z;
    }
}

// Shortens a rotation to at most `limit` radians about the same axis.
Quaternion LimitAngle(Quaternion q, float limit) {
    // A quaternion and its negation are the same rotation. Making w non-negative picks the shorter
    // way round: w = -0.5 would read as 240 degrees, its negation as 120, and the limit must be
    // tested against the latter.
    if (q.w < 0.0f) q = Quaternion(-q.x, -q.y, -q.z, -q.w);
    Vector axis;
    float angle;
    q.ToAxisAngle(&axis, &angle);
    if (!(angle > limit)) return q;
    Quaternion out;
    out.FromAxisAngle(axis, limit);
    return out;
}

void Send(Instance* instance, uint32_t id, uint32_t payload) {
    const uint32_t message[2] = {id, payload};
    ENEMY_DeliverMessage(instance, message);
}

void AddCallbackController(AnimSection* section, Instance* instance, int32_t segment, AnimControllerCallback callback,
                           const char* user) {
    // A segment without a matrix, or one that refuses the controller, is skipped silently. The
    // controller has to exist before it can be activated and given its callback.
    if (!INSTANCE_SegmentMatrixAt(instance, segment, user)) return;
    if (!section->AddController(segment, kCallbackController)) return;
    section->ActivateController(segment, kCallbackController);
    section->SetControllerCallback(segment, kCallbackController, reinterpret_cast<void*>(callback), instance);
}

void RemoveCallbackController(AnimSection* section, int32_t segment) {
    // The test lets release run for segments that never received a callback.
    if (section->HasController(segment, kCallbackController)) section->RemoveController(segment, kCallbackController);
}

// Fades in over the tuned number of frames; 0 turns the look on at once.
float LookRate(const TuningLook* t) {
    if (!t) return 0.0f;
    const uint16_t frames = uint16_t(t->lookBlendFrames);
    // 20 frames give 0.05 per time unit. The huge value for 0 is harmless because the weight is
    // clamped to 0..1 after each step.
    return frames ? 1.0f / float(frames) : std::numeric_limits<float>::max();
}

// One section's pending entry started, or its current one frozen.
void UpdateSection(EnemyAnimController* c, Instance* instance, int32_t i) {
    AnimComponent* anim = instance->anim;
    AnimSection& s = anim->sections[i];
    const uint32_t restart = i ? kAnimRestart1 : kAnimRestart0;
    const uint32_t resume = i ? kAnimResume1 : kAnimResume0;
    const uint32_t frozen = i ? kAnimFrozen1 : kAnimFrozen0;
    const AnimEntry* p = c->pending[i];
    const bool typeZero = ObjectType(instance) == 0;
    // Asking again for the entry already playing does nothing unless the restart flag is set, so a
    // request repeated each frame does not throw the animation back to its start.
    if (p && (p != c->current[i] || (c->flags & restart))) {
        // For type 0, an overlay starting from nothing first copies section 0's animation, frame
        // and mirroring. The new entry then blends from the pose the body already shows, not from
        // whatever section 1 last held. This must come before `PlayEntryOnSection`.
        if (i == 1 && typeZero && c->current[0] && !c->current[1]) {
            AnimSection& s0 = anim->sections[0];
            const AnimLayer* layer = s0.CurrentLayer();
            s.SetBlendCurve(&kOverlayCurve);
            s.weight = 1.0f;
            s.SetFlag20((c->current[0]->flags & kAnimEntryMirrored) != 0);
            s.RestartLayersScaled(s0.GetCurrentAnim(), s0.GetCurrentAnimIndex(), int32_t(s0.GetCurrentFrame()), 0.0f,
                                  layer ? layer->objectData : nullptr, layer ? layer->events : nullptr);
        }
        s.SetFlag20((p->flags & kAnimEntryMirrored) != 0);
        anim->PlayEntryOnSection(p, i, 1);
        // The entry's last word is its rate in 4096ths; entries that leave
        // it unset play at the normal rate.
        const int16_t rate = p->anims[kAnimEntryMaxAnims];
        s.SetPlaybackRate(rate > 0 ? float(rate) * kRateScale : 1.0f);
        // For types other than 0 the overlay leaves here with weight 0 although its entry has been
        // started; type 0 shows it at full weight with the straight ramp.
        if (i == 1) {
            s.weight = 0.0f;
            if (typeZero) {
                s.SetBlendCurve(&kOverlayCurve);
                s.weight = 1.0f;
            }
        }
        // Set last, because the overlay test above needs to see the old value.
        c->current[i] = p;
    } else if (!p && c->current[i] && (c->flags & restart)) {
        // Restart with no pending entry means stop. The frozen bit records that the layers were
        // frozen here, so that a later resume knows to release them; a resume asked for in the
        // same update cancels the freeze.
        if (!(c->flags & (resume | frozen))) {
            s.FreezeLayers();
            c->flags |= frozen;
        }
        if (i == 1) s.weight = 0.0f;
        // With no current entry, the next request counts as new even if it names the same
        // animation.
        c->current[i] = nullptr;
    }
    // A request lasts for one update, whether or not it started anything.
    c->pending[i] = nullptr;
    if ((c->flags & resume) && (c->flags & frozen)) {
        s.UnfreezeLayers();
        c->flags &= ~frozen;
    }
}

}  // namespace

EnemyAnimController::EnemyAnimController(Instance* instance)
    : current{nullptr, nullptr},
      pending{nullptr, nullptr},
      lastUpdate{0, 0},
      flags(0),
      aimPoint(0.0f, 0.0f, 0.0f, 0.0f),
      lookPoint(0.0f, 0.0f, 0.0f, 0.0f),
      aimSegmentPosition(0.0f, 0.0f, 0.0f, 0.0f),
      aimTarget(kIdentity),
      aimBlend(kIdentity),
      aimWeight(0.0f),
      frameStep(1.0f),
      pitchLimit(0.0f),
      lastHeadRotation(kIdentity),
      lookWeight(0.0f),
      lookRate(0.0f) {
    // With fewer than two sections the fields keep their initial values and no handlers are set.
    AnimSection* s0 = Section(instance, 0);
    AnimSection* s1 = Section(instance, 1);
    if (!s0 || !s1) return;
    const ObjectData* object = instance->object;
    s0->RestartLayers(OBJECT_GetAnimEntry(object, 0), 0, object, OBJECT_GetAnimEvents(object, 0));
    INSTANCE_SetAnimMode(instance, 0, 0);
    s0->CancelBlend();
    // Both sections start on animation 0, but the overlay is frozen at weight 0, so it adds
    // nothing until an entry is played on it.
    s1->RestartLayers(OBJECT_GetAnimEntry(object, 0), 0, object, OBJECT_GetAnimEvents(object, 0));
    s1->CancelBlend();
    s1->FreezeLayers();
    s1->weight = 0.0f;
    INSTANCE_SetAnimEventHandler(instance, 0, ENEMY_AnimEventHandler, instance);
    s1->SetEventTarget(ENEMY_OverlayEventCallback, instance);
}

void EnemyAnimController::Update(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    Instance* player = g_gameTracker.playerInstance.Get();
    const PerceptionTarget* slot = r && player ? r->perception.FindSlot(player) : nullptr;
    // The head look is allowed once perception holds a slot for the player marked as clearly seen.
    // Losing the slot or the mark clears the flag, and the head callback then fades the look out
    // instead of dropping it.
    if (slot && (slot->flags & kTargetEverSeenClear)) {
        // The rate is read from the tuning as the flag goes up, then kept, so the fade-out still
        // has a rate to use.
        if (!(flags & kAnimHeadLook)) {
            flags |= kAnimHeadLook;
            lookRate = LookRate(LookTuning(r));
        }
    } else {
        flags &= ~kAnimHeadLook;
    }
    const bool animated = instance->anim && instance->anim->count >= 2;
    if (animated)
        for (int32_t i = 0; i < 2; ++i) UpdateSection(this, instance, i);
    // Cleared after both sections have seen them, so each request acts once. The frozen bits are
    // state and stay.
    flags &= ~(kAnimRestart0 | kAnimRestart1 | kAnimResume0 | kAnimResume1);
    // In AI ticks: the sections advance by the hundredths of a tick, as the
    // rest of the animation system counts them.
    frameStep = AI_Clock.Elapsed(lastUpdate, 1.0f);
    // Must follow the `Elapsed` call, which measures from the old value.
    lastUpdate = AI_Clock;
    // Half a tick advances the sections by 50. Running after `UpdateSection` lets a newly started
    // entry move in this same update.
    if (animated) instance->anim->AdvanceAllBy(frameStep * 100.0f);
}

bool ENEMY_InstallAnimControllers(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    AnimSection* section = Section(instance, 0);
    // Having nothing to install still counts as success; the function returns true on every path.
    if (!r || !section) return true;
    if (const TuningLook* t = LookTuning(r)) {
        // Segment 0 in the tuning means that this callback is not wanted.
        if (t->headSegment != 0) {
            AddCallbackController(section, instance, t->headSegment, ENEMY_HeadLookCallback, "enemy head look");
            // Stored as a negative slope so the head callback can compare height over distance
            // without an arctangent. A limit of 45 degrees gives -1, and a target 2 below at
            // distance 1 has slope -2, which is beyond it.
            r->anim.pitchLimit = -std::tan(float(t->pitchLimit) * kMathRadiansPerDegree);
        }
        if (t->aimSegment != 0) AddCallbackController(section, instance, t->aimSegment, ENEMY_AimCallback, "enemy aim");
    }
    const int32_t type = ObjectType(instance);
    if (type == 5) {
        const TuningSlope* slope = SlopeTuning(r);
        const bool slopeOn = slope && slope->enabled != 0;
        const bool flagsOn = ENEMY_FindTuning236(r->chain.current) != nullptr;
        // The controller check keeps a repeated installation from adding a second callback to the
        // body segment.
        if ((slopeOn || flagsOn) && !section->HasController(kBodySegment, kCallbackController)) {
            // With both tunings present the choice is left to each call, since it depends on the
            // behaviour bits; with one, the callback is fixed here.
            AnimControllerCallback callback = slopeOn && flagsOn ? ENEMY_SlopeOrPlainCallback
                                              : slopeOn          ? ENEMY_SlopeCallback
                                                                 : ENEMY_PlainCallback;
            AddCallbackController(section, instance, kBodySegment, callback, "enemy body");
        }
    } else if (type == 12 && ENEMY_FindTuning252(r->chain.current)) {
        AddCallbackController(section, instance, kBodySegment, ENEMY_LiftCallback, "enemy lift");
    }
    return true;
}

void ENEMY_ReleaseAnimSections(Instance* instance) {
    AnimSection* section = Section(instance, 0);
    if (!section) return;
    // The head and aim segments are looked up again here, so release must run while the tuning
    // chain still yields the record used at installation.
    const TuningLook* t = LookTuning(ENEMY_GetRecord(instance));
    if (t && t->aimSegment != 0) RemoveCallbackController(section, t->aimSegment);
    RemoveCallbackController(section, kBodySegment);
    if (t && t->headSegment != 0) RemoveCallbackController(section, t->headSegment);
}

void ENEMY_CancelAnimBlends(Instance* instance) {
    for (int32_t i = 0; i < 2; ++i)
        if (AnimSection* s = Section(instance, i)) s->CancelBlend();
}

void ENEMY_GetAimDirection(const EnemyAnimController* controller, Vector* out, const Instance* instance) {
    Vector d;
    // At rest an enemy faces -Y. That direction is turned by the instance's heading and then, in
    // the return value, by the current aim blend, so it follows the fade and gives the plain
    // facing while the blend is identity.
    MATH_RotateXY(&d, Vector(0.0f, -1.0f, 0.0f, 0.0f), instance->rotation.z);
    *out = Turned(controller->aimBlend, d);
}

const uint8_t* ENEMY_FindProxyShapeTuning(const EnemyRecord* record) {
    return record ? ENEMY_FindTuning196(record->chain.current) : nullptr;
}

// The w of 1 is part of the test: a zero vector with w at 0, such as the points set by the
// constructor, is not a null point.
bool MATH_IsNullPoint(const Vector& v) {
    return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f && v.w == 1.0f;
}

// --- Events -------------------------------------------------------------------

void ENEMY_AnimEventHandler(AnimSection* section, int32_t sectionIndex, int32_t type, intptr_t value, intptr_t record,
                            void* target) {
    Instance* instance = static_cast<Instance*>(target);
    if (!instance) return;
    switch (type) {
        case ANIMEVENT_ENDED:
            Send(instance, kMsgAnimEnd, 0);
            return;
        case ANIMEVENT_LOOPED:
            Send(instance, kMsgAnimLooped, 0);
            return;
        case ANIMEVENT_CONTROLLER_DONE: {
            // The controller's user value: the segment blend request it was
            // installed for, if any.
            const auto* request = reinterpret_cast<const SegmentBlendRequest*>(record);
            // A request made for another instance is ignored.
            if (request && request->instance == instance) INSTANCE_ApplySegmentBlend(request);
            return;
        }
        case ANIMEVENT_FRAME:
            break;
        default:
            INSTANCE_AnimEventCallback(section, sectionIndex, type, value, record, target);
            return;
    }
    // Frame events with anything in the second byte are dropped entirely, without reaching the
    // general callback.
    if (value & 0xFF00) return;
    const auto* payload = reinterpret_cast<const uint8_t*>(record);
    // The low four bits select the sub-kind, and the payload must hold at least the two-byte code
    // read below. Codes that `return` are used up here; those that `break` go on to the general
    // callback as well.
    if ((value & 0xF) == kEventSubKindEnemy && payload && ANIM_EventPayloadBytes(payload) >= 2) {
        EnemyRecord* r = ENEMY_GetRecord(instance);
        const int16_t code = ANIM_Read<int16_t>(payload);
        // Null for types other than 10, which makes codes 1 and 2 do nothing of their own there.
        EnemyType10Data* d = r && ObjectType(instance) == 10 ? ENEMY_GetType10Data(&r->variant) : nullptr;
        switch (code) {
            case 1:
                if (d && d->partnerFlag) d->carryReady = 1;
                break;
            case 2:
                if (d) {
                    if (d->partnerFlag) d->carryReady = 0;
                    if (d->grabbed) {
                        // Cleared before the messages go out, so a repeated code 2 does not
                        // release the holder twice.
                        d->grabbed = 0;
                        if (Instance* named = INSTANCE_RefGet(&d->holder)) {
                            MSG_Post<kMsgHoldAnchor>(named, 0);
                            MSG_Post<kMsgLetGo>(named, 0);
                        }
                    }
                }
                break;
            case 3:
            case 4:
                if (r) r->vulnerable = code == 4 ? 1 : 0;
                return;
            case 37:
                Send(instance, 0x200001D, 0);
                return;
            case 52:
                Send(instance, 0x40041, 0);
                return;
            case 57:
                Send(instance, 0x1000071, 0);
                return;
            case 58:
                // The amount follows the code, so this event needs four bytes.
                if (ANIM_EventPayloadBytes(payload) < 4) return;
                if (Instance* player = g_gameTracker.playerInstance.Get()) {
                    const float amount = float(ANIM_Read<int16_t>(payload + 2));
                    MSG_Post<kMsgHit>(player,
                                  MSG_NewHit(instance, instance, 0, amount, 0, 0, 0, -1, 2, 0, -1, 0, nullptr,
                                                      nullptr, 255, -1, 0, nullptr, 0, 1.0f));
                }
                return;
            case 59:
            case 60:
                // Code 60 sets the suppression and 59 lifts it. The head callback answers by
                // fading its weight, so the head does not snap.
                if (r) r->anim.flags = code == 60 ? r->anim.flags | kAnimLookSuppressed
                                                  : r->anim.flags & ~kAnimLookSuppressed;
                return;
            default:
                break;
        }
    }
    INSTANCE_AnimEventCallback(section, sectionIndex, type, value & ~intptr_t(0xFF00), record, target);
}

void ENEMY_OverlayEventCallback(AnimSection* section, int32_t sectionIndex, int32_t type, intptr_t value,
                                intptr_t record, void* target) {
    Instance* instance = static_cast<Instance*>(target);
    if (!instance) return;
    if (type == ANIMEVENT_ENDED || type == ANIMEVENT_LOOPED) {
        EnemyRecord* r = ENEMY_GetRecord(instance);
        // The message carries the overlay entry that is current at this moment, so the receiver
        // can tell which one ended or looped.
        const AnimEntry* entry = r ? r->anim.current[1] : nullptr;
        void* payload = MSG_PushInstanceIntByte(instance, int32_t(MSG_Word(entry)), 1);
        Send(instance, type == ANIMEVENT_ENDED ? kMsgUpperAnimEnd : kMsgUpperAnimLooped, MSG_Word(payload));
        return;
    }
    if (type == ANIMEVENT_FRAME) {
        if (value & 0xFF00) return;
        value &= ~intptr_t(0xFF00);
    }
    INSTANCE_AnimEventCallback(section, sectionIndex, type, value, record, target);
}

// --- Segment controllers ------------------------------------------------------

uint32_t ENEMY_PlainCallback(AnimController*, PoseRecord* pose, const Matrix* parent, Matrix* matrix, void*) {
    // The result is the usual one, but `kWritten` tells the caller that the matrix is already
    // filled.
    ComposeWithParent(*pose, *parent, matrix);
    return kWritten;
}

uint32_t ENEMY_SlopeOrPlainCallback(AnimController* controller, PoseRecord* pose, const Matrix* parent,
                                    Matrix* matrix, void* instance) {
    const EnemyRecord* r = RecordOf(instance);
    const auto* flags =
        r ? reinterpret_cast<const TuningBehaviourFlags*>(ENEMY_FindTuning236(r->chain.current)) : nullptr;
    // The bits are read on each call, so the enemy can change between the two while the controller
    // stays installed. Either bit selects the plain composition.
    if (flags && ((flags->bits & 0x2) || (flags->bits & 0x1)))
        return ENEMY_PlainCallback(controller, pose, parent, matrix, instance);
    return ENEMY_SlopeCallback(controller, pose, parent, matrix, instance);
}

uint32_t ENEMY_SlopeCallback(AnimController*, PoseRecord* pose, const Matrix*, Matrix*, void* target) {
    Instance* instance = static_cast<Instance*>(target);
    EnemyRecord* r = ENEMY_GetRecord(instance);
    const TuningSlope* t = SlopeTuning(r);
    // The front probe must lie strictly beyond the back one, or the line between them would have
    // no usable direction. Pose and proxy are then left alone.
    if (!t || !(t->frontProbe > t->backProbe)) return kComposed;
    const Matrix turn = InstanceRotation(instance);
    Vector f;
    MATH_TransformDirection(&f, turn, Vector(1.0f, 0.0f, 0.0f, 0.0f));
    f.w = 0.0f;
    Vector points[2];
    const float reach[2] = {float(t->frontProbe), float(t->backProbe)};
    for (int32_t i = 0; i < 2; ++i) {
        const Vector start = Add(Add(instance->position, Scaled(f, reach[i])), Vector(0.0f, 0.0f, kSlopeProbeRise));
        const Vector end(start.x, start.y, start.z - kSlopeProbeDrop, 0.0f);
        LineHit hit{};
        // A probe that finds no ground uses the instance's own height; if both miss, the line is
        // level and the angle is 0.
        if (PHYS_LineQuery(kProbeMaskGround, start, end, &hit, instance) && hit.kind != 0)
            points[i] = Vector(hit.point.x, hit.point.y, hit.point.z, 0.0f);
        else
            points[i] = Vector(start.x, start.y, instance->position.z, 0.0f);
    }
    Vector d = Sub(points[0], points[1]);
    d.Normalize();
    // The arccosine gives no sign, so it is taken from the heights. With the probes 200 apart and
    // the front ground 200 higher, the angle is -45 degrees and the pose is pitched by +45; equal
    // heights give 0.
    const float s = points[1].z < points[0].z ? -1.0f : 1.0f;
    const float angle = s * MATH_SafeAcos(MATH_DotProduct(f, d));
    // The pitch goes into the pose record's rotation; the usual composition
    // then places the segment.
    Matrix local;
    ANIM_RotationToMatrix(*pose, &local);
    Quaternion animated;
    animated.FromMatrix(local);
    Quaternion pitch;
    pitch.FromAxisAngle(Vector(1.0f, 0.0f, 0.0f, 0.0f), -angle);
    Quaternion pitched;
    MATH_QuaternionMultiply(&pitched, animated, pitch);
    pose->quaternion = pitched;
    pose->rotation.w = 1.0f;
    CharacterProxy* proxy = instance->characterProxy;
    // Without a proxy the pose is still pitched; what follows keeps the collision shape in line
    // with it.
    if (!proxy) return kComposed;
    const EnemyProxyShape shape = ENEMY_GetProxyShape(instance);
    // The straight part between the two round ends: height 180 and radius 40 leave 100.
    const float length = shape.height - 2.0f * shape.radius;
    Quaternion tilt;
    tilt.FromAxisAngle(Vector(1.0f, 0.0f, 0.0f, 0.0f), shape.tilt - angle);
    PHYS_SetCharacterProxyRotation(proxy, tilt);
    // The flag protects the size alone; rotation and offset still follow the slope.
    if (!(r->anim.flags & kAnimKeepProxySize)) PHYS_SetCharacterProxySize(proxy, shape.radius, length);
    Vector offset;
    MATH_TransformDirection(&offset, turn, pose->translation);
    offset.w = 0.0f;
    // Raises the centre so that the lower end rests at the wanted height. With radius 40, length
    // 100 and no vertical offset, an upright shape is raised by 90 and one lying flat by 40, since
    // the cosine removes the length's share.
    const Vector shift(0.0f, -shape.forward,
                       shape.radius + shape.vertical + length * std::fabs(std::cos(shape.tilt)) * 0.5f, 0.0f);
    PHYS_SetCharacterProxyOffset(proxy, Add(offset, shift));
    return kComposed;
}

uint32_t ENEMY_LiftCallback(AnimController*, PoseRecord* pose, const Matrix*, Matrix*, void* target) {
    Instance* instance = static_cast<Instance*>(target);
    EnemyRecord* r = ENEMY_GetRecord(instance);
    const auto* t = r ? reinterpret_cast<const TuningType12*>(ENEMY_FindTuning252(r->chain.current)) : nullptr;
    EnemyType12Data* d = r ? ENEMY_GetTypeVariant4(&r->variant) : nullptr;
    if (!t || !d || d->mode) return kComposed;
    // Changed in the pose, before the usual composition, so the lift follows the parent's frame. A
    // nonzero `mode` switches it off.
    pose->translation.z += t->liftHeight;
    return kComposed;
}

uint32_t ENEMY_HeadLookCallback(AnimController*, PoseRecord* pose, const Matrix* parent, Matrix* matrix,
                                void* target) {
    Instance* instance = static_cast<Instance*>(target);
    // Composed first, so that each early return below still leaves a complete matrix.
    ComposeWithParent(*pose, *parent, matrix);
    EnemyRecord* r = ENEMY_GetRecord(instance);
    const TuningLook* t = LookTuning(r);
    if (!t) return kWritten;
    EnemyAnimController& c = r->anim;
    Vector aim;
    if (c.flags & kAnimLookAtPointB) {
        aim = c.lookPoint;
    } else {
        Instance* player = g_gameTracker.playerInstance.Get();
        if (!player) return kWritten;
        const Matrix* m = MSG_Query<kQueryAimMatrix>(player);
        // Without an aim matrix the look falls back to the player's position.
        aim = m ? Position(*m) : player->position;
    }
    const Vector at = Position(*matrix);
    const Vector toward = Sub(aim, at);
    // Range is measured in the ground plane; height is left to the pitch limit.
    const float d2 = toward.x * toward.x + toward.y * toward.y;
    const float nearD = float(t->lookNear), farD = float(t->lookFar);
    bool inRange = !(d2 > farD * farD) && !(d2 < nearD * nearD);
    // Out of range, the work goes on while some weight is left, so the look can fade out.
    if (!inRange && !(c.lookWeight > 0.0f)) return kWritten;
    // The target in the segment's frame.
    Matrix inverse;
    MATH_InvertRigidMatrix(&inverse, *matrix);
    Vector local;
    MATH_TransformDirection(&local, inverse, toward);
    local.w = 0.0f;
    // A target almost straight above or below gives no usable heading, so the head is sent to its
    // rest direction, -Y.
    if (d2 < kMathNearZero) local = Vector(0.0f, -1.0f, 0.0f, 0.0f);
    const float horizontal = std::sqrt(local.x * local.x + local.y * local.y);
    // A target too far down is raised onto the limit and treated as out of range. With a limit of
    // -1, a target at distance 100 and height -300 is handled as -100 while the look fades.
    if (local.z < 0.0f && horizontal > 0.0f && local.z / horizontal < c.pitchLimit) {
        local.z = horizontal * c.pitchLimit;
        inRange = false;
        if (!(c.lookWeight > 0.0f)) return kWritten;
    }
    local.Normalize();
    Quaternion look;
    Quaternion::FromTwoVectors(&look, Vector(0.0f, -1.0f, 0.0f, 0.0f), local);
    Quaternion weighted;
    Quaternion::Slerp(&weighted, kIdentity, look, c.lookWeight);
    // The cap applies after the weighting. With a limit of 60 degrees, an 80 degree look at weight
    // 0.5 gives 40 and is untouched; at full weight it is cut to 60.
    weighted = LimitAngle(weighted, float(t->lookAngleLimit) * kMathRadiansPerDegree);
    Quaternion smoothed;
    // With a steady goal of 40 degrees and a start at 0, the head turns 6 degrees on the first
    // call and stands at 11.1 after the second. The step is per call and not scaled by time.
    Quaternion::Slerp(&smoothed, weighted, c.lastHeadRotation, kHeadSmoothing);
    c.lastHeadRotation = smoothed;
    TurnLocal(matrix, smoothed);
    const bool rising = (c.flags & kAnimHeadLook) && inRange && !(c.flags & kAnimLookSuppressed);
    // The new weight takes effect on the next call. At a rate of 0.05 and a time multiplier of 1,
    // a full fade takes 20 calls.
    c.lookWeight = Clamp01(c.lookWeight + (rising ? 1.0f : -1.0f) * c.lookRate * g_gameTracker.timeMult);
    return kWritten;
}

uint32_t ENEMY_AimCallback(AnimController*, PoseRecord* pose, const Matrix* parent, Matrix* matrix, void* target) {
    Instance* instance = static_cast<Instance*>(target);
    ComposeWithParent(*pose, *parent, matrix);
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return kWritten;
    EnemyAnimController& c = r->anim;
    const Vector at = Position(*matrix);
    // Stored even when nothing is being aimed at, and before the turn, which leaves the position
    // as it is.
    c.aimSegmentPosition = at;
    const uint32_t f = c.flags;
    const Vector* aim = nullptr;
    // Point A is used unless the switch is set; point B needs the switch or the absence of A. With
    // both points set, the switch decides, and A with the switch but without B gives no aim at
    // all.
    if ((f & kAnimAimPointA) && !(f & kAnimAimSwitch))
        aim = &c.aimPoint;
    else if (((f & kAnimAimPointB) && (f & kAnimAimSwitch)) || ((f & kAnimAimPointB) && !(f & kAnimAimPointA)))
        aim = &c.lookPoint;
    // Falling is the default; the rate turns positive once both a point and the root matrix are
    // found.
    float rate = -kAimRate;
    const Matrix* root = INSTANCE_SegmentMatrixAt(instance, 0, nullptr);
    if (aim && root) {
        const float bodyYaw = MATH_HeadingOfVector(Vector(-root->m[1][0], -root->m[1][1], -root->m[1][2], 0.0f));
        // The difference is wrapped before it is clamped: a target at 350 degrees and a body at 10
        // differ by 340, which wraps to -20 and stays inside the limits instead of being cut to
        // 45.
        const float yaw = ClampAngle(MATH_WrapAnglePi(MATH_HeadingBetweenPoints(at, *aim) - bodyYaw),
                                     -45.0f * kMathRadiansPerDegree, 45.0f * kMathRadiansPerDegree);
        const float pitch = ClampAngle(MATH_WrapAnglePi(MATH_PitchBetweenPoints(at, *aim)), -60.0f * kMathRadiansPerDegree,
                                       45.0f * kMathRadiansPerDegree);
        Vector forward;
        // The start direction comes from the instance's rotation, while the yaw limits are centred
        // on the root segment, so the target rotation also takes in any difference between the two
        // headings.
        MATH_TransformDirection(&forward, InstanceRotation(instance), Vector(0.0f, -1.0f, 0.0f, 0.0f));
        forward.w = 0.0f;
        Vector wanted;
        // Pitch comes first, while the vector still lies along -Y; after the yaw, the same
        // rotation would no longer be a pure pitch.
        MATH_RotateYZ(&wanted, Vector(0.0f, -1.0f, 0.0f, 0.0f), pitch);
        MATH_RotateXY(&wanted, wanted, MATH_WrapAngle2Pi(yaw + bodyYaw));
        wanted.w = 0.0f;
        // Kept when the aim is lost, so the fade-out returns from the last target.
        Quaternion::FromTwoVectors(&c.aimTarget, forward, wanted);
        rate = kAimRate;
    }
    // Uses the tick count from the latest `Update`: three ticks bring the weight from 0 to 0.5.
    c.aimWeight = Clamp01(c.aimWeight + rate * c.frameStep);
    // Skipped when neither the last blend nor the target holds a turn. Otherwise the blend is
    // rebuilt from identity by weight, so it does not build up from call to call.
    if (!IsIdentity(c.aimBlend) || !IsIdentity(c.aimTarget)) {
        Quaternion::Slerp(&c.aimBlend, kIdentity, c.aimTarget, c.aimWeight);
        TurnWorld(matrix, c.aimBlend);
    }
    matrix->SetTranslation(at);
    return kWritten;
}
