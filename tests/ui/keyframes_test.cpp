// Keyframe tracks of the UI: evaluation by key modes, looping, the track
// player's sound cues, and the draw-state stack the values go through.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "tests/audio/audio_test_kit.h"
#include "ui/elements/draw_state.h"
#include "ui/elements/keyframes.h"
#include "world/game_tracker.h"

namespace {

// A keyframe set laid out in memory of its own, as the UI data holds it.
class SetImage {
public:
    // Appends one track, a header followed directly by its keys, to the shared byte buffer. A
    // looping track gets -1 in the header's first field and a plain one 0. Giving the same kind
    // twice makes the later track the one Set uses.
    template <class Key>
    void Track(int kind, const std::vector<Key>& keys, bool loop = false) {
        const size_t at = m_bytes.size();
        m_bytes.resize(at + sizeof(KeyTrack) + keys.size() * sizeof(Key));
        const KeyTrack header{int16_t(loop ? -1 : 0), uint16_t(keys.size())};
        memcpy(&m_bytes[at], &header, sizeof header);
        // With no keys there is no byte behind the header to take the address of, so the copy is
        // skipped and the track is a header with count 0.
        if (!keys.empty()) memcpy(&m_bytes[at + sizeof header], keys.data(), keys.size() * sizeof(Key));
        // The offset is kept rather than a pointer, because the next Track may move the buffer
        // when it grows.
        m_tracks[kind] = at;
    }
    // The set of the kind over the tracks given; valid while the image lives.
    const KeyframeSet* Set(int16_t kind) {
        // Each call replaces the set made before, so a pointer from an earlier Set on the same
        // image is dead afterwards. Add all tracks first: the track pointers are worked out here,
        // and a later Track can move the bytes under them.
        m_set = std::make_unique<KeyframeSet>();
        m_set->kind = kind;
        for (int k = 0; k < TRACK_KINDS; ++k)
            m_set->tracks[k] = m_tracks[k] == kNone ? nullptr : reinterpret_cast<KeyTrack*>(&m_bytes[m_tracks[k]]);
        return m_set.get();
    }

private:
    // Offset 0 is where the first track lies, so an absent track needs a value no offset can have.
    static constexpr size_t kNone = ~size_t(0);
    std::vector<uint8_t> m_bytes = std::vector<uint8_t>(0);
    // One entry is written out per kind. Should TRACK_KINDS grow, add to this list, since an entry
    // left out would be 0 and read as a track at the buffer's start.
    size_t m_tracks[TRACK_KINDS] = {kNone, kNone, kNone, kNone, kNone};
    std::unique_ptr<KeyframeSet> m_set;
};

// The byte comes last here, though it is second in the record, so that most cases can name just
// mode, time and x.
UIVectorKey V(int16_t mode, float time, float x, float y = 0.0f, float z = 0.0f, uint8_t byte = 0) {
    return UIVectorKey{mode, byte, 0, time, {x, y, z}};
}

// Starts from an emptied level, so an entry that no track writes still shows mode -1, which the
// tests read as unset.
DrawLevel Evaluate(const KeyframeSet* set, float t) {
    DrawLevel level;
    DRAWSTATE_EmptyLevel(&level);
    KEYFRAMES_Evaluate(set, t, &level);
    return level;
}

// Times are taken against the keys' own times. In the loop of length 2, time 3 falls back to 1,
// halfway from 0 to 10, hence 5. In the add-to-replace case the start is 2 + 6 = 8 and the end 6,
// so halfway gives 7, under the second key's mode.
TEST(KeyframesTest, PositionTracksInterpolateWithinTheirKeys) {
    struct Case {
        const char* what;
        std::vector<UIVectorKey> keys;
        bool loop;
        float t;
        int16_t mode;  // -1: the entry is left unset
        float x;
    };
    const Case cases[] = {
        {"one key, before its time", {V(2, 0.5f, 7)}, false, 0.25f, -1, 0},
        {"one key, at its time", {V(2, 0.5f, 7)}, false, 0.5f, 2, 7},
        {"one key, long after", {V(2, 0.5f, 7)}, false, 9.0f, 2, 7},
        {"halfway", {V(1, 0, 0), V(1, 1, 10)}, false, 0.5f, 1, 5},
        {"past the end without a loop", {V(1, 0, 0), V(0, 1, 10)}, false, 1.0f, 0, 10},
        {"exactly the end of a loop wraps to its start", {V(1, 0, 0), V(0, 1, 10)}, true, 1.0f, 1, 0},
        {"a loop's second round", {V(1, 0, 0), V(1, 2, 10)}, true, 3.0f, 1, 5},
        // Add, then replace: the start is the sum of both keys.
        {"add to replace", {V(1, 0, 2), V(2, 1, 6)}, false, 0.5f, 2, 7},
        {"before the first key", {V(1, 1, 0), V(1, 2, 10)}, false, 0.5f, -1, 0},
        {"no keys", {}, false, 0.5f, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetImage image;
        // The case without keys still stores a track, so it checks a key count of 0 and not a
        // missing track.
        image.Track(TRACK_POSITION, c.keys, c.loop);
        const DrawLevel level = Evaluate(image.Set(1), c.t);
        EXPECT_EQ(level.position.mode, c.mode);
        EXPECT_FLOAT_EQ(level.position.values[0], c.x);
    }
}

// A quarter of the way between the scale keys, x goes from 1 to 3 and gives 1.5, y stays 2, and z
// goes from 4 to 0 and gives 3. The fourth track's byte is not blended: it stays the first key's
// 9, although the second key holds 3.
TEST(KeyframesTest, ScaleAndFourthTracksFollowTheirOwnRules) {
    SetImage image;
    // Scale: the outputs are multiplied, the mode is the second key's.
    image.Track(TRACK_SCALE, std::vector<UIVectorKey>{V(2, 0, 1, 2, 4), V(0, 1, 3, 2, 0)});
    // Fourth: key i's byte goes with the values.
    image.Track(TRACK_FOURTH, std::vector<UIVectorKey>{V(1, 0, 0, 0, 0, 9), V(1, 1, 1, 1, 1, 3)});
    const DrawLevel level = Evaluate(image.Set(1), 0.25f);
    EXPECT_EQ(level.scale.mode, 0);
    EXPECT_FLOAT_EQ(level.scale.values[0], 1.5f);
    EXPECT_FLOAT_EQ(level.scale.values[1], 2.0f);
    EXPECT_FLOAT_EQ(level.scale.values[2], 3.0f);
    EXPECT_EQ(level.fourth.byte, 9);
    EXPECT_FLOAT_EQ(level.fourth.values[2], 0.25f);
    // The colour track is absent: its entry stays unset.
    EXPECT_EQ(level.colour.mode, -1);
}

TEST(KeyframesTest, ColourKeysBlendByTheirPairOfModes) {
    // Keys of value 2 and 4 on every channel, halfway between them.
    struct Case {
        int16_t a, b;
        // The mode the level ends up with. A 2 in either key gives 2, and a 0 paired with a 1
        // gives 0 in both orders. With the unknown mode 7 it is the first key's.
        int16_t mode;
        float value;
    };
    const Case cases[] = {
        {0, 0, 0, 3}, {1, 1, 1, 3}, {2, 2, 2, 3},  // equal modes interpolate
        {0, 1, 0, 2},                              // the first key held
        {0, 2, 2, 6},                              // from the product 8 to 4
        {1, 0, 0, 4},                              // the second key held
        {1, 2, 2, 5},                              // from the sum 6 to 4
        {2, 0, 2, 5},                              // from 2 to the product 8
        {2, 1, 2, 4},                              // from 2 to the sum 6
        {0, 7, 0, 3},  {7, 0, 7, 3},               // unknown modes interpolate
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " then " << c.b);
        SetImage image;
        // All four channels hold the same number, so one expected value serves them all. The keys
        // lie at times 0 and 1, so time 0.5 weighs both equally: 2 and 4 give 3 where they simply
        // interpolate.
        image.Track(TRACK_COLOUR, std::vector<ColourKey>{{c.a, 0, 0.0f, {2, 2, 2, 2}}, {c.b, 0, 1.0f, {4, 4, 4, 4}}});
        const DrawLevel level = Evaluate(image.Set(1), 0.5f);
        EXPECT_EQ(level.colour.mode, c.mode);
        for (float v : {level.colour.alpha, level.colour.red, level.colour.green, level.colour.blue})
            EXPECT_FLOAT_EQ(v, c.value);
    }
}

TEST(KeyframesTest, SetListsFindKindsAndChangeKeys) {
    SetImage a, b;
    a.Track(TRACK_POSITION, std::vector<UIVectorKey>{V(2, 0, 1), V(2, 1, 2)});
    a.Track(TRACK_SOUND, std::vector<SoundKey>{{5, 0}, {6, 1}, {7, 2}});
    b.Track(TRACK_SOUND, std::vector<SoundKey>{{5, 0}});
    // Stands in memory as a count followed by the set pointers, the form KeyframeSetList is read
    // in below. The images a and b own the sets and must outlive it.
    struct {
        int32_t count = 2;
        Ptr32<KeyframeSet> sets[2];
    } list;
    list.sets[0] = const_cast<KeyframeSet*>(a.Set(3));
    list.sets[1] = const_cast<KeyframeSet*>(b.Set(10));
    KeyframeSetList* l = reinterpret_cast<KeyframeSetList*>(&list);
    EXPECT_EQ(l->Find(10), list.sets[1].Get());
    EXPECT_EQ(l->Find(4), nullptr);
    // The largest count of one set, 3 in the first against 1 in the second, not their sum.
    EXPECT_EQ(l->MaxSoundKeys(), 3);
    EXPECT_TRUE(l->SetPositionKey(3, 1, 8, 9, 10));
    // Each refusal has its own cause: key 2 is past the two keys, kind 10 has no position track,
    // and kind 3 has no fourth track.
    EXPECT_FALSE(l->SetPositionKey(3, 2, 8, 9, 10));
    EXPECT_FALSE(l->SetPositionKey(10, 0, 8, 9, 10));
    EXPECT_FALSE(l->SetFourthKey(3, 0, 1, 1, 1));
    // Time 5 is past the last key, so the evaluation returns key 1 itself and shows that the
    // change was written into the set's own data.
    EXPECT_FLOAT_EQ(Evaluate(list.sets[0], 5.0f).position.values[2], 10.0f);
}

// --- The draw-state stack -------------------------------------------------------

DrawStateStack WithLevels(std::initializer_list<DrawColourEntry> colours) {
    DrawStateStack s;
    s.Init();
    // Levels are stacked in the order listed, so the last one given is the top and is applied
    // first. Nothing here checks the depth; the stack takes four levels.
    for (const DrawColourEntry& c : colours) s.levels[s.depth++].colour = c;
    return s;
}

TEST(DrawStateTest, ColoursPassTheLevelsFromTheTopDown) {
    struct Case {
        const char* what;
        DrawStateStack state;
        uint32_t colour;
        float alpha;
        bool useLevels;
        uint32_t expected;
    };
    // A level's numbers after the first two are alpha, red, green and blue. Multiplying 0x80FF8040
    // by 0.5, 0.5, 1 and 2 gives alpha 64, red 127.5 cut to 0x7F, green 0x80 and blue 0x80. In the
    // top-first case red is doubled and held at 255, then replaced by 10; the other way round it
    // would be 20, or 0x14.
    const Case cases[] = {
        {"no levels, full alpha", WithLevels({}), 0x12345678, 1.0f, true, 0x12345678},
        {"no levels, half alpha", WithLevels({}), 0x80FF8040, 0.5f, true, 0x40FF8040},
        {"multiply", WithLevels({{0, 0, 0.5f, 0.5f, 1.0f, 2.0f}}), 0x80FF8040, 1.0f, true, 0x407F8080},
        {"levels ignored", WithLevels({{0, 0, 0.5f, 0.5f, 1.0f, 2.0f}}), 0x80FF8040, 1.0f, false, 0x80FF8040},
        {"add clamps alpha to 128", WithLevels({{1, 0, 100, 0, 0, 0}}), 0x60102030, 1.0f, true, 0x80102030},
        // The top level doubles red (clamped), then the bottom replaces it.
        {"top first", WithLevels({{2, 0, 128, 10, 0, 0}, {0, 0, 1, 2, 1, 1}}), 0x80FF0000, 1.0f, true, 0x800A0000},
        {"an unset level", WithLevels({{-1, 0, 0, 0, 0, 0}}), 0x80FF8040, 1.0f, true, 0x80FF8040},
        // Values from damaged data that are not numbers draw as 0.
        {"a level replacing red with NaN", WithLevels({{2, 0, 128, std::nanf(""), 0x80, 0x40}}), 0x80FF8040, 1.0f,
         true, 0x80008040},
        {"a NaN alpha factor", WithLevels({}), 0x80FF8040, std::nanf(""), true, 0x00FF8040},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.state.ApplyColour(c.colour, c.alpha, c.useLevels), c.expected);
    }
}

