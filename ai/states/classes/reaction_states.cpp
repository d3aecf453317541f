/*
 * Runs an enemy's body reactions to hits, its upper-body flinches and its steps. Enter of each
 * state reads a request, picks an animation from tuning data and fills the channel's state block,
 * which later updates, messages and queries read back. A hit reaction slides the enemy until its
 * deadline, waits for the animation to end, and then asks for a get-up, a ragdoll or a fresh
 * choice. A flinch runs on channel 1 over a walk on channel 0, and a step ends by animation,
 * distance or contact. Hit reactions and flinches share the record's hitReactionGate, which both
 * push forward by a tuned cooldown.
 */
#include "ai/states/classes/reaction_states.h"

#include <cmath>

#include "ai/enemy/enemy_alerts.h"
#include "ai/enemy/enemy_data_format.h"
#include "ai/enemy/enemy_messages.h"
#include "ai/enemy/enemy_record.h"
#include "ai/enemy/tuning_chain.h"
#include "ai/states/services/move_services.h"
#include "core/math/angles.h"
#include "core/math/matrix.h"
#include "anim/anim_format.h"
#include "anim/anim_object_data.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_catalogue.h"
#include "world/messages/message_ring.h"
#include "world/game_tracker.h"

namespace {

constexpr float kGravity = -3.0f;
constexpr float kAlarmReach = 90.0f;  // degrees to either side of the source
// Raised when a flinch finds nothing to play, and lowered again when the flinch state is left.
constexpr uint32_t kAnimNoFlinch = 0x8;

// Hit-reaction blocks (kind 7).
struct ReactionBlock {
    AiClock start;
    // Taken from the same request word as the push time, so the slide has slowed to a stop when
    // this is reached.
    AiClock deadline;
    const TuningHealth* tuning;
    int32_t hitKind;
    uint8_t getUp;        // handed to the get-up
    uint8_t knockedDown;
    // Also set on entry when no animation was chosen, since PostUpdate would otherwise wait for an
    // end message.
    uint8_t animEnded;
};

ReactionBlock* Block(Instance* instance, int32_t channel) {
    return STATE_Block<ReactionBlock, stateblock::HitReaction>(instance, channel);
}

// Flinch blocks (kind 10): the +72 settings, null when there is nothing to
// play.
struct FlinchBlock {
    const TuningHealth* tuning;
};

FlinchBlock* Flinch(Instance* instance, int32_t channel) {
    return STATE_Block<FlinchBlock, stateblock::Flinch>(instance, channel);
}

// Kind 6, for example, gives the knock-down list and sets knocksDown, while kind 5 gives null.
// With null, Enter falls back to the plain front or back animation.
const ReactionList* ListFor(const TuningHealth* t, int32_t hitKind, bool* knocksDown) {
    *knocksDown = false;
    switch (hitKind) {
        case 0: return &t->light;
        case 1: return &t->stagger;
        case 2: case 3: case 4: case 6: case 10: case 11: *knocksDown = true; return &t->knockDown;
        case 8: return &t->heavy;
        default: return nullptr;
    }
}

// Distance the first matrix's origin moved since the previous matrices, per unit of timeMult: 12
// units at a timeMult of 2 give 6. Stopped time or missing matrices count as standing still, which
// also avoids dividing by zero.
float Speed(const Instance* instance) {
    const float f = g_gameTracker.timeMult;
    if (f <= 0.0f || !instance->matrices || !instance->previousMatrices) return 0.0f;
    const Vector now = instance->matrices[0].Row(3);
    const Vector before = instance->previousMatrices[0].Row(3);
    return Vector(now.x - before.x, now.y - before.y, now.z - before.z).Length() / f;
}

// The entries of the hit's sub-id, then the list's own animations.
int32_t ChooseFromList(const ReactionList* list, int32_t subId, float side, float forward, bool fast,
                       uint8_t* getUp) {
    int32_t anim = 0;
    if (subId >= 1) {
        const int32_t n = list->count < 0 ? 0 : list->count;
        for (int32_t i = 0; i < n && anim == 0; ++i) {
            const ReactionEntry& e = list->entries[i];
            // Several entries may share a sub-id. They are tried in list order until one gives an
            // animation, and each one tried overwrites getUp.
            if (e.subId != subId) continue;
            ENEMY_ChooseMoveAnim(&anim, getUp, &e, side, forward, fast);
            *getUp = ((forward >= 0.0f && e.frontAllowed) || (forward < 0.0f && e.backAllowed)) ? 0 : 1;
        }
    }
    // Reached for sub-ids below 1 as well as when no matching entry gave an animation.
    if (anim == 0) ENEMY_ChooseMoveAnimAlt(&anim, getUp, list, side, forward, fast);
    return anim;
}

// The push slides the enemy d units away from the attacker and stops it
// after T ticks: speed 2d / T, slowed by 2d / T^2.
void StartPush(Instance* instance, const Vector& direction, float distance, float ticks) {
    const float length = MATH_VectorLengthXY(direction);
    // Each of these zeros would divide by zero or make the push meaningless, so the enemy keeps
    // the velocity and acceleration it had.
    if (distance == 0.0f || ticks == 0.0f || length == 0.0f) return;
    const float ax = -direction.x / length;
    const float ay = -direction.y / length;
    // For 100 units in 10 ticks the speed starts at 20 and drops by 2 per tick, reaching 0 at tick
    // 10 after 20 * 10 - 2 * 10 * 10 / 2 = 100 units.
    const float speed = 2.0f * distance / ticks;
    const float slowing = 2.0f * distance / (ticks * ticks);
    instance->velocity = Vector(ax * speed, ay * speed, 0.0f, 0.0f);
    instance->acceleration = Vector(-ax * slowing, -ay * slowing, 0.0f, 0.0f);
}

}  // namespace

