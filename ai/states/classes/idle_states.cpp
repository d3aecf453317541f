/*
 * Runs the states in which an enemy stays where it is or wanders off a short way: dormant, idling,
 * busy, waiting, playing a scripted animation, turning on the spot and walking off at random. A
 * state that needs memory fills a block in its channel's storage on Enter; PostUpdate then tests
 * that block against the AI clock, the heading or the distance walked, and HandleMessage reacts to
 * hits, contacts and the end of an animation. The block types are different views of per-channel
 * storage, so a block means something only while its own state runs on that channel. A state ends
 * through STATE_Finish, by requesting another row, or by setting kChannelAcceptAny on its channel.
 */
#include "ai/states/classes/idle_states.h"

#include <cmath>

#include "ai/behaviour/nodes/node_tuning.h"
#include "ai/enemy/enemy_alerts.h"
#include "ai/enemy/enemy_data_format.h"
#include "ai/enemy/enemy_messages.h"
#include "ai/enemy/enemy_physics.h"
#include "ai/enemy/enemy_record.h"
#include "ai/enemy/tuning_chain.h"
#include "ai/states/services/move_services.h"
#include "ai/states/state_params.h"
#include "anim/anim_format.h"
#include "cine/cinematics.h"
#include "core/math/angles.h"
#include "core/memory/ptr32.h"
#include "core/util/random.h"
#include "physics/instance_physics.h"
#include "world/game_tracker.h"
#include "world/instance/instance_anim.h"
#include "world/messages/message_catalogue.h"
#include "world/messages/message_payloads.h"
#include "world/units/object_format.h"

namespace {
constexpr uint64_t kAnswerDormant = 512;
constexpr uint32_t kGameScriptedControl = 0x4000;
constexpr int32_t kBusyHold = 4;
// A turn without an animation of its own ends once it faces the point.
constexpr float kFacingSlack = 1e-3f;

// Used by both the plain idle and the idle variants, each through its own accessor and block kind.
struct IdleBlock {
    AiClock start;
    AiClock deadline;
    // Set by the variant state when its pick has no usable duration; the animation's end then
    // triggers the next draw and the deadline is ignored.
    uint8_t untimed;
};

IdleBlock* Idle(Instance* instance, int32_t channel) {
    return STATE_Block<IdleBlock, stateblock::Idle>(instance, channel);
}

const TuningIdle* IdleTuning(EnemyRecord* r) {
    return reinterpret_cast<const TuningIdle*>(ENEMY_FindTuning052(r->chain.current));
}

// The free-movement list when it has entries and the enemy moves freely.
void PickIdle(Instance* instance, const TuningIdle* t, bool useRandNext) {
    const bool free = t->freeCount > 0 && ENEMY_MovesFreely(instance);
    const int32_t n = free ? t->freeCount : t->count;
    // An empty list keeps whatever animation is running, and also keeps the modulo below from
    // dividing by zero.
    if (n <= 0) return;
    const int32_t* list = free ? TUNING_IdleFreeAnims(t) : t->anims;
    // Only a redraw from the free-movement list uses RAND_Next; Enter passes false and so takes
    // STATE_Rand15 for either list. A draw of 17 over 5 entries picks index 2.
    const int32_t draw = free && useRandNext ? RAND_Next() : STATE_Rand15();
    STATE_PlayBody(instance, list[draw % n], false);
}

struct TurnBlock {
    Vector target;
    // Yaw the chosen animation should end at: the yaw on entry plus the angle that animation
    // covers. The per-tick update receives it by pointer along with speed and remaining.
    float planned;
    float speed;
    float remaining;
    float largestRate;
    float acceleration;
    int32_t standAnimation;  // the request's value: what the stand-turn stands with
    // Zero when no turn animation was found; PostUpdate then ends the turn by comparing headings
    // instead of waiting for an animation message.
    uint8_t animated;
};

// Views the channel's storage as a turn block. The assertion covers only the size, so the caller
// must know that a turn state owns the channel.
TurnBlock* Turn(Instance* instance, int32_t channel) {
    static_assert(sizeof(TurnBlock) <= sizeof(stateblock::StandTurn));
    return static_cast<TurnBlock*>(ENEMY_GetStateBlock(instance, channel));
}

// The animation's length in ticks (frames times ticks per frame, stored in
// hundredths).
float TurnTicks(Instance* instance, int32_t entry) {
    // The entry is a 32-bit address carried in a signed integer. Going through uint32_t first
    // keeps an address with its top bit set from being sign-extended on a 64-bit build. The first
    // int16 found there is the animation index.
    const auto* row = reinterpret_cast<const int16_t*>(uintptr_t(uint32_t(entry)));
    const AnimData* a = row ? INSTANCE_GetAnimEntry(instance, *row) : nullptr;
    // For example, 30 frames with a stored 200 per frame give 30 * 200 * 0.01 = 60 ticks.
    return a ? float(a->frameCount) * float(a->ticksPerFrame) * 0.01f : 0.0f;
}

}  // namespace

