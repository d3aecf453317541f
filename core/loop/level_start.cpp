/*
 * Brings the game from start-up, or from the end of a play, to a level that is ready to run, with
 * a loading screen or an orbited model shown meanwhile. GAMELOOP_StartLevel resets pools and
 * tracker, chooses the character, then requests objects and the unit and waits after each batch.
 * The waits run GAMELOOP_LoadingTick, which draws through the current row of kLoadingModes. That
 * row is looked up anew from the tracker's loadingMode at begin, frame and end, so the mode must
 * not change in between. GAMELOOP_InitEngine goes first, since it allocates the shadow projector
 * list that a level start clears.
 */
#include "core/loop/level_start.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "ai/ai_frame.h"
#include "anim/anim_component.h"
#include "anim/anim_pools.h"
#include "anim/shadow_projector.h"
#include "audio/dialogue/dialogue_manager.h"
#include "camera/camera.h"
#include "camera/camera_math.h"
#include "core/fade_channels.h"
#include "core/frame_timing.h"
#include "core/game_variables.h"
#include "core/general_data.h"
#include "core/loop/game_frame.h"
#include "core/loop/main_loop.h"
#include "core/memory/allocator.h"
#include "core/memory/heap.h"
#include "core/trace/call_record.h"
#include "core/util/text.h"
#include "fx/effect_manager.h"
#include "fx/softbody/soft_body.h"
#include "fx/screen_effect_queue.h"
#include "objects/physical_objects.h"
#include "platform/host/host.h"
#include "platform/pc/controllers.h"
#include "platform/pc/fatal_error.h"
#include "platform/pc/tick.h"
#include "player/player_object.h"
#include "render/port/font.h"
#include "render/port/picture.h"
#include "render/port/port.h"
#include "ui/screens/screen_stack.h"
#include "ui/hud/hud_text.h"
#include "ui/hud/subtitle_box.h"
#include "world/eventcode/event_module.h"
#include "world/eventcode/screen_effect_services.h"
#include "world/eventcode/sound_services.h"
#include "world/game_tracker.h"
#include "world/instance/draw_list.h"
#include "world/instance/instance.h"
#include "world/instance/instance_anim.h"
#include "world/instance/instance_matrices.h"
#include "world/instance/instance_passes.h"
#include "world/instance/lights.h"
#include "world/instance/lite_instance.h"
#include "world/instance/object_classes.h"
#include "world/instance/object_names.h"
#include "world/instance/orbit_camera.h"
#include "world/instance/sound_stream_slots.h"
#include "world/markup/markup.h"
#include "world/progress/collectables.h"
#include "world/save/game_progress.h"
#include "world/save/profile_data.h"
#include "world/save/saved_memory.h"
#include "world/units/enter_units.h"
#include "world/units/object_format.h"
#include "world/units/object_lists.h"
#include "world/units/object_tracker.h"
#include "world/units/screen_effect_blends.h"
#include "world/units/signals.h"
#include "world/units/stream_units.h"
#include "world/units/unit_drawing.h"

uint8_t g_noPauseByte;
uint8_t g_noPauseCompanion;

