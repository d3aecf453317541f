/*
 * Moves the game between running play and its pause screens. GAMELOOP_UpdatePause weighs the pad,
 * the render device and the tracker's flags, then calls GAMELOOP_Pause or GAMELOOP_Resume. Pausing
 * saves the pad state and the fade before a screen is pushed, and resuming takes the screens down
 * and restores both. The request globals carry the player's action from one update to a later one,
 * until a resume from the paused state clears them.
 */
#include "audio/sound.h"
#include "core/game_variables.h"
#include "core/loop/game_frame.h"
#include "core/loop/level_start.h"
#include "core/loop/main_loop.h"
#include "platform/pc/controllers.h"
#include "platform/pc/settings.h"
#include "player/player.h"
#include "render/pc/device_manager.h"
#include "render/port/port.h"
#include "ui/menus/menu_tables.h"
#include "ui/screens/screen_stack.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/save/game_progress.h"
#include "world/save/save_manager.h"

namespace {

constexpr int32_t kPauseAction = 9;
constexpr int32_t kMenuAction = 10;
constexpr int32_t kEscapeButton = 129;
constexpr int32_t kMenuAllowedVariable = 63;
constexpr int32_t kMenuRefusedCondition = 15;
constexpr int32_t kSaveOverlay = 5001;
constexpr uint32_t kPlayerNoMenu = 0x800000;
constexpr uint32_t kPlayerPaused = 0x100;

enum PauseScreen : int32_t {
    SCREEN_PAUSE = 1,
    SCREEN_ALT_PAUSE = 4,
    SCREEN_ALT_MENU = 5,
    SCREEN_MENU = 6,
    SCREEN_DEFERRED_MENU = 45,
};

bool ActionPressed(int32_t action) {
    const ControllerState* pad = PAD_GetController(0);
    const ActionMap* map = pad ? pad->GetActionMap() : nullptr;
    return map && (map->GetAction(action).flags & ACTION_PRESSED);
}

bool EscapePressed() {
    const ControllerState* pad = PAD_GetController(0);
    return pad && (pad->GetButtonFlags(kEscapeButton) & PAD_PRESSED);
}

// The pause is only looked at during running play with a player, after the
// first frame, when pausing is allowed and the level has faded in.
bool PauseTestApplies(const GameTracker& tracker) {
    return gPlayer && tracker.frameCount != 0 && tracker.playState == PLAYSTATE_RUNNING &&
           !(tracker.gameFlags & GAMEFLAG_NO_PAUSE) && tracker.fadeChannels[9].current == 0.0f;
}

// A missing first pad counts as a wish to pause, and a lost render device does so only while
// DontPauseOnFocusLoss is 0.
bool PauseWanted() {
    const bool deviceLost = RENDER_IsDeviceLost() && g_pcSettings.DontPauseOnFocusLoss == 0;
    return ActionPressed(kPauseAction) || !PAD_IsPresent(0) || deviceLost || EscapePressed();
}

bool MenuActionAllowed(const GameTracker& tracker) {
    const Instance* player = tracker.playerInstance;
    return !g_easyCheat && ActionPressed(kMenuAction) && GAMEVAR_Get(kMenuAllowedVariable) > 0.0f &&
           !(player && (player->flags & kPlayerNoMenu)) && !MENU_GetConditionCallback(kMenuRefusedCondition)(0) &&
           !UI_IsOverlayOpen(kSaveOverlay) && !SAVE_IsSaveSoundPlaying();
}

// While GAMEFLAG_PAUSED_FOR_SAVE is set, a resume request is not acted on and stays set in
// gameFlags.
bool ResumeWanted(const GameTracker& tracker) {
    return tracker.playState == PLAYSTATE_PAUSED && !(tracker.gameFlags & GAMEFLAG_PAUSED_FOR_SAVE);
}

void ResumeRequested(GameTracker& tracker) {
    GAMELOOP_Resume();
    tracker.gameFlags &= ~GAMEFLAG_RESUME_REQUESTED;
}

void TakeDeferredPause() {
    if (!g_deferredPause) return;
    GAMELOOP_Pause(1, 0);
    // Cleared only after the call, because GAMELOOP_Pause reads it to choose SCREEN_DEFERRED_MENU;
    // clearing it first would open the ordinary menu.
    g_deferredPause = 0;
}

}  // namespace

