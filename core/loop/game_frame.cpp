/*
 * Runs one frame of play: controllers, update, file-system pump, draw and timing. GAMELOOP_Update
 * works in a fixed order in which later passes build on earlier ones: instances are processed,
 * matrices built, physics stepped, post-move handlers run, and then the camera is placed. A paused
 * or finished level takes a short path that keeps little more than the interface alive, and a
 * sequence leaves out level code, AI and post-move work. GAMELOOP_EndPlay and
 * GAMELOOP_RequestLevelChange do not leave the loop themselves; they fill the tracker's exit
 * fields for the main loop to read.
 */
#include "core/loop/game_frame.h"

#include <cctype>
#include <cstdio>

#include "ai/ai_frame.h"
#include "audio/dialogue/dialogue_manager.h"
#include "audio/effects/contact_sounds.h"
#include "audio/playing_sounds.h"
#include "audio/sound.h"
#include "audio/effects/sound_markers.h"
#include "camera/camera.h"
#include "cine/cinematics.h"
#include "cine/playback.h"
#include "core/frame_timing.h"
#include "core/game_variables.h"
#include "core/loop/frame_profile.h"
#include "core/math/matrix.h"
#include "fx/effect_manager.h"
#include "physics/game_world.h"
#include "physics/instance_physics.h"
#include "physics/rope_proxy.h"
#include "platform/pc/controllers.h"
#include "player/player.h"
#include "ui/debug/debug_menu_items.h"
#include "ui/hud/hud.h"
#include "ui/hud/hud_text.h"
#include "ui/screens/screen_stack.h"
#include "world/eventcode/event_module.h"
#include "world/eventcode/sound_services.h"
#include "world/eventcode/sound_stream_services.h"
#include "world/eventcode/wave_stream.h"
#include "world/game_tracker.h"
#include "world/instance/activation.h"
#include "world/instance/draw_list.h"
#include "world/instance/ground_probe.h"
#include "world/instance/instance.h"
#include "world/instance/instance_matrices.h"
#include "world/instance/instance_messages.h"
#include "world/instance/instance_passes.h"
#include "world/instance/lights.h"
#include "world/instance/lite_instance.h"
#include "world/instance/perception.h"
#include "world/instance/signal_crossings.h"
#include "world/instance/sound_stream_slots.h"
#include "world/markers/attack_wave_update.h"
#include "world/markers/unit_markers.h"
#include "world/progress/chapters.h"
#include "world/save/game_progress.h"
#include "world/save/profile_data.h"
#include "world/save/saved_memory.h"
#include "world/save/saved_records.h"
#include "world/units/enter_units.h"
#include "world/units/signals.h"
#include "world/units/stream_units.h"
#include "world/units/unit_animation.h"
#include "world/units/unit_drawing.h"

uint8_t g_pauseActionRequested;
uint8_t g_menuActionRequested;
uint8_t g_deferredPause;
uint8_t g_easyCheat;

