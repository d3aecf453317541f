// Animation events as instances hear them: kills, one-shot and random
// sounds with their variations, effects behind their gate, controls of
// music and sound lists, and sound streams picked from weighted candidates
// and played through the two instance stream slots.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>

#include "audio/playing_sounds.h"
#include "audio/sound_groups.h"
#include "audio/effects/instance_sounds.h"
#include "audio/effects/sound_data_format.h"
#include "audio/music_variables.h"
#include "audio/stream/multiplex_stream.h"
#include "core/util/random.h"
#include "fx/effects_switches.h"
#include "platform/pc/fatal_error.h"
#include "tests/audio/audio_test_kit.h"
#include "tests/audio/stream/stream_test_kit.h"
#include "tests/world/eventcode/slot_caller.h"
#include "tests/world/instance/instance_test_kit.h"
#include "world/eventcode/sound_stream_services.h"
#include "world/instance/anim_events.h"
#include "world/instance/instance_anim.h"
#include "world/instance/instance_passes.h"
#include "world/instance/lite_instance.h"
#include "world/instance/sound_stream_slots.h"

namespace {

using namespace instancetest;
using namespace worldtest;

// An event record as animation data holds it: a head word giving its length
// in words, then the payload from byte 8.
struct EventRecord {
    alignas(4) uint8_t bytes[64] = {};
    explicit EventRecord(uint32_t payloadBytes) {
        const uint32_t words = (payloadBytes + 8 + 3) / 4;
        bytes[1] = uint8_t(words << 4);
    }
    uint8_t* payload() { return bytes + 8; }
    template <class T>
    T* As() {
        return reinterpret_cast<T*>(payload());
    }
};

// The draws the shared seed will give, without using them up.
std::vector<int32_t> NextDraws(int n) {
    const uint32_t seed = g_randSeed;
    std::vector<int32_t> draws;
    for (int i = 0; i < n; ++i) draws.push_back(RAND_Next());
    g_randSeed = seed;
    return draws;
}

// A seed whose next draws satisfy the test.
void SeedWhere(const std::function<bool(const std::vector<int32_t>&)>& wanted, int n) {
    for (uint32_t seed = 1;; ++seed) {
        g_randSeed = seed;
        if (wanted(NextDraws(n))) return;
    }
}

// The sounds the events play: samples of one bank; 4242 and 77 choose by
// the variant (4242: 3 gives 4243, any other 4244; 77: 2 gives 78).
constexpr uint32_t kBank = 42;
constexpr uint32_t kSampleIds[] = {4201, 4243, 4244, 78, 100, 200, 300};

std::vector<ResourceSection> EventSounds() {
    std::vector<ResourceSection> sections = {
        AUDIOKIT_BankSection(kBank, 22050, AUDIOKIT_EncodeAdpcm(AUDIOKIT_Tone(440.0f, 640, 22050, 0.5f)), 0, 640)};
    for (uint32_t id : kSampleIds) sections.push_back(AUDIOKIT_RecordSection(id, AUDIOKIT_SampleRecord(kBank)));
    sections.push_back(AUDIOKIT_ChoiceSection(4242, SOUNDREC_KEYED, {{4243, 3}, {4244, 0}}));
    sections.push_back(AUDIOKIT_ChoiceSection(77, SOUNDREC_KEYED, {{78, 2}}));
    return sections;
}

class AnimEventTest : public InstanceTest {
public:
    AnimEventTest() {
        SOUND_ResetInstanceSlots();
        sounds.Load(EventSounds());
        LITE_InitPool();
        STREAMSLOT_Clear();
        SOUND_SetSfxVolume(128);
        object = *BareObject();
        object.soundInfo = &defs;  // sound definitions of its own, all lists empty
        instance = Bare(1, Vector(1.0f, 2.0f, 3.0f), &object);
    }
    ~AnimEventTest() override {
        SOUND_StopAllInstances(0);
        INSTANCE_FreeAttachedSounds(instance);
        FX_SetExtraEffects(false);
        for (int32_t i = 0; i < kSoundStreamSlots; ++i)
            if (STREAMSLOT_Get(i)->streamId) EVENT_DestroySoundStream(STREAMSLOT_Get(i)->streamId);
        STREAMSLOT_Clear();
    }
    void Fire(int32_t kind, uint32_t data, EventRecord& record, Instance* who = nullptr) {
        INSTANCE_AnimEventCallback(nullptr, 0, kind, intptr_t(data), reinterpret_cast<intptr_t>(record.payload()),
                                   who ? who : instance);
    }
    int32_t AttachedCount() const {
        int32_t n = 0;
        const Ptr32<uint8_t>* head = static_cast<const Ptr32<uint8_t>*>(instance->attachedSounds);
        for (const uint8_t* node = head ? head->Get() : nullptr; node;) {
            ++n;
            Ptr32<uint8_t> next;
            memcpy(&next, node + 4, 4);
            node = next;
        }
        return n;
    }

