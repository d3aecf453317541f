/*
 * Runs the special states of three creature types as animation-driven sequences: the end or loop
 * of the body animation picks the next animation or row, while PostUpdate turns, lifts and
 * measures distance in between. Progress lives in the type's data on the enemy record and, for the
 * type 9 charge, in the channel's block. The charge ends by distance, a wall or a breakable
 * object. Type 11 passes through rest, lift, stages and combat, and both of its lifts lead into
 * the stages. Type 12 plays two animations with a move to its goal between them.
 */
#include "ai/states/classes/creature_states.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "ai/behaviour/nodes/node_tuning.h"
#include "ai/behaviour/tactical_module.h"
#include "ai/enemy/collision_proxy.h"
#include "ai/enemy/enemy_data_format.h"
#include "ai/enemy/enemy_messages.h"
#include "ai/enemy/enemy_record.h"
#include "ai/enemy/enemy_vocals.h"
#include "ai/enemy/tuning_chain.h"
#include "ai/enemy/type_variants.h"
#include "ai/states/services/attack_services.h"
#include "ai/states/services/move_services.h"
#include "ai/states/services/voice_death.h"
#include "anim/anim_component.h"
#include "anim/anim_object_data.h"
#include "anim/anim_section.h"
#include "camera/camera.h"
#include "camera/camera_effects.h"
#include "core/math/angles.h"
#include "physics/collision_classes.h"
#include "physics/collision_geometry.h"
#include "physics/contact.h"
#include "player/player_camera.h"
#include "world/game_tracker.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_catalogue.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_ring.h"
#include "world/units/stream_units.h"
#include "world/units/unit_format.h"

namespace {

constexpr int32_t kStateRowType11A = 68;
constexpr int32_t kStateRowType11Spawn = 69;

// The shake of a break or of running into a wall: frames and intensity.
constexpr int32_t kImpactShakeFrames = 15;
constexpr int32_t kImpactShakeIntensity = 3200;
// A contact whose normal is this flat is a wall.
constexpr float kWallNormalZ = 0.5f;
// The player's control flags that hold the charge back.
constexpr uint32_t kControlFlag2 = 1u << 2;
constexpr uint32_t kControlFlag21 = 1u << 21;
constexpr uint32_t kControlFlag29 = 1u << 29;
// Attack flag: a charge ends its clock while she is so held.
constexpr uint32_t kAttackStopsOnHold = 1u << 15;
constexpr uint32_t kAttackWarnsTarget = 1u << 29;

// The {first point, count} pair of a physics contact message.
// Stage borders 1 to 3 blend the stage section by thirds at this speed per
// update; the lifts move y by this share of the distance per update.
constexpr float kStageBlendStep = 0.333f;
// One stage step of 0.333 at this speed takes about ten updates.
constexpr float kStageBlendSpeed = 0.0333f;
constexpr float kLiftShare = 0.05f;
// Turn rates, degrees per tick: the stages face heading 0, the lift and
// the combat's lift more slowly.
constexpr float kStageTurnRate = 5.0f;
constexpr float kLiftTurnRate = 1.0f;
constexpr float kCombatLiftTurnRate = 2.0f;
// The strike starts when she lies within this angle ahead.
constexpr float kStrikeHalfAngle = 22.5f * kMathRadiansPerDegree;
constexpr int32_t kStrikeLoops = 3;

// A deadline far enough ahead to switch a clock off: the strike clock is set to it once its
// warning has been handled.
const AiClock kNever{0xFFFFFu, 0xFFFFFFFFu};

// Looks up one tuning block of the enemy's current type and views its bytes as T. Nothing checks
// that T belongs to the find function, so the caller must pair them correctly. The result is null
// without a record or a current tuning, which makes a non-null result proof that the record exists
// too.
template <class T>
const T* Tuning(const EnemyRecord* r, const uint8_t* (*find)(const TuningRecord*)) {
    return r && r->chain.current ? reinterpret_cast<const T*>(find(r->chain.current)) : nullptr;
}

const EnemyAttackRecord* Attack(const Ptr32<uint8_t>& p) {
    return reinterpret_cast<const EnemyAttackRecord*>(p.Get());
}

Instance* Player() {
    return g_gameTracker.playerInstance.Get();
}

bool Plays(Instance* instance, int32_t entry) {
    // Entry 0 means no animation, so an unset tuning field does not count as playing even when the
    // section plays nothing.
    return entry != 0 && ENEMY_GetPlayingAnim(instance, kAnimSectionBody) == entry;
}

void Shake() {
    CAMERA_StartShake(&g_camera, kImpactShakeFrames, kImpactShakeIntensity);
}

// Finishes the channel and asks for the row on it.
void FinishWith(Instance* instance, int32_t channel, int32_t row) {
    // The channel is finished first and the row is requested after it, so the request meets a
    // state that has already declared itself done.
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return;
    STATE_Finish(instance, channel, false);
    r->stateMachine.Request(channel, row, nullptr);
}

// Damage the creature does to itself, with the point it came from.
void SelfDamage(Instance* instance, float amount, const Vector* point) {
    HitPayload hit{};
    // Without a point the payload keeps hasHitPoint at 0 from its zero initialisation, so the
    // damage carries no place of origin.
    if (point) {
        hit.hitPoint = *point;
        hit.hasHitPoint = 1;
    }
    hit.amount = amount;
    ENEMY_ApplyDamage(instance, &hit, amount, 0);
}

// An intro of the enemy's unit, or null.
const Intro* UnitIntro(const Instance* instance, int32_t introId) {
    return introId > 0 ? STREAM_FindIntro(instance->unitId, introId) : nullptr;
}

// Aims the lift at the intro's y with a step of a share of the way.
void StartLift(Instance* instance, EnemyType11Data* d, int32_t introId) {
    const Intro* intro = UnitIntro(instance, introId);
    // A missing intro leaves a step of 0, which MoveLift treats as no movement, so an old
    // liftTarget does no harm.
    if (!intro) {
        d->liftStep = 0.0f;
        return;
    }
    d->liftTarget = intro->position.y;
    // The step is fixed here and not recomputed, so the lift runs at constant speed and arrives
    // after about 20 updates. From y 100 to a target of 300 it moves 0.05 * 200 = 10 per update.
    d->liftStep = kLiftShare * (d->liftTarget - instance->position.y);
}

void MoveLift(Instance* instance, EnemyType11Data* d) {
    // The sign of the step tells the direction, and min or max stops y exactly on the target,
    // where further calls change nothing.
    float& y = instance->position.y;
    if (d->liftStep > 0.0f)
        y = std::min(y + d->liftStep, d->liftTarget);
    else if (d->liftStep < 0.0f)
        y = std::max(y + d->liftStep, d->liftTarget);
}

// --- Type 9 ---------------------------------------------------------------------------------

struct Type9 {
    EnemyRecord* r;
    EnemyType9Data* d;  // null on other types
    const TuningType9* t;
};

Type9 GetType9(Instance* instance) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    EnemyType9Data* d = r ? ENEMY_GetType9Data(&r->variant) : nullptr;
    // The three pointers can be null independently, apart from the record, which must exist for
    // the other two to be set. Callers test the ones they use.
    return Type9{r, d, Tuning<TuningType9>(r, ENEMY_FindTuning240)};
}

