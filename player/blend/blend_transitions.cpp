/*
 * Picks the player's next animation blend state from the list of transitions held by the current
 * record. Update runs in a fixed order: inputs become button bytes and condition bits, the
 * movement direction is classified, and the first transition whose tests all pass is chosen. A
 * change of state goes through TakeTransition, which applies the target record, switches the anim
 * graph or posts a request for another local state. With no match, the end of the animation
 * finishes the blend-in, lets a loop run on or falls back to the default record. The conditions
 * and latchedConditions words carry input between updates, and TakeTransition zeroes
 * timeInTransition, which holds Update off until time has advanced.
 */
#include <cmath>

#include "anim/anim_component.h"
#include "anim/anim_object_data.h"
#include "anim/anim_section.h"
#include "core/math/angles.h"
#include "fx/weather.h"
#include "player/equipment/equipment.h"
#include "player/markup_hang_geometry.h"
#include "player/markup_slots.h"
#include "player/motion/control_modes.h"
#include "player/player.h"
#include "player/player_input.h"
#include "player/player_machine.h"
#include "player/player_probes.h"
#include "player/player_utility.h"
#include "player/targets/target_lists.h"
#include "player/world/wall_probe.h"
#include "player/player_object.h"
#include "player/player_tuning.h"
#include "player/blend/interpo_blend.h"
#include "player/blend/state_pair_table.h"
#include "player/hud_queries.h"
#include "player/player_anim.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/markup/markup.h"
#include "world/messages/message_catalogue.h"
#include "player/player_messages.h"

namespace {

// Positions that strict matching refuses when a pattern names them.
constexpr uint32_t kStrictButtons = 0x1c02f;

// Whether the section's current anim-graph position lets the animation end:
// without a section, or once its leading layer has stopped blending and
// either loops (any loop point may end it) or has played to its end.
bool AnimationMayEnd(const AnimSection* section) {
    if (!section) return true;
    const AnimLayer* layer = section->layerCount > 0 ? &section->layers[0] : nullptr;
    if (!layer || !layer->anim) return true;
    if (layer->IsBlending()) return false;
    return (layer->flags & kLayerLoop) || (layer->eventFlags & kLayerEventHold);
}

// A missing section or one with no layers counts as not blending, whereas AnimationMayEnd treats
// both as free to end.
bool LayerBlending(const AnimSection* section) {
    return section && section->layerCount > 0 && section->layers[0].IsBlending();
}

}  // namespace

// The bit goes into both words because Update masks conditions down to what the current list asks
// about. While the current record's animation is 0 or less, the latched copy survives that masking
// and can still serve a later record.
void InterpoBlend::RequestTransition(int32_t variant) {
    requestedVariant = variant;
    conditions |= kCondRequest;
    latchedConditions |= kCondRequest;
}

// Each non-zero pattern byte must share at least one bit with the state byte at its position; zero
// means the position does not matter. An all-zero pattern therefore matches, which is why Update
// asks PatternHasButtons first.
bool InterpoBlend::MatchButtons(const uint8_t* state, const uint8_t* pattern, bool strict) {
    for (int32_t i = 0; i < kBlendButtonCount; ++i) {
        const uint8_t p = pattern[i];
        if (p == 0) continue;
        // The mask covers positions 0 to 3, 5 and 14 to 16. Under strict matching a pattern naming
        // one of these fails even if the button is in the wanted state.
        if (strict && (kStrictButtons >> i) & 1) return false;
        if (!(p & state[i])) return false;
    }
    return true;
}

bool InterpoBlend::PatternHasButtons(const uint8_t* pattern) {
    for (int32_t i = 0; i < kBlendButtonCount; ++i)
        if (pattern[i]) return true;
    return false;
}

// The pressed edge appears only on a change from a known up state, so a button first seen while
// down gives no edge. The whole byte is rewritten, so the next press call drops the edge, and any
// stale mark goes with it.
void InterpoBlend::PressButton(int32_t position) {
    uint8_t& b = buttons[position];
    if (b & (kButtonDown | kButtonUndetermined)) {
        b = kButtonDown;
    } else {
        b = kButtonDown | kButtonPressed;
        edgeTimer = 0.0f;
    }
}