    // The sound played last (the highest play serial), null before any.
    static const PlayingSound* Last() {
        const PlayingSound* last = nullptr;
        for (int32_t i = 0; i < kPlayingSoundSlots; ++i) {
            for (const PlayingSound* s : {SOUND_GetSampleSlot(i), SOUND_GetStreamSlot(i)})
                if (s->handle && (!last || s->handle >> 16 > last->handle >> 16)) last = s;
        }
        return last;
    }
    static uint32_t LastSerial() { return Last() ? Last()->handle >> 16 : 0; }

    audiotest::SoundInfoScope soundInfo;
    audiotest::SoundFiles sounds;
    ObjectData object;
    InstanceSoundDefs defs{};
    Instance* instance = nullptr;
};

TEST_F(AnimEventTest, AnEndingAnimationKillsOnlyInstancesThatAskForIt) {
    EventRecord none(0);
    testing::internal::CaptureStderr();
    Fire(1, 0, none);
    EXPECT_EQ(instance->flags & INSTANCE_FLAG_DEAD, 0u);
    instance->flags |= INSTANCE_FLAG_KILL_AT_ANIM_EVENT;
    Fire(1, 0, none);
    EXPECT_NE(instance->flags & INSTANCE_FLAG_DEAD, 0u);
    Instance* lite = INSTANCE_BirthLite(1, MATH_VectorZero, MATH_VectorZero, BareObject(), 0, 0, 1);
    lite->flags |= INSTANCE_FLAG_KILL_AT_ANIM_EVENT;
    Fire(1, 0, none, lite);
    EXPECT_NE(lite->flags & INSTANCE_FLAG_DEAD, 0u);
    INSTANCE_RemoveLite(lite);
    testing::internal::GetCapturedStderr();
}

TEST_F(AnimEventTest, OneShotSoundsVaryAroundTheirBaseAndFollowTheInstance) {
    EventRecord r(sizeof(SoundEventPayload));
    SoundEventPayload& p = *r.As<SoundEventPayload>();
    p = SoundEventPayload{1, {}, 7, 60, 10, 4242, 2.0f, 1.0f, 0.5f, 2.0f, 0x99};
    instance->soundVariant = 3;
    // A third draw below half its range keeps the delay positive, so the
    // sound waits for its start and stops at once when asked (one that
    // started would fade out first), whatever draws earlier tests used.
    SeedWhere([](const std::vector<int32_t>& d) { return d[2] < 16384; }, 3);
    const std::vector<int32_t> draws = NextDraws(3);
    Fire(6, 0, r);
    // The sound type is the range, the third value the delay.
    const PlayingSound* played = Last();
    ASSERT_NE(played, nullptr);
    EXPECT_EQ(played->soundId, 4242u);
    EXPECT_EQ(played->resolvedId, 4243u);  // no variant named: the instance's own, 3
    EXPECT_EQ(played->variantFlag, 1);
    EXPECT_EQ(played->volume, 60 + 10 - draws[0] % 20);
    EXPECT_FLOAT_EQ(played->pitch, 2.0f + 1.0f * (1.0f - float(draws[1]) * 0.00006103702f));
    EXPECT_FLOAT_EQ(played->delay, std::max(0.0f, 0.5f + 2.0f * (1.0f - float(draws[2]) * 0.00006103702f)));
    EXPECT_EQ(played->position.w, 7.0f);
    EXPECT_EQ(played->position.x, 1.0f);
    EXPECT_EQ(played->reserved[0], 0x99u);
    EXPECT_EQ(AttachedCount(), 1);
    Fire(6, 0, r);
    EXPECT_EQ(AttachedCount(), 2);
    // A sound that ended leaves the list at the next update; the others move.
    SOUND_Stop(int32_t(Last()->handle));
    INSTANCE_UpdateAttachedSounds(&instance->attachedSounds, instance);
    EXPECT_EQ(AttachedCount(), 1);
}

// The instance pass lets go of attached sounds that ended whatever the
// object: one without sound information of its own attaches them too.
TEST_F(AnimEventTest, EndedAttachedSoundsLeaveInTheInstancePass) {
    object.soundInfo = nullptr;
    EventRecord r(sizeof(SoundEventPayload));
    *r.As<SoundEventPayload>() = SoundEventPayload{1, {}, 7, 60, 0, 4242, 2.0f, 0.0f, 0.5f, 0.0f, 0};
    int32_t handles[3];
    for (int32_t& handle : handles) {
        Fire(6, 0, r);
        ASSERT_NE(Last(), nullptr);
        handle = int32_t(Last()->handle);
    }
    ASSERT_EQ(AttachedCount(), 3);
    SOUND_Stop(handles[2]);
    instance->position = Vector(9.0f, 8.0f, 7.0f);
    INSTANCE_ProcessAll();
    EXPECT_EQ(AttachedCount(), 2);
    ASSERT_NE(SOUND_FindInstance(handles[0]), nullptr);
    ExpectNear(SOUND_FindInstance(handles[0])->position, instance->position);
    SOUND_Stop(handles[0]);
    SOUND_Stop(handles[1]);
    INSTANCE_ProcessAll();
    EXPECT_EQ(AttachedCount(), 0);
}

TEST_F(AnimEventTest, ANegativeVolumeSpreadVariesByItsMagnitude) {
    struct Case {
        int8_t base, spread;
    };
    const Case cases[] = {{64, 8}, {64, -8}, {4, -8}, {126, -8}};
    EventRecord r(sizeof(SoundEventPayload));
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.spread));
        *r.As<SoundEventPayload>() = SoundEventPayload{1, {}, 10, c.base, c.spread, 4201, 0, 0, 0, 0, 0};
        for (int i = 0; i < 50; ++i) {
            const int32_t draw = NextDraws(1)[0];
            const uint32_t before = LastSerial();
            Fire(6, 0, r);
            const int32_t expected = std::min(127, std::max(0, c.base + 8 - draw % 16));
            // Volume 0 plays nothing.
            if (expected == 0)
                EXPECT_EQ(LastSerial(), before);
            else
                EXPECT_EQ(Last()->volume, expected);
            SOUND_StopAllInstances(0);
        }
    }
}

