/*
 * Keeps the open screens and drives them: a stack of menus, a few overlays beside it and one
 * background screen, all held in a single state record. A push opens the new screen before it
 * touches the one below, and a pop closes the top one and then wakes what lies under it. Closing
 * with a transition only marks the state, and the frame update does the pop once the screen
 * reports that it is done. A pending callback, while installed, takes the place of the normal
 * stack update. Stack and overlay screens allocate from different arenas, so the overlay code
 * switches arenas and switches back.
 */
#include "ui/screens/screen_stack.h"

#include "audio/sound_groups.h"
#include "cine/cinematics.h"
#include "core/loop/main_loop.h"
#include "core/trace/call_record.h"
#include "platform/pc/clock.h"
#include "platform/pc/controllers.h"
#include "platform/pc/input_devices.h"
#include "platform/pc/mouse.h"
#include "ui/debug/debug_menu_stack.h"
#include "ui/menus/hit_regions.h"
#include "ui/menus/menu_tables.h"
#include "ui/elements/model_preview.h"
#include "ui/elements/pictures.h"
#include "ui/hud/fade_groups.h"
#include "ui/menus/nav_code.h"
#include "ui/menus/mouse_support.h"
#include "ui/menus/page.h"
#include "ui/screens/screen.h"
#include "ui/screens/screen_set.h"
#include "ui/screens/screen_values.h"
#include "ui/screens/ui_arena.h"
#include "world/game_tracker.h"
#include "world/instance/instance_messages.h"
#include "world/units/stream_units.h"

namespace {

constexpr int32_t kQueryHudAllowed = 44;
constexpr float kDepthStep = 50.0f;
// Specials a pop forgets: their waits are about the screen that went.
constexpr int32_t kSpecialsForgottenByPop[] = {18, 19, 10, 15};

// The stack is filled from index 0 up to top, and top is -1 when it is empty. The overlays are
// packed the same way below overlayCount; entries past either end are stale and must not be read.
struct StackState {
    UIScreen* stack[kUIStackSize];
    int32_t top = -1;
    UIScreen* overlays[kUIOverlayCount];
    int32_t overlayCount = 0;
    UIScreen* background = nullptr;
    // Held from the moment the pad-lost screen mutes the music until that screen is popped.
    int32_t savedMusicVolume = 0;
    int32_t opening = 0;
    UIPendingCallback pending = nullptr;
    int32_t pendingValue = 0;
    bool drawSuppressed = false;
    // Set by UI_CloseTopScreen and cleared by the pop; while it is set the top screen gets no
    // input.
    bool closing = false;
    bool skipInput = false;
    bool padCheckSuppressed = false;
    uint64_t lastActivityMs = 0;
};
StackState s;

// Untyped slots: a text, or a float an element publishes for its
// neighbours. Which one a slot holds is kept beside it, so a float is never
// read as a string.
const void* s_slots[kUITextSlotCount];
bool s_slotHoldsValue[kUITextSlotCount];

DebugMenuStack* DebugStack() {
    return g_gameTracker.menuStack.Get();
}

UIScreen* Top() {
    return s.top >= 0 ? s.stack[s.top] : nullptr;
}

bool IsPadScreen(int32_t id) {
    return id == kUIScreenPadLost || id == kUIScreenPadLost2 || id == kUIScreenPadLost3;
}

bool InPlay() {
    return g_mainLoop.state == MAINSTATE_PLAY;
}

// Without a player instance there is nobody to ask, and the answer is yes.
bool HudAllowed() {
    Instance* player = g_gameTracker.playerInstance;
    return !player || INSTANCE_Query(player, kQueryHudAllowed) != 0;
}

UIScreen* FindOverlay(int32_t id) {
    for (int32_t i = 0; i < s.overlayCount; ++i)
        if (s.overlays[i]->id == id) return s.overlays[i];
    return nullptr;
}

UIScreen* Find(int32_t id) {
    return g_uiScreenSet ? g_uiScreenSet->FindScreen(id) : nullptr;
}

// Opens a looked-up screen behind a fresh arena mark; a failed open gives
// the mark back.
bool OpenWithMark(UIScreen* screen) {
    // The mark goes down before Open so that popping it gives back whatever a failed open had
    // already taken from the arena. It is pushed for a null screen too, which keeps push and pop
    // paired on the failure path.
    UI_PushArenaMark();
    if (screen && screen->Open()) return true;
    UI_PopArenaMark();
    return false;
}

// Writes the flag into the loaded record itself, so it stays until the next call changes it.
// Callers set it before the push, because UI_PushScreen reads it to decide whether the screen
// below gets the covered event.
void SetSeeThrough(int32_t id, int32_t seeThrough) {
    if (UIScreen* screen = Find(id))
        screen->flags = seeThrough ? screen->flags | kScreenSeeThrough : screen->flags & ~kScreenSeeThrough;
}

// A box shown without a callback still goes when its button is pressed.
void CloseMessageBox(int32_t) {
    UI_PopScreen();
}

void DrawAllOverlays() {
    for (int32_t i = 0; i < s.overlayCount; ++i) s.overlays[i]->Draw();
}

}  // namespace

