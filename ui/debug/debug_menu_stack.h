#pragma once
#include <cstdint>

#include "core/memory/ptr32.h"

// The debug menu stack: up to four levels of plain text items in a framed
// box, driven by the navigation codes. A screen record may carry a level; a
// level is filled each frame by its fill function.
struct DebugMenuStack;

using DebugMenuFill = int32_t (*)(DebugMenuStack* stack, int32_t selection);  // -> new selection
using DebugMenuItemHandler = bool (*)(DebugMenuStack* stack, uint32_t data, int32_t code);
using DebugMenuModal = bool (*)(uint32_t data);  // true: done
using DebugMenuNavigation = int32_t (*)(DebugMenuStack* stack, int32_t code, int32_t selection);
using DebugMenuBack = bool (*)(uint32_t argument, int32_t code);

// A function in a 32-bit slot: the program's code lies below 4 GB like the
// game's memory.
template <class F>
class Fn32 {
public:
    Fn32() = default;
    Fn32(F f) { *this = f; }
    Fn32& operator=(F f) {
        m_address = f ? PTR32_Address(reinterpret_cast<const void*>(f)) : 0;
        return *this;
    }
    F Get() const { return reinterpret_cast<F>(static_cast<uintptr_t>(m_address)); }
    explicit operator bool() const { return m_address != 0; }

private:
    uint32_t m_address = 0;
};
static_assert(sizeof(Fn32<DebugMenuFill>) == 4);

// Four layout bytes and three fractions of the screen; copied to a level
// pushed above.
struct DebugMenuLayout {
    int8_t lineHeight;  // pixels
    int8_t spacing;     // pixels added after each item
    int8_t centred;     // items choosing no alignment are centred
    int8_t framed;      // a frame is drawn around the items
    float x;            // of 512; the box runs from x, or is centred on it
    float y;            // of 448; the items are centred on it vertically
    float width;        // of 512
};
static_assert(sizeof(DebugMenuLayout) == 16);

struct DebugMenuLevel {
    Fn32<DebugMenuFill> fill;
    int32_t selection;  // -1: none
    DebugMenuLayout layout;
};
static_assert(sizeof(DebugMenuLevel) == 24);

enum DebugMenuItemFlag : uint32_t {
    DEBUGITEM_CENTRED = 0x01,
    DEBUGITEM_LEFT = 0x02,
    DEBUGITEM_TITLE = 0x04,     // always drawn as the first line
    DEBUGITEM_BACK = 0x08,      // takes the back code as accept
    DEBUGITEM_DEFAULT = 0x10,   // selected when the fill leaves no valid selection
    DEBUGITEM_BAR = 0x20,       // the label word is a value drawn as a bar
    DEBUGITEM_DISABLED = 0x40,  // skipped by navigation
};

struct DebugMenuStackItem {
    uint32_t label;  // the text's address, or a bar item's value
    Fn32<DebugMenuItemHandler> handler;
    Fn32<DebugMenuModal> modal;  // may be empty
    uint32_t data;
    uint32_t flags;
};
static_assert(sizeof(DebugMenuStackItem) == 20);

constexpr int32_t kDebugMenuLevels = 4;
constexpr int32_t kDebugMenuMaxItems = 219;
constexpr int32_t kDebugMenuLines = 14;  // visible lines
constexpr int32_t kDebugMenuFillSlots = 14;

struct DebugMenuStack {
    int32_t depth;  // 0: no level; levels are 1 to 4; -1 after creation
    int32_t itemCount;
    int32_t itemCount2;
    DebugMenuLevel levels[kDebugMenuLevels];
    DebugMenuStackItem items[kDebugMenuMaxItems];
    Fn32<DebugMenuNavigation> navigation;
    Fn32<DebugMenuBack> back;
    uint32_t backArgument;
    Fn32<DebugMenuModal> pendingModal;
    uint32_t pendingModalData;
    int32_t firstVisible;  // -1: none yet
    int32_t pushPending;
    int32_t popPending;
    uint32_t reserved[4];

    DebugMenuLevel& Level() { return levels[depth - 1]; }
};
static_assert(sizeof(DebugMenuStack) == 4536);

// Allocates and zeroes the stack into the tracker's field (once; later
// calls clear the one there): depth -1, no first visible line.
void DEBUGMENU_Create(Ptr32<DebugMenuStack>* field);
// A new stack of one level.
void DEBUGMENU_Open(DebugMenuStack* stack, DebugMenuFill fill, DebugMenuNavigation navigation);
// The next level, with the current level's layout; applied at the next
// frame's start.
void DEBUGMENU_PushLevel(DebugMenuStack* stack, DebugMenuFill fill, DebugMenuNavigation navigation);
// Asks for the top level to go at the next frame's start (depth 1 to 3, once).
void DEBUGMENU_RequestPop(DebugMenuStack* stack);
// Applies a pending pop now.
void DEBUGMENU_CompletePop(DebugMenuStack* stack);
// One frame for the screen carrying the level: the frame's start (again when
// the fill pushed a level), then the input while a level is open.
void DEBUGMENU_UpdateStack(DebugMenuStack* stack);
void DEBUGMENU_BeginFrame(DebugMenuStack* stack);
void DEBUGMENU_HandleInput(DebugMenuStack* stack);
// Draws the top level's items (nothing without items or with a pop pending).
void DEBUGMENU_Draw(DebugMenuStack* stack);

// For fill functions: appends an item; its index, or -1 when the level is
// full. Labels must lie below 4 GB (texts of the program or the game's
// memory).
int32_t DEBUGMENU_AddItem(DebugMenuStack* stack, const char* label, DebugMenuItemHandler handler,
                          DebugMenuModal modal, uint32_t data, uint32_t flags);
int32_t DEBUGMENU_AddBar(DebugMenuStack* stack, int32_t value, DebugMenuItemHandler handler, uint32_t data,
                         uint32_t flags);
// The back handler of this frame (set by a fill; cleared each frame).
void DEBUGMENU_SetBackHandler(DebugMenuStack* stack, DebugMenuBack back, uint32_t argument);

// The level-fill functions a screen record chooses by slot; in this system
// each adds no item and answers -1. Null outside 0 to 13.
DebugMenuFill DEBUGMENU_GetFill(int32_t slot);

// The visible items [first, end) for a selection; title: item 0 is a title
// drawn above them.
void DEBUGMENU_VisibleWindow(const DebugMenuStack* stack, int32_t selection, int32_t* first, int32_t* end,
                             bool* title);

// Up and down move to the previous or next item with a handler that is not
// disabled, wrapping around; other codes, or no such item, keep the
// selection.
int32_t MENU_DefaultNavigation(DebugMenuStack* stack, int32_t code, int32_t selection);
// The move sound of the sound information.
void MENU_PlayMoveSound();
float MENU_MeasureText(const char* text);
void MENU_PrintText(float x, float y, const char* text, uint32_t colour);
