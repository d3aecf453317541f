// The title screen's loop: the backdrop unit drawn through the record's
// camera behind the front-end screens, with its music and stream levels and
// the fades in and out.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "anim/anim_component.h"
#include "anim/anim_section.h"
#include "anim/spline_sets.h"
#include "audio/music/music.h"
#include "audio/sound.h"
#include "audio/sound_environment.h"
#include "audio/sound_groups.h"
#include "audio/stream/front_end_stream.h"
#include "audio/stream/multiplex_stream.h"
#include "camera/camera.h"
#include "core/fade_channels.h"
#include "core/files/file_system.h"
#include "core/frame_timing.h"
#include "core/game_variables.h"
#include "core/loop/level_start.h"
#include "core/loop/main_loop.h"
#include "core/math/matrix.h"
#include "core/trace/call_record.h"
#include "fx/effect_manager.h"
#include "fx/screen_effect_queue.h"
#include "fx/weather.h"
#include "physics/game_world.h"
#include "platform/host/host.h"
#include "platform/pc/controllers.h"
#include "platform/pc/settings.h"
#include "platform/pc/tick.h"
#include "render/pc/device_manager.h"
#include "render/port/font.h"
#include "render/port/picture.h"
#include "render/port/port.h"
#include "ui/screens/screen.h"
#include "ui/screens/screen_stack.h"
#include "ui/screens/title_backdrop.h"
#include "world/game_tracker.h"
#include "world/instance/activation.h"
#include "world/instance/draw_list.h"
#include "world/instance/instance.h"
#include "world/instance/instance_matrices.h"
#include "world/instance/object_classes.h"
#include "world/instance/object_names.h"
#include "world/save/save_manager.h"
#include "world/scene/unit_scene_glue.h"
#include "world/units/object_tracker.h"
#include "world/units/stream_units.h"
#include "world/units/unit_animation.h"
#include "world/units/unit_drawing.h"
#include "world/units/unit_fog.h"
#include "world/units/unit_format.h"