TEST_F(AnimEventTest, AVariantOtherThanTheInstancesIsIgnored) {
    EventRecord r(sizeof(SoundEventPayload));
    *r.As<SoundEventPayload>() = SoundEventPayload{1, {}, 10, 50, 0, 77, 0, 0, 0, 0, 0};
    Fire(6, 2u << 8, r);  // the default query answers variant 0
    EXPECT_EQ(Last(), nullptr);
    Instance* lite = INSTANCE_BirthLite(1, MATH_VectorZero, MATH_VectorZero, BareObject(), 0, 0, 1);
    lite->soundVariant = 2;
    Fire(6, 2u << 8, r, lite);
    ASSERT_NE(Last(), nullptr);
    EXPECT_EQ(Last()->resolvedId, 78u);        // variant 2's sound
    EXPECT_EQ(lite->attachedSounds, nullptr);  // light-weight sounds are not attached
    INSTANCE_RemoveLite(lite);
}

TEST_F(AnimEventTest, RandomSoundsPickByWeight) {
    EventRecord r(sizeof(RandomSoundPayload));
    RandomSoundPayload& p = *r.As<RandomSoundPayload>();
    p = RandomSoundPayload{5, {2, 0, 3}, {10, 20, 30}, {0, 0, 0}, 0, {100, 200, 300}, {1, 2, 3}, {0, 0, 0}, 0x5};
    for (int32_t pick = 0; pick < 5; ++pick) {
        SeedWhere([&](const std::vector<int32_t>& d) { return d[0] % 5 == pick; }, 1);
        Fire(6, 3, r);
        ASSERT_NE(Last(), nullptr);
        EXPECT_EQ(Last()->soundId, pick < 2 ? 100u : 300u) << pick;
        EXPECT_EQ(Last()->volume, pick < 2 ? 10 : 30);
        EXPECT_EQ(Last()->delay, 0.0f);
        EXPECT_EQ(Last()->reserved[0], 0x5u);
    }
    EXPECT_EQ(AttachedCount(), 0);
    p.weights[0] = p.weights[2] = 0;
    const uint32_t before = LastSerial();
    Fire(6, 3, r);
    EXPECT_EQ(LastSerial(), before);
}