stateblock::Type9Action* Charge(Instance* instance, int32_t channel) {
    return STATE_Block<stateblock::Type9Action, stateblock::Type9Action>(instance, channel);
}

// Stays squared to avoid a root, so callers compare it with a squared reach or another squared
// distance.
float DistanceSq(const Vector& a, const Vector& b) {
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return x * x + y * y + z * z;
}

// The end of the charge plays once.
void PlayChargeEnd(Instance* instance, const TuningType9* t) {
    // PostUpdate calls this on each update past the distance, so the requested entry is checked as
    // well as the playing one. Otherwise the animation would restart while its first request was
    // still pending.
    if (t->endAnimation == 0 || Plays(instance, t->endAnimation) ||
        ENEMY_GetRequestedAnim(instance, kAnimSectionBody) == t->endAnimation)
        return;
    STATE_PlayBody(instance, t->endAnimation, true);
}

// Which of the first n breakable intros the instance is, or -1.
int32_t BreakableIndex(const TuningType9* t, const Instance* other, int32_t n) {
    // Slots of 0 or less are unset and match nothing. The index also selects the broke flag, and
    // callers pass 3 or 2 to limit which slots count.
    for (int32_t i = 0; i < n; ++i)
        if (t->breakables[i] > 0 && other->introId == t->breakables[i]) return i;
    return -1;
}

// The contact points a message names ({first point, count}), read as the
// message's records are.
const ContactPoint* Contacts(uint32_t first, uint32_t count, uint32_t id) {
    return static_cast<const ContactPoint*>(ENEMY_MessageRecord(first, size_t(count) * sizeof(ContactPoint), id));
}

// The instance a contact's other geometry stands for.
Instance* OtherOf(const ContactPoint& c, const Instance* self) {
    // Either geometry may be the creature's own or have no owner, so both are tried and the first
    // owner other than the creature is returned.
    for (const CollisionGeometry* g : {c.firstGeometry, c.secondGeometry}) {
        Instance* owner = g ? ENEMY_MessageInstance(uint32_t(uintptr_t(g->userData))) : nullptr;
        if (owner && owner != self) return owner;
    }
    return nullptr;
}

// The charge's blow on the player: the attack's hit, its object event and
// its push (strength, the heading from the creature, the angle as a
// fraction of a turn).
void StrikePlayer(Instance* instance, Instance* player, const EnemyAttackRecord* attack) {
    AttackBlock strike{};
    strike.record = attack;
    ENEMY_DeliverMeleeHit(instance, player, &strike);
    const float heading = MATH_HeadingBetweenPoints(instance->position, player->position);
    // The reaction takes integer arguments, so the floats travel as their bit patterns and not as
    // converted values. A push angle of 90 degrees is sent as 0.25 of a turn.
    const ReactionPayload* push = MSG_NewReaction(instance, std::bit_cast<int32_t>(attack->pushStrength), std::bit_cast<int32_t>(heading),
                                 std::bit_cast<int32_t>(attack->pushAngle / 360.0f), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                 0, 0);
    MSG_Post<kMsgKnockBack>(player, push);
}

