#pragma once
#include <cstddef>
#include <cstdint>

#include "objects/physical_objects.h"
#include "objects/physob_services.h"

// Switches (family 17): the player uses a lever from its front or its back;
// it plays a use animation chosen by side and state, then rests in its on or
// off animation. The use does not change the state: level code answers the
// finished use (queries 127 and 129) by setting it (message 0x800055).

struct LeverData {
    PhysObData head;
    uint8_t restAnim[2];     // 8: off, on
    uint8_t useBehind[2];    // 10: off to on, on to off, the player behind
    uint8_t spare12[2];
    uint8_t valueBehind[2];  // 14: query 146 (off, on)
    uint8_t spare16[2];
    uint8_t useFront[2];     // 18
    uint8_t spare20[2];
    uint8_t valueFront[2];   // 22
    uint8_t spare24[12];
    uint8_t interaction[4];  // 36: query 72 answers its address
};
static_assert(sizeof(LeverData) == 40);
static_assert(offsetof(LeverData, useFront) == 18);
static_assert(offsetof(LeverData, valueFront) == 22);
static_assert(offsetof(LeverData, interaction) == 36);

enum LeverUse : int16_t { LEVER_IDLE, LEVER_TURNING_ON, LEVER_TURNING_OFF };

constexpr int16_t kFamilyLever = 17;
constexpr uint32_t kMessageUseSwitch = 0x800054;
constexpr uint32_t kMessageSetSwitch = 0x800055;

void PHYSOB_LeverInit(Instance* instance, GameTracker* tracker);
void PHYSOB_LeverProcess(Instance* instance, GameTracker* tracker);
uint64_t PHYSOB_LeverQuery(Instance* instance, uint32_t code);
MessagePair* PHYSOB_LeverState(Instance* instance, MessagePair* message);
// When the value changes: stores it and plays its resting animation once.
void PHYSOB_SetSwitchOn(Instance* instance, bool on);
// Intro kind 2: the model settings, then on when the payload's pointer at
// +24 is set.
void PHYSOB_ApplyIntroSwitch(Instance* instance, void* data);
// Whether the player stands on the side the segment-0 y axis points to.
bool PHYSOB_IsPlayerInFront(const Instance* instance);
