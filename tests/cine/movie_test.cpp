// Movies: the loop over a fake decoder (fitting, the end of the frames,
// closing), the subtitle scripts, and the host decoder on the kit's movie.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cine/movie.h"
#include "core/memory/allocator.h"
#include "platform/host/movie_decoder.h"
#include "platform/host/sound_kit.h"
#include "tools/cine/movie_writer.h"
#include "platform/pc/settings.h"
#include "render/port/port.h"
#include "tests/render/port/port_test_kit.h"
#include "tests/tools/test_files.h"
#include "ui/hud/subtitle_box.h"

namespace {

// A movie of `frames` frames that stops delivering after `delivered`.
struct FakeMovie {
    int32_t frames = 90;
    // Decoding reports failure once current reaches this count. A value below frames stands for a
    // stream that runs dry before its announced end.
    int32_t delivered = 90;
    int32_t current = 0;
    int32_t copies = 0;
    bool closed = false;
};
// The decoder table below holds lambdas without captures, so they and the tests share the fake
// through this global. SetUp replaces it before each test.
FakeMovie g_fake;
bool g_opens = true;

// The entries are matched to the members of MovieDecoder by position, so their order must follow
// that struct. A handle is the address of g_fake, which the later callbacks cast back.
const MovieDecoder kFake = {
    [](const char*, int32_t* w, int32_t* h, int32_t* n) -> void* {
        if (!g_opens) return nullptr;
        *w = 320;
        *h = 240;
        *n = g_fake.frames;
        return &g_fake;
    },
    [](void*) { return 0.0; },
    [](void* m) {
        auto* f = static_cast<FakeMovie*>(m);
        // The test comes before the increment, so current equals the number of frames handed out.
        // With delivered = 3, the fourth call fails and leaves it at 3.
        if (f->current >= f->delivered) return false;
        ++f->current;
        return true;
    },
    [](void* m, void* bits, uint32_t pitch, uint32_t height) {
        ++static_cast<FakeMovie*>(m)->copies;
        // The pitch is in bytes, so this fills whole rows, any padding included, for the 240 rows
        // that open reports.
        memset(bits, 0x40, size_t(pitch) * 240);
        (void)height;
    },
    [](void* m) { return static_cast<FakeMovie*>(m)->current; },
    [](void*, bool) {},
    [](void*, float) {},
    [](void* m) { static_cast<FakeMovie*>(m)->closed = true; },
};

class MovieTest : public testing::Test {
protected:
    void SetUp() override {
        g_fake = FakeMovie{};
        g_opens = true;
        MOVIE_SetDecoder(&kFake);
        g_pcSettings.FullInstall = 0;
        // The movie folder becomes the test's own temporary folder, so the files a test writes or
        // removes there decide what the player finds.
        snprintf(g_pcSettings.dataDiscRoot, sizeof g_pcSettings.dataDiscRoot, "%s", folder.Path().c_str());
        GFX_SetWidescreenMode(false);
        GFX_SetWidescreen1610(false);
    }
    // The decoder and the display settings are global, so they are put back here or they would
    // carry over into the tests that run next.
    void TearDown() override {
        MOVIE_SetDecoder(nullptr);
        GFX_SetWidescreenMode(false);
        GFX_SetWidescreen1610(false);
        g_pcSettings.dataDiscRoot[0] = 0;
    }
    // Returns a parsed script over a fresh heap copy of the text. The size passed on leaves out
    // the terminating zero. The tests hand each result to MOVIE_FreeSubtitles, even when no script
    // was found.
    MovieSubtitles Script(const std::string& file, int32_t language = 0) {
        char* text = static_cast<char*>(MEM_Alloc(uint32_t(file.size() + 1)));
        memcpy(text, file.c_str(), file.size() + 1);
        MovieSubtitles s{};
        MOVIE_ParseSubtitles(&s, text, uint32_t(file.size()), language);
        return s;
    }

