/*
 * Drives the texts of the heads-up display: it looks a text up by number, expands its control
 * placeholders, hands the result to a text slot and triggers the fade group of its panel. Show
 * serves hints and objectives, while BeginPrompt also stops play and pushes the pad states until
 * the prompt ends. The play state alone tells whether a prompt is modal, and EndModal must run
 * once for each push. Update watches for the dismissing press and resets the kind; RefreshPrompt
 * supplies the prompt line.
 */
#include "ui/hud/hud_text.h"

#include <cstdio>
#include <string>

#include "core/trace/call_record.h"
#include "core/general_data.h"
#include "core/util/utf8.h"
#include "platform/pc/action_map.h"
#include "platform/pc/controllers.h"
#include "ui/hud/fade_groups.h"
#include "ui/localization.h"
#include "ui/screens/screen_stack.h"
#include "world/eventcode/cine_services.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/save/saved_memory.h"

HudText g_hudText;

namespace {

constexpr int32_t kHintSlot = 22;
constexpr int32_t kPromptSlot = 23;
constexpr int32_t kObjectiveSlot = 28;
constexpr int32_t kHintGroup = 7;
constexpr int32_t kPromptGroup = 8;
constexpr int32_t kHint6Group = 22;
constexpr int32_t kObjectiveGroup = 23;
constexpr int32_t kDefaultDismissControl = 19;
constexpr int32_t kBackAction = 58;
constexpr uint8_t kPlayStateModalPrompt = 1;  // play waits for the prompt
constexpr uint32_t kGameFlag2ModalPrompt = 0x1000;
constexpr uint32_t kDebugHintsOff = 0x800000;
constexpr uint32_t kDebugPromptsOff = 0x2;
constexpr int32_t kPromptGeneralText = 140;
constexpr int32_t kPromptWithBackGeneralText = 141;

// The actions of the control placeholders U+1800 to U+1817; -1 means none.
constexpr uint32_t kFirstPlaceholder = 0x1800;
// Indexed by code point minus U+1800: U+1805 gives action 21, while U+180C gives -1 and is copied
// through unchanged.
constexpr int32_t kPlaceholderActions[] = {1,  0,  2,  3,  4,  21, 5,  7,  12, 13, 15, 14,
                                           -1, -1, 8,  9,  10, 11, -1, -1, 19, 18, 17, 16};
constexpr uint32_t kPlaceholderCount = sizeof kPlaceholderActions / sizeof kPlaceholderActions[0];

constexpr char kControlNameMark = '\x1B';

bool PromptControlPressed(int32_t action) {
    const ActionMap* map = PAD_GetActionMap(0);
    return map && (map->GetAction(action).flags & ACTION_PRESSED);
}

bool PromptControlHeld(int32_t action) {
    const ActionMap* map = PAD_GetActionMap(0);
    return map && (map->GetAction(action).flags & ACTION_HELD);
}

const char* PromptGeneralText(int32_t index) {
    return LOCALS_GetText(GENERAL_GetTextNumber(index));
}

}  // namespace

void HUD_ExpandControlText(const char* text, Utf8String* out) {
    std::string expanded;
    const ActionMap* map = PAD_GetActionMap(0);
    for (const char* cursor = text ? text : ""; *cursor;) {
        const char* start = cursor;
        const int32_t c = UTF8_DecodeAt(cursor);
        const int bytes = UTF8_NextChar(&cursor);
        // Characters below U+1800 wrap round to a huge unsigned index, so the one upper bound
        // check rejects them as well; a negative decode result is caught separately.
        const uint32_t index = uint32_t(c) - kFirstPlaceholder;
        const int32_t action = c >= 0 && index < kPlaceholderCount ? kPlaceholderActions[index] : -1;
        if (action < 0) {
            expanded.append(start, size_t(bytes));
            continue;
        }
        const char* name = map ? map->GetKeyName(action) : nullptr;
        expanded += kControlNameMark;
        expanded += name ? name : "<Unknown>";
        expanded += kControlNameMark;
    }
    *out = Utf8String(expanded.c_str());
}

bool HudText::IsModal() const {
    return g_gameTracker.playState == kPlayStateModalPrompt;
}

