/*
 * Runs an object's fire as a state machine kept in the instance's FlammableState. Set-fire
 * messages, fires in reach, flame events and restored saves choose a state; the frame update burns
 * fuel and moves the state on, from catching through burning, low, going out and smouldering to
 * burnt out as the fuel ends. The flame helpers start or kill the fire effect and post an event,
 * while Go only records the state, so many transitions need both calls. The state must be created,
 * then configured, before it can burn. Burning objects broadcast their position and radius, which
 * is how fire spreads.
 */
#include "objects/flammable.h"

#include <cmath>
#include <cstring>

#include "core/memory/allocator.h"
#include "core/resources/section_bounds.h"
#include "fx/fire.h"
#include "objects/physical_objects.h"
#include "objects/physob_queries.h"
#include "objects/physob_services.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/instance/object_classes.h"
#include "world/messages/message_payloads.h"
#include "world/messages/message_ring.h"
#include "world/save/saved_memory.h"
#include "world/units/object_format.h"
#include "world/messages/message_catalogue.h"

namespace {

// Seconds. Burn raises a shorter interval to this, so a configured interval of 0 cannot broadcast
// on every update.
constexpr float kMinimumSpreadInterval = 0.25f;
constexpr int32_t kFireHitKind = 3;
// Four bytes of save group, then four of remaining fuel. The saved-data query and Restore must
// agree on this layout.
constexpr uint32_t kFlameSaveSize = 8;

FlammableState* StateOf(const Instance* instance) {
    return instance ? instance->flammableState : nullptr;
}

void Post(Instance* instance, int16_t n) {
    MSG_Post<kMsgFlameEvent>(instance, MSG_PushShortInts(n, 0, -1));
}

// Callers must already know that the fire state exists, since it is read here unguarded. The trace
// comes first because it reports the old state along with the new one.
void Go(Instance* instance, int32_t state) {
    PHYSOB_TraceState(instance, "fire", instance->flammableState->state, state);
    instance->flammableState->state = state;
}

void ClampToThreshold(FlammableState* s) {
    if (s->fuelLeft > s->lowThreshold) s->fuelLeft = s->lowThreshold;
}

// Lighting by a positive set-fire or a fire in reach.
void Catch(Instance* instance) {
    // Fuel is not refilled here: an object relit with none left goes from FLAME_CATCHING to
    // FLAME_GOING_OUT on its next update. Doused and finished objects fall to the default and
    // cannot be relit this way.
    switch (instance->flammableState->state) {
        case FLAME_UNLIT:
        case FLAME_SMOULDERING:
        case FLAME_BURNT_OUT:
            Go(instance, FLAME_CATCHING);
            break;
        // The catching step is skipped, so the fire has to be started here instead of by the next
        // update.
        case FLAME_GOING_OUT:
            PHYSOB_FlameStart(instance);
            Go(instance, FLAME_BURNING);
            break;
        default:
            break;
    }
}

// Dousing is lasting for anything that has caught: those paths lead to FLAME_FINISHED, directly or
// through later updates, or to FLAME_BURNT_OUT by way of FLAME_SMOULDERING. An unlit object only
// posts the event and can still catch later.
void Douse(Instance* instance) {
    switch (instance->flammableState->state) {
        case FLAME_UNLIT:
            Post(instance, kFlameEventDoused);
            break;
        case FLAME_CATCHING:
        case FLAME_BURNING:
        case FLAME_LOW:
            PHYSOB_FlameDoused(instance);
            Go(instance, FLAME_DOUSED);
            break;
        case FLAME_GOING_OUT:
            PHYSOB_FlameDoused(instance);
            Go(instance, FLAME_SMOULDERING);
            break;
        case FLAME_SMOULDERING:
        case FLAME_BURNT_OUT:
            PHYSOB_FlameDoused(instance);
            Go(instance, FLAME_FINISHED);
            break;
        default:
            break;
    }
}

// Unlike Douse, this returns a catching, burning or low fire to FLAME_UNLIT with its remaining
// fuel, so it can be lit again and burns on from there.
void PutOut(Instance* instance) {
    switch (instance->flammableState->state) {
        case FLAME_CATCHING:
        case FLAME_BURNING:
        case FLAME_LOW:
            PHYSOB_FlameStop(instance);
            Go(instance, FLAME_UNLIT);
            break;
        case FLAME_GOING_OUT:
            PHYSOB_FlameStop(instance);
            Go(instance, FLAME_SMOULDERING);
            break;
        case FLAME_SMOULDERING:
            PHYSOB_FlameStop(instance);
            Go(instance, FLAME_BURNT_OUT);
            break;
        case FLAME_DOUSED:
            PHYSOB_FlameStop(instance);
            Go(instance, FLAME_FINISHED);
            break;
        default:
            break;
    }
}

// An object with neither catch flag takes no fire from others. With only kFlameCatchesStrong, the
// sender must itself carry one of the two flags.
bool TakesFireFrom(int16_t own, int16_t sender) {
    if (own & kFlameCatchesAny) return true;
    return (own & kFlameCatchesStrong) && (sender & (kFlameCatchesStrong | kFlameCatchesAny));
}

float Distance(const Vector& a, const Vector& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return sqrtf(dx * dx + dy * dy + dz * dz);
}

void FireInReach(Instance* instance, uint32_t data) {
    FlammableState* s = instance->flammableState;
    // A catching object passes this test, but Catch then leaves it as it is, so only an unlit one
    // really changes.
    if (s->state != FLAME_UNLIT && s->state != FLAME_CATCHING) return;
    const auto* payload = reinterpret_cast<const PointSourcePayload*>(
        PHYSOB_Payload(instance, kMsgFireInReach, data, sizeof(PointSourcePayload)));
    if (!payload) return;
    const FlammableState* sender = StateOf(PHYSOB_PayloadInstance(payload->source.Raw()));
    if (!sender) return;
    // The payload's value is the radius the sender broadcast in Burn, so the two spheres have to
    // touch: radii of 100 and 150 reach across a distance of up to 250.
    if (Distance(instance->position, payload->point) > s->radius + payload->value) return;
    if (TakesFireFrom(s->flags, sender->flags)) Catch(instance);
}

void Restore(Instance* instance, uint32_t data) {
    const uint8_t* saved = PHYSOB_RestorePayload(instance, data, kFlameSaveSize);
    if (!saved) return;
    int32_t group;
    float fuel;
    memcpy(&group, saved, 4);
    memcpy(&fuel, saved + 4, 4);
    FlammableState* s = instance->flammableState;
    // Group 1 is the burning group, which needs its fire effect started again. The other groups
    // below only set the state and post no event.
    if (group == 1) {
        if (s->state == FLAME_UNLIT)
            PHYSOB_FlameStart(instance);
        else if (s->state == FLAME_CATCHING || s->state == FLAME_GOING_OUT) {
            PHYSOB_FlameStart(instance);
            Go(instance, FLAME_BURNING);
        }
    } else {
        // Groups are coarser than states, so detail is lost: an object saved in state 4 has group
        // 2 and comes back as FLAME_BURNT_OUT. An unknown group counts as unlit.
        Go(instance, group == 2 ? FLAME_BURNT_OUT : group == 3 ? FLAME_FINISHED : FLAME_UNLIT);
    }
    s->fuelLeft = fuel;
}

// The burning step of states 2 to 4.
void Burn(Instance* instance, float t) {
    FlammableState* s = instance->flammableState;
    const float f = PHYSOB_ConsumeFuel(s, t);
    // The timer grows by damageRate each second, so it reaches damageRate about once a second
    // whatever the rate. With a rate of 5 the hit deals 5 plus any overshoot, which the saved
    // amount carries before the timer is cleared.
    if (s->damageTimer >= s->damageRate) {
        const float amount = s->damageTimer;
        s->damageTimer = 0.0f;
        // With a damage rate of 0 the test above passes on every step, and this keeps it from
        // sending empty hits.
        if (amount > 0.0f)
            PHYSOB_AreaHit(instance, amount, 0, 0, uint16_t(s->radius), 0, 0, 0, 0, nullptr, 0, kFireHitKind, 0.0f,
                           -1.0f);
    }
    if (f <= 0.0f) {
        PHYSOB_FlameOut(instance);
        // An empty fire takes two steps to die: the first moves it to FLAME_GOING_OUT, the next
        // finds the fuel still at 0 and moves it to FLAME_SMOULDERING.
        Go(instance, s->state == FLAME_GOING_OUT ? FLAME_SMOULDERING : FLAME_GOING_OUT);
    }
    if (s->spreadTimer > s->spreadInterval) {
        // Keeps the remainder for the next interval. At most one broadcast goes out in a step,
        // however far the timer has run.
        s->spreadTimer -= s->spreadInterval;
        if (s->spreadInterval < kMinimumSpreadInterval) s->spreadInterval = kMinimumSpreadInterval;
        MSG_Broadcast<kMsgFireInReach>(instance, kFlammableCategory, MSG_PushPointSource(instance->position, instance, s->radius));
    }
}

}  // namespace

