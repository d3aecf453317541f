#pragma once
#include <cstddef>
#include <cstdint>

struct GameTracker;
struct Instance;
struct MessagePair;

// Flammable objects (object flag 0x400000): a nine-state fire that catches,
// burns its fuel, hurts what stands near, spreads to other flammable objects
// in reach, goes out or is doused, announcing each stage to the instance as
// a flame event (message 0x800092).

// 28 bytes inside a family's data block.
struct FlammableConfig {
    int16_t flags;  // kFlameLitAtStart, kFlameCatchesAny, kFlameCatchesStrong
    uint8_t spare2[2];
    float fuel;            // 4
    float burnRate;        // 8: fuel a second
    float spreadInterval;  // 12: seconds
    float lowThreshold;    // 16
    float damageRate;      // 20: a second, to what stands in reach
    float radius;          // 24
};
static_assert(sizeof(FlammableConfig) == 28);
static_assert(offsetof(FlammableConfig, radius) == 24);
class SectionBounds;
// The load check of a fire config named by an object's data (null passes):
// whole in the file, every number finite and not negative.
void PHYSOB_CheckFlammableConfig(const SectionBounds& bounds, const FlammableConfig* config);
constexpr int16_t kFlameLitAtStart = int16_t(0x8000);
constexpr int16_t kFlameCatchesAny = 0x4000;
constexpr int16_t kFlameCatchesStrong = 0x2000;  // only from fires with 0x2000 or 0x4000

enum FlameState : int32_t {
    FLAME_UNLIT = 0,
    FLAME_CATCHING = 1,  // fuel burns at half rate
    FLAME_BURNING = 2,
    FLAME_LOW = 3,
    FLAME_GOING_OUT = 4,
    FLAME_SMOULDERING = 5,
    FLAME_BURNT_OUT = 6,
    FLAME_DOUSED = 7,
    FLAME_FINISHED = 8,
};

struct FlammableState {
    int32_t state;
    int16_t flags;
    float fuel, burnRate, spreadInterval, lowThreshold, damageRate, radius;
    float burnTime, spreadTimer, fuelLeft, damageTimer;
};

// Messages and the flame events posted as 0x800092 {s16 n, 0, -1}.
constexpr uint32_t kFlammableCategory = 0x40;
constexpr int16_t kFlameEventStarts = 7;
constexpr int16_t kFlameEventLow = 8;
constexpr int16_t kFlameEventOut = 9;
constexpr int16_t kFlameEventStopped = 10;
constexpr int16_t kFlameEventDoused = 11;

// Made by PHYSOB_Init for objects with the flag; not while the instance is
// being removed, nor twice. Sets the object flag.
void PHYSOB_CreateFlammableState(Instance* instance);
// Frees the instance's state (the object's flag stays for its siblings).
void PHYSOB_FreeFlammableState(Instance* instance);
// Copies the config, fills the tank and lights the object at once when the
// config says so.
void PHYSOB_ConfigureFlammable(Instance* instance, const FlammableConfig* config);
// Once a frame from the instance pass.
void PHYSOB_UpdateFlammable(Instance* instance, GameTracker* tracker);
void PHYSOB_FlameEvent(Instance* instance, int32_t n);
// Null when handled. Without a state it handles nothing.
MessagePair* PHYSOB_FlammableMessage(Instance* instance, MessagePair* message);
// 0 without a state.
uint64_t PHYSOB_FlammableQuery(Instance* instance, uint32_t code);
// The save group of a state: 0 unlit or catching, 1 burning, 2 going out
// to burnt out, 3 doused or finished.
int32_t PHYSOB_FlameSaveGroup(int32_t state);
bool PHYSOB_IsFlameIdle(const Instance* instance);
bool PHYSOB_IsBurning(const Instance* instance);
float PHYSOB_ConsumeFuel(FlammableState* state, float seconds);
bool PHYSOB_IsFuelLow(const FlammableState* state);

// The flame actions.
void PHYSOB_FlameStart(Instance* instance);
void PHYSOB_FlameLow(Instance* instance);
void PHYSOB_FlameOut(Instance* instance);
void PHYSOB_FlameStop(Instance* instance);
void PHYSOB_FlameDoused(Instance* instance);