float STATE_TurnAnimTicks(Instance* instance, int32_t entry) { return TurnTicks(instance, entry); }

int32_t STATE_TurnMainRow(int32_t turnRow) {
    switch (turnRow) {
        case 17: return 16;
        case 27: return 26;
        case 30: return 29;
        case 35: return 34;
        case 47: return 46;
        case 51: return 50;
        case kStateRowStandTurn: return kStateRowStand;
        // EndTurn reads -1 as "no main state" and finishes the channel, so a new turn row that
        // should hand over has to be added to this table.
        default: return -1;
    }
}

Vector* STATE_TurnPoint(Instance* instance, int32_t channel) {
    TurnBlock* b = Turn(instance, channel);
    return b ? &b->target : nullptr;
}

void EnemyStateDormant::Enter(Instance* instance, int32_t, const EnemyState*, const StateParams*) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return;
    const auto* t = reinterpret_cast<const TuningDormant*>(ENEMY_FindTuning148(r->chain.current));
    if (!t) return;
    // The alternative animation needs both a non-zero tuning value and a submerged enemy;
    // otherwise the ordinary one plays.
    const bool water = t->freeAnimation != 0 && r->membership.submerged;
    STATE_PlayBody(instance, water ? t->freeAnimation : t->animation, true);
}

bool EnemyStateDormant::HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void*) {
    // Reported as handled without doing anything, so a knock-back does not end dormancy, while a
    // hit finishes the state.
    if (id == kMsgKnockBack) return true;
    if (id != kMsgHit) return false;
    STATE_Finish(instance, channel, true);
    return true;
}

// The answer is written only when true is returned; for other queries the caller's value stays
// untouched.
bool EnemyStateDormant::HandleQuery(uint64_t* answer, Instance*, int32_t, uint32_t query) {
    if (query != kQueryEnemyFamily) return false;
    *answer = kAnswerDormant;
    return true;
}

void EnemyStateIdle::Enter(Instance* instance, int32_t channel, const EnemyState*, const StateParams*) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    IdleBlock* b = Idle(instance, channel);
    if (!r || !b) return;
    *b = IdleBlock{};
    b->start = AI_Clock;
    const TuningIdle* t = IdleTuning(r);
    if (!t) return;
    // A zero range means one animation is picked and never redrawn. Otherwise the wait is minimum
    // plus 0 to range - 1: a minimum of 60 and a range of 40 give 60 to 99 ticks.
    if (t->range != 0) b->deadline = STATE_After(t->minimum + STATE_Rand15() % t->range);
    PickIdle(instance, t, false);
}

