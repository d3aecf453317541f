#pragma once
#include <cstdint>

struct StreamUnit;

// The entry points of a unit's event code, as guest addresses; 0 where the
// module has none.
struct EventModuleExports {
    uint32_t eventMain;
    uint32_t callTrigger;
    uint32_t isTriggerActive;
};

// Relocates the event-code module of a loaded unit and answers its exports.
EventModuleExports EVENTMODULE_Relocate(StreamUnit* slot, uint8_t* module);
// Resets the level event services (engine start and end of play).
void EVENT_ResetLevelState();
// The per-frame run of the level event code of every loaded unit.
void EVENT_RunUnitEventCode();
// Moves the height values of level-code fades bound to a unit.
void EVENT_MoveUnitFades(int32_t unitId, float dz);
// The player switch that level code can set; cleared at every unit request.
void EVENT_ClearPlayerSwitch();
// The default screen-effect settings of the level services (every level
// start).
void EVENT_ResetScreenEffects();

struct Instance;

// Links to the instance every geometry group of its birth unit whose id is
// the instance's intro id.
void EVENT_LinkGeometryGroups(Instance* instance);