    RecordedPort port;
    TempFolder folder;
};

TEST_F(MovieTest, TheFrameIsFittedToTheDisplay) {
    struct Case {
        const char* what;
        bool widescreen, wide1610, wideFile;
        float x, y;
    };
    // The smaller axis is the ratio of the two shapes: 4:3 on 16:9 gives (4/3) / (16/9) = 0.75 in
    // x, and 16:9 on 16:10 gives 1.6 / (16/9) = 0.9 in y.
    const Case cases[] = {
        {"4:3 on 4:3", false, false, false, 1.0f, 1.0f},
        {"4:3 on 16:9: pillarbox", true, false, false, 0.75f, 1.0f},
        {"16:9 on 16:10: letterbox", true, true, true, 1.0f, 0.9f},
        {"16:9 on 16:9", true, false, true, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        GFX_SetWidescreenMode(c.widescreen);
        GFX_SetWidescreen1610(c.wide1610);
        // The fake reports 320 x 240 in every case, so the wide shape can only come from the
        // presence of the "_w" file. One byte is enough, as the fake never reads it.
        const std::string wide = folder.Path() + "/intro_w.bik";
        if (c.wideFile) WriteTestFile(wide, {1});
        else remove(wide.c_str());
        ASSERT_TRUE(MOVIE_Open("intro")) << c.what;
        MOVIE_DrawFrame(1.0f, 20.0f);
        const MovieQuad& q = MOVIE_GetLastQuad();
        // Corner 0 is the lower end of both axes, corner 1 has the upper x and corner 3 the upper
        // y. Together they show that the picture is centred on 0.
        EXPECT_NEAR(q.x[1], c.x, 1e-5) << c.what;
        EXPECT_NEAR(q.y[3], c.y, 1e-5) << c.what;
        EXPECT_NEAR(q.x[0], -c.x, 1e-5) << c.what;
        EXPECT_NEAR(q.y[0], -c.y, 1e-5) << c.what;
        EXPECT_GT(q.u[3], 0.0f);
        EXPECT_LE(q.u[3], 1.0f);
        MOVIE_Close();
    }
}

// A movie whose frames stop coming ends the loop rather than wait for
// ever; what was opened is closed.
TEST_F(MovieTest, TheLoopEndsWhenTheFramesStop) {
    g_fake.delivered = 3;
    // Play returns false for the cut movie, the whole one and the one that fails to open alike, so
    // the counters of the fake tell the cases apart.
    EXPECT_FALSE(MOVIE_Play("short"));
    EXPECT_EQ(g_fake.current, 3);
    EXPECT_EQ(g_fake.copies, 3);
    EXPECT_TRUE(g_fake.closed);

    // A fresh fake is needed, since the 3 frames already counted in current would otherwise count
    // towards the 5.
    g_fake = FakeMovie{};
    g_fake.frames = 5;
    g_fake.delivered = 5;
    EXPECT_FALSE(MOVIE_Play("whole"));
    EXPECT_EQ(g_fake.current, 5) << "played to its frame count";
    g_opens = false;
    EXPECT_FALSE(MOVIE_Play("missing"));
}

TEST_F(MovieTest, NamesThatLeaveTheFolderAreRefused) {
    // The fake would open any name, and "intro" opens above without its plain file on disk, so
    // these refusals come from the names themselves.
    for (const char* bad : {"../intro", "a/b", "a\\b", "c:intro"}) EXPECT_FALSE(MOVIE_Open(bad)) << bad;
}

// A cue of 2.5 s shows its text from frame 75; "\n" ends a line.
TEST_F(MovieTest, CuesShowTheirTextAtTheirFrame) {
    // The language is matched whatever its case, and the French entry ahead of it is passed over.
    // At 30 frames a second the cues fall on 2.5 x 30 = 75 and 4 x 30 = 120.
    MovieSubtitles s = Script("lang_french \"\\(1)Bonjour\"\r\nLANG_ENGLISH \"\\(2.5)Hello\\nthere\\(4)Bye\"\r\n");
    ASSERT_NE(s.cursor, nullptr);
    SUBTITLE_ClearBox();
    for (int32_t frame = 0; frame < 75; ++frame) MOVIE_StepSubtitles(&s, frame);
    EXPECT_STREQ(SUBTITLE_GetLine(1), "");
    MOVIE_StepSubtitles(&s, 75);
    EXPECT_STREQ(SUBTITLE_GetLine(0), "Hello");
    EXPECT_STREQ(SUBTITLE_GetLine(1), "there");
    MOVIE_StepSubtitles(&s, 100);
    EXPECT_EQ(s.nextCueFrame, 120);
    MOVIE_StepSubtitles(&s, 120);
    EXPECT_STREQ(SUBTITLE_GetLine(1), "Bye");
    MOVIE_FreeSubtitles(&s);
}

TEST_F(MovieTest, LongLinesSplitAt255) {
    // Without a cue the text is due at once. The first step shows 255 characters and the next one
    // the remaining 300 - 255 = 45.
    MovieSubtitles s = Script("lang_english \"" + std::string(300, 'a') + "\"\n");
    SUBTITLE_ClearBox();
    MOVIE_StepSubtitles(&s, 0);
    EXPECT_EQ(std::string(SUBTITLE_GetLine(1)), std::string(255, 'a'));
    MOVIE_StepSubtitles(&s, 1);
    EXPECT_EQ(std::string(SUBTITLE_GetLine(1)), std::string(45, 'a'));
    MOVIE_FreeSubtitles(&s);
}

TEST_F(MovieTest, ScriptsByLanguage) {
    const std::string file = "lang_english \"\\(0)one\"\nlang_czech \"\\(0)jedna\"\nlang_german \"no closing quote\n";
    struct Case {
        int32_t language;
        bool found;
    };
    for (const Case& c : {Case{0, true}, Case{2, false}, Case{9, false}, Case{10, false}, Case{4, false}}) {
        MovieSubtitles s = Script(file, c.language);
        EXPECT_EQ(s.cursor != nullptr, c.found) << c.language;
        // A language that yields no script leaves the file pointer null as well as the cursor.
        EXPECT_EQ(s.file != nullptr, c.found) << c.language;
        MOVIE_FreeSubtitles(&s);
    }
    // A cue without its ")" ends the script; a cue past any frame waits.
    MovieSubtitles s = Script("lang_english \"\\(3.0 words\"\n");
    SUBTITLE_ClearBox();
    // Three seconds would be frame 90, so at frame 1000 an empty box means the broken cue was
    // dropped and is not still waiting.
    MOVIE_StepSubtitles(&s, 1000);
    EXPECT_EQ(s.cursor, s.end);
    EXPECT_STREQ(SUBTITLE_GetLine(1), "");
    MOVIE_FreeSubtitles(&s);
}

}  // namespace

namespace {

// The host decoder on the kit's movie: its frame count, its colours within
// the codec's tolerance, and a truncated copy that plays what it has.
TEST(HostMovieDecoder, PlaysTheKitsMovie) {
    TempFolder folder;
    const std::string path = folder.Path() + "/kit.bik";
    MovieKitDesc desc;
    std::string error;
    // Where the kit cannot write its movie, the test is skipped with the writer's reason instead
    // of failing.
    if (!MOVIEKIT_Write(path, desc, &error)) GTEST_SKIP() << error;
    const MovieDecoder& d = HOST_MovieDecoder();
    int32_t w = 0, h = 0, frames = 0;
    void* movie = d.open(path.c_str(), &w, &h, &frames);
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    EXPECT_EQ(frames, 90);
    std::vector<uint8_t> bgra(320 * 240 * 4);
    int32_t decoded = 0;
    while (d.decode(movie)) {
        ++decoded;
        if (decoded != 40) continue;
        d.copy(movie, bgra.data(), 320 * 4, 240);
        // Frame 39 (the 40th): points in the bands, the square and the bar code.
        for (auto [x, y] : {std::pair{20, 20}, {100, 30}, {200, 40}, {300, 50}, {10, 225}, {300, 225}, {160, 120}}) {
            uint8_t want[3];
            MOVIEKIT_Pixel(desc, 39, x, y, want);
            // Rows are packed at 4 bytes a pixel: point (20, 20) starts at byte (20 x 320 + 20) x
            // 4 = 25680. The fourth byte is not compared.
            const uint8_t* got = &bgra[(size_t(y) * 320 + size_t(x)) * 4];
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], 40) << x << "," << y << " channel " << c;
        }
    }
    EXPECT_EQ(decoded, 90);
    // This counts the frames decoded so far, so after the last one it is 90 and not the index 89.
    EXPECT_EQ(d.currentFrame(movie), 90);
    d.close(movie);