void EnemyStateIdle::PostUpdate(Instance* instance, int32_t channel) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    IdleBlock* b = Idle(instance, channel);
    const TuningIdle* t = r ? IdleTuning(r) : nullptr;
    // The range test has to come before the clock test, because with a zero range the deadline was
    // never set; it also protects the modulo below.
    if (!b || !t || t->range == 0 || !AI_Clock.HasReached(b->deadline)) return;
    PickIdle(instance, t, true);
    // The next deadline counts from now and not from the old deadline, so a late update delays the
    // following redraws instead of bunching them.
    b->deadline = STATE_After(t->minimum + STATE_Rand15() % t->range);
}

void EnemyStateIdleVariant::Enter(Instance* instance, int32_t channel, const EnemyState*, const StateParams*) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    IdleBlock* b = STATE_Block<IdleBlock, stateblock::IdleVariant>(instance, channel);
    if (!r || !b) return;
    *b = IdleBlock{};
    b->start = AI_Clock;
    // Fallback for an enemy without variant tuning: the early return below leaves this deadline in
    // force, so PostUpdate requests the row again about a tick later.
    b->deadline = STATE_After(1);
    const auto* t = reinterpret_cast<const TuningIdleVariants*>(ENEMY_FindTuning056(r->chain.current));
    if (!t) return;
    const bool free = t->freeCount > 0 && ENEMY_MovesFreely(instance);
    const int32_t n = free ? t->freeCount : t->count;
    const IdleVariantEntry* list = free ? TUNING_IdleFreeVariants(t) : t->entries;
    int32_t sum = 0;
    for (int32_t i = 0; i < n; ++i) sum += list[i].weight;
    // An empty list or all-zero weights cannot be drawn from, and the modulo below would divide by
    // zero. Nothing new is played and the next animation message asks for another draw.
    if (sum <= 0) {
        b->untimed = 1;
        return;
    }
    // Weighted draw: each weight is subtracted in turn until the draw goes negative. With weights
    // 2, 3, 5 and a draw of 4, the steps are 4 - 2 = 2 and 2 - 3 = -1, so entry 1 is picked.
    int32_t draw = STATE_Rand15() % sum;
    // The last entry is the default. With non-negative weights the loop always breaks first, since
    // the draw is smaller than the sum.
    int32_t pick = n - 1;
    for (int32_t i = 0; i < n; ++i) {
        draw -= list[i].weight;
        if (draw < 0) {
            pick = i;
            break;
        }
    }
    const IdleVariantEntry& e = list[pick];
    // A negative minimum or a maximum of zero or less marks an entry that lasts as long as its
    // animation.
    if (e.minimum < 0 || e.maximum <= 0) {
        b->untimed = 1;
    } else {
        // The maximum itself is never reached: 30 and 50 give 30 to 49 ticks. When the minimum is
        // not below the maximum, the minimum is used as it stands.
        const int32_t spread = e.minimum < e.maximum ? STATE_Rand15() % (e.maximum - e.minimum) : 0;
        b->deadline = STATE_After(e.minimum + spread);
    }
    STATE_PlayBody(instance, e.animation, false);
}

// A timed variant moves on by requesting its own row, which leaves the new draw to Enter instead
// of repeating it here.
void EnemyStateIdleVariant::PostUpdate(Instance* instance, int32_t channel) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    IdleBlock* b = STATE_Block<IdleBlock, stateblock::IdleVariant>(instance, channel);
    if (r && b && !b->untimed && AI_Clock.HasReached(b->deadline))
        r->stateMachine.Request(0, kStateRowIdleVariant, nullptr);
}

bool EnemyStateIdleVariant::HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void*) {
    if (id != kMsgAnimEnd && id != kMsgAnimLooped) return false;
    EnemyRecord* r = ENEMY_GetRecord(instance);
    IdleBlock* b = STATE_Block<IdleBlock, stateblock::IdleVariant>(instance, channel);
    // A timed variant ignores the message and lets its animation loop until the deadline, but the
    // message still counts as handled.
    if (r && b && b->untimed) r->stateMachine.Request(0, kStateRowIdleVariant, nullptr);
    return true;
}

