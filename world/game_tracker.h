#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/ptr32.h"

class CineSource;
struct DebugMenuStack;
struct Instance;
struct SaveOpRecord;
struct StreamUnit;
struct StreamUnitData;

// One fade channel, in percent: 0 invisible, 100 full. The rate is the change
// per frame unit of timeMult.
struct FadeChannel {
    float current;
    float target;
    float rate;
};
static_assert(sizeof(FadeChannel) == 12);

constexpr int kFadeChannelCount = 12;
constexpr int kInstanceSoundSlotSize = 152;

// playState values.
enum TrackerPlayState : uint8_t {
    PLAYSTATE_RUNNING = 0,
    PLAYSTATE_DEBUG_CAMERA = 4,
    PLAYSTATE_PAUSED = 6,
    PLAYSTATE_LEVEL_FINISHED = 10,
};

// The one record of global game state. Level event-code modules are compiled
// apart from the engine and reach these fields by position, so the layout is
// a binary interface: every field keeps its offset, width and signedness, and
// the spare bytes, which the engine never touches, keep their sizes because
// modules may use them.
struct GameTracker {
    Ptr32<DebugMenuStack> menuStack;
    Ptr32<SaveOpRecord> saveOpRecord;
    Ptr32<StreamUnit> loadingUnit;
    Ptr32<Instance> playerInstance;  // null outside play
    Ptr32<uint8_t> scratchBuffer;    // 49152 bytes, allocated at engine start
    uint32_t debugFlags;             // 0x20000 no vibration, 0x40000 set at level start,
                                     // 0x100000 enemy AI and heads-up texts off, 0x800000 hints off
    uint32_t debugFlags2;            // 0x800000 player pre-update and level event code off
    uint32_t debugFlags3;            // 0x1 no enemy attacks, 0x8 no enemy health, 0x100 draw enemy
                                     // combat, 0x8000 overlays and heads-up hidden, 0x80000 draw attacks
    uint32_t debugFlags4;            // 0x4 fixed 33 ms frames under variable frame time
    FadeChannel fadeChannels[kFadeChannelCount];
    uint32_t drawCount;  // also the frame stamp of the stream units
    uint32_t frameCount;
    uint32_t timeTicks;  // 1/4096-frame units, kept to 31 bits
    uint32_t gameFlags;
    uint32_t gameFlags2;
    Ptr32<StreamUnitData> drawUnitData;
    char unitName[20];  // lower case; after a level-change request, the unit to load next
    int8_t exitRequest;
    uint8_t exitPending;
    int8_t loadingMode;
    uint8_t playState;  // TrackerPlayState
    uint8_t debugMenuMode;
    uint8_t pauseHold;
    int16_t pendingScreen;  // 0 = none
    int32_t currentUnitId;
    uint8_t spare236;
    uint8_t playerBusy;
    uint8_t spare238;
    uint8_t waveActive;
    int32_t variableFrameTime;
    uint8_t spare244[4];
    int32_t gameTimeMs;  // saved with the game
    int32_t activeTimeMs;
    int32_t frameTimeMs;
    float timeMultFixed;  // timeMult x 4096
    int32_t timeMultFixedInt;
    uint32_t frameStartUs;  // low 32 bits of the clock
    uint32_t frameTimeUs;   // averaged, at most 100000
    uint8_t spare276[8];
    int32_t drawListCount;
    int32_t wholeTickPassed;
    int32_t tickRemainder;  // 1/4096-frame units
    float timeMult;         // 1.0 = one frame of 1/30 s
    float baseTimeMult;
    float realTimeMult;  // with ease and time scale, without gameSpeed
    float timeMultCopy;
    float timeFraction;
    float easeMult;      // 1.0 when no ramp runs
    int32_t speedTicks;  // 4096 = 1.0
    float easeTarget;    // 0 = no ramp
    float easeShape;
    float easeDuration;  // frame units
    float easeRemaining;
    int32_t frameRateMode;  // 1 30 Hz, 2 20 Hz, 3 60 Hz
    uint8_t aiBusy;
    uint8_t spare345[2];
    uint8_t levelMenuFlag;
    uint8_t spare348[4];
    uint16_t aiCounters[3];
    uint8_t spare358[2];
    uint16_t objectCounter;
    uint8_t spare362[2];
    float aiMinValue;
    // The two sound-stream slots of instances; their layout is the slot
    // record's own.
    uint8_t instanceSounds[2][kInstanceSoundSlotSize];
    uint8_t spare672[388];
    int32_t frontEndValue;
    uint8_t spare1064[4];
    Ptr32<CineSource> cinePlayback;  // the current cinematic source
    int32_t playerObjectId;
    int32_t playerCharacterId;  // 0 = choose again at the next level start
    int32_t characterSwitchId;
    int32_t unitEffectValue;
    float gameSpeed;
    float timeScale;
    float timeScaleTarget;
    float timeScaleRate;  // per frame unit
    uint8_t timeScaleSound;
    uint8_t spare1105[7];
    uint8_t debugOverlayByte;
    uint8_t spare1113[3];
    int32_t resetMarker;
    uint8_t spare1120[4];
    char cineName[64];
    uint8_t cineJump;
    uint8_t spare1189[3];
    int32_t chapterMenuValue;
    uint8_t cineJumpStarted;
    uint8_t cineJumpSound;
    uint8_t spare1198[10];
    uint64_t playTimeUs;  // saved as whole seconds
    uint8_t frontEndSaveByte;
    // The record level code knows ends here, at byte 1217. What follows lies
    // in the padding to the 8-byte alignment of playTimeUs, where no module
    // reaches.
    uint8_t textOff;  // while not 0, printed text is not queued
    uint8_t skipBlock;  // while not 0, a running cinematic may not be skipped
    uint8_t nearEffects;  // while not 0, instances not drawn this frame still emit within 15000 units
    // The player's: bit 0x2 keeps her health at 1; the probe bytes set
    // around probes (her own, and a second kind) choose the probes' masks;
    // her mode byte (1: no ledge search below her).
    uint8_t playerFlags;
    uint8_t playerProbeByte;
    uint8_t secondProbeByte;
    uint8_t playerMode;
};

