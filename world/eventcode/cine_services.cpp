#include "world/eventcode/cine_services.h"

#include "audio/sound.h"
#include "cine/movie.h"
#include "core/trace/call_record.h"
#include "platform/pc/controllers.h"

void EVENT_PlayMovie(const char* name) {
    TRACE_NoteCall("EVENT_PlayMovie");
    SOUND_PauseAll();
    PAD_PushState();
    MOVIE_Play(name);
    PAD_PopState();
}