// Resets the state without closing anything, so screens still open at this point would simply be
// forgotten.
void UI_Init() {
    TRACE_NoteCall("UI_Init");
    s = StackState{};
    UI_ReserveMessageRecords();
}

// --- Stack -----------------------------------------------------------------

bool UI_PushScreen(int32_t id, int32_t skipInput) {
    s.lastActivityMs = PC_GetTimeMs();
    if (DebugStack()) DEBUGMENU_CompletePop(DebugStack());
    // top is an index, so with six places the stack is full at 5.
    if (s.top == kUIStackSize - 1) return false;
    UIScreen* screen = Find(id);
    s.opening = id;
    // Opening comes before any change to the stack or to the screen below, so a failure here
    // leaves both as they were.
    if (!OpenWithMark(screen)) {
        s.opening = 0;
        return false;
    }
    // Only the low byte counts: 1 skips the input, 256 does not.
    s.skipInput = (skipInput & 0xFF) != 0;
    if (UIScreen* below = Top()) {
        below->Deactivate(1);
    } else {
        // The first screen on an empty stack quiets the overlays instead; UI_PopScreen shows them
        // again when the last screen goes.
        for (int32_t i = 0; i < s.overlayCount; ++i) s.overlays[i]->Deactivate(1);
    }
    s.stack[++s.top] = screen;
    screen->Show();
    s.opening = 0;
    // Sent only after Show, and only to a screen that stays visible beneath a see-through one.
    if ((screen->flags & kScreenSeeThrough) && s.top > 0) s.stack[s.top - 1]->PlayEvent(UIEVENT_COVERED, true);
    return true;
}

void UI_PopScreen() {
    UIScreen* screen = Top();
    if (!screen) return;
    // These are read before Close and before the state is reset, because the steps after the pop
    // still depend on how the screen stood when it was on top.
    const bool seeThrough = screen->Has(kScreenSeeThrough);
    const bool resumes = screen->Has(kScreenResumesWhenLast);
    const bool closing = s.closing;
    const bool padScreen = IsPadScreen(screen->id);
    screen->Close();
    // The arena mark is released only after Close, which may still need what the screen allocated.
    UI_PopArenaMark();
    --s.top;
    // Undoes what UI_HandlePadDisconnect did before it pushed the screen: the saved controller
    // state and the music volume.
    if (padScreen) {
        PAD_PopState();
        SOUND_SetMusicVolume(s.savedMusicVolume);
    }
    // A callback still pending from one of these specials would otherwise go on running for a
    // screen that is gone. Other pending callbacks survive the pop.
    for (int32_t n : kSpecialsForgottenByPop)
        if (s.pending && s.pending == MENU_GetSpecialCallback(n)) s.pending = nullptr;
    s.closing = false;
    s.skipInput = false;
    if (s.top < 0) {
        if (resumes) MENU_RequestResume();
        for (int32_t i = 0; i < s.overlayCount; ++i) s.overlays[i]->Show();
        return;
    }
    // A see-through screen popped outright uncovers the one below now. If it went through
    // UI_CloseTopScreen, that event was already played when the closing began, so the lower screen
    // gets Show instead, as it does after an opaque screen.
    if (!closing && seeThrough)
        Top()->PlayEvent(UIEVENT_UNCOVERED, true);
    else
        Top()->Show();
}

void UI_CloseTopScreen() {
    UIScreen* screen = Top();
    if (!screen) return;
    s.closing = true;
    screen->BeginClose();
    // The screen below starts its uncovering together with the closing transition, not after it.
    if (screen->Has(kScreenSeeThrough) && s.top > 0) s.stack[s.top - 1]->PlayEvent(UIEVENT_UNCOVERED, true);
}

