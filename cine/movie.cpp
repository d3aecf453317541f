#include "cine/movie.h"

#include <cstdio>

#include "core/trace/call_record.h"
#include "platform/host/host.h"

// The movie decoder comes with the cinematics: until then every movie ends
// at once, as one that cannot be played does.
bool MOVIE_Play(const char* name) {
    char line[128];
    snprintf(line, sizeof line, "MOVIE_Play %s", name);
    TRACE_NoteCall(line);
    snprintf(line, sizeof line, "Movie %s cannot be played\n", name);
    HOST_DebugOutput(line);
    return false;
}
