// The menus' background stream, by name.
#include <gtest/gtest.h>

#include "audio/stream/front_end_stream.h"
#include "tests/audio/stream/stream_test_kit.h"

namespace {

// Drives the front-end stream through its play call and watches which stream object is current and
// how many are alive. The kit's Tick completes pending reads and services the streams between
// steps. The current stream is global, so the fixture clears it after each test.
class FrontEndStreamTest : public audiotest::StreamTest {
protected:
    // Runs before the base destructor, so the stream is let go while its file loader is still
    // installed.
    ~FrontEndStreamTest() override { GAMELOOP_PlayFrontEndStream(nullptr); }
};

TEST_F(FrontEndStreamTest, TheSameNameInAnyCaseKeepsItOthersReplaceOrStopIt) {
    MulDesc d;
    d.adpcm = {std::vector<uint8_t>(100 * kMulBlockBytes, 0)};
    const std::vector<uint8_t> bytes = AUDIOKIT_MulFile(d);
    Write("MENU", bytes);
    Write("credits", bytes);
    GAMELOOP_PlayFrontEndStream("MENU");
    MultiplexStream* menu = GAMELOOP_GetFrontEndStream();
    ASSERT_NE(menu, nullptr);
    // True for a stream still waiting on its reads as well as one already playing.
    EXPECT_TRUE(audiotest::StreamStarted(menu));
    EXPECT_EQ(menu->channels[0].group, SOUND_GetSpecialGroup(SOUNDGROUP_MUSIC_STREAM));
    Tick();
    EXPECT_EQ(menu->state, MULSTATE_PLAYING);
    GAMELOOP_PlayFrontEndStream("Menu");
    EXPECT_EQ(GAMELOOP_GetFrontEndStream(), menu) << "kept, not restarted";
    EXPECT_EQ(menu->state, MULSTATE_PLAYING);
    EXPECT_EQ(MultiplexStream::CountLive(), 1);

    GAMELOOP_PlayFrontEndStream("credits");
    ASSERT_NE(GAMELOOP_GetFrontEndStream(), nullptr);
    // A fresh stream (it may reuse the menu's freed memory): not yet playing.
    EXPECT_NE(GAMELOOP_GetFrontEndStream()->state, MULSTATE_PLAYING);
    Tick();
    EXPECT_EQ(MultiplexStream::CountLive(), 1) << "the menu stream went";

    // A name that does not open leaves nothing playing.
    GAMELOOP_PlayFrontEndStream("missing");
    EXPECT_EQ(GAMELOOP_GetFrontEndStream(), nullptr);
    GAMELOOP_PlayFrontEndStream("MENU");
    ASSERT_NE(GAMELOOP_GetFrontEndStream(), nullptr);
    GAMELOOP_PlayFrontEndStream("");
    EXPECT_EQ(GAMELOOP_GetFrontEndStream(), nullptr);
    // The last stream was dropped with its header read possibly pending; it is counted until that
    // read completes.
    Tick();
    EXPECT_EQ(MultiplexStream::CountLive(), 0);
}

}  // namespace
