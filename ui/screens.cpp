#include "ui/screens.h"

#include "ui/screens/message_records.h"

#include <cstring>

#include "core/loop/main_loop.h"
#include "core/trace/call_record.h"
#include "ui/questions.h"
#include "ui/text_entry.h"
#include "world/game_tracker.h"
#include "world/units/stream_units.h"

namespace {

constexpr int32_t kMaxDefinedScreens = 64;
constexpr int32_t kMaxOverlays = 8;

struct ScreenDefinition {
    int32_t id;
    uint32_t flags;
};

ScreenDefinition s_defined[kMaxDefinedScreens];
int32_t s_definedCount;
int32_t s_stack[kUIScreenStackSize];
int32_t s_stackCount;
int32_t s_background;
int32_t s_overlays[kMaxOverlays];
int32_t s_overlayCount;
bool s_inputLocked;
// Untyped: a text, or a float an element publishes for its neighbours.
const void* s_textSlots[kUITextSlotCount];
// Which slots hold a published float rather than a text: data may name one
// slot for both, and a float must never be read as a string.
bool s_slotHoldsValue[kUITextSlotCount];

// The message box shown last: its callback runs once.
UIMessageCallback s_messageCallback;
int32_t s_messageArgument;
bool s_messageAnswered;
const char* s_messageText;
bool s_suspended;

ScreenDefinition* FindScreen(int32_t id) {
    for (int32_t i = 0; i < s_definedCount; ++i)
        if (s_defined[i].id == id) return &s_defined[i];
    return nullptr;
}

uint32_t FlagsOf(int32_t id) {
    const ScreenDefinition* screen = FindScreen(id);
    return screen ? screen->flags : 0;
}

void RemoveFromStack(int32_t id) {
    for (int32_t i = 0; i < s_stackCount; ++i) {
        if (s_stack[i] != id) continue;
        memmove(&s_stack[i], &s_stack[i + 1], sizeof(int32_t) * size_t(s_stackCount - i - 1));
        --s_stackCount;
        return;
    }
}

}  // namespace

namespace {
UISpecial s_pending = nullptr;
int32_t s_pendingParameter = 0;
}  // namespace

void UI_Init() {
    TRACE_NoteCall("UI_Init");
    s_stackCount = 0;
    s_background = 0;
    s_overlayCount = 0;
    s_inputLocked = false;
    s_messageCallback = nullptr;
    s_pending = nullptr;
    UI_ReserveMessageRecords();
}

// The elements come with the screens' data.
void UI_InitElements() {
    TRACE_NoteCall("UI_InitElements");
}

void UI_DefineScreen(int32_t id, uint32_t flags) {
    if (ScreenDefinition* screen = FindScreen(id)) {
        screen->flags = flags;
    } else if (s_definedCount < kMaxDefinedScreens) {
        s_defined[s_definedCount++] = ScreenDefinition{id, flags};
    }
}

// Screens open at once until their records and transitions come with the
// user interface; a screen nobody declared has no flags.
bool UI_PushScreen(int32_t id, int32_t) {
    if (s_stackCount == kUIScreenStackSize) return false;
    s_stack[s_stackCount++] = id;
    s_suspended = false;
    return true;
}

void UI_PopScreen() {
    if (s_stackCount > 0) --s_stackCount;
    s_suspended = false;
}

void UI_CloseTopScreen() {
    UI_PopScreen();
}

void UI_PopAllScreens() {
    TRACE_NoteCall("UI_PopAllScreens");
    s_stackCount = 0;
    s_background = 0;
    s_suspended = false;
}

void UI_SuspendTopScreen() {
    s_suspended = true;
}

bool UI_IsSuspended() {
    return s_suspended;
}

UIElement* UI_FindScreenElement(int32_t) {
    return nullptr;
}

void UI_ActivateElement(UIElement*) {
    TRACE_NoteCall("UI_ActivateElement");
}

// These screens close at once.
bool UI_IsMenuBusy() {
    return false;
}

bool UI_HasTopScreenClosed() {
    return false;
}

void UI_SetPendingCallback(UISpecial special, int32_t parameter) {
    s_pending = special;
    s_pendingParameter = parameter;
}

UISpecial UI_GetPendingCallback() {
    return s_pending;
}

bool UI_IsMenuOpen() {
    return s_stackCount > 0;
}

bool UI_IsScreenOnStack(int32_t id) {
    for (int32_t i = 0; i < s_stackCount; ++i)
        if (s_stack[i] == id) return true;
    return false;
}

int32_t UI_GetTopScreenId() {
    return s_stackCount > 0 ? s_stack[s_stackCount - 1] : 0;
}

