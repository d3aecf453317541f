/*
 * Runs one screen from opening to closing. Open finds the page, binds the elements, makes a track
 * player when there are keyframes and starts the opening event; Update then holds the page and
 * elements back until that event is done. BeginClose starts the closing event and stops further
 * updates, IsCloseDone tells when it has played out, and Close takes everything down. Events go to
 * the screen's own player, the page and the root group alike, and count as done only when those
 * present have finished.
 */
#include "ui/screens/screen.h"

#include <strings.h>

#include "audio/stream/front_end_stream.h"
#include "core/game_variables.h"
#include "core/trace/call_record.h"
#include "render/port/picture.h"
#include "ui/debug/debug_menu_stack.h"
#include "ui/elements/draw_state.h"
#include "ui/elements/element.h"
#include "ui/elements/keyframes.h"
#include "ui/menus/menu_tables.h"
#include "ui/menus/page.h"
#include "ui/screens/message_records.h"
#include "ui/screens/screen_set.h"
#include "ui/screens/screen_stack.h"
#include "ui/screens/ui_arena.h"
#include "world/game_tracker.h"

namespace {

constexpr int32_t kFramesPerSecond = 30;

DebugMenuStack* DebugStack() {
    return g_gameTracker.menuStack.Get();
}

bool ShowsPicture(const UITimedAction* timed) {
    return timed && timed->picture[0] && strcasecmp(timed->picture, "NULL") != 0;
}

// A missing player counts as finished, so a screen without keyframes never waits on itself.
bool PlayerDone(const TrackPlayer* player, int32_t event) {
    return !player || player->IsFinished(event);
}

}  // namespace

bool UIScreen::Open() {
    page = g_uiScreenSet ? g_uiScreenSet->FindPage(pageId) : nullptr;
    if (page) page->Prepare();
    if (root) UIElement::BindGroup(root);
    if (flags & kScreenSnapshotsOptions) GAMEVAR_SnapshotOptions();
    UIOpenContext context{};
    if (page && !page->Open(context)) {
        player = nullptr;
        return false;
    }
    if (root && !root->Open(UIOpenContext{})) return false;
    if (const UIDebugHook* hook = debugHook.Get(); hook && DebugStack()) {
        DEBUGMENU_CompletePop(DebugStack());
        const DebugMenuFill fill = DEBUGMENU_GetFill(hook->fill);
        if (hook->openAfresh)
            DEBUGMENU_Open(DebugStack(), fill, MENU_DefaultNavigation);
        else
            DEBUGMENU_PushLevel(DebugStack(), fill, MENU_DefaultNavigation);
    }
    player = nullptr;
    if (keyframes) {
        const int32_t soundKeys = keyframes->MaxSoundKeys();
        TrackPlayer* made = static_cast<TrackPlayer*>(UI_Alloc(TrackPlayer::SizeFor(soundKeys), kUIAllocRecord));
        if (!made) return false;
        made->Init(soundKeys);
        player = made;
    }
    // The player has to be in place by now, since this call starts its opening keyframes.
    PlayEvent(UIEVENT_OPENING, true);
    flags |= kScreenOpening;
    return true;
}

void UIScreen::Show() {
    if (flags & kScreenShowStopsStream) GAMELOOP_PlayFrontEndStream(nullptr);
    if (UITimedAction* t = timed.Get(); t && t->stream[0]) {
        // One byte longer than the field and zeroed, so a name that fills the field unterminated
        // still ends.
        char name[sizeof t->stream + 1] = {};
        for (size_t i = 0; i < sizeof t->stream && t->stream[i]; ++i) name[i] = t->stream[i];
        GAMELOOP_PlayFrontEndStream(name);
        // A period of 2 gives a countdown of 60, which Update lowers by timeMult.
        if (t->period > 0.0f) t->countdown = t->period * kFramesPerSecond;
    }
    if (page) page->Show();
    if (root) root->Show();
}

