#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "audio/effects/sound_data_format.h"

class SectionBuilder;

// The data kit's sound definitions: the lists of an object's sound
// information or of a sound marker, contact sounds with their curves, and
// sound markers with their triggers, laid out in a section with
// relocations.

struct KitLoopSound {
    std::vector<uint32_t> ids;
    int16_t range = 0;
    float pitchBase = 0.0f, pitchSpread = 0.0f;
    uint8_t volume = 127, volumeSpread = 0;
    float delayBase = 0.0f, delaySpread = 0.0f;
};

struct KitTriggeredSound {
    std::vector<uint32_t> ids;
    int16_t range = 0;
    float pitchBase = 0.0f, pitchSpread = 0.0f;
    uint8_t volume = 127, volumeSpread = 0;
    uint16_t startDelay = 0, startSpread = 0;
    uint16_t repeatDelay = 0, repeatSpread = 0;
    uint16_t stopDelay = 0, stopSpread = 0;
    uint16_t flags = 0;
};

struct KitPadshock {
    std::string name;
    int16_t range = 0;
    float pitchBase = 1.0f, pitchSpread = 0.0f;
    uint8_t volume = 127, volumeSpread = 0;
};

struct KitContactCurve {
    float inMin = 0.0f, inMax = 1.0f, outBase = 0.0f, outMax = 1.0f;
    uint32_t value = 0;   // 0 impact, 1 slide, 2 roll speed
    uint32_t output = 0;  // 0 volume, 1 pitch
    uint32_t flags = 0;   // kCurveSilenceBelow, kCurveSilenceAbove
};

struct KitContactSound {
    uint32_t soundId = 0;
    int16_t range = 0;
    uint8_t flags = 0;  // value mode in the low nibble, kContactKeepOneShots
    std::vector<KitContactCurve> curves;
};

struct KitSoundDefs {
    std::vector<KitLoopSound> loops;
    std::vector<KitTriggeredSound> triggered;
    std::vector<StreamCandidate> streams;
    std::vector<KitPadshock> padshocks;
    std::vector<KitContactSound> contacts;  // empty: no contact list
};

struct KitMarkerTrigger {
    float radius = 0.0f;
    uint8_t action = TRIGGER_START_LOOP;
    bool onLeaving = false;
    bool repeatable = false;
    int16_t loopKey = 0;
    int16_t triggeredKey = 0;
    uint8_t musicVariable = 0;
    uint8_t musicValue = 0;
};

struct KitSoundMarker {
    float position[3] = {0.0f, 0.0f, 0.0f};
    int32_t introId = 0;
    int32_t markerId = 0;
    KitSoundDefs defs;
    std::vector<KitMarkerTrigger> triggers;
};

// Fills the definition set at `at` (already reserved) and lays its lists
// out behind.
void SOUNDKIT_PutDefs(SectionBuilder& b, uint32_t at, const KitSoundDefs& defs);
// A definition set of its own; its offset.
uint32_t SOUNDKIT_Defs(SectionBuilder& b, const KitSoundDefs& defs);
// The layout function of an object's sound information (ObjectDesc).
std::function<uint32_t(SectionBuilder&)> SOUNDKIT_ObjectSoundInfo(const KitSoundDefs& defs);
// Fills the marker record at `at` (already reserved, zero) but its position.
void SOUNDKIT_PutMarker(SectionBuilder& b, uint32_t at, const KitSoundMarker& marker);
// A stream candidate record.
StreamCandidate SOUNDKIT_Candidate(const std::string& name, int16_t weight, int16_t chance, int16_t radius,
                                   int16_t volume);
