#pragma once
#include <cstdint>

// The player character as the frame and the pause use it.

// The record of the player character's state: what the pause and the draw
// read of it.
struct PlayerData {
    // Set while paused by menus that changed the weapon or the equipment;
    // the resume then refreshes them. The pause clears both.
    uint8_t resumeWeaponMode;
    uint8_t resumeEquipment;
    uint8_t hasSpecialEffects;  // the draw runs the player's effects
};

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
