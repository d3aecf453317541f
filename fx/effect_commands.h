#pragma once
#include <cstdint>

struct Camera;
struct EffectPrimitive;
struct Instance;
struct ObjectData;
struct ObjectModel;

// The small record through which objects, animation events, cinematics,
// the player's code and level code start, end and change effects: a type
// and three parameter bytes. Types 5, 12, 34 and 37 read bytes 2 and 3 as
// one little-endian 16-bit row instead of paramB and paramC.
struct EffectCommand {
    uint8_t type;
    uint8_t paramA;
    uint8_t paramB;
    uint8_t paramC;

    uint16_t Row() const { return uint16_t(paramB | paramC << 8); }
};
static_assert(sizeof(EffectCommand) == 4);

// Level code's eight-byte form of a command.
struct ScriptEffectCommand {
    uint16_t type;
    uint16_t rowOrA;  // the row of the row types, else paramA in its low byte
    uint8_t b;        // paramA of the row types, else paramB
    uint8_t unused5;
    uint8_t c;  // paramC of the other types
    uint8_t unused7;
};
static_assert(sizeof(ScriptEffectCommand) == 8);

// No segment override.
constexpr int32_t kNoSegmentOverride = 255;

// The colours of the glow commands (types 2 and 3) by colour number 1 to 5;
// any other number takes entry 0.
constexpr uint32_t kEffectCommandColours[6] = {0x801010c8u, 0x8010c810u, 0x80c81010u,
                                               0x801800a0u, 0x800093e4u, 0x80a01010u};
uint32_t FX_EffectCommandColour(int32_t number);

// Runs one command for the instance with rows from the object's effect data
// (normally the instance's own object). attachTo, when set, owns what is
// started in place of the instance; birth is set while an object's birth
// commands run (rows without their birth bit are not started, camera shakes
// and the thunder reset are skipped); segmentOverride replaces the
// command's segment byte (kNoSegmentOverride: none). Answers the primitive
// started, or null.
EffectPrimitive* FX_RunEffectCommand(Instance* instance, const ObjectData* object, const EffectCommand* command,
                                     Instance* attachTo, int32_t birth, int32_t segmentOverride);
// With the instance's own object and no override.
EffectPrimitive* FX_RunInstanceEffectCommand(Instance* instance, const EffectCommand* command, Instance* attachTo,
                                             int32_t birth);
void FX_ConvertScriptCommand(const ScriptEffectCommand* script, EffectCommand* command);

// The instance that selector picks for the end and kill commands: 1 the
// first attached instance, 2 the one query 84 names, 3 the second attached
// one; anything else the instance itself. Null when there is none.
Instance* FX_SelectCommandTarget(Instance* instance, int32_t selector);

// Forwards to the port's screen fade (camera settings use it).
void FX_StartFade(int32_t percent, int32_t frames, int32_t third);

// The screen splash that command 33 stirs and the full-screen effects read.
struct ScreenSplashState {
    int32_t mode;
    int32_t level;
    uint32_t stampMs;
};
extern ScreenSplashState g_screenSplash;
// Milliseconds of the splash stamps; tests put a clock of their own.
using EffectCommandClock = uint32_t (*)();
void FX_SetEffectCommandClock(EffectCommandClock clock);
uint32_t FX_EffectCommandNowMs();

