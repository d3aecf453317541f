#pragma once
#include <cstdint>

#include "platform/pc/action_map.h"
#include "platform/pc/controller_mapping.h"

// Button flags.
constexpr uint32_t PAD_DOWN = 0x4;
constexpr uint32_t PAD_UP = 0x8;
constexpr uint32_t PAD_PRESSED = 0x10;
constexpr uint32_t PAD_RELEASED = 0x20;

// One player's buttons and axes, read from a mapping (or from nothing), with
// two saved levels and the action map evaluated after every update.
class ControllerState {
public:
    struct Button {
        float current, previous;
        float savedCurrent[2], savedPrevious[2];
    };
    struct Axis {
        float current;
        float saved[2];
    };

    explicit ControllerState(ControllerMapping* mapping);
    ~ControllerState();
    ControllerState(const ControllerState&) = delete;
    ControllerState& operator=(const ControllerState&) = delete;

    void Update();
    // Every value to 0, the action map reset; the next update reads the whole state.
    void Clear();
    void Save(int32_t level);
    // The action map's times move on by the time spent since the save.
    void Restore(int32_t level);

    float GetButton(int32_t n) const;
    float GetAxis(int32_t n) const;
    // Down is a value of 0.5 or more.
    uint32_t GetButtonFlags(int32_t n) const;
    bool AnyButton(uint32_t mask) const;

    void SetActionTable(const ActionTable* table, int32_t player);
    void EnableAllChannels();

    ControllerMapping* GetMapping() const { return m_mapping; }
    ActionMap* GetActionMap() const { return m_actionMap; }
    uint32_t GetTime() const { return m_time; }
    uint32_t GetButtonCount() const { return m_buttonCount; }
    uint32_t GetAxisCount() const { return m_axisCount; }

private:
    uint32_t m_buttonCount;
    uint32_t m_axisCount;
    ControllerMapping* m_mapping;
    uint8_t m_forceRead = 1;
    Button* m_buttons;
    Axis* m_axes;
    ActionMap* m_actionMap = nullptr;
    uint32_t m_time = 0;
    uint32_t m_savedTime[2] = {};
};

constexpr int32_t kPadPlayers = 2;

// Starts the input, both controllers (player 1 has no device), their action
// maps with action table 0 and force feedback; returns 1.
int32_t PAD_Init();
void PAD_Shutdown();
bool PAD_IsInitialised();
// 1 when the player's controller reads a device.
bool PAD_IsPresent(int32_t player);
ControllerState* PAD_GetController(int32_t player);
// The player's mapping; null when the controllers are not set up or the
// player has no device.
ControllerMapping* PAD_GetMapping(int32_t player);
ActionMap* PAD_GetActionMap(int32_t player);

// Reads both controllers: the first step of every frame and waiting loop.
void PAD_UpdateAll();
// Clears every controller and forgets the saved levels.
void PAD_ClearAll();
// Re-initialises both action maps with action table n of the general data
// and clears both controllers.
void PAD_SetActionTable(int32_t scheme);
// Two levels around menus and cinematics. A push beyond them is refused with
// a warning, and so is the pop that matches it. Push and pop also suspend
// and resume the direct rumble.
void PAD_PushState();
void PAD_PopState();
void PAD_SaveState();
void PAD_RestoreState();
int32_t PAD_GetSaveDepth();

// Key bindings of player 0's mapping in the "Input" settings key under the
// current user. Loading also refreshes the control names. Both do nothing
// without a mapping.
void PAD_LoadKeyBindings();
void PAD_SaveKeyBindings();
// Names of mouse buttons and pad controls from the localized texts.
void PAD_ApplyControlNames();
