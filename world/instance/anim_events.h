#pragma once
#include <cstdint>

struct AnimSection;
struct Instance;

// The events of animations as instances hear them (kinds 1: the animation
// ended; 6 and 7: typed frame events), and the payloads of typed events.
// The data word of a typed event: bits 0-3 its type (0 sound, 1 effect,
// 2 control, 3 random sound), 8-15 a sound variant (0: any), 16-23 a byte
// for effect commands, 24-31 the effect gate (0xFA: extra effects only).

struct SoundEventPayload {  // type 0 with its first byte set: a one-shot sound
    uint8_t oneShot;
    uint8_t spare1[3];
    int16_t soundType;
    int8_t baseVolume;
    int8_t volumeSpread;
    uint32_t soundId;
    float pitchBase;
    float pitchSpread;
    float thirdBase;
    float thirdSpread;
    uint32_t setting;
};
static_assert(sizeof(SoundEventPayload) == 32);

struct StreamEventPayload {  // type 0 with its first byte 0: a sound stream
    uint8_t zero;
    uint8_t start;  // 0 asks the instance's stream to stop
    int16_t key;
    int8_t candidates[8];  // -1: none
};
static_assert(sizeof(StreamEventPayload) == 12);

struct RandomSoundPayload {  // type 3: one of three sounds by weight
    int16_t soundType;
    int8_t weights[3];
    int8_t baseVolumes[3];
    int8_t volumeSpreads[3];
    uint8_t spare11;
    uint32_t soundIds[3];
    float pitchBases[3];
    float pitchSpreads[3];
    uint32_t setting;
};
static_assert(sizeof(RandomSoundPayload) == 52);

// Type 2: a signed 16-bit control type and its values (bytes 2 and 3,
// the short at 2, the words at 4 and 8).
constexpr uint32_t kControlPayloadSize = 12;

struct StreamCandidate;

// The candidate of the payload's list to play: weighted, each with its own
// chance; null when none passes.
const StreamCandidate* INSTANCE_PickStreamCandidate(Instance* instance, const StreamEventPayload* payload);
// Starts a picked stream for the instance, or asks its stream to stop.
void INSTANCE_AnimStreamEvent(Instance* instance, const StreamEventPayload* payload);
// Whether every condition of the candidate holds.
bool STREAMSLOT_ConditionsMet(const StreamCandidate* record);