TEST_F(AnimEventTest, EffectsRunBehindTheirGateAndControlsReachMusicAndSoundLists) {
    EventRecord r(kControlPayloadSize);
    Record();
    Fire(6, 1 | (0xFAu << 24), r);
    Fire(7, 1, r);
    FX_SetExtraEffects(true);
    Fire(6, 1 | (0xFAu << 24), r);
    EXPECT_EQ(NotedOf({"FX_RunEffectCommand"}).size(), 2u);

    // The lists of the instance's sound data: two loop sounds, three
    // triggered sounds (idle at first) and a padshock effect. Entry b2 of
    // the type's list is armed (b3 1) or stopped back to idle (b3 0).
    LoopSoundDef loops[2]{};
    TriggeredSoundDef triggered[3]{};
    for (TriggeredSoundDef& t : triggered) t.flags = kTriggeredStartIdle;
    PadshockDef padshocks[1]{};
    InstanceSoundDefs lists{2, loops, 3, triggered, 0, nullptr, 1, padshocks, nullptr};
    SOUND_ResetInstanceData();
    InstanceSoundData* data = SOUND_AllocInstanceData(&lists);
    ASSERT_NE(data, nullptr);
    instance->soundData = data;
    struct Case {
        int16_t type;
        uint8_t b2, b3;
        SoundList list;
        uint8_t state;
    };
    const Case cases[] = {{47, 1, 1, SOUNDLIST_LOOP, SOUNDENTRY_ARMED},
                          {47, 1, 0, SOUNDLIST_LOOP, SOUNDENTRY_IDLE},
                          {20, 2, 1, SOUNDLIST_TRIGGERED, SOUNDENTRY_ARMED},
                          {20, 2, 0, SOUNDLIST_TRIGGERED, SOUNDENTRY_IDLE},
                          {22, 0, 1, SOUNDLIST_PADSHOCK, SOUNDENTRY_ARMED},
                          {22, 0, 0, SOUNDLIST_PADSHOCK, SOUNDENTRY_IDLE}};
    const auto states = [&] {
        std::vector<int> out;
        for (int32_t list = 0; list < SOUNDLIST_COUNT; ++list)
            for (int32_t n = 0; n < data->counts[list]; ++n)
                out.push_back(data->entries[list][n].state & kSoundEntryStateMask);
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        std::vector<int> expected = states();
        expected[size_t((c.list == SOUNDLIST_LOOP ? 0 : c.list == SOUNDLIST_TRIGGERED ? 2 : 5) + c.b2)] = c.state;
        memcpy(r.payload(), &c.type, 2);
        r.payload()[2] = c.b2;
        r.payload()[3] = c.b3;
        Fire(6, 2, r);
        EXPECT_EQ(states(), expected);
    }
    // Entry byte 0xFF names no entry.
    const std::vector<int> before = states();
    const int16_t first = 47;
    memcpy(r.payload(), &first, 2);
    r.payload()[2] = 0xFF;
    r.payload()[3] = 1;
    Fire(6, 2, r);
    EXPECT_EQ(states(), before);
    instance->soundData = nullptr;
    SOUND_FreeInstanceData(data);
    // Group ramps: frames in the first short, the value in the second word,
    // the group in the third; 30 frames are a second, so half-way the
    // volume (to 50 %) is at 0.75 and the pitch (to 50) at 25.
    const struct {
        int16_t type;
        float scale, offset;
    } ramps[] = {{55, 0.75f, 0.0f}, {56, 1.0f, 25.0f}};
    for (const auto& c : ramps) {
        const int16_t frames = 30;
        const uint32_t value = 50, group = 4;
        memcpy(r.payload(), &c.type, 2);
        memcpy(r.payload() + 2, &frames, 2);
        memcpy(r.payload() + 4, &value, 4);
        memcpy(r.payload() + 8, &group, 4);
        Fire(6, 2, r);
        g_soundGroups.Update(0.5f);
        EXPECT_FLOAT_EQ(g_soundGroups.Get(4)->own.scale, c.scale) << c.type;
        EXPECT_FLOAT_EQ(g_soundGroups.Get(4)->own.offset, c.offset) << c.type;
        SOUND_ResetGroups();
    }
    const int16_t music = 19;
    memcpy(r.payload(), &music, 2);
    r.payload()[2] = 40;
    r.payload()[3] = 6;
    Fire(6, 2, r);
    EXPECT_EQ(MUSIC_GetVariable(40), 6);
    MUSIC_SetVariable(40, 0);
}

