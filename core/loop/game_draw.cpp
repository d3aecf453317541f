/*
 * Draws one frame of play: the world seen from a chosen unit, then overlays, the HUD, screens,
 * subtitles and text. GAMELOOP_Draw wraps GAMELOOP_DrawWorld in the port's begin and end of frame;
 * GAMELOOP_DrawWorld asks GAMELOOP_GetDrawUnit for the unit to view and shows a menu backdrop when
 * there is none. The screen effect queue and the instance draw list are emptied at the start of a
 * draw, so what they hold later was put in during that same draw.
 */
#include "camera/camera.h"
#include "cine/playback.h"
#include "core/fade_channels.h"
#include "core/loop/game_frame.h"
#include "fx/effect_manager.h"
#include "fx/screen_effect_queue.h"
#include "fx/textured_strip.h"
#include "objects/families/pulleys.h"
#include "objects/physical_objects.h"
#include "physics/rope_proxy.h"
#include "player/player.h"
#include "render/port/font.h"
#include "render/pc/device_manager.h"
#include "render/port/picture.h"
#include "render/port/port.h"
#include "ui/debug/debug_menu_items.h"
#include "ui/hud/hud.h"
#include "ui/hud/hud_text.h"
#include "ui/screens/screen_stack.h"
#include "ui/hud/subtitle_box.h"
#include "world/game_tracker.h"
#include "world/instance/draw_list.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/instance/instance_passes.h"
#include "world/save/saved_memory.h"
#include "world/scene/unit_scene_glue.h"
#include "world/units/stream_units.h"
#include "world/units/unit_animation.h"
#include "world/units/unit_drawing.h"
#include "world/units/unit_fog.h"
#include "world/messages/message_catalogue.h"

namespace {

constexpr int32_t kCameraModeUnitView = 4;
constexpr int32_t kFamilyRope = 31;
constexpr int32_t kFamilyPulley = 36;
constexpr uint32_t kMenuBackdropColour = 0x80000000;
constexpr float kMenuBackdropDepth = 16.0f;
constexpr uint32_t kTextColour = 0x80808080;

// Ropes and pulleys draw themselves before the units.
void DrawPhysicalObjects() {
    for (Instance* instance = g_instanceActiveList; instance; instance = instance->next) {
        if (instance->flags & INSTANCE_FLAG_HIDDEN) continue;
        if (PHYSOB_IsFamily(instance, kFamilyRope)) {
            // The rope's proxy is asked for by message; an instance that answers null draws
            // nothing.
            if (RopeProxy* rope = MSG_Query<kQueryRopeProxy>(instance))
                ROPE_DrawProxy(rope);
        } else if (PHYSOB_IsFamily(instance, kFamilyPulley))
            PHYSOB_DrawPulley(instance);
    }
}

// Fog and portal visibility are brought up to date before the first thing is drawn. The screen
// effect queue is applied after FX_Draw, so it acts on a complete view, and the debug overlay
// follows it to stay out of those effects.
void DrawUnitView(GameTracker* tracker, StreamUnit* unit) {
    STREAM_UpdateUnitFog();
    STREAM_UpdatePortalVisibility(unit);
    FX_DrawBoundEffects();
    if (!(tracker->debugFlags & DEBUGFLAG_NO_AI)) DrawPhysicalObjects();
    FX_DrawGrappleLine();
    STREAM_UpdateWaveTable();
    if (SCENE_IsEnabled())
        STREAM_ActivateCellGroup(nullptr);
    else
        STREAM_DrawVisibleUnits(unit);
    FX_Draw();
    FX_ApplyScreenEffectQueue();
    DEBUGMENU_DrawOverlay(tracker);
}

// The instances of the current unit stand in for the world behind a menu.
void DrawMenuBackdrop(GameTracker* tracker) {
    StreamUnit* current = STREAM_FindUnit(tracker->currentUnitId);
    // The current unit may not be found: this path then passes on null data, the other one draws
    // nothing.
    if (RENDER_IsAlternativePath()) {
        GFX_DrawUnitBackdrop(current ? current->data : nullptr);
    } else if (current) {
        STREAM_CollectUnitInstances(current);
        INSTANCE_DrawList();
    }
    if (!UI_IsMenuOpen()) GFX_FillScreen(kMenuBackdropDepth, kMenuBackdropColour);
}

}  // namespace

