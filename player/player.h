#pragma once
#include <cstdint>

#include "player/player_camera.h"
#include "player/player_data.h"
#include "player/player_object.h"
#include "world/instance/instance.h"

// The player character as the frame, the instances and the pause use it.

struct GameTracker;
struct Instance;

// The player's update before the instances run.
void PLAYER_PreUpdate();
// Re-selects weapon mode 11; refreshes the equipment.
void PLAYER_RefreshWeaponMode();
void PLAYER_RefreshEquipment();
// Draws the player's heads-up display.
void PLAYER_DrawHud();

// The player class's handlers (the player and its nine costumes).
// Init and de-init: bit 0x20000 of the instance's first flag word set means
// de-init.
void PLAYER_InitDeinit(Instance* instance, GameTracker* tracker);
// The second half of the init.
void PLAYER_InitPlayerData(Instance* instance);
void PLAYER_Process(Instance* instance, GameTracker* tracker);
// The collide slot: reads the instance's current collision record.
void PLAYER_Collide(Instance* instance, GameTracker* tracker);
uint64_t PLAYER_Query(Instance* instance, uint32_t code);
// The message slot: the instance layer's 32-bit payload, widened; routed as
// PLAYER_Post routes.
uint64_t PLAYER_Message(Instance* instance, uint32_t code, uint32_t payload);
// Her own posts to herself, with a pointer-sized payload.
void PLAYER_Post(uint32_t code, uintptr_t data);
void PLAYER_AfterMove(Instance* instance, GameTracker* tracker);
// The per-frame steps of the process handler.
void PLAYER_UpdateFrame(Instance* instance);
void PLAYER_UpdateInputAndStates(Instance* instance);
void PLAYER_TrackKnockStates(PlayerData* player);
void PLAYER_UpdateMarkupSurfaces(Instance* instance);
void PLAYER_UpdateMusicVariables(Instance* instance);
void PLAYER_UpdateHeldItemFade(Instance* instance);
// The after-move routines.
float PLAYER_SmoothCarrierHeight(Instance* instance, const Vector& saved);
void PLAYER_PlacePushPullAfterMove(Instance* instance);
void PLAYER_PlaceRollAfterMove(Instance* instance);
// Returns every node of a queue, its two end nodes too.
void PLAYER_ClearMessageQueue(StateMessageQueue* queue);

// The doppelganger class's handlers.
void PLAYER_DoppelgangerInit(Instance* instance, GameTracker* tracker);
void PLAYER_DoppelgangerProcess(Instance* instance, GameTracker* tracker);
uint64_t PLAYER_DoppelgangerQuery(Instance* instance, uint32_t code);
uint64_t PLAYER_DoppelgangerMessage(Instance* instance, uint32_t code, uint32_t payload);

// The player's global words: the move-flag word the states set (it switches
// the post-move corrections and much else), her motion mode (3 ground, 10
// airborne, 5 and 6 water) and the deferred local-state request (-1 none).
extern uint32_t gPlayerMoveFlags;
extern int32_t gPlayerMotionMode;
extern int32_t gPlayerDeferredState;
// The per-frame values: her time stamp (microseconds), her frame counter,
// the published slide angle (4096ths) and two cosine limits.
extern uint64_t g_playerTimeStamp;
extern uint32_t g_playerFrameCounter;
extern int32_t g_playerSlideAngle;
extern float g_playerCosineLimits[2];
// The checkpoint word the init copies from her data.
extern int32_t g_playerCheckpointWord;
// The player's global flag word (0x80000: her death has run its course).
extern uint32_t g_playerGlobalFlags;
// Whether a cinematic runs.
bool PLAYER_IsCinematicRunning();

// Move flags.
constexpr uint32_t PLAYERMOVE_CARRIER_CONTACTS = 0x8;  // also lets plain ground (0x4010008) through
constexpr uint32_t PLAYERMOVE_INVULNERABLE = 0x20000;
constexpr uint32_t PLAYERMOVE_INPUT_FROZEN = 0x10000;
constexpr uint32_t PLAYERMOVE_NO_REACTION = 0x400;
constexpr uint32_t PLAYERMOVE_AT_INIT = 0x2D9;