    // Cut to half: what is there plays, then the decoder says so.
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bytes.resize(bytes.size() / 2);
    WriteTestFile(folder.Path() + "/cut.bik", bytes);
    movie = d.open((folder.Path() + "/cut.bik").c_str(), &w, &h, &frames);
    ASSERT_NE(movie, nullptr);
    decoded = 0;
    while (d.decode(movie) && decoded < 1000) ++decoded;
    // The bounds are loose because the number of whole frames in half the bytes depends on how
    // well each one compressed.
    EXPECT_GT(decoded, 10);
    EXPECT_LT(decoded, 90);
    d.close(movie);
}

// The movie's sound reaches the kit's mix: its 440 Hz tone of amplitude 8000
// on both sides, scaled by the volume, and silent while paused.
TEST(HostMovieDecoder, TheKitsMovieIsHeardThroughTheMixer) {
    TempFolder folder;
    const std::string path = folder.Path() + "/kit.bik";
    MovieKitDesc desc;
    std::string error;
    if (!MOVIEKIT_Write(path, desc, &error)) GTEST_SKIP() << error;
    SNDKIT_SelectSilentOutput();
    ASSERT_TRUE(SNDKIT_Init(kSoundKitRate, kSoundKitChannels));
    // The master volume outlives this test, so it is saved here and restored at the end. At 255
    // the expected peaks depend on the movie's own volume alone.
    const int32_t master = SNDKIT_GetMasterVolume();
    SNDKIT_SetMasterVolume(255);
    const MovieDecoder& d = HOST_MovieDecoder();
    int32_t w = 0, h = 0, frames = 0;
    void* movie = d.open(path.c_str(), &w, &h, &frames);
    ASSERT_NE(movie, nullptr);
    for (int32_t f = 0; f < 45; ++f) ASSERT_TRUE(d.decode(movie));  // 1.5 s of pictures, about as much sound

    struct Case {
        const char* what;
        float volume;
        bool paused;
        double peak;
    };
    const Case cases[] = {
        {"full volume", 1.0f, false, 8000.0},
        {"half volume", 0.5f, false, 4000.0},
        {"paused", 1.0f, true, 0.0},
    };
    for (const Case& c : cases) {
        d.volume(movie, c.volume);
        d.pause(movie, c.paused);
        // A tenth of a second: 44 whole periods of the tone.
        std::vector<int16_t> out(2 * 4410);
        SNDKIT_Render(out.data(), 4410);
        double peak = 0.0;
        bool same = true;
        // Samples alternate between the two sides, so each step of 2 compares one pair.
        for (size_t k = 0; k < out.size(); k += 2) {
            peak = std::max(peak, std::fabs(double(out[k])));
            same = same && out[k] == out[k + 1];
        }
        // The margin is 5 percent plus 1: 401 at full volume, 201 at half, and only 1 when paused.
        EXPECT_NEAR(peak, c.peak, c.peak * 0.05 + 1.0) << c.what;
        EXPECT_TRUE(same) << c.what << ": both sides carry the same tone";
    }
    // Unpaused first, so that the silence checked below comes from closing the movie and not from
    // the pause.
    d.pause(movie, false);
    d.close(movie);
    std::vector<int16_t> after(2 * 441);
    SNDKIT_Render(after.data(), 441);
    EXPECT_EQ(*std::max_element(after.begin(), after.end()), 0) << "the closed movie is no longer heard";
    SNDKIT_Close();
    SNDKIT_SetMasterVolume(master);
}

}  // namespace