// Every screen goes through the normal pop, so each lower one is shown or uncovered before its own
// turn comes, and the overlays are shown after the last.
void UI_PopAllScreens() {
    TRACE_NoteCall("UI_PopAllScreens");
    while (s.top >= 0) UI_PopScreen();
    if (s.background && s.background->id != 0) s.background->Close();
    s.background = nullptr;
}

void UI_CloseAllScreens() {
    // The stack goes first because its last pop calls Show on the overlays, which must still be
    // open then.
    UI_PopAllScreens();
    UI_CloseAllOverlays();
}

bool UI_IsMenuOpen() {
    return s.top >= 0;
}

bool UI_IsScreenOnStack(int32_t id) {
    for (int32_t i = 0; i <= s.top; ++i)
        if (s.stack[i]->id == id) return true;
    return false;
}

int32_t UI_GetTopScreenId() {
    return Top() ? Top()->id : 0;
}

UIScreen* UI_GetTopScreen() {
    return Top();
}

bool UI_TopScreenHasPage() {
    return Top() && Top()->page;
}

bool UI_IsClosingTopScreen() {
    return s.closing;
}

bool UI_IsTopScreenOpening() {
    return !Top() || Top()->Has(kScreenOpening);
}

bool UI_TopScreenFlag20Clear() {
    return !Top() || !Top()->Has(kScreenFlag20);
}

bool UI_IsTopScreenCloseDone() {
    return !Top() || Top()->IsCloseDone();
}

bool UI_WantsWorldView() {
    if (!STREAM_FindUnit(g_gameTracker.currentUnitId)) return false;
    if (s.background && s.background->Has(kScreenHidesWorld)) return false;
    // Walks down only as far as screens are see-through; the first opaque one settles it. A
    // world-hiding screen under a see-through top gives false, but the same screen under an opaque
    // top without the flag is never reached and the answer is true.
    for (int32_t i = s.top; i >= 0; --i) {
        if (s.stack[i]->Has(kScreenHidesWorld)) return false;
        if (!s.stack[i]->Has(kScreenSeeThrough)) return true;
    }
    // The main loop keeps no sub-state that would hide the world here.
    return true;
}

int32_t UI_GetStackDepth() {
    return s.top + 1;
}

UIScreen* UI_GetStackScreen(int32_t index) {
    return index >= 0 && index <= s.top ? s.stack[index] : nullptr;
}

// --- Background ------------------------------------------------------------

void UI_SetBackgroundScreen(int32_t id) {
    if (s.background && s.background->id == id) return;
    // The old background is closed before the new one is looked up, so an unknown id or a failed
    // open leaves no background at all.
    if (s.background) {
        s.background->Close();
        s.background = nullptr;
    }
    if (id == 0) return;
    UIScreen* screen = Find(id);
    if (!screen) return;
    if (!OpenWithMark(screen)) return;
    screen->Show();
    s.background = screen;
}

int32_t UI_GetBackgroundScreenId() {
    return s.background ? s.background->id : 0;
}

// --- Overlays ----------------------------------------------------------------

void UI_OpenOverlay(int32_t id) {
    // A full list and an id that is already open are both ignored, so an overlay is never listed
    // twice.
    if (s.overlayCount == kUIOverlayCount || FindOverlay(id)) return;
    // Overlays allocate from arena 0 and stack screens from arena 1, so opening or closing one
    // kind does not disturb the marks of the other. Arena 1 must be selected again on the way out,
    // since UI_PushScreen does not select it.
    UI_SelectArena(0);
    UIScreen* screen = Find(id);
    s.opening = id;
    if (OpenWithMark(screen)) s.overlays[s.overlayCount++] = screen;
    s.opening = 0;
    UI_SelectArena(1);
}

void UI_CloseOverlay(int32_t id) {
    // Arena marks come off in reverse order, so only the last overlay may go. With 5001 and then
    // 5002 open, closing 5001 does nothing until 5002 has been closed.
    if (s.overlayCount == 0 || s.overlays[s.overlayCount - 1]->id != id) return;
    UI_SelectArena(0);
    s.overlays[--s.overlayCount]->Close();
    UI_PopArenaMark();
    UI_SelectArena(1);
}

