/*
 * Chooses a backdrop record from the general game data and runs the switch to it as a state
 * machine stepped once a frame. Selecting only stores an index; a request compares that record
 * with the shown one and starts the fade out, after which the steps unload, load, check and apply
 * through the loader and fade back in. This all works on one shared TitleState, which the title
 * loop reads and writes too. The fader at the end ramps the screen and music levels apart from
 * that state.
 */
#include "ui/screens/title_backdrop.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "core/general_data.h"
#include "core/loop/main_loop.h"
#include "core/trace/call_record.h"
#include "core/util/little_endian.h"
#include "ui/screens/screen_set.h"
#include "world/units/object_tracker.h"
#include "world/units/stream_units.h"

namespace {

// Steps of factor 1 for a whole fade: each moves the fade by 1/30.
constexpr float kSwitchFrames = 30.0f;
constexpr float kScreenStep = 4.0f;
constexpr float kScreenFull = 128.0f;
constexpr float kMusicStep = 0.1f;
constexpr float kMusicAudible = 0.01f;
constexpr float kStreamFull = 32768.0f;

TitleState s_title{0, nullptr, nullptr, TITLESWITCH_IDLE, 1.0f, nullptr, false, false};
TitleBackdropLoader* s_loader;

// The unit-name prefix of each saved chapter's backdrop.
const char* PrefixOf(int32_t chapter) {
    switch (chapter) {
        case 0:
        case 1: return "pu";
        case 2: return "gr";
        case 3: return "eg";
        case 4: return "lc";
        default: return nullptr;
    }
}

}  // namespace

int32_t TITLE_GetBackdropCount() {
    if (!g_generalGameData) return 0;
    const int32_t count = LE_GetS32(g_generalGameData, kGeneralTitleBackdropCountOffset);
    // An array pointer of zero gives 0 whatever the count says, and a negative count is raised to
    // 0, so loops up to this count simply do not run.
    return LE_Get32(g_generalGameData, kGeneralTitleBackdropsOffset) ? std::max(count, 0) : 0;
}

const TitleBackdrop* TITLE_GetBackdrop(int32_t n) {
    if (n < 0 || n >= TITLE_GetBackdropCount()) return nullptr;
    // The field holds a 32-bit pointer to the array, not the array itself, so it is read through
    // Ptr32 first and then indexed.
    const auto* array = reinterpret_cast<const Ptr32<const TitleBackdrop>*>(g_generalGameData +
                                                                            kGeneralTitleBackdropsOffset);
    return array->Get() + n;
}

void MENU_SetBackdropLoader(TitleBackdropLoader* loader) {
    s_loader = loader;
}

TitleBackdropLoader* MENU_GetBackdropLoader() {
    return s_loader ? s_loader : TITLE_GetEngineLoader();
}

TitleState& TITLE_GetState() {
    return s_title;
}

void TITLE_Reset() {
    s_title = TitleState{0, nullptr, nullptr, TITLESWITCH_IDLE, 1.0f, nullptr, false, false};
}

void MENU_SelectTitleBackdrop(int32_t chapter) {
    TRACE_NoteCall("MENU_SelectTitleBackdrop");
    const char* prefix = PrefixOf(chapter);
    if (!prefix) {
        s_title.selected = 0;
        return;
    }
    // The first match wins; when the loop runs out, the earlier choice stands.
    for (int32_t n = 0; n < TITLE_GetBackdropCount(); ++n) {
        if (strncasecmp(TITLE_GetBackdrop(n)->unitName, prefix, 2) == 0) {
            s_title.selected = n;
            return;
        }
    }
}

int32_t MENU_GetTitleBackdrop() {
    return s_title.selected;
}

bool MENU_RequestBackdropSwitch() {
    TRACE_NoteCall("MENU_RequestBackdropSwitch");
    const TitleBackdrop* chosen = TITLE_GetBackdrop(s_title.selected);
    // Compares record addresses. With no records and nothing shown both are null and no switch
    // starts; with a backdrop still up, a null choice does start one, towards an empty backdrop.
    if (chosen == s_title.current) return false;
    s_title.requested = chosen;
    s_title.switchState = TITLESWITCH_FADING_OUT;
    return true;
}

