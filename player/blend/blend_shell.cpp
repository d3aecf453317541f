/*
 * Keeps one shared set of the player's fields, g_blendShell, and reaches it through free
 * functions. Messages, state entries and object events go on to callbacks held in the same fields,
 * and a callback that is not set turns the call into nothing. Tuning reads take a byte offset into
 * the block that the tuning field points at. Some of the queries answer with a constant and touch
 * no state.
 */
#include "player/blend/blend_shell.h"

#include <cstring>

#include "platform/pc/action_map.h"
#include "platform/pc/controllers.h"
#include "player/hud_queries.h"
#include "player/player_input.h"

BlendShellFields g_blendShell;

int32_t PLAYER_GetHeldItemHand() {
    return g_blendShell.heldItemHand;
}

void PLAYER_SetHeldItemHand(int32_t hand) {
    g_blendShell.heldItemHand = hand;
}

void PLAYER_Post(uint32_t code, uintptr_t data) {
    if (g_blendShell.post) g_blendShell.post(code, data);
}

void PLAYER_SetControlMode(int32_t mode) {
    g_blendShell.controlMode = mode;
}

void PLAYER_SetTurnEndLimit(float value) {
    g_blendShell.turnEndLimit = value;
}

// The field stores the opposite sense, so its initial false reads as clear headroom.
bool PLAYER_IsHeadroomClear(Instance*) {
    return !g_blendShell.headroomBlocked;
}

void PLAYER_SetCollisionProxyShape(const uint8_t*) {}

void PLAYER_StartKeyedEvent(int32_t) {}

bool PLAYER_IsWeaponBusy() {
    return false;
}

bool PLAYER_IsArmedWeaponOut() {
    return false;
}

bool PLAYER_TestControlFlag21() {
    return g_blendShell.controlFlags & 0x2000000;
}

bool PLAYER_IsSlotNonWeapon(int32_t) {
    return false;
}

int32_t PLAYER_FindNearLedges(Instance*, NearLedgeResult*, NearLedgeResult*) {
    return 0;
}

void PLAYER_ApplyWeightToMarkupTarget(float) {}

float MARKUP_GetLinkTopHeight(const void*) {
    return 0.0f;
}

uint32_t PLAYER_WaterStatusResult(uintptr_t) {
    return 0;
}

// Only the block's presence is tested; the caller must keep offset and the two bytes after it
// inside the block. The copy allows an offset of any alignment.
int16_t PLAYER_TuningS16(uint32_t offset) {
    if (!g_blendShell.tuning) return 0;
    int16_t v;
    memcpy(&v, g_blendShell.tuning + offset, sizeof v);
    return v;
}

float PLAYER_TuningFloat(uint32_t offset) {
    if (!g_blendShell.tuning) return 0.0f;
    float v;
    memcpy(&v, g_blendShell.tuning + offset, sizeof v);
    return v;
}

float PLAYER_GetStickWorldHeading() {
    return g_blendShell.stickHeading;
}

float PLAYER_GetStickForward() {
    return g_blendShell.stickForward;
}

// Stores the band at once; the timer is left as it was and the delay has no effect.
void PLAYER_UpdateSpeedBand(int32_t* band, float*, float) {
    *band = g_blendShell.stickBand;
}

bool PLAYER_IsTargetLocked() {
    return false;
}

uint32_t PLAYER_CurrentUnitFlags() {
    return 0;
}

int32_t PLAYER_EffectsStateByte() {
    return 0;
}

uint32_t PLAYER_AnimGlobalControl() {
    return 0;
}

uint32_t PLAYER_FrameWord() {
    return 0;
}

// The input switch comes first and silences the callback too. A callback, when set, replaces the
// action map of pad 0 entirely, and a missing map counts as not held.
bool PLAYER_IsActionDown(int32_t action) {
    if (!g_playerInputSwitch) return false;
    if (g_blendShell.actionsDown) return g_blendShell.actionsDown(action);
    const ActionMap* map = PAD_GetActionMap(0);
    return map && (map->GetAction(action).flags & ACTION_HELD);
}

void PLAYER_EnterLocalState(int32_t local, uintptr_t argument) {
    // Cleared before the callback runs, so a deferred request made while entering the state
    // survives. It is cleared even when no callback is set.
    g_blendShell.deferredState = -1;
    if (g_blendShell.enterState) g_blendShell.enterState(local, argument);
}

// Both outputs must be valid pointers. The result is true even before a contact was stored, when
// both vectors are still zero.
bool PLAYER_GetWallContact(Vector* normal, Vector* point) {
    *normal = g_blendShell.wallNormal;
    *point = g_blendShell.wallPoint;
    return true;
}

void PLAYER_OnObjectEvent(AnimSection* section, int32_t side, int32_t kind, uint32_t word, const uint8_t* payload,
                          float time) {
    if (g_blendShell.objectEvent) g_blendShell.objectEvent(section, side, kind, word, payload, time);
}

int32_t PLAYER_SpawnArcs(Instance*, int32_t, int32_t, int32_t) {
    return 0;
}
