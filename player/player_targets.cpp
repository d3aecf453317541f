#include "player/player_targets.h"

#include "core/trace/call_record.h"
#include "player/player.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"

// The player's targeting comes with the player: until then dropping a
// target moves the reference and lets the creator sleep, as the instances
// rely on.
void PLAYER_DropTarget(Instance* instance) {
    TRACE_NoteCall("PLAYER_DropTarget");
    if (gPlayer && instance == g_gameTracker.playerInstance) {
        gPlayer->previousTarget = gPlayer->currentTarget;
        gPlayer->currentTarget = InstanceRef{};
    }
    if (Instance* creator = INSTANCE_FindByIntroId(instance->creatorIntroId))
        creator->flags2 &= ~INSTANCE_FLAG2_KEEP_AWAKE;
    instance->creatorIntroId = 0;
}

