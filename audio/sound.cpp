/*
 * Drives the sound layer as a whole by passing start-up, stop, pause and the tick on to the
 * driver, music, streams, groups and force feedback. After start-up the driver calls the update,
 * which works through the parts in a fixed order.
 */
#include "audio/sound.h"

#include "audio/driver/sound_driver.h"
#include "audio/music/music.h"
#include "audio/playing_sounds.h"
#include "audio/sound_environment.h"
#include "audio/sound_groups.h"
#include "audio/sound_ids.h"
#include "audio/stream/multiplex_stream.h"
#include "core/trace/call_record.h"
#include "platform/pc/force_feedback.h"

namespace {

bool s_paused;

}  // namespace

void SOUND_Init() {
    TRACE_NoteCall("SOUND_Init");
    SNDDRV_Init();
    MUSIC_Init();
    SOUND_BuildCurves();
    SOUND_SetAnyChannel(true);
    SOUND_ResetEnvironment();
    SOUND_ResetListener();
    // Registered last, so no tick can reach the parts before they are set up.
    SNDDRV_SetUpdateCallback(SOUND_Update);
}

void SOUND_Shutdown() {
    // Sounds and streams stop while the driver is still open; it closes last.
    SOUND_StopAll();
    MUSIC_Shutdown();
    SNDDRV_Shutdown();
}

void SOUND_StopAll() {
    TRACE_NoteCall("SOUND_StopAll");
    // 0 means no fade: the sounds end at once instead of entering their release.
    SOUND_StopAllInstances(0);
    MUSIC_StopAll();
    MultiplexStream::StopAll();
    PADSHOCK_StopAll(false);
    SOUND_ResetGroups();
}

void SOUND_PauseAll() {
    TRACE_NoteCall("SOUND_PauseAll");
    SNDDRV_PauseAll();
    MUSIC_PauseAll();
    PADSHOCK_PauseAll();
    s_paused = true;
}

void SOUND_ResumeAll() {
    TRACE_NoteCall("SOUND_ResumeAll");
    SNDDRV_ResumeAll();
    MUSIC_ResumeAll();
    PADSHOCK_ResumeAll();
    s_paused = false;
}

bool SOUND_IsPaused() {
    return s_paused;
}

void SOUND_Update(float step) {
    // A step of 2 gives 2 / 60, about 0.033 seconds.
    const float dt = step / 60.0f;
    SOUND_UpdateListener(dt);
    g_soundGroups.Update(dt);
    MUSIC_UpdateGroups();
    // Must follow MUSIC_UpdateGroups, which runs between the group update and this clearing.
    SOUND_ClearGroupsChanged();
    // The current area would set selector variable 0 here; the game keeps no
    // area number yet.
    if (step == 0.0f) MultiplexStream::Service();
    MUSIC_Update();
    SOUND_UpdateInstances(dt);
    PADSHOCK_Update(dt);
    SOUND_UpdateEnvironment(dt);
}