// Splits a world direction into the enemy's own axes, with local -y as forward and +x as side. At
// heading 0, (0, -1, 0) gives forward 1 and side 0, and (1, 0, 0) gives forward 0 and side 1. The
// results scale with the direction's length, and its height plays no part.
void ENEMY_HitFrame(const Instance* instance, const Vector& direction, float* forward, float* side) {
    const float h = instance->rotation.z;
    const Vector xRow(std::cos(h), std::sin(h), 0.0f);
    const Vector yRow(-std::sin(h), std::cos(h), 0.0f);
    *forward = -MATH_DotProduct(yRow, direction);
    *side = MATH_DotProduct(xRow, direction);
}

void EnemyStateHitReaction::Enter(Instance* instance, int32_t channel, const EnemyState*, const StateParams* params) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    ReactionBlock* b = Block(instance, channel);
    if (!r || !b) return;
    *b = ReactionBlock{};
    b->start = AI_Clock;
    const auto* request = STATE_Request<HitReactionRequest>(params, kRequestHitReaction);
    b->deadline = STATE_After(request ? request->wordB : 0);
    b->tuning = request ? static_cast<const TuningHealth*>(request->tuning) : nullptr;
    b->hitKind = request ? request->hitKind : 0;
    const TuningHealth* t = b->tuning;
    int32_t anim = 0;
    // A mounted enemy has one animation for every hit. This branch leaves the gate alone and never
    // marks the enemy as knocked down.
    if (t && r->mounted) {
        anim = t->mounted;
    } else if (t) {
        float forward, side;
        ENEMY_HitFrame(instance, request->direction, &forward, &side);
        bool knocksDown;
        const ReactionList* list = ListFor(t, b->hitKind, &knocksDown);
        // An enemy that moves freely can play a knock-down animation but is not treated as lying
        // on the ground, so no get-up follows.
        b->knockedDown = knocksDown && !ENEMY_MovesFreely(instance);
        // A threshold of zero or less turns the fast variants off.
        const bool fast = t->speedThreshold > 0 && Speed(instance) > float(t->speedThreshold);
        if (list) {
            r->hitReactionGate = STATE_After(list->cooldown);
            anim = ChooseFromList(list, request->wordC, side, forward, fast, &b->getUp);
        }
        // Without a list, or when the list gave nothing, the general cooldown replaces the list's.
        // Clearing knockedDown matters because a plain front or back animation must not lead to a
        // get-up or ragdoll.
        if (anim == 0) {
            r->hitReactionGate = STATE_After(t->cooldown);
            anim = forward >= 0.0f ? t->front : t->back;
            b->knockedDown = 0;
        }
    }
    if (anim == 0)
        b->animEnded = 1;
    else
        STATE_PlayBody(instance, anim, true);
    if (request) StartPush(instance, request->direction, float(request->wordA), float(request->wordB));
    ENEMY_ResetTacticalAttack(r);
}