TEST(DrawStateTest, PositionsScalesAndAnglesPassTheLevels) {
    DrawStateStack s;
    s.Init();
    s.levels[0].position = {1, 0, 0, {1, 2, 3}};
    s.levels[1].position = {0, 0, 0, {2, 2, 2}};
    s.levels[0].fourth = {1, 1, 0, {0.5f, 0, 0}};
    s.levels[1].fourth = {2, 0, 0, {0.25f, 0, 0}};
    // The levels were filled in directly, so the depth has to be set by hand for them to count.
    s.depth = 2;
    float x = 1, y = 1, z = 1;
    s.ApplyPosition(&x, &y, &z);  // (1 x 2) + 1, ...
    EXPECT_FLOAT_EQ(x, 3.0f);
    EXPECT_FLOAT_EQ(y, 4.0f);
    EXPECT_FLOAT_EQ(z, 5.0f);
    float sx = 2, sy = 3, sz = 4;
    s.ApplyScale(&sx, &sy, &sz);  // no scale level is set
    EXPECT_FLOAT_EQ(sx, 2.0f);
    const float pi = 3.14159265f;
    float a = 0, b = 0, c = 0;
    // Levels hold turns while the angles come out in radians: 0.25 + 0.5 turns is 0.75, or 1.5 pi.
    s.ApplyRotation(&a, &b, &c, false);  // set to a quarter turn, then half a turn added
    EXPECT_NEAR(a, 1.5f * pi, 1e-5f);
    // The angle is changed in place, so without this the half turn would be added to the earlier
    // result.
    a = 0;
    s.ApplyRotation(&a, &b, &c, true);  // only the level whose byte is set
    EXPECT_NEAR(a, pi, 1e-5f);
    s.baseOffset[1] = 0.25f;
    s.AddBaseOffset(&x, &y, &z);
    EXPECT_FLOAT_EQ(y, 4.25f);
}