namespace {

// The text scale across, kept when the height changes.
float ScaleX() {
    float x;
    FONT_GetScale(&x, nullptr);
    return x;
}

constexpr uint32_t kScratchBufferSize = 49152;
constexpr uint32_t kLevelStartClearedFlags = 0x00800020;
// The bits of kLevelStartClearedFlags plus 0x100, which is GAMEFLAG_END_OF_GAME. Left set, that
// bit would make GAMELOOP_Update end the next play as a completed game.
constexpr uint32_t kAfterPlayClearedFlags = 0x00800120;
constexpr uint32_t kLevelStartDebugFlag = 0x40000;
constexpr uint32_t kLoadingWaitUs = 5000;
constexpr float kLevelFadeRate = -3.3333333f;
constexpr int32_t kEmptyFramesBeforeLoading = 5;

// The profile keeps its level-code bits live and committed.
constexpr uint32_t kProfileLiveLevelBits = 350;
constexpr uint32_t kProfileCommittedLevelBits = 352;

// Loading screens.
constexpr int32_t kScreenLoadingDefault = 2000;
constexpr int32_t kScreenChapterDefault = 2100;
constexpr uint32_t kChapterLoadingScreenOffset = 62;  // int16 in a chapter row
constexpr float kTextScaleLoading = 1.5f;
constexpr uint32_t kLoadingTextColour = 0x80808080;
// The loading text's alpha swings between these two values; both fit the uint8_t it is cast to.
constexpr int32_t kIndicatorLow = 64;
constexpr int32_t kIndicatorHigh = 128;

// The model presentation.
constexpr int32_t kPresentedUnit = -2;
constexpr int32_t kPresentationCameraMode = 6;
constexpr float kPresentationOrbit = 0.0732421875f;
constexpr float kPresentationDistance = 1000.0f;
constexpr float kPresentationFogNear = 9000.0f;
constexpr float kPresentationFogFar = 10000.0f;
constexpr uint32_t kInstanceSoftBodyStarted = 0x1;

const char* const kFixedObjects[] = {"particle", "watervolume"};
const char* const kCheckpointObjects[] = {"checkpoint", "invis_checkpoint"};

int32_t s_markupValues[2];
// Set from just before a mode's begin until just after its end. While it is 0, a loading tick
// draws an empty frame instead of the mode's.
int32_t s_loadingActive;
int32_t s_indicatorLevel = kIndicatorLow;
// The sign is the direction: positive brightens, negative dims.
int32_t s_indicatorStep = 4;
Instance* s_presented;
// Owned here. It is non-null only while the presented model has an active soft body, and
// EndPresentation releases and frees it.
SoftBodyPart* s_presentedSoftBody;

// Loading waits pump the file system, sleep 5 ms and run a loading frame
// until nothing is pending or the application must quit.
void WaitForRequests() {
    while (STREAM_IsFileSystemBusy()) {
        HOST_SleepMicroseconds(kLoadingWaitUs);
        // A quit leaves the loop with requests still pending, so a caller must check that what it
        // waited for has come, as GAMELOOP_StartLevel does with the unit's state.
        if (!GAMELOOP_LoadingTick()) return;
    }
}

void EmptyFrame() {
    GFX_BeginFrame(0);
    FONT_FlushText();
    GFX_EndFrame(1);
}

// --- Loading modes 0 to 2: a loading screen ---------------------------------------------

void ScreenFadeIn() {
    FX_StartScreenFade(80, 0);
    FX_StartScreenFade(0, 20);
    // Emptying the stack lets OpenLoadingScreen take UI_IsMenuOpen as the answer for the one
    // screen it pushes next.
    UI_PopAllScreens();
}

int16_t ChapterScreen(const uint8_t* row) {
    int16_t screen;
    // Copied bytewise because the row is plain bytes and need not be aligned for an int16.
    memcpy(&screen, row + kChapterLoadingScreenOffset, 2);
    return screen;
}

// A pushed screen that leaves no menu open did not come up. With fallBack set, the default screen
// 2000 then takes its place, so the load is not left without one.
void OpenLoadingScreen(int32_t screen, bool fallBack) {
    UI_PushScreen(screen, 0);
    if (fallBack && !UI_IsMenuOpen()) UI_PushScreen(kScreenLoadingDefault, 0);
}

// The chapter comes from the saved items' field; if that is negative, the saved game's own chapter
// is used, and without a saved game it is 0. Only a chapter that has a row sets the progress
// variables; otherwise screen 2100 is opened and they keep their values.
void BeginSavedChapterScreen(const char*, const char*) {
    ScreenFadeIn();
    const uint8_t* live = g_savedMemoryLive;
    int32_t chapter = live ? LE_GetS16(live, kSaveItemsChapter) : 0;
    if (live && chapter < 0) chapter = LE_GetS16(live, kSaveChapter);
    int32_t screen = kScreenChapterDefault;
    if (const uint8_t* row = GENERAL_GetChapterRow(chapter)) {
        screen = ChapterScreen(row);
        int32_t value;
        memcpy(&value, row + kChapterProgressValueOffset, 4);
        GAMEVAR_Set(GV_LOAD_PROGRESS, 0.0f, true);
        GAMEVAR_Set(GV_LOAD_PROGRESS_KEPT, float(value), true);
    }
    OpenLoadingScreen(screen, true);
}

void BeginCurrentChapterScreen(const char*, const char*) {
    ScreenFadeIn();
    const int32_t chapter = SAVE_GetCurrentChapter();
    int32_t screen = kScreenLoadingDefault;
    if (const uint8_t* row = GENERAL_GetChapterRow(chapter)) {
        int16_t next;
        memcpy(&next, row + kChapterNextOffset, 2);
        GAMEVAR_Set(GV_CHAPTER, float(chapter), true);
        // A next chapter of 0 in the row means the one that follows by number: chapter 3 with 0
        // gives 4, while chapter 3 with 7 gives 7.
        GAMEVAR_Set(GV_NEXT_CHAPTER, float(next != 0 ? next : chapter + 1), true);
        screen = ChapterScreen(row);
    }
    OpenLoadingScreen(screen, false);
}

// Levels are grouped into ranges, one screen each: level 3 gives 2002, level 12 gives 2005. Level
// 1, negative levels and those above 14 match no range and get 2001.
int32_t ProgressScreen(int32_t level) {
    if (level == 0) return 2007;
    if (level >= 2 && level <= 4) return 2002;
    if (level >= 5 && level <= 8) return 2003;
    if (level >= 9 && level <= 11) return 2004;
    if (level == 12 || level == 13) return 2005;
    if (level == 14) return 2006;
    return 2001;
}

void BeginProgressScreen(const char*, const char*) {
    ScreenFadeIn();
    // The variable is a float and the cast drops its fraction, so 4.9 counts as level 4.
    OpenLoadingScreen(ProgressScreen(int32_t(GAMEVAR_Get(GV_STATISTICS_LEVEL))), true);
}

void ScreenFrame() {
    GFX_SetClearColor(0.0f, 0.0f, 0.0f);
    FX_ClearScreenEffectQueue();
    GFX_BeginFrame(0);
    UI_Draw();
    // Flushed after UI_Draw, so text the screens have queued appears in this same frame.
    FONT_FlushText();
    GFX_EndFrame(1);
}

void ScreenEnd() {
    UI_PopAllScreens();
    // One more frame without screens, so the loading screen does not stay on the display after it
    // is popped.
    EmptyFrame();
}

// --- Loading mode 3: a model presentation -------------------------------------------------

void PresentedProcess(Instance* instance, GameTracker*) {
    INSTANCE_UpdateAnimation(instance);
}

// The presented model stands outside the game: it answers 0 to queries and messages alike, so
// nothing the object's own handlers would do can happen during a load.
uint64_t PresentedQuery(Instance*, uint32_t) {
    return 0;
}

uint64_t PresentedMessage(Instance*, uint32_t, uint32_t) {
    return 0;
}

// Only the object's first model is looked at, and a model without a soft body leaves
// s_presentedSoftBody as it was. On success the part stays allocated until EndPresentation.
void StartPresentedSoftBody(Instance* instance) {
    const ObjectData* object = instance->object;
    const ObjectModel* model = object->modelCount > 0 ? object->models[0].Get() : nullptr;
    if (!model || !model->softBody) return;
    s_presentedSoftBody = static_cast<SoftBodyPart*>(MEM_Alloc(sizeof(SoftBodyPart)));
    if (!s_presentedSoftBody) return;
    FX_InitSoftBody(instance, static_cast<const SoftBodyDef*>(model->softBody.Get()), 1, s_presentedSoftBody);
    FX_StartSoftBody(s_presentedSoftBody);
    // Starting can fail without a return value; the state tells. An inactive part is freed at once
    // and the pointer cleared, so EndPresentation does not release it a second time.
    if (s_presentedSoftBody->state & kSoftBodyActive) {
        instance->flags |= kInstanceSoftBodyStarted;
    } else {
        MEM_Free(s_presentedSoftBody);
        s_presentedSoftBody = nullptr;
    }
}

// Loads the character's object with a wait of its own that draws empty frames, because there is no
// model for PresentationFrame to show yet. Without a name or an instance it returns early, and the
// later frames and the end then work with a null s_presented.
void BeginPresentation(const char*, const char* objectName) {
    FX_StartScreenFade(64, 0);
    EmptyFrame();
    if (!objectName) return;
    OBJECT_RequestByName(objectName);
    while (STREAM_IsFileSystemBusy()) {
        HOST_SleepMicroseconds(kLoadingWaitUs);
        EmptyFrame();
    }
    Instance* instance = INSTANCE_BirthByObjectName(objectName);
    s_presented = instance;
    if (!instance) return;
    // The object's own handlers are replaced before the first frame processes it, so it plays its
    // animation and does nothing else.
    instance->processHandler = PresentedProcess;
    instance->queryHandler = PresentedQuery;
    instance->messageHandler = PresentedMessage;
    instance->collideHandler = nullptr;
    instance->postMoveHandler = nullptr;
    INSTANCE_SetSecondFilterMaskBit(instance, 1, 0);
    INSTANCE_SetSecondFilterMaskBit(instance, 2, 1);
    // Puts the model into a unit number of its own, by which PresentationFrame collects it for
    // drawing.
    INSTANCE_SetUnit(instance, kPresentedUnit);
    INSTANCE_PlayAnim(instance, 0, 0, 0, 0);
    INSTANCE_SetAnimMode(instance, 0, 2);
    StartPresentedSoftBody(instance);
    CAMERA_SetTarget(&g_camera, instance);
    CAMERA_SetMode(&g_camera, kPresentationCameraMode);
    WORLD_SetOrbit(kPresentationOrbit, kPresentationDistance);
}

// Touches only the first section of the first active instance, and does nothing if the list is
// empty or that instance has no animation.
void ClearFirstMotionFlags() {
    Instance* first = g_instanceActiveList;
    if (first && first->anim && first->anim->count > 0) first->anim->sections[0].ClearMotionFlags();
}

// A cut-down update and draw in one: process, matrices, camera, then drawing. The order follows
// that of play, since the view matrices need the updated camera and the draw list needs current
// instance matrices.
void PresentationFrame() {
    INSTANCE_ProcessAll();
    ClearFirstMotionFlags();
    INSTANCE_UpdateAllMatrices(g_instanceActiveList);
    CAMERA_Update(&g_camera);
    CAMERA_BuildViewMatrices(&g_camera);
    MATH_InvertTransform(&g_camera.viewToWorld, g_camera.worldToView);
    CAMERA_UpdateFrustum(&g_camera);
    ClearFirstMotionFlags();
    GFX_BeginFrame(0);
    GFX_SetFog(0.0f, 0.0f, 0.0f, kPresentationFogNear, kPresentationFogFar);
    GFX_SetClearColor(0.0f, 0.0f, 0.0f);
    INSTANCE_ResetDrawList();
    // Unit -2 is no slot of the stream units: the presented instance's
    // unit is a slot of its own, without data.
    StreamUnit presentedUnit{};
    presentedUnit.unitId = kPresentedUnit;
    // Without a presented instance a null unit is passed, and the frame still begins and ends as
    // usual.
    STREAM_CollectUnitInstances(s_presented ? &presentedUnit : nullptr);
    INSTANCE_DrawList();
    FONT_FlushText();
    GFX_EndFrame(1);
    HOST_SleepMicroseconds(kLoadingWaitUs);
    FONT_SetScale(ScaleX(), 1.0f);
}

// The soft body goes before the instance it was set up on. Then the clocks are set to zero and the
// camera is put back to its initial state, so neither the model nor the orbit reaches into play.
void EndPresentation() {
    if (s_presentedSoftBody) {
        FX_ReleaseSoftBody(s_presentedSoftBody);
        MEM_Free(s_presentedSoftBody);
        s_presentedSoftBody = nullptr;
    }
    GameTracker& tracker = g_gameTracker;
    tracker.gameTimeMs = 0;
    tracker.playTimeUs = 0;
    tracker.activeTimeMs = 0;
    FX_StartScreenFade(0, 0);
    if (s_presented) INSTANCE_Remove(s_presented, 0, 0);
    s_presented = nullptr;
    CAMERA_Init(&g_camera);
}

// The contract of a mode: begin runs once, frame runs on each loading tick while the load is
// active, and end runs once after the last wait. Begin may receive a null object name.
struct LoadingMode {
    void (*begin)(const char* unitName, const char* objectName);
    void (*frame)();
    void (*end)();
};

// The index is the loading mode, so the order of the rows must not change: 0 is the saved chapter,
// 1 the current chapter, 2 the progress screen, 3 the model.
const LoadingMode kLoadingModes[] = {
    {BeginSavedChapterScreen, ScreenFrame, ScreenEnd},
    {BeginCurrentChapterScreen, ScreenFrame, ScreenEnd},
    {BeginProgressScreen, ScreenFrame, ScreenEnd},
    {BeginPresentation, PresentationFrame, EndPresentation},
};
constexpr int32_t kLoadingModeCount = int32_t(sizeof kLoadingModes / sizeof kLoadingModes[0]);

const LoadingMode& CurrentMode() {
    const int32_t mode = g_gameTracker.loadingMode;
    // A mode outside the table, negative ones included, falls back to row 0 and never reads past
    // the end.
    return kLoadingModes[mode >= 0 && mode < kLoadingModeCount ? mode : 0];
}

// --- The level start --------------------------------------------------------------------

bool InPlayerObjectList(int32_t id) {
    // The first entry is the count and the ids follow it: 2, 7, 9 lists the objects 7 and 9. A
    // null list contains nothing.
    const int16_t* list = g_playerObjectList;
    for (int16_t p = 0; list && p < list[0]; ++p)
        if (list[1 + p] == id) return true;
    return false;
}

int32_t FirstPlayerObject() {
    return g_playerObjectList && g_playerObjectList[0] > 0 ? g_playerObjectList[1] : 0;
}

// The character the level starts with: the argument file's choice, the
// saved game's, the first of the unit's objects that is a player object,
// or the first player object.
int32_t ChooseCharacter(const char* unitName) {
    // A name from the argument file settles the choice even if no object has it; the 0 that
    // results is passed on.
    if (g_playerObjectName[0]) return OBJECT_GetIdByName(g_playerObjectName);
    const uint8_t* live = g_savedMemoryLive;
    // A saved character of 0 means none was saved, and the search goes on with the unit's object
    // list.
    if (live && LE_GetS16(live, kSavePlayerCharacter)) return LE_GetS16(live, kSavePlayerCharacter);
    const ObjectListRow* row = OBJECT_FindUnitObjectList(unitName);
    if (!row) return FirstPlayerObject();
    const int16_t* list = OBJECT_GetObjectListOf(row);
    for (int16_t i = 0; list && i < list[0]; ++i)
        if (InPlayerObjectList(list[1 + i])) return list[1 + i];
    // A unit whose list names no player object would leave the character
    // unchosen and the loading without a name: the first player object
    // stands in.
    const int32_t fallback = FirstPlayerObject();
    char text[160];
    snprintf(text, sizeof text, "WARNING: the object list of unit %s names no player object; %s%d\n", unitName,
             fallback ? "the first player object is taken: " : "there is none to take: ", int(fallback));
    HOST_DebugOutput(text);
    return fallback;
}

Intro* FindPlayerIntro(StreamUnitData* data) {
    const GameTracker& t = g_gameTracker;
    // In order of preference. The whole unit is searched for the first id before the second is
    // tried, and an id of 0 is skipped, since it stands for no object.
    const int32_t wanted[2] = {t.playerObjectId, t.playerCharacterId};
    for (int32_t id : wanted)
        for (int32_t i = 0; id != 0 && i < data->introCount; ++i)
            if (data->intros[i].objectId == id) return &data->intros[i];
    // Neither id has an intro here, so the first intro of some listed player object will do.
    // PlacePlayer then corrects playerCharacterId to match it.
    for (int32_t i = 0; i < data->introCount; ++i)
        if (InPlayerObjectList(data->intros[i].objectId)) return &data->intros[i];
    PC_FatalError("Couldn't find a player object.\n");
}

bool IsCheckpoint(const Intro& intro) {
    const char* name = OBJECT_GetNameById(intro.objectId);
    for (const char* checkpoint : kCheckpointObjects)
        if (name && UTIL_CompareNoCase(name, checkpoint) == 0) return true;
    return false;
}

// The saved restart point's intro, else the last checkpoint of the unit.
Intro* FindRestartPoint(StreamUnitData* data) {
    const uint8_t* live = g_savedMemoryLive;
    const int32_t restartPoint = live ? LE_GetS32(live, kSaveRestartPoint) : 0;
    // A saved restart point is binding: if the unit has no intro with that id the answer is null,
    // and the checkpoints are not tried instead.
    if (restartPoint != 0) {
        for (int32_t i = 0; i < data->introCount; ++i)
            if (data->intros[i].introId == restartPoint) return &data->intros[i];
        return nullptr;
    }
    Intro* last = nullptr;
    // Later matches overwrite earlier ones: with checkpoints at intros 2 and 5, the one at 5 is
    // taken.
    for (int32_t i = 0; i < data->introCount; ++i)
        if (IsCheckpoint(data->intros[i])) last = &data->intros[i];
    return last;
}

// Units whose names begin with "cn", and "gr32", take no snapshot at their
// start.
bool TakesStartSnapshot(const char* unitName) {
    return UTIL_CompareNoCaseN(unitName, "cn", 2) != 0 && UTIL_CompareNoCase(unitName, "gr32") != 0;
}

// Finds the player's intro, makes sure its object is loaded, moves it to the restart point if
// there is one, and only then gives birth to the player and aims the camera at her. The unit's
// data must be loaded, and a unit without a usable intro ends the program in FindPlayerIntro.
void PlacePlayer(StreamUnit* slot, const char* unitName) {
    GameTracker& t = g_gameTracker;
    StreamUnitData* data = slot->data;
    Intro* playerIntro = FindPlayerIntro(data);
    // An intro of another player object than the one requested: its object
    // is loaded first, or the birth would find nothing to be born from.
    if (playerIntro->objectId != t.playerCharacterId) {
        OBJECT_Request(playerIntro->objectId);
        WaitForRequests();
    }
    t.playerCharacterId = playerIntro->objectId;
    Intro* restart = FindRestartPoint(data);
    // Has to come before the birth, which takes the player's place from playerIntro.
    if (restart) PHYSOB_CopyPlacementAndSound(restart, playerIntro);
    Instance* player = INSTANCE_BirthFromIntro(playerIntro, slot->unitId, 0);
    t.playerInstance = player;
    // Only a start without a restart point is recorded, and only after the birth, when the tracker
    // already knows the player.
    if (!restart && TakesStartSnapshot(unitName)) SAVE_SnapshotGameState(0);
    if (!player) return;
    // The checkpoint she starts at is her restart point until another one
    // takes over.
    if (restart && gPlayer) gPlayer->checkpointIntro = restart->introId;
    CAMERA_SetTarget(&g_camera, player);
    g_camera.position = player->position;
    // Half a turn from the player's own heading: a heading of 0 gives a yaw of pi. Adding pi can
    // leave the range of angles, hence the wrap.
    CAMERA_SetYawEverywhere(&g_camera, CAMERA_WrapAngle(player->rotation.z + float(M_PI)));
    g_camera.wantedYaw = g_camera.targetAngles.z;
}

// The instance pools are emptied first and the tracker reset right after, which drops its pointers
// to the old player and cinematic before anything could use them.
void ResetForLevel(GameTracker* tracker) {
    ANIM_ResetControllerPools();
    INSTANCE_InitPool();
    LITE_InitPool();
    GAMELOOP_ResetTrackerForLevel();
    tracker->gameFlags &= ~kLevelStartClearedFlags;
    g_noPauseByte = 0;
    g_noPauseCompanion = 0;
    CAMERA_Init(&g_camera);
    SIGNAL_ClearFired();
    SUBTITLE_ClearBox();
    EVENT_ResetScreenEffects();
    FX_Init();
    LIGHT_InitAll();
    g_dialogueManager.Reset();
    SHADOW_ClearList(g_shadowProjectorList);
    FX_ClearScreenEffectQueue();
    STREAM_ClearScreenEffectBlends();
}

}  // namespace