void Stun(Instance* instance, stateblock::Type9Action* b, const TuningType9* t, const Vector* point) {
    // Marks the stun before anything else, so later wall contacts during the same charge animation
    // do not stun and damage the creature again.
    b->cleared.stunned = 1;
    Shake();
    STATE_PlayBody(instance, t->stunAnimation, true);
    SelfDamage(instance, t->selfDamage[1], point);
}

// --- Type 11 --------------------------------------------------------------------------------

struct Type11 {
    EnemyRecord* r;
    EnemyType11Data* d;
    const TuningType11* t;
};

bool GetType11(Instance* instance, Type11* k) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    EnemyType11Data* d = r ? ENEMY_GetType11Data(&r->variant) : nullptr;
    *k = Type11{r, d, Tuning<TuningType11>(r, ENEMY_FindTuning248)};
    // The variant data cannot be found without a record, so a true result guarantees that all
    // three pointers are set.
    return d && k->t;
}

void SetForce(EnemyRecord* r, int32_t channel) {
    r->stateMachine.channels[channel].flags |= kChannelAcceptAny;
}

}  // namespace

// --- EnemyStateType9Wait --------------------------------------------------------------------

void EnemyStateType9Wait::Enter(Instance* instance, int32_t, const EnemyState*, const StateParams*) {
    Type9 k = GetType9(instance);
    if (!k.r) return;
    if (const auto* t = Tuning<TuningReaction>(k.r, ENEMY_FindTuning232)) {
        // The stance is used when the tactical meter is rising and a stance animation exists;
        // otherwise the plain reaction animation plays.
        const bool engaged = k.r->tactical.meterRising && t->stanceAnimation != 0;
        STATE_PlayBody(instance, engaged ? t->stanceAnimation : t->animation, true);
    }
    if (k.d && k.t) {
        k.d->rumbleClock = STATE_After(k.t->rumbleDelay);
        k.d->rumbled = 0;
    }
}

void EnemyStateType9Wait::PostUpdate(Instance* instance, int32_t) {
    Type9 k = GetType9(instance);
    if (!k.r) return;
    // The rumbled flag is cleared on entry and set here, so the shake fires once per wait, on the
    // first update at or after its clock.
    if (k.d && k.t && !k.d->rumbled && AI_Clock.HasReached(k.d->rumbleClock)) {
        k.d->rumbled = 1;
        CAMERA_ShakeWithRumble(&g_camera, k.t->rumble[0], k.t->rumble[1]);
    }
    Instance* player = Player();
    const auto* count = Tuning<TuningRolledCount>(k.r, ENEMY_FindTuning256);
    // Turning happens just while the meter rises; without a player or the counted tuning the
    // creature holds its heading.
    if (!k.r->tactical.meterRising || !player || !count) return;
    // The stance's walk is move data; the loader checked it as such.
    const auto* move = reinterpret_cast<const MoveData*>(uintptr_t(uint32_t(count->moveStyle)));
    if (!move) return;
    // Turns toward where the player is predicted to be after the style's lead time, not toward her
    // present position.
    Vector ahead;
    ENEMY_PredictTargetPosition(instance, player, &ahead, move->leadTime);
    ENEMY_TurnTowardPoint(instance, ahead, move->walkTurnRate);
}

bool EnemyStateType9Wait::HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void*) {
    if (id != kMsgAnimEnd && id != kMsgAnimLooped) return false;
    // Both attack markers are cleared when the wait's animation ends or loops, before the channel
    // finishes. A wait replaced by another state leaves them as they were.
    if (EnemyRecord* r = ENEMY_GetRecord(instance)) r->attackDone[0] = r->attackDone[1] = 0;
    STATE_Finish(instance, channel, false);
    return true;
}

void EnemyStateType9Wait::Leave(Instance* instance, int32_t, const EnemyState*, const StateParams*) {
    Type9 k = GetType9(instance);
    if (!k.r) return;
    if (const auto* t = Tuning<TuningReaction>(k.r, ENEMY_FindTuning232)) {
        TacticalModule& tm = k.r->tactical;
        // Opens the tactical window at the moment of leaving, however the state ended, and starts
        // the reaction's cooldown from the same clock.
        tm.windowStart = AI_Clock;
        AI_Clock.PlusSeconds(&tm.windowEnd, t->windowSeconds);
        tm.windowSecondEnd = tm.windowEnd;
        AI_Clock.PlusSeconds(&k.r->reactionReady, t->cooldown);
    }
    if (k.d) k.d->cycleActive = 0;
}

// --- EnemyStateType9Action ------------------------------------------------------------------

void EnemyStateType9Action::Enter(Instance* instance, int32_t channel, const EnemyState*, const StateParams* params) {
    Type9 k = GetType9(instance);
    stateblock::Type9Action* b = Charge(instance, channel);
    if (!k.r || !b) return;
    // The block is initialised before any of its fields are set, since the initialisation would
    // otherwise wipe the clock and distance written below. A request of another kind arrives here
    // as null.
    ENEMY_InitType9Block(b, STATE_Request<Type9ActionRequest>(params, kRequestType9Action));
    if (!k.t) return;
    b->cleared.chargeClock = STATE_After(k.t->chargeTicks);
    // Remembers how far the target was at the start. PostUpdate later compares the distance
    // travelled with it, so a creature that started 500 units away begins its end animation after
    // covering 500, wherever the target has moved.
    if (Instance* target = INSTANCE_RefGet(&b->target)) b->startDistanceSq = DistanceSq(instance->position, target->position);
    if (k.t->chargeAnimationOn) STATE_PlayBody(instance, k.t->chargeAnimation, true);
}

