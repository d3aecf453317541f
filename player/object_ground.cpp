#include "player/object_ground.h"

#include "core/trace/call_record.h"

// The resolver comes with the heroine's movement; until then an object
// finds no floor and stays where it is.
uint32_t PLAYER_ResolveHitOnObject(Instance*, void*, int32_t mode, int32_t, int32_t, int32_t) {
    TRACE_NoteCallf("PLAYER_ResolveHitOnObject %d", mode);
    return 0;
}