void EnemyStateHitReaction::PostUpdate(Instance* instance, int32_t channel) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    ReactionBlock* b = Block(instance, channel);
    if (!r || !b) return;
    // Motion is integrated only up to the deadline. Beyond it the constant slowing would start to
    // pull the enemy back toward the attacker.
    if (!AI_Clock.HasReached(b->deadline)) {
        ENEMY_IntegrateMotion(instance, r->stateMachine.GetDeltaTime(), kGravity);
        return;
    }
    if (!b->animEnded) return;
    EnemyStateMachine& m = r->stateMachine;
    m.channels[channel].flags |= kChannelAcceptAny;
    if (b->hitKind != 0) {
        r->recoverBytes[0] = 1;
        r->recoverBytes[1] = 0;
    }
    // The knock-down comes before the alarm and the fresh choice, so a downed enemy goes to the
    // ragdoll at zero health or gets up first.
    if (b->knockedDown) {
        if (r->health <= 0.0f) {
            m.Request(channel, kStateRowDieRagdoll, nullptr);
        } else {
            const uint8_t flag = b->getUp;
            const StateParams p{const_cast<uint8_t*>(&flag), 7};
            m.Request(channel, kStateRowGetUp, &p);
        }
        return;
    }
    // A sneak attack's window is still open: the alarm goes out toward
    // whoever opened it, once.
    if (!AI_Clock.HasReached(r->reactionWindowEnd)) {
        Instance* source = INSTANCE_RefGet(&r->reactionCause);
        if (source && r->reactionTuning) {
            const auto* alert = reinterpret_cast<const TuningAlert*>(r->reactionTuning);
            ENEMY_RollAlertReaction(MATH_HeadingBetweenPoints(instance->position, source->position), instance, source,
                                    alert, kAlarmReach);
            INSTANCE_RefSet(&r->reactionCause, nullptr);
            r->reactionTuning = nullptr;
        }
        // The state holds here until the window closes, even after the alarm is out or when there
        // is no source. Only then does the tree get to choose again.
        return;
    }
    m.Reevaluate(channel);
}

// A loop counts as an end. Before the deadline it only opens the channel to other requests, and
// the slide goes on; from the deadline on it lets PostUpdate finish the reaction.
bool EnemyStateHitReaction::HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void*) {
    if (id != kMsgAnimEnd && id != kMsgAnimLooped) return false;
    ReactionBlock* b = Block(instance, channel);
    EnemyStateMachine* m = STATE_MachineOf(instance);
    if (!b || !m) return true;
    if (!AI_Clock.HasReached(b->deadline))
        m->channels[channel].flags |= kChannelAcceptAny;
    else
        b->animEnded = 1;
    return true;
}

// A knocked-down enemy answers 0 to both the block and the dodge query. Otherwise the answer is 1,
// also when there is no block to look at.
bool EnemyStateHitReaction::HandleQuery(uint64_t* answer, Instance* instance, int32_t channel, uint32_t query) {
    if (query != kQueryMayBlock && query != kQueryMayDodge) return false;
    const ReactionBlock* b = Block(instance, channel);
    *answer = b && b->knockedDown ? 0 : 1;
    return false;
}

// The knock-down test comes first, so a downed enemy keeps the overriding priority even after its
// animation has ended. A standing one drops to the fixed 7 once the animation and the reaction
// window are both over.
int32_t EnemyStateHitReaction::RequestPriority(Instance* instance, int32_t channel, const EnemyState* requested,
                                               const StateParams* params) {
    const ReactionBlock* b = Block(instance, channel);
    const EnemyRecord* r = ENEMY_GetRecord(instance);
    if (b && b->knockedDown) return OverridingState::RequestPriority(instance, channel, requested, params);
    if (b && r && b->animEnded && AI_Clock.HasReached(r->reactionWindowEnd)) return 7;
    return EnemyState::RequestPriority(instance, channel, requested, params);
}

