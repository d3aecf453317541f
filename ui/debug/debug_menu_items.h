#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"
#include "ui/debug/debug_menu_stack.h"

// The development menus: static tables of 24-byte items, each showing a
// label and editing a variable with the pad, running a function or opening
// another menu. A menu is an array of items closed by an end record, whose
// minimum field keeps the menu's last selection. Nothing in this system
// shows them: the per-type handlers, the chapter list and the two globals
// (the current menu and its selection) are what there is.

enum DebugItemType : int32_t {
    DEBUGTYPE_BIT = 0,
    DEBUGTYPE_INT = 1,
    DEBUGTYPE_SHORT = 2,
    DEBUGTYPE_UBYTE = 3,
    DEBUGTYPE_SBYTE = 4,
    DEBUGTYPE_SBYTE_OFF = 5,  // -127 is "off": one step up from it gives 0
    DEBUGTYPE_CALL = 6,
    DEBUGTYPE_SUBMENU = 7,
    DEBUGTYPE_FLOAT = 8,
    DEBUGTYPE_GETSET = 9,
    DEBUGTYPE_END = 11,
    DEBUGTYPE_LAYOUT = 12,  // the label is a layout directive
};

struct DebugMenuItem {
    int32_t type;
    int32_t minimum;  // the end record's: the menu's last selection
    int32_t maximum;
    uint32_t label;   // the text's address
    uint32_t target;  // the edited variable, the function or the submenu
    uint32_t aux;     // mask, change callback, user value or open callback
};
static_assert(sizeof(DebugMenuItem) == 24);
static_assert(offsetof(DebugMenuItem, label) == 12);

using DebugItemHandler = void (*)(DebugMenuItem* item, int32_t position, int32_t controller);
using DebugCallTarget = void (*)(DebugMenuItem* item, int32_t position, int32_t controller);
using DebugChangeCallback = void (*)(void* variable);
using DebugOpenCallback = void (*)(int32_t controller);
using DebugGetSet = int32_t (*)(int32_t set, int32_t user, int32_t value);

struct DebugTypeEntry {
    int32_t type;
    DebugItemHandler handler;
};
// Types 0 to 9 with their handlers, in that order.
extern const DebugTypeEntry DebugMenuTypeTable[10];

// The input actions the handlers read of controller n: pressed this frame,
// or held. The pads answer unless a test puts its own in place (null: the
// pads again).
class DebugMenuInput {
public:
    virtual ~DebugMenuInput() = default;
    virtual bool Pressed(int32_t controller, int32_t action) = 0;
    virtual bool Held(int32_t controller, int32_t action) = 0;
    // Left stick, -1 to 1; y up.
    virtual void Stick(int32_t controller, float* x, float* y) = 0;
};
void DEBUGMENU_SetInput(DebugMenuInput* input);

// The item's label; "" for none.
const char* DEBUGMENU_Label(const DebugMenuItem* item);
// Runs the handler of the item's type (types 0 to 9; others do nothing).
void DEBUGMENU_RunItem(DebugMenuItem* item, int32_t position, int32_t controller);

// The menus. The main menu is the root; the others are reached through
// submenu items, each by its first label's menu name.
enum DebugMenuId : int32_t {
    DEBUGMENU_MAIN,
    DEBUGMENU_UNITS,
    DEBUGMENU_HEALTH,
    DEBUGMENU_DEBUG,
    DEBUGMENU_PLAYER,
    DEBUGMENU_AUTOFACE,
    DEBUGMENU_CAMERA,
    DEBUGMENU_RENDER,
    DEBUGMENU_SAVE,
    DEBUGMENU_EVENT,
    DEBUGMENU_FOG,
    DEBUGMENU_UI,
    DEBUGMENU_MONSTER_LOADING,
    DEBUGMENU_COMBAT_CAMERA,
    DEBUGMENU_CAMERA_LIMITS,
    DEBUGMENU_AI,
    DEBUGMENU_PLANNER,
    DEBUGMENU_CHAPTERS,
    DEBUGMENU_TARGETING,
    DEBUGMENU_MISC,
    DEBUGMENU_MENU_COUNT,
};
DebugMenuItem* DEBUGMENU_GetMenu(int32_t id);
// The item labelled so in the menu (the first such), or null.
DebugMenuItem* DEBUGMENU_FindItem(DebugMenuItem* menu, const char* label);
// A menu's end record.
DebugMenuItem* DEBUGMENU_EndOf(DebugMenuItem* menu);