namespace {

constexpr uint32_t kPlayerChangedUnit = 0x4000006;
constexpr int32_t kCineModeHoldsUnit = 11;
// One-frame flags of a unit slot, cleared after its per-frame work.
constexpr uint16_t kUnitFrameFlags = 0x0FC0;
constexpr uint32_t kRemoveDeadAfterProbes = 0x40000000;

// The mask holds two bits, 0x100000 and 0x1000, and either one alone counts as a sequence. The
// second is GAMEFLAG2_SEQUENCE_PAUSE.
bool InSequence(const GameTracker* tracker) {
    return (tracker->gameFlags2 & GAMEFLAG2_SEQUENCE) != 0;
}

bool AiOff(const GameTracker* tracker) {
    return (tracker->debugFlags & DEBUGFLAG_NO_AI) != 0;
}

// Either mark is enough: the tracker's flag or the one in the saved game's header. Without a live
// saved game the tracker's flag decides alone.
bool GameCompleted(const GameTracker* tracker) {
    const uint8_t* live = g_savedMemoryLive;
    return (tracker->gameFlags & GAMEFLAG_END_OF_GAME) ||
           (live && (LE_Get8(live, kSaveStateFlags) & SAVEHDR_END_OF_GAME));
}

// The player's unit decides where the world origin is: a player who walked
// into another unit takes the world with her, unless a cinematic holds the
// view on its own unit.
void FollowPlayerUnit(GameTracker* tracker) {
    const CineSource* source = tracker->cinePlayback;
    if (source && source->IsPlaying() && g_camera.mode == kCineModeHoldsUnit) return;
    Instance* player = tracker->playerInstance;
    if (!player || player->unitId == tracker->currentUnitId) return;
    INSTANCE_Post(player, kPlayerChangedUnit, 0);
    STREAM_ChangePlayerUnit();
}

// Level data asked for a level change: play ends as a level change does,
// with the exit fields written here.
void EndPlayForLevelData(GameTracker* tracker) {
    // Clearing the bit takes the request once; left set, it would end play again on the next
    // update. Unlike GAMELOOP_EndPlay, this path does not itself clear texts, effects, sounds or
    // screens.
    tracker->gameFlags2 &= ~GAMEFLAG2_LEVEL_CHANGE;
    tracker->loadingMode = 2;
    tracker->gameFlags |= GAMEFLAG_PLAY_ENDING;
    tracker->exitRequest = EXIT_LEVEL_CHANGE;
    tracker->playState = PLAYSTATE_RUNNING;
    tracker->exitPending = 1;
}

void UpdateLevelWork(GameTracker* tracker) {
    if (tracker->gameFlags2 & GAMEFLAG2_LEVEL_CHANGE) EndPlayForLevelData(tracker);
    if (!(tracker->debugFlags2 & DEBUGFLAG2_NO_LEVEL_CODE)) {
        {
            // The inner block ends the player's share before the level code runs, so that code's
            // time goes to the share outside.
            FrameShareScope share(FRAMESHARE_PLAYER);
            PLAYER_PreUpdate();
        }
        EVENT_RunUnitEventCode();
    }
    for (StreamUnit& slot : g_streamUnits) {
        if (slot.state != UNITSTATE_LOADED) continue;
        STREAM_UpdateUnitGroups(&slot);
        // Cleared only after the level code and the unit's groups have run, so both can still see
        // this frame's flags.
        slot.flags &= ~kUnitFrameFlags;
    }
    SIGNAL_CountDownFired();
    MARKER_ClearOccupied();
}

void UpdateSoundMarkers() {
    FrameShareScope share(FRAMESHARE_SOUND);
    for (StreamUnit& slot : g_streamUnits) {
        if (slot.state != UNITSTATE_LOADED) continue;
        StreamUnitData* data = slot.data;
        for (int32_t i = 0; i < data->soundMarkerCount; ++i) SOUND_UpdateMarker(&data->soundMarkers[i]);
    }
}

// Each step feeds the next: the updated camera gives the view matrices, worldToView gives its
// inverse, and the frustum comes last. It runs after physics and the post-move pass, so the camera
// follows where things ended up in this frame.
void UpdateCamera() {
    FrameShareScope share(FRAMESHARE_CAMERA);
    CAMERA_Update(&g_camera);
    CAMERA_BuildViewMatrices(&g_camera);
    MATH_InvertTransform(&g_camera.viewToWorld, g_camera.worldToView);
    CAMERA_UpdateFrustum(&g_camera);
}

}  // namespace

void GAMELOOP_Frame(GameTracker* tracker) {
    PAD_UpdateAll();
    GAMELOOP_Update(tracker);
    // Called for the pumping it does; whether requests are pending does not matter here.
    STREAM_IsFileSystemBusy();
    {
        FrameShareScope share(FRAMESHARE_DRAW);
        GAMELOOP_Draw(tracker);
    }
    GAMELOOP_UpdateTiming();
    ++tracker->frameCount;
}

