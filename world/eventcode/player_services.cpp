/*
 * Answers level code's questions about the player, passes requests on to her, and moves the
 * companion part of an enemy. The questions read the player record, the tracker's player instance
 * or the state machine, and give false or 0 when there is no player to ask. The enemy calls go
 * from a checked instance to its record and type-10 data, and the part calls on to the companion;
 * they do nothing if a link is null.
 */
#include "world/eventcode/player_services.h"

#include <algorithm>

#include "ai/enemy_records.h"
#include "core/math/angles.h"
#include "player/player.h"
#include "player/player_machine.h"
#include "player/states/player_state_registry.h"
#include "player/states/state_routines.h"
#include "player/weapon_state.h"
#include "world/eventcode/object_services.h"
#include "world/eventcode/service_arguments.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_catalogue.h"

namespace {

constexpr int32_t kGlobalState2 = 2;
constexpr int32_t kState53 = 53;
constexpr float kAheadDistance = 10.0f;

// A mask of several bits succeeds if at least one is set: 6 matches a word holding 2 or 4.
bool StateWordBit(int index, int32_t bit) {
    return gPlayer && (gPlayer->stateWords[index] & uint32_t(bit));
}

// An enemy's type-10 record, or null.
EnemyType10Data* Type10(Instance* enemy) {
    EnemyRecord* record = ENEMY_GetRecord(enemy);
    return record ? ENEMY_GetType10Data(&record->variant) : nullptr;
}

// The companion of an enemy's type-10 data, or null.
Instance* Companion(Instance* enemy, const char* service) {
    EnemyType10Data* data = Type10(EVENT_Instance(enemy, service));
    return data ? INSTANCE_RefGet(&data->companion) : nullptr;
}

}  // namespace

bool EVENT_IsPlayerFlagSet(int32_t bit) {
    return StateWordBit(0, bit);
}

bool EVENT_IsPlayerFlag2Set(int32_t bit) {
    return StateWordBit(1, bit);
}

bool EVENT_TouchPlayerMarkPoint(int32_t radius, Instance* instance) {
    instance = EVENT_AnyInstance(instance, "EVENT_TouchPlayerMarkPoint");
    // The z coordinate doubles as the flag for an unset mark, so it is tested before the mark is
    // used as a position.
    if (!gPlayer || !instance || gPlayer->markPoint.z == kPlayerMarkUnset) return false;
    const Vector& mark = gPlayer->markPoint;
    const Vector d(mark.x - instance->position.x, mark.y - instance->position.y, mark.z - instance->position.z);
    const float r = float(radius);
    // Squared lengths are compared, which saves a root. With a radius of 5, a squared distance of
    // 25 still touches and 26 does not.
    if (d.x * d.x + d.y * d.y + d.z * d.z > r * r) return false;
    gPlayer->markPoint.z = kPlayerMarkUnset;
    return true;
}

bool EVENT_IsPlayerAhead(Instance* instance, int32_t headingDegrees) {
    instance = EVENT_AnyInstance(instance, "EVENT_IsPlayerAhead");
    const Instance* player = g_gameTracker.playerInstance;
    if (!instance || !player) return false;
    Vector direction;
    MATH_DirectionFromHeading(&direction, float(headingDegrees) * kMathRadiansPerDegree);
    const Vector d(player->position.x - instance->position.x, player->position.y - instance->position.y,
                   player->position.z - instance->position.z);
    // The dot product measures the offset along the heading, so distance to the side does not
    // count against the player.
    return d.x * direction.x + d.y * direction.y + d.z * direction.z > kAheadDistance;
}

int32_t EVENT_GetPlayerStateId() {
    const int32_t base = g_playerStateMachine ? g_playerStateMachine->BaseIndex() : -1;
    // A missing machine or a negative index becomes 0, which callers cannot tell from base state
    // 0.
    return base < 0 ? 0 : base;
}

// Type 16 is the global class registered sixteenth after the first, the
// swing against her facing on the pole.
bool EVENT_IsPlayerPushedType16() {
    const PlayerStateMachine* machine = g_playerStateMachine;
    // A state below the top is required, so this class running as the base state does not count.
    // The earlier tests guard the pointers that the later ones follow.
    return machine && machine->owner && machine->owner->top && machine->owner->top->below &&
           machine->TopIndex() == g_playerStatePoleSwingCId;
}