namespace {

// Stands in for the unit's fog distance until a frame of the unit has been drawn.
constexpr float kFirstFarDistance = 1000.0f;
constexpr float kDegrees = 0.017453292f;
constexpr float kQuadDepth = 16.0f;
constexpr int32_t kEmptyMusicFade = 30;
constexpr int32_t kLevelFadeFrames = 10;
constexpr uint32_t kGrey64 = 0x40;

// The backdrop's live parts beside the component's state.
struct TitleScene {
    StreamUnit* unit;
    // Owns one count of the object, given back by ReleaseCharacterObject.
    ObjectTrackerEntry* characterObject;
    Instance* character;
    // Set late in a frame and read early in the next, so the screens get no more updates once the
    // front end is left.
    bool uiActive;
    bool drawn;  // a frame of the unit was drawn (its fog is known)
};
TitleScene s_scene;

bool NamesCharacter(const TitleBackdrop& record) {
    return record.characterName[0] != 0;
}

void EmptyFrames(int32_t n) {
    for (int32_t i = 0; i < n; ++i) GAMELOOP_EmptyFrame();
}

// Clearing the pointer makes a second call harmless and lets the title loop create a new character
// later.
void RemoveCharacter() {
    if (s_scene.character) INSTANCE_Remove(s_scene.character, 0, 0);
    s_scene.character = nullptr;
}

void ReleaseCharacterObject() {
    if (s_scene.characterObject) OBJECT_Release(s_scene.characterObject);
    s_scene.characterObject = nullptr;
}

// The object a record names, when the data has one; a name of no object
// means no character (the object request would end the program).
ObjectTrackerEntry* RequestCharacterObject(const TitleBackdrop& record) {
    // Null here means there is nothing to wait for; RequestCharacter turns it into true.
    if (!NamesCharacter(record)) return nullptr;
    if (!OBJECT_GetIdByName(record.characterName)) {
        char text[96];
        snprintf(text, sizeof text, "Title backdrop: no object \"%.16s\", the backdrop has no character\n",
                 record.characterName);
        HOST_DebugOutput(text);
        return nullptr;
    }
    return OBJECT_RequestByName(record.characterName);
}

void StartUnitLoad(const TitleBackdrop& record) {
    // Cleared before the existence test, so a missing unit leaves the loop with nothing to draw
    // rather than the previous unit.
    s_scene.unit = nullptr;
    s_scene.drawn = false;
    if (!STREAM_UnitExists(record.unitName)) {
        char text[96];
        snprintf(text, sizeof text, "Title backdrop: the data holds no unit \"%.16s\"\n", record.unitName);
        HOST_DebugOutput(text);
        return;
    }
    // Loading a unit makes it the tracker's: the tracker keeps its own name.
    char kept[sizeof g_gameTracker.unitName];
    memcpy(kept, g_gameTracker.unitName, sizeof kept);
    s_scene.unit = STREAM_LoadUnit(record.unitName, nullptr, 1);
    // LeaveWithoutScreens looks at this name to choose between loading a level and quitting, so
    // the backdrop's name must not stay in it.
    memcpy(g_gameTracker.unitName, kept, sizeof kept);
}

void ApplyWeather(const TitleBackdrop& record) {
    // Whole percents only: 5050 becomes 50.
    FX_SetSnow(record.weather[0] / 100);
    FX_SetRain(record.weather[1] / 100);
}

// The engine's side of the backdrop switch. It leaves its results in s_scene, where the title loop
// picks up the unit and the character object on the same frame.
class EngineBackdropLoader : public TitleBackdropLoader {
public:
    void Unload() override {
        // The instance goes before the object it was made from is released.
        RemoveCharacter();
        ReleaseCharacterObject();
        MUSIC_Play(0, nullptr, kEmptyMusicFade, 0);
        STREAM_DumpAllExcept(0, false);
        // The units are gone after the dump, and the title loop reads the state through this
        // pointer every frame, so it must not outlive them.
        s_scene.unit = nullptr;
    }
    void LoadUnit(const TitleBackdrop& record) override { StartUnitLoad(record); }
    bool RequestCharacter(const TitleBackdrop& record) override {
        ObjectTrackerEntry* entry = RequestCharacterObject(record);
        if (!entry) return true;
        // The switch may ask several times for the same record, and each request adds a count. The
        // first answer is kept along with its count; a repeat gives the extra count straight back,
        // so exactly one remains to release. A different object replaces the old one, whose count
        // is released first.
        if (s_scene.characterObject != entry) {
            ReleaseCharacterObject();
            s_scene.characterObject = entry;
        } else {
            OBJECT_Release(entry);  // the request counted it again
        }
        return entry->state == OBJSTATE_LOADED;
    }
    void Wait() override {
        EmptyFrames(2);
        FILE_GetFileSystem()->WaitAll();
    }
    UnitState FindUnit(const TitleBackdrop& record) override {
        StreamUnit* slot = STREAM_FindUnitByName(record.unitName);
        if (!slot) return UNIT_MISSING;
        // A slot that is neither loaded nor loading counts as missing, which lets the switch
        // finish without it.
        if (slot->state != UNITSTATE_LOADED) return slot->state == UNITSTATE_LOADING ? UNIT_LOADING : UNIT_MISSING;
        s_scene.unit = slot;
        g_gameTracker.currentUnitId = slot->unitId;
        return UNIT_LOADED;
    }
    void Apply(const TitleBackdrop& record) override { ApplyWeather(record); }
};
EngineBackdropLoader s_engineLoader;

// The save manager's start-up opens the first screens: until it has
// finished, frames of the menus alone.
bool WaitForSaveStartup() {
    if (!SAVE_GetManager() || SAVE_IsStartupFinished()) return true;
    SAVE_StartFirstRun();
    while (!SAVE_IsStartupFinished()) {
        if (!PC_Tick()) return false;
        GAMELOOP_UpdateTiming();
        PAD_UpdateAll();
        UI_Update();
        GFX_BeginFrame(0);
        const bool page = UI_GetTopScreen() && UI_GetTopScreen()->page;
        // A page on top gets a dark grey background, 64 / 255 or about 0.25; otherwise it is
        // black.
        const float grey = page ? float(kGrey64) / 255.0f : 0.0f;
        GFX_SetClearColor(grey, grey, grey);
        UI_Draw();
        FONT_FlushText();
        GFX_EndFrame(0);
    }
    return true;
}

// Without screens (no UI data) no action can leave the front end: once the
// save manager has settled, the front end does what choosing to play does,
// starting the current unit, or ends the program when there is none.
void LeaveWithoutScreens(MainLoopState* loop) {
    if (loop->state != MAINSTATE_FRONT_END || UI_IsMenuOpen()) return;
    if (SAVE_GetManager() && (!SAVE_IsStartupFinished() || SAVE_GetState() != 0)) return;
    UI_PopAllScreens();
    // The title loop reads the state right after this call, so the fade out begins in the same
    // frame.
    loop->state = g_gameTracker.unitName[0] ? MAINSTATE_LOAD_LEVEL : MAINSTATE_QUIT;
}

// Prepares an entry to the title screen. The switch state, the shown record, the tracker flags and
// the countdown are dealt with on each entry; the world, effects, camera and scene are left alone
// when skipSetUp is set.
void SetUp(TitleState& t) {
    GameTracker& tracker = g_gameTracker;
    t.switchState = TITLESWITCH_IDLE;
    t.current = TITLE_GetBackdrop(t.selected);
    t.cameraData = t.current ? t.current->cameraData.Get() : nullptr;
    SOUND_SetEnvironment(0, 0);
    tracker.gameFlags &= ~(0x10000000u | 0x1u);
    tracker.playerInstance = nullptr;
    if (!t.keepCountdown)
        GAMEVAR_Set(GV_COUNTDOWN, 0.0f, true);
    // Both entry flags are used once: they are cleared here and below, so the next entry is a full
    // one unless they are set again.
    t.keepCountdown = false;
    GAMELOOP_EmptyFrame();
    if (t.skipSetUp) {
        t.skipSetUp = false;
        return;
    }
    PHYS_CreateGameWorld();
    FX_Init();
    GAMELOOP_RequestFixedObjects();
    CAMERA_Init(&g_camera);
    // Must come before the load, which stores the unit in the scene.
    s_scene = TitleScene{};
    if (t.current) {
        StartUnitLoad(*t.current);
        s_scene.characterObject = RequestCharacterObject(*t.current);
    }
    EmptyFrames(2);
    FILE_GetFileSystem()->WaitAll();
}

// Sets the camera from the record for this frame. The record's position is local to the unit, so
// the unit's world offset is added: a cameraX of 100 in a unit at x 2000 gives 2100.
void PlaceCamera(const TitleBackdrop& record, StreamUnit* unit) {
    Camera& camera = g_camera;
    const Vector origin = STREAM_GetWorldOffset(unit->data);
    camera.farDistance = s_scene.drawn ? unit->fogFar : kFirstFarDistance;
    const Vector position{record.cameraX + origin.x, record.cameraY + origin.y, record.cameraZ + origin.z, 0.0f};
    camera.position = position;
    camera.viewPoint = position;
    // Keeping the previous eye equal to the new position leaves no movement between the two.
    g_cameraModule.previousEye = position;
    camera.rotation = Vector{record.cameraRotation[0], record.cameraRotation[1], record.cameraRotation[2], 0.0f};
    // The order matters: the projection and the matrices are set before the frustum is updated,
    // and the inverse is taken from the worldToView just built.
    CAMERA_SetProjectionDistance(&camera, record.projection);
    CAMERA_BuildViewMatrices(&camera);
    CAMERA_UpdateFrustumAndSave(&camera);
    MATH_InvertTransform(&camera.viewToWorld, camera.worldToView);
}

// Puts the character back at the record's place each frame, so movement from its animation does
// not add up. The record gives its angles in degrees, unlike the camera's: 90 becomes about
// 1.5708.
void PoseCharacter(const TitleBackdrop& record, StreamUnit* unit) {
    Instance* character = s_scene.character;
    const Vector origin = STREAM_GetWorldOffset(unit->data);
    character->position = Vector{origin.x + record.characterPosition[0], origin.y + record.characterPosition[1],
                                 origin.z + record.characterPosition[2], 0.0f};
    character->rotation = Vector{record.characterRotation[0] * kDegrees, record.characterRotation[1] * kDegrees,
                                 record.characterRotation[2] * kDegrees, character->rotation.w};
    INSTANCE_DefaultProcess(character, &g_gameTracker);
    // The first section is touched only when there is one.
    if (character->anim && character->anim->count > 0) character->anim->sections[0].ClearMotionFlags();
    // Comes last, so that the matrices take in the position and rotation set above.
    INSTANCE_UpdateAllMatrices(g_instanceActiveList);
}

// Draws the unit over the whole 512 by 448 view. The camera must already be placed, since fog and
// visibility are worked out before anything is drawn.
void DrawUnitScene(StreamUnit* unit) {
    g_camera.viewLeft = 0.0f;
    g_camera.viewRight = 512.0f;
    g_camera.viewTop = 0.0f;
    g_camera.viewBottom = 448.0f;
    STREAM_UpdateUnitFog();
    STREAM_UpdatePortalVisibility(unit);
    STREAM_UpdateWaveTable();
    INSTANCE_ResetDrawList();
    if (SCENE_IsEnabled()) {
        STREAM_UpdatePhysicsWorld();
        STREAM_ActivateCellGroup(nullptr);
    } else {
        STREAM_DrawVisibleUnits(unit);
    }
    FX_ApplyScreenEffectQueue();
    // From the next frame PlaceCamera uses the unit's own fog distance.
    s_scene.drawn = true;
}

// Quitting draws no more frames: the last one shown stays the title's.
void TearDown(TitleState& t, bool quitting) {
    GAMELOOP_PlayFrontEndStream(nullptr);
    GFX_SetClearColor(0.0f, 0.0f, 0.0f);
    if (!quitting) GAMELOOP_EmptyFrame();
    FILE_GetFileSystem()->WaitAll();
    RemoveCharacter();
    MUSIC_Play(0, nullptr, kEmptyMusicFade, 0);
    STREAM_DumpAllExcept(0, false);
    ReleaseCharacterObject();
    s_scene = TitleScene{};
    t.current = nullptr;
    t.requested = nullptr;
    SOUND_StopAll();
    PHYS_ResetWorld();
    FX_ResetAll();
    t.cameraData = nullptr;
    OBJECT_DumpUnneeded(nullptr);
    // Settings and key bindings are saved when quitting too.
    PC_SaveSettings();
    PAD_SaveKeyBindings();
    if (!quitting) EmptyFrames(4);
}

}  // namespace