void EnemyStateOverlay::Enter(Instance* instance, int32_t channel, const EnemyState*, const StateParams* params) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    FlinchBlock* b = Flinch(instance, channel);
    if (!r || !b) return;
    const auto* request = STATE_Request<FlinchRequest>(params, kRequestFlinch);
    b->tuning = request ? static_cast<const TuningHealth*>(request->tuning) : nullptr;
    const TuningHealth* t = b->tuning;
    if (!t) return;
    r->hitReactionGate = STATE_After(t->cooldown);
    float s, f;
    // The names are crossed: s receives the forward part and f the side part. So flinch[0] and [1]
    // serve front and back, and flinch[2] and [3] the two sides.
    ENEMY_HitFrame(instance, request->direction, &s, &f);
    int32_t anim = 0;
    if (std::fabs(f) > std::fabs(s)) anim = f > 0.0f ? t->flinch[2] : t->flinch[3];
    // Also the fallback when the hit came mostly from the side but that side has no animation.
    if (anim == 0) anim = s >= 0.0f ? t->flinch[0] : t->flinch[1];
    if (anim == 0) {
        // A null tuning tells PostUpdate to finish the state, as no upper-body end message can be
        // expected.
        b->tuning = nullptr;
        r->anim.flags |= kAnimNoFlinch;
    } else {
        STATE_PlayUpper(instance, anim, true);
    }
}

void EnemyStateOverlay::PostUpdate(Instance* instance, int32_t channel) {
    const FlinchBlock* b = Flinch(instance, channel);
    if (b && !b->tuning) STATE_FinishAndClear(instance, channel);
}

bool EnemyStateOverlay::HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void*) {
    if (id != kMsgUpperAnimEnd && id != kMsgUpperAnimLooped) return false;
    STATE_FinishAndClear(instance, channel);
    return true;
}

void EnemyStateOverlay::Leave(Instance* instance, int32_t, const EnemyState*, const StateParams*) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return;
    ENEMY_ClearRequestedAnim(instance, kAnimSectionUpper);
    r->anim.flags &= ~kAnimNoFlinch;
}

// A flinch is accepted only on channel 1, and only while channel 0 walks along a path or to a
// point.
bool EnemyStateOverlay::AcceptsSecondary(Instance* instance, int32_t channel) {
    EnemyStateMachine* m = STATE_MachineOf(instance);
    if (!m || channel != 1) return false;
    const int32_t primary = m->channels[0].current;
    return primary == kStateRowMoveAlongPath || primary == kStateRowMoveToPoint;
}

namespace {
constexpr int32_t kStepAnswer = 1;
constexpr uint8_t kPlayOnce = 1;
constexpr uint8_t kPlayLoop = 2;

// Step blocks (kind 14); the start follows the world when it shifts.
struct StepBlock {
    float distance;
    uint8_t flagged;
    // Decides what ends the step: play-once ends on the animation's end message, play-loop when
    // the distance is covered.
    uint8_t playMode;
    uint8_t spare[58];
    Vector start;
};
// The fields before start take 4 + 1 + 1 + 58 = 64 bytes. Changing one means resizing spare, or
// start no longer lies on the shared block's stepPoint.
static_assert(offsetof(StepBlock, start) == offsetof(stateblock::Step, stepPoint));

StepBlock* Step(Instance* instance, int32_t channel) {
    return STATE_Block<StepBlock, stateblock::Step>(instance, channel);
}

// Finish, empty the channel and let the tree choose again.
void EndStep(Instance* instance, int32_t channel) {
    STATE_FinishAndClear(instance, channel);
    if (EnemyRecord* r = ENEMY_GetRecord(instance)) r->tree.Interrupt(instance, false);
}

}  // namespace