void EnemyStateBusy::Enter(Instance* instance, int32_t, const EnemyState*, const StateParams*) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    const TuningIdle* t = r ? IdleTuning(r) : nullptr;
    // Draws only from the ordinary idle list; unlike PickIdle it does not look at the
    // free-movement one.
    if (t && t->count > 0) STATE_PlayBody(instance, t->anims[STATE_Rand15() % t->count], true);
}

// The hold is raised while either the game as a whole or this one enemy is under scripted control,
// and drops to 0 as soon as neither flag is set. Nothing is cached, so a flag change shows at the
// next call.
int32_t EnemyStateBusy::HoldPriority(Instance* instance, int32_t) {
    const EnemyRecord* r = ENEMY_GetRecord(instance);
    const bool scripted = (g_gameTracker.gameFlags & kGameScriptedControl) || (r && (r->flags & kEnemyScriptedHold));
    return scripted ? kBusyHold : 0;
}

namespace {

constexpr uint32_t kEnemyScriptedAnim = 0x2000;
constexpr uint32_t kEnemyCinematic = 0x200;
constexpr int32_t kPlayAnimNotifyHold = 1;

// Wait and timed-hold blocks (kind 3).
struct WaitBlock {
    AiClock start;
    AiClock deadline;
    // Set for a requested duration of -1. The deadline then still equals the start time and must
    // not be tested.
    uint8_t untilAnimEnds;
    // Copied from the request: whether the animation's end should also interrupt the behaviour
    // tree. The timed path does not read it.
    uint8_t notify;
};

WaitBlock* WaitOf(Instance* instance, int32_t channel) {
    return STATE_Block<WaitBlock, stateblock::Wait>(instance, channel);
}

// Shared by the plain wait and the timed hold. It is false without a block and while the wait
// depends on the animation, so neither state finishes by the clock in those cases.
bool WaitIsOver(Instance* instance, int32_t channel) {
    const WaitBlock* b = WaitOf(instance, channel);
    return b && !b->untilAnimEnds && AI_Clock.HasReached(b->deadline);
}

// Scripted-animation blocks (kind 20).
struct PlayAnimBlock {
    AiClock start;
    AiClock deadline;
    // Set once a request has started its animation and cleared by kMsgAnimEnd; PostUpdate reads it
    // for untimed requests.
    uint8_t playing;
    uint8_t notify;
    uint8_t timed;
};

PlayAnimBlock* PlayOf(Instance* instance, int32_t channel) {
    return STATE_Block<PlayAnimBlock, stateblock::PlayAnim>(instance, channel);
}

// The record must not be null here; PostUpdate checks it before calling.
bool ScriptedControl(const EnemyRecord* r) {
    return (g_gameTracker.gameFlags & kGameScriptedControl) || (r->flags & kEnemyScriptedHold);
}

}  // namespace

void EnemyStateWait::Enter(Instance* instance, int32_t channel, const EnemyState*, const StateParams* params) {
    WaitBlock* b = WaitOf(instance, channel);
    if (!b) return;
    *b = WaitBlock{};
    b->start = AI_Clock;
    b->deadline = AI_Clock;
    const auto* request = STATE_Request<WaitRequest>(params, kRequestWait);
    if (!request) return;
    STATE_PlayBody(instance, request->animation, true);
    b->notify = request->flag;
    if (request->duration == -1)
        b->untilAnimEnds = 1;
    else
        b->deadline = STATE_After(request->duration);
}

void EnemyStateWait::PostUpdate(Instance* instance, int32_t channel) {
    if (WaitIsOver(instance, channel)) STATE_Finish(instance, channel, true);
}

