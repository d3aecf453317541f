/*
 * Walks the player's blend graph: it keeps one record current, moves between the sets that the
 * records belong to, and turns messages into the conditions and buttons that transitions are
 * matched against. SelectSetForState turns the machine's state pair into a set number, StartSet
 * chooses a record of that set, and ApplyRecord makes it current, plays its animation and, on a
 * change of set, asks the machine for the matching state. Step drives this each frame: it drops
 * out when the state has no set, lets Update try the transitions, and counts time only when Update
 * reports nothing. Activate must come before a first record, and Reset undoes it.
 */
#include "player/blend/interpo_blend.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "anim/anim_component.h"
#include "anim/anim_object_data.h"
#include "anim/anim_section.h"
#include "core/game_variables.h"
#include "core/math/angles.h"
#include "platform/host/host.h"
#include "player/equipment/equipment.h"
#include "player/markup_slots.h"
#include "player/player.h"
#include "player/player_input.h"
#include "player/player_machine.h"
#include "player/player_object.h"
#include "player/player_probes.h"
#include "player/player_utility.h"
#include "player/slow_motion.h"
#include "player/world/water_level.h"
#include "player/player_tuning.h"
#include "player/blend/state_pair_table.h"
#include "player/player_anim.h"
#include "player/player_menu_state.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/units/object_format.h"
#include "world/messages/message_catalogue.h"
#include "player/player_messages.h"

namespace {

// The last pair HasSetForState found; both -1 at load.
int32_t s_cachedLocal = -1;
int32_t s_cachedGlobal = -1;

float FrameTime() {
    return g_gameTracker.timeMult;
}

// Copies the hold state into the player's record. RequestHoldFlag writes it ahead of holdFlag
// itself, so the two can differ until the request is carried out.
void SetHoldByte(bool on) {
    if (gPlayer) gPlayer->transitionLatch = on ? 1 : 0;
}

// Posts the state request of a set's row when that row names a local state
// other than the current one.
bool RequestSetState(int32_t set) {
    const int32_t local = PLAYER_StatePairLocalState(set);
    // Nothing is posted when the machine's base state is already the row's state. Without this
    // test, a set started for the current state would ask the machine to enter that state again.
    if (local == BLEND_BaseLocalState()) return false;
    PLAYER_Post<kMsgRequestLocal>(int32_t(local));
    return true;
}

}  // namespace

// The record table is borrowed, not copied, so it has to outlive the controller. The default
// record is the first preferred record of set 0, and stays null if there is none.
InterpoBlend::InterpoBlend(Instance* owner, const Ptr32<BlendRecord>* recordArray, int32_t count)
    : instance(owner), records(recordArray), recordCount(count) {
    memset(buttons, kButtonUndetermined, sizeof buttons);
    for (int32_t i = 0; i < recordCount; ++i) {
        const BlendRecord* r = RecordAt(i);
        if (r && r->set == 0 && (r->flags & kBlendPreferred)) {
            defaultRecord = r;
            break;
        }
    }
}

// Null is returned for a missing table, an index outside 0 to recordCount - 1, or an empty slot in
// the table, so callers have to test the result even for an index in range.
const BlendRecord* InterpoBlend::RecordAt(int32_t index) const {
    if (!records || index < 0 || index >= recordCount) return nullptr;
    return records[index].Get();
}

AnimSection* InterpoBlend::Section() const {
    if (!instance || !instance->anim || instance->anim->count <= 0) return nullptr;
    return &instance->anim->sections[0];
}

int32_t InterpoBlend::IndexOf(const BlendRecord* record) const {
    if (!record) return -1;
    for (int32_t i = 0; i < recordCount; ++i)
        if (RecordAt(i) == record) return i;
    return -1;
}

// Compares against current, so it has to be called before current is overwritten; afterwards it
// would see no change and print nothing.
void InterpoBlend::NoteRecord(const BlendRecord* next) const {
    if (next == current) return;
    char line[128];
    snprintf(line, sizeof line, "Player blend: record %d -> %d (set %d, anim %d)\n", int(IndexOf(current)),
             int(IndexOf(next)), next ? int(next->set) : 0, next ? int(next->animation) : -1);
    HOST_DebugOutput(line);
}