void GAMELOOP_InitEngine() {
    TRACE_NoteCall("GAMELOOP_InitEngine");
    GameTracker& tracker = g_gameTracker;
    // Allocated once and kept, so a second call does not leak the buffer. The shadow list below is
    // handled likewise, but its contents are zeroed on each call.
    if (!tracker.scratchBuffer) tracker.scratchBuffer = static_cast<uint8_t*>(MEM_Alloc(kScratchBufferSize));
    if (!g_shadowProjectorList)
        g_shadowProjectorList = static_cast<ShadowProjectorList*>(MEM_Alloc(sizeof(ShadowProjectorList)));
    if (g_shadowProjectorList) memset(g_shadowProjectorList, 0, sizeof(ShadowProjectorList));
    INSTANCE_InitPool();
    LITE_InitPool();
    GAMELOOP_InitTracker();
    AI_Init();
    MARKUP_Create(2, 200);
    s_markupValues[0] = s_markupValues[1] = 0;
}

// Puts the time multipliers at 1, so nothing is sped up or slowed down until something asks for
// it. The objects' instance counts go to 0, which fits the instance pool that GAMELOOP_InitEngine
// has just set up.
void GAMELOOP_InitTracker() {
    GameTracker& tracker = g_gameTracker;
    tracker.variableFrameTime = 1;
    tracker.frameRateMode = 1;
    for (ObjectTrackerEntry& entry : g_objectTracker) entry.instanceCount = 0;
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
    STREAMSLOT_Clear();
    tracker.resetMarker = -1;
}

