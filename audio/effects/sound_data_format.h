#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/ptr32.h"

struct Instance;
struct InstanceSoundData;

// The sound definitions that objects and sound markers carry in their loaded
// data, the unit's sound-marker records, and the contact-sound definitions.
// Readers take these records as the unit and object checks left them
// (SOUND_CheckDefinitions and its twins): counts and pointers inside the file.

// List A: a sound that plays at its owner while armed, one of its ids at
// random.
struct LoopSoundDef {
    uint8_t reserved;
    uint8_t idCount;
    int16_t range;
    float pitchBase;
    float pitchSpread;
    uint8_t volume;
    uint8_t volumeSpread;
    uint8_t spare14[2];
    float delayBase;  // seconds
    float delaySpread;
    Ptr32<uint32_t> ids;
};
static_assert(sizeof(LoopSoundDef) == 28);
static_assert(offsetof(LoopSoundDef, ids) == 24);

// Triggered sound flags.
constexpr uint16_t kTriggeredWhileFlagClear = 0x1;  // only while the instance's flag 0x2 is clear
constexpr uint16_t kTriggeredWhileFlagSet = 0x2;    // only while it is set
constexpr uint16_t kTriggeredStartIdle = 0x4;
constexpr uint16_t kTriggeredRandomiseOnce = 0x20;
constexpr uint16_t kTriggeredSilentWhileHidden = 0x40;
constexpr uint16_t kTriggeredOnlyWhileActive = 0x80;

// List B: a sound started after a delay, repeated and stopped by timers in
// frames (each a base and a spread).
struct TriggeredSoundDef {
    uint16_t idCount;
    int16_t range;
    float pitchBase;
    float pitchSpread;
    uint8_t volume;
    uint8_t volumeSpread;
    uint16_t startDelay, startSpread;    // 14
    uint16_t repeatDelay, repeatSpread;  // 18
    uint16_t stopDelay, stopSpread;      // 22
    uint16_t flags;                      // 26
    Ptr32<uint32_t> ids;                 // 28
};
static_assert(sizeof(TriggeredSoundDef) == 32);
static_assert(offsetof(TriggeredSoundDef, startDelay) == 14);
static_assert(offsetof(TriggeredSoundDef, flags) == 26);

// List C: a force-feedback effect of the library, by name, fading with the
// distance to the listener.
constexpr uint32_t kPadshockNameSize = 20;
struct PadshockDef {
    float pitchBase;
    float pitchSpread;
    int16_t range;
    uint8_t volume;
    uint8_t volumeSpread;
    char name[kPadshockNameSize];  // ends with 0 or fills the field
};
static_assert(sizeof(PadshockDef) == 32);

// A stream an animation may pick (the definition set's third list, which
// gets no entries of its own): weight, chance in percent, radius and volume,
// four music variables that must all be set (0: no condition), and the
// stream's name.
struct StreamCandidate {
    int16_t weight;
    int16_t chance;
    int16_t radius;
    int16_t volume;
    uint8_t conditions[4];
    char name[116];
};
static_assert(sizeof(StreamCandidate) == 128);

struct ContactDefList;

// An object's sound information, or the definitions of a sound marker: the
// four lists, and the contact-sound definitions of the object's bodies.
struct InstanceSoundDefs {
    int32_t loopCount;
    Ptr32<LoopSoundDef> loops;  // list A
    int32_t triggeredCount;
    Ptr32<TriggeredSoundDef> triggered;  // list B
    int32_t streamCount;
    Ptr32<StreamCandidate> streams;
    int32_t padshockCount;
    Ptr32<PadshockDef> padshocks;  // list C
    Ptr32<ContactDefList> contacts;  // null: the object's bodies make no contact sounds
};
static_assert(sizeof(InstanceSoundDefs) == 36);
static_assert(offsetof(InstanceSoundDefs, padshocks) == 28);

// A trigger of a sound marker: a sphere of the radius around the marker,
// tested against the player.
constexpr uint16_t kTriggerActionMask = 0xFF;
constexpr uint16_t kTriggerInside = 0x100;
constexpr uint16_t kTriggerOnLeaving = 0x4000;   // else on entering
constexpr uint16_t kTriggerRepeatable = 0x8000;  // also tested when the unit links

enum SoundTriggerAction : uint8_t {
    TRIGGER_START_LOOP = 0,
    TRIGGER_STOP_LOOP = 1,
    TRIGGER_ARM_TRIGGERED = 2,
    TRIGGER_STOP_TRIGGERED = 3,
    TRIGGER_SET_MUSIC = 4,
    TRIGGER_ADD_MUSIC = 5,
    TRIGGER_SUBTRACT_MUSIC = 6,
};

struct SoundMarkerTrigger {
    float radius;
    int32_t fireCount;
    Ptr32<Instance> tested;  // the player, set by the marker's update
    uint16_t flags;
    int16_t loopKey;       // list A entry
    int16_t triggeredKey;  // list B entry
    uint8_t musicVariable;
    uint8_t musicValue;
};
static_assert(sizeof(SoundMarkerTrigger) == 20);

// A sound marker of a unit (260 bytes as stored). Its sound data is made
// when the unit links and freed when it is dumped; the disabled byte is
// level code's (slots 337 and 338).
struct UnitSoundMarker {
    float position[3];
    uint8_t spare12[4];
    Ptr32<InstanceSoundData> soundData;  // 16
    int32_t introId;                     // 20: not 0: the marker stands for that intro
    InstanceSoundDefs defs;              // 24
    Ptr32<Ptr32<SoundMarkerTrigger>> triggers;  // 60: ends with null; null: none
    int32_t markerId;                           // 64
    uint8_t disabled;                           // 68
    uint8_t spare69[191];
};
static_assert(sizeof(UnitSoundMarker) == 260);
static_assert(offsetof(UnitSoundMarker, soundData) == 16);
static_assert(offsetof(UnitSoundMarker, defs) == 24);
static_assert(offsetof(UnitSoundMarker, triggers) == 60);

// Contact sounds: curves from a contact's speeds to a sound's volume and
// pitch.
constexpr uint32_t kCurveValueMask = 0xF;      // 0 impact speed, 1 slide speed, 2 roll speed, 3-4 the spares
constexpr uint32_t kCurveNoCategory = 0x8;     // a curve of this value does not name the category
constexpr uint32_t kCurveOutputShift = 4;      // 0 volume, 1 pitch
constexpr uint32_t kCurveSilenceBelow = 0x1;   // flags
constexpr uint32_t kCurveSilenceAbove = 0x2;

struct ContactCurve {
    float inMin;
    float inMax;
    float outBase;
    float outMax;
    float slope;  // computed when its definition is first used
    uint32_t info;
    uint32_t flags;
};
static_assert(sizeof(ContactCurve) == 28);

constexpr uint8_t kContactValueModeMask = 0xF;  // 0 the magnitude, 1 as is, 2 negated
constexpr uint8_t kContactKeepOneShots = 0x10;

struct ContactSoundDef {
    uint32_t soundId;
    int16_t range;
    uint8_t flags;
    uint8_t category;  // 0 until first used, then 1 impact, 2 slide, 3 roll
    int32_t curveCount;
    Ptr32<Ptr32<ContactCurve>> curves;
};
static_assert(sizeof(ContactSoundDef) == 16);

struct ContactDefList {
    int32_t count;
    Ptr32<Ptr32<ContactSoundDef>> defs;
};
static_assert(sizeof(ContactDefList) == 8);