void InterpoBlend::Activate() {
    if (active) return;
    active = enabled;
    if (!active) return;
    slopeIndex = -1;
    // Conditions that arrived before a first set are dropped, but those gathered while a set is
    // already noted are kept.
    if (currentSet == 0) conditions = latchedConditions = 0;
    memset(buttons, kButtonUndetermined, sizeof buttons);
    ApplyLookRequests();
    SetTurn(instance ? instance->rotation.z : 0.0f, 1, false);
    SetTurn(0.0f, 0, true);
}

void InterpoBlend::Reset(bool resetLookAt) {
    // An enabled controller that is already inactive has nothing to undo. A disabled one passes
    // this test and is cleaned up whenever it is asked. The button bytes are left as they are,
    // since Activate refills them.
    if (enabled && !active) return;
    active = false;
    // The player's byte is released while holdFlag can still tell that it was taken; the next line
    // clears the flag.
    if (holdFlag) SetHoldByte(false);
    holdFlag = inTransition = applyNow = turnLatched = false;
    currentSet = requestedSet = lastSet = 0;
    setChanged = flagByte = obstacleHold = false;
    holdCountdown = 0;
    impactWord = 0;
    obstacleStance = 0;
    obstacleTimer = 0.0f;
    countdown = 0.0f;
    if (upperAnimPlaying) {
        PLAYER_PlayAnim(instance, -1, -1, -1, -1, 1, 0);
        upperAnimPlaying = false;
    }
    obstacleKind = obstacleResult = 0;
    NoteRecord(nullptr);
    current = nullptr;
    currentIndex = -1;
    pending = deferred = nullptr;
    markupTarget = nullptr;
    conditions = latchedConditions = 0;
    turnMode = 16;
    animGraphState = -1;
    // The look-at controllers are not built yet: switching them off has
    // nothing to reach.
    (void)resetLookAt;
    PLAYER_SetHeldItemHand(0);
    leanTarget = slopeTarget = facingTarget = 0.0f;
    if (gPlayer) {
        gPlayer->probePermission[0] = 0;
        gPlayer->probePermission[1] = 1;
        gPlayer->probePermission[2] = 1;
    }
}