void UI_CloseAllOverlays() {
    TRACE_NoteCall("UI_CloseAllOverlays");
    UI_SelectArena(0);
    while (s.overlayCount > 0) {
        s.overlays[--s.overlayCount]->Close();
        UI_PopArenaMark();
    }
    UI_SelectArena(1);
}

bool UI_IsOverlayOpen(int32_t id) {
    return FindOverlay(id) != nullptr;
}

void UI_DrawOverlays() {
    TRACE_NoteCall("UI_DrawOverlays");
    // Overlay 5001 decides whether the whole set is drawn. While HudAllowed holds and 5001 is not
    // open, only 5002 can appear, and an open 5000 stays undrawn. When HudAllowed fails,
    // everything draws, except that during a cinematic 5001 must be open for that.
    const bool hudLayer = FindOverlay(kUIOverlayHud1) != nullptr;
    if (HudAllowed()) {
        UIScreen* top = FindOverlay(kUIOverlayHud2);
        if (hudLayer) {
            DrawAllOverlays();
            if (top) top->Draw();
        } else if (top) {
            top->Draw();
        }
        return;
    }
    if (QENCine_IsCineActive()) {
        if (hudLayer) DrawAllOverlays();
        return;
    }
    DrawAllOverlays();
}

void UI_UpdateOverlays() {
    if (HudAllowed()) {
        if (UIScreen* top = FindOverlay(kUIOverlayHud2)) {
            // With 5002 in charge the other overlays stand still, and this path also leaves before
            // the preview update below.
            top->Update(true);
            return;
        }
    } else if (!QENCine_IsCineActive()) {
        for (int32_t i = 0; i < s.overlayCount; ++i) s.overlays[i]->Update(true);
    }
    UI_UpdatePreviews();
}

// --- Message screens -------------------------------------------------------

bool UI_ShowMessageBox(const char* text, UIButtonCallback callback, int32_t value, int32_t seeThrough) {
    // The record must be in place before the push, as the message screen works from the top
    // record. If the push fails it is taken off again, so it cannot be mistaken for that of an
    // earlier message still open.
    UI_PushMessageRecord(callback ? callback : CloseMessageBox, value, nullptr, 0, nullptr, 0);
    UI_SetTextSlot(kUIMessageTextSlot, text);
    SetSeeThrough(kUIScreenMessageBox, seeThrough);
    if (UI_PushScreen(kUIScreenMessageBox, 0)) return true;
    UI_PopMessageRecord();
    return false;
}

bool UI_ShowQuestion(const char* firstText, const char* secondText, UIButtonCallback first, int32_t firstValue,
                     UIButtonCallback second, int32_t secondValue, UIUpdateCallback update, int32_t updateValue,
                     int32_t seeThrough) {
    // Unlike the message box, a null callback gets no default here and is stored as given.
    UI_PushMessageRecord(first, firstValue, second, secondValue, update, updateValue);
    UI_SetTextSlot(kUIQuestionSecondSlot, secondText);
    UI_SetTextSlot(kUIQuestionFirstSlot, firstText);
    SetSeeThrough(kUIScreenQuestion, seeThrough);
    if (UI_PushScreen(kUIScreenQuestion, 0)) return true;
    UI_PopMessageRecord();
    return false;
}

// --- Text slots ----------------------------------------------------------------

int32_t UI_SetTextSlot(int32_t index, const char* text) {
    if (index >= 0 && index < kUITextSlotCount) {
        // Only the pointer is kept, so the text must stay valid for as long as the slot holds it.
        s_slots[index] = text;
        s_slotHoldsValue[index] = false;
    }
    return index;
}

void UI_SetTextSlotValue(int32_t index, const float* value) {
    if (index < 0 || index >= kUITextSlotCount) return;
    // Keeps the address and not the number, so readers see later changes and the float must
    // outlive its use in the slot.
    s_slots[index] = value;
    s_slotHoldsValue[index] = true;
}

const char* UI_GetTextSlot(int32_t index) {
    const char* text = UI_GetTextSlotText(index);
    return text ? text : "";
}

const char* UI_GetTextSlotText(int32_t index) {
    if (index < 0 || index >= kUITextSlotCount || s_slotHoldsValue[index]) return nullptr;
    return static_cast<const char*>(s_slots[index]);
}

void UI_RetargetTextSlots(UITextRetarget retarget) {
    // Empty slots count as text and are passed on as null, so the retarget function has to accept
    // null.
    for (int32_t i = 0; i < kUITextSlotCount; ++i)
        if (!s_slotHoldsValue[i]) s_slots[i] = retarget(static_cast<const char*>(s_slots[i]));
    UI_RetargetMessageRecords(retarget);
}