// Mirror of PressButton: the released edge needs a known down state before it. Both edges restart
// the one edgeTimer, so it measures time since the latest edge on any button.
void InterpoBlend::ReleaseButton(int32_t position) {
    uint8_t& b = buttons[position];
    if (b & (kButtonUp | kButtonUndetermined)) {
        b = kButtonUp;
    } else {
        b = kButtonUp | kButtonReleased;
        edgeTimer = 0.0f;
    }
}

// Reduces the directions the transitions ask about to those that hold now. The speed band filters
// first, then the first arc containing the angle strips the other sector bits. It reads
// directionBits from the previous update, so the caller must store the result only after the call.
uint32_t InterpoBlend::ClassifyDirection(uint32_t mask) const {
    uint32_t result;
    switch (speedBand) {
        case 1:
            result = mask & kDirAlways;
            break;
        case 2:
            // A band narrows the mask only when some transition names it; otherwise the mask goes
            // on whole to the arc tests.
            result = (mask & kDirBand2) ? mask & 0xf4000000u : mask;
            break;
        case 3:
            result = (mask & kDirBand3) ? mask & 0xf2000000u : mask;
            break;
        case 4:
            result = (mask & kDirBand4) ? mask & 0xf1000000u : mask;
            break;
        default:
            result = mask;
            break;
    }
    float b[4];
    if (current) {
        for (int32_t i = 0; i < 4; ++i) b[i] = float(current->sectors[i]) * kMathRadiansPerDegree;
    } else {
        b[0] = 30.0f * kMathRadiansPerDegree;
        b[1] = 100.0f * kMathRadiansPerDegree;
        b[2] = 260.0f * kMathRadiansPerDegree;
        b[3] = 330.0f * kMathRadiansPerDegree;
    }
    float first[2] = {0.0f, kMathPi};
    float second[2] = {kMathPi, 0.0f};
    const float w = g_playerTuningBlock.Get(kTuningSectorWidening) * kMathRadiansPerDegree;
    // The sector held last time is widened by w at both ends, so an angle hovering on a border
    // does not flip between sectors. With the default arcs and a widening of 10 degrees, a held
    // back sector grows from 100..260 to 90..270.
    if (directionBits & kDirBack) {
        b[1] -= w;
        b[2] += w;
    }
    if (directionBits & kDirFront) {
        b[3] -= w;
        b[0] += w;
    }
    if (directionBits & kDirFirstHalf) {
        first[0] = -w;
        first[1] = kMathPi + w;
    }
    if (directionBits & kDirSecondHalf) {
        second[0] = kMathPi - w;
        second[1] = w;
    }
    // Only the arcs the mask asks about are wrapped: the wrap is costly and
    // this runs every frame.
    const float a = mirrored ? -relativeAngle : relativeAngle;
    const auto in = [a](float from, float to) {
        return MATH_IsAngleInArc(MATH_WrapAnglePi(from), MATH_WrapAnglePi(to), a);
    };
    // Order sets the priority where arcs overlap. With the default arcs, 120 degrees lies in both
    // the back arc and the first half, and back wins if the mask asks for it.
    if ((mask & kDirBack) && in(b[1], b[2])) return result & 0x8f000000u;
    if ((mask & kDirFront) && in(b[3], b[0])) return result & 0x4f000000u;
    if ((mask & kDirFirstHalf) && in(first[0], first[1])) return result & 0x2f000000u;
    if ((mask & kDirSecondHalf) && in(second[0], second[1])) return result & 0x1f000000u;
    return result;
}

