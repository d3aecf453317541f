#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"
#include "objects/interaction_record.h"
#include "objects/physical_objects.h"

struct GameTracker;
struct Instance;
struct MessagePair;

// Family 2: an object without physics of its own that its user switches
// open and closed by animation (gates, hatches), or that steps round in
// quarter turns. A disabled one plays a locked animation instead; one with
// an auto-close time closes by itself, its warning animation timed to end
// before the deadline.
constexpr int16_t kFamilyAnimatedSwitch = 2;

struct SwitchData {
    PhysObData common;  // +7: bit 0x80 set by init: a restore replays the saved animation
    uint16_t kind;      // 7 steps its rotation, 9 turns in quarters, 4 and 5 start closed-posed
    uint8_t openAnim;   // 255 none
    uint8_t closeAnim;
    uint8_t lockedClosedAnim;  // 255 none
    uint8_t lockedOpenAnim;    // 255 none
    uint8_t unused14[4];
    uint8_t turnBackAnim;     // kind 9; 255 none
    uint8_t turnForwardAnim;  // kind 9; 255 none
    uint8_t unused20[8];
    int16_t autoCloseFrames;  // 0 none
    uint8_t unused30[19];
    uint8_t initialState;
    uint8_t restAnim;  // 255 becomes 0 at init
    uint8_t hitBits;   // bit 0 hits switch it, bit 1 query 191 answers 0
    uint8_t warningAnim;  // 255 none
    uint8_t unused53[3];
    InteractionRecord interaction;  // query 72 answers its address
};
static_assert(sizeof(SwitchData) == 84);
static_assert(offsetof(SwitchData, kind) == 8);
static_assert(offsetof(SwitchData, turnBackAnim) == 18);
static_assert(offsetof(SwitchData, autoCloseFrames) == 28);
static_assert(offsetof(SwitchData, initialState) == 49);
static_assert(offsetof(SwitchData, warningAnim) == 52);
static_assert(offsetof(SwitchData, interaction) == 56);

// State flags.
constexpr uint32_t kSwitchOpen = 0x1;
constexpr uint32_t kSwitchEnabled = 0x2;
constexpr uint32_t kSwitchOpening = 0x4;
constexpr uint32_t kSwitchClosing = 0x8;
// Header flags.
constexpr uint32_t kSwitchAnimating = 0x800;
constexpr uint32_t kSwitchAutoCloseArmed = 0x200;
constexpr uint32_t kSwitchHitsIgnored = 0x2000;

struct SwitchRecord {
    PhysObHeader header;
    uint32_t state;
    float angleStep;      // added to the rotation when a change completes
    uint32_t openedTime;  // game milliseconds; 0 none
    float targetZ;
    Vector stored;        // message 0x80002f
    int16_t autoCloseFrames;
    uint8_t quarter;      // 0 to 3
};

// The 32-byte saved record (query 23, message 0x100007).
struct SwitchSave {
    uint32_t flags;
    uint32_t state;
    float angleStep;
    float targetZ;
    float rotationZ;
    int16_t anim;
    int16_t time;
    int32_t playMode;
    int32_t quarter;
};
static_assert(sizeof(SwitchSave) == 32);

void PHYSOB_SwitchInit(Instance* instance, GameTracker* tracker);
void PHYSOB_SwitchUse(Instance* instance);
// open null: close.
void PHYSOB_SwitchSet(const void* open, Instance* instance);
void PHYSOB_SwitchTurn(int32_t kind, Instance* instance);
void PHYSOB_SwitchProcess(Instance* instance, GameTracker* tracker);
uint64_t PHYSOB_SwitchQuery(Instance* instance, uint32_t code);
MessagePair* PHYSOB_SwitchState(Instance* instance, MessagePair* message);
// Intro kind 10: the model settings, then the auto-close time (s16 at +24).
void PHYSOB_SwitchIntroData(Instance* instance, void* placement);
