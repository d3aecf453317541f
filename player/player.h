#pragma once
#include <cstdint>

#include "player/player_camera.h"
#include "player/player_data.h"
#include "world/instance/instance.h"

// The player character as the frame and the pause use it.

struct GameTracker;
struct Instance;

// What the player is busy with: the instance it refers to and a value it
// holds for it (asked through query 320 of that instance).
struct PlayerInteraction {
    InstanceRef target;
    int16_t value;
};

// The water surface height while she is in no water.
constexpr float kPlayerNoWater = -16384000.0f;

// The mark point's z while no mark is set: the lowest float.
constexpr float kPlayerMarkUnset = -3.4028235e38f;

// The record of the player character's state: what the pause, the draw and
// the instances read of it.
struct PlayerData : PlayerAnimWords {
    // Set while paused by menus that changed the weapon or the equipment;
    // the resume then refreshes them. The pause clears both.
    uint8_t resumeWeaponMode;
    uint8_t resumeEquipment;
    uint8_t screenEffect;            // while set, the frame applies the general data's object blur
    Instance* heldInstance;          // cleared when that instance is removed
    PlayerInteraction* interaction;  // or null
    void* targetRegistry;            // the interaction-target registry, or null
    float facing;                    // written with the player instance's rotation
    float heading;
    // While set, the player's rotation is taken from her root matrix each
    // time her matrices are recomputed.
    int32_t rotationFollowsRoot;
    InstanceRef currentTarget;
    InstanceRef previousTarget;
    const void* markupTarget;  // the markup link she holds, or null
    // The carrier she rides (the instance she stands on) and her riding
    // time: while it is above 0 the carrier does not knock her back.
    Instance* carrier = nullptr;
    float ridingTime = 0.0f;
    void* lookAtControllers[2];
    // What level code reads and writes of her: two state words whose bits it
    // tests, a mark point (unset while its z is kPlayerMarkUnset), a byte and
    // a word of the aim code.
    uint32_t stateWords[2];
    Vector markPoint{0.0f, 0.0f, kPlayerMarkUnset};
    uint8_t levelByte;
    int32_t aimWord;
    PlayerCameraData camera;  // what the camera reads of her
    // The water she is in (null: none), its surface height
    // (kPlayerNoWater while she is in none) and the ground height stored
    // under her.
    const void* waterVolume = nullptr;
    float waterSurfaceHeight = kPlayerNoWater;
    float groundHeight = 0.0f;
    // The grapple: the instance she aimed it at, whose sub-instance carries
    // the line's two ends; the anchor the line hangs from while she has one;
    // the line's colour (her tuning, alpha ignored).
    InstanceRef grappleTarget{};
    InstanceRef grappleSubInstance{};
    Vector grappleAnchor{};
    bool hasGrappleAnchor = false;
    uint32_t grappleColour = 0x00806040;
    // Her movement state and its sub-state (the grapple swing is state
    // kPlayerStateGrapple).
    int32_t state = 0;
    int32_t subState = 0;
};

constexpr int32_t kPlayerStateGrapple = 0x103;

// Null until the player exists.
extern PlayerData* g_playerData;

// Creates the player's state machine once (start-up).
void PLAYER_CreateStateMachine();
// The player's update before the instances run.
void PLAYER_PreUpdate();
// Re-selects weapon mode 11; refreshes the equipment.
void PLAYER_RefreshWeaponMode();
void PLAYER_RefreshEquipment();
// Draws the player's heads-up display.
void PLAYER_DrawHud();

// The player class's handlers (the player and its costume rows). The init
// makes the player object's state context with its two message queues (the
// pending and the deferred one) as the instance's class data; the de-init
// destroys them.
void PLAYER_InitDeinit(Instance* instance, GameTracker* tracker);
struct PlayerStateContext;
// The context of a player object, or null for any other instance.
PlayerStateContext* PLAYER_GetStateContext(const Instance* instance);
// Empties both message queues of a player object (messages whose code has
// a top nibble stay, as every plain purge keeps them).
void PLAYER_PurgeMessageQueues(const Instance* instance);
void PLAYER_Process(Instance* instance, GameTracker* tracker);
void PLAYER_Collide(Instance* instance, GameTracker* tracker);
uint64_t PLAYER_Query(Instance* instance, uint32_t code);
uint64_t PLAYER_Message(Instance* instance, uint32_t code, uint32_t payload);
void PLAYER_AfterMove(Instance* instance, GameTracker* tracker);
// The doppelganger class's handlers.
void PLAYER_DoppelgangerInit(Instance* instance, GameTracker* tracker);
void PLAYER_DoppelgangerProcess(Instance* instance, GameTracker* tracker);
uint64_t PLAYER_DoppelgangerQuery(Instance* instance, uint32_t code);
uint64_t PLAYER_DoppelgangerMessage(Instance* instance, uint32_t code, uint32_t payload);
// Registers a world instance in the player's target categories.
void PLAYER_AddInstanceToTargetLists(void* registry, Instance* instance);
// Clears the player's contact state after she is placed on the ground.
void PLAYER_ClearContact();