bool EnemyStateWait::HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void*) {
    if (id != kMsgAnimEnd && id != kMsgAnimLooped) return false;
    EnemyRecord* r = ENEMY_GetRecord(instance);
    const WaitBlock* b = WaitOf(instance, channel);
    // A timed wait leaves the message unhandled, so an animation that ends or loops early does not
    // cut the wait short.
    if (!r || !b || !b->untilAnimEnds) return false;
    // The channel is opened but no follow-up is requested. Without notify the message also goes on
    // as unhandled; with it, the interrupted tree has to supply what comes next.
    r->stateMachine.channels[channel].flags |= kChannelAcceptAny;
    if (!b->notify) return false;
    r->tree.Interrupt(instance, false);
    return true;
}

void EnemyStateTimedHold::Enter(Instance* instance, int32_t channel, const EnemyState* previous,
                                const StateParams* params) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return;
    // A move order still pending would walk it off the hold.
    r->tactical.ResetStandOrder();
    const auto* hold = reinterpret_cast<const TuningTimedHold*>(ENEMY_FindTuning260(r->chain.current));
    // A zero texture means the hold does not change how the body looks.
    if (hold && hold->overrideTexture != 0) {
        instance->overrideTexture = hold->overrideTexture;
        instance->flags3 |= INSTANCE_FLAG3_TEXTURE_OVERRIDE;
    }
    // The base Enter plays the requested animation and sets the deadline that this class's
    // PostUpdate tests.
    EnemyStateWait::Enter(instance, channel, previous, params);
}

void EnemyStateTimedHold::PostUpdate(Instance* instance, int32_t channel) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r || !WaitIsOver(instance, channel)) return;
    STATE_Finish(instance, channel, true);
    // Cleared on finishing as well as in Leave, so the request is gone even before the channel
    // changes state.
    r->timedHoldRequest = 0;
}

// Replaces the wait's handler, so an animation ending during the hold neither opens the channel
// nor interrupts the tree.
bool EnemyStateTimedHold::HandleMessage(Instance*, int32_t, uint32_t, const void*) {
    return false;
}

void EnemyStateTimedHold::Leave(Instance* instance, int32_t, const EnemyState*, const StateParams*) {
    // Cleared whether or not Enter set it, which covers every way out of the hold. The texture
    // value stays in the instance; only the flag is taken back.
    instance->flags3 &= ~INSTANCE_FLAG3_TEXTURE_OVERRIDE;
    if (EnemyRecord* r = ENEMY_GetRecord(instance)) r->timedHoldRequest = 0;
}

void EnemyStatePlayAnim::Enter(Instance* instance, int32_t channel, const EnemyState*, const StateParams* params) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    PlayAnimBlock* b = PlayOf(instance, channel);
    if (!r || !b) return;
    *b = PlayAnimBlock{};
    b->start = AI_Clock;
    // The body controller lets go, so the scripted animation is not played
    // over.
    r->anim.pending[kAnimSectionBody] = nullptr;
    r->anim.flags |= kAnimRestart0;
    r->flags |= kEnemyScriptedAnim;
    const auto* request = STATE_Request<PlayAnimRequest>(params, kRequestPlayAnim);
    // Without a request the block is neither timed nor playing, so PostUpdate lets go as soon as
    // no script or cinematic holds the enemy.
    if (!request) return;
    // The index refers to the owner's animation list when the request names an owner, and to the
    // enemy's own list otherwise.
    INSTANCE_PlayAnimOfOther(instance, request->owner ? request->owner : instance, request->index, request->start,
                             request->blend, request->mode);
    // With -1 the block stays untimed and the animation's end decides; any other value makes the
    // clock decide.
    if (request->duration != -1) {
        b->timed = 1;
        b->deadline = STATE_After(request->duration);
    }
    b->playing = 1;
    b->notify = request->flag;
}