void GAMELOOP_Update(GameTracker* tracker) {
    if (GameCompleted(tracker)) {
        GAMELOOP_EndPlay(EXIT_GAME_OVER);
        // GAMELOOP_EndPlay can turn a game over into EXIT_LEVEL_COMPLETED, so the stored request
        // is tested and not the one passed in. In that case the tracker's flag is dropped and the
        // rest of this update still runs.
        if (tracker->exitRequest == EXIT_GAME_OVER) return;
        tracker->gameFlags &= ~GAMEFLAG_END_OF_GAME;
    }
    // Tested before GAMELOOP_UpdatePause, so the frame in which a pause begins still counts as
    // active time and the one in which it ends does not.
    if (tracker->playState != PLAYSTATE_PAUSED && !InSequence(tracker)) tracker->activeTimeMs += tracker->frameTimeMs;
    GAMELOOP_UpdatePause();
    {
        FrameShareScope share(FRAMESHARE_SOUND);
        SOUND_UpdateExclusiveSound();
    }
    // Tested after GAMELOOP_UpdatePause, so a pause decided in this frame stops the simulation at
    // once. This return skips the clearing of the two request bytes at the end.
    if (tracker->playState == PLAYSTATE_PAUSED || tracker->playState == PLAYSTATE_LEVEL_FINISHED) {
        INSTANCE_RefreshShadowList();
        UI_Update();
        INSTANCE_UpdateDerivedSegments();
        return;
    }
    DEBUGMENU_UpdateDebugCamera(tracker);
    GAMELOOP_UpdateUnitIntros();
    ATTACKWAVE_UpdateMusicState();
    FollowPlayerUnit(tracker);
    {
        FrameShareScope share(FRAMESHARE_SOUND);
        EVENT_UpdateWaveStream();
    }
    if (!InSequence(tracker)) UpdateLevelWork(tracker);
    UpdateSoundMarkers();
    {
        FrameShareScope share(FRAMESHARE_AI);
        // The sequence flag is read afresh before each group of passes, so a sequence that starts
        // halfway through an update stops the later groups in that same frame.
        if (!InSequence(tracker)) INSTANCE_PerceptionPass();
        if (!InSequence(tracker) && !AiOff(tracker)) AI_BeginFrame();
    }
    {
        // The player's and the enemies' own handlers take their time out
        // of this share (the passes switch per instance).
        FrameShareScope share(FRAMESHARE_INSTANCES);
        INSTANCE_ProcessAll();
        LITE_UpdateAll();
        INSTANCE_RemoveDead(0);
    }
    QENCine_Update(tracker);
    if (!InSequence(tracker)) {
        FrameShareScope share(FRAMESHARE_INSTANCES);
        INSTANCE_UpdateActivation();
        CINE_ServiceCurrentPlayback();
        // From here the block's time goes to sound. The scopes end in reverse order, handing back
        // to the instances' share first and then to the one outside, so their order of declaration
        // matters.
        FrameShareScope sound(FRAMESHARE_SOUND);
        STREAMSLOT_UpdateAll();
    }
    {
        FrameShareScope share(FRAMESHARE_INSTANCES);
        // Runs during a sequence too, as does the physics below, so what a cinematic moves still
        // gets its matrices.
        INSTANCE_UpdateAllMatrices(g_instanceActiveList);
    }
    if (!InSequence(tracker) && !AiOff(tracker)) {
        FrameShareScope share(FRAMESHARE_AI);
        AI_RunPostInstanceQueue();
    }
    {
        FrameShareScope share(FRAMESHARE_PHYSICS);
        // The step comes first, then bodies carry their new places over to their instances.
        // Contact sounds and rope proxies follow, so they work from the finished step.
        PHYS_StepGameWorld(tracker->timeMult);
        PHYS_UpdateBodyInstances();
        PHYS_UpdateBodyLiteInstances();
        {
            FrameShareScope sound(FRAMESHARE_SOUND);
            ContactSounds::Update(&g_contactSounds);
        }
        PHYS_UpdateRopeProxies();
    }
    if (tracker->debugMenuMode == 1) DEBUGMENU_Update();
    if (!InSequence(tracker)) {
        FrameShareScope share(FRAMESHARE_INSTANCES);
        INSTANCE_PostMoveAll();
        if (!AiOff(tracker)) {
            FrameShareScope ai(FRAMESHARE_AI);
            AI_EndFrame();
        }
        INSTANCE_CheckSignalCrossings();
        LIGHT_UpdateAll();
        INSTANCE_ProbeGroundAll();
        INSTANCE_RemoveDead(kRemoveDeadAfterProbes);
    }
    UpdateCamera();
    // The debug flag that turns the AI off also stops the HUD, the dialogue and the heads-up
    // texts.
    if (!AiOff(tracker)) {
        g_hud.Update();
        {
            FrameShareScope share(FRAMESHARE_SOUND);
            g_dialogueManager.Update();
        }
        g_hudText.Update();
    }
    if (!InSequence(tracker)) {
        FrameShareScope share(FRAMESHARE_EFFECTS);
        FX_Update();
        // Needs this frame's camera, so it has to stay behind UpdateCamera.
        for (StreamUnit& slot : g_streamUnits)
            if (slot.state == UNITSTATE_LOADED) STREAM_UpdateLevelCurves(slot.data, &g_camera);
    }
    UI_Update();
    {
        FrameShareScope share(FRAMESHARE_INSTANCES);
        INSTANCE_UpdateDerivedSegments();
    }
    g_pauseActionRequested = 0;
    g_menuActionRequested = 0;
}

