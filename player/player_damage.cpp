#include "player/player_damage.h"

#include <cstring>

#include "anim/anim_component.h"
#include "core/game_variables.h"
#include "core/math/angles.h"
#include "core/resources/section_file.h"
#include "player/weapon_state.h"
#include "ui/hud/fade_groups.h"
#include "world/eventcode/service_arguments.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/object_names.h"
#include "world/units/object_format.h"
#include "world/units/object_tracker.h"

namespace {

constexpr int32_t kGameVarHealth = 63;
constexpr int32_t kFadeGroupHealth = 1;
constexpr int32_t kDamageTypeGrab = 14;  // never changes health

}  // namespace

const uint8_t* PLAYER_ObjectField(const Instance* player, uint32_t offset, uint32_t size, const char* what) {
    if (!player || !player->object || !player->objectBlock) return nullptr;
    const ObjectNameEntry* row = OBJECT_GetNameEntry(player->object->objectId);
    const SectionFile* file =
        row && row->trackerIndex >= 0 && row->trackerIndex < kMaxObjects ? g_objectTracker[row->trackerIndex].file : nullptr;
    if (!file || SECTION_BytesFrom(player->objectBlock, file) < uint64_t(offset) + size) {
        EVENT_Warn("the player object %d holds no %s", player->object->objectId, what);
        return nullptr;
    }
    return player->objectBlock + offset;
}

void PLAYER_ApplyDamage(float amount, int32_t type, const void*) {
    if (type == kDamageTypeGrab) return;
    g_playerHealth -= amount;
    GAMEVAR_Set(kGameVarHealth, g_playerHealth, true);
    HUD_TriggerFadeGroup(kFadeGroupHealth);
}

float PLAYER_ChangeStateToward(Instance* instance, const Vector& point, int32_t state) {
    // A point where she stands names no direction: no turn.
    const bool here = point.x == instance->position.x && point.y == instance->position.y;
    const float turn =
        here ? 0.0f : MATH_AngleDifference(instance->rotation.z, MATH_HeadingBetweenPoints(instance->position, point));
    AnimComponent* anim = instance->anim;
    if (anim && anim->count > 0) {
        AnimSection& section = anim->sections[0];
        section.weight = 1.0f;
        section.ChangeState(state, turn > 0.0f ? 1 : 0);
    }
    return turn;
}

void PLAYER_DebugHurt() {
    Instance* player = g_gameTracker.playerInstance;
    const uint8_t* health = PLAYER_ObjectField(player, kPlayerBaseHealthOffset, 4, "base health");
    const uint8_t* reaction = PLAYER_ObjectField(player, kPlayerHitReactionOffset, 2, "hit reaction");
    if (!health || !reaction) return;
    float base;
    uint16_t state;
    memcpy(&base, health, sizeof base);
    memcpy(&state, reaction, sizeof state);
    PLAYER_ApplyDamage(float(MATH_TruncateToInt32(base * 0.25f)), 0, nullptr);
    PLAYER_ChangeStateToward(player, player->position, state);
}