void UIScreen::Update(bool input) {
    if (flags & kScreenClosing) return;
    // Runs ahead of the opening check, so the countdown also moves during the opening event;
    // without input it stands still.
    if (UITimedAction* t = timed.Get(); t && input && t->period > 0.0f) {
        t->countdown -= g_gameTracker.timeMult;
        if (t->countdown <= 0.0f) {
            t->countdown = t->period * kFramesPerSecond;
            const int32_t value = t->value[g_gameTracker.levelMenuFlag ? 1 : 0];
            // The special is installed only when the action answers non-zero, and takes the same
            // value.
            if (MENU_GetActionCallback(t->action)(nullptr, nullptr, value, nullptr, 5) != 0) {
                if (const MenuSpecial special = MENU_GetSpecialCallback(t->special))
                    UI_SetPendingCallback(special, value);
            }
        }
    }
    if (flags & kScreenOpening) {
        if (!IsEventDone(UIEVENT_OPENING, true)) return;
        flags &= ~kScreenOpening;
    }
    if (input && (flags & kScreenMessage)) UI_MessageUpdate();
    if (root) root->Update(nullptr, 0);
    if (debugHook && DebugStack()) DEBUGMENU_UpdateStack(DebugStack());
    if (UIPage* p = page.Get()) {
        // An inactive page is activated here, after the opening event and before it handles input.
        if (!p->IsActive() && IsEventDone(UIEVENT_OPENING, true)) p->Activate();
        p->HandleInput(!input);
    }
    if (ShowsPicture(timed.Get())) PIC_ShowSequence(timed->picture, this);
}

void UIScreen::Draw() {
    TRACE_NoteCall("UIScreen::Draw");
    DrawStateStack state;
    state.Init();
    if (TrackPlayer* p = player.Get()) p->Apply(&state, true);
    if (root) {
        // The elements draw from a copy, so their changes to the state do not reach the page; the
        // player's tracks affect both.
        DrawStateStack copy = state;
        root->Draw(&copy);
    }
    if (page) page->Draw(&state);
    if (debugHook && DebugStack()) DEBUGMENU_Draw(DebugStack());
}

void UIScreen::Deactivate(int32_t flag) {
    if (page) page->Deactivate(flag);
    if (root) root->Deactivate(flag);
}

void UIScreen::PlayEvent(int32_t event, bool deep) {
    if (TrackPlayer* p = player.Get(); p && keyframes) {
        // An event without keyframes resets the player instead of leaving the previous event on
        // it.
        if (const KeyframeSet* set = keyframes->Find(event))
            p->Start(set);
        else
            p->Reset();
    }
    if (!deep) return;
    if (page) page->PlayEvent(event, true);
    if (root) root->PlayEvent(event);
}

bool UIScreen::IsEventDone(int32_t event, bool deep) {
    if (!PlayerDone(player.Get(), event)) return false;
    if (!deep) return true;
    if (page && !page->IsEventDone(event, true)) return false;
    return !root || root->IsEventDone(event);
}

void UIScreen::BeginClose() {
    flags |= kScreenClosing;
    PlayEvent(UIEVENT_CLOSING, true);
}

bool UIScreen::IsCloseDone() {
    return IsEventDone(UIEVENT_CLOSING, true);
}

void UIScreen::Close() {
    if (flags & kScreenMessage) UI_PopMessageRecord();
    if (UIPage* p = page.Get()) {
        p->Deactivate(1);
        p->Close();
    }
    if (root) {
        root->Deactivate(1);
        root->Close();
    }
    if (debugHook && DebugStack()) {
        DEBUGMENU_CompletePop(DebugStack());
        DEBUGMENU_RequestPop(DebugStack());
    }
    if (flags & kScreenCloseStopsStream) GAMELOOP_PlayFrontEndStream(nullptr);
    player = nullptr;
    // A closing flag left set would make Update return at once after the next Open, which sets
    // only the opening flag.
    flags &= ~(kScreenClosing | kScreenOpening);
}
