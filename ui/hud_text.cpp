/*
 * Records which text is on show and turns each request into a text slot and a fade group.
 * HUD_ShowText fills the record; HUD_ClearText reads its kind, modal flag and clear mode to choose
 * what fades. A modal text pushes the pad state when shown and pops it when cleared, so the two
 * calls have to pair up.
 */
#include "ui/hud_text.h"

#include "core/trace/call_record.h"
#include "platform/pc/controllers.h"
#include "ui/hud_fade_groups.h"
#include "ui/localization.h"
#include "ui/screens/screen_stack.h"

// The texts come with the heads-up display: until then the record keeps what
// is on show, the texts go to their slots and the fade groups are asked for,
// but nothing is drawn and no answer comes unless a test gives one.

HudText g_hudText;
Hud g_hud;

namespace {

constexpr int32_t kHintGroup = 7;
constexpr int32_t kHint6Group = 22;
constexpr int32_t kKind7Group = 23;
constexpr int32_t kModalGroup = 8;
constexpr int32_t kHintSlot = 22;
constexpr int32_t kKind7Slot = 28;
constexpr int32_t kPlayer = 0;

bool IsModal(int32_t kind) {
    return kind == HUDTEXT_MODAL || kind == HUDTEXT_MODAL_ACTION || kind == HUDTEXT_MODAL_CHOICE;
}

}  // namespace

void HUD_ShowText(int32_t kind, int32_t textId, int32_t actionOrValue) {
    TRACE_NoteCallf("HUD_ShowText %d %d %d", kind, textId, actionOrValue);
    HudText& t = g_hudText;
    t.currentId = textId;
    t.kind = kind;
    t.actionOrValue = actionOrValue;
    t.result = 0;
    if (IsModal(kind)) {
        t.modal = true;
        PAD_PushState();
        HUD_TriggerFadeGroup(kModalGroup);
        UI_SetTextSlot(kHintSlot, LOCALS_GetText(textId));
        return;
    }
    if (kind == HUDTEXT_HINT7) {
        // Kept apart from currentId, so a later hint does not overwrite it.
        t.kind7Id = textId;
        UI_SetTextSlot(kKind7Slot, LOCALS_GetText(textId));
        HUD_TriggerFadeGroup(kKind7Group);
        return;
    }
    UI_SetTextSlot(kHintSlot, LOCALS_GetText(textId));
    HUD_TriggerFadeGroup(kind == HUDTEXT_HINT6 ? kHint6Group : kHintGroup);
}

void HUD_ClearText() {
    HudText& t = g_hudText;
    TRACE_NoteCallf("HUD_ClearText %d", t.clearMode);
    if (t.modal) {
        t.modal = false;
        PAD_PopState();
        // Comes after the pop, so that the marking or clearing acts on the restored state.
        ActionMap* map = PAD_GetActionMap(kPlayer);
        if (t.kind == HUDTEXT_MODAL_ACTION && map)
            map->MarkActionBindings(t.actionOrValue);
        else
            PAD_ClearAll();
        HUD_FadeOutGroup(kModalGroup);
        t.currentId = 0;
    } else {
        // Mode 0 fades all three groups; -9998 spares the two hint groups and -9999 spares group
        // 23.
        if (t.clearMode != kHudClearKeepsHints) {
            HUD_FadeOutGroup(kHintGroup);
            HUD_FadeOutGroup(kHint6Group);
        }
        if (t.clearMode != kHudClearKeepsKind7) HUD_FadeOutGroup(kKind7Group);
        if (t.clearMode == kHudClearKeepsHints) {
            // With kind-7 text 500 followed by hint 510, currentId is 510 and survives this clear;
            // only kind7Id goes to 0.
            if (t.currentId == t.kind7Id) t.currentId = 0;
            t.kind7Id = 0;
        }
        if (t.clearMode == kHudClearKeepsKind7) t.currentId = 0;
    }
    t.clearMode = 0;
}

void Hud::EnterViewOverlay() {
    TRACE_NoteCall("Hud::EnterViewOverlay");
    viewOverlay = true;
}

void Hud::LeaveViewOverlay() {
    TRACE_NoteCall("Hud::LeaveViewOverlay");
    viewOverlay = false;
}