// --- The track player -------------------------------------------------------------

class TrackPlayerTest : public audiotest::SoundLayerTest {
protected:
    static constexpr int32_t kCue = 2301, kOtherCue = 2302;
    TrackPlayerTest() {
        // Both cues are records over the same bank 30, so one short tone serves them and only
        // their ids tell them apart.
        std::vector<ResourceSection> sections = {
            AUDIOKIT_BankSection(30, 22050, AUDIOKIT_EncodeAdpcm(AUDIOKIT_Tone(300.0f, 6400, 22050, 0.5f)), 0, 6400),
            AUDIOKIT_RecordSection(kCue, AUDIOKIT_SampleRecord(30)),
            AUDIOKIT_RecordSection(kOtherCue, AUDIOKIT_SampleRecord(30))};
        Files().Load(sections);
        // SizeFor counts bytes and the vector holds 4-byte words, which also aligns the player. It
        // lives inside this memory, so the vector must not be resized afterwards, and Init must
        // get the same number as SizeFor.
        memory.resize(TrackPlayer::SizeFor(2) / 4);
        player = reinterpret_cast<TrackPlayer*>(memory.data());
        player->Init(2);
        g_gameTracker.frameTimeUs = 100000;  // a tenth of a second a frame
    }
    ~TrackPlayerTest() override { g_gameTracker.frameTimeUs = savedFrameTime; }
    // Member initialisers run before the constructor's body, so this holds the frame time from
    // before the fixture changed it.
    const uint32_t savedFrameTime = g_gameTracker.frameTimeUs;
    // Counts the occupied sample slots with this id, so a cue started twice counts as two.
    static int Playing(int32_t id) {
        int n = 0;
        for (int32_t i = 0; i < 64; ++i)
            if (const PlayingSound* s = SOUND_GetSampleSlot(i); s && s->handle && s->soundId == uint32_t(id)) ++n;
        return n;
    }
    std::vector<uint32_t> memory;
    TrackPlayer* player = nullptr;
};

