#pragma once
#include <cstdint>

#include "world/units/unit_format.h"

class CellGroup;
struct ComponentPlacement;
struct SectionFile;

constexpr int kStreamUnitCount = 10;

// Slot states.
enum StreamUnitState : uint8_t {
    UNITSTATE_FREE = 0,
    UNITSTATE_LOADING = 1,
    UNITSTATE_LOADED = 2,
    UNITSTATE_DUMPED = 4,
};

// Slot flags.
// Bit 0x0001, the keep bit, is one bit with two writers: the component chain
// sets it on the component units it places, and level code on the units it
// asks to keep (and clears it on every unit but the one it moves the player
// into). Either way a unit with the bit is never dumped as stale, is not
// connected to the current unit, and is moved aside when it has loaded; a
// loaded one keeps the objects of its list needed.
constexpr uint16_t UNITFLAG_KEEP = 0x0001;
constexpr uint16_t UNITFLAG_READY = 0x0008;  // only ready units are drawn
// One-frame flags, cleared by the game update after the per-unit update.
constexpr uint16_t UNITFLAG_LOADED = 0x0040;           // outside a cinematic jump
constexpr uint16_t UNITFLAG_ENTERED = 0x0080;          // by the player, outside a cinematic jump
constexpr uint16_t UNITFLAG_PLAYER_SIGNAL_0 = 0x0100;  // the player fired the unit's first signal
constexpr uint16_t UNITFLAG_PLAYER_SIGNAL_1 = 0x0200;  // ... its second
constexpr uint16_t UNITFLAG_LOADED_IN_JUMP = 0x0400;   // during a cinematic jump
constexpr uint16_t UNITFLAG_LOADED_CURRENT = 0x0800;   // outside a jump, as the current unit

// One of the ten places a unit is loaded into.
struct StreamUnit {
    int32_t unitId;  // -1, or the id expected from the portal, until loaded
    uint8_t state;   // StreamUnitState
    uint8_t hidden;  // neither drawn nor active in the physics of its pieces
    uint16_t flags;
    StreamUnitData* data;  // section 0 of the unit's file, as soon as its header is read
    char name[20];
    SectionFile* file;
    ComponentPlacement* component;  // units placed by the component chain, while loading
    float fogNear;
    float fogAltFar;  // used when not 0
    float fogFar;
    uint8_t fogColor[3];
    uint8_t fogOverride;  // the per-frame fog takes these values instead of the data's
    uint32_t passMark;    // the draw counter when the unit was last needed or drawn
    int16_t clipRect[4];  // x, y, width, height in the 512 by 448 virtual screen
    int32_t visibility;   // 0 not visible, 1 through a portal, 2 the whole view
    uint32_t portalPassValue;
    // Entry points of the unit's event code (guest addresses), 0 without a
    // module.
    uint32_t eventMain;
    uint32_t callTrigger;
    uint32_t isTriggerActive;
    CellGroup* cellGroup;
    // A value of level code's for the unit; its low byte survives in the
    // unit's saved record.
    int32_t stateValue;
};

// The slots live in static storage below 4 GB: portals and the game tracker
// hold their addresses in 32-bit words.
extern StreamUnit g_streamUnits[kStreamUnitCount];

inline int STREAM_SlotIndex(const StreamUnit* slot) {
    return int(slot - g_streamUnits);
}
