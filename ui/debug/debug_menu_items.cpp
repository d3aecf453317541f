/*
 * Builds the debug menus as tables of plain items in one static pool, runs the item the user acts
 * on, and computes the debug free movement of the player. DEBUGMENU_RunItem picks a handler by the
 * item's type; the handler asks s_input for the buttons, then changes the variable behind the
 * item, calls a function or moves g_debugMenuCurrent to another menu. Labels, variables, functions
 * and submenus are all held in items as 32-bit addresses. EnsureTables builds the tables on first
 * use, so a function that reads s_menus calls it first. Free movement shares s_input with the
 * menus but needs no tables.
 */
#include "ui/debug/debug_menu_items.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "camera/camera.h"
#include "core/game_variables.h"
#include "core/general_data.h"
#include "core/loop/game_frame.h"
#include "core/math/angles.h"
#include "core/math/matrix.h"
#include "core/memory/allocator.h"
#include "core/trace/call_record.h"
#include "core/util/little_endian.h"
#include "platform/pc/controllers.h"
#include "player/player_damage.h"
#include "player/player_switch.h"
#include "render/port/port.h"
#include "ui/hud/fade_groups.h"
#include "ui/localization.h"
#include "ui/screens/screen_stack.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/instance/model_queries.h"
#include "world/progress/chapters.h"
#include "world/save/saved_memory.h"
#include "world/units/stream_units.h"

// Set to 0 or 1 by the "Enable keypad" item of the event menu.
uint8_t g_debugKeypadSwitch;
// The "Manual Grab" item flips bit 0 and leaves the other bits alone.
uint32_t gManualGrab;
DebugSwitches g_debugSwitches;
DebugMenuSwitches g_debugMenuSwitches;
DebugMenuItem* g_debugMenuCurrent;
// Index into g_debugMenuCurrent, counted from 0. The selections of the other menus are kept in
// their end items, see HandleSubmenu.
int32_t g_debugMenuSelection;
// Nonzero puts free movement in camera mode, where the step follows the camera's pitch as well as
// its yaw.
int16_t g_debugFreeCameraSwitch;