void EnemyStatePlayAnim::PostUpdate(Instance* instance, int32_t channel) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    const PlayAnimBlock* b = PlayOf(instance, channel);
    if (!r || !b) return;
    const bool due = b->timed && AI_Clock.HasReached(b->deadline);
    // A reached deadline ends the state even under scripted control or in a cinematic. Before its
    // deadline a timed request always holds; an untimed one holds while it plays, while a script
    // has control or while the cinematic flag is set.
    if (!due && (b->timed || b->playing || ScriptedControl(r) || (r->flags & kEnemyCinematic))) return;
    if (b->notify) r->tree.Interrupt(instance, false);
    // The channel has to accept requests before Reevaluate runs, since that call is what looks for
    // a successor.
    r->stateMachine.channels[channel].flags |= kChannelAcceptAny;
    r->stateMachine.Reevaluate(channel);
}

// Returns false on every path, so the state reacts to a message without claiming it.
bool EnemyStatePlayAnim::HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void* data) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    PlayAnimBlock* b = PlayOf(instance, channel);
    if (!r || !b) return false;
    if (id == kMsgKnockBack || id == kMsgHit) {
        if (r->flags & kEnemyCinematic) QENCine_UnbindInstance(instance);
        r->stateMachine.channels[channel].flags |= kChannelAcceptAny;
    } else if (id == kMsgAttackerKnown) {
        // An enemy hit close by wakes this one from its cinematic too.
        const auto* alert = reinterpret_cast<const TuningAlert*>(ENEMY_FindTuning156(r->chain.current));
        const Instance* hit = ENEMY_MessageInstance(PTR32_Address(data));
        if (alert && hit) {
            const float dx = hit->position.x - instance->position.x, dy = hit->position.y - instance->position.y,
                        dz = hit->position.z - instance->position.z;
            const float radius = float(alert->alertRange);
            // Compares squares to avoid a root, and strictly: with a range of 500, an offset of
            // (300, 400, 0) gives 250000 on both sides and does not wake the enemy.
            if (dx * dx + dy * dy + dz * dz < radius * radius) QENCine_UnbindInstance(instance);
        }
    } else if (id == kMsgAnimEnd) {
        // Only notes the end; the next PostUpdate weighs it against the script and cinematic
        // flags. A loop message is not matched, so a looping animation keeps holding.
        b->playing = 0;
    }
    return false;
}

// Only the heading in rotation.z survives; any tilt about the other two axes is removed before the
// next state starts.
void EnemyStatePlayAnim::Leave(Instance* instance, int32_t, const EnemyState*, const StateParams*) {
    instance->rotation.x = 0.0f;
    instance->rotation.y = 0.0f;
}

int32_t EnemyStatePlayAnim::HoldPriority(Instance* instance, int32_t channel) {
    const PlayAnimBlock* b = PlayOf(instance, channel);
    // A request that wants the tree notified holds at 1, others at the state's own priority.
    return b && b->notify ? kPlayAnimNotifyHold : priority;
}

void EnemyStateStand::Enter(Instance* instance, int32_t, const EnemyState*, const StateParams* params) {
    // The request carries a single animation value, which is what EndTurn passes on after a
    // stand-turn. Without a request the current animation goes on.
    if (const auto* anim = STATE_Request<int32_t>(params, kRequestStand)) STATE_PlayBody(instance, *anim, true);
}

void EnemyStateTurnInPlace::Enter(Instance* instance, int32_t channel, const EnemyState*, const StateParams* params) {
    TurnBlock* b = Turn(instance, channel);
    if (!b) return;
    *b = TurnBlock{};
    const auto* request = STATE_Request<TurnRequest>(params, kRequestTurn);
    // Without a request the target is the enemy's own position and the planned yaw its present
    // one, so there is nothing to turn toward.
    b->target = request ? request->point : instance->position;
    b->planned = instance->rotation.z;
    if (!request) return;
    b->standAnimation = request->value;
    // Wrapping picks the shorter way round: a heading of 3.0 from a yaw of -3.0 differs by 6.0,
    // which becomes about -0.28.
    const float angle =
        MATH_WrapAnglePi(MATH_HeadingBetweenPoints(instance->position, request->point) - instance->rotation.z);
    int32_t entry = 0;
    // Returns the angle the chosen animation covers, which may differ from the angle wanted, and
    // leaves entry at 0 when none was chosen.
    const float covered = ENEMY_ChooseTurnAnim(instance, request->turnSet, angle, &entry);
    b->animated = entry != 0;
    b->planned = instance->rotation.z + covered;
    b->remaining = TurnTicks(instance, entry);
    if (request->turnSet) {
        b->largestRate = request->turnSet->largestRate;
        b->acceleration = request->turnSet->acceleration;
    }
}

