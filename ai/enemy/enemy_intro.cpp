/*
 * Carries an enemy's placement data over into its record in a single pass. Each optional part of
 * the block is reached through Get(), and a null part skips its own step, except that a null
 * leader id falls back to the nearest group. The behaviour bits come after the stations and partly
 * overlap, so their order decides the final record flags.
 */
#include "ai/enemy/enemy_intro.h"

#include "ai/enemy/carried_objects.h"
#include "ai/enemy/enemy_data_format.h"
#include "ai/enemy/enemy_groups.h"
#include "ai/enemy/enemy_record.h"
#include "ai/enemy/stations.h"
#include "ai/enemy/type_variants.h"
#include "objects/physob_services.h"
#include "world/instance/instance.h"
#include "world/markers/unit_markers.h"
#include "world/units/stream_units.h"

namespace {

// Behaviour flags of the intro and the record flags they set.
struct FlagRule {
    uint32_t bit;
    uint32_t recordFlag;
};
// These bits can only set flags; a clear bit leaves the record flag as it was. Bit 26, for
// example, sets 0x800, which the message code tests as hit immunity.
constexpr FlagRule kSetRules[] = {
    {1u << 29, 0x80},     {1u << 27, 0x8000},   {1u << 26, 0x800},
    {1u << 24, 0x40000},  {1u << 23, 0x80000},  {1u << 22, 0x200000},
    {1u << 20, 0x10000000},
};
constexpr uint32_t kNoGroups = 1u << 28;
constexpr uint32_t kDropsCarried = 1u << 31;
constexpr uint32_t kForcedItem = 1u << 30;
constexpr uint32_t kKeepsCarried = 1u << 21;
constexpr uint32_t kFollowFlag = 1u << 25;
constexpr uint32_t kFollowOwnTarget = 0x20;

// With a leader id there are three outcomes: a live leader is joined at once, one that is only
// found as an intro of this unit is waited for, and an unknown id leaves the enemy without a group
// call.
void JoinGroup(Instance* instance, EnemyRecord* r, const EnemyIntroBlock* block) {
    const int16_t* leaderId = block->leaderIntroId.Get();
    if (!leaderId) {
        ENEMY_JoinNearestGroup(&r->group);
        return;
    }
    if (Instance* leader = INSTANCE_FindByIntroId(*leaderId)) {
        ENEMY_JoinLeaderGroup(&r->group, leader);
        // The join can end in a group led by someone else, so the named leader is put in charge
        // before the group is told.
        if (ENEMY_GetGroupLeader(&r->group) != leader) ENEMY_MakeGroupLeader(&r->group, leader);
        ENEMY_TellGroup(&r->group);
    } else if (STREAM_FindIntro(instance->unitId, *leaderId)) {
        ENEMY_WaitForGroupLeader(&r->group, *leaderId);
    }
}

}  // namespace

void ENEMY_ApplyIntroBlock(Instance* instance, void* data) {
    EnemyRecord* r = ENEMY_GetRecord(instance);
    if (!r) return;
    if (!data) {
        ENEMY_JoinNearestGroup(&r->group);
        return;
    }
    INSTANCE_ApplyModelSettings(instance, data);
    const auto* block = static_cast<const EnemyIntroBlock*>(data);
    if (const uint32_t* mask = block->partMask.Get()) PHYSOB_ApplyPartMask(instance, mask);
    if (const StationIntroData* stations = block->stations.Get()) {
        r->stations.LoadFromIntro(stations);
        if (stations->flag < 0) r->flags |= kEnemyNoStations;
        r->stations.SetCurrent(stations->first);
    }
    const uint32_t bits = block->behaviourFlags;
    if (!(bits & kNoGroups)) JoinGroup(instance, r, block);
    if (bits & kDropsCarried) r->flags |= kEnemyDropsCarried;
    if (bits & kForcedItem) ENEMY_InitItemJob(&r->item, true);
    // Runs after the drop bit, so a block with both bits 31 and 21 ends with the flag cleared.
    if (bits & kKeepsCarried) r->flags &= ~kEnemyDropsCarried;
    for (const FlagRule& rule : kSetRules)
        if (bits & rule.bit) r->flags |= rule.recordFlag;
    if (bits & kFollowFlag) r->follow.flags |= kFollowOwnTarget;
    for (int32_t k = 0; k < 2; ++k) {
        Vector at;
        // A marker without a world position leaves this intro point as it was; the other one is
        // still tried.
        if (!MARKER_GetWorldPosition(&at, block->pointMarkers[k], instance->unitId)) continue;
        r->introPoints[k] = EnemyIntroPoint{at, block->pointValues[k], block->pointWords[k]};
    }
    if (const EnemyIntroTriggers* triggers = block->triggers.Get())
        if (EnemyType8Data* type8 = ENEMY_GetType8Data(&r->variant))
            for (int32_t k = 0; k < 3; ++k) type8->triggers[k] = triggers->ids[k];
}
