/*
 * Runs the game's update, whole frame, level-change and draw functions on the fixture's two-unit
 * world and checks which services they call and in what order. Each test sets fields of the shared
 * tracker, camera and saved memory, calls one of those functions, and then looks at the recorded
 * names, at the fields left behind, or at both. Taking the record also empties it, so a later call
 * in the same test is judged on its own calls. The long expected lists are compared whole, so a
 * pass added, dropped or moved in the game code must be matched here.
 */
#include "core/loop/game_frame.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/game_variables.h"
#include "tests/core/loop/frame_fixture.h"

namespace {

using frametest::FrameFixture;
using Calls = std::vector<std::string>;

// The update's fixed order. Every line is a pass of its own; the two
// removals of dead instances come after the process pass and after the
// ground probes.
const Calls kNormalUpdate = {
    "SOUND_UpdateExclusiveSound",
    "DEBUGMENU_UpdateDebugCamera",
    "SAVE_RestoreBufferedIntros",
    "STREAM_BirthGeometryIntros",
    "ATTACKWAVE_UpdateUnit",  // unit 5, slot 8
    "STREAM_BirthGeometryIntros",
    "ATTACKWAVE_UpdateUnit",  // unit 3, slot 9
    "ATTACKWAVE_UpdateMusicState",
    "player message",
    "STREAM_ChangePlayerUnit",  // the player stands in another unit
    "EVENT_UpdateWaveStream",
    "PLAYER_PreUpdate",
    "EVENT_RunUnitEventCode",
    "STREAM_UpdateUnitGroups",
    "STREAM_UpdateUnitGroups",
    "SIGNAL_CountDownFired",
    "MARKER_ClearOccupied",
    "SOUND_UpdateMarker",
    "SOUND_UpdateMarker",
    "INSTANCE_PerceptionPass",
    "AI_BeginFrame",
    "INSTANCE_ProcessAll",
    "LITE_UpdateAll",
    "INSTANCE_RemoveDead",
    "QENCine_Update",
    "INSTANCE_UpdateActivation",
    "STREAMSLOT_UpdateAll",
    "INSTANCE_UpdateAllMatrices",
    "AI_RunPostInstanceQueue",
    "PHYS_StepGameWorld",
    "PHYS_UpdateBodyInstances",
    "PHYS_UpdateBodyLiteInstances",
    "ContactSounds::Update",
    "PHYS_UpdateRopeProxies",
    "DEBUGMENU_Update",
    "INSTANCE_PostMoveAll",
    "AI_EndFrame",
    "INSTANCE_CheckSignalCrossings",
    "LIGHT_UpdateAll",
    "INSTANCE_ProbeGroundAll",
    "INSTANCE_RemoveDead",
    "CAMERA_Update",
    "CAMERA_BuildViewMatrices",
    "CAMERA_UpdateFrustum",
    "Hud::Update",
    "DialogueManager::Update",
    "HudText::Update",
    "FX_Update",
    "STREAM_UpdateLevelCurves",
    "STREAM_UpdateLevelCurves",
    "UI_Update",
    "INSTANCE_UpdateDerivedSegments",
};

// Stands for both the paused and the level-finished state. The shadow list refresh is in neither
// of the other two update lists: it is a pass that belongs to these halted states, not one left
// over from the normal order.
const Calls kPausedUpdate = {
    "SOUND_UpdateExclusiveSound",
    "INSTANCE_RefreshShadowList",
    "UI_Update",
    "INSTANCE_UpdateDerivedSegments",
};

// A cinematic or scripted sequence holds the level code, unit work, the
// perception and activation passes, the AI, the post-move pass, the effects
// and the level curves.
const Calls kSequenceUpdate = {
    "SOUND_UpdateExclusiveSound",
    "DEBUGMENU_UpdateDebugCamera",
    "SAVE_RestoreBufferedIntros",
    "STREAM_BirthGeometryIntros",
    "ATTACKWAVE_UpdateUnit",
    "STREAM_BirthGeometryIntros",
    "ATTACKWAVE_UpdateUnit",
    "ATTACKWAVE_UpdateMusicState",
    "player message",
    "STREAM_ChangePlayerUnit",
    "EVENT_UpdateWaveStream",
    "SOUND_UpdateMarker",
    "SOUND_UpdateMarker",
    "INSTANCE_ProcessAll",
    "LITE_UpdateAll",
    "INSTANCE_RemoveDead",
    "QENCine_Update",
    "INSTANCE_UpdateAllMatrices",
    "PHYS_StepGameWorld",
    "PHYS_UpdateBodyInstances",
    "PHYS_UpdateBodyLiteInstances",
    "ContactSounds::Update",
    "PHYS_UpdateRopeProxies",
    "DEBUGMENU_Update",
    "CAMERA_Update",
    "CAMERA_BuildViewMatrices",
    "CAMERA_UpdateFrustum",
    "Hud::Update",
    "DialogueManager::Update",
    "HudText::Update",
    "UI_Update",
    "INSTANCE_UpdateDerivedSegments",
};

// Adds nothing to the fixture; it gives these tests a suite name of their own while the base class
// rebuilds the world before each one.
class GameFrameTest : public FrameFixture {};

TEST_F(GameFrameTest, UpdateOrderInEachRegime) {
    struct Case {
        const char* regime;
        uint8_t playState;
        // The two sequence cases differ only in this field: 0x1000 marks the cinematic and
        // 0x100000 the scripted sequence, and either bit alone must give the same reduced update.
        uint32_t gameFlags2;
        const Calls* calls;
    };
    const Case cases[] = {
        {"normal", PLAYSTATE_RUNNING, 0, &kNormalUpdate},
        {"paused", PLAYSTATE_PAUSED, 0, &kPausedUpdate},
        {"level finished", PLAYSTATE_LEVEL_FINISHED, 0, &kPausedUpdate},
        {"cinematic", PLAYSTATE_RUNNING, 0x1000, &kSequenceUpdate},
        {"scripted sequence", PLAYSTATE_RUNNING, 0x100000, &kSequenceUpdate},
    };
    // The cases share one fixture, so play state and flags are written on each turn; otherwise a
    // paused state would carry over into the cinematic case.
    for (const Case& c : cases) {
        g_gameTracker.playState = c.playState;
        g_gameTracker.gameFlags2 = c.gameFlags2;
        // A nonzero mode is what brings DEBUGMENU_Update into the lists. The fixture starts with
        // 0, and the next test, which leaves it there, expects that call to be missing.
        g_gameTracker.debugMenuMode = 1;
        // The source is installed but its playing flag is still false, so the sequence cases are
        // chosen by gameFlags2 and not by a running playback.
        g_gameTracker.cinePlayback = &frametest::s_playback;
        GAMELOOP_Update(&g_gameTracker);
        EXPECT_EQ(Take(), *c.calls) << c.regime;
    }
}

// Switched-off AI and level code take their passes out of the same order.
TEST_F(GameFrameTest, DebugSwitchesLeaveOutTheirPasses) {
    g_gameTracker.debugFlags = DEBUGFLAG_NO_AI;
    g_gameTracker.debugFlags2 = DEBUGFLAG2_NO_LEVEL_CODE;
    // Without a player there is nobody to receive the message or to be moved to another unit, so
    // both of those calls must drop out as well.
    g_gameTracker.playerInstance = nullptr;
    GAMELOOP_Update(&g_gameTracker);
    Calls expected;
    // The expected list is derived from the normal one, so a change to the normal order needs no
    // second edit here. Of its 52 calls, 6 go with the AI, 2 with the level code and 3 for the
    // missing player and closed debug menu, which leaves 41.
    for (const std::string& call : kNormalUpdate) {
        // A search from position 0 that returns 0 is a prefix test. "Hud" therefore covers both
        // Hud::Update and HudText::Update: the AI switch also silences the HUD and the dialogue,
        // while INSTANCE_PerceptionPass stays.
        const bool ai = call.rfind("AI_", 0) == 0 || call.rfind("Hud", 0) == 0 || call == "DialogueManager::Update";
        const bool levelCode = call == "PLAYER_PreUpdate" || call == "EVENT_RunUnitEventCode";
        // These are whole-name matches, because a prefix test for DEBUGMENU_Update would also
        // remove DEBUGMENU_UpdateDebugCamera, which still runs.
        const bool other = call == "player message" || call == "STREAM_ChangePlayerUnit" ||
                           call == "DEBUGMENU_Update";
        if (!ai && !levelCode && !other) expected.push_back(call);
    }
    EXPECT_EQ(Take(), expected);
}

// While paused the time still advances and the frame is still drawn.
TEST_F(GameFrameTest, PausedFrameStillDrawsAndTimes) {
    g_gameTracker.playState = PLAYSTATE_PAUSED;
    g_gameTracker.frameCount = 5;
    GAMELOOP_Frame(&g_gameTracker);
    const Calls calls = Take();
    // This must stop the test, since front() and back() are undefined on an empty vector.
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "PAD_UpdateAll");
    EXPECT_EQ(calls.back(), "GAMELOOP_UpdateTiming");
    // Gives a call's first position, or the size of the list when it was not recorded, so a
    // missing name on the left of a comparison below makes it fail.
    const auto at = [&](const char* name) { return std::find(calls.begin(), calls.end(), name) - calls.begin(); };
    EXPECT_LT(at("INSTANCE_UpdateDerivedSegments"), at("STREAM_IsFileSystemBusy"));
    EXPECT_LT(at("STREAM_IsFileSystemBusy"), at("GFX_BeginFrame"));
    EXPECT_LT(at("GFX_BeginFrame"), at("GFX_EndFrame"));
    // Shows that the frame took the paused update, while the count below still goes from 5 to 6.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "INSTANCE_ProcessAll"), 0);
    EXPECT_EQ(g_gameTracker.frameCount, 6u);
}