void EnemyStateType9Action::PostUpdate(Instance* instance, int32_t channel) {
    Type9 k = GetType9(instance);
    stateblock::Type9Action* b = Charge(instance, channel);
    if (!k.t || !b) return;
    const uint32_t control = PLAYER_GetControlFlags();
    const EnemyAttackRecord* attack = Attack(k.t->actionAttack);
    // A deadline of zero has already passed, so steering stops from this update on, while the
    // charge animation itself goes on.
    if (attack && (attack->flags & kAttackStopsOnHold) && (control & (kControlFlag29 | kControlFlag21)))
        b->cleared.chargeClock = AiClock{0, 0};
    const bool charges = Plays(instance, k.t->chargeAnimation);
    Instance* target = INSTANCE_RefGet(&b->target);
    // Steering lasts while the charge animation plays and the charge clock has not run out; after
    // that the creature keeps its heading. A target wins over the marker, which needs actionDone
    // to be set.
    if (charges && AI_Clock.IsBefore(b->cleared.chargeClock)) {
        const Intro* marker = k.d && k.d->actionDone ? UnitIntro(instance, k.t->markerId) : nullptr;
        if (b->targetMode && target)
            ENEMY_TurnTowardPoint(instance, target->position, k.t->turnRate);
        else if (marker)
            ENEMY_TurnTowardPoint(instance, marker->position, k.t->turnRate);
    }
    if (b->targetMode) {
        // Moving the clock to kNever makes this run once per charge. The target is warned just for
        // attacks that carry the flag.
        if (charges && AI_Clock.IsAfter(b->cleared.strikeClock)) {
            b->cleared.strikeClock = kNever;
            if (attack && (attack->flags & kAttackWarnsTarget)) ENEMY_NotifyAttackTarget(instance, attack, target);
        }
        // Once the trigger message has come, distance counts from chargeStart. Before it, distance
        // counts from startPoint, and the player's control flags can hold the end back. After a
        // break the end is suppressed, because the break animations lead out on their own.
        if (b->cleared.charging) {
            const float reach = k.t->chargeDistance;
            if (!b->cleared.broke && DistanceSq(instance->position, b->chargeStart) >= reach * reach)
                PlayChargeEnd(instance, k.t);
        } else if (DistanceSq(instance->position, b->startPoint) >= b->startDistanceSq &&
                   !(control & (kControlFlag2 | kControlFlag21 | kControlFlag29))) {
            PlayChargeEnd(instance, k.t);
        }
    } else if (k.d && k.d->actionDone) {
        // Without a target the charge is measured against the marker distance instead, and just
        // once actionDone is set.
        const float reach = k.t->markerDistance;
        if (DistanceSq(instance->position, b->startPoint) >= reach * reach) PlayChargeEnd(instance, k.t);
    }
}

