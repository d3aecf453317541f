#include "core/loop/level_start.h"

#include <cstring>

#include "ai/ai_frame.h"
#include "audio/dialogue.h"
#include "camera/camera.h"
#include "core/fade_channels.h"
#include "core/frame_timing.h"
#include "core/loop/game_frame.h"
#include "core/memory/allocator.h"
#include "core/trace/call_record.h"
#include "fx/screen_effect_queue.h"
#include "platform/host/host.h"
#include "platform/pc/tick.h"
#include "ui/screens.h"
#include "ui/subtitles.h"
#include "world/eventcode/event_module.h"
#include "world/eventcode/sound_services.h"
#include "world/game_tracker.h"
#include "world/instance/object_classes.h"
#include "world/instance/object_names.h"
#include "world/save/saved_memory.h"
#include "world/units/enter_units.h"
#include "world/units/signals.h"
#include "world/units/stream_units.h"

uint8_t g_noPauseByte;
uint8_t g_noPauseCompanion;

namespace {

constexpr uint32_t kScratchBufferSize = 49152;
constexpr uint32_t kLevelStartClearedFlags = 0x00800020;
constexpr uint32_t kAfterPlayClearedFlags = 0x00800120;
constexpr uint32_t kLevelStartDebugFlag = 0x40000;
constexpr uint32_t kLoadingWaitUs = 5000;
constexpr float kLevelFadeRate = -3.3333333f;

// Loading waits pump the file system, sleep 5 ms and run a loading frame
// until nothing is pending or the application must quit.
void WaitForRequests() {
    while (STREAM_IsFileSystemBusy()) {
        HOST_SleepMicroseconds(kLoadingWaitUs);
        if (!GAMELOOP_LoadingTick()) return;
    }
}

}  // namespace

// The instance pools, the spline list and the markup come with their Parts;
// the engine start here is the tracker's.
void GAMELOOP_InitEngine() {
    TRACE_NoteCall("GAMELOOP_InitEngine");
    GameTracker& tracker = g_gameTracker;
    if (!tracker.scratchBuffer) tracker.scratchBuffer = static_cast<uint8_t*>(MEM_Alloc(kScratchBufferSize));
    GAMELOOP_InitTracker();
    AI_Init();
}

void GAMELOOP_InitTracker() {
    GameTracker& tracker = g_gameTracker;
    tracker.variableFrameTime = 1;
    tracker.frameRateMode = 1;
    tracker.gameFlags &= ~kLevelStartClearedFlags;
    tracker.pauseHold = 0;
    tracker.pendingScreen = 0;
    tracker.levelMenuFlag = 0;
    tracker.speedTicks = 4096;
    tracker.gameSpeed = 1.0f;
    tracker.timeMult = 1.0f;
    tracker.baseTimeMult = 1.0f;
    tracker.realTimeMult = 1.0f;
    tracker.easeMult = 1.0f;
    tracker.timeScale = 1.0f;
    tracker.timeScaleTarget = 1.0f;
    g_noPauseByte = 0;
    g_noPauseCompanion = 0;
    OBJECT_ClearNamed();
    EVENT_ResetLevelState();
    tracker.resetMarker = -1;
}

void GAMELOOP_ResetTrackerForLevel() {
    TRACE_NoteCall("GAMELOOP_ResetTrackerForLevel");
    GameTracker& tracker = g_gameTracker;
    const SavedMemoryHeader* header = SAVE_LiveHeader();
    tracker.gameTimeMs = header ? int32_t(header->gameTimeMs) : 0;
    tracker.playTimeUs = header ? uint64_t(header->playSeconds) * 1000000u : 0;
    tracker.activeTimeMs = 0;
    tracker.frameStartUs = 0;
    GAMELOOP_ClearLastFrameTime();
    tracker.gameFlags = 0;
    tracker.frameCount = 0;
    tracker.timeTicks = 0;
    tracker.playerInstance = nullptr;
    tracker.cinePlayback = nullptr;
    tracker.debugFlags |= kLevelStartDebugFlag;
    tracker.timeScale = 1.0f;
    tracker.playerObjectId = OBJECT_GetIdByName("player");
}

void GAMELOOP_ResetAfterPlay() {
    TRACE_NoteCall("GAMELOOP_ResetAfterPlay");
    GameTracker& tracker = g_gameTracker;
    EVENT_ResetLevelState();
    AI_ResetClocks();
    tracker.pendingScreen = 0;
    tracker.levelMenuFlag = 0;
    tracker.timeScaleRate = 0.0f;
    g_noPauseByte = 0;
    g_noPauseCompanion = 0;
    tracker.gameFlags &= ~kAfterPlayClearedFlags;
    tracker.gameSpeed = 1.0f;
    tracker.easeMult = 1.0f;
    tracker.timeScale = 1.0f;
    tracker.timeScaleTarget = 1.0f;
}

// Until the player, the instances and the loading screens exist, starting a
// level enters its unit: the unit is loaded and becomes the world, and play
// fades in over it.
uint8_t GAMELOOP_StartLevel(const char* unitName, GameTracker* tracker) {
    TRACE_NoteCall("GAMELOOP_StartLevel");
    GAMELOOP_ResetTrackerForLevel();
    tracker->gameFlags &= ~kLevelStartClearedFlags;
    g_noPauseByte = 0;
    g_noPauseCompanion = 0;
    CAMERA_Init(&g_camera);
    SIGNAL_ClearFired();
    SUBTITLE_ClearBox();
    g_dialogueManager.Reset();
    FX_ClearScreenEffectQueue();
    WaitForRequests();
    StreamUnit* slot = STREAM_EnterUnit(unitName, tracker);
    WaitForRequests();
    if (slot && !tracker->cineJump) slot->flags |= UNITFLAG_ENTERED;
    // The saved game's name field need not end inside itself.
    char music[sizeof(SavedMemoryHeader::musicName) + 1] = {};
    if (const SavedMemoryHeader* header = SAVE_LiveHeader()) memcpy(music, header->musicName, sizeof header->musicName);
    EVENT_SetMusic(music);
    GAMELOOP_UpdateUnitIntros();
    WaitForRequests();
    tracker->loadingMode = 0;
    UI_Update();
    FadeChannel& fade = tracker->fadeChannels[FADE_LEVEL];
    fade.current = 100.0f;
    fade.target = 0.0f;
    fade.rate = kLevelFadeRate;
    return 1;
}

// Until the loading presentation exists a loading frame is the platform
// tick.
uint8_t GAMELOOP_LoadingTick() {
    return PC_Tick();
}