// What the commands call, one entry per starter or service. The game keeps
// the real ones; tests put recording fakes in their place.
struct EffectCommandCalls {
    EffectPrimitive* (*startGlow)(Instance*, int32_t segment, const uint32_t* colours, int32_t count,
                                  int32_t colourFrames, int32_t width, int32_t height);
    EffectPrimitive* (*startGlowChain)(Instance*, int32_t segment, int32_t segmentCount, const uint32_t* colours,
                                       int32_t count, int32_t colourFrames, int32_t width);
    EffectPrimitive* (*startObjectEffect)(Instance*, ObjectData*, int32_t row, int32_t segment, int32_t lifetime,
                                          int32_t secondSegment, Instance* attachTo, bool birth);
    EffectPrimitive* (*startRibbon)(Instance*, ObjectData*, int32_t row, int32_t first, int32_t last,
                                    int32_t lifetime, int32_t length, bool conditional);
    EffectPrimitive* (*startObjectGlow)(Instance*, ObjectData*, int32_t row, int32_t segment, int32_t second,
                                        Instance* attachTo, bool birth);
    EffectPrimitive* (*startBeam)(Instance*, ObjectData*, int32_t row, int32_t endA, int32_t endB,
                                  int32_t lifetime, bool birth);
    EffectPrimitive* (*startRing)(Instance*, ObjectData*, int32_t row, int32_t segment, int32_t second,
                                  bool conditional);
    EffectPrimitive* (*startAmbienceLevel)(Instance*, ObjectData*, int32_t row, bool birth);
    EffectPrimitive* (*startLight)(Instance*, ObjectData*, int32_t row, int32_t segment, bool birth);
    EffectPrimitive* (*startMeshBurn)(Instance*, const ObjectData*, int32_t row);
    void (*setSnow)(int32_t percent);
    void (*setRain)(int32_t percent);
    void (*motor1)(int32_t on, int32_t duration);
    void (*motor2)(int32_t level, int32_t duration);
    void (*shakeWithRumble)(Camera*, int32_t frames, int32_t intensity);
    void (*startShake)(Camera*, int32_t frames, int32_t intensity);
    void (*screenFade)(int32_t percent, int32_t frames, int32_t hold);
    void (*endEffects)(Instance*, int32_t segment);
    void (*killEffects)(Instance*, int32_t segment);
    void (*setSecondFilterBit)(Instance*, int32_t bit, int32_t clear);
    void (*resetThunder)();
    void (*setInstanceFade)(Instance*, float fade, int32_t frames, int32_t useChild);
    void (*setInstanceFadeFromRow)(Instance*, const ObjectData*, int32_t row, int32_t useChild);
    Instance* (*spawnModelInstance)(Instance*, int32_t model, int32_t animation);
    void (*addSparklePoint)(Instance*, int32_t segment, int32_t trailType);
    int32_t (*setBurnVertex)(Instance*, const ObjectModel*, uint8_t* intensities, int32_t selector, int32_t value,
                             int32_t delta);
    void (*setSegmentVertexBytes)(Instance*, int32_t segment, int32_t value);
    void (*setAmbientSounds)(const ObjectData*, int32_t list, int32_t minimumSeconds, int32_t rangeSeconds);
    void (*killBoundEffects)(Instance*);
    void (*killByTag)(uint8_t tag);
    void (*stainPlayer)(int32_t selector, int32_t amount, int32_t passes);
    void (*soakPlayer)(int32_t fresh);
    void (*setInstanceTexture)(Instance*, const ObjectData*, int32_t index);
};
extern const EffectCommandCalls kEffectCommandCalls;
extern EffectCommandCalls g_effectCommandCalls;

// Level code's entry points: each converts its script command and runs it.
// The cinematic ones run only while a cinematic plays and mark what they
// start as the cinematic's.
void FX_ScriptInstanceEffect(Instance* instance, const ScriptEffectCommand* script, Instance* attachTo,
                             int32_t birth);
void FX_ScriptCinematicInstanceEffect(Instance* instance, const ScriptEffectCommand* script, Instance* attachTo,
                                      int32_t birth);
// On the player instance with the given object (the first argument is not
// used).
void FX_ScriptPlayerEffect(int32_t unused, ObjectData* object, const ScriptEffectCommand* script);
void FX_ScriptObjectEffect(Instance* instance, ObjectData* object, const ScriptEffectCommand* script);
void FX_ScriptCinematicObjectEffect(Instance* instance, ObjectData* object, const ScriptEffectCommand* script);
