#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "audio/dialogue/dialogue_format.h"
#include "tools/resources/resource_writer.h"

class SectionBuilder;

// The data kit's dialogue records: a speaker's record with its topics and
// phrases, laid out in a plain-data section and joined by relocations.

struct DialoguePhraseDesc {
    std::string stream;
    uint8_t flags = 0;
    uint8_t speakerGesture = kDialogueNone;
    uint8_t playerGesture = kDialogueNone;
};

struct DialogueTopicDesc {
    std::vector<DialoguePhraseDesc> phrases;
    uint16_t flags = 0;
    uint16_t condition = 0;
    uint8_t priority = 0;
    int32_t greeting = -1;  // index into DialogueDesc::extra, -1 none
    int32_t leaving = -1;
};

struct DialogueDesc {
    float hearingRange = 1000.0f;
    float talkingRange = 300.0f;
    uint8_t flags = 0;
    uint8_t headSegment = kDialogueNone;
    uint8_t headBlendFrames = 0;
    // The head controller's mode word; the turn blends whatever it holds.
    uint16_t headMode = 0;
    std::vector<DialogueTopicDesc> topics;
    std::vector<DialogueTopicDesc> extra;  // greetings and leaving topics
};

// Writes the record and everything it points at into the builder's section
// (section 0 of its file); returns the record's offset.
uint32_t AUDIOKIT_WriteDialogue(SectionBuilder* builder, const DialogueDesc& desc);
// A section holding one record at offset 0.
ResourceSection AUDIOKIT_DialogueSection(const DialogueDesc& desc);