const float* UI_GetTextSlotValue(int32_t index) {
    if (index < 0 || index >= kUITextSlotCount || !s_slotHoldsValue[index]) return nullptr;
    return static_cast<const float*>(s_slots[index]);
}

void UI_ClearTextSlots() {
    TRACE_NoteCall("UI_ClearTextSlots");
    for (int32_t i = 0; i < kUITextSlotCount; ++i) {
        s_slots[i] = nullptr;
        s_slotHoldsValue[i] = false;
    }
}

// --- Other ---------------------------------------------------------------------

void UI_SetPendingCallback(UIPendingCallback callback, int32_t value) {
    if (callback == s.pending && value == s.pendingValue) return;
    s.pending = callback;
    s.pendingValue = value;
}

UIPendingCallback UI_GetPendingCallback() {
    return s.pending;
}

bool UI_SetDrawSuppressed(bool suppressed) {
    const bool previous = s.drawSuppressed;
    s.drawSuppressed = suppressed;
    return previous;
}

bool UI_SetPadCheckSuppressed(bool suppressed) {
    const bool previous = s.padCheckSuppressed;
    s.padCheckSuppressed = suppressed;
    return previous;
}

uint64_t UI_GetLastActivityMs() {
    return s.lastActivityMs;
}

bool UI_HandlePadDisconnect() {
    if (s.top < 0 || s.padCheckSuppressed || s.closing) {
        // Suppression or a running close makes this test fail as well, so only an empty stack
        // during play with pad 0 missing gets past it.
        if (!(InPlay() && !s.padCheckSuppressed && !s.closing && !INPUT_IsPadConnected(0))) return false;
    } else {
        UIScreen* top = Top();
        if (top->Has(kScreenIgnoresPadLoss)) return false;
        if (INPUT_IsPadConnected(0)) {
            // The pad is back: popping the screen also restores the music and the controller
            // state.
            if (IsPadScreen(top->id)) UI_PopScreen();
            return false;
        }
        // Already showing. Going on would save the muted volume 0 over the real one, and the music
        // would stay silent after the pop.
        if (IsPadScreen(top->id)) return true;
    }
    // The volume has to be read before it is set to 0, as the pop restores this value.
    s.savedMusicVolume = SOUND_GetMusicVolume();
    SOUND_SetMusicVolume(0);
    PAD_PushState();
    if (UI_PushScreen(kUIScreenPadLost, 0)) return true;
    // Without the screen nothing would ever give the music and the
    // controller state back.
    PAD_PopState();
    SOUND_SetMusicVolume(s.savedMusicVolume);
    return false;
}

// --- Update and draw ---------------------------------------------------------

void UI_Update() {
    TRACE_NoteCall("UI_Update");
    UI_TickPictureCache();
    if (s.pending) {
        // A zero answer keeps the callback for the next frame. A non-zero one clears the slot,
        // including any callback that was installed during the call, and ends this frame's update.
        if (s.pending(s.pendingValue) != 0) {
            s.pending = nullptr;
            return;
        }
        // Fetched after the call, because the callback may have pushed or popped screens.
        UIScreen* top = Top();
        if (top && s.closing && top->IsCloseDone()) {
            UI_PopScreen();
            return;
        }
        // Screens wait while a callback is pending, but one with a debug hook keeps updating.
        if (top && top->debugHook) {
            top->Update(!s.skipInput);
            s.skipInput = false;
        }
        UI_HandleMouse();
        return;
    }
    if (s.top >= 0 || InPlay()) UI_HandlePadDisconnect();
    if (s.top >= 0) {
        // After this pop the screen that is now on top is updated in the same frame, with input,
        // since the pop cleared both closing and skipInput.
        if (s.closing && Top()->IsCloseDone()) {
            UI_PopScreen();
            if (s.top < 0) return;
        }
        // Input goes to the top screen alone, and the walk ends at the first opaque one. With an
        // opaque screen at 0 and see-through ones at 1 and 2, all three update but only 2 takes
        // input; if 1 is opaque, 0 is left out.
        for (int32_t i = s.top; i >= 0; --i) {
            UIScreen* screen = s.stack[i];
            screen->Update(i == s.top && !s.skipInput && !s.closing);
            // The screen's update may have changed the stack.
            if (i > s.top || s.stack[i] != screen || !screen->Has(kScreenSeeThrough)) break;
        }
        // The skip lasts for one update, so the press that opened a screen does not also act on
        // it.
        s.skipInput = false;
        UI_UpdatePreviews();
    }
    UI_HandleMouse();
}