bool UI_AllowsScreenOverlays() {
    if (s_stackCount == 0) return true;
    return (FlagsOf(s_stack[s_stackCount - 1]) & UISCREEN_NO_GAME_OVERLAYS) == 0;
}

bool UI_IsWorldVisible() {
    if (!STREAM_FindUnit(g_gameTracker.currentUnitId)) return false;
    for (int32_t i = 0; i < s_stackCount; ++i)
        if (FlagsOf(s_stack[i]) & UISCREEN_HIDES_WORLD) return false;
    return true;
}

void UI_SetBackgroundScreen(int32_t id) {
    s_background = id;
}

int32_t UI_GetBackgroundScreen() {
    return s_background;
}

void UI_OpenOverlay(int32_t id) {
    if (UI_IsOverlayOpen(id) || s_overlayCount == kMaxOverlays) return;
    s_overlays[s_overlayCount++] = id;
}

bool UI_IsOverlayOpen(int32_t id) {
    for (int32_t i = 0; i < s_overlayCount; ++i)
        if (s_overlays[i] == id) return true;
    return false;
}

void UI_CloseAllOverlays() {
    TRACE_NoteCall("UI_CloseAllOverlays");
    s_overlayCount = 0;
}

// No modal text is ever shown before the heads-up texts exist.
void UI_ClearModalStack() {
    TRACE_NoteCall("UI_ClearModalStack");
}

bool UI_SetInputLock(bool locked) {
    const bool previous = s_inputLocked;
    s_inputLocked = locked;
    return previous;
}

bool UI_ShowMessageBox(const char* text, UIMessageCallback callback, int32_t argument, int32_t) {
    if (!UI_PushScreen(kUIScreenMessageBox, 0)) return false;
    s_messageCallback = callback;
    s_messageArgument = argument;
    s_messageAnswered = false;
    s_messageText = text;
    return true;
}

const char* UI_GetMessageText() {
    return s_messageText ? s_messageText : "";
}

void UI_ClearTextSlots() {
    TRACE_NoteCall("UI_ClearTextSlots");
    for (const void*& slot : s_textSlots) slot = nullptr;
    for (bool& value : s_slotHoldsValue) value = false;
}

void UI_SetTextSlot(int32_t slot, const char* text) {
    if (slot < 0 || slot >= kUITextSlotCount) return;
    s_textSlots[slot] = text;
    s_slotHoldsValue[slot] = false;
}

const char* UI_GetTextSlot(int32_t slot) {
    const char* text = UI_GetTextSlotText(slot);
    return text ? text : "";
}

void UI_SetTextSlotValue(int32_t slot, const float* value) {
    if (slot < 0 || slot >= kUITextSlotCount) return;
    s_textSlots[slot] = value;
    s_slotHoldsValue[slot] = true;
}

const char* UI_GetTextSlotText(int32_t slot) {
    if (slot < 0 || slot >= kUITextSlotCount || s_slotHoldsValue[slot]) return nullptr;
    return static_cast<const char*>(s_textSlots[slot]);
}

const float* UI_GetTextSlotValue(int32_t slot) {
    if (slot < 0 || slot >= kUITextSlotCount || !s_slotHoldsValue[slot]) return nullptr;
    return static_cast<const float*>(s_textSlots[slot]);
}

// Until the screens have pages and buttons, the questions the game itself
// asks are answered as the player asked them: a message box is dismissed
// once, a question gets its first answer, a text entry takes the text it
// shows, and the quit question, which only a request to close the window
// opens, ends the program.
void UI_Update() {
    TRACE_NoteCall("UI_Update");
    if (s_pending && s_pending(s_pendingParameter)) s_pending = nullptr;
    if (UI_IsScreenOnStack(kUIScreenQuitFrontEnd) || UI_IsScreenOnStack(kUIScreenQuitPlay)) {
        RemoveFromStack(kUIScreenQuitFrontEnd);
        RemoveFromStack(kUIScreenQuitPlay);
        g_mainLoop.state = MAINSTATE_QUIT;
        return;
    }
    if (UI_IsScreenOnStack(kUIScreenMessageBox) && !s_messageAnswered) {
        s_messageAnswered = true;
        const UIMessageCallback callback = s_messageCallback;
        s_messageCallback = nullptr;
        if (callback)
            callback(s_messageArgument);
        else
            RemoveFromStack(kUIScreenMessageBox);
    }
    if (UI_IsQuestionOpen()) UI_AnswerQuestion(1);
    UI_AcceptOpenTextEntry();
}

void UI_Draw() {
    TRACE_NoteCall("UI_Draw");
}

void UIScreen::Draw() const {
    TRACE_NoteCall("UIScreen::Draw");
}

void UI_DrawOverlays() {
    TRACE_NoteCall("UI_DrawOverlays");
}