TitleBackdropLoader* TITLE_GetEngineLoader() {
    return &s_engineLoader;
}

// Runs the title screen frame by frame. Each frame steps the backdrop switch, places the camera
// and character, updates the screens, then draws in layers: unit and weather, the black of the
// backdrop fade, the menus, and the black of the screen fade. Leaving is not immediate: when the
// state is no longer the front end, the loop carries on until the fader has reached 0.
void MENU_TitleLoop(MainLoopState* loop) {
    TRACE_NoteCall("MENU_TitleLoop");
    if (!WaitForSaveStartup()) return;
    TitleState& t = TITLE_GetState();
    TitleFader fader;
    SetUp(t);

    GameTracker& tracker = g_gameTracker;
    if (t.current) ApplyWeather(*t.current);
    GAMELOOP_SetFadeChannel(FADE_LEVEL, 0, kLevelFadeFrames);
    // Starts silent; the fader raises the levels frame by frame.
    if (MultiplexStream* stream = GAMELOOP_GetFrontEndStream()) stream->SetLevels(0, 0);
    if (t.current) {
        // Looked up by name because an entry with skipSetUp has not run StartUnitLoad.
        if (StreamUnit* unit = STREAM_FindUnitByName(t.current->unitName)) {
            s_scene.unit = unit;
            tracker.currentUnitId = unit->unitId;
        }
    }
    CAMERA_SetRoll(0, 0);
    s_scene.uiActive = true;

    // Stays true when PC_Tick ends the loop; only a finished fade out clears it.
    bool quitting = true;
    while (PC_Tick()) {
        const float frameFactor = tracker.timeMult;
        FILE_GetFileSystem()->Pump();
        // Must run before the record and unit are read below, since a step may unload the unit and
        // change the current record.
        MENU_StepBackdropSwitch(frameFactor);
        PAD_UpdateAll();
        const TitleBackdrop* record = t.current;
        // A unit still loading counts as none, so the frame shows only the menus on black.
        StreamUnit* unit = s_scene.unit && s_scene.unit->state == UNITSTATE_LOADED ? s_scene.unit : nullptr;
        // Creates the character once, on the first frame its object is loaded; after a switch has
        // removed it, the same test creates the next one.
        if (s_scene.characterObject && s_scene.characterObject->state == OBJSTATE_LOADED && !s_scene.character &&
            record && NamesCharacter(*record))
            s_scene.character = INSTANCE_BirthByObjectName(record->characterName);
        if (unit && record) {
            PlaceCamera(*record, unit);
            if (s_scene.character) PoseCharacter(*record, unit);
            FX_UpdatePaused();
        }
        if (s_scene.uiActive) UI_Update();
        if (unit) {
            STREAM_UpdateLevelCurves(unit->data, &g_camera);
            SPLINE_UpdateUnitObjects(unit->data ? unit->data->geometry : nullptr, &g_camera);
        }
        INSTANCE_UpdateDerivedSegments();

        GFX_BeginFrame(0);
        GFX_SetClearColor(0.0f, 0.0f, 0.0f);
        FX_ClearScreenEffectQueue();
        if (unit) {
            DrawUnitScene(unit);
            FX_DrawWeather(g_camera);
        }
        // The alpha sits in the top byte with 128 as full black: a fade of 0.25 gives 96, or
        // 0x60000000. Drawn before the menus, it darkens only the backdrop.
        if (t.fade < 1.0f) GFX_FillScreen(kQuadDepth, uint32_t(128.0f * (1.0f - t.fade)) << 24);
        LeaveWithoutScreens(loop);
        const bool inFrontEnd = loop->state == MAINSTATE_FRONT_END;
        s_scene.uiActive = inFrontEnd;
        const float music = float(SOUND_GetMusicVolume()) / 128.0f;
        const float level = fader.Step(inFrontEnd, frameFactor, music, RENDER_IsDeviceLost());
        if (inFrontEnd) UI_Draw();
        if (MultiplexStream* stream = GAMELOOP_GetFrontEndStream()) stream->SetLevels(int32_t(level), int32_t(level));
        // Drawn after the menus, so it covers them as well. Step clamps the level to exactly 128,
        // which makes this comparison reliable; at 4 a frame, a full fade takes 32 frames.
        if (fader.screenLevel != 128.0f)
            GFX_FillScreen(kQuadDepth, uint32_t(128.0f - fader.screenLevel) << 24);
        GAMELOOP_UpdateFades();
        FONT_FlushText();
        GFX_EndFrame(1);
        GAMELOOP_UpdateTiming();
        if (fader.Left()) {
            quitting = false;
            break;
        }
    }
    TearDown(t, quitting);
}