namespace {

// Input actions of the handlers.
constexpr int32_t kActionLeft = 3;
constexpr int32_t kActionRight = 4;
constexpr int32_t kActionLeftAlt = 49;
constexpr int32_t kActionRightAlt = 50;
// The step actions are modifiers: they are read as held, while the directions and accept are read
// as pressed.
constexpr int32_t kActionStep10 = 51;
constexpr int32_t kActionStep100 = 52;
constexpr int32_t kActionStep1000 = 53;
constexpr int32_t kActionAccept = 54;

constexpr uint32_t kHintsOff = 0x800000;        // debug word 1
constexpr uint32_t kInvincible = 0x100000;      // debug word 2
constexpr uint32_t kMenusEnabled = 0x40000;     // debug word 4
constexpr uint32_t kUnlockAll = 0x400000;       // debug word 4
constexpr uint32_t kDodgeJumpCombos = 0x1000;   // player debug word
constexpr uint32_t kNoTurnAnimation = 0x200;    // player debug word
constexpr uint32_t kPerfectGame = 0x100;        // tracker flag word
constexpr int32_t kFadeGroupsTriggered = 27;
constexpr float kFadeGroupsValue = 10.0f;
constexpr int32_t kCalibrationScreen = 99;
// The two localized text numbers of a chapter record's name.
constexpr uint32_t kChapterTextNumbersOffset = 54;

// --- Input -----------------------------------------------------------------------

class PadInput : public DebugMenuInput {
public:
    // Pressed and Held read the same action and differ only in the flag they test.
    bool Pressed(int32_t controller, int32_t action) override { return Has(controller, action, ACTION_PRESSED); }
    bool Held(int32_t controller, int32_t action) override { return Has(controller, action, ACTION_HELD); }
    // Both axes read 0 when the controller is missing or has fewer than two axes, so a caller sees
    // a stick at rest instead of half a position.
    void Stick(int32_t controller, float* x, float* y) override {
        const ControllerState* pad = PAD_GetController(controller);
        *x = pad && pad->GetAxisCount() > 1 ? pad->GetAxis(0) : 0.0f;
        *y = pad && pad->GetAxisCount() > 1 ? pad->GetAxis(1) : 0.0f;
    }

private:
    // A controller without an action map counts as having nothing pressed or held.
    static bool Has(int32_t controller, int32_t action, uint32_t flag) {
        const ActionMap* map = PAD_GetActionMap(controller);
        return map && (map->GetAction(action).flags & flag) != 0;
    }
};
PadInput s_padInput;
// The source of all input here. DEBUGMENU_SetInput replaces it, so handlers must ask it and not
// the pad functions directly.
DebugMenuInput* s_input = &s_padInput;

// -1 decreasing, 1 increasing, 0 no change this frame.
int32_t Direction(int32_t controller) {
    // Left is tested first and wins when both directions are pressed in the same frame.
    if (s_input->Pressed(controller, kActionLeft) || s_input->Pressed(controller, kActionLeftAlt)) return -1;
    if (s_input->Pressed(controller, kActionRight) || s_input->Pressed(controller, kActionRightAlt)) return 1;
    return 0;
}

bool AnyDirection(int32_t controller) {
    return Direction(controller) != 0;
}

// The first modifier held wins, in the order 10, 100, 1000. For floats the third one gives the
// fine step 0.01 instead of 1000, and without a modifier the step is 1.
float StepSize(int32_t controller, bool isFloat) {
    if (s_input->Held(controller, kActionStep10)) return 10.0f;
    if (s_input->Held(controller, kActionStep100)) return 100.0f;
    if (s_input->Held(controller, kActionStep1000)) return isFloat ? 0.01f : 1000.0f;
    return 1.0f;
}

template <class T>
T* Target(const DebugMenuItem* item) {
    // The type T must match the width of the variable the item was built with, since the item
    // keeps only an address.
    return reinterpret_cast<T*>(static_cast<uintptr_t>(item->target));
}

template <class F>
F Function(uint32_t address) {
    return reinterpret_cast<F>(static_cast<uintptr_t>(address));
}

// For the number types aux is the address of a change callback, 0 for none. Other types use the
// field differently: a mask for bits, an open callback for submenus and a user value for get/set
// items.
void Changed(const DebugMenuItem* item, void* variable) {
    if (item->aux) Function<DebugChangeCallback>(item->aux)(variable);
}

// Integers add the step and stay inside [minimum, maximum].
int32_t ClampedSum(const DebugMenuItem* item, int32_t value, int32_t step) {
    // Summed in 64 bits because a value near the end of the int range would overflow: 2147483600 +
    // 1000 is clamped to the maximum instead of wrapping. A value that starts outside the limits
    // is pulled inside by its first step.
    const int64_t sum = int64_t(value) + step;
    return int32_t(std::clamp<int64_t>(sum, item->minimum, item->maximum));
}

// --- Handlers --------------------------------------------------------------------

void HandleBit(DebugMenuItem* item, int32_t, int32_t controller) {
    // Either direction flips the bits of the mask, so left and right do the same. There is no
    // change callback, as aux holds the mask.
    if (!AnyDirection(controller)) return;
    *Target<uint32_t>(item) ^= item->aux;
}

// Without a direction the variable is left untouched, even when it lies outside the limits. With
// one, the callback runs also when clamping left the value as it was.
void HandleInt(DebugMenuItem* item, int32_t, int32_t controller) {
    const int32_t direction = Direction(controller);
    if (!direction) return;
    int32_t* value = Target<int32_t>(item);
    *value = ClampedSum(item, *value, direction * int32_t(StepSize(controller, false)));
    Changed(item, value);
}

// The sum is clamped as a 32-bit value before it is narrowed, so an item's limits must fit 16
// bits. "Acceleration" uses the largest possible maximum, 32767.
void HandleShort(DebugMenuItem* item, int32_t, int32_t controller) {
    const int32_t direction = Direction(controller);
    if (!direction) return;
    int16_t* value = Target<int16_t>(item);
    *value = int16_t(ClampedSum(item, *value, direction * int32_t(StepSize(controller, false))));
    Changed(item, value);
}

// Shared by the three byte types. The arithmetic is done in int32_t, so a step below 0 or above
// 255 is still visible to the limits: an unsigned 0 stepped down becomes -1 and then the minimum
// 0, where byte arithmetic would wrap to 255.
template <class Byte>
void StepByte(DebugMenuItem* item, int32_t controller, bool offValue) {
    const int32_t direction = Direction(controller);
    if (!direction) return;
    Byte* value = Target<Byte>(item);
    const int32_t step = direction * int32_t(StepSize(controller, false));
    int32_t next = int32_t(*value) + step;
    // -127 is the off value: one step up leaves it for 0 straight away.
    if (offValue && step == 1 && next == -126) next = 0;
    // Limits come after the jump from the off value, so the 0 it gives must obey them too. Only
    // the single step jumps: with the step of 10, -127 goes to -117.
    next = next < item->minimum ? item->minimum : std::min(next, item->maximum);
    *value = Byte(next);
    Changed(item, value);
}

void HandleUnsignedByte(DebugMenuItem* item, int32_t, int32_t controller) {
    StepByte<uint8_t>(item, controller, false);
}

void HandleSignedByte(DebugMenuItem* item, int32_t, int32_t controller) {
    StepByte<int8_t>(item, controller, false);
}

void HandleSignedByteOff(DebugMenuItem* item, int32_t, int32_t controller) {
    StepByte<int8_t>(item, controller, true);
}

// Calls need the accept action, not a direction. A target of 0 means the item does nothing.
void HandleCall(DebugMenuItem* item, int32_t position, int32_t controller) {
    if (!s_input->Pressed(controller, kActionAccept) || !item->target) return;
    Function<DebugCallTarget>(item->target)(item, position, controller);
}

void HandleSubmenu(DebugMenuItem* item, int32_t, int32_t controller) {
    if (!s_input->Pressed(controller, kActionAccept) || !item->target) return;
    // The open callback runs before the switch, so it still sees the old menu and selection in the
    // globals.
    if (item->aux) Function<DebugOpenCallback>(item->aux)(controller);
    // Must happen before g_debugMenuCurrent changes, or the selection would be stored in the wrong
    // menu.
    if (g_debugMenuCurrent) DEBUGMENU_EndOf(g_debugMenuCurrent)->minimum = g_debugMenuSelection;
    g_debugMenuCurrent = Target<DebugMenuItem>(item);
    g_debugMenuSelection = DEBUGMENU_EndOf(g_debugMenuCurrent)->minimum;
}

// The limits are stored as integers and converted here, so a float item cannot have a fractional
// minimum or maximum, though its value can step by 0.01.
void HandleFloat(DebugMenuItem* item, int32_t, int32_t controller) {
    const int32_t direction = Direction(controller);
    if (!direction) return;
    float* value = Target<float>(item);
    const float next = *value + float(direction) * StepSize(controller, true);
    *value = std::clamp(next, float(item->minimum), float(item->maximum));
    Changed(item, value);
}

// For values reached only through a function: a first argument of 0 reads and 1 writes, the second
// is the item's user value from aux. The new value is clamped like an integer item's.
void HandleGetSet(DebugMenuItem* item, int32_t, int32_t controller) {
    const int32_t direction = Direction(controller);
    if (!direction || !item->target) return;
    const DebugGetSet access = Function<DebugGetSet>(item->target);
    const int32_t user = int32_t(item->aux);
    const int32_t value = access(0, user, 0);
    access(1, user, ClampedSum(item, value, direction * int32_t(StepSize(controller, false))));
}

// --- Call targets ----------------------------------------------------------------

void Nothing(DebugMenuItem*, int32_t, int32_t) {}

void ShowCalibrationScreen(DebugMenuItem*, int32_t, int32_t) {
    UI_PushScreen(kCalibrationScreen, 0);
}

void ToggleWidescreen(DebugMenuItem*, int32_t, int32_t) {
    GFX_SetWidescreenMode(!GFX_GetWidescreenMode());
}

// Sets fixed bits in three debug words and clears none, so choosing it again changes nothing.
void SetDebugFlags(DebugMenuItem*, int32_t, int32_t) {
    GameTracker& t = g_gameTracker;
    t.debugFlags4 |= 0x1;
    t.debugFlags3 |= 0x100;
    // The same bit as kInvincible, so the "Invincible" item of the health menu flips it back off.
    t.debugFlags2 |= 0x100000;
}

void PerfectGame(DebugMenuItem*, int32_t, int32_t) {
    g_gameTracker.gameFlags |= kPerfectGame;
}

// Only raises the flag. DEBUGMENU_ReloadCurrentUnit tests it to decide whether to take a snapshot
// of the game state before the reload.
void RestoreGame(DebugMenuItem*, int32_t, int32_t) {
    g_gameTracker.gameFlags2 |= GAMEFLAG2_KEEP_STATE;
}

void ActivateGoldEffect(DebugMenuItem*, int32_t, int32_t) {
    g_debugMenuSwitches.goldEffect = 1;
}

void HurtPlayer(DebugMenuItem*, int32_t, int32_t) {
    PLAYER_DebugHurt();
}

void SwitchPlayerCharacter(DebugMenuItem*, int32_t, int32_t) {
    PLAYER_DebugSwitchCharacter();
}

// The fog items' change: the current unit takes the five fog values as its
// own, and the clear colour follows.
void SetFog(void*) {
    // The five values are far, near, red, green and blue, in that order. All of them are applied
    // at each change, so the callback's argument is not needed.
    const int32_t* fog = g_debugMenuSwitches.fog;
    // When the current unit is not found, no unit is changed but the clear colour and the fog are
    // still set below.
    StreamUnit* unit = STREAM_FindUnit(g_gameTracker.currentUnitId);
    if (unit) {
        unit->fogFar = float(fog[0]);
        unit->fogNear = float(fog[1]);
        for (int i = 0; i < 3; ++i) unit->fogColor[i] = uint8_t(fog[2 + i]);
        unit->fogOverride = 1;
    }
    // Menu colours run from 0 to 255 and the renderer takes fractions: 255 gives 1.0 and 51 gives
    // 0.2.
    const float r = float(fog[2]) / 255.0f, g = float(fog[3]) / 255.0f, b = float(fog[4]) / 255.0f;
    GFX_SetClearColor(r, g, b);
    // Near comes before far here, the reverse of their order in the fog array.
    GFX_SetFog(r, g, b, float(fog[1]), float(fog[0]));
}

// Copies the fog the current unit holds now into the menu values, then applies them through
// SetFog, which also marks the unit's fog as overridden. Distances lose their fraction on the way:
// 1000.7 becomes 1000. If the unit is not found, the menu values stay and are applied again.
void RestoreFog(DebugMenuItem*, int32_t, int32_t) {
    if (StreamUnit* unit = STREAM_FindUnit(g_gameTracker.currentUnitId)) {
        int32_t* fog = g_debugMenuSwitches.fog;
        fog[0] = int32_t(unit->fogFar);
        fog[1] = int32_t(unit->fogNear);
        for (int i = 0; i < 3; ++i) fog[2 + i] = unit->fogColor[i];
    }
    SetFog(nullptr);
}

// --- Tables ----------------------------------------------------------------------

constexpr int32_t kPoolSize = 512;
// All the fixed menus lie here one after another, each a run of items closed by an end item. The
// pool does not move, so addresses into it stay valid. Add does not check the limit: kPoolSize
// must cover the items of every menu together, end items included.
DebugMenuItem s_pool[kPoolSize];
int32_t s_submenuOf[kPoolSize];  // the menu a submenu item leads to; -1 none
// Items used so far, which is also the index of the next free one.
int32_t s_used;
// The first item of each menu by its id, set by Begin.
DebugMenuItem* s_menus[DEBUGMENU_MENU_COUNT];
int32_t s_nextSwitchBit;

uint32_t Address(const void* p) {
    return PTR32_Address(p);
}

// A null function becomes address 0, which the handlers read as "nothing to call".
template <class F>
uint32_t FunctionAddress(F f) {
    return f ? PTR32_Address(reinterpret_cast<const void*>(f)) : 0;
}

// Writes the whole item and its submenu entry, so nothing of an earlier build survives when the
// tables are built again. The label is kept by address and must outlive the tables; string
// literals do.
DebugMenuItem& Add(int32_t type, const char* label) {
    s_submenuOf[s_used] = -1;
    DebugMenuItem& item = s_pool[s_used++];
    item = DebugMenuItem{type, 0, 0, label ? Address(label) : 0, 0, 0};
    return item;
}

void Bit(const char* label, uint32_t* word, uint32_t mask) {
    DebugMenuItem& item = Add(DEBUGTYPE_BIT, label);
    item.target = Address(word);
    item.aux = mask;
}

// A switch of the menus' own words.
void Switch(const char* label) {
    // Switches take their bits in the order they are built: number 37 is bit 5 of words[1]. In
    // BuildTables "Keep Info Between Loads" is 0, "Min Stats" is 1 and "Do No Damage" is 2.
    // Inserting or moving a switch renumbers those after it, so code that tests a bit by number
    // has to change with it.
    const int32_t n = s_nextSwitchBit++;
    Bit(label, &g_debugMenuSwitches.words[n / 32], 1u << (n % 32));
}

// The type must fit the variable: DEBUGTYPE_UBYTE reads one byte, DEBUGTYPE_SHORT two,
// DEBUGTYPE_INT and DEBUGTYPE_FLOAT four.
void Value(int32_t type, const char* label, void* variable, int32_t minimum, int32_t maximum,
           DebugChangeCallback changed = nullptr) {
    DebugMenuItem& item = Add(type, label);
    item.minimum = minimum;
    item.maximum = maximum;
    item.target = Address(variable);
    item.aux = FunctionAddress(changed);
}

// Int and Float hand out array elements in build order, each with its own counter: "Health Level"
// gets ints[0], "Slide Angle" ints[1], and "Center Delay" floats[0]. Values that other code here
// reaches by name use Value with a field of their own.
int32_t s_nextInt, s_nextFloat;
void Int(const char* label, int32_t minimum, int32_t maximum) {
    Value(DEBUGTYPE_INT, label, &g_debugMenuSwitches.ints[s_nextInt++], minimum, maximum);
}
void Float(const char* label, int32_t minimum, int32_t maximum) {
    Value(DEBUGTYPE_FLOAT, label, &g_debugMenuSwitches.floats[s_nextFloat++], minimum, maximum);
}

void Call(const char* label, DebugCallTarget target) {
    Add(DEBUGTYPE_CALL, label).target = FunctionAddress(target);
}

// Only the menu's id is noted, because that menu may not be built yet: the main menu links to
// menus that follow it. BuildTables fills in the address at its end.
void Sub(const char* label, int32_t menu) {
    Add(DEBUGTYPE_SUBMENU, label);
    // Add has already moved s_used on, so the new item is the one before it.
    s_submenuOf[s_used - 1] = menu;
}

void Begin(int32_t menu) {
    s_menus[menu] = &s_pool[s_used];
}

// The end item stops the walks of DEBUGMENU_EndOf and DEBUGMENU_FindItem and stores the menu's
// selection. Without it they would run on into the next menu.
void End() {
    Add(DEBUGTYPE_END, nullptr);
}

// Lays out all the fixed menus. The order of the calls matters beyond the look of the menus, since
// it assigns the switch bits and the elements of ints and floats.
void BuildTables() {
    GameTracker& t = g_gameTracker;
    DebugMenuSwitches& s = g_debugMenuSwitches;
    s_used = 0;
    // Starting the counters at 0 again gives each item the same storage on every build.
    s_nextSwitchBit = s_nextInt = s_nextFloat = 0;

    Begin(DEBUGMENU_MAIN);
    Switch("Keep Info Between Loads");
    Sub("Units", DEBUGMENU_UNITS);
    // Starts as a call. The first time it is chosen, DEBUGMENU_FillChapters makes the list and
    // turns this item into a submenu.
    Call("Chapters", DEBUGMENU_FillChapters);
    Switch("Min Stats");
    Sub("Caltho Menu...", DEBUGMENU_PLAYER);
    Sub("Camera Menu...", DEBUGMENU_CAMERA);
    End();

    Begin(DEBUGMENU_UNITS);
    Sub("Main Menu...", DEBUGMENU_MAIN);
    Call("Reload Current Unit", DEBUGMENU_ReloadCurrentUnit);
    End();

    Begin(DEBUGMENU_HEALTH);
    Sub("Main Menu...", DEBUGMENU_MAIN);
    Sub("Caltho Menu...", DEBUGMENU_PLAYER);
    Int("Health Level", 0, 4);
    Bit("Invincible", &t.debugFlags2, kInvincible);
    Call("Hurt Caltho", HurtPlayer);
    Switch("Do No Damage");
    End();

    Begin(DEBUGMENU_DEBUG);
    Sub("Main Menu...", DEBUGMENU_MAIN);
    Sub("Caltho Menu...", DEBUGMENU_PLAYER);
    Switch("Show Collide Info");
    Switch("Fast Puppet Shows");
    End();

    Begin(DEBUGMENU_PLAYER);
    Sub("Main Menu...", DEBUGMENU_MAIN);
    Switch("Physics Lines");
    Call("Switch Player Character", SwitchPlayerCharacter);
    Sub("Health System    ...", DEBUGMENU_HEALTH);
    Sub("Caltho Autoface Menu...", DEBUGMENU_AUTOFACE);
    for (const char* label : {"Debug Jump", "Debug Jump Attach", "Debug Jump Targeting", "Debug Jump Targeting Verbose",
                              "Debug Jump Collision Probe", "Debug Physics Roll", "Debug Physics Roll"})
        Switch(label);
    Sub("Debug            ...", DEBUGMENU_DEBUG);
    // The label also stands in the debug menu, but each switch has its own bit: 4 there and 13
    // here.
    Switch("Fast Puppet Shows");
    Int("Slide Angle", 0, 4096);
    Bit("Dodge Jump Combos", &s.playerDebug, kDodgeJumpCombos);
    Switch("Disable Interp");
    Bit("Disable Turn Anim", &s.playerDebug, kNoTurnAnimation);
    for (const char* label : {"Disable Foot Lock", "Disable Jump Compression", "Disable Idle Switching",
                              "Disable Look At", "Disable Look Around", "Speedometer", "Altimeter"})
        Switch(label);
    Int("Speedo/Alt Update Rate", 0, 100);
    for (const char* label : {"Show Player State Info", "Trace Player State", "Trace AnimPatterns",
                              "Player gets all weapons", "Draw Edge Deflection"})
        Switch(label);
    Bit("Manual Grab", &gManualGrab, 1);
    End();

    // Holds nothing but its end item, which is enough for the player menu's link to open it and
    // for DEBUGMENU_EndOf to stop.
    Begin(DEBUGMENU_AUTOFACE);
    End();

    Begin(DEBUGMENU_CAMERA);
    Sub("Main Menu...", DEBUGMENU_MAIN);
    Float("Center Delay", 0, 1024);
    Switch("Camera Override");
    Float("Projection Distance", 1, 8192);
    Call("Toggle 16x9 Widescreen Mode", ToggleWidescreen);
    Switch("Wide Widescreen");
    // Uses a named field instead of the next int, because DEBUGMENU_SetDefaults sets it.
    Value(DEBUGTYPE_INT, "Vertigo!", &s.vertigo, 0, 32);
    Switch("Vertigo Amount");
    Switch("Vertigo Speed");
    Switch("Vertigo Pulse");
    Int("Vertigo Speed 2", -8192, 8192);
    Int("Spline Camera Lead", 0, 2048);
    End();

    Begin(DEBUGMENU_RENDER);
    Sub("Main Menu...", DEBUGMENU_MAIN);
    Value(DEBUGTYPE_UBYTE, "Wireframe", &g_debugSwitches.wireframe, 0, 1);
    for (const char* label :
         {"Disable translucent", "Disable opaque", "Disable rigid", "Disable animated", "Disable vertex morphs",
          "Disable bendies", "Disable sprites", "Disable lines", "Disable ambient pass", "Disable normal maps",
          "Disable parallax maps", "Disable diffuse maps", "Disable gloss maps", "Disable specular",
          "Disable emissive", "Force multi-pass pipe", "Disable shadows", "Show decals (red)",
          "Show unsorted translucent (blue)", "Show sort push (green)", "Display statistics",
          "Disable extra static light culling and", "Light me up (full global ambient)"})
        Switch(label);
    End();

    Begin(DEBUGMENU_SAVE);
    Sub("Main Menu...", DEBUGMENU_MAIN);
    Call("Save Current Game", Nothing);
    Call("Restore Game", RestoreGame);
    End();

    Begin(DEBUGMENU_EVENT);
    Sub("Main Menu...", DEBUGMENU_MAIN);
    Switch("Show Event Vars");
    Int("Event Var Page", 0, 255);
    Int("Event Trace Level", 0, 3);
    Switch("Show Event Debug");
    Switch("Show Spline Info");
    Value(DEBUGTYPE_UBYTE, "Enable keypad", &g_debugKeypadSwitch, 0, 1);
    End();

    Begin(DEBUGMENU_FOG);
    Sub("Main Menu...", DEBUGMENU_MAIN);
    // Each fog item calls SetFog after its change, so the result applies at once.
    Value(DEBUGTYPE_INT, "Fog Far", &s.fog[0], -1, 37888, SetFog);
    Value(DEBUGTYPE_INT, "Fog Near", &s.fog[1], -1, 37888, SetFog);
    Value(DEBUGTYPE_INT, "Fog Red", &s.fog[2], 0, 255, SetFog);
    Value(DEBUGTYPE_INT, "Fog Green", &s.fog[3], 0, 255, SetFog);
    Value(DEBUGTYPE_INT, "Fog Blue", &s.fog[4], 0, 255, SetFog);
    Call("Restore Fog", RestoreFog);
    Switch("Enable Flashing Background");
    End();

    Begin(DEBUGMENU_UI);
    Sub("Main Menu...", DEBUGMENU_MAIN);
    Switch("Hide Hud");
    Call("UI Show Calibration Screen", ShowCalibrationScreen);
    Switch("UI Draw Text TV Safe Area");
    Switch("UI Draw Graphic TV Safe Area");
    Switch("UI Show Memory Usage");
    Call("UI Trigger All Fade Groups", DEBUGMENU_TriggerAllFadeGroups);
    Bit("UI Debug Menus Enabled", &t.debugFlags4, kMenusEnabled);
    Switch("UI Don't Disable Menus");
    Switch("UI Don't Hide Menus");
    Switch("UI Make Hints Modal");
    Bit("Unlock All Unlockables", &t.debugFlags4, kUnlockAll);
    Float("UI Anim SpeedFactor", 1, 10);
    Switch("Draw UI mouse regions");
    End();

    Begin(DEBUGMENU_MONSTER_LOADING);
    Switch("Disable Monsters Loading");
    Switch("Skip All Puppet Shows");
    Sub("Main Menu", DEBUGMENU_MAIN);
    End();

    Begin(DEBUGMENU_COMBAT_CAMERA);
    Value(DEBUGTYPE_INT, "New Combat Camera", &s.combatCamera[0], 0, 1);
    Float("Distance", 0, 3000);
    Float("Speed", 0, 1024);
    Float("Tilt", -1024, 0);
    End();

    Begin(DEBUGMENU_CAMERA_LIMITS);
    Sub("Main Menu...", DEBUGMENU_MAIN);
    Value(DEBUGTYPE_SHORT, "Max Rotation", &s.shorts[0], 0, 4096);
    Value(DEBUGTYPE_SHORT, "Max Tilt", &s.shorts[1], 0, 4096);
    Value(DEBUGTYPE_SHORT, "Max Speed", &s.shorts[2], 0, 1024);
    Value(DEBUGTYPE_SHORT, "Acceleration", &s.shorts[3], 0, 32767);
    End();

    Begin(DEBUGMENU_AI);
    Sub("Main Menu...", DEBUGMENU_MAIN);
    Sub("Planner Menu...", DEBUGMENU_PLANNER);
    for (const char* label : {"Disable AI", "No Attack", "No Attack Damage", "No Move", "No Sense", "Disable Health",
                              "Draw Health", "Draw State", "Draw Combat", "Draw Senses", "Draw Anims",
                              "Enemy Messages", "Enemy Error Messages"})
        Switch(label);
    Int("Draw Plan", 0, 30);
    Switch("Draw Nav Stats");
    Call("Next Debug", Nothing);
    Call("Prev Debug", Nothing);
    for (const char* label : {"NULL Anim Assert", "Show Barks", "Show Enemy Count", "Draw Enemy Limits",
                              "Draw Patrol", "Disable Enemy Ragdolls", "No Barks"})
        Switch(label);
    Call("Set debug flags", SetDebugFlags);
    End();

    Begin(DEBUGMENU_PLANNER);
    Sub("AI Menu...", DEBUGMENU_AI);
    Sub("Main Menu...", DEBUGMENU_MAIN);
    End();

    static const char* const kChapterLabels[] = {
        "Chapter 1", "Chapter 2",  "Chapter 3",  "Chapter 4",  "Chapter 5",  "Chapter 6",  "Chapter 7", "Chapter 8",
        "Chapter 9", "Chapter 10", "Chapter 11", "Chapter 12", "Chapter 13", "Chapter 14", "Chapter 15"};
    Begin(DEBUGMENU_CHAPTERS);
    Sub("Main Menu...", DEBUGMENU_MAIN);
    // Items 1 to 15 after the way back at 0. They all share one target, which tells them apart by
    // g_debugMenuSelection.
    for (const char* label : kChapterLabels) Call(label, DEBUGMENU_StartChapter);
    End();

    Begin(DEBUGMENU_TARGETING);
    Sub("Main Menu...", DEBUGMENU_MAIN);
    for (const char* label :
         {"Player gets all weapons", "Auto Controls: Guns out hold", "Manual Controls: Shooting locks",
          "Manual Controls: Shoot is Camera Based", "Manual Controls: Lock is Camera Based", "No hit flash",
          "modified lock on- alt target scr center", "Reticle targeting offscreen lock only",
          "Reticle targeting no cam lock", "Old reticle hud draw", "Player no remapped mod two stick",
          "Player no point at target", "Player no mod two stick subtarget", "Player mod two stick skip out",
          "Player no autotarget on switch", "No LRShift R2 cycle objects", "Targeting stats", "Position History",
          "Physob damage"})
        Switch(label);
    End();

    Begin(DEBUGMENU_MISC);
    Sub("Main Menu...", DEBUGMENU_MAIN);
    Switch("1-Shot-Kill");
    Call("Activate Gold Effect", ActivateGoldEffect);
    Value(DEBUGTYPE_UBYTE, "Projected Shadows", &s.projectedShadows, 0, 1);
    Switch("Show Input Actions");
    Switch("Decouple");
    Int("Frame Rate Lock", 0, 3);
    Int("Time Mult", 0, 16384);
    for (const char* label : {"Ignore Object Scripts", "VV Stats", "Show Music Vars", "Show Monster Music Vars",
                              "Show Monster Attack Wave Vars", "Show Monster Attack Waves",
                              "Show Monster Attack Wave Groups", "Show Monster Combat Doors",
                              "Don't Show Attack Wave Warnings", "Show Goal Point"})
        Switch(label);
    Int("Monster Attack Wave Page", 0, 255);
    Bit("Disable Hints", &t.debugFlags, kHintsOff);
    Switch("Enable ScreenShot");
    // "Crash Now" names no function: choosing it does nothing.
    Call("Crash Now", nullptr);
    Call("Give All Cinematics", DEBUGMENU_GiveAllCinematics);
    Call("Perfect Game NOW", PerfectGame);
    End();

    // Has to run after the last Begin, when the start of every linked menu is known. Items that
    // are no submenus have -1 and keep their target.
    for (int32_t i = 0; i < s_used; ++i)
        if (s_submenuOf[i] >= 0) s_pool[i].target = Address(s_menus[s_submenuOf[i]]);
}

bool s_built;

// Builds once and opens the main menu at its first item. Later calls return at once and leave the
// current menu and selection alone.
void EnsureTables() {
    if (s_built) return;
    s_built = true;
    BuildTables();
    g_debugMenuCurrent = s_menus[DEBUGMENU_MAIN];
    g_debugMenuSelection = 0;
}

}  // namespace