bool EnemyStateType9Action::HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void* data) {
    Type9 k = GetType9(instance);
    stateblock::Type9Action* b = Charge(instance, channel);
    if (!k.t || !b) return false;
    // The payload is carried as a 32-bit word, which the record helpers resolve and may refuse, so
    // each result is tested before use.
    const uint32_t word = PTR32_Address(data);
    const EnemyAttackRecord* attack = Attack(k.t->actionAttack);
    switch (id) {
        case kMsgChargeTrigger:
            b->cleared.charging = 1;
            STATE_PlayBody(instance, k.t->startAnimation, true);
            // Restarts the distance measurement here, so the full charge distance is run from the
            // trigger and not from where the state began.
            b->chargeStart = instance->position;
            return true;
        case kMsgAttackStruck: {
            const auto* hit = ENEMY_MessageRecordOf<kMsgAttackStruck>(id, word);
            Instance* other = hit ? ENEMY_MessageInstance(hit->second.Raw()) : nullptr;
            // A break ends the blows of this charge: further struck messages are consumed without
            // effect.
            if (!other || b->cleared.broke) return true;
            if (other == Player()) {
                // The struck flag limits the charge to one blow on the player, however many struck
                // messages arrive.
                if (!b->cleared.struck && attack) {
                    b->cleared.struck = 1;
                    StrikePlayer(instance, other, attack);
                }
            } else if (b->targetMode && b->cleared.charging && BreakableIndex(k.t, other, 3) >= 0 &&
                       INSTANCE_Query(other, kQueryRefusesBreak) == 0) {
                b->cleared.broke = 1;
                Shake();
                SelfDamage(instance, k.t->selfDamage[0], nullptr);
                if (k.d) k.d->broke[0] = 1;
                MSG_Post<kMsgPlayAnimEntry>(other, 0);
                STATE_PlayBody(instance, k.t->breakAnimation, true);
            }
            return true;
        }
        case kMsgAttackTerrain: {
            const auto* wall = ENEMY_MessageRecordOf<kMsgAttackTerrain>(id, word);
            const ContactPoint* points = wall ? Contacts(wall->second.Raw(), wall->third, id) : nullptr;
            for (uint32_t i = 0; points && i < wall->third; ++i) {
                // Skips floors and gentle slopes. For a unit normal, 0.5 corresponds to a surface
                // tilted 60 degrees from level: a floor has z 1 and is passed over, a 45 degree
                // slope has about 0.71 and is too, and an upright wall has 0 and counts.
                if (std::fabs(points[i].normal.z) >= kWallNormalZ) continue;
                // Before the trigger a wall simply ends the action; once charging, the same
                // contact stuns instead.
                if (!b->cleared.charging) {
                    STATE_Finish(instance, channel, false);
                    return true;
                }
                const bool running = Plays(instance, k.t->chargeAnimation) && !b->cleared.stunned;
                if (running || Plays(instance, k.t->startAnimation)) Stun(instance, b, k.t, &points[i].position);
                // The first wall contact decides, so several points in one message cannot stun the
                // creature more than once.
                return true;
            }
            return true;
        }
        case kMsgProxyContacts: {
            const auto* pair = ENEMY_MessageRecordOf<kMsgProxyContacts>(id, word);
            const ContactPoint* points = pair ? Contacts(pair->points, uint32_t(pair->count), id) : nullptr;
            // The broke flag ends the loop as well as guarding its start, so one breakable object
            // takes one blow per charge.
            for (uint32_t i = 0; points && i < uint32_t(pair->count) && !b->cleared.broke; ++i) {
                Instance* other = OtherOf(points[i], instance);
                const int32_t which = other ? BreakableIndex(k.t, other, 2) : -1;
                if (which < 0) continue;
                b->cleared.broke = 1;
                Shake();
                // Asked before the blow is posted: one hit left means this blow is the last the
                // object takes, and then the creature also hurts itself and records which object
                // broke.
                if (INSTANCE_Query(other, kQueryHitsLeft) == 1) {
                    SelfDamage(instance, k.t->selfDamage[0], nullptr);
                    if (k.d) k.d->broke[which] = 1;
                }
                // The blow carries the charge attack's damage and kind.
                HitPayload* blow = MSG_NewHit(instance, instance, 0, attack ? attack->damage : 0.0f, 0, 0, 0, -1,
                                              attack ? attack->shotValue : 0, 0, -1, 0, nullptr, nullptr, 255, -1, 0,
                                              &instance->position, 0, 1.0f);
                MSG_Post<kMsgHit>(other, blow);
                STATE_PlayBody(instance, k.t->stunAnimation, true);
            }
            return true;
        }
        case kMsgProxyTouchedWorld: {
            const auto* push = ENEMY_MessageRecordOf<kMsgProxyTouchedWorld>(id, word);
            // Uses the same flatness test as the terrain message, applied to the push vector
            // instead of a normal. This case returns false on its ordinary paths too, so the
            // message is not claimed.
            if (!push || std::fabs(push->z) >= kWallNormalZ) return false;
            if (!b->cleared.charging) {
                STATE_Finish(instance, channel, false);
            } else if (!b->cleared.stunned && Plays(instance, k.t->chargeAnimation)) {
                // The message has no contact point, so the creature's position moved by the push
                // serves as the point of its self-damage.
                Vector along = instance->position;
                along.Add(*push);
                Stun(instance, b, k.t, &along);
            }
            return false;
        }
        case kMsgAnimEnd:
            // The animations form two chains: the break leads to the after-break and then the last
            // one, and the start leads to the charge. The end of an animation outside these links
            // finishes the channel.
            if (b->cleared.broke && Plays(instance, k.t->breakAnimation))
                STATE_PlayBody(instance, k.t->afterBreakAnimation, true);
            else if (Plays(instance, k.t->afterBreakAnimation))
                STATE_PlayBody(instance, k.t->lastAnimation, true);
            else if (Plays(instance, k.t->startAnimation))
                STATE_PlayBody(instance, k.t->chargeAnimation, true);
            else {
                STATE_Finish(instance, channel, false);
                b->cleared.strikeClock = STATE_After(attack ? attack->strikeRestartTicks : 0);
            }
            return true;
        default:
            return false;
    }
}

// --- EnemyStateType11A ----------------------------------------------------------------------

void EnemyStateType11A::Enter(Instance* instance, int32_t, const EnemyState*, const StateParams*) {
    Type11 k;
    if (!GetType11(instance, &k)) return;
    int32_t entry = k.t->restAnimations[1];
    // A stagger takes precedence over the alternate rest and is used up on entry. The alternate
    // flag stays set until the rest finishes.
    if (k.d->staggered) {
        k.d->staggered = 0;
        entry = k.t->restAnimations[2];
    } else if (k.d->alternate) {
        entry = k.t->restAnimations[0];
    }
    STATE_PlayBody(instance, entry, true);
    k.d->busy = 1;
}

bool EnemyStateType11A::HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void*) {
    Type11 k;
    if (id != kMsgAnimEnd || !GetType11(instance, &k)) return false;
    // The ends of the default and the stagger rest finish the state; the alternate rest's end
    // leaves it running with its flags unchanged.
    if (!Plays(instance, k.t->restAnimations[1]) && !Plays(instance, k.t->restAnimations[2])) return false;
    k.d->busy = 0;
    k.d->staggered = 0;
    k.d->alternate = 0;
    FinishWith(instance, channel, kStateRowIdle);
    return false;
}