// Takes the game's clocks from the saved game, or from 0 without one, while the active time and
// frame counters start afresh for the level. All gameFlags are dropped here, so a flag meant for
// the new level must be set after this call.
void GAMELOOP_ResetTrackerForLevel() {
    TRACE_NoteCall("GAMELOOP_ResetTrackerForLevel");
    GameTracker& tracker = g_gameTracker;
    const uint8_t* live = g_savedMemoryLive;
    tracker.gameTimeMs = live ? LE_GetS32(live, kSaveGameTimeMs) : 0;
    // Widened before the multiplication: 7200 seconds make 7200000000 microseconds, more than 32
    // bits hold.
    tracker.playTimeUs = live ? uint64_t(LE_Get32(live, kSavePlaySeconds)) * 1000000u : 0;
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
    // FindPlayerIntro tries this id first; if no object is called "player", the chosen character's
    // id comes next.
    tracker.playerObjectId = OBJECT_GetIdByName("player");
}

// Returns time scaling and the level's state to normal once play has ended. The exit request and
// the pending mark are not touched, so they can still be read afterwards.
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

void GAMELOOP_SetLoadingMode(int32_t mode) {
    // Narrowed to eight bits: 300 would be stored as 44, which CurrentMode then treats as mode 0.
    g_gameTracker.loadingMode = int8_t(mode);
}