void EnemyStateTurnInPlace::PostUpdate(Instance* instance, int32_t channel) {
    TurnBlock* b = Turn(instance, channel);
    // Row 67 skips the facing test below too, so it ends only through an animation message.
    if (!b || row == 67) return;
    ENEMY_UpdateTurnInPlace(instance, b->target, &b->planned, &b->speed, b->acceleration, b->largestRate,
                            &b->remaining);
    const float heading = MATH_HeadingBetweenPoints(instance->position, b->target);
    const float left = MATH_WrapAnglePi(heading - instance->rotation.z);
    // An animated turn is not cut short when it already faces the point; HandleMessage ends it
    // with its animation.
    if (!b->animated && std::fabs(left) <= kFacingSlack) EndTurn(instance, channel);
}

bool EnemyStateTurnInPlace::HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void*) {
    if (id != kMsgAnimEnd && id != kMsgAnimLooped) return false;
    EndTurn(instance, channel);
    return true;
}

void EnemyStateTurnInPlace::EndTurn(Instance* instance, int32_t channel) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return;
    const int32_t main = STATE_TurnMainRow(row);
    if (main < 0) {
        STATE_Finish(instance, channel, true);
        return;
    }
    // The stand-turn stays on its own channel and hands its stand animation over by the address of
    // a local, valid only until this function returns. The other rows request their main state on
    // channel 0 without parameters.
    if (row == kStateRowStandTurn) {
        const TurnBlock* b = Turn(instance, channel);
        int32_t stand = b ? b->standAnimation : 0;
        const StateParams p{&stand, kRequestStand};
        r->stateMachine.Request(channel, main, &p);
        r->tree.Interrupt(instance, false);
        return;
    }
    r->stateMachine.Request(0, main, nullptr);
}

namespace {

constexpr float kWalkOffShortest = 600.0f;
constexpr float kWalkOffSpread = 0.012207404f;    // 400 / 32767
constexpr float kWalkOffHeadingStep = 0.0027466659f;  // 90 degrees / 32767
constexpr float kWalkOffHalfAngle = 45.0f;
constexpr float kWalkOffTurnRate = 1.0f;  // degrees per tick
constexpr float kBumpPush = 100.0f;
constexpr float kBumpLift = 0.5f;
constexpr uint32_t kBumpPushKind = 6;
constexpr uint32_t kFollowGroundProbe = 0x1;

// Random-turn blocks (kind 17); the start follows the world when it shifts.
struct WalkOffBlock {
    Vector start;
    float radius;
    float heading;
    // While zero, start is not yet valid and the distance must not be measured.
    uint8_t started;
};
// Moving start within the block would separate it from the point field that is adjusted in this
// storage.
static_assert(offsetof(WalkOffBlock, start) == offsetof(stateblock::RandomTurn, point));

WalkOffBlock* WalkOff(Instance* instance, int32_t channel) {
    return STATE_Block<WalkOffBlock, stateblock::RandomTurn>(instance, channel);
}

void StopWalkingOff(Instance* instance, int32_t channel) {
    EnemyStateMachine* m = STATE_MachineOf(instance);
    if (!m) return;
    // Opens the channel before asking for idle. The flag also makes PostUpdate return early, so
    // the walk is not stopped twice.
    m->channels[channel].flags |= kChannelAcceptAny;
    m->Request(channel, kStateRowIdle, nullptr);
}

}  // namespace

