#pragma once
#include <cstddef>
#include <cstdint>

#include "objects/interaction_record.h"
#include "objects/physical_objects.h"
#include "objects/physob_services.h"

// Checkpoints (family 5): activated, one records itself as the player's
// restart point (her query-87 record: the unit's name, 20 bytes, then the
// intro id), tells the checkpoint her record named before to switch off,
// applies its intro's sound environment and snapshots the game for saving.
// Types other than 11 and 12 are plain activatable props.
struct CheckpointData {
    PhysObData head;
    int16_t type;          // 8: 11 and 12 are player checkpoints
    uint8_t spare10[2];
    int16_t number;        // 12: query 88
    uint8_t spare14[2];
    uint8_t inactiveAnim;  // 16
    uint8_t activateAnim;  // 17
    uint8_t activeAnim;    // 18: after the activation animation
    uint8_t matrixSegment;  // 19: query 13
};
static_assert(sizeof(CheckpointData) == 20);
static_assert(offsetof(CheckpointData, number) == 12);
static_assert(offsetof(CheckpointData, inactiveAnim) == 16);

// What query 87 of the player answers the address of.
struct PlayerRestartRecord {
    char unit[20];
    int32_t introId;
};
static_assert(sizeof(PlayerRestartRecord) == 24);

constexpr int16_t kFamilyCheckpoint = 5;
constexpr uint32_t kCheckpointActive = 0x4000000;

void PHYSOB_CheckpointInit(Instance* instance, GameTracker* tracker);
void PHYSOB_CheckpointProcess(Instance* instance, GameTracker* tracker);
uint64_t PHYSOB_CheckpointQuery(Instance* instance, uint32_t code);
MessagePair* PHYSOB_CheckpointState(Instance* instance, MessagePair* message);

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
    InteractionRecord interaction;  // 36: query 72 answers its address
};
static_assert(sizeof(LeverData) == 64);
static_assert(offsetof(LeverData, useFront) == 18);
static_assert(offsetof(LeverData, valueFront) == 22);
static_assert(offsetof(LeverData, interaction) == 36);

enum LeverUse : int16_t { LEVER_IDLE, LEVER_TURNING_ON, LEVER_TURNING_OFF };

constexpr int16_t kFamilyLever = 17;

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