TEST_F(AnimEventTest, APayloadShorterThanItsTypeIsRefusedWithAWarning) {
    EventRecord r(8);  // a one-shot sound needs 32 bytes
    r.payload()[0] = 1;
    testing::internal::CaptureStderr();
    Fire(6, 0, r);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("shorter than its type needs"), std::string::npos);
    EXPECT_EQ(Last(), nullptr);
}

class StreamTest : public AnimEventTest {
public:
    StreamTest() {
        for (StreamCandidate& c : candidates) c = StreamCandidate{};
        candidates[0] = StreamCandidate{3, 100, 500, 90, {}, "first"};
        candidates[1] = StreamCandidate{1, 100, 600, 80, {}, "second"};
        defs.streamCount = 4;
        defs.streams = candidates;
        AddStreams({"first", "second", "tune", "a", "b", "c"});
        OpenArchive();
    }
    StreamEventPayload Payload(std::vector<int8_t> indices, int16_t key = 0) {
        StreamEventPayload p{0, 1, key, {-1, -1, -1, -1, -1, -1, -1, -1}};
        for (size_t i = 0; i < indices.size(); ++i) p.candidates[i] = indices[i];
        return p;
    }
    static int32_t LiveStreams() {
        int32_t n = 0;
        for (int32_t i = 0; i < kSoundStreamSlots; ++i) n += EVENT_FindSoundStream(STREAMSLOT_Get(i)->streamId) ? 1 : 0;
        return n;
    }
    StreamCandidate candidates[4];
};

TEST_F(StreamTest, CandidatesArePickedByWeightEachWithItsOwnChance) {
    const StreamEventPayload p = Payload({0, 1});
    for (int32_t draw = 0; draw < 4; ++draw) {
        SeedWhere([&](const std::vector<int32_t>& d) { return d[0] % 4 == draw; }, 2);
        EXPECT_EQ(INSTANCE_PickStreamCandidate(instance, &p), &candidates[draw < 3 ? 0 : 1]) << draw;
    }
    // A first candidate of chance 0 is never itself returned: when the
    // weights land on it, the next counted one draws its own chance.
    candidates[0].chance = 0;
    candidates[1].chance = 50;
    SeedWhere([](const std::vector<int32_t>& d) { return d[0] % 4 == 0 && d[2] % 100 < 50; }, 3);
    EXPECT_EQ(INSTANCE_PickStreamCandidate(instance, &p), &candidates[1]);
    SeedWhere([](const std::vector<int32_t>& d) { return d[0] % 4 == 0 && d[2] % 100 >= 50; }, 3);
    EXPECT_EQ(INSTANCE_PickStreamCandidate(instance, &p), nullptr);
    // Conditions: a music variable that is not set leaves the candidate out.
    candidates[1].conditions[2] = 41;
    SeedWhere([](const std::vector<int32_t>& d) { return d[0] % 3 == 0; }, 2);
    EXPECT_EQ(INSTANCE_PickStreamCandidate(instance, &p), nullptr);
    const StreamEventPayload empty = Payload({});
    EXPECT_EQ(INSTANCE_PickStreamCandidate(instance, &empty), nullptr);
}

