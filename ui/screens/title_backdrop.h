#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/ptr32.h"

// The title screen's live backdrop: a small unit seen through a camera of
// the record, with an optional posed character. The records lie in the
// general game data (a count and an array); the backdrop shown follows the
// saved game and changes behind a fade.

struct TitleBackdrop {
    float cameraZ, cameraX, cameraY;  // unit-local
    char unitName[16];                // its first two letters choose the backdrop
    char characterName[16];           // empty: no character
    uint8_t unused44[16];
    float characterPosition[3];  // unit-local
    float characterRotation[3];  // degrees
    float cameraRotation[3];     // radians
    uint8_t unused96[12];
    float projection;            // the camera's projection distance
    uint16_t weather[2];         // snow and rain in percent, times 100
    Ptr32<const uint8_t> cameraData;  // the camera block used while the backdrop is up; may be null
};
static_assert(sizeof(TitleBackdrop) == 120);
static_assert(offsetof(TitleBackdrop, unitName) == 12);
static_assert(offsetof(TitleBackdrop, characterName) == 28);
static_assert(offsetof(TitleBackdrop, characterPosition) == 60);
static_assert(offsetof(TitleBackdrop, cameraRotation) == 84);
static_assert(offsetof(TitleBackdrop, projection) == 108);
static_assert(offsetof(TitleBackdrop, weather) == 112);
static_assert(offsetof(TitleBackdrop, cameraData) == 116);

// The records of the general data; none without it. Record n, or null
// outside 0 to count - 1.
int32_t TITLE_GetBackdropCount();
const TitleBackdrop* TITLE_GetBackdrop(int32_t n);

// What the backdrop switch asks of the engine; the title loop installs the
// engine's, tests install their own.
class TitleBackdropLoader {
public:
    enum UnitState { UNIT_LOADING, UNIT_LOADED, UNIT_MISSING };
    virtual ~TitleBackdropLoader() = default;
    // The old backdrop goes: its character instance and object, the music
    // (to the empty one) and every unit.
    virtual void Unload() = 0;
    virtual void LoadUnit(const TitleBackdrop& record) = 0;
    // Requests the record's character object: true once it is loaded, and
    // for a record that names none (or an object the data lacks).
    virtual bool RequestCharacter(const TitleBackdrop& record) = 0;
    // Two empty frames and a wait for the file system.
    virtual void Wait() = 0;
    // Missing: the unit is not in the data, or its load failed.
    virtual UnitState FindUnit(const TitleBackdrop& record) = 0;
    // The record's weather (and camera block) take effect.
    virtual void Apply(const TitleBackdrop& record) = 0;
};
// Null restores the engine's.
void MENU_SetBackdropLoader(TitleBackdropLoader* loader);
TitleBackdropLoader* MENU_GetBackdropLoader();
TitleBackdropLoader* TITLE_GetEngineLoader();

enum TitleSwitchState : int32_t {
    TITLESWITCH_IDLE = 0,
    TITLESWITCH_FADING_OUT = 1,
    TITLESWITCH_LOADING = 2,
    TITLESWITCH_CHECKING = 3,
    TITLESWITCH_FADING_IN = 4,
};

// Chooses the backdrop for a saved chapter: 0 and 1 the first record whose
// unit name starts with "pu" (any case), 2 "gr", 3 "eg", 4 "lc"; a prefix no
// record has keeps the choice; any other chapter chooses record 0.
void MENU_SelectTitleBackdrop(int32_t chapter);
int32_t MENU_GetTitleBackdrop();
// When the chosen record is not the one shown, starts the switch to it;
// answers whether a switch started.
bool MENU_RequestBackdropSwitch();
bool MENU_IsBackdropSwitchIdle();
// One step a frame of the switch; the frame factor is 1 per 1/30 s.
void MENU_StepBackdropSwitch(float frameFactor);
// Only in the front end: with the chosen backdrop's unit (or the one
// before's, or record 0's) loaded, the front-end data is switched off, the
// unneeded objects released and the data switched on again.
void MENU_ReloadTitleBackdrop();

// The title component's state, for the loop and for tests.
struct TitleState {
    int32_t selected;
    const TitleBackdrop* current;
    const TitleBackdrop* requested;
    int32_t switchState;
    float fade;  // of the backdrop: 0 black, 1 shown
    const uint8_t* cameraData;
    bool skipSetUp;      // a re-entry keeps the loaded backdrop
    bool keepCountdown;  // the next entry leaves game variable 126 as it is
};
TitleState& TITLE_GetState();
// Back to the start: record 0 chosen, nothing shown, switch idle, fade 1.
void TITLE_Reset();

// The screen and music levels of the loop: the screen fades in while the
// front end runs and out after it, 4 steps of 128 a frame; the music
// follows its group's volume. The stream plays at the returned level.
struct TitleFader {
    float screenLevel = 1.0f;  // 0 to 128
    float musicLevel = 0.0f;   // 0 to 1
    // Answers the stream's level (0 to 32768).
    float Step(bool inFrontEnd, float frameFactor, float musicVolume, bool deviceLost);
    bool Left() const { return screenLevel <= 0.0f; }
};

struct MainLoopState;
// Main state 6: the title screen's loop with its backdrop behind the
// menus, until an action leaves the front end (and the screen has faded
// out) or the application must quit.
void MENU_TitleLoop(MainLoopState* loop);