bool MENU_IsBackdropSwitchIdle() {
    return s_title.switchState == TITLESWITCH_IDLE;
}

void MENU_StepBackdropSwitch(float frameFactor) {
    TitleState& t = s_title;
    TitleBackdropLoader* loader = MENU_GetBackdropLoader();
    switch (t.switchState) {
        case TITLESWITCH_FADING_OUT:
            t.fade -= frameFactor / kSwitchFrames;
            // The old backdrop is unloaded only once the fade has passed below 0, so it is not
            // seen to vanish; a fade of exactly 0 waits one more step.
            if (t.fade >= 0.0f) break;
            t.fade = 0.0f;
            loader->Unload();
            t.current = t.requested;
            // A record that went away (no records any more) leaves the
            // backdrop empty and fades back in.
            if (!t.current) {
                t.switchState = TITLESWITCH_FADING_IN;
                break;
            }
            loader->LoadUnit(*t.current);
            t.switchState = TITLESWITCH_LOADING;
            break;
        case TITLESWITCH_LOADING:
            // The wait comes at most once a step, and the check follows in the same step instead
            // of a frame later.
            if (!loader->RequestCharacter(*t.current)) loader->Wait();
            t.switchState = TITLESWITCH_CHECKING;
            [[fallthrough]];
        case TITLESWITCH_CHECKING: {
            const TitleBackdropLoader::UnitState unit = loader->FindUnit(*t.current);
            if (unit == TitleBackdropLoader::UNIT_LOADING) {
                t.switchState = TITLESWITCH_LOADING;
                break;
            }
            // Only a loaded unit waits for its character. A missing unit goes straight on to Apply
            // and the fade in, so absent data cannot hold the switch up for good.
            if (unit == TitleBackdropLoader::UNIT_LOADED && !loader->RequestCharacter(*t.current)) {
                t.switchState = TITLESWITCH_LOADING;
                break;
            }
            loader->Apply(*t.current);
            t.cameraData = t.current->cameraData.Get();
            t.switchState = TITLESWITCH_FADING_IN;
            break;
        }
        case TITLESWITCH_FADING_IN:
            t.fade += frameFactor / kSwitchFrames;
            if (t.fade <= 1.0f) break;
            t.fade = 1.0f;
            t.switchState = TITLESWITCH_IDLE;
            break;
        default:
            break;
    }
}

void MENU_ReloadTitleBackdrop() {
    TRACE_NoteCall("MENU_ReloadTitleBackdrop");
    if (g_mainLoop.state != MAINSTATE_FRONT_END) return;
    const int32_t s = s_title.selected;
    StreamUnit* unit = nullptr;
    // With record 2 chosen this tries 2, 1 and 0; with 0 chosen, -1 yields a null record and is
    // passed over.
    for (int32_t n : {s, s - 1, 0}) {
        const TitleBackdrop* record = TITLE_GetBackdrop(n);
        if (record && (unit = STREAM_FindUnitByName(record->unitName))) break;
    }
    if (!unit || !g_uiScreenSet) return;
    g_uiScreenSet->EnableFrontEnd(false);
    OBJECT_DumpUnneeded(nullptr);
    g_uiScreenSet->EnableFrontEnd(true);
}

// Both levels move even when the device is lost, and only the answer is forced to 0, so the sound
// resumes at the level reached meanwhile. Outside the front end the screen level scales the music:
// music 0.5 and screen 64 give 0.5 * 64 / 128 * 32768 = 8192.
float TitleFader::Step(bool inFrontEnd, float frameFactor, float musicVolume, bool deviceLost) {
    if (inFrontEnd)
        screenLevel = std::min(screenLevel + kScreenStep * frameFactor, kScreenFull);
    else
        screenLevel = std::max(screenLevel - kScreenStep * frameFactor, 0.0f);
    if (musicVolume > kMusicAudible)
        musicLevel = std::min(musicLevel + kMusicStep * frameFactor, 1.0f);
    else
        musicLevel = std::max(musicLevel - kMusicStep * frameFactor, 0.0f);
    if (deviceLost) return 0.0f;
    if (inFrontEnd) return musicLevel * kStreamFull;
    return musicLevel * screenLevel / kScreenFull * kStreamFull;
}