void InterpoBlend::ApplyRecord(const BlendRecord* record, bool playAnimation) {
    // The record being left is kept because the vocal messages below depend on its flags after
    // current has changed.
    const BlendRecord* previous = current;
    const bool changed = record != current;
    NoteRecord(record);
    current = record;
    // These six bits are the two look-at groups of RequestLookAt. A request left over from the
    // previous record must not reach the new one; the side and hold requests stay in the word.
    lookRequests &= ~0xfc000000u;
    bool noAnimation = false;
    if (!record) {
        currentIndex = -1;
        currentSet = lastSet = 0;
        Reset(false);
        setChanged = true;
    } else {
        // The comparison has to come before currentSet is overwritten. It feeds the state request
        // near the end of the method.
        if (record->set != currentSet) setChanged = true;
        currentSet = lastSet = record->set;
        requestedSet = 0;
        framesSince = 0;
        timeSince = 0.0f;
        deferred = nullptr;
        transitionCount = 0;
        // The live conditions start afresh with each record, while the latched ones lose just the
        // end-of-animation bit. A landing that was latched earlier can thus still be seen by the
        // new record.
        conditions = 0;
        latchedConditions &= ~kCondAnimMayEnd;

        if ((record->flags & kBlendRestoreHeading) && instance) {
            // The tolerance is the tuning's default turn rate, compared with
            // the radian difference as it stands.
            const float tolerance = float(g_playerTuningBlock.Get(kTuningDefaultTurnRate));
            if (fabsf(headingSnapshot - instance->rotation.z) <= tolerance)
                instance->rotation.z = stickHeading = heading = headingSnapshot;
        }
        if (record->flags & kBlendClearMirror) mirrored = false;
        if (record->shape) PLAYER_SetCollisionProxyShape(record->shape.Get());
        // A flagged record posts a count of 1 on entry. The first unflagged record after it posts
        // the player's keyedValue, provided that is above zero, so moving between two flagged
        // records does not end the sequence.
        if (record->flags & kBlendKeyedEventPost)
            PLAYER_Post<kMsgVocalCount>(1);
        else if (gPlayer && gPlayer->keyedValue > 0 && previous && (previous->flags & kBlendKeyedEventPost))
            PLAYER_Post<kMsgPlayVocal>(int32_t(gPlayer->keyedValue));
        if (record->keyedEvent > 0) PLAYER_StartSlowMotion(int16_t(record->keyedEvent));
        // A negative start leaves a running countdown alone, whereas zero stops it.
        if (record->countdownStart >= 0) countdown = float(record->countdownStart);

        if (changed && gPlayer) {
            // Flag bits 13, 14 and 15 become the three permissions: flags of 0xa000 give 1, 0, 1.
            // This is done on a change of record only, so applying the same record again leaves
            // the present permissions as they are.
            for (int32_t i = 0; i < 3; ++i) gPlayer->probePermission[i] = (record->flags >> (13 + i)) & 1;
        }
        if (record->animation >= 0) {
            applyNow = false;
            if (!(record->flags & kBlendNoBlendCurve)) PLAYER_SetBlendCurve(instance, true);
            if (holdFlag) {
                holdFlag = false;
                SetHoldByte(false);
            }
            PLAYER_SetUpperLayerActive(record->flags & kBlendUpperLayer);
            if (AnimSection* section = Section()) {
                // The mirror flag is set even when playAnimation is false. SyncToRecord relies on
                // that: it adopts a record without starting its animation.
                section->SetFlag20(mirrored);
                if (playAnimation) {
                    if (const AnimEntry* entry = ANIM_GetAnimEntry(instance, record->animation))
                        instance->anim->PlayEntryOnSection(entry, 0, kPlayStopsQueue);
                    section->SetAnimId(record->animation);
                }
            }
        } else {
            noAnimation = true;
        }
        applyNow = record->flags & kBlendApplyNow;
        if (changed) {
            int16_t n = 0;
            while (n < recordCount && RecordAt(n) && RecordAt(n) != record) ++n;
            currentIndex = n;
        }
    }
    // A new set has to bring the machine along, so its state is requested once and the mark is
    // cleared. If the record has an animation, applyNow is cancelled too and matching waits for a
    // later Update; a record without one may go straight on to its transitions.
    if (setChanged && currentSet > 0) {
        RequestSetState(currentSet);
        setChanged = false;
        if (!noAnimation) applyNow = false;
    }
    if (applyNow) {
        if (noAnimation) timeInTransition = -0.001f;
        // Matching can move on from this record at once, so callers look at current again after
        // ApplyRecord instead of relying on the record they passed in.
        Update();
    }
}