bool EVENT_IsPlayerState53() {
    return EVENT_GetPlayerStateId() == kState53;
}

void EVENT_RequestPlayerGlobalState2() {
    Instance* player = g_gameTracker.playerInstance;
    if (!player) return;
    const bool hasTarget = gPlayer && INSTANCE_RefGet(&gPlayer->currentTarget);
    // The grabbed object is looked at only when there is no current target.
    if (hasTarget || PLAYER_IsGrabbedObjectTargetable(PLAYER_GetGrabbedObject()))
        MSG_Post<kMsgRequestLocal>(player, kGlobalState2);
}

void EVENT_PostPlayerRestoreState() {
    if (Instance* player = g_gameTracker.playerInstance) MSG_Post<kMsgRestorePushedState>(player);
}

void EVENT_ReleaseWeaponTarget() {
    PLAYER_ReleaseWeaponTarget();
}

void EVENT_SetPlayerByte(int32_t value) {
    // Only the low 8 bits are kept: 256 is stored as 0 and -1 as 255.
    if (gPlayer) gPlayer->levelByte = uint8_t(value);
}

bool EVENT_PairEnemies(Instance* a, Instance* b) {
    const char* service = "EVENT_PairEnemies";
    a = EVENT_Instance(a, service);
    b = EVENT_Instance(b, service);
    EnemyType10Data* da = Type10(a);
    EnemyType10Data* db = Type10(b);
    // Both enemies are checked before the first write, so a failed call leaves existing pairs as
    // they were.
    if (!da || !db) return false;
    INSTANCE_RefSet(&da->partner, b);
    INSTANCE_RefSet(&db->partner, a);
    INSTANCE_RefSet(&g_enemyPair[0], a);
    INSTANCE_RefSet(&g_enemyPair[1], b);
    return true;
}

void EVENT_MoveEnemyPart(Instance* enemy, int32_t x, int32_t y, int32_t z) {
    if (Instance* part = Companion(enemy, "EVENT_MoveEnemyPart"))
        EVENT_PlaceInstance(part, Vector(float(x), float(y), float(z)));
}

void EVENT_GetEnemyPartPosition(Instance* enemy, int32_t* x, int32_t* y, int32_t* z) {
    // Without a companion the three outputs are not written, so the caller should set them
    // beforehand.
    if (Instance* part = Companion(enemy, "EVENT_GetEnemyPartPosition")) EVENT_GetInstancePosition(part, x, y, z);
}

// A maximum of 0 would put the part at no number: it stays where it is.
void EVENT_BlendEnemyPart(Instance* enemy, const EnemyBlendRecord* record) {
    const char* service = "EVENT_BlendEnemyPart";
    record = EVENT_Readable(record, service);
    Instance* part = Companion(enemy, service);
    if (!record || !part) return;
    if (record->maximum == 0) {
        EVENT_Warn("EVENT_BlendEnemyPart was given a maximum of 0; the part stays");
        return;
    }
    // The share in percent. It is not clamped, so a value outside 0 to maximum goes beyond the
    // curves' usual range.
    const float r = float(record->value) / float(record->maximum) * 100.0f;
    const float bx = (r - 100.0f) * 0.1f;
    // b falls from 100 at r = 0 through 25 at r = 50 to 0 at r = 100, so the weight 100 - b runs
    // 0, 75, 100. Halfway, x from 0 to 200 has already reached 150.
    const float b = bx * bx;
    const float cx = (r - 25.0f) * 0.37037036f;
    const float c = cx * cx;
    const float x = float(record->x0) + (100.0f - b) * (float(record->x1) - float(record->x0)) * 0.01f;
    const float y = float(record->y0) + (100.0f - b) * (float(record->y1) - float(record->y0)) * 0.01f;
    // The z weight is c - 90, capped at 100. It is about -4 at r = 0, falls to -90 at r = 25,
    // crosses 0 near r = 51 and reaches the cap near r = 62, so z first moves away from z1 and
    // then holds at it.
    const float z = float(record->z0) + (float(record->z1) - float(record->z0)) * 0.01f * std::min(c - 90.0f, 100.0f);
    EVENT_PlaceInstance(part, Vector(x, y, z));
}