void GAMELOOP_UpdatePause() {
    GameTracker& tracker = g_gameTracker;
    // A pending screen goes ahead of every other test and needs no running play, but it waits
    // while pauseHold is nonzero or a resume is requested.
    if (tracker.pauseHold == 0 && tracker.pendingScreen && !(tracker.gameFlags & GAMEFLAG_RESUME_REQUESTED)) {
        GAMELOOP_Pause(0, 0);
        return;
    }
    // Evaluated once, before any pause below can change playState; paused then keeps the menu
    // action from pausing a second time in the same update.
    const bool testApplies = PauseTestApplies(tracker);
    bool paused = false;
    if (testApplies) {
        if (PauseWanted()) {
            GAMELOOP_Pause(0, 0);
            g_pauseActionRequested = 1;
            paused = true;
        } else if (UI_GetTopScreenId() != 0) {
            GAMELOOP_Pause(0, 0);
            paused = true;
        }
    }
    if ((tracker.gameFlags & GAMEFLAG_RESUME_REQUESTED) && ResumeWanted(tracker)) {
        ResumeRequested(tracker);
        TakeDeferredPause();
        return;
    }
    if (testApplies && !paused && MenuActionAllowed(tracker)) {
        GAMELOOP_Pause(1, 0);
        g_menuActionRequested = 1;
        return;
    }
    // The branch that sets g_menuActionRequested returns at once, so the press that opened the
    // menu cannot also close it in that update.
    const bool menuClosing = ActionPressed(kMenuAction) && g_menuActionRequested;
    if ((menuClosing || (tracker.gameFlags & GAMEFLAG_RESUME_REQUESTED)) && ResumeWanted(tracker)) {
        SAVE_StopSaveSound();
        ResumeRequested(tracker);
    }
    TakeDeferredPause();
}

void GAMELOOP_Pause(int32_t menu, int32_t) {
    GameTracker& tracker = g_gameTracker;
    // With g_noPauseByte set, a pause still goes through when the first pad is missing.
    if (g_noPauseByte && PAD_IsPresent(0)) return;
    if (gPlayer) {
        // Zeroed at each pause, so GAMELOOP_Resume refreshes the weapon mode or equipment only if
        // something set these fields in the meantime.
        gPlayer->resumeWeaponMode = 0;
        gPlayer->resumeEquipment = 0;
    }
    if (tracker.pendingScreen && UI_IsScreenOnStack(tracker.pendingScreen)) {
        tracker.pendingScreen = 0;
        return;
    }
    const bool menuWasOpen = UI_IsMenuOpen();
    tracker.playState = PLAYSTATE_PAUSED;
    tracker.gameFlags2 &= ~GAMEFLAG2_SEQUENCE_PAUSE;
    SOUND_PauseAll();
    // With a menu already open, the pad state and fade are not saved again, so the paused values
    // do not go on top of the earlier ones.
    if (menuWasOpen) return;
    PAD_PushState();
    GFX_SaveFade();
    if (tracker.pendingScreen) {
        UI_PushScreen(tracker.pendingScreen, 0);
        tracker.pendingScreen = 0;
        return;
    }
    // For example, menu 1 gives screen 6, or 45 with g_deferredPause set, and menu 0 gives 1; the
    // alternative set gives 5 or 4 and ignores g_deferredPause.
    if (g_mainLoop.alternativePauseScreens)
        UI_PushScreen(menu ? SCREEN_ALT_MENU : SCREEN_ALT_PAUSE, 1);
    else
        UI_PushScreen(menu && g_deferredPause ? SCREEN_DEFERRED_MENU : menu ? SCREEN_MENU : SCREEN_PAUSE, 1);
}

void GAMELOOP_Resume() {
    GameTracker& tracker = g_gameTracker;
    // Only this block depends on being paused; the settings, key bindings, pad state and fade
    // below are handled on every call.
    if (tracker.playState == PLAYSTATE_PAUSED) {
        const bool locked = UI_SetPadCheckSuppressed(true);
        g_pauseActionRequested = 0;
        g_menuActionRequested = 0;
        if (UI_IsMenuOpen()) UI_PopAllScreens();
        SOUND_ResumeAll();
        UI_SetPadCheckSuppressed(locked);
    }
    PC_SaveSettings();
    PAD_SaveKeyBindings();
    tracker.gameFlags &= ~GAMEFLAG_SINGLE_STEP;
    tracker.playState = PLAYSTATE_RUNNING;
    if (Instance* player = tracker.playerInstance) player->flags &= ~kPlayerPaused;
    PAD_PopState();
    GFX_RestoreFade();
    if (gPlayer && gPlayer->resumeWeaponMode) PLAYER_RefreshWeaponMode();
    if (gPlayer && gPlayer->resumeEquipment) PLAYER_RefreshEquipment();
}

void GAMELOOP_PauseForSaveMenu() {
    GameTracker& tracker = g_gameTracker;
    tracker.pauseHold = 0;
    if (!UI_IsMenuOpen()) {
        // An old resume request left set would outlast the save pause and take effect once
        // GAMEFLAG_PAUSED_FOR_SAVE is cleared.
        tracker.gameFlags &= ~GAMEFLAG_RESUME_REQUESTED;
        tracker.playState = PLAYSTATE_PAUSED;
        tracker.gameFlags2 &= ~GAMEFLAG2_SEQUENCE_PAUSE;
    }
    SAVE_OpenSaveMenuInGame();
    tracker.gameFlags |= GAMEFLAG_PAUSED_FOR_SAVE;
    GFX_SaveFade();
}