// Moves to set n, or with apply false just notes it in requestedSet. A set entered from nothing
// starts at its preferred record. Otherwise the pending transition has first say, through its
// anim-graph state or its target record if that lies in n, and the preferred record is the
// fallback. Set 0, a set without records and a disabled controller all end in Reset.
void InterpoBlend::StartSet(int32_t n, bool apply) {
    if (n == currentSet) return;
    animGraphState = -1;
    if (!enabled) {
        Reset(true);
        return;
    }
    // Both values are read out now because begin clears pending before it applies a record.
    const BlendRecord* pendingTarget = pending && pending->index >= 0 ? RecordAt(pending->index) : nullptr;
    const int32_t pendingState = pending ? pending->animGraphState : -1;

    // found only proves that the set has a record at all, and need not be its first. When no
    // record is marked preferred, the set can be entered just through the pending transition;
    // failing that, the controller is reset.
    const BlendRecord* found = nullptr;
    const BlendRecord* preferred = nullptr;
    for (int32_t i = 0; i < recordCount; ++i) {
        const BlendRecord* r = RecordAt(i);
        if (!r || r->set != n) continue;
        found = r;
        if (r->flags & kBlendPreferred) {
            preferred = r;
            break;
        }
    }

    auto begin = [&](const BlendRecord* chosen) {
        if (!turnLatched) SetTurn(instance ? instance->rotation.z : 0.0f, 1, false);
        // The old transitions belong to the record being left, so they are dropped before the new
        // record is applied and possibly matched.
        pending = deferred = nullptr;
        inTransition = true;
        conditions = latchedConditions = 0;
        ApplyRecord(chosen, true);
        if (current) {
            inTransition = true;
            useRecordTurn = current->flags & kBlendTurnDuringBlend;
            ApplyTurnMode();
        }
    };

    const BlendRecord* chosen = nullptr;
    bool done = false;
    if (preferred) {
        if (currentSet == 0 && apply) {
            Activate();
            if (preferred != current) begin(preferred);
            done = true;
        } else if (pendingState >= 0 && apply && n != 0 && (!pendingTarget || pendingTarget->set == n)) {
            animGraphState = int16_t(pendingState);
            if (AnimSection* section = Section()) section->ChangeState(pendingState, mirrored);
            chosen = pendingTarget;
            done = true;
        } else {
            chosen = preferred;
        }
    }
    if (!done) {
        if (pendingTarget && pendingTarget->set == n && apply) {
            chosen = pendingTarget;
            setChanged = false;
            ApplyRecord(pendingTarget, true);
            if (current) {
                // A record has separate turn flags for its blend-in and for the time after it.
                // Which one counts depends on whether a blend is still running at this moment.
                useRecordTurn = current->flags & (inTransition ? kBlendTurnDuringBlend : kBlendTurnAfterBlend);
                ApplyTurnMode();
            }
            done = true;
        } else if (n != 0) {
            setChanged = false;
        }
    }
    // One of the paths above has already put a record of the set in place, so the request is met
    // and must not stay noted.
    if (current && current->set == n) {
        requestedSet = 0;
        currentSet = lastSet = n;
        return;
    }
    // Past here no record of the set is current: after an anim-graph state
    // was entered for the pending transition, its record (one without an
    // animation of its own) is applied below.
    if (!found) {
        Reset(true);
        return;
    }
    if (n == 0) {
        // A turn in mode 8 is finished by snapping to its target. This has to precede Reset, which
        // puts turnMode back to 16 and would lose the fact that a turn was under way.
        if (turnMode == 8 && instance && instance->rotation.z != targetHeading) instance->rotation.z = targetHeading;
        Reset(true);
        return;
    }
    requestedSet = n;
    if (!apply) return;
    if (!chosen) {
        Reset(true);
        return;
    }
    begin(chosen);
}

bool InterpoBlend::SelectSetForState(int32_t state, int32_t global, bool apply) {
    if (state == -1) state = BLEND_BaseLocalState();
    if (global == -1) global = BLEND_TopGlobalId();
    const int32_t row = PLAYER_FindStatePairRow(state, global);
    // The row number is the set number. A disabled row counts as set 0, which stops the blend:
    // state 54 under the hang grab gives row 23 and set 23, but under another global it gives row
    // 24, which is disabled, and so set 0.
    const int32_t set = row >= 0 && g_statePairTable[row].enabled ? row : 0;
    StartSet(set, apply);
    // True means that a set was selected, not that one of its records is now playing.
    return set != 0;
}

// Only successful lookups are cached, so a pair without a row is searched for each time. A
// disabled row counts as found here, unlike in SelectSetForState. Without a machine the pair is
// -1, -1, which row 0 matches, so the answer is true.
bool InterpoBlend::HasSetForState(int32_t state, int32_t global) {
    if (state == -1) state = BLEND_BaseLocalState();
    if (global == -1) global = BLEND_TopGlobalId();
    if (state == s_cachedLocal && global == s_cachedGlobal) return true;
    if (PLAYER_FindStatePairRow(state, global) < 0) return false;
    s_cachedLocal = state;
    s_cachedGlobal = global;
    return true;
}