// Undoes what BeginPrompt set: play state, flag and one pushed pad state. Call it only while
// IsModal holds, since an extra call would pop a state that no prompt had pushed.
void HudText::EndModal() {
    GameTracker& tracker = g_gameTracker;
    tracker.playState = PLAYSTATE_RUNNING;
    tracker.gameFlags2 &= ~kGameFlag2ModalPrompt;
    PAD_PopState();
}

void HudText::Show(int32_t id, int32_t newKind) {
    // A different text first hides what is up; the same id is shown again without that, so its
    // panel does not vanish in between. Close resets the kind, so it has to run before the new
    // kind is stored.
    if (id != textId) Close(newKind);
    if (newKind == HUDTEXT_OBJECTIVE) objectiveId = id;
    kind = newKind;
    textId = id;
    if (newKind == HUDTEXT_OBJECTIVE) {
        HUD_ExpandControlText(LOCALS_GetText(id), &objectiveText);
        UI_SetTextSlot(kObjectiveSlot, objectiveText.CStr());
        HUD_TriggerFadeGroup(kObjectiveGroup);
        return;
    }
    HUD_ExpandControlText(LOCALS_GetText(id), &hintText);
    // The slot points into hintText, so it is set again after each expansion, which may move the
    // string's storage.
    UI_SetTextSlot(kHintSlot, hintText.CStr());
    HUD_TriggerFadeGroup(newKind == HUDTEXT_HINT6 ? kHint6Group : kHintGroup);
}

void HudText::BeginPrompt(int32_t id, int32_t newKind, int32_t control, bool force) {
    if (!force) {
        const bool hintsOff = g_savedMemoryLive && (g_savedMemoryLive[kSaveStateFlags] & SAVEHDR_NO_OBJECTIVES);
        if (EVENT_IsCineStreamReady() || hintsOff) return;
    }
    const bool wasModal = IsModal();
    // Must be taken before textId changes. A second call for prompt 50 while it is up pushes
    // nothing; prompt 51 in its place pops the state of 50 through EndModal and then pushes its
    // own, so one stays saved.
    const bool again = wasModal && id == textId;
    if (id != textId) {
        if (wasModal) {
            EndModal();
            HUD_HideFadeGroup(kPromptGroup);
        } else {
            HUD_HideFadeGroup(kHintGroup);
            HUD_HideFadeGroup(kHint6Group);
        }
        kind = HUDTEXT_NONE;
    }
    kind = newKind;
    textId = id;
    HUD_ExpandControlText(LOCALS_GetText(id), &hintText);
    UI_SetTextSlot(kHintSlot, hintText.CStr());
    HUD_TriggerFadeGroup(kPromptGroup);
    GameTracker& tracker = g_gameTracker;
    tracker.gameFlags2 |= kGameFlag2ModalPrompt;
    // The same prompt shown again keeps the pad states saved once, so that
    // the one restore that ends it balances.
    if (!again) PAD_PushState();
    tracker.playState = kPlayStateModalPrompt;
    dismissControl = newKind == HUDTEXT_PROMPT_CONTROL ? control : kDefaultDismissControl;
}

void HudText::ShowPrompt(int32_t id, bool force) {
    BeginPrompt(id, HUDTEXT_PROMPT, kDefaultDismissControl, force);
}

void HudText::ShowPromptWithControl(int32_t id, int32_t control, bool force) {
    BeginPrompt(id, HUDTEXT_PROMPT_CONTROL, control, force);
}

void HudText::ShowPromptWithBack(int32_t id, bool force) {
    BeginPrompt(id, HUDTEXT_PROMPT_BACK, kDefaultDismissControl, force);
}

// A modal prompt takes precedence: whatever kind is passed, only its panel is hidden. textId stays
// as it was.
void HudText::Close(int32_t closing) {
    if (IsModal()) {
        EndModal();
        HUD_HideFadeGroup(kPromptGroup);
    } else if (closing == HUDTEXT_OBJECTIVE) {
        HUD_HideFadeGroup(kObjectiveGroup);
    } else {
        HUD_HideFadeGroup(kHintGroup);
        HUD_HideFadeGroup(kHint6Group);
    }
    kind = HUDTEXT_NONE;
}

