#include "platform/pc/controllers.h"

// Input devices and action maps come with the controllers; until then the
// module keeps its initialised byte and player 0's mapping.
namespace {
bool s_initialised;
ControllerMapping s_mapping;
}  // namespace

void ControllerMapping::SetInverted(int32_t axis, bool inverted) {
    m_inverted[axis] = inverted ? 1 : 0;
}

bool ControllerMapping::GetInverted(int32_t axis) const {
    return m_inverted[axis] != 0;
}

int32_t PAD_Init() {
    s_initialised = true;
    s_mapping = ControllerMapping();
    return 1;
}

void PAD_Shutdown() {
    s_initialised = false;
}

bool PAD_IsInitialised() {
    return s_initialised;
}

void PAD_SetActionTable(int32_t) {}

ControllerMapping* PAD_GetMapping(int32_t player) {
    return s_initialised && player == 0 ? &s_mapping : nullptr;
}

// The binding lists and the input manager whose name keys the pad's own
// bindings come with the controllers; until then a mapping holds no
// bindings to load or save.
void PAD_LoadKeyBindings() {
    if (!PAD_GetMapping(0)) return;
    PAD_ApplyControlNames();
}

void PAD_SaveKeyBindings() {}

// Without an input manager there are no control names to set.
void PAD_ApplyControlNames() {}

// Stand-in until the controllers are built: there is no controller state to
// clear yet.
void PAD_ClearAll() {}
