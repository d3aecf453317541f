#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/ptr32.h"

// A speaker's dialogue record as it lies in loaded (relocated) data: the
// record, its topics and their phrases, joined by 32-bit addresses. Only
// the fields the dialogue manager reads are named.

constexpr uint32_t kDialogueStreamNameBytes = 32;
constexpr uint8_t kDialogueNone = 255;  // no gesture, no head segment

// Record flags.
constexpr uint8_t kDialogueTalksAtOnce = 0x40;
constexpr uint8_t kDialogueKeepsTalking = 0x80;  // talking survives a stop
// Topic flags.
constexpr uint16_t kTopicOnce = 0x4;  // after its end the node stays finished
constexpr uint16_t kTopicRandom = 0x10;  // one phrase, drawn at random, per visit
constexpr uint16_t kTopicHandsOn = 0x2000;  // after the last phrase: chosen index handed on, topic cleared
constexpr uint16_t kTopicKeep = 0x4000;  // with kTopicHandsOn: the topic stays
// Phrase flags.
constexpr uint8_t kPhraseInHearing = 0x1;  // only while the speaker is within hearing range
constexpr uint8_t kPhraseTurnHead = 0x2;

struct DialoguePhrase {
    uint8_t flags;
    uint8_t unused1;
    uint8_t speakerGesture;  // animation row, kDialogueNone for none
    uint8_t playerGesture;
    char stream[kDialogueStreamNameBytes];  // a sound stream's name, ended by a zero byte
};
static_assert(sizeof(DialoguePhrase) == 36);
static_assert(offsetof(DialoguePhrase, stream) == 4);

struct DialogueTopic {
    uint16_t flags;
    uint16_t condition;  // a game flag; 0: none, never picked by its condition
    uint8_t priority;
    uint8_t unused5[3];
    int32_t phraseCount;
    Ptr32<DialogueTopic> greeting;  // or null
    Ptr32<DialogueTopic> leaving;   // or null
    Ptr32<Ptr32<DialoguePhrase>> phrases;  // phraseCount entries, each may be null
};
static_assert(sizeof(DialogueTopic) == 24);
static_assert(offsetof(DialogueTopic, phraseCount) == 8);

struct DialogueRecord {
    uint8_t unused0;
    uint8_t flags;
    uint8_t unused2[2];
    float hearingRange;
    float talkingRange;
    uint8_t headSegment;      // kDialogueNone for none
    uint8_t headBlendFrames;  // the head's turn blends over these frames
    uint16_t headMode;        // the head controller's mode word
    int32_t topicCount;
    Ptr32<Ptr32<DialogueTopic>> topics;  // topicCount entries, none null
};
static_assert(sizeof(DialogueRecord) == 24);
static_assert(offsetof(DialogueRecord, hearingRange) == 4);
static_assert(offsetof(DialogueRecord, headSegment) == 12);
static_assert(offsetof(DialogueRecord, topics) == 20);