// Does nothing if a fire state already exists, so a repeated call keeps the running fire. The new
// state is all zeros until PHYSOB_ConfigureFlammable fills it.
void PHYSOB_CreateFlammableState(Instance* instance) {
    if ((instance->flags & INSTANCE_FLAG_DEINIT) || instance->flammableState) return;
    auto* state = static_cast<FlammableState*>(MEM_Alloc(sizeof(FlammableState)));
    if (!state) return;
    memset(state, 0, sizeof *state);
    // The flag goes on the object, not the instance, and PHYSOB_FreeFlammableState leaves it set.
    instance->object->flags2 |= kObjectFlammable;
    instance->flammableState = state;
}

void PHYSOB_FreeFlammableState(Instance* instance) {
    if (!instance->flammableState) return;
    MEM_Free(instance->flammableState);
    instance->flammableState = nullptr;
}

// Also works as a full reset: fuel is refilled, the timers cleared and the state returned to
// unlit, whatever the fire was doing before.
void PHYSOB_ConfigureFlammable(Instance* instance, const FlammableConfig* config) {
    FlammableState* s = StateOf(instance);
    if (!s || !config) return;
    s->flags = config->flags;
    s->fuel = config->fuel;
    s->burnRate = config->burnRate;
    s->spreadInterval = config->spreadInterval;
    s->lowThreshold = config->lowThreshold;
    s->damageRate = config->damageRate;
    s->radius = config->radius;
    s->fuelLeft = s->fuel;
    s->burnTime = s->spreadTimer = s->damageTimer = 0.0f;
    s->state = FLAME_UNLIT;
    // Starts in FLAME_CATCHING, not FLAME_BURNING, so the first update starts the effect and picks
    // the state that suits the fuel.
    if (config->flags & kFlameLitAtStart) Go(instance, FLAME_CATCHING);
}

