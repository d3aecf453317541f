#include "platform/pc/tick.h"

#include "audio/driver/sound_driver.h"
#include "audio/stream/multiplex_stream.h"
#include "cine/playback.h"
#include "platform/host/host.h"
#include "platform/host/input_script.h"
#include "platform/host/instance_lock.h"
#include "platform/host/sound_kit.h"
#include "platform/host/window.h"
#include "platform/pc/input_devices.h"
#include "platform/pc/window.h"
#include "render/pc/device_manager.h"
#include "ui/menus/control_bindings.h"
#include "world/game_tracker.h"
#include "world/save/save_manager.h"

namespace {

constexpr uint32_t kLostDeviceWaitUs = 100000;
constexpr int32_t kFullVolume = 255;

uint32_t s_quitSeen;
bool s_soundPausedByPump;
bool s_deviceLostBefore;

// HALCYRA_FRAMES: read on the first pump; -1 = no limit.
bool s_frameLimitRead;
int64_t s_frameLimit = -1;
int64_t s_pumpCount;

// True once the pumps that HALCYRA_FRAMES allows have run.
bool FrameBudgetSpent() {
    if (!s_frameLimitRead) {
        s_frameLimit = HOST_GetFrameLimit();
        s_frameLimitRead = true;
    }
    if (s_frameLimit < 0) return false;
    if (s_pumpCount >= s_frameLimit) return true;
    ++s_pumpCount;
    return false;
}

// The pointer at rest is handled as a move to where it is, so the window
// keeps hiding, confining or releasing it every pass.
void RepeatPointerPosition() {
    HostEvent move{};
    move.type = HOST_EVENT_MOUSE_MOVE;
    if (HOST_GetCursorInWindow(g_pcMainWindow, &move.x, &move.y)) PC_WindowProc(move);
}

}  // namespace

uint8_t PC_Tick() {
    if (s_quitSeen) return 0;
    MultiplexStream::Service();
    CINE_ServiceCurrentPlayback();
    SNDDRV_Update(g_gameTracker.realTimeMult * 2.0f);
    SAVE_Tick();
    if (INPUT_CheckPadConnections()) {
        INPUT_Rescan();
        MENU_RestoreInputDevice();
    }
    // Silent while the screen is lost and while another program has the focus.
    const int32_t volume = RENDER_IsDeviceLost() || !PC_IsApplicationActive() ? 0 : kFullVolume;
    if (SNDKIT_GetMasterVolume() != volume) SNDKIT_SetMasterVolume(volume);
    if (PC_PumpMessages()) {
        s_quitSeen = 1;
        HOST_NoteQuitRequest();
        return 0;
    }
    return 1;
}

// While the device stays lost the pump keeps waiting here, with the sound
// paused, until it can be reset.
uint32_t PC_PumpMessages() {
    if (FrameBudgetSpent()) return 1;
    HOST_PlayInputScript(g_pcMainWindow);
    for (;;) {
        if (g_pcDeviceManager) g_pcDeviceManager->CheckDevice();
        const bool lost = RENDER_IsDeviceLost();
        if (lost)
            HOST_SleepMicroseconds(kLostDeviceWaitUs);
        else
            RepeatPointerPosition();
        // A second start of the game asked this one to come forward.
        if (HOST_TakeActivationRequest() && g_pcMainWindow) HOST_RaiseWindow(g_pcMainWindow);
        HostEvent event;
        while (HOST_PollEvent(g_pcMainWindow, &event)) {
            if (event.type == HOST_EVENT_QUIT) return 1;
            PC_WindowProc(event);
            if (PC_TakeQuitRequest()) return 1;
        }
        const bool lostTwice = lost && s_deviceLostBefore;
        s_deviceLostBefore = lost;
        if (!lostTwice) break;
        if (!s_soundPausedByPump) {
            SNDDRV_PauseAll();
            s_soundPausedByPump = true;
        }
    }
    if (s_soundPausedByPump) {
        SNDDRV_ResumeAll();
        s_soundPausedByPump = false;
    }
    return 0;
}

void PC_ResetTick() {
    s_quitSeen = 0;
    s_soundPausedByPump = false;
    s_deviceLostBefore = false;
    s_frameLimitRead = false;
    s_frameLimit = -1;
    s_pumpCount = 0;
}