// Unlike Close it leaves the kind for Update to reset. The selector counts for one call and goes
// back to 0, the value that fades hints and objective alike.
void HudText::FadeOut() {
    if (IsModal()) {
        EndModal();
        ActionMap* map = PAD_GetActionMap(0);
        // A control still held would reach play the moment the prompt ends.
        if (kind == HUDTEXT_PROMPT_CONTROL && map && PromptControlHeld(dismissControl))
            map->MarkActionBindings(dismissControl);
        else
            PAD_ClearAll();
        HUD_FadeOutGroup(kPromptGroup);
    } else {
        if (clearSelector != kHudClearObjectiveOnly) {
            HUD_FadeOutGroup(kHintGroup);
            HUD_FadeOutGroup(kHint6Group);
        }
        if (clearSelector != kHudClearHintOnly) HUD_FadeOutGroup(kObjectiveGroup);
    }
    clearSelector = 0;
}

void HudText::Clear() {
    TRACE_NoteCall("HudText::Clear");
    if (IsModal()) EndModal();
    for (int32_t group : {kHintGroup, kPromptGroup, kHint6Group, kObjectiveGroup}) HUD_HideFadeGroup(group);
    kind = HUDTEXT_NONE;
    // Only the hint slot is emptied; slot 28 and both stored ids keep their values.
    UI_SetTextSlot(kHintSlot, nullptr);
}

void HudText::Update() {
    TRACE_NoteCall("HudText::Update");
    const Instance* player = g_gameTracker.playerInstance;
    const int32_t unit = player ? player->unitId : 0;
    // A change of player unit, including the player going away (unit 0), fades the texts and ends
    // a modal prompt.
    if (unit != playerUnit) FadeOut();
    playerUnit = unit;
    // An answer lasts for one update, so it has to be read before the next.
    dismissResult = 0;
    if (!IsModal()) {
        // The kind lasts while any of its panels is still up.
        if (HUD_IsFadeGroupHidden(kHint6Group) && HUD_IsFadeGroupHidden(kObjectiveGroup) &&
            HUD_IsFadeGroupHidden(kHintGroup))
            kind = HUDTEXT_NONE;
        return;
    }
    if (HUD_IsFadeGroupHidden(kPromptGroup)) kind = HUDTEXT_NONE;
    // Presses count only once the panel is fully shown, so a button tapped during the fade-in does
    // not dismiss an unread prompt.
    if (!HUD_IsFadeGroupFullyShown(kPromptGroup)) return;
    const bool back = kind == HUDTEXT_PROMPT_BACK;
    if (PromptControlPressed(dismissControl)) {
        FadeOut();
        dismissResult = kHudDismissedByControl;
    } else if (back && PromptControlPressed(kBackAction)) {
        FadeOut();
        dismissResult = kHudDismissedByBack;
    }
}

int32_t HudText::RefreshPrompt() {
    TRACE_NoteCall("HudText::RefreshPrompt");
    if (kind == HUDTEXT_NONE) return kind;
    const GameTracker& tracker = g_gameTracker;
    // Kind 1 is gated in every play state, the other kinds only when paused or finished. In those
    // two states the running test below already refuses, so the debug flags matter to kind 1
    // alone. A refusal leaves slot 23 as it was.
    const bool gated = kind == HUDTEXT_HINT || tracker.playState == PLAYSTATE_PAUSED ||
                       tracker.playState == PLAYSTATE_LEVEL_FINISHED;
    if (gated && ((tracker.debugFlags & kDebugHintsOff) || tracker.playState != PLAYSTATE_RUNNING ||
                  (tracker.debugFlags & kDebugPromptsOff)))
        return kind;
    if (kind == HUDTEXT_PROMPT)
        snprintf(promptLine, sizeof promptLine, "%s\n", PromptGeneralText(kPromptGeneralText));
    else if (kind == HUDTEXT_PROMPT_BACK)
        snprintf(promptLine, sizeof promptLine, "%s\n", PromptGeneralText(kPromptWithBackGeneralText));
    else
        promptLine[0] = 0;
    UI_SetTextSlot(kPromptSlot, promptLine);
    return kind;
}