// Takes t seconds of fuel and returns what is left, never taking it below 0. With 10 left and a
// burn rate of 2, half a second uses 1 and returns 9. Once the fuel is gone, the burn and spread
// timers stand still.
float PHYSOB_ConsumeFuel(FlammableState* s, float t) {
    const float use = t * s->burnRate;
    if (use < s->fuelLeft) {
        s->fuelLeft -= use;
        s->burnTime += t;
        s->spreadTimer += t;
    } else if (s->fuelLeft > 0.0f) {
        s->fuelLeft = 0.0f;
        s->burnTime += t;
        s->spreadTimer += t;
    }
    // Runs even without fuel, unlike the other two timers.
    s->damageTimer += t * s->damageRate;
    return s->fuelLeft;
}

bool PHYSOB_IsFuelLow(const FlammableState* s) {
    return s->fuelLeft <= s->lowThreshold;
}

void PHYSOB_UpdateFlammable(Instance* instance, GameTracker* tracker) {
    FlammableState* s = StateOf(instance);
    if (!s) return;
    // Milliseconds to seconds; a null tracker falls back to the global one.
    const float t = float((tracker ? tracker : &g_gameTracker)->frameTimeMs) * 0.001f;
    switch (s->state) {
        case FLAME_CATCHING: {
            // Catching lasts a single update, charged at half its time. Each branch below leaves
            // the state, according to the fuel that remains.
            const float f = PHYSOB_ConsumeFuel(s, t * 0.5f);
            if (f <= 0.0f) {
                PHYSOB_FlameOut(instance);
                if (s->fuelLeft > 0.0f) s->fuelLeft = 0.0f;
                Go(instance, FLAME_GOING_OUT);
            } else if (PHYSOB_IsFuelLow(s)) {
                PHYSOB_FlameStart(instance);
                PHYSOB_FlameLow(instance);
                ClampToThreshold(s);
                Go(instance, FLAME_LOW);
            } else {
                PHYSOB_FlameStart(instance);
                Go(instance, FLAME_BURNING);
            }
            return;
        }
        case FLAME_BURNING:
        case FLAME_GOING_OUT:
            // A fire that falls to the threshold turns low and still burns in the same update.
            if (PHYSOB_IsFuelLow(s)) {
                PHYSOB_FlameLow(instance);
                if (s->state == FLAME_BURNING) Go(instance, FLAME_LOW);
            }
            Burn(instance, t);
            return;
        case FLAME_LOW:
            Burn(instance, t);
            return;
        case FLAME_SMOULDERING:
            PHYSOB_FlameStop(instance);
            Go(instance, FLAME_BURNT_OUT);
            return;
        case FLAME_DOUSED:
            Go(instance, FLAME_FINISHED);
            return;
        default:
            return;
    }
}