// Gives the number that rangeMin and rangeMax are compared with; rangeKind selects the source.
// Missing sections, links and unknown kinds read as 0, which a range including 0 will accept.
float InterpoBlend::RangeValue(const BlendTransition* t) const {
    switch (t->rangeKind) {
        case 1: {
            const AnimSection* section = Section();
            return section ? section->GetCurrentTime() * 0.01f : 0.0f;
        }
        case 2:
            // Time since the last button edge, which lets a transition demand a recent press or a
            // minimum delay after one.
            return edgeTimer;
        case 3:
            // Drop so far: the height where the fall began minus the present height, so it grows
            // as the player descends.
            return gPlayer->fallStartHeight - (instance ? instance->position.z : 0.0f);
        case 4: {
            const MarkupLink* link = static_cast<const MarkupLink*>(markupTarget);
            if (!link) return 0.0f;
            // True when the link's top is no higher than the player's position plus the tuned
            // player height. It splits each link kind below into two codes.
            const bool within = MARKUP_GetLinkTopHeight(link) <=
                                (instance ? instance->position.z : 0.0f) + g_playerTuningBlock.Get(kTuningPlayerHeight);
            switch (link->flags & 0xcffc0000u) {
                case 0x400000u:
                    return within ? 4.0f : 3.0f;
                case 0x4000000u:
                    return within ? 0.0f : 1.0f;
                case 0x8000000u:
                    return within ? 5.0f : 2.0f;
                default:
                    return 0.0f;
            }
        }
        case 5:
            return float(requestedVariant);
        case 6:
            return float(obstacleStance);
        case 7:
            // Results 2 and 6 are reported as 1 when the data they depend on is absent: 2 needs a
            // target, 6 needs both a target and a record.
            if ((!obstacleHasTarget && obstacleResult == 2) ||
                (obstacleResult == 6 && (!obstacleHasTarget || !obstacleRecord)))
                return 1.0f;
            return float(obstacleResult);
        case 8:
            return float(waterDepthClass);
        case 9:
            return float(rangeValue9);
        case 10:
            return float(gPlayer->jumpKind);
        case 11:
            return float(transitionCount);
        case 12:
            return float(g_weather.snowLevel);
        case 13:
            return float(g_weather.rainLevel);
        case 14:
            return float(g_weather.windLevel);
        default:
            return 0.0f;
    }
}

// Both ends are inclusive, and a maximum below the minimum means no upper limit. With min 2 and
// max 0, a value of 5 passes and 1 fails; with min 2 and max 4, 5 fails.
bool InterpoBlend::RangeAccepts(const BlendTransition* t) const {
    if (t->rangeKind == 0) return true;
    const float v = RangeValue(t);
    if (v < t->rangeMin) return false;
    if (v <= t->rangeMax) return true;
    return t->rangeMax < t->rangeMin;
}

