#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/ptr32.h"

struct Camera;

constexpr int kEventServiceSlotCount = 452;
constexpr int kEventVariableCount = 2800;
constexpr uint32_t kEventServicesFormat = 0x1007;

// The one door from level event code into the engine, handed to every
// module's EventMain. Modules address the header by offset and call services
// by slot number, so the layout is a binary interface.
struct EventServicesTable {
    float identity[2][4][4];  // two identity matrices, constants for level code
    float zero[6][4];         // six zero vectors
    uint32_t format;          // 0x1007, written and never read
    Ptr32<Camera> camera;     // the camera the camera services take first
    Ptr32<int32_t> levelCode; // the event variables in saved memory; null before the first new game
    uint32_t slots[kEventServiceSlotCount];  // guest addresses of the services
};
static_assert(sizeof(EventServicesTable) == 2044);
static_assert(offsetof(EventServicesTable, zero) == 0x080);
static_assert(offsetof(EventServicesTable, format) == 0x0E0);
static_assert(offsetof(EventServicesTable, camera) == 0x0E4);
static_assert(offsetof(EventServicesTable, levelCode) == 0x0E8);
static_assert(offsetof(EventServicesTable, slots) == 0x0EC);

extern EventServicesTable g_eventServicesTable;

// True while a service called by level code runs: the messages it delivers
// carry records level code handed over (outside input).
bool EVENT_InLevelCodeService();

// Builds the header and binds every slot to its service (a static
// initialiser's row; the slots never change afterwards).
void EVENT_InitServicesTable();
// Gives level code the records it is handed by address, each with the
// narrowest access it needs (EVENT_InitServicesTable does it once).
void EVENT_GrantRecords();
// The new-game reset points the table at the level-code area of the live
// saved-memory image.
void EVENT_SetLevelCodeArea(uint8_t* area);
// The event variables, or null before the first new game.
int32_t* EVENT_GetEventVariables();
// Ends the game with a message about a fault of level code.
[[noreturn]] void EVENT_LevelCodeFault(const char* message);