// The current menu (the main menu at first) and its selection.
extern DebugMenuItem* g_debugMenuCurrent;
extern int32_t g_debugMenuSelection;
// Back to the main menu with selection 0, every table as built and every
// switch of the menus off.
void DEBUGMENU_ResetTables();

// The switches the menus edit that no other part of the system keeps: a
// bit word, the player's debug word and the values of the camera, combat
// camera and render menus.
struct DebugMenuSwitches {
    uint32_t playerDebug;       // 0x1000 dodge jump combos, 0x200 no turn animation
    uint32_t words[8];          // the menus' other bit switches
    int32_t combatCamera[2];    // "New Combat Camera" and the word after it
    int32_t vertigo;            // "Vertigo!"
    uint8_t projectedShadows;
    uint8_t goldEffect;
    uint8_t spare[2];
    int32_t ints[24];           // the menus' integer values
    int16_t shorts[4];          // the camera limits
    float floats[8];            // the menus' float values
    int32_t fog[5];             // far, near, red, green, blue
};
extern DebugMenuSwitches g_debugMenuSwitches;

// The switch of the item "Enable keypad" (0 at start): the gated action
// tests of level code read it.
extern uint8_t g_debugKeypadSwitch;
// The switch of the item "Manual Grab" (0 at start): a pole catch square to
// the pole then waits for the grip key.
extern uint32_t gManualGrab;
// The drawing switches (0 at start), read by the port's mode words:
// untextured drawing clears the texture bits, wireframe drawing sets bit 11.
struct DebugSwitches {
    uint8_t untextured;
    uint8_t wireframe;
};
extern DebugSwitches g_debugSwitches;

// The main menu's "Chapters" item: a list of the chapters (back to the
// main menu first, then one call item a chapter) becomes the current menu,
// and the chosen item leads to it from now on.
void DEBUGMENU_FillChapters(DebugMenuItem* item, int32_t position, int32_t controller);
// Starts chapter (selection - 1) of the chapter list, from selection 2 on.
void DEBUGMENU_StartChapter(DebugMenuItem* item, int32_t position, int32_t controller);
// Fade groups 1 to 27 are triggered and game variable 126 becomes 10.
void DEBUGMENU_TriggerAllFadeGroups(DebugMenuItem* item, int32_t position, int32_t controller);
void DEBUGMENU_ReloadCurrentUnit(DebugMenuItem* item, int32_t position, int32_t controller);
// Both words of the saved header's cinematic unlock bits become all ones.
void DEBUGMENU_GiveAllCinematics(DebugMenuItem* item, int32_t position, int32_t controller);
// Once when the main loop starts.
void DEBUGMENU_SetDefaults();

// The player moved without physics while the debug-move mode is on: the
// displacement of one frame from the held directions and the stick.
struct DebugFreeMoveInput {
    bool up, down, left, right;  // input actions 1 to 4
    bool raise, lower;           // 20 and 22
    bool vertical;               // 66
    float stickX, stickY;
    bool cameraMode;  // the camera's free-movement switch
    float cameraPitch, cameraYaw;
    float frameFactor;
};
struct DebugFreeMove {
    Vector delta;
    bool clearVerticalVelocity;
};
DebugFreeMove DEBUGMENU_FreeMoveStep(const DebugFreeMoveInput& in);
// The camera's free-movement switch (16 bits; the camera record carries no
// such field).
extern int16_t g_debugFreeCameraSwitch;
// One frame of it on the player instance, by controller 0.
void DEBUGMENU_FreeMove();

// The game frame's debug menu (while the tracker's debug-move mode is 1):
// the free movement.
void DEBUGMENU_Update();
struct GameTracker;
// The debug camera and the debug overlay belong to the display of the
// menus, which this system does not have: the camera does nothing and the
// overlay only clears the tracker's byte.
void DEBUGMENU_UpdateDebugCamera(GameTracker* tracker);
void DEBUGMENU_DrawOverlay(GameTracker* tracker);
