/*
 * Lays a dialogue out as records in a section builder and joins them with pointers. The speaker's
 * record is reserved first, then the extra topics, then the list of main topics. WriteTopic puts a
 * topic's phrases behind it and hands back its offset, which the lists and the greeting and
 * leaving links are then pointed at.
 */
#include "tools/audio/dialogue_writer.h"

#include <algorithm>
#include <cstring>

#include "tools/units/section_builder.h"

namespace {

uint32_t WriteTopic(SectionBuilder* b, const DialogueTopicDesc& t) {
    const uint32_t at = b->Reserve(sizeof(DialogueTopic), 4);
    b->PutHalf(at + offsetof(DialogueTopic, flags), t.flags);
    b->PutHalf(at + offsetof(DialogueTopic, condition), t.condition);
    b->PutByte(at + offsetof(DialogueTopic, priority), t.priority);
    b->PutWord(at + offsetof(DialogueTopic, phraseCount), uint32_t(t.phrases.size()));
    // Without phrases the count of 0 stands alone and the phrases field is not pointed anywhere.
    if (t.phrases.empty()) return at;
    const uint32_t list = b->Reserve(uint32_t(4 * t.phrases.size()), 4);
    b->Point(at + offsetof(DialogueTopic, phrases), list);
    for (size_t i = 0; i < t.phrases.size(); ++i) {
        const DialoguePhraseDesc& p = t.phrases[i];
        const uint32_t phrase = b->Reserve(sizeof(DialoguePhrase), 4);
        b->PutByte(phrase + offsetof(DialoguePhrase, flags), p.flags);
        b->PutByte(phrase + offsetof(DialoguePhrase, speakerGesture), p.speakerGesture);
        b->PutByte(phrase + offsetof(DialoguePhrase, playerGesture), p.playerGesture);
        // The copy stops one byte short of the field, so a longer name loses its tail and the last
        // byte is not written here.
        const size_t n = std::min(p.stream.size(), size_t(kDialogueStreamNameBytes - 1));
        memcpy(b->At(phrase + offsetof(DialoguePhrase, stream)), p.stream.data(), n);
        b->Point(list + 4 * uint32_t(i), phrase);
    }
    return at;
}

}  // namespace

uint32_t AUDIOKIT_WriteDialogue(SectionBuilder* b, const DialogueDesc& d) {
    const uint32_t record = b->Reserve(sizeof(DialogueRecord), 4);
    b->PutByte(record + offsetof(DialogueRecord, flags), d.flags);
    b->PutFloat(record + offsetof(DialogueRecord, hearingRange), d.hearingRange);
    b->PutFloat(record + offsetof(DialogueRecord, talkingRange), d.talkingRange);
    b->PutByte(record + offsetof(DialogueRecord, headSegment), d.headSegment);
    b->PutByte(record + offsetof(DialogueRecord, headBlendFrames), d.headBlendFrames);
    b->PutHalf(record + offsetof(DialogueRecord, headMode), d.headMode);
    b->PutWord(record + offsetof(DialogueRecord, topicCount), uint32_t(d.topics.size()));
    std::vector<uint32_t> extra;
    // Extras go in before the main topics so that their offsets are known when greeting and
    // leaving are linked. Their own greeting and leaving are not followed.
    for (const DialogueTopicDesc& t : d.extra) extra.push_back(WriteTopic(b, t));
    if (d.topics.empty()) return record;
    const uint32_t list = b->Reserve(uint32_t(4 * d.topics.size()), 4);
    b->Point(record + offsetof(DialogueRecord, topics), list);
    for (size_t i = 0; i < d.topics.size(); ++i) {
        const DialogueTopicDesc& t = d.topics[i];
        const uint32_t topic = WriteTopic(b, t);
        b->Point(list + 4 * uint32_t(i), topic);
        // An index past the end of extra throws std::out_of_range. Topics naming the same index
        // share one record.
        if (t.greeting >= 0) b->Point(topic + offsetof(DialogueTopic, greeting), extra.at(size_t(t.greeting)));
        if (t.leaving >= 0) b->Point(topic + offsetof(DialogueTopic, leaving), extra.at(size_t(t.leaving)));
    }
    return record;
}

ResourceSection AUDIOKIT_DialogueSection(const DialogueDesc& desc) {
    SectionBuilder b;
    AUDIOKIT_WriteDialogue(&b, desc);
    return b.Finish();
}