// Two requests in one frame: only the first ends play.
TEST_F(GameFrameTest, TwoLevelChangeRequestsEndPlayOnce) {
    // The two requests differ in both name and reason, so the fields show which one won. The
    // capitals also check that the unit name is stored in lower case.
    GAMELOOP_RequestLevelChange("Demo_Yard", &g_gameTracker, EXIT_LEVEL_CHANGE);
    GAMELOOP_RequestLevelChange("demo_hall", &g_gameTracker, EXIT_RELOAD_UNIT);
    const Calls calls = Take();
    EXPECT_STREQ(g_gameTracker.unitName, "demo_yard");
    EXPECT_EQ(g_gameTracker.exitRequest, EXIT_LEVEL_CHANGE);
    EXPECT_EQ(g_gameTracker.loadingMode, 2);
    EXPECT_EQ(g_gameTracker.exitPending, 1);
    // Both names belong to the sequence that ends play, so a count of 2 would mean the second
    // request had run it again.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "EVENT_SetMusic"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "HudText::Clear"), 1);
}

// The end of the game outside the separate mode ends every update it is
// seen in, right at its start.
TEST_F(GameFrameTest, EndOfGameEndsEachUpdateEarly) {
    // Not even SOUND_UpdateExclusiveSound, the first call of the other updates, is listed: the
    // check comes before it and the update returns after these nine calls.
    const Calls endPlay = {"HudText::Clear",       "FX_ResetAll",        "EVENT_StopAllSoundStreams",
                           "SOUND_StopAll",       "SOUND_ResumeAll",    "UI_PopAllScreens",
                           "UI_CloseAllOverlays", "UI_FreeMessageRecords", "EVENT_SetMusic"};
    GAMEVAR_Set(GV_SEPARATE_MODE, 0.0f, false);
    for (int frame = 0; frame < 2; ++frame) {
        // The bit is added and the rest of gameFlags is kept, so the second turn starts from what
        // the first left behind, with the exit request already set. Play must still be ended
        // again, unlike with repeated level-change requests.
        g_gameTracker.gameFlags |= GAMEFLAG_END_OF_GAME;
        GAMELOOP_Update(&g_gameTracker);
        EXPECT_EQ(Take(), endPlay) << frame;
        EXPECT_EQ(g_gameTracker.exitRequest, EXIT_GAME_OVER);
    }
    // The saved game's own end-of-game bit does the same.
    g_gameTracker.gameFlags = 0;
    // With gameFlags cleared above, only this bit in the live saved block can end the game. The
    // fixture zeroes that block before each test, so the bit does not reach the next one.
    LE_Put8(g_savedMemoryLive, kSaveStateFlags, SAVEHDR_END_OF_GAME);
    GAMELOOP_Update(&g_gameTracker);
    EXPECT_EQ(Take(), endPlay);
}