// Applies a numbered flame event to the current state. Pairs of state and number without a branch
// are ignored, and FLAME_FINISHED takes no event at all.
void PHYSOB_FlameEvent(Instance* instance, int32_t n) {
    FlammableState* s = StateOf(instance);
    if (!s) return;
    switch (s->state) {
        case FLAME_UNLIT:
            if (n == 0)
                Go(instance, FLAME_CATCHING);
            else if (n == 1)
                PHYSOB_FlameStart(instance);
            else if (n == 7)
                Post(instance, kFlameEventDoused);
            return;
        case FLAME_CATCHING:
            if (n == 1 || n == 2) {
                PHYSOB_FlameStart(instance);
                Go(instance, FLAME_BURNING);
            } else if (n == 3) {
                PHYSOB_FlameStart(instance);
                PHYSOB_FlameLow(instance);
                ClampToThreshold(s);
                Go(instance, FLAME_LOW);
            } else if (n == 5) {
                PHYSOB_FlameOut(instance);
                // Emptying the fuel makes the next update carry on to FLAME_SMOULDERING. The same
                // event on a burning or low fire leaves its fuel, so that one goes on burning in
                // FLAME_GOING_OUT.
                s->fuelLeft = 0.0f;
                Go(instance, FLAME_GOING_OUT);
            } else if (n == 7) {
                PHYSOB_FlameDoused(instance);
                Go(instance, FLAME_DOUSED);
            } else if (n == 9) {
                PHYSOB_FlameStop(instance);
                Go(instance, FLAME_UNLIT);
            }
            return;
        case FLAME_BURNING:
        case FLAME_LOW:
            if (n == 3) {
                // The fuel is not cut to the threshold here, as it is when event 3 meets a
                // catching object.
                PHYSOB_FlameLow(instance);
                Go(instance, FLAME_LOW);
            } else if (n == 5) {
                PHYSOB_FlameOut(instance);
                Go(instance, FLAME_GOING_OUT);
            } else if (n == 7) {
                PHYSOB_FlameDoused(instance);
                Go(instance, FLAME_DOUSED);
            } else if (n == 9) {
                PHYSOB_FlameStop(instance);
                Go(instance, FLAME_UNLIT);
            }
            return;
        case FLAME_GOING_OUT:
            if (n == 0 || n == 1) {
                PHYSOB_FlameStart(instance);
                Go(instance, FLAME_BURNING);
            } else if (n == 3) {
                PHYSOB_FlameLow(instance);
            } else if (n == 5) {
                PHYSOB_FlameOut(instance);
                Go(instance, FLAME_SMOULDERING);
            } else if (n == 6) {
                PHYSOB_FlameStop(instance);
                Go(instance, FLAME_BURNT_OUT);
            } else if (n == 7) {
                PHYSOB_FlameDoused(instance);
                Go(instance, FLAME_SMOULDERING);
            } else if (n == 8) {
                Go(instance, FLAME_BURNT_OUT);
            } else if (n == 9) {
                PHYSOB_FlameStop(instance);
                Go(instance, FLAME_SMOULDERING);
            }
            return;
        case FLAME_SMOULDERING:
            if (n == 0) {
                Go(instance, FLAME_CATCHING);
            } else if (n == 5) {
                PHYSOB_FlameOut(instance);
                Go(instance, FLAME_BURNT_OUT);
            } else if (n == 6 || n == 9) {
                PHYSOB_FlameStop(instance);
                Go(instance, FLAME_BURNT_OUT);
            } else if (n == 7 || n == 8) {
                PHYSOB_FlameDoused(instance);
                Go(instance, FLAME_FINISHED);
            }
            return;
        case FLAME_BURNT_OUT:
            if (n == 0) {
                Go(instance, FLAME_CATCHING);
            } else if (n == 7 || n == 8) {
                PHYSOB_FlameDoused(instance);
                Go(instance, FLAME_FINISHED);
            }
            return;
        case FLAME_DOUSED:
            if (n == 8) {
                Go(instance, FLAME_FINISHED);
            } else if (n == 9) {
                PHYSOB_FlameStop(instance);
                Go(instance, FLAME_FINISHED);
            }
            return;
        default:
            return;
    }
}

