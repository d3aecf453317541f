#include "world/eventcode/event_module.h"

// A unit's module is left alone until level code can run: it has no exports.
EventModuleExports EVENTMODULE_Relocate(StreamUnit*, uint8_t*) {
    return {};
}

void EVENT_MoveUnitFades(int32_t, float) {}

void EVENT_ClearPlayerSwitch() {}