// After a Reset lastSet is 0, and the table's row 0 turns that into -1.
int32_t InterpoBlend::LastSetState() const {
    return PLAYER_StatePairLocalState(lastSet);
}

// Adopts a record whose animation is started elsewhere, which is why ApplyRecord is told not to
// play it. The result is the animation of whichever record is current afterwards, or -1.
int16_t InterpoBlend::SyncToRecord(int32_t index, bool mirror) {
    const BlendRecord* record = RecordAt(index);
    if (currentSet == 0 && record) {
        Activate();
        // Clearing current makes the comparison below come out as a change, so the record is
        // applied in full.
        NoteRecord(nullptr);
        current = nullptr;
        pending = deferred = nullptr;
        inTransition = flagByte = obstacleHold = false;
        currentSet = lastSet = record->set;
        requestedSet = 0;
        // currentSet already equals the record's set at this point, so ApplyRecord would notice no
        // change by itself. Setting the mark here is what gets the machine's state requested.
        setChanged = true;
    }
    if (record && record != current) {
        // Set before the record is applied because ApplyRecord passes it to the section; a record
        // with the clear-mirror flag still overrides it.
        mirrored = mirror;
        ApplyRecord(record, false);
        if (current) {
            inTransition = true;
            useRecordTurn = current->flags & kBlendTurnDuringBlend;
            ApplyTurnMode();
        }
    }
    return current ? current->animation : -1;
}

int16_t InterpoBlend::GetRecordAnimation(int32_t index) const {
    const BlendRecord* record = RecordAt(index);
    return record ? record->animation : -1;
}

// timeSince stands still during a blend-in, so by itself it would make a long blend-in look
// freshly started. Testing timeInTransition as well rules that out.
bool InterpoBlend::IsJustStarted() const {
    return active && timeInTransition < 1.0f && timeSince < 1.0f;
}

void InterpoBlend::SetFlagByte(InterpoBlend* blend, bool on) {
    if (!blend || blend->flagByte == on) return;
    blend->flagByte = on;
    if (blend->active) blend->Update();
}

void InterpoBlend::SetHoldFlag() {
    if (holdFlag) return;
    holdFlag = true;
    SetHoldByte(true);
}

void InterpoBlend::ClearHoldFlag() {
    if (!holdFlag) return;
    holdFlag = false;
    SetHoldByte(false);
}

// The player's byte changes at once, but holdFlag waits until ApplyLookRequests reads the word.
// Both request bits are cleared first, so the latest request replaces an earlier one.
void InterpoBlend::RequestHoldFlag(bool on) {
    SetHoldByte(on);
    lookRequests = (lookRequests & ~0x600000u) | (on ? 0x400000u : 0x200000u);
}

// Each look-at has three bits, the first group in bits 29 to 31 and the second three places lower.
// The lowest bit of a group asks for off, the highest for on, and snap adds the middle one: on
// with snap is 0xc0000000 for the first and 0x18000000 for the second. Clearing the group first
// keeps just the latest request.
void InterpoBlend::RequestLookAt(bool first, bool on, bool snap) {
    const uint32_t group = first ? 0xe0000000u : 0x1c000000u;
    uint32_t bits;
    if (!on)
        bits = first ? 0x20000000u : 0x4000000u;
    else if (snap)
        bits = first ? 0xc0000000u : 0x18000000u;
    else
        bits = first ? 0x80000000u : 0x10000000u;
    lookRequests = (lookRequests & ~group) | bits;
}

void InterpoBlend::RequestSide(bool side1, bool side2) {
    // side2 is tested first, so it wins when both are asked for.
    if (side2) {
        lookRequests = (lookRequests | 0x1000000u) & ~0x800000u;
    } else if (side1) {
        lookRequests = (lookRequests | 0x2000000u) & ~0x800000u;
    } else {
        lookRequests = (lookRequests | 0x800000u) & ~0x1000000u;
    }
}