// Set-fire and fire-in-reach messages are used up and give null. The restore message is returned
// even after use, and so is everything when the instance has no fire state.
MessagePair* PHYSOB_FlammableMessage(Instance* instance, MessagePair* message) {
    if (!StateOf(instance)) return message;
    switch (message->code) {
        case kMsgRestoreState:
            Restore(instance, message->data);
            return message;
        case kMsgSetFire: {
            // The sign chooses the action: positive lights, negative douses, zero puts out.
            const int32_t n = int32_t(message->data);
            if (n > 0) {
                Catch(instance);
                // The event meets the state Catch has just left. For 7 on an unlit object, Catch
                // gives FLAME_CATCHING and the event then douses it to FLAME_DOUSED.
                if (n > 1) PHYSOB_FlameEvent(instance, n);
            } else if (n < 0) {
                Douse(instance);
            } else {
                PutOut(instance);
            }
            return nullptr;
        }
        case kMsgFireInReach:
            FireInReach(instance, message->data);
            return nullptr;
        default:
            return message;
    }
}

uint64_t PHYSOB_FlammableQuery(Instance* instance, uint32_t code) {
    const FlammableState* s = StateOf(instance);
    // Without a fire state even query 152, the opposite of 164, answers 0.
    if (!s) return 0;
    switch (code) {
        case kQueryKind:
            return PHYSOB_DefaultQuery(instance, kQueryKind) | kFlammableCategory;
        case kQuerySavedData: {
            // One static buffer serves all instances, so a result should be used before the next
            // saved-data query.
            static SaveRecordBuffer buffer;
            uint8_t* block = SAVE_GetRecordBuffer(&buffer, kFlameSaveSize);
            const int32_t group = PHYSOB_FlameSaveGroup(s->state);
            // The fire's eight bytes start 16 into the block; Restore reads them from the start of
            // its payload.
            memcpy(block + 16, &group, 4);
            memcpy(block + 20, &s->fuelLeft, 4);
            return MSG_Word(block);
        }
        case 43:
            return s->state == FLAME_CATCHING || s->state == FLAME_DOUSED ? 1 : 0;
        case kQueryWantsRecord:
            return 1;
        case 152:
            return PHYSOB_IsBurning(instance) ? 0 : 1;
        case 163:
            // Returns the flag bit itself, not 1.
            return instance->object->flags2 & kObjectFlammable;
        case 164:
            return PHYSOB_IsBurning(instance) ? 1 : 0;
        default:
            return 0;
    }
}