void EnemyStateTurnRandom::Enter(Instance* instance, int32_t channel, const EnemyState*, const StateParams*) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    WalkOffBlock* b = WalkOff(instance, channel);
    if (!r || !b) return;
    const auto* tactics = reinterpret_cast<const TuningTactics*>(ENEMY_FindTuning144(r->chain.current));
    const LocomotionRecord* locomotion = tactics ? tactics->locomotion.Get() : nullptr;
    STATE_PlayBody(instance, locomotion ? locomotion->walkOff : 0, true);
    // A draw of 16384 gives 600 + 200 = 800 units.
    b->radius = kWalkOffShortest + float(STATE_Rand15()) * kWalkOffSpread;
    // Maps the draw to -45 up to +45 degrees: 0 gives -45 and 32767 gives +45. It is converted to
    // radians when added to the yaw.
    const float turn = float(STATE_Rand15()) * kWalkOffHeadingStep - kWalkOffHalfAngle;
    b->heading = MATH_WrapAngle2Pi(instance->rotation.z + turn * kMathRadiansPerDegree);
    b->started = 0;
    ENEMY_DetachFromGround(instance);
}

void EnemyStateTurnRandom::PostUpdate(Instance* instance, int32_t channel) {
    EnemyStateMachine* m = STATE_MachineOf(instance);
    WalkOffBlock* b = WalkOff(instance, channel);
    if (!m || !b || (m->channels[channel].flags & kChannelAcceptAny)) return;
    if (!b->started) {
        // It counts from where it left the unit it was born in.
        if (instance->unitId == instance->unit) return;
        b->started = 1;
        b->start = instance->position;
    }
    // Height is ignored, so slopes and steps do not shorten the walk. The yaw closes on the
    // heading by one degree per tick, so an update of 2 ticks turns at most 2 degrees.
    if (MATH_DistanceXY(instance->position, b->start) < b->radius)
        MATH_TurnAngleToward(&instance->rotation.z, b->heading,
                             kWalkOffTurnRate * m->GetDeltaTime() * kMathRadiansPerDegree);
    else
        StopWalkingOff(instance, channel);
}

bool EnemyStateTurnRandom::HandleMessage(Instance* instance, int32_t channel, uint32_t id, const void* data) {
    if (id == kMsgProxyTouchedObject) {
        const ContactPayload* contact = ENEMY_MessageRecordOf<kMsgProxyTouchedObject>(id, data);
        Instance* other = contact ? ENEMY_MessageInstance(contact->instance.Raw()) : nullptr;
        // A contact with no instance to push, or with another character, ends the walk; other
        // objects are pushed and the walk goes on.
        if (!other || (other->object && (other->object->flags & kObjectCharacter))) {
            StopWalkingOff(instance, channel);
            return true;
        }
        Vector push;
        // Forward is -y at zero yaw. The push comes to 100 units forward and 50 up.
        MATH_RotateXY(&push, Vector(0.0f, -1.0f, 0.0f), instance->rotation.z);
        push = Vector(push.x * kBumpPush, push.y * kBumpPush, kBumpLift * kBumpPush);
        PHYS_SendHitMessage(kBumpPushKind, other, instance, &instance->position, &push, nullptr, nullptr);
        return true;
    }
    // Hits and knock-backs are claimed here without any action, so they do not interrupt the walk.
    return id == kMsgHit || id == kMsgKnockBack;
}

void EnemyStateTurnRandom::Leave(Instance* instance, int32_t, const EnemyState*, const StateParams*) {
    // Enter detached the enemy from the ground, so the probe is switched on again whichever state
    // follows.
    if (EnemyRecord* r = ENEMY_GetRecord(instance)) r->follow.flags |= kFollowGroundProbe;
}