void UI_Draw() {
    TRACE_NoteCall("UI_Draw");
    INPUT_DrawCursor();
    UI_BeginHitRegions();
    // An empty stack stops the background as well, since it is drawn only further down. The hit
    // regions begun above still have to be ended on this path.
    if (s.top < 0 || s.drawSuppressed) {
        UI_EndHitRegions();
        return;
    }
    UI_SetDrawDepthOffset(0.0f);
    if (s.background) s.background->Draw();
    float depth = 0.0f;
    for (int32_t i = s.top; i >= 0; --i) {
        // Ends the regions before the first lower screen draws, so within the stack only the top
        // one draws while they are open.
        if (i != s.top) UI_EndHitRegions();
        UI_SetDrawDepthOffset(depth);
        s.stack[i]->Draw();
        // Three visible screens are drawn at offsets 0, 50 and 100, the top one at 0.
        depth += kDepthStep;
        if (!s.stack[i]->Has(kScreenSeeThrough)) break;
    }
    UI_EndHitRegions();
    UI_SetDrawDepthOffset(0.0f);
}

// --- Heads-up top layer ----------------------------------------------------------

namespace {
constexpr int32_t kTopLayerFadeGroup = 15;
}

void UI_SetOverlay5002(int32_t on) {
    if (!on) {
        UI_CloseOverlay(kUIOverlayHud2);
        return;
    }
    UI_OpenOverlay(kUIOverlayHud2);
    // Runs even when the overlay was already open or failed to open.
    HUD_TriggerFadeGroup(kTopLayerFadeGroup);
}

void UI_OpenOverlay5002Direct(int32_t on) {
    if (on)
        UI_OpenOverlay(kUIOverlayHud2);
    else
        UI_CloseOverlay(kUIOverlayHud2);
}

// --- Items by id -------------------------------------------------------------------

namespace {

// Sub-pages nest as the data says; a page that leads back to itself is
// not walked twice.
constexpr int32_t kMaxPageNesting = 16;

// Searches depth first, testing an item before its own sub-page, and writes owner only on a match.
// Depth runs from 0 to 16, so at most 17 nested levels are searched; that limit is what ends the
// walk when pages form a loop.
UIPageItem* FindItem(UIPage* page, int32_t id, UIPage** owner, int32_t depth) {
    if (!page || depth > kMaxPageNesting) return nullptr;
    for (int32_t i = 0; i < page->itemCount; ++i) {
        UIPageItem* item = page->items[i].Get();
        if (!item) continue;
        if (item->id == int16_t(id)) {
            if (owner) *owner = page;
            return item;
        }
        if (UIPageItem* inner = FindItem(item->subPage.Get(), id, owner, depth + 1)) return inner;
    }
    return nullptr;
}

// Covers the whole stack, including screens hidden under an opaque one.
UIPageItem* FindStackItem(int32_t id, UIPage** owner) {
    for (int32_t i = s.top; i >= 0; --i)
        if (UIPageItem* item = FindItem(s.stack[i]->page.Get(), id, owner, 0)) return item;
    return nullptr;
}

}  // namespace

void UI_InitElements() {
    TRACE_NoteCall("UI_InitElements");
}

UIPageItem* UI_FindScreenElement(int32_t id) {
    return FindStackItem(id, nullptr);
}

void UI_ActivateElement(UIPageItem* item) {
    TRACE_NoteCall("UI_ActivateElement");
    if (!item || item->IsGreyed()) return;
    // Filled in by the search below. That search returns the first item with the id, so an item
    // whose id also occurs earlier in the search order is not activated.
    UIPage* page = nullptr;
    // Only an item still on the stack has a page to act on.
    if (FindStackItem(item->id, &page) != item) return;
    const int32_t done = MENU_GetActionCallback(item->action)(page, item, item->value, item->text, NAV_ACCEPT);
    if (done == 0) return;
    // The special runs later, from UI_Update, with the same value the action got. Without a
    // special, a callback that is already pending stays in place.
    if (MenuSpecial special = MENU_GetSpecialCallback(item->special)) UI_SetPendingCallback(special, item->value);
}