void EnemyStateStep::Enter(Instance* instance, int32_t channel, const EnemyState*, const StateParams* params) {
    StepBlock* b = Step(instance, channel);
    if (!b) return;
    const auto* request = STATE_Request<StaggerRequest>(params, kRequestStep);
    const auto* record = request ? static_cast<const TuningStep*>(request->tuning) : nullptr;
    b->distance = record ? record->distance : 0.0f;
    b->flagged = request ? request->left : 0;
    b->start = instance->position;
    // Stays 0 when there is no animation or no table row for it, so neither ending rule applies by
    // mistake.
    b->playMode = 0;
    if (request) instance->rotation.z = MATH_WrapAngle2Pi(request->heading);
    const StepAnimations* anims = record ? record->animations.Get() : nullptr;
    const int32_t entry = anims ? (b->flagged ? anims->flagged : anims->plain) : 0;
    STATE_PlayBody(instance, entry, true);
    if (const AnimEntry* row = entry ? OBJECT_FindAnimTableRow(instance->object, uint32_t(entry)) : nullptr)
        b->playMode = row->playMode;
}

void EnemyStateStep::PostUpdate(Instance* instance, int32_t channel) {
    StepBlock* b = Step(instance, channel);
    EnemyStateMachine* m = STATE_MachineOf(instance);
    // Once a touch has opened the channel, the distance no longer ends the step.
    if (!b || !m || (m->channels[channel].flags & kChannelAcceptAny) || b->playMode != kPlayLoop) return;
    if (MATH_DistanceXY(instance->position, b->start) > b->distance) EndStep(instance, channel);
}

bool EnemyStateStep::HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void* data) {
    StepBlock* b = Step(instance, channel);
    EnemyStateMachine* m = STATE_MachineOf(instance);
    if (!b || !m) return false;
    const uint32_t word = PTR32_Address(data);
    switch (id) {
        // The message is consumed in both modes, but a looping step goes on until its distance is
        // covered.
        case kMsgAnimEnd:
            if (b->playMode == kPlayOnce) EndStep(instance, channel);
            return true;
        case kMsgGroundRestored:
            EndStep(instance, channel);
            return true;
        case kMsgPartnerAsks:
            if (const auto* ask = ENEMY_MessageRecordOf<kMsgPartnerAsks>(id, word)) {
                if (Instance* partner = ENEMY_MessageInstance(ask->attacker.Raw())) {
                    auto* reply = static_cast<AttackReply*>(MSG_Alloc(sizeof(AttackReply)));
                    reply->attacker = partner;
                    reply->enemy = instance;
                    reply->code = kStepAnswer;
                    MSG_Post<kMsgPartnerAnswer>(partner, reply);
                }
            }
            return true;
        case kMsgPairOffer:
            if (const auto* offer = ENEMY_MessageRecordOf<kMsgPairOffer>(id, word))
                if (Instance* partner = ENEMY_MessageInstance(offer->second.Raw()))
                    MSG_Post<kMsgLetGo>(partner, 0);
            return true;
        case kMsgProxyTouchedWorld:
        case kMsgProxyTouchedObject:
            if (const auto* push = ENEMY_TouchPush(id, word)) {
                // The step's own side is local +x when flagged and -x otherwise, turned into the
                // world by the heading. At heading 0 a flagged step has side (1, 0, 0): a push of
                // (-1, 0, 0) gives -1 and counts as blocked, while (1, 0, 0) is ignored.
                Vector side;
                MATH_RotateXY(&side, Vector(b->flagged ? 1.0f : -1.0f, 0.0f, 0.0f), instance->rotation.z);
                if (push->x * side.x + push->y * side.y + push->z * side.z < 0.0f) {
                    // Unlike EndStep, this leaves the state in its channel. The channel must be
                    // opened before Reevaluate so that a new choice can replace the step.
                    m->channels[channel].flags |= kChannelAcceptAny;
                    m->Reevaluate(channel);
                    if (EnemyRecord* r = ENEMY_GetRecord(instance)) r->tree.Interrupt(instance, false);
                }
            }
            return true;
        default:
            return false;
    }
}
