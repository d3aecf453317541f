#pragma once
#include <cstdint>

class InputDevice;

// An effect library as loaded: the file's bytes, checked at load. Effects
// are found through the directory's offsets, resolved at each use.
struct PadShockLibrary {
    const uint8_t* bytes;
    uint32_t size;
    uint32_t effectCount;
};

constexpr int32_t kPadShockSlots = 16;

// One playing effect of a pad.
struct PadShockSlot {
    uint32_t effectOffset;  // 0 when free
    const PadShockLibrary* library;
    uint8_t active;
    uint8_t playing;
    uint8_t released;  // a looping effect no longer loops
    float time;        // position in seconds
    float elapsed;
    float rate;
    float scale;
    int32_t priority;
    int32_t handle;
};

// The direct rumble and the effect slots of one pad: two timed levels,
// timers in seconds left.
struct PadShockPad {
    float directTimer1;
    float directTimer2;
    float directLevel1;
    float directLevel2;
    float savedTimer1, savedTimer2, savedLevel1, savedLevel2;
    PadShockSlot slots[kPadShockSlots];
    InputDevice* device;  // the input manager, set at each update
};

// Four pads; only pad 0 has a device.
constexpr int32_t kPadShockPadCount = 4;
extern PadShockPad g_padShockPads[kPadShockPadCount];

// Loads "padshocklib.tfb" from the data folder as the default library; a
// missing or damaged file leaves the game without effects, with a warning.
void PADSHOCK_Init();
void PADSHOCK_Shutdown();
// Checks a library file and makes a library of it (the bytes must stay
// alive); null, with a warning naming the fault, for a damaged file.
PadShockLibrary* PADSHOCK_LoadLibrary(const uint8_t* bytes, uint32_t size);
void PADSHOCK_FreeLibrary(PadShockLibrary* library);
// Puts a library in place of the loaded one (tests; null forgets it).
void PADSHOCK_UseLibrary(PadShockLibrary* library);

// The effect record's offset in the library, 0 when not found. Library
// null means the default.
uint32_t PADSHOCK_FindEffect(const PadShockLibrary* library, const char* name);
bool PADSHOCK_IsEffectLooping(const char* name, const PadShockLibrary* library);
// A new effect on the pad, active but not yet playing; its handle (odd), or
// 0 when the name is unknown or no slot can be taken.
int32_t PADSHOCK_Create(int32_t pad, const char* name, const PadShockLibrary* library);
void PADSHOCK_Start(int32_t handle);
// With release a looping effect plays on to its end; without, it stops now.
void PADSHOCK_Stop(int32_t handle, bool release);
void PADSHOCK_SetRate(int32_t handle, float rate);
void PADSHOCK_SetScale(int32_t handle, float scale);
bool PADSHOCK_IsPlaying(int32_t handle);
bool PADSHOCK_IsLooping(int32_t handle);
void PADSHOCK_StopAll(bool release);
void PADSHOCK_PauseAll();
void PADSHOCK_ResumeAll();

// The global switch of all force-feedback output; on at start.
void PADSHOCK_Enable();
void PADSHOCK_Disable();
bool PADSHOCK_IsEnabled();

// Direct rumble: durations in 1/4096 of a 1/30-s frame (122880 is one
// second), level 2 in 1/255; motor 1 runs at full level while on.
void PADSHOCK_SetDirectRumble(int32_t on, int32_t duration1, int32_t level2, int32_t duration2);
void PADSHOCK_SetDirectMotor1(int32_t on, int32_t duration1);
void PADSHOCK_SetDirectMotor2(int32_t level2, int32_t duration2);
// Around menus: suspending silences the direct rumble and keeps it; resuming
// brings it back with the time it had left.
void PADSHOCK_Suspend();
void PADSHOCK_Resume();

// Advances the effects by step seconds and sends the motor levels.
void PADSHOCK_Update(float step);