// Carries out the requests gathered in the word and clears their bits, so that each is acted on
// once.
void InterpoBlend::ApplyLookRequests() {
    // The look-at controllers are not built yet: their requests are taken
    // off the word with nothing to carry them out on.
    lookRequests &= ~0xfc000000u;
    switch (lookRequests & 0x3800000u) {
        case 0x2000000u:
            PLAYER_SetHeldItemHand(1);
            break;
        case 0x1000000u:
            PLAYER_SetHeldItemHand(2);
            break;
        case 0x800000u:
            PLAYER_SetHeldItemHand(0);
            break;
        default:
            break;
    }
    lookRequests &= ~0x3800000u;
    switch (lookRequests & 0x600000u) {
        case 0x400000u:
            SetHoldFlag();
            break;
        case 0x200000u:
            ClearHoldFlag();
            break;
        default:
            break;
    }
    lookRequests &= ~0x600000u;
}

// An impact that arrives while the controller is inactive is dropped rather than kept for the next
// activation.
void InterpoBlend::SetImpact(int32_t word) {
    if (active) impactWord = word;
}

// Keeps bits 4 to 11 of the code and finds the smallest k for which 1 << k reaches that value. A
// value of 0x10 gives 4, 0x30 gives 6 because 32 is too small, and zero gives 0; the largest,
// 0xff0, gives 12.
void InterpoBlend::SetWaterDepthClass(uint32_t code) {
    uint32_t value = code & 0xff0;
    int32_t k = 0;
    for (uint32_t reach = 1; reach < value; reach <<= 1) ++k;
    waterDepthClass = k;
}

void InterpoBlend::OnLostGround() {
    // The bit goes into both words because ApplyRecord empties conditions; the latched copy
    // outlasts a change of record, until the latched word itself is cleared.
    conditions |= kCondLostGround;
    latchedConditions |= kCondLostGround;
    slopeInitialised = false;
    slopeTarget = slopeBlend = 0.0f;
    PressButton(6);
}

void InterpoBlend::OnLanded() {
    conditions |= kCondLanded;
    latchedConditions |= kCondLanded;
    slopeInitialised = false;
    slopeTarget = slopeBlend = 0.0f;
    PressButton(7);
}

void InterpoBlend::SetMarkupTarget(const void* link) {
    if (link) {
        // Raises the countdown to at least 2 without shortening a longer one: 0.5 becomes 2, while
        // 5 stays 5.
        if (countdown < 2.0f) countdown = 2.0f;
        // With game variable 33 non-zero, the condition is raised only if action 231 is down. The
        // button press and the stored target below do not depend on it.
        if (GAMEVAR_GetInt(33) == 0 || PLAYER_IsActionDown(231)) {
            conditions |= kCondMarkupTaken;
            latchedConditions |= kCondMarkupTaken;
        }
        PressButton(8);
        markupTarget = link;
    } else {
        conditions |= kCondMarkupReleased;
        latchedConditions |= kCondMarkupReleased;
        PressButton(9);
        markupTarget = nullptr;
    }
}

// Returns true when Update reports a match or a blend-in is in progress, including the frame that
// ends it, and false when the record has settled or the controller is inactive. While inactive,
// lean and facing are still updated, but the slope has to be initialised anew.
bool InterpoBlend::Step(PlayerObject*) {
    if (!active) {
        UpdateLean();
        slopeInitialised = false;
        UpdateFacingOffset();
        return false;
    }
    if (PLAYER_IsCinematicRunning()) Reset(true);
    // The controller cannot go on when the machine's present state has no row or when no record is
    // current. The first Reset may already have switched it off, hence the test of active here and
    // again below.
    if (active && (!HasSetForState(-1, -1) || !current)) Reset(false);
    if (!active) return false;
    if (countdown > 0.0f) {
        countdown -= FrameTime();
        if (countdown < 0.0f) countdown = 0.0f;
    }
    SetTurn(0.0f, 0, false);
    bool result;
    if (Update()) {
        result = true;
    } else if (inTransition) {
        ++framesInTransition;
        timeInTransition += FrameTime();
        const AnimSection* section = Section();
        const AnimLayer* layer = section && section->layerCount > 0 ? &section->layers[0] : nullptr;
        // A missing section or layer counts as finished, so a blend-in cannot stay open for lack
        // of anything to blend.
        if (current && !(layer && layer->IsBlending())) EndBlendIn();
        result = true;
    } else {
        ++framesSince;
        timeSince += FrameTime();
        result = false;
    }
    UpdateObstacle();
    UpdateLean();
    UpdateSlopeBlend();
    UpdateFacingOffset();
    return result;
}

