#include "player/player_targets.h"

#include <cstring>

#include "core/trace/call_record.h"
#include "player/player.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"

namespace {

// Reach values in the player object's data block, by markup kind.
struct ReachRow {
    uint32_t kind;
    uint32_t offset;
};
constexpr ReachRow kReachRows[] = {{0x40000, 1500},  {0x80000, 1488},   {0x400000, 1480},
                                   {0x1000000, 1496}, {0x2000000, 1476}, {0x4000000, 1472},
                                   {0x8000000, 1468}, {0x20000000, 1492}};
constexpr uint32_t kReachDefaultOffset = 1464;
constexpr uint32_t kReachKindBits = 0x6F4E2000;

}  // namespace

// The player's targeting comes with the player: until then dropping a
// target moves the reference and lets the creator sleep, as the instances
// rely on.
void PLAYER_DropTarget(Instance* instance) {
    TRACE_NoteCall("PLAYER_DropTarget");
    if (g_playerData && instance == g_gameTracker.playerInstance) {
        g_playerData->previousTarget = g_playerData->currentTarget;
        g_playerData->currentTarget = InstanceRef{};
    }
    if (Instance* creator = INSTANCE_FindByIntroId(instance->creatorIntroId))
        creator->flags2 &= ~INSTANCE_FLAG2_KEEP_AWAKE;
    instance->creatorIntroId = 0;
}

void PLAYER_ClearPreviousTarget() {
    TRACE_NoteCall("PLAYER_ClearPreviousTarget");
    if (g_playerData) g_playerData->markupTarget = nullptr;
}

void PLAYER_UpdateLookAt(void*) {
    TRACE_NoteCall("PLAYER_UpdateLookAt");
}

int32_t MARKUP_GetPlayerReach(uint32_t kindMask) {
    const Instance* player = g_gameTracker.playerInstance;
    if (!player || !player->objectBlock) return 0;
    uint32_t offset = kReachDefaultOffset;
    for (const ReachRow& row : kReachRows)
        if ((kindMask & kReachKindBits) == row.kind) offset = row.offset;
    int32_t value;
    memcpy(&value, player->objectBlock + offset, 4);
    return value;
}