// --- EnemyStateType11Spawn ------------------------------------------------------------------

void EnemyStateType11Spawn::Enter(Instance* instance, int32_t, const EnemyState*, const StateParams*) {
    Type11 k;
    if (!GetType11(instance, &k)) return;
    const float threshold = k.t->stageThreshold;
    const float health = k.r->health;
    // With a threshold of 100, health 250 keeps the first form and uses recoveryCounts[1], 150
    // sets the second form with recoveryCounts[0], and 80 sets it with a counter of 0. At exactly
    // 200 both tests still choose the healthier case.
    k.d->secondForm = 2.0f * threshold > health;
    // The proxy is gone for the stages and is created again just before the first recovery
    // animation plays.
    ENEMY_DestroyCollisionProxy(instance);
    k.d->stageDamage = 0.0f;
    k.d->stageBlend = k.d->stageBlendTarget = 0.0f;
    k.d->stageCounter = health < threshold         ? 0
                        : health < 2.0f * threshold ? k.t->recoveryCounts[0]
                                                    : k.t->recoveryCounts[1];
    STATE_PlayBody(instance, k.t->stageAnimation, true);
}

void EnemyStateType11Spawn::PostUpdate(Instance* instance, int32_t) {
    Type11 k;
    if (!GetType11(instance, &k)) return;
    ENEMY_TurnTowardHeading(instance, 0.0f, kStageTurnRate);
    float& blend = k.d->stageBlend;
    const float target = k.d->stageBlendTarget;
    // The blend approaches its target from either side and is clamped there, so it cannot swing
    // around the target.
    if (blend < target)
        blend = std::min(blend + k.d->stageBlendSpeed, target);
    else if (blend > target)
        blend = std::max(blend - k.d->stageBlendSpeed, target);
}

bool EnemyStateType11Spawn::HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void* data) {
    Type11 k;
    if (!GetType11(instance, &k)) return false;
    if (id == kMsgHit) {
        const auto* hit = ENEMY_MessageRecordOf<kMsgHit>(id, data);
        // Hits of another kind do not add to the stage damage.
        if (!hit || hit->byteG != k.t->stageHitKind) return false;
        float borders[5] = {0.0f};
        // Turns the four stage widths into running borders. Widths of 10, 20, 30 and 40 give 10,
        // 30, 60 and 100.
        for (int32_t i = 0; i < 4; ++i) borders[i + 1] = borders[i] + k.t->stageWidths[i];
        const float before = k.d->stageDamage;
        float after = before + hit->amount * k.t->damageFactor;
        // Only the border just above the damage so far stops a hit, so one
        // hit advances one stage at most.
        for (int32_t i = 1; i < 5; ++i) {
            // Borders already reached are passed over, including one the damage stands on exactly.
            // With borders 10 and 30, a hit of 50 at damage 4 stops at 10, and the next hit is
            // weighed against 30.
            if (borders[i] <= before) continue;
            if (after >= borders[i]) {
                after = borders[i];
                if (i < 4) {
                    k.d->stageBlendTarget = float(i) * kStageBlendStep;
                    k.d->stageBlendSpeed = kStageBlendSpeed;
                } else {
                    // Reaching the last border starts the death animation. Once damage stands
                    // there, later hits find no border above it, so the animation is not started
                    // again.
                    STATE_PlayBody(instance, k.t->deathAnimation, true);
                }
            }
            break;
        }
        k.d->stageDamage = after;
        return false;
    }
    if (id != kMsgAnimEnd) return false;
    if (Plays(instance, k.t->deathAnimation)) {
        // The channel must accept any request before the dying row is asked for; its end is
        // handled ahead of the recovery so that death wins.
        SetForce(k.r, channel);
        k.r->stateMachine.Request(channel, kStateRowDieDirectional, nullptr);
    } else if (k.d->stageCounter <= 0) {
        if (Plays(instance, k.t->recoveryAnimations[0])) {
            k.d->busy = 0;
            // The attack is queued before the tree is interrupted, so it is in place when the tree
            // chooses again; the open channel then lets the resulting request in.
            k.d->queuedAttack = Attack(k.t->recoveryAttack);
            k.r->tree.Interrupt(instance, false);
            SetForce(k.r, channel);
        } else if (k.t->recoveryAnimations[0] != 0) {
            ENEMY_CreateCollisionProxy(instance);
            STATE_PlayBody(instance, k.t->recoveryAnimations[0], true);
        }
    } else {
        // Each end uses up one count. A counter of 2 plays recoveryAnimations[1] twice, then
        // recoveryAnimations[0] once, and the end of that one queues the attack.
        --k.d->stageCounter;
        STATE_PlayBody(instance, k.t->recoveryAnimations[1], true);
    }
    return false;
}

void EnemyStateType11Spawn::Leave(Instance* instance, int32_t, const EnemyState*, const StateParams*) {
    Type11 k;
    // Clears the blend and its target together, so a remaining target cannot bring the blend back.
    if (GetType11(instance, &k)) k.d->stageBlend = k.d->stageBlendTarget = 0.0f;
}