// Indexed directly by item type in DEBUGMENU_RunItem, so the row order must follow the values of
// the type constants. The type column is not compared there. A new type needs its row here and a
// higher bound in DEBUGMENU_RunItem.
const DebugTypeEntry DebugMenuTypeTable[10] = {
    {DEBUGTYPE_BIT, HandleBit},
    {DEBUGTYPE_INT, HandleInt},
    {DEBUGTYPE_SHORT, HandleShort},
    {DEBUGTYPE_UBYTE, HandleUnsignedByte},
    {DEBUGTYPE_SBYTE, HandleSignedByte},
    {DEBUGTYPE_SBYTE_OFF, HandleSignedByteOff},
    {DEBUGTYPE_CALL, HandleCall},
    {DEBUGTYPE_SUBMENU, HandleSubmenu},
    {DEBUGTYPE_FLOAT, HandleFloat},
    {DEBUGTYPE_GETSET, HandleGetSet},
};

// Keeps the pointer without taking ownership, so the input must live until it is replaced. Null
// brings back the pad.
void DEBUGMENU_SetInput(DebugMenuInput* input) {
    s_input = input ? input : &s_padInput;
}

// A null item or one without a label gives an empty string, so the result can be compared or drawn
// without a check.
const char* DEBUGMENU_Label(const DebugMenuItem* item) {
    return item && item->label ? reinterpret_cast<const char*>(static_cast<uintptr_t>(item->label)) : "";
}