// Level data asking for a level change ends play as a level change, with the
// exit fields written and the rest of the update still run.
TEST_F(GameFrameTest, LevelDataLevelChange) {
    g_gameTracker.gameFlags2 = GAMEFLAG2_LEVEL_CHANGE;
    GAMELOOP_Update(&g_gameTracker);
    const Calls calls = Take();
    EXPECT_EQ(g_gameTracker.exitRequest, EXIT_LEVEL_CHANGE);
    EXPECT_EQ(g_gameTracker.loadingMode, 2);
    EXPECT_EQ(g_gameTracker.exitPending, 1);
    EXPECT_EQ(g_gameTracker.gameFlags & GAMEFLAG_PLAY_ENDING, GAMEFLAG_PLAY_ENDING);
    // The request is used up by the update that handles it, so it is not there to be handled again
    // in the next frame.
    EXPECT_EQ(g_gameTracker.gameFlags2 & GAMEFLAG2_LEVEL_CHANGE, 0u);
    // This path only writes the fields and flags; the clean-up calls made by
    // GAMELOOP_RequestLevelChange are absent from it.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "HudText::Clear"), 0);
    EXPECT_EQ(calls.back(), "INSTANCE_UpdateDerivedSegments");
}

// Checks the order in which sources for the unit are preferred. Slot 9 holds unit 3, which is also
// the tracker's current unit, and slot 8 holds unit 5.
TEST_F(GameFrameTest, DrawUnit) {
    StreamUnit* current = &g_streamUnits[9];
    StreamUnit* other = &g_streamUnits[8];
    struct Case {
        const char* name;
        bool playback;
        int32_t cameraMode;
        bool target;
        int32_t targetUnit;
        int32_t viewUnit;
        StreamUnit* unit;
    };
    // Most cases offer a competing unit to show which one wins. A playing source in unit 5 beats a
    // target in unit 3. A target in unit 7, which has no slot, falls back to current unit 3, even
    // though the camera names unit 5, because mode 0 ignores that field. In mode 3 the same field
    // does win, unless it names an unloaded unit such as 99.
    const Case cases[] = {
        {"the playback's unit", true, 0, true, kCurrentUnit, -1, other},
        {"camera mode 4", false, 4, false, 0, -1, current},
        {"no target", false, 0, false, 0, -1, nullptr},
        {"target's unit not loaded", false, 0, true, kPlayerUnit, kOtherUnit, current},
        {"the track camera's unit", false, 3, true, kCurrentUnit, kOtherUnit, other},
        {"a track unit not loaded", false, 3, true, kCurrentUnit, 99, current},
        {"no view unit outside the track camera", false, 0, true, kCurrentUnit, kOtherUnit, current},
        {"the target's unit", false, 0, true, kOtherUnit, -1, other},
    };
    for (const Case& c : cases) {
        frametest::s_playback = frametest::FakeCineSource{};
        frametest::s_playback.playing = c.playback;
        frametest::s_playback.unit = kOtherUnit;
        g_gameTracker.cinePlayback = &frametest::s_playback;
        g_camera.mode = c.cameraMode;
        // Mode 4 gets a loaded unit here whatever the table says; its case has no target, so a
        // result other than null shows that this mode needs none.
        g_camera.markerUnitId = c.cameraMode == 4 ? kCurrentUnit : c.viewUnit;
        frametest::s_player.unitId = int16_t(c.targetUnit);
        g_camera.target = c.target ? &frametest::s_player : nullptr;
        EXPECT_EQ(GAMELOOP_GetDrawUnit(), c.unit) << c.name;
    }
}