// --- EnemyStateType11Anim -------------------------------------------------------------------

void EnemyStateType11Anim::Enter(Instance* instance, int32_t, const EnemyState*, const StateParams*) {
    Type11 k;
    if (!GetType11(instance, &k)) return;
    k.d->marked = 1;
    const auto* tactics = Tuning<TuningTactics>(k.r, ENEMY_FindTuning144);
    // The close-in walk is move data (the loader checked it as such); a lift
    // that begins during the last two turns of its turn set continues them.
    const auto* walk = tactics ? reinterpret_cast<const MoveData*>(tactics->closeInStyle.Get()) : nullptr;
    if (walk) {
        int32_t entry = 0;
        if (Plays(instance, int32_t(walk->turnSet.entries[4].Raw())))
            entry = k.t->continueAnimations[0];
        else if (Plays(instance, int32_t(walk->turnSet.entries[5].Raw())))
            entry = k.t->continueAnimations[1];
        // The continuation is needed just when one of the two turn animations is playing;
        // otherwise the current animation is left alone and the lift still starts below.
        const AnimEntry* row = entry ? OBJECT_FindAnimTableRow(instance->object, uint32_t(entry)) : nullptr;
        const AnimSection* body = instance->anim && instance->anim->count > 0 ? &instance->anim->sections[0] : nullptr;
        if (row) {
            // The row is copied because its start frame changes, and the object's table must stay
            // as it is. The copy lives in the type's data and not on the stack, since the pending
            // pointer outlasts this call.
            k.d->liftEntry = *row;
            // The start frame is a byte: a later frame starts at its last.
            const float frame = body ? body->GetCurrentFrame() : 0.0f;
            // The fraction is dropped and the range is limited before the cast: frame 42.7 starts
            // at 42, and frame 300 at 255.
            k.d->liftEntry.startFrame = uint8_t(std::clamp(frame, 0.0f, 255.0f));
            k.r->anim.pending[kAnimSectionBody] = &k.d->liftEntry;
            k.r->anim.flags |= kAnimRestart0;
        }
    }
    StartLift(instance, k.d, k.t->liftMarker);
}

void EnemyStateType11Anim::PostUpdate(Instance* instance, int32_t) {
    Type11 k;
    if (!GetType11(instance, &k) || !k.d->marked) return;
    ENEMY_TurnTowardHeading(instance, 0.0f, kLiftTurnRate);
    MoveLift(instance, k.d);
}

bool EnemyStateType11Anim::HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void*) {
    Type11 k;
    if (id != kMsgAnimEnd || !GetType11(instance, &k)) return false;
    // The first animation end starts the rise, and the rise's own end moves on to the stages. With
    // no rise animation the first end moves on directly.
    if (k.t->riseAnimation != 0 && !Plays(instance, k.t->riseAnimation)) {
        STATE_PlayBody(instance, k.t->riseAnimation, true);
        return false;
    }
    // The gradual turn toward heading 0 may not have arrived yet, so the heading is set exactly
    // before the stages begin.
    instance->rotation.z = 0.0f;
    k.d->marked = 1;
    k.r->stateMachine.Request(channel, kStateRowType11Spawn, nullptr);
    return false;
}

void EnemyStateType11Anim::Leave(Instance* instance, int32_t, const EnemyState*, const StateParams*) {
    Type11 k;
    // A step of 0 stops the lift even if y has not reached its target.
    if (GetType11(instance, &k)) k.d->liftStep = 0.0f;
}

// --- EnemyStateType11Combat -----------------------------------------------------------------

void EnemyStateType11Combat::Enter(Instance* instance, int32_t, const EnemyState*, const StateParams*) {
    Type11 k;
    if (!GetType11(instance, &k)) return;
    // The phase has to be set before entry, since this method just reads it. Phases 1 and 6 start
    // animations here; other phases begin with whatever is playing.
    if (k.d->combatPhase == 1) {
        STATE_PlayBody(instance, k.t->introAnimation, true);
    } else if (k.d->combatPhase == 6) {
        if (k.d->secondForm) {
            STATE_PlayBody(instance, k.t->secondFormAnimation, true);
        } else {
            k.d->combatLoops = kStrikeLoops;
            STATE_PlayBody(instance, k.t->loopAnimation, true);
        }
    }
}