// The second cue, due at 0.15, falls between frames and so starts in the third, at time 0.2. The
// fourth frame shows that neither cue repeats.
TEST_F(TrackPlayerTest, CuesPlayOncePerStart) {
    SetImage image;
    image.Track(TRACK_SOUND, std::vector<SoundKey>{{kCue, 0.0f}, {kOtherCue, 0.15f}});
    const KeyframeSet* set = image.Set(1);
    DrawStateStack state;
    state.Init();
    player->Start(set);
    EXPECT_TRUE(player->IsPlaying(1));
    EXPECT_FALSE(player->IsFinished(1));
    // A kind that was never started counts as finished.
    EXPECT_TRUE(player->IsFinished(2));
    // Times 0, 0.1, 0.2, 0.3: the first cue at once, the second once its
    // time has come, then nothing more.
    for (int frame = 0; frame < 4; ++frame) {
        player->Apply(&state, true);
        player->Leave(&state);
    }
    EXPECT_EQ(Playing(kCue), 1);
    EXPECT_EQ(Playing(kOtherCue), 1);
    EXPECT_TRUE(player->IsFinished(1));
    EXPECT_EQ(state.depth, 0);

    // A new start rewinds the cues. After one frame at time 0 only the first has sounded again;
    // the second is still to come.
    player->Start(set);
    player->Apply(&state, true);
    EXPECT_EQ(Playing(kCue), 2);
    EXPECT_EQ(Playing(kOtherCue), 1);
    player->Reset();
    EXPECT_FALSE(player->HasTracks());
}

TEST_F(TrackPlayerTest, AFifthLevelIsNotPushedButItsPopStillLowers) {
    SetImage image;
    image.Track(TRACK_POSITION, std::vector<UIVectorKey>{V(2, 0, 0.5f)});
    player->Start(image.Set(4));
    DrawStateStack state;
    state.Init();
    // Each Apply without a Leave stacks one more level, which fills all four.
    for (int i = 0; i < 4; ++i) player->Apply(&state, false);
    ASSERT_EQ(state.depth, 4);
    player->Apply(&state, false);
    EXPECT_EQ(state.depth, 4);
    // The refused push left no trace in the depth, so its matching Leave takes the fourth level
    // instead. That level is emptied to mode -1, while the third keeps its position.
    player->Leave(&state);
    EXPECT_EQ(state.depth, 3);
    EXPECT_EQ(state.levels[3].position.mode, -1);
    EXPECT_EQ(state.levels[2].position.mode, 2);
}

}  // namespace