void DEBUGMENU_RunItem(DebugMenuItem* item, int32_t position, int32_t controller) {
    // Types outside the handler table are ignored, as is a null item.
    if (!item || item->type < 0 || item->type >= 10) return;
    DebugMenuTypeTable[item->type].handler(item, position, controller);
}

DebugMenuItem* DEBUGMENU_GetMenu(int32_t id) {
    EnsureTables();
    // An id out of range gives null.
    return id >= 0 && id < DEBUGMENU_MENU_COUNT ? s_menus[id] : nullptr;
}

// Every cinematic is unlocked: the saved header's two words of level-code
// bits, which level code sets as it unlocks them.
void DEBUGMENU_GiveAllCinematics(DebugMenuItem*, int32_t, int32_t) {
    // The bits live in the saved memory itself, so without it there is nothing to set.
    if (!g_savedMemoryLive) return;
    LE_Put32(g_savedMemoryLive, kSaveLevelCodeBits, 0xFFFFFFFFu);
    LE_Put32(g_savedMemoryLive, kSaveLevelCodeBits + 4, 0xFFFFFFFFu);
}

// Compares whole labels, case included, and returns the first match: of the two "Debug Physics
// Roll" items in the player menu it finds the upper one. The end item is not searched, and a null
// menu gives null.
DebugMenuItem* DEBUGMENU_FindItem(DebugMenuItem* menu, const char* label) {
    for (DebugMenuItem* item = menu; item && item->type != DEBUGTYPE_END; ++item)
        if (strcmp(DEBUGMENU_Label(item), label) == 0) return item;
    return nullptr;
}