void EnemyStateType11Combat::PostUpdate(Instance* instance, int32_t channel) {
    Type11 k;
    if (!GetType11(instance, &k)) return;
    Instance* player = Player();
    switch (k.d->combatPhase) {
        case 1:
            if (player) ENEMY_TurnTowardPoint(instance, player->position, k.t->turnRates[0]);
            break;
        case 2: {
            if (!player) break;
            ENEMY_TurnTowardPoint(instance, player->position, k.t->turnRates[1]);
            const float off = MATH_AngleDifference(instance->rotation.z,
                                                   MATH_HeadingBetweenPoints(instance->position, player->position));
            const float reach = k.t->strikeDistance;
            // The strike needs the player within 22.5 degrees to either side, a 45 degree cone,
            // and closer than the strike distance. Until both hold, the creature keeps turning and
            // repeating the strike animation.
            if (std::fabs(off) < kStrikeHalfAngle && DistanceSq(instance->position, player->position) < reach * reach) {
                k.d->queuedAttack = Attack(k.d->secondForm ? k.t->normalC[0] : k.t->strikeAttack);
                k.r->tree.Interrupt(instance, false);
                // As in the stages, the channel is opened so the queued attack's request can
                // replace this state.
                SetForce(k.r, channel);
            }
            break;
        }
        case 6:
            if (k.d->secondForm) {
                // The second form is held inside the tuned x and y ranges on each update of this
                // phase, while the first form watches which side of its zone it is on.
                float pair[2] = {instance->position.x, instance->position.y};
                ENEMY_ClampToRanges(k.t->ranges, pair);
                instance->position.x = pair[0];
                instance->position.y = pair[1];
            } else if (const int32_t side = ENEMY_Type11ZoneSide(instance); side == -1) {
                // Side -1 changes to the lift, whose animation end leads to the stages; side 1
                // changes to the leave animation and then idle. Changing the phase at once keeps
                // this choice from being made again on the next update.
                k.d->combatPhase = 7;
                STATE_PlayBody(instance, k.t->liftAnimation, true);
                StartLift(instance, k.d, k.t->liftMarker);
            } else if (side == 1) {
                k.d->combatPhase = 8;
                STATE_PlayBody(instance, k.t->leaveAnimation, true);
            }
            break;
        case 7:
            ENEMY_TurnHeadingDown(instance, kCombatLiftTurnRate);
            MoveLift(instance, k.d);
            break;
        default:
            break;
    }
}

bool EnemyStateType11Combat::HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void*) {
    Type11 k;
    if (!GetType11(instance, &k)) return false;
    EnemyType11Data* d = k.d;
    if (id == kMsgAnimLooped) {
        // The first form counts loops here and animation ends below, using the same counter, so
        // either message moves it on. Starting at 3, two repeats go by and the third brings the
        // leave animation.
        if (d->combatPhase == 6 && !d->secondForm && --d->combatLoops <= 0) {
            d->combatPhase = 8;
            STATE_PlayBody(instance, k.t->leaveAnimation, true);
        }
        return false;
    }
    if (id != kMsgAnimEnd) return false;
    switch (d->combatPhase) {
        case 1:
            d->combatPhase = 2;
            STATE_PlayBody(instance, k.t->strikeAnimation, true);
            break;
        case 2:
            STATE_PlayBody(instance, k.t->strikeAnimation, true);
            break;
        case 4:
            d->combatPhase = 5;
            STATE_PlayBody(instance, k.t->finishAnimation, true);
            break;
        case 5:
        case 8:
            FinishWith(instance, channel, kStateRowIdle);
            break;
        case 6:
            // The second form plays once and then goes to the rest row, with the recovery clock
            // and value set before that request.
            if (d->secondForm) {
                d->recoveryClock = STATE_After(k.t->recoveryTicks);
                d->recoveryValue = k.t->recoveryValue;
                FinishWith(instance, channel, kStateRowType11A);
            } else if (--d->combatLoops > 0) {
                STATE_PlayBody(instance, k.t->loopAnimation, true);
            } else {
                d->combatPhase = 8;
                STATE_PlayBody(instance, k.t->leaveAnimation, true);
            }
            break;
        case 7:
            // Finishes the gradual turn exactly at heading 0, as the separate lift state does,
            // before handing over to the stages.
            instance->rotation.z = 0.0f;
            d->marked = 1;
            k.r->stateMachine.Request(channel, kStateRowType11Spawn, nullptr);
            break;
        default:
            break;
    }
    return false;
}

void EnemyStateType11Combat::Leave(Instance* instance, int32_t, const EnemyState*, const StateParams*) {
    // Runs on any exit, so a stand order from the combat does not carry over into the next state.
    if (EnemyRecord* r = ENEMY_GetRecord(instance)) r->tactical.ResetStandOrder();
}

// --- EnemyStateType12Action -----------------------------------------------------------------

void EnemyStateType12Action::Enter(Instance* instance, int32_t, const EnemyState*, const StateParams*) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    EnemyType12Data* d = r ? ENEMY_GetTypeVariant4(&r->variant) : nullptr;
    const auto* t = Tuning<TuningType12>(r, ENEMY_FindTuning252);
    if (!d || !t) return;
    STATE_PlayBody(instance, t->actionAnimation, true);
    // Entry resets the step, so an action that was cut short begins again with its first
    // animation.
    d->actionStep = 0;
}

bool EnemyStateType12Action::HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void*) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    EnemyType12Data* d = r ? ENEMY_GetTypeVariant4(&r->variant) : nullptr;
    const auto* t = Tuning<TuningType12>(r, ENEMY_FindTuning252);
    if (id != kMsgAnimEnd || !d || !t) return false;
    // The step moves from 0 to 2: the first end starts the return animation and places the follow
    // at the stored goal, and the second end goes to idle. Other step values change nothing, but
    // the message is still claimed.
    if (d->actionStep == 0) {
        STATE_PlayBody(instance, t->returnAnimation, true);
        d->actionStep = 2;
        r->follow.PlaceAt(Vector(d->goal[0], d->goal[1], d->goal[2], 0.0f));
    } else if (d->actionStep == 2) {
        FinishWith(instance, channel, kStateRowIdle);
    }
    return true;
}