// Returning true consumes the message. The impact, ground, water and markup messages are noted
// here but return false, so they remain available to other handlers.
bool InterpoBlend::OnMessage(uint32_t code, uintptr_t data) {
    switch (code) {
        case kMsgBlendImpact:
            SetImpact(MSG_Read<kMsgBlendImpact>(code, data));
            return false;
        case kMsgObstacleHold:
            EnterObstacleHold();
            return false;
        case kMsgMessageTimer: {
            const int32_t timer = MSG_Read<kMsgMessageTimer>(code, data);
            // Timer messages are consumed whatever their number, though only 3 and 8 do anything:
            // 3 turns her to the aim point if the control flag is set, and 8 clears the markup
            // change counter and stamp.
            if (timer == 3) {
                if ((gPlayer->controlFlags & 0x2000000) && instance)
                    instance->rotation.z = MATH_HeadingBetweenPoints(instance->position, gPlayer->aimPoint);
            } else if (timer == 8) {
                gPlayer->markupChangeCounter = 0;
                gPlayer->markupChangeStamp = 0;
            }
            return true;
        }
        case kMsgAfterMove:
            PLAYER_ApplyWeightToMarkupTarget(1.0f);
            return true;
        case kMsgPlayerInteract:
        case MSG_ActionReleased(0x53):
        case MSG_ActionReleased(0x58):
        case MSG_ActionPressed(0x53):
        case MSG_ActionPressed(0x54):
        case MSG_ActionPressed(0x58):
            return true;
        case kMsgTakePath:
            SetMarkupTarget(MSG_Read<kMsgTakePath>(code, data));
            return false;
        case kMsgBlendReleases:
            SetMarkupTarget(nullptr);
            return false;
        case kMsgLanded:
            OnLanded();
            return false;
        case kMsgNoGround:
            OnLostGround();
            return false;
        case kMsgWaterStatus:
            if (const PlayerWaterStatus* status = MSG_Read<kMsgWaterStatus>(code, data))
                SetWaterDepthClass(status->result);
            return false;
        case MSG_ActionReleased(0x54):
            // On release a positive time t is stored as -t - 1, so 5 becomes -6. The result lies
            // below -1 and still holds the time, and the test for a positive value keeps a second
            // release from converting it again. Action 0x54 does this for weapons and 0x62 for
            // other items.
            if (gPlayer->itemUseTime > 0.0f && PLAYER_IsSlotWeaponValid(-1))
                gPlayer->itemUseTime = -gPlayer->itemUseTime - 1.0f;
            return true;
        case MSG_ActionReleased(0x62):
            if (gPlayer->itemUseTime > 0.0f && PLAYER_IsSlotNonWeapon(-1))
                gPlayer->itemUseTime = -gPlayer->itemUseTime - 1.0f;
            return true;
        default:
            return false;
    }
}

int32_t BLEND_BaseLocalState() {
    return g_playerStateMachine ? g_playerStateMachine->BaseIndex() : -1;
}

int32_t BLEND_TopGlobalId() {
    if (!g_playerStateMachine) return -1;
    const int32_t top = g_playerStateMachine->TopIndex();
    // When top and base are the same index, nothing is pushed on the base state, so there is no
    // global state to report.
    return top != g_playerStateMachine->BaseIndex() ? top : -1;
}

void BLEND_ForgetStateCache() {
    s_cachedLocal = s_cachedGlobal = -1;
}