// The menu must not be null and must be closed by an end item; neither is checked.
DebugMenuItem* DEBUGMENU_EndOf(DebugMenuItem* menu) {
    while (menu->type != DEBUGTYPE_END) ++menu;
    return menu;
}

// Clears the switches and builds everything anew, which also turns "Chapters" back into a call and
// returns to the main menu. Bits in the game tracker, gManualGrab and the free camera switch keep
// their values, and the defaults of DEBUGMENU_SetDefaults are not applied.
void DEBUGMENU_ResetTables() {
    g_debugMenuSwitches = DebugMenuSwitches{};
    g_debugKeypadSwitch = 0;
    g_debugSwitches = DebugSwitches{};
    s_built = false;
    EnsureTables();
}

// --- Chapters --------------------------------------------------------------------

namespace {

// The chapter's name in the player's language: its second text number when
// that text is not empty, else its first, else the name in the record.
const char* ChapterLabel(const uint8_t* row) {
    // The numbers are 16 bits each, so the second lies at offset 56 and the first at 54. Zero or a
    // negative number means no text.
    for (uint32_t n : {1u, 0u}) {
        const int16_t number = LE_GetS16(row, kChapterTextNumbersOffset + 2 * n);
        if (number > 0 && LOCALS_HasText(number) && LOCALS_GetText(number)[0]) return LOCALS_GetText(number);
    }
    return reinterpret_cast<const char*>(row + kChapterNameOffset);
}

// No general data, or a negative count in it, gives 0, so DEBUGMENU_StartChapter then refuses
// every selection.
int32_t ChapterCount() {
    return g_generalGameData ? std::max(LE_GetS32(g_generalGameData, kGeneralChapterCountOffset), 0) : 0;
}

}  // namespace