// Tries the views by priority: a playing cinematic, the camera's unit view, then the camera's
// target. The first two answer what STREAM_FindUnit gives, null included, and never fall through
// to the target.
StreamUnit* GAMELOOP_GetDrawUnit() {
    const GameTracker& tracker = g_gameTracker;
    const CineSource* source = tracker.cinePlayback;
    if (source && source->IsPlaying()) return STREAM_FindUnit(source->UnitId());
    if (g_camera.mode == kCameraModeUnitView) return STREAM_FindUnit(g_camera.markerUnitId);
    const Instance* target = g_camera.target;
    if (!target) return nullptr;
    StreamUnit* own = STREAM_FindUnit(target->unitId);
    if (!own) return STREAM_FindUnit(tracker.currentUnitId);
    const int32_t viewUnit = CAMERA_GetViewUnitId(&g_camera);
    // The camera's own report wins if it names a loaded unit. With the target in unit 5, a report
    // of 7 gives unit 7 if it is found and unit 5 if not; a report of -1 gives unit 5.
    if (viewUnit >= 0) {
        if (StreamUnit* reported = STREAM_FindUnit(viewUnit)) return reported;
    }
    return own;
}

void GAMELOOP_Draw(GameTracker* tracker) {
    if (SCENE_IsEnabled()) STREAM_UpdatePhysicsWorld();
    GFX_BeginFrame(1);
    const bool drawn = GAMELOOP_DrawWorld(tracker) != 0;
    const bool pauseRequested = g_pauseActionRequested || g_menuActionRequested;
    // A completed update clears both request bytes, so one still set here was raised after it, or
    // the update returned early, as it does while paused.
    GFX_EndFrame(!drawn || pauseRequested ? 1 : 0);
}

uint8_t GAMELOOP_DrawWorld(GameTracker* tracker) {
    bool worldVisible = UI_WantsWorldView();
    ++tracker->drawCount;
    GAMELOOP_UpdateFades();
    FX_ClearScreenEffectQueue();
    INSTANCE_ResetDrawList();
    StreamUnit* unit = nullptr;
    if (worldVisible) {
        unit = GAMELOOP_GetDrawUnit();
        if (unit)
            tracker->drawUnitData = unit->data;
        else
            worldVisible = false;
    }
    g_camera.viewLeft = 0.0f;
    g_camera.viewRight = 512.0f;
    g_camera.viewTop = 0.0f;
    g_camera.viewBottom = 384.0f;
    CAMERA_UpdateFrustumAndSave(&g_camera);
    if (worldVisible) DrawUnitView(tracker, unit);

    const bool finished = tracker->playState == PLAYSTATE_LEVEL_FINISHED;
    if (!(tracker->debugFlags & DEBUGFLAG_NO_AI) && !(tracker->debugFlags3 & DEBUGFLAG3_NO_OVERLAYS) && !finished &&
        !UI_IsMenuOpen())
        UI_DrawOverlays();
    const uint8_t* live = g_savedMemoryLive;
    // Without a live saved game the objectives stay hidden, and only a text of kind 6 brings up
    // the HUD.
    const bool objectivesShown = live && !(LE_Get8(live, kSaveStateFlags) & SAVEHDR_NO_OBJECTIVES) && !finished;
    if (objectivesShown || g_hudText.IsKind6()) {
        g_hudText.RefreshPrompt();
        if (!(tracker->debugFlags3 & DEBUGFLAG3_NO_OVERLAYS)) PLAYER_DrawHud();
    }
    UI_Draw();
    if (!worldVisible) DrawMenuBackdrop(tracker);
    if (!finished) SUBTITLE_DrawBox(0);
    FONT_FlushText();
    // Reset after the flush, so the next text starts from a known colour, scale and origin.
    FONT_SetColor(kTextColour);
    FONT_SetScale(1.0f, 1.0f);
    FONT_SetOrigin(0.0f, 0.0f);
    return worldVisible ? 1 : 0;
}
