#pragma once
#include <cstdint>
#include <vector>

#include "world/instance/instance_messages.h"

struct CollisionGeometry;
struct Instance;
struct MarkupLink;
struct NearLedgeResult;
class PlayerState;
struct RigidBody;

// Small routines the player's states share.

// The move-flag bit that makes her proof against PLAYER_DamageIfEnabled.
constexpr uint32_t kPlayerMoveInvulnerable = 0x20000;
// Takes health (not raw) while health is switched on and she is not
// invulnerable.
void PLAYER_DamageIfEnabled(float amount);

// Face-group bits of her model: 1 and 2 the foot keys, 4 and 8 the limb
// keys her tuning names.
constexpr uint32_t kPlayerFaceGroupFootA = 0x1;
constexpr uint32_t kPlayerFaceGroupFootB = 0x2;
constexpr uint32_t kPlayerFaceGroupLimbC = 0x4;
constexpr uint32_t kPlayerFaceGroupLimbD = 0x8;
void PLAYER_HideFaceGroups(Instance* instance, uint32_t flags);
void PLAYER_ShowFaceGroups(Instance* instance, uint32_t flags);

// Plays animation `number` of an object's own list on her base section:
// once and held, its root motion carried, from frame 1, mirrored when the
// mirror byte is set. The value rides in the request's last word, which no
// play reads. A number of -1 plays her own animation 0 instead; an object
// without data plays nothing.
void PLAYER_PlayObjectAnimOnPlayer(const Instance* object, int32_t number, int32_t value, uint8_t mirror = 0);

// Enters an anim-graph state on her second animation section at rate 1.0,
// unmirrored; nothing without one.
void PLAYER_PlayLayerAnim(Instance* instance, int32_t graphState);

// A list of {pointer, number} pairs the states collect.
struct PlayerPair {
    void* pointer;
    int32_t value;
};
using PlayerPairList = std::vector<PlayerPair>;
void PLAYER_AppendToPairList(PlayerPairList* list, const PlayerPair& pair);

// The edge after (direction > 0) or before (< 0) an edge of a markup link:
// a closed link wraps round, an open one answers -1 past either end.
// Direction 0 keeps the index.
int32_t MARKUP_NextEdge(const MarkupLink* link, int32_t index, int32_t direction);

// The event and situation flags of this frame, set (never cleared) from her
// states, her status word and the targets in interaction slots 3 and 5.
void PLAYER_UpdateActionFlags();

// An instance's kind bits (kQueryKind); bit 0 is the player's.
uint64_t PLAYER_AskKind(Instance* instance);
// Calls a player routine for an instance only when the instance answers
// query 1 with bit 0 set (it is the player); otherwise answers that answer.
template <class Routine, class... Arguments>
uint64_t PLAYER_IfPlayerThen(Instance* instance, Routine routine, Arguments... arguments) {
    const uint64_t answer = PLAYER_AskKind(instance);
    if (!(answer & 1)) return answer;
    return uint64_t(routine(instance, arguments...));
}

// Calls a player routine with the instance and the value only when the
// kind's low 16 bits are not all 0; otherwise answers 0.
template <class Routine, class Value>
uint64_t PLAYER_ApplyIfKind(uint32_t kind, Instance* instance, Value value, Routine routine) {
    if (!(kind & 0xFFFF)) return 0;
    return uint64_t(routine(instance, value));
}

// The object her player record names as the one she is busy with, when it
// is not the object she holds: it is told it is let go (0x800087) and her
// record forgets it. With none named, or with the object she holds named,
// nothing changes.
void PLAYER_ReleaseHeldTuningItem();

// The switch of the landing's markup search: while it is 1 a landing looks
// for no ledge to hang from.
extern uint8_t gPlayerLandingSearchOff;
// The ledge a landing can drop her into a hang from: where the step-up
// probe finds ground before her, the nearest hang link (kind 0x40000000) of
// the markup near her, as its nearest point, parameter and edge direction.
// False while the switch is 1 or without either.
bool PLAYER_FindLandingMarkup(PlayerState* state, NearLedgeResult* out);