// Makes a menu with one item per chapter row, counting rows until the first missing one. Two items
// are added, the way back and the end: three chapters give five items, with row i at index i + 1.
// The labels are addresses of the texts as they are now, so those texts must stay in place while
// the list is in use.
void DEBUGMENU_FillChapters(DebugMenuItem* item, int32_t, int32_t) {
    EnsureTables();
    int32_t n = 0;
    while (GENERAL_GetChapterRow(n)) ++n;
    auto* list = static_cast<DebugMenuItem*>(MEM_Alloc(uint32_t(n + 2) * sizeof(DebugMenuItem)));
    // On a failed allocation the item stays a call and can be chosen again.
    if (!list) return;
    static const char kBack[] = "main menu...";
    list[0] = DebugMenuItem{DEBUGTYPE_SUBMENU, 0, 0, Address(kBack), Address(s_menus[DEBUGMENU_MAIN]), 0};
    for (int32_t i = 0; i < n; ++i)
        list[i + 1] = DebugMenuItem{DEBUGTYPE_CALL, 0, 0, Address(ChapterLabel(GENERAL_GetChapterRow(i))),
                                    FunctionAddress(DEBUGMENU_StartChapter), 0};
    list[n + 1] = DebugMenuItem{DEBUGTYPE_END, 0, 0, 0, 0, 0};
    // From now on the item opens this list through HandleSubmenu, without building another.
    if (item) {
        item->type = DEBUGTYPE_SUBMENU;
        item->target = Address(list);
        item->aux = 0;
    }
    g_debugMenuCurrent = list;
    g_debugMenuSelection = 0;
}