// With a unit to draw, the world goes first and the overlays after it; with
// none, the current unit's instances and a dark fill stand behind the menus.
TEST_F(GameFrameTest, DrawOrder) {
    g_camera.target = &frametest::s_player;
    // Moves the player out of unloaded unit 7, so the draw unit comes from the target itself and
    // not from the fallback.
    frametest::s_player.unitId = kCurrentUnit;
    EXPECT_EQ(GAMELOOP_DrawWorld(&g_gameTracker), 1);
    const Calls world = {"GAMELOOP_UpdateFades",
                         "FX_ClearScreenEffectQueue",
                         "INSTANCE_ResetDrawList",
                         "CAMERA_UpdateFrustumAndSave",
                         "STREAM_UpdateUnitFog",
                         "STREAM_UpdatePortalVisibility",
                         "FX_DrawBoundEffects",
                         "STREAM_UpdateWaveTable",
                         "STREAM_DrawVisibleUnits",
                         "CAMERA_UpdateFrustum",
                         "INSTANCE_DrawList",
                         "GFX_DrawUnitShadows",
                         "FX_Draw",
                         "FX_ApplyScreenEffectQueue",
                         "DEBUGMENU_DrawOverlay",
                         "UI_DrawOverlays",
                         "HudText::RefreshPrompt",
                         "PLAYER_DrawHud",
                         "UI_Draw",
                         "SUBTITLE_DrawBox",
                         "FONT_FlushText"};
    EXPECT_EQ(Take(), world);
    EXPECT_EQ(g_gameTracker.drawUnitData.Get(), g_streamUnits[9].data);

    // Taking the target away leaves no unit to draw, which turns the result to 0 and selects the
    // backdrop path.
    g_camera.target = nullptr;
    g_gameTracker.playState = PLAYSTATE_LEVEL_FINISHED;
    EXPECT_EQ(GAMELOOP_DrawWorld(&g_gameTracker), 0);
    // The first four calls are the same as with a world. UI_Draw is then recorded ahead of the
    // instances and the fill, whereas in the world list it follows the instances.
    const Calls backdrop = {"GAMELOOP_UpdateFades",
                            "FX_ClearScreenEffectQueue",
                            "INSTANCE_ResetDrawList",
                            "CAMERA_UpdateFrustumAndSave",
                            "UI_Draw",
                            "STREAM_CollectUnitInstances",
                            "INSTANCE_DrawList",
                            "GFX_FillScreen",
                            "FONT_FlushText"};
    EXPECT_EQ(Take(), backdrop);
}

}  // namespace