// Returns true only when it resets the blend or takes a transition to something other than the
// current record. Self-transitions, deferred ones, the end of a blend-in and the default fallback
// all return false.
bool InterpoBlend::Update() {
    if (!active) return false;
    if (!enabled) {
        Reset(true);
        return true;
    }
    // A transition just taken has zero time, so neither inputs nor matches are processed until
    // that time moves on.
    if (timeInTransition == 0.0f || !current) return false;

    uint32_t c = latchedConditions | conditions;
    uint32_t transitionMask = 0, conditionMask = 0;
    const Ptr32<BlendTransition>* list = current->Transitions();
    // The list ends at a null entry. The unions gathered here limit direction classification and
    // condition bits to what some transition can use.
    for (int32_t i = 0; list[i]; ++i) {
        transitionMask |= list[i]->directionMask;
        conditionMask |= list[i]->conditions;
    }
    const int32_t side = PLAYER_GetHeldItemHand();

    // Buttons and the bits they carry, in this order.
    auto drive = [&](int32_t position, bool down, uint32_t bit) {
        if (down) {
            PressButton(position);
            c |= bit;
        } else {
            ReleaseButton(position);
            c &= ~bit;
        }
    };
    // A bit that only a fresh press sets; the release clears it.
    auto driveEdge = [&](int32_t position, bool down, uint32_t bit) {
        if (down) {
            PressButton(position);
            if (buttons[position] & kButtonPressed) c |= bit;
        } else {
            ReleaseButton(position);
            c &= ~bit;
        }
    };
    drive(5, PLAYER_IsWeaponBusy(), kCondWeaponBusy);
    drive(17, PLAYER_IsArmedWeaponOut(), 0);
    drive(18, PLAYER_TestControlFlag2(), 0);
    // While a target is locked the weapon switch drives button 16, unless
    // the special aiming mode holds it.
    const bool locked = PLAYER_TestControlFlag21();
    const bool specialAiming = gPlayer && (gPlayer->controlFlags & PLAYERCTRL_AIMING);
    driveEdge(16, locked ? PLAYER_IsActionDown(189) && !specialAiming : PLAYER_IsActionDown(26), kCondButton16New);
    drive(3, PLAYER_IsActionDown(108), kCondAction108);
    drive(4, !PLAYER_IsHeadroomClear(instance), kCondHeadroomBlocked);
    drive(1, PLAYER_IsActionDown(98), kCondAction98);
    driveEdge(0, PLAYER_IsActionDown(83), kCondButton0New);
    driveEdge(2, PLAYER_IsActionDown(112), kCondButton2New);
    if (PLAYER_IsActionDown(134))
        c |= kCondAction134;
    else
        c &= ~kCondAction134;
    drive(14, PLAYER_IsActionDown(136), 0);
    drive(15, PLAYER_IsActionDown(135), 0);
    drive(12, flagByte, kCondFlagByte);
    // A countdown of 2 holds button 10 down for two updates. The first update after that stops the
    // upper animation if one is playing, and the obstacle stance returns to 0, which range kind 6
    // then reads.
    if (holdCountdown > 0) {
        PressButton(10);
        c |= kCondHoldCountdown;
        --holdCountdown;
    } else if (upperAnimPlaying) {
        PLAYER_PlayAnim(instance, -1, -1, -1, -1, 1, 0);
        obstacleTimer = 0.0f;
        obstacleStance = 0;
        upperAnimPlaying = false;
        ReleaseButton(10);
    } else {
        ReleaseButton(10);
        c &= ~kCondHoldCountdown;
        obstacleStance = 0;
        obstacleTimer = 0.0f;
    }
    // Set in conditions rather than c, so neither conditionMask nor the strict filter can remove
    // it.
    if (AnimationMayEnd(Section())) conditions |= kCondAnimMayEnd;
    drive(13, gPlayer->contactFlags & 0x40000, kCondInWater);

    // Whatever no source refreshed is up; every byte is then marked stale
    // until its source speaks again.
    for (uint8_t& b : buttons) {
        // This must follow the drivers, whose writes clear the stale mark. A position that nobody
        // has written since the last update, such as 6 if left alone, is released here.
        if (b & kButtonStale) ReleaseButton(int32_t(&b - buttons));
        b |= kButtonStale;
    }
    // Advanced after the edges are read, so an edge from this update already shows one step of
    // time when the ranges are tested.
    edgeTimer += g_gameTracker.timeMult;

    c &= conditionMask;
    // Latched before the strict filter below, so a bit refused during a strict phase can still
    // count once that phase ends. With an animation of 0 or less the bits accumulate, even those
    // this list does not ask about.
    latchedConditions = current->animation > 0 ? c : latchedConditions | c;

    bool strict = false;
    const uint32_t flags = current->flags;
    if (inTransition) {
        // A zero mask yields zero directionBits, so transitions that carry a direction mask then
        // fail the direction test. Those without one, or matched by request, can still be taken.
        if (flags & kBlendInAnyDirection) transitionMask = 0;
        if (flags & kBlendInStrict) {
            // Keeps only bits that were already in conditions before this update's input, plus the
            // StrictKeep set; fresh input waits.
            c &= conditions | kCondStrictKeep;
            strict = true;
        }
    } else if (holdFlag) {
        if (flags & kBlendHoldAnyDirection) transitionMask = 0;
        if (flags & kBlendHoldStrict) {
            c &= conditions | kCondStrictKeep;
            strict = true;
        }
    }
    directionBits = ClassifyDirection(transitionMask);
    conditions = (conditions & kCondAnimMayEnd) | c;

    const int32_t variant = g_playerTuningBlock.Get(kTuningCostume);
    const BlendTransition* found = nullptr;
    int32_t position = -1;
    // The first match wins, so list order is priority.
    for (int32_t i = 0; list[i] && !found; ++i) {
        const BlendTransition* t = list[i].Get();
        const bool variantOk = t->variant == -1 || t->variant == variant;
        bool ok;
        // A requested transition skips the button, side and direction tests; only variant and
        // range decide. Range kind 5 reads requestedVariant, which lets one request choose among
        // several entries.
        if (((t->conditions & kCondRequest) && (conditions & kCondRequest)) ||
            ((t->conditions & kCondRequestAlt) && (conditions & kCondRequestAlt))) {
            ok = variantOk && RangeAccepts(t);
        } else {
            // Bits in the exact mask must agree both ways: one that is set but not named by the
            // transition also refuses it. If the transition names none of them but has a button
            // pattern, the pattern decides instead.
            bool exact = (t->conditions & kCondExactMask) == (conditions & kCondExactMask);
            if ((t->conditions & kCondExactMask) == 0 && PatternHasButtons(t->buttons))
                exact = MatchButtons(buttons, t->buttons, strict);
            const uint32_t required = t->conditions & kCondRequiredMask;
            ok = exact && (conditions & required) == required && variantOk && RangeAccepts(t);
            if (ok && (t->conditions & kTransSideRule)) {
                int32_t s = side;
                // A mirrored pose swaps the hands, so 1 becomes 2 and 2 becomes 1. Hand 0 passes
                // only when the transition names neither side.
                if (mirrored && (s == 1 || s == 2)) s = 3 - s;
                if (s == 1)
                    ok = t->conditions & kTransSide1;
                else if (s == 2)
                    ok = t->conditions & kTransSide2;
                else if (s == 0)
                    ok = !(t->conditions & (kTransSide1 | kTransSide2));
            }
            if (ok && t->directionMask) {
                const uint32_t m = t->directionMask;
                const uint32_t r = directionBits & m;
                // A mask naming both sectors and bands needs a hit in each; one naming a single
                // kind needs a hit in that kind alone. The always bit passes by itself.
                ok = (r & kDirAlways) || ((r & kDirSectorBits) && !(m & kDirBandBits)) ||
                     ((r & kDirBandBits) && !(m & kDirSectorBits)) || ((r & kDirSectorBits) && (r & kDirBandBits));
            }
        }
        if (ok) {
            found = t;
            position = i;
        }
    }

    if (found) {
        // The match is only noted, and lower entries are not tried. The search runs afresh on the
        // next update, so it is taken only if it still matches once the animation may end.
        if ((found->conditions & kTransDeferred) && !(conditions & kCondAnimMayEnd)) {
            deferred = found;
            return false;
        }
        const BlendRecord* target = nullptr;
        if (found->index >= 0)
            target = instance ? RecordAt(found->index) : nullptr;
        else if (found->animGraphState >= 0 && found->animGraphState == animGraphState)
            target = current;
        if (target != current) {
            // Leaving now bypasses EndBlendIn, so the look requests it would have applied are
            // applied here, provided the layer has finished blending.
            if (inTransition && !LayerBlending(Section())) ApplyLookRequests();
            if (current->animation > 0) latchedConditions = 0;
            transitionIndex = int16_t(position);
            TakeTransition(found);
            return true;
        }
        // A transition to the current record does not restart it but raises the count that range
        // kind 11 reads: by two when it first becomes pending, by one on each repeat.
        ++transitionCount;
        if (found == pending) {
            if (!(conditions & kCondAnimMayEnd)) return false;
            EndWaitingTurn();
        } else {
            pending = found;
            ++transitionCount;
            setChanged = false;
        }
        conditions &= kCondHonoured;
        ForgetRequest();
        return false;
    }

    if (!(conditions & kCondAnimMayEnd)) return false;
    // During a blend-in, the end condition finishes that phase, not the state.
    if (inTransition) {
        EndBlendIn();
        return false;
    }
    const AnimSection* section = Section();
    const AnimEntry* entry = section ? ANIM_GetAnimEntry(instance, section->GetAnimId()) : nullptr;
    if (entry && entry->playMode == ANIM_PLAY_LOOP && current->animation >= 0) {
        // A looping state carries on. If no turn was waiting, pending is dropped, so a later
        // self-transition counts as new.
        if (!EndWaitingTurn()) pending = nullptr;
        conditions &= kCondHonoured;
        ForgetRequest();
        return false;
    }
    pending = nullptr;
    if (current->flags & kBlendNoFallback) return false;
    DefaultFallback();
    return false;
}