void DEBUGMENU_StartChapter(DebugMenuItem*, int32_t, int32_t) {
    // Row s - 1 belongs to selection s, because the way back takes index 0. Selections 0 and 1
    // start nothing, so row 0 is not reachable from here. With a count of 5, selections 2 to 5
    // give rows 1 to 4.
    const int32_t s = g_debugMenuSelection;
    if (s < 2 || s - 1 >= ChapterCount()) return;
    const uint8_t* row = GENERAL_GetChapterRow(s - 1);
    if (!row) return;
    // One byte longer than the field and zeroed, so a name that fills all of its kChapterNameSize
    // bytes still ends in a zero.
    char name[kChapterNameSize + 1] = {};
    memcpy(name, row + kChapterNameOffset, kChapterNameSize);
    CHAPTER_JumpByName(name);
}

void DEBUGMENU_TriggerAllFadeGroups(DebugMenuItem*, int32_t, int32_t) {
    // Group numbers start at 1, and the last one is included.
    for (int32_t group = 1; group <= kFadeGroupsTriggered; ++group) HUD_TriggerFadeGroup(group);
    GAMEVAR_Set(GV_COUNTDOWN, kFadeGroupsValue, true);
}

void DEBUGMENU_ReloadCurrentUnit(DebugMenuItem*, int32_t, int32_t) {
    GameTracker& t = g_gameTracker;
    // A reload already asked for is not asked for again, which also avoids a second snapshot.
    if (t.exitRequest == EXIT_RELOAD_UNIT) return;
    // The snapshot comes before the end of play is requested, so it holds the state the unit is
    // left in.
    if (t.gameFlags2 & GAMEFLAG2_KEEP_STATE) SAVE_SnapshotGameState(0);
    GAMELOOP_EndPlay(EXIT_RELOAD_UNIT);
    t.playState = 0;
}

// Adds its two player bits without clearing others, and sets the named values outright. The tables
// are ensured first, though only the switches are written here.
void DEBUGMENU_SetDefaults() {
    TRACE_NoteCall("DEBUGMENU_SetDefaults");
    EnsureTables();
    DebugMenuSwitches& s = g_debugMenuSwitches;
    s.playerDebug |= kDodgeJumpCombos | kNoTurnAnimation;
    s.combatCamera[0] = 0;
    s.combatCamera[1] = 0;
    s.vertigo = 0;
    s.projectedShadows = 1;
}

// --- Free movement ---------------------------------------------------------------