int32_t PHYSOB_FlameSaveGroup(int32_t state) {
    // Indexed by state number, so a change to the order of the states must be matched here. A
    // state outside 0 to 8 saves as group 0.
    static constexpr int32_t kGroups[9] = {0, 0, 1, 1, 2, 2, 2, 3, 3};
    return state >= 0 && state < 9 ? kGroups[state] : 0;
}

bool PHYSOB_IsFlameIdle(const Instance* instance) {
    const FlammableState* s = StateOf(instance);
    // Catching counts as idle because the fire effect starts only on leaving that state.
    return s && (s->state == FLAME_UNLIT || s->state == FLAME_CATCHING);
}

bool PHYSOB_IsBurning(const Instance* instance) {
    const FlammableState* s = StateOf(instance);
    // A range test, which relies on FLAME_LOW staying between these two in the state order.
    return s && s->state >= FLAME_BURNING && s->state <= FLAME_GOING_OUT;
}

void PHYSOB_FlameStart(Instance* instance) {
    // An instance with an animSetPlayer gets the event but no segment fire.
    if (!instance->animSetPlayer) {
        const ObjectModel* model = OBJECT_GetModel(instance->object, instance->model);
        // The third argument is the last segment's index: 4 for a model of 5 segments, and 0 when
        // there is no model or it has no segments.
        FX_StartSegmentFire(instance, 0, model && model->segmentCount > 0 ? model->segmentCount - 1 : 0, -1);
    }
    Post(instance, kFlameEventStarts);
}

// Leaves the fire effect running, unlike the three helpers below, which kill it and differ only in
// the event they post.
void PHYSOB_FlameLow(Instance* instance) {
    Post(instance, kFlameEventLow);
}

void PHYSOB_FlameOut(Instance* instance) {
    FX_KillFire(instance);
    Post(instance, kFlameEventOut);
}

void PHYSOB_FlameStop(Instance* instance) {
    FX_KillFire(instance);
    Post(instance, kFlameEventStopped);
}

void PHYSOB_FlameDoused(Instance* instance) {
    FX_KillFire(instance);
    Post(instance, kFlameEventDoused);
}

void PHYSOB_CheckFlammableConfig(const SectionBounds& bounds, const FlammableConfig* config) {
    const FlammableConfig* fire = bounds.Record(config, "fire config", true);
    if (!fire) return;
    const float values[6] = {fire->fuel, fire->burnRate, fire->spreadInterval, fire->lowThreshold,
                             fire->damageRate, fire->radius};
    // Written as a negated range so that NaN, which fails both comparisons, is rejected along with
    // negative and infinite values. Zero passes.
    for (float v : values)
        if (!(v >= 0.0f && v <= 3.0e38f)) bounds.Fail("fire config", "holds a number that is not finite and positive");
}