// Moves the current record from its blend-in phase to its hold phase, switching from the
// during-blend turn flag to the after-blend one.
void InterpoBlend::EndBlendIn() {
    inTransition = false;
    framesSince = 1;
    timeSince = 0.0f;
    PLAYER_SetBlendCurve(instance, !(current->flags & kBlendNoBlendCurve));
    useRecordTurn = current->flags & kBlendTurnAfterBlend;
    ApplyTurnMode();
    ApplyLookRequests();
    if (current && (current->flags & kBlendClearMirror)) mirrored = false;
}

// Fires once per waiting turn: the mode goes from 1 to 16, which fails the test until something
// sets 1 again. The result tells Update whether there was a turn to end.
bool InterpoBlend::EndWaitingTurn() {
    if (turnMode != 1 || !(current->flags & kBlendTurnAfterBlend)) return false;
    turnMode = 16;
    ApplyTurnMode();
    return true;
}

// Records with an animation of 0 or less keep the latched bits and the request, so a later record
// can still answer them.
void InterpoBlend::ForgetRequest() {
    if (!current || current->animation <= 0) return;
    latchedConditions = 0;
    requestedVariant = -1;
    rangeValue9 = 720;
}

// Returns to defaultRecord while keeping the present heading. The turn flag is read after
// ApplyRecord, so it comes from whatever record is current by then.
void InterpoBlend::DefaultFallback() {
    SetTurn(instance ? instance->rotation.z : 0.0f, 1, false);
    inTransition = true;
    ApplyRecord(defaultRecord, true);
    useRecordTurn = current && (current->flags & kBlendTurnDuringBlend);
    ApplyTurnMode();
    // The end of the old animation must not count as the end of the new one.
    latchedConditions &= ~kCondAnimMayEnd;
}