// Buffered restores are tried before new births. Slots that are not loaded are passed over, since
// their data may not be there to read.
void GAMELOOP_UpdateUnitIntros() {
    SAVE_RestoreBufferedIntros();
    for (StreamUnit& slot : g_streamUnits) {
        if (slot.state != UNITSTATE_LOADED) continue;
        STREAM_BirthGeometryIntros(slot.data->geometry, slot.unitId);
        ATTACKWAVE_UpdateUnit(&slot);
    }
}

// Silences and clears the level first, then records how play ends. The request stored may differ
// from the one given, so a caller that depends on it must read tracker.exitRequest afterwards, as
// GAMELOOP_Update does.
int32_t GAMELOOP_EndPlay(int32_t exitRequest) {
    GameTracker& tracker = g_gameTracker;
    g_hudText.Clear();
    FX_ResetAll();
    EVENT_StopAllSoundStreams();
    SOUND_StopAll();
    // Resuming comes after the stop, so it brings back none of the level's sounds.
    SOUND_ResumeAll();
    UI_PopAllScreens();
    UI_CloseAllOverlays();
    UI_FreeMessageRecords();
    switch (exitRequest) {
        case EXIT_GAME_OVER:
            tracker.playerCharacterId = 0;
            // In separate mode, a profile that has completed the game ends with the level
            // completed, not with a game over.
            if (GAMEVAR_Get(GV_SEPARATE_MODE) != 0.0f && PROFILE_IsGameCompleted()) exitRequest = EXIT_LEVEL_COMPLETED;
            break;
        case EXIT_TO_FRONT_END:
        case EXIT_RESTART_FROM_SAVE:
        case EXIT_LEVEL_COMPLETED:
            tracker.playerCharacterId = 0;
            break;
        case EXIT_LEVEL_CHANGE:
            // Loading mode 2 chooses its loading screen by the statistics level.
            tracker.loadingMode = 2;
            break;
        case EXIT_CHAPTER_CHANGE:
            if (g_savedMemoryLive) CHAPTER_Select(SAVE_GetCurrentChapter(), 0);
            break;
        default:
            break;
    }
    tracker.gameFlags |= GAMEFLAG_PLAY_ENDING;
    tracker.exitRequest = int8_t(exitRequest);
    tracker.playState = PLAYSTATE_RUNNING;
    tracker.exitPending = 1;
    return EVENT_SetMusic(nullptr);  // no name: no level music
}

void GAMELOOP_RequestLevelChange(const char* unitName, GameTracker* tracker, int32_t exitRequest) {
    // GAMELOOP_EndPlay sets exitPending, so the first request stands and a later one cannot
    // replace its unit name.
    if (tracker->exitPending) return;
    tracker->gameFlags |= GAMEFLAG_PLAY_ENDING;
    SOUND_StopAll();
    // Bounded by the field: a longer name is cut and still ends in a zero, which the loop below
    // relies on.
    snprintf(tracker->unitName, sizeof tracker->unitName, "%s", unitName);
    // The cast matters because tolower is undefined for negative values, which a plain char may
    // hold.
    for (char* c = tracker->unitName; *c; ++c) *c = char(tolower(static_cast<unsigned char>(*c)));
    GAMEVAR_Set(GV_LOAD_PROGRESS, 0.0f, true);
    GAMELOOP_EndPlay(exitRequest);
}