void GAMELOOP_RequestFixedObjects() {
    // A name without an id is left out, so game data that lacks one of these objects still loads.
    for (const char* name : kFixedObjects)
        if (OBJECT_GetIdByName(name)) OBJECT_RequestByName(name);
}

// Runs the whole load and returns only when the level stands or a quit has cut the waits short.
// The caller sets loadingMode beforehand; the answer is 1 in both cases, so it says nothing about
// whether the unit arrived.
uint8_t GAMELOOP_StartLevel(const char* unitName, GameTracker* tracker) {
    TRACE_NoteCall("GAMELOOP_StartLevel");
    ResetForLevel(tracker);
    // Play starts without a text of the last level or of a load: the new
    // level's code shows its own as its units come in.
    g_hudText.Clear();
    // The live level bits go back to the committed ones, so changes that were never committed do
    // not carry over into this start.
    if (g_profileData) memcpy(g_profileData + kProfileLiveLevelBits, g_profileData + kProfileCommittedLevelBits, 2);
    OBJECT_FindUnitObjectList(unitName);
    COLLECT_ClearLevelProgress();
    if (GAMEVAR_Get(GV_PROFILE_OPTION_36) != 0.0f && !PROFILE_IsLevelUnlocked(-1))
        GAMEVAR_Set(GV_PROFILE_OPTION_36, 0.0f, true);
    GAMEVAR_Set(GV_CHARACTER_CHOICE, GAMEVAR_Get(GV_CHARACTER_CHOICE), true);

    // 0 (a "-PLAYER" name of no object) leaves the choice to the unit's intros.
    const int32_t character = ChooseCharacter(unitName);
    tracker->playerCharacterId = character;
    const char* characterName = character ? OBJECT_GetNameById(character) : nullptr;

    // Five empty frames with 5 ms of sleep each, so at least 25 ms pass before the loading screen
    // begins.
    for (int32_t i = 0; i < kEmptyFramesBeforeLoading; ++i) {
        HOST_SleepMicroseconds(kLoadingWaitUs);
        GFX_BeginFrame(0);
        GFX_EndFrame(1);
    }
    s_loadingActive = 1;
    CurrentMode().begin(unitName, characterName);
    if (characterName) OBJECT_RequestByName(characterName);
    GAMELOOP_RequestFixedObjects();
    // The character and the fixed objects are waited for before the unit is entered, so they are
    // there when its intros are born.
    WaitForRequests();

    StreamUnit* slot = STREAM_EnterUnit(unitName, tracker);
    WaitForRequests();
    // A unit that is not there has no player; the wait ended because the
    // program must quit.
    if (slot && slot->state == UNITSTATE_LOADED) {
        PlacePlayer(slot, unitName);
        if (!tracker->cineJump) slot->flags |= UNITFLAG_ENTERED;
    }
    // The saved game's name field need not end inside itself. The service
    // takes names from level code too, so only from the memory level code
    // may use: the copy lies in level code's heap, not on this stack.
    Heap* heap = MEM_GetLevelCodeHeap();
    // One byte more than the saved field, all zeroed, so the copied name ends properly even if it
    // fills the field. If the allocation fails, null goes to EVENT_SetMusic, which means no level
    // music.
    char* music = static_cast<char*>(heap->Allocate(kSaveMusicNameSize + 1, 0));
    if (music) {
        memset(music, 0, kSaveMusicNameSize + 1);
        if (g_savedMemoryLive) memcpy(music, g_savedMemoryLive + kSaveMusicName, kSaveMusicNameSize);
    }
    EVENT_SetMusic(music);
    heap->Free(music);
    // Births can request further objects, hence another wait while the loading screen is still up.
    GAMELOOP_UpdateUnitIntros();
    WaitForRequests();

    // Must come before loadingMode is set to 0, or the end of mode 0 would run for whichever mode
    // began.
    CurrentMode().end();
    s_loadingActive = 0;
    tracker->loadingMode = 0;
    UI_Update();
    FadeChannel& fade = tracker->fadeChannels[FADE_LEVEL];
    // The level fades in from 100 to 0; at -3.3333333 a step that takes 30 steps.
    fade.current = 100.0f;
    fade.target = 0.0f;
    fade.rate = kLevelFadeRate;
    return 1;
}