// Commits to a transition; null only clears pending, deferred, the index and the requested
// variant. Mirroring is settled before the record or graph state is applied, since ChangeState is
// given the mirrored flag.
void InterpoBlend::TakeTransition(const BlendTransition* t) {
    // Copied first because it is compared at the end with the count left by the calls below.
    uint32_t n = transitionCount;
    pending = t;
    deferred = nullptr;
    if (t) {
        const BlendRecord* target = t->index >= 0 && instance ? RecordAt(t->index) : nullptr;
        const int16_t graphState = t->animGraphState;
        animGraphState = -1;
        inTransition = true;
        framesInTransition = 0;
        timeInTransition = 0.0f;
        rangeValue9 = 720;
        n = target == current ? n + 1 : 0;

        const int32_t side = PLAYER_GetHeldItemHand();
        // The pose is mirrored when the item is in the hand opposite to the named side: side 1
        // with hand 2 gives true. An empty value of 0 is set to the named hand, unmirrored. Naming
        // both sides or neither changes nothing.
        switch (t->conditions & (kTransSide1 | kTransSide2)) {
            case kTransSide1:
                mirrored = side == 2;
                if (side == 0) PLAYER_SetHeldItemHand(1);
                break;
            case kTransSide2:
                mirrored = side == 1;
                if (side == 0) PLAYER_SetHeldItemHand(2);
                break;
            default:
                break;
        }
        if (t->conditions & kTransFlipMirror) mirrored = !mirrored;

        bool stop = false;
        if (target) {
            // Comes after the side and flip rules, so it overrides them.
            if (target->flags & kBlendClearMirror) mirrored = false;
            useRecordTurn = target->flags & kBlendTurnDuringBlend;
            // A set that is neither current nor requested, and whose local state is not the base
            // one, is entered through a message. Nothing is applied here then; pending, stored
            // above, carries the choice over.
            if (target->set > 0 && target->set != currentSet && target->set != requestedSet &&
                PLAYER_StatePairLocalState(target->set) != BLEND_BaseLocalState()) {
                // The state's Enter starts the set and takes target from
                // pending.
                lastSet = target->set;
                PLAYER_Post<kMsgRequestLocal>(int32_t(PLAYER_StatePairLocalState(target->set)));
                setChanged = false;
                stop = true;
            }
        }
        if (!stop) {
            if (graphState < 0) {
                ApplyRecord(target, true);
                ApplyTurnMode();
            } else {
                animGraphState = graphState;
                // A graph state belongs to no set, so all three set fields are cleared.
                currentSet = requestedSet = lastSet = 0;
                if (AnimSection* section = Section()) section->ChangeState(graphState, mirrored);
            }
        }
    } else {
        transitionIndex = -1;
    }
    requestedVariant = -1;
    // Only ever raises the count. Repeating the current record from a count of 4 leaves at least
    // 5, even if applying the record lowered it.
    if (n > transitionCount) transitionCount = n;
}