static_assert(offsetof(GameTracker, menuStack) == 0);
static_assert(offsetof(GameTracker, saveOpRecord) == 4);
static_assert(offsetof(GameTracker, loadingUnit) == 8);
static_assert(offsetof(GameTracker, playerInstance) == 12);
static_assert(offsetof(GameTracker, scratchBuffer) == 16);
static_assert(offsetof(GameTracker, debugFlags) == 20);
static_assert(offsetof(GameTracker, debugFlags2) == 24);
static_assert(offsetof(GameTracker, debugFlags3) == 28);
static_assert(offsetof(GameTracker, debugFlags4) == 32);
static_assert(offsetof(GameTracker, fadeChannels) == 36);
static_assert(offsetof(GameTracker, drawCount) == 180);
static_assert(offsetof(GameTracker, frameCount) == 184);
static_assert(offsetof(GameTracker, timeTicks) == 188);
static_assert(offsetof(GameTracker, gameFlags) == 192);
static_assert(offsetof(GameTracker, gameFlags2) == 196);
static_assert(offsetof(GameTracker, drawUnitData) == 200);
static_assert(offsetof(GameTracker, unitName) == 204);
static_assert(offsetof(GameTracker, exitRequest) == 224);
static_assert(offsetof(GameTracker, exitPending) == 225);
static_assert(offsetof(GameTracker, loadingMode) == 226);
static_assert(offsetof(GameTracker, playState) == 227);
static_assert(offsetof(GameTracker, debugMenuMode) == 228);
static_assert(offsetof(GameTracker, pauseHold) == 229);
static_assert(offsetof(GameTracker, pendingScreen) == 230);
static_assert(offsetof(GameTracker, currentUnitId) == 232);
static_assert(offsetof(GameTracker, spare236) == 236);
static_assert(offsetof(GameTracker, playerBusy) == 237);
static_assert(offsetof(GameTracker, spare238) == 238);
static_assert(offsetof(GameTracker, waveActive) == 239);
static_assert(offsetof(GameTracker, variableFrameTime) == 240);
static_assert(offsetof(GameTracker, spare244) == 244);
static_assert(offsetof(GameTracker, gameTimeMs) == 248);
static_assert(offsetof(GameTracker, activeTimeMs) == 252);
static_assert(offsetof(GameTracker, frameTimeMs) == 256);
static_assert(offsetof(GameTracker, timeMultFixed) == 260);
static_assert(offsetof(GameTracker, timeMultFixedInt) == 264);
static_assert(offsetof(GameTracker, frameStartUs) == 268);
static_assert(offsetof(GameTracker, frameTimeUs) == 272);
static_assert(offsetof(GameTracker, spare276) == 276);
static_assert(offsetof(GameTracker, drawListCount) == 284);
static_assert(offsetof(GameTracker, wholeTickPassed) == 288);
static_assert(offsetof(GameTracker, tickRemainder) == 292);
static_assert(offsetof(GameTracker, timeMult) == 296);
static_assert(offsetof(GameTracker, baseTimeMult) == 300);
static_assert(offsetof(GameTracker, realTimeMult) == 304);
static_assert(offsetof(GameTracker, timeMultCopy) == 308);
static_assert(offsetof(GameTracker, timeFraction) == 312);
static_assert(offsetof(GameTracker, easeMult) == 316);
static_assert(offsetof(GameTracker, speedTicks) == 320);
static_assert(offsetof(GameTracker, easeTarget) == 324);
static_assert(offsetof(GameTracker, easeShape) == 328);
static_assert(offsetof(GameTracker, easeDuration) == 332);
static_assert(offsetof(GameTracker, easeRemaining) == 336);
static_assert(offsetof(GameTracker, frameRateMode) == 340);
static_assert(offsetof(GameTracker, aiBusy) == 344);
static_assert(offsetof(GameTracker, spare345) == 345);
static_assert(offsetof(GameTracker, levelMenuFlag) == 347);
static_assert(offsetof(GameTracker, spare348) == 348);
static_assert(offsetof(GameTracker, aiCounters) == 352);
static_assert(offsetof(GameTracker, spare358) == 358);
static_assert(offsetof(GameTracker, objectCounter) == 360);
static_assert(offsetof(GameTracker, spare362) == 362);
static_assert(offsetof(GameTracker, aiMinValue) == 364);
static_assert(offsetof(GameTracker, instanceSounds) == 368);
static_assert(offsetof(GameTracker, spare672) == 672);
static_assert(offsetof(GameTracker, frontEndValue) == 1060);
static_assert(offsetof(GameTracker, spare1064) == 1064);
static_assert(offsetof(GameTracker, cinePlayback) == 1068);
static_assert(offsetof(GameTracker, playerObjectId) == 1072);
static_assert(offsetof(GameTracker, playerCharacterId) == 1076);
static_assert(offsetof(GameTracker, characterSwitchId) == 1080);
static_assert(offsetof(GameTracker, unitEffectValue) == 1084);
static_assert(offsetof(GameTracker, gameSpeed) == 1088);
static_assert(offsetof(GameTracker, timeScale) == 1092);
static_assert(offsetof(GameTracker, timeScaleTarget) == 1096);
static_assert(offsetof(GameTracker, timeScaleRate) == 1100);
static_assert(offsetof(GameTracker, timeScaleSound) == 1104);
static_assert(offsetof(GameTracker, spare1105) == 1105);
static_assert(offsetof(GameTracker, debugOverlayByte) == 1112);
static_assert(offsetof(GameTracker, spare1113) == 1113);
static_assert(offsetof(GameTracker, resetMarker) == 1116);
static_assert(offsetof(GameTracker, spare1120) == 1120);
static_assert(offsetof(GameTracker, cineName) == 1124);
static_assert(offsetof(GameTracker, cineJump) == 1188);
static_assert(offsetof(GameTracker, spare1189) == 1189);
static_assert(offsetof(GameTracker, chapterMenuValue) == 1192);
static_assert(offsetof(GameTracker, cineJumpStarted) == 1196);
static_assert(offsetof(GameTracker, cineJumpSound) == 1197);
static_assert(offsetof(GameTracker, spare1198) == 1198);
static_assert(offsetof(GameTracker, playTimeUs) == 1208);
static_assert(offsetof(GameTracker, frontEndSaveByte) == 1216);
static_assert(offsetof(GameTracker, textOff) == 1217);
static_assert(offsetof(GameTracker, skipBlock) == 1218);
static_assert(offsetof(GameTracker, nearEffects) == 1219);
static_assert(offsetof(GameTracker, playerMode) == 1223);
static_assert(sizeof(GameTracker) == 1224);
static_assert(alignof(GameTracker) == 8);

// The one tracker, in static storage and zero at load. The main loop hands
// its address to the frame, the handlers and every unit's event code.
extern GameTracker g_gameTracker;