DebugFreeMove DEBUGMENU_FreeMoveStep(const DebugFreeMoveInput& in) {
    // A full turn in radians; h and p below are fractions of it.
    constexpr float kTurn = 2.0f * float(M_PI);
    // The distance of a full step, scaled by the frame factor so that speed does not depend on the
    // frame rate.
    const float unit = 128.0f * in.frameFactor;
    // For camera mode: h is the heading taken off the camera's yaw, p is added to its pitch, and w
    // is 0 where the pitch is to be ignored. The defaults mean straight ahead along the view.
    float h = 0.0f, p = 0.0f, w = 1.0f;
    // With the vertical action held, up and down mean height, so they must not turn the heading as
    // well.
    const bool verticalOnly = in.vertical && (in.up || in.down);
    if (!verticalOnly) {
        // Up diagonals: 0.875 takes 315 degrees off the yaw, the same as adding 45. Tested first,
        // so left wins when left, right and up are all held.
        if (in.left && in.up) {
            h = 0.875f;
        } else if (in.right && in.up) {
            h = 0.125f;
        } else if (in.left && in.down) {
            // Going back uses half a turn of pitch, which reverses the forward step. The diagonals
            // therefore take the fraction of the opposite side: 0.125 for left here, 0.875 for
            // right below.
            h = 0.125f;
            p = 0.5f;
        } else if (!in.right) {
            if (in.down) {
                p = 0.5f;
            } else if (in.left) {
                // Plain sideways steps drop the pitch, so the movement stays level however steeply
                // the camera looks.
                h = 0.75f;
                w = 0.0f;
            }
        } else if (in.down) {
            h = 0.875f;
            p = 0.5f;
        } else if (in.left) {
            h = 0.75f;
            w = 0.0f;
        } else {
            h = 0.25f;
            w = 0.0f;
        }
    }
    const float length = std::sqrt(in.stickX * in.stickX + in.stickY * in.stickY);
    // Guards the division below: a centred stick has length 0.
    const bool stick = length > 0.0f;
    float angle = 0.0f;
    if (stick) {
        angle = MATH_SafeAcos(in.stickX / length);
        if (in.stickY < 0.0f) angle = float(M_PI) - angle;
    }
    DebugFreeMove out{Vector{0, 0, 0, 0}, false};
    if (in.cameraMode) {
        // The held directions choose only where to go; the stick's deflection gives the speed.
        // With the stick centred, only raise, lower and the vertical action can move anything in
        // this mode.
        const float speed = stick ? unit * length : 0.0f;
        Matrix m;
        m.FromEulerXYZ(Vector{(in.cameraPitch + kTurn * p) * w, 0.0f, in.cameraYaw - kTurn * h, 0.0f});
        MATH_TransformDirection(&out.delta, m, Vector{0.0f, speed, 0.0f, 0.0f});
        // Height along the world's z is added to the step, and raise wins over lower.
        if (in.raise)
            out.delta.z += unit;
        else if (in.lower)
            out.delta.z -= unit;
    } else if (stick) {
        Vector turned;
        // Outside camera mode the direction comes from the stick and the camera's yaw, and the
        // step stays horizontal. A deflection of 1 at a frame factor of 1 moves 128 units.
        MATH_RotateXY(&turned, Vector{0.0f, -unit * length, 0.0f, 0.0f}, in.cameraYaw + angle);
        out.delta = Vector{turned.x, turned.y, 0.0f, 0.0f};
    }
    // Applies in both modes and replaces the z worked out so far, keeping x and y. Up scales with
    // the stick: -1 gives +100 at a frame factor of 1, and a centred stick gives 0. Down is a
    // fixed -100.
    if (in.vertical) {
        if (in.up) {
            out.delta.z = in.stickY * in.frameFactor * -100.0f;
            out.clearVerticalVelocity = true;
        } else if (in.down) {
            out.delta.z = -100.0f * in.frameFactor;
            out.clearVerticalVelocity = true;
        }
    }
    return out;
}

// Gathers the input of the first controller, the camera's angles and the frame's time factor,
// leaves the arithmetic to DEBUGMENU_FreeMoveStep and applies the result to the player. Without a
// player it does nothing.
void DEBUGMENU_FreeMove() {
    Instance* player = g_gameTracker.playerInstance;
    if (!player) return;
    constexpr int32_t pad = 0;
    DebugFreeMoveInput in{};
    in.up = s_input->Held(pad, 1);
    in.down = s_input->Held(pad, 2);
    in.left = s_input->Held(pad, 3);
    in.right = s_input->Held(pad, 4);
    in.raise = s_input->Held(pad, 20);
    in.lower = s_input->Held(pad, 22);
    in.vertical = s_input->Held(pad, 66);
    s_input->Stick(pad, &in.stickX, &in.stickY);
    in.cameraMode = g_debugFreeCameraSwitch != 0;
    in.cameraPitch = g_camera.rotation.x;
    in.cameraYaw = g_camera.rotation.z;
    in.frameFactor = g_gameTracker.timeMult;
    const DebugFreeMove move = DEBUGMENU_FreeMoveStep(in);
    // Done before the test for a zero step, so holding vertical and up with the stick centred
    // still stops the player's own vertical speed.
    if (move.clearVerticalVelocity) player->velocity.z = 0.0f;
    // Standing still moves nothing and tells nobody.
    if (move.delta.x != 0.0f || move.delta.y != 0.0f || move.delta.z != 0.0f)
        INSTANCE_TranslateSegments(player, move.delta);
}

// No switch is tested here: whenever this is called with a player present, a deflected stick moves
// the player. The caller decides when that is wanted.
void DEBUGMENU_Update() {
    TRACE_NoteCall("DEBUGMENU_Update");
    DEBUGMENU_FreeMove();
}

// Only notes the call; the tracker is not used.
void DEBUGMENU_UpdateDebugCamera(GameTracker*) {
    TRACE_NoteCall("DEBUGMENU_UpdateDebugCamera");
}

// Draws nothing itself and clears the overlay byte. The tracker must not be null.
void DEBUGMENU_DrawOverlay(GameTracker* tracker) {
    TRACE_NoteCall("DEBUGMENU_DrawOverlay");
    tracker->debugOverlayByte = 0;
}