TEST_F(StreamTest, TwoRegistrationsInOneFrameCreateTheSecondStreamAFrameLater) {
    Instance* other = Bare(1, Vector(9.0f, 0.0f, 0.0f), &object);
    const StreamEventPayload p = Payload({0});
    INSTANCE_AnimStreamEvent(instance, &p);
    INSTANCE_AnimStreamEvent(other, &p);
    INSTANCE_AnimStreamEvent(other, &p);  // one slot per instance
    ASSERT_NE(STREAMSLOT_Get(0)->instance.Get(), nullptr);
    EXPECT_STREQ(STREAMSLOT_Get(1)->name, "first");
    EXPECT_EQ(STREAMSLOT_Get(1)->radius, 500);
    STREAMSLOT_UpdateAll();
    EXPECT_NE(STREAMSLOT_Get(0)->streamId, 0);
    EXPECT_EQ(STREAMSLOT_Get(1)->streamId, 0);
    STREAMSLOT_UpdateAll();
    EXPECT_NE(STREAMSLOT_Get(1)->streamId, 0);
    EXPECT_EQ(LiveStreams(), 2);

    // A stop request, an instance gone, a stream that ended: each slot goes.
    StreamEventPayload stop = p;
    stop.start = 0;
    INSTANCE_AnimStreamEvent(instance, &stop);
    STREAMSLOT_UpdateAll();
    EXPECT_EQ(STREAMSLOT_Get(0)->instance.Get(), nullptr);
    EVENT_GetSoundStreamObject(STREAMSLOT_Get(1)->streamId)->Stop();
    STREAMSLOT_UpdateAll();
    EXPECT_EQ(STREAMSLOT_Get(1)->instance.Get(), nullptr);
    EXPECT_EQ(LiveStreams(), 0);
    INSTANCE_AnimStreamEvent(instance, &stop);  // nothing to stop
}

TEST_F(StreamTest, SlotsKeepTheirKeysAndTheirInstancesSerials) {
    EXPECT_NE(STREAMSLOT_Register(instance, "a", 1, 2, 7), nullptr);
    Instance* other = Bare(1, MATH_VectorZero, &object);
    EXPECT_EQ(STREAMSLOT_Register(other, "b", 1, 2, 7), nullptr);  // the key is taken
    EXPECT_EQ(STREAMSLOT_FindByKey(7)->instance.Get(), instance);
    SoundStreamSlot* slot = STREAMSLOT_Register(other, "b", 1, 2, 0);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(STREAMSLOT_Register(Bare(1, MATH_VectorZero, &object), "c", 1, 2, 0), nullptr);  // both taken
    INSTANCE_Remove(other, 0, 1);
    SOUND_SetSfxVolume(0);
    STREAMSLOT_UpdateAll();  // nothing while effects are silent
    EXPECT_EQ(slot->instance.Get(), other);
    SOUND_SetSfxVolume(128);
    STREAMSLOT_UpdateAll();
    EXPECT_EQ(slot->instance.Get(), nullptr);  // its instance is gone
}

TEST_F(StreamTest, AStreamPlayedByLevelCodeTakesASlotOrIsReleased) {
    const int32_t id = EVENT_CreateSoundStream(slotcall::InGameMemory("tune"), 1, 10, 1);
    INSTANCE_PlaySoundStream(instance, id, 70, 900);
    const SoundStreamRecord* record = EVENT_FindSoundStream(id);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(audiotest::StreamStarted(record->stream));
    EXPECT_EQ(record->placed, 1);
    EXPECT_EQ(record->volume, 70);
    EXPECT_EQ(record->range, 900);
    EXPECT_EQ(record->position.x, instance->position.x);
    EXPECT_EQ(record->position.z, instance->position.z);
    EXPECT_STREQ(STREAMSLOT_Get(0)->name, "tune");
    EXPECT_EQ(STREAMSLOT_Get(0)->streamId, id);
    const int32_t again = EVENT_CreateSoundStream(slotcall::InGameMemory("tune"), 1, 10, 1);
    INSTANCE_PlaySoundStream(instance, again, 70, 900);  // the instance has its slot
    EXPECT_EQ(EVENT_FindSoundStream(again), nullptr);
    EXPECT_NE(EVENT_FindSoundStream(id), nullptr);
    EXPECT_EXIT(INSTANCE_PlaySoundStream(instance, 0, 70, 900), testing::ExitedWithCode(PC_FATAL_EXIT_CODE),
                "Trying to play non-created sound stream");
}

}  // namespace
