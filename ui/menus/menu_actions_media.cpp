/*
 * Runs the menu rows that show pictures, keep or skip cinematics, preview sounds and play movies.
 * Each handler gets a navigation code and returns 0 at once, changing nothing, when it does not
 * take that code. Sound previews in the front end and movies both silence the front-end stream and
 * share s_savedStream, the name from which RestoreFrontEndStream or PlayMovie starts it again.
 */
#include <cstdio>
#include <cstring>

#include "audio/playing_sounds.h"
#include "audio/sound.h"
#include "audio/stream/front_end_stream.h"
#include "cine/cinematics.h"
#include "cine/movie.h"
#include "core/fade_channels.h"
#include "core/loop/game_frame.h"
#include "core/loop/main_loop.h"
#include "core/loop/picture_view.h"
#include "platform/pc/controllers.h"
#include "platform/pc/tick.h"
#include "ui/menus/menu_action_rows.h"
#include "ui/menus/menu_page_sounds.h"
#include "ui/menus/menu_tables.h"
#include "ui/menus/nav_code.h"
#include "ui/menus/page.h"
#include "ui/screens/screen_stack.h"
#include "ui/hud/subtitle_box.h"
#include "world/eventcode/cine_services.h"
#include "world/eventcode/stop_request.h"
#include "world/game_tracker.h"
#include "world/save/game_progress.h"

namespace {

constexpr uint32_t kSkipFlags = GAMEFLAG_RESUME_REQUESTED | 0x20;

// The row-17 preview: the sound playing, the id last asked for and the
// front-end stream it silenced.
int32_t s_previewHandle;
int32_t s_previewId;
char s_savedStream[32];

bool InFrontEnd() {
    return g_mainLoop.state == MAINSTATE_FRONT_END;
}

bool HasText(const char* text) {
    return text && text[0];
}

// Copies the playing front-end stream's name aside and stops it.
void SilenceFrontEndStream() {
    // The name is copied before the stream is stopped, because the copy is what a later restart
    // goes by. A name longer than 31 characters is cut to fit.
    snprintf(s_savedStream, sizeof s_savedStream, "%s", GAMELOOP_GetFrontEndStreamName());
    GAMELOOP_PlayFrontEndStream(nullptr);
}

}  // namespace

namespace menurow {

// Leaves s_previewId alone: PreviewSound stops the old sound first and then still needs the id to
// recognise a second press on the same row. ForgetPreview clears both.
void StopPreview() {
    if (s_previewHandle) SOUND_Stop(s_previewHandle);
    s_previewHandle = 0;
}

void ForgetPreview() {
    StopPreview();
    s_previewId = 0;
    s_savedStream[0] = 0;
}

int32_t ShowPicture(UIPage* page, void*, int32_t, const char* text, int32_t code) {
    if ((code != NAV_LEFT && code != NAV_RIGHT && code != NAV_ACCEPT) || !HasText(text)) return 0;
    MENU_LeaveWithConfirm(page);
    char name[160];
    // A text of "map" asks for the picture "map_1".
    snprintf(name, sizeof name, "%s_%d", text, 1);
    GFX_ShowPictureUntilButton(name);
    return 1;
}

int32_t KeepCinematic(UIPage* page, void*, int32_t, const char* text, int32_t code) {
    if (code != NAV_ACCEPT) return 0;
    MENU_LeaveWithConfirm(page);
    MENU_SetPendingCinematic(text);
    return 1;
}

int32_t SkipCinematic(UIPage* page, void*, int32_t, const char*, int32_t code) {
    if (code != NAV_ACCEPT) return 0;
    MENU_LeaveWithConfirm(page);
    // The flag is used up here, so one request gives one black fade.
    if (EVENT_GetSkipFadeFlag()) {
        GAMELOOP_SetFadeChannel(FADE_BLACK, 100, 0);
        EVENT_SetSkipFadeFlag(false);
    }
    g_gameTracker.gameFlags |= kSkipFlags;
    SUBTITLE_ClearBox();
    // Only one branch runs: an active cinematic goes first, then a playing stream, and with
    // neither the stop is requested through the event code.
    if (QENCine_IsCineActive()) {
        QENCine_StopCurrent();
    } else if (QENCine_IsStreamPlaying()) {
        QENCine_ReleaseStream();
    } else {
        EVENT_RequestStop();
        EVENT_StopCinematic();
    }
    PAD_ClearAll();
    PAD_UpdateAll();
    return 1;
}

int32_t PreviewSound(UIPage* page, void*, int32_t parameter, const char*, int32_t code) {
    if (code != NAV_ACCEPT) return 0;
    MENU_LeaveWithConfirm(page);
    StopPreview();
    // With a preview already running the front-end stream is silent, and the stream test then
    // keeps the saved name from being overwritten.
    if (InFrontEnd() && GAMELOOP_GetFrontEndStream()) SilenceFrontEndStream();
    // The row works as a switch. With parameter 12 the first accept plays sound 12, the second
    // only stops it and resets the id to 0, and the third plays it again. A parameter below 1 just
    // stops the preview.
    if (parameter < 1 || parameter == s_previewId) {
        s_previewId = 0;
        return 5;
    }
    s_previewHandle = SOUND_Play(parameter);
    s_previewId = parameter;
    return 5;
}

int32_t StopPreviewAndClose(UIPage*, void*, int32_t, const char*, int32_t code) {
    if (code != NAV_ACCEPT && code != NAV_BACK) return 0;
    StopPreview();
    UI_CloseTopScreen();
    return code;
}

int32_t PlayMovie(UIPage* page, void*, int32_t, const char* text, int32_t code) {
    if (code != NAV_ACCEPT || !HasText(text)) return 0;
    MENU_PageConfirmSound(page);
    SilenceFrontEndStream();
    SOUND_PauseAll();
    PC_Tick();
    // The earlier setting is kept and put back after the movie, so a suppression already in force
    // stays on.
    const bool suppressed = UI_SetDrawSuppressed(true);
    MOVIE_Play(text);
    UI_SetDrawSuppressed(suppressed);
    SOUND_ResumeAll();
    if (s_savedStream[0]) GAMELOOP_PlayFrontEndStream(s_savedStream);
    return 5;
}

int32_t RestoreFrontEndStream(UIPage*, void*, int32_t, const char*, int32_t code) {
    if (code != NAV_ACCEPT && code != NAV_BACK) return 0;
    if (InFrontEnd()) {
        StopPreview();
        GAMELOOP_PlayFrontEndStream(s_savedStream);
    }
    return code;
}

int32_t StopPreviewAndLeave(UIPage* page, void* item, int32_t parameter, const char* text, int32_t code) {
    if (code != NAV_ACCEPT) return 0;
    RestoreFrontEndStream(page, item, parameter, text, NAV_ACCEPT);
    // The page may be null; the stream is still restored then, and only the page's sound and
    // deactivation are left out.
    if (page) {
        page->PlayLeaveSound();
        page->BeginDeactivate();
    }
    return 5;
}

int32_t StopSaveSoundAndClose(UIPage* page, void*, int32_t, const char*, int32_t code) {
    if (code != NAV_ACCEPT && code != NAV_BACK) return 0;
    SAVE_StopSaveSound();
    MENU_LeaveWithLeaveSound(page);
    UI_CloseTopScreen();
    return 1;
}

}  // namespace menurow

// The preview's state for tests.
int32_t MENU_GetPreviewSound() {
    return s_previewHandle;
}
