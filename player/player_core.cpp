#include "player/player_core.h"

#include "core/trace/call_record.h"

// The player core comes with the player character; until then there is no
// word to clear.
void PLAYER_ClearCoreWord() {
    TRACE_NoteCall("PLAYER_ClearCoreWord");
}
