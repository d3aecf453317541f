#include "ui/screens.h"

namespace {

constexpr int32_t kMaxDefinedScreens = 64;

struct ScreenDefinition {
    int32_t id;
    uint32_t flags;
};

ScreenDefinition s_defined[kMaxDefinedScreens];
int32_t s_definedCount;
int32_t s_stack[kUIScreenStackSize];
int32_t s_stackCount;

ScreenDefinition* FindScreen(int32_t id) {
    for (int32_t i = 0; i < s_definedCount; ++i)
        if (s_defined[i].id == id) return &s_defined[i];
    return nullptr;
}

}  // namespace

void UI_DefineScreen(int32_t id, uint32_t flags) {
    if (ScreenDefinition* screen = FindScreen(id)) {
        screen->flags = flags;
    } else if (s_definedCount < kMaxDefinedScreens) {
        s_defined[s_definedCount++] = ScreenDefinition{id, flags};
    }
}

// Screens open at once until their records and transitions come with the
// user interface; a screen nobody declared has no flags.
bool UI_PushScreen(int32_t id, int32_t) {
    if (s_stackCount == kUIScreenStackSize) return false;
    s_stack[s_stackCount++] = id;
    return true;
}

void UI_PopScreen() {
    if (s_stackCount > 0) --s_stackCount;
}

void UI_PopAllScreens() {
    s_stackCount = 0;
}

bool UI_IsMenuOpen() {
    return s_stackCount > 0;
}

bool UI_IsScreenOnStack(int32_t id) {
    for (int32_t i = 0; i < s_stackCount; ++i)
        if (s_stack[i] == id) return true;
    return false;
}

int32_t UI_GetTopScreenId() {
    return s_stackCount > 0 ? s_stack[s_stackCount - 1] : 0;
}

bool UI_AllowsScreenOverlays() {
    if (s_stackCount == 0) return true;
    const ScreenDefinition* top = FindScreen(s_stack[s_stackCount - 1]);
    return !top || (top->flags & UISCREEN_NO_GAME_OVERLAYS) == 0;
}