// One turn of a loading wait: moves the text's pulse, ticks the platform, reads the controllers,
// updates timing and interface, and draws. It answers 0 when the application must quit, which is
// what ends WaitForRequests early.
uint8_t GAMELOOP_LoadingTick() {
    const float step = float(s_indicatorStep) * g_gameTracker.timeMult;
    // A step that is not finite counts as 0, since converting it to an integer is undefined. The
    // fraction is dropped: a timeMult of 0.5 moves the level by 2, one of 0.2 gives 0.8 and does
    // not move it.
    s_indicatorLevel += std::isfinite(step) ? int32_t(step) : 0;
    if (s_indicatorStep > 0) {
        // At a timeMult of 1 the level climbs from 64 by 4 and reaches 128 after 16 ticks; the
        // next would make it 132, so it is held at 128 and the direction turns. The way down
        // mirrors this at 64.
        if (s_indicatorLevel > kIndicatorHigh) {
            s_indicatorLevel = kIndicatorHigh;
            s_indicatorStep = -s_indicatorStep;
        }
    } else if (s_indicatorLevel < kIndicatorLow) {
        s_indicatorLevel = kIndicatorLow;
        s_indicatorStep = -s_indicatorStep;
    }
    FONT_SetColor(kLoadingTextColour);
    FONT_SetAlpha(uint8_t(s_indicatorLevel));
    FONT_SetScale(ScaleX(), kTextScaleLoading);

    const uint8_t running = PC_Tick();
    PAD_UpdateAll();
    GAMELOOP_UpdateTiming();
    UI_Update();
    if (s_loadingActive) {
        CurrentMode().frame();
    } else {
        FX_ClearScreenEffectQueue();
        GFX_BeginFrame(0);
        FONT_FlushText();
        GFX_EndFrame(1);
    }
    // The larger height is for loading text only, so it goes back to 1 before anything else
    // writes.
    FONT_SetScale(ScaleX(), 1.0f);
    return running;
}

int32_t GAMELOOP_GetLoadingIndicator() {
    return s_indicatorLevel;
}

bool GAMELOOP_IsLoadingActive() {
    return s_loadingActive != 0;
}
