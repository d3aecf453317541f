// Channels on streams the kit writes: decoding by the clock, angles,
// subtitles, the camera, the objects' hand-back, and damaged data.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "cine/cine_channel.h"
#include "tests/cine/cine_test_kit.h"
#include "tests/cine/clock_source.h"
#include "core/trace/call_record.h"
#include "camera/camera.h"
#include "physics/character_proxy.h"
#include "physics/game_world.h"
#include "physics/physics_world.h"
#include "physics/rigid_body.h"
#include "player/look/look_at.h"
#include "player/player.h"
#include "player/player_object.h"
#include "ui/hud/subtitle_box.h"
#include "world/instance/instance_messages.h"
#include "world/messages/message_queue.h"
#include "world/messages/message_catalogue.h"

namespace {

using cinetest::CineTest;

class CineChannelTest : public CineTest {
protected:
    void SetUp() override {
        CineTest::SetUp();
        CINE_SetSubtitleLanguages(0, 0);
        SUBTITLE_ClearBox();
    }
    void TearDown() override {
        delete channel;
        CINE_SetSubtitleLanguages(-1, 0);
        CineTest::TearDown();
    }
    // A channel in ring mode fed the whole stream at once (it must fit).
    CineChannel* Feed(const CineKitChannel& c, bool takeCamera = false, bool restore = true) {
        channel = new CineChannel(&source, takeCamera, restore, 0);
        const std::vector<uint8_t> bytes = CINEKIT_ChannelStream(c);
        EXPECT_TRUE(channel->Write(bytes.data(), uint32_t(bytes.size())));
        channel->Start();
        return channel;
    }

    ClockSource source;
    CineChannel* channel = nullptr;
};

// A clock that jumps several frames decodes every record between, in order.
TEST_F(CineChannelTest, AClockJumpDecodesEveryRecordInOrder) {
    CineKitChannel c;
    for (int32_t f = 0; f < 6; ++f) c.frames.push_back({f, {}, "0 line " + std::to_string(f) + "\r"});
    Feed(c);
    const int32_t before = SUBTITLE_GetLoggedCount();
    source.clock = 0.5f;
    channel->Update();
    EXPECT_EQ(SUBTITLE_GetLoggedCount() - before, 1);
    source.clock = 4.25f;
    channel->Update();
    EXPECT_EQ(SUBTITLE_GetLoggedCount() - before, 5);
    EXPECT_STREQ(SUBTITLE_GetLastLogged(), "line 4");
    EXPECT_STREQ(SUBTITLE_GetLine(0), "line 3");
    EXPECT_STREQ(SUBTITLE_GetLine(1), "line 4");
    EXPECT_EQ(channel->Frame(), 5);
    source.clock = 9.0f;
    channel->Update();
    EXPECT_TRUE(channel->HasEnded()) << "the end record";
}

// Values interpolate by the clock's fraction; angles take the short way
// across 0.
TEST_F(CineChannelTest, ValuesAndAnglesInterpolate) {
    CineKitChannel c;
    c.cameraCount = 1;
    c.frames = {{0, std::vector<float>(11, 0.0f), ""}, {1, std::vector<float>(11, 0.0f), ""}};
    c.frames[0].values[3] = 6.2f;
    c.frames[1].values[3] = 0.1f;
    c.frames[0].values[6] = 10.0f;
    c.frames[1].values[6] = 20.0f;
    c.frames.push_back({2, {}, ""});
    Feed(c);
    source.clock = 1.25f;
    channel->Update();
    // Both frames decoded: previous 6.2, current 0.1, a quarter of the way.
    EXPECT_NEAR(channel->Value(6), 12.5f, 1e-4);
    const float expected = std::fmod(6.2f + 0.25f * (0.1f + 2.0f * float(M_PI) - 6.2f), 2.0f * float(M_PI));
    EXPECT_NEAR(channel->Angle(3), expected, 1e-4);
    EXPECT_GT(channel->Angle(3), 6.2f) << "upward toward 2 pi, not back through pi";
    source.clock = 1.75f;
    channel->Update();
    EXPECT_NEAR(channel->Angle(3), 6.2f + 0.75f * (0.1f + 2.0f * float(M_PI) - 6.2f) - 2.0f * float(M_PI), 1e-4);
    EXPECT_LT(channel->Angle(3), 0.1f) << "across 0";
}

struct LanguageCase {
    int32_t current, alternative;
    uint8_t mode;
    int32_t lineLanguage;
    bool shown, logged;
};

TEST_F(CineChannelTest, SubtitlesFollowTheLanguages) {
    const LanguageCase cases[] = {
        {2, 0, 0, 2, true, true},     // the player's language
        {2, 0, 0, 3, false, false},   // another
        {2, 0, 2, 2, false, false},   // mode 2 shows none
        {-1, 4, 1, 4, true, true},    // none chosen: the alternative in mode 1
        {-1, 4, 0, 4, false, true},   // otherwise only logged
        {-1, 4, 0, 5, false, false},  // not the alternative
    };
    for (const LanguageCase& l : cases) {
        CINE_SetSubtitleLanguages(l.current, l.alternative);
        source.mode = l.mode;
        SUBTITLE_ClearBox();
        delete channel;
        channel = nullptr;
        CineKitChannel c;
        c.frames = {{0, {}, std::to_string(l.lineLanguage) + " hello\nthere\r"}};
        Feed(c);
        const int32_t before = SUBTITLE_GetLoggedCount();
        channel->Update();
        EXPECT_EQ(std::string(SUBTITLE_GetLine(1)) == "there", l.shown) << l.current << " " << l.lineLanguage;
        EXPECT_EQ(std::string(SUBTITLE_GetLine(0)) == "hello", l.shown) << "each line-feed part";
        EXPECT_EQ(SUBTITLE_GetLoggedCount() - before, l.logged ? 2 : 0) << l.current << " " << l.lineLanguage;
    }
}

// Text that fills the subtitle buffer without a line end is dropped with a
// notice; text after it still shows.
TEST_F(CineChannelTest, SubtitleTextWithoutLineEndsIsDropped) {
    CineKitChannel c;
    c.frames = {{0, {}, std::string(1023, 'x') + "0 after\r"}};
    Feed(c);
    channel->Update();
    EXPECT_STREQ(SUBTITLE_GetLine(0), "bad subtitle data");
    EXPECT_STREQ(SUBTITLE_GetLine(1), "after");
}

// A record waits until all of it is there.
TEST_F(CineChannelTest, APartialRecordWaits) {
    CineKitChannel c;
    c.frames = {{0, {}, "0 first\r"}, {1, {}, "0 second\r"}};
    const std::vector<std::vector<uint8_t>> pieces = CINEKIT_ChannelPieces(c);
    channel = new CineChannel(&source, false, true, 0);
    channel->Start();
    for (const std::vector<uint8_t>& p : {pieces[0], pieces[1]}) channel->Write(p.data(), uint32_t(p.size()));
    channel->Write(pieces[2].data(), 7);
    source.clock = 1.0f;
    channel->Update();
    EXPECT_EQ(channel->Frame(), 1) << "the second record is not whole";
    EXPECT_STREQ(SUBTITLE_GetLastLogged(), "first");
    channel->Write(pieces[2].data() + 7, uint32_t(pieces[2].size() - 7));
    channel->Update();
    EXPECT_EQ(channel->Frame(), 2);
    EXPECT_STREQ(SUBTITLE_GetLastLogged(), "second");
    EXPECT_FALSE(channel->HasEnded());
}

// The camera's projection: 256 over the tangent series of half the field
// of view, which stays within a hair of tanf over a camera's range.
TEST_F(CineChannelTest, TheCameraProjectionFollowsItsFieldOfView) {
    for (float fov : {0.3f, 0.8f, 1.2f, 1.5f}) {
        CineKitChannel c;
        c.cameraCount = 1;
        std::vector<float> v(11, 0.0f);
        v[0] = v[1] = v[2] = 1.0f;
        v[6] = 100.0f;
        v[9] = fov;
        c.frames = {{0, v, ""}, {1, v, ""}};
        delete channel;
        Feed(c);
        source.clock = 1.0f;
        channel->Update();
        g_camera.projectionDistance = 1.0f;
        ASSERT_TRUE(channel->ApplyToCamera(&g_camera));
        const float exact = 256.0f / std::tan(fov / 2);
        EXPECT_NEAR(g_camera.projectionDistance, exact, exact * 0.002f) << fov;
        EXPECT_NEAR(g_camera.position.x, 100.0f, 1e-3);
    }
    // 0 leaves the projection; so do less and not a number.
    for (float bad : {0.0f, -0.5f, NAN}) {
        CineKitChannel c;
        c.cameraCount = 1;
        std::vector<float> v(11, 1.0f);
        v[9] = bad;
        c.frames = {{0, v, ""}, {1, v, ""}};
        delete channel;
        Feed(c);
        source.clock = 1.0f;
        channel->Update();
        g_camera.projectionDistance = 321.0f;
        channel->ApplyToCamera(&g_camera);
        EXPECT_EQ(g_camera.projectionDistance, 321.0f) << bad;
    }
}

// The objects are taken over at the first frame and handed back at the end:
// the position and the control flag as they were, and the suspension from
// the game's own handling, set while the channel poses them, as it was
// before. The hidden flag is the cinematic events' and stays as they left
// it.
TEST_F(CineChannelTest, TheEndRestoresObjects) {
    for (const bool suspendedBefore : {false, true}) {
        const int32_t intro = suspendedBefore ? 190 : 90;
        Instance* actor = Actor(intro, Vector(1, 2, 3, 1));
        actor->flags2 = suspendedBefore ? INSTANCE_FLAG2_SUSPENDED : 0;
        CineKitChannel c;
        c.objects = {{intro, 1, {}}};
        c.frames = {{0, std::vector<float>(12, 1.0f), ""}};
        delete channel;
        Feed(c, false, true);
        channel->Update();
        EXPECT_TRUE(actor->flags & kInstanceFlagCineControlled) << suspendedBefore;
        EXPECT_TRUE(actor->flags2 & INSTANCE_FLAG2_SUSPENDED) << suspendedBefore;
        actor->position = Vector(50, 50, 50, 1);
        actor->flags |= INSTANCE_FLAG_HIDDEN;  // a "Hide" during the scene
        channel->End();
        EXPECT_FLOAT_EQ(actor->position.x, 1.0f);
        EXPECT_FLOAT_EQ(actor->position.z, 3.0f);
        EXPECT_EQ((actor->flags2 & INSTANCE_FLAG2_SUSPENDED) != 0, suspendedBefore);
        EXPECT_TRUE(actor->flags & INSTANCE_FLAG_HIDDEN) << suspendedBefore;
        EXPECT_FALSE(actor->flags & kInstanceFlagCineControlled);
    }
}

// A channel with a camera hands the camera back blending its follow angles
// and cutting for two frames, whether it took the camera or not; one
// without cameras leaves the camera alone. Taking it pops the mode below.
TEST_F(CineChannelTest, TheEndHandsTheCameraBack) {
    struct Case {
        int32_t cameras;
        bool takeCamera;
        int16_t blendAngles;
        uint8_t cut;
        int16_t modeAfter;
    };
    for (const Case& k : {Case{1, true, 1, 2, 0}, Case{1, false, 1, 2, 11}, Case{0, true, 7, 0, 11}}) {
        CineKitChannel c;
        c.cameraCount = k.cameras;
        std::vector<float> v(size_t(11 * k.cameras), 1.0f);
        c.frames = {{0, v, ""}, {1, v, ""}};
        CAMERA_Init(&g_camera);
        CAMERA_SetMode(&g_camera, 11);
        g_camera.blendAngles = 7;
        g_camera.cut = 0;
        delete channel;
        Feed(c, k.takeCamera, true);
        source.clock = 1.0f;
        channel->Update();
        channel->End();
        EXPECT_EQ(g_camera.blendAngles, k.blendAngles) << k.cameras << k.takeCamera;
        EXPECT_EQ(g_camera.cut, k.cut) << k.cameras << k.takeCamera;
        EXPECT_EQ(g_camera.mode, k.modeAfter) << k.cameras << k.takeCamera;
    }
    CAMERA_Init(&g_camera);
}

uint64_t KindToldOfControl(Instance*, uint32_t code) {
    return code == kQueryKind ? 0x200 : 0;
}
std::vector<uint32_t> g_controlPayloads;
uint64_t NoteControlMessage(Instance*, uint32_t code, uint32_t payload) {
    if (code == kMsgScriptControlB) g_controlPayloads.push_back(payload);
    return 0;
}

// Taking objects over suspends their character proxies and tells the
// instances whose kind asks for it; the player's look-at controllers let go.
// Handing back resumes the proxies, tells them again and puts their bodies
// where the instances are.
TEST_F(CineChannelTest, TakeOverAndHandBackReachProxyMessagesLookAtAndBody) {
    PHYS_CreateGameWorld();
    PlayerData playerData{};
    gPlayer = &playerData;
    Instance* player = Actor(1, Vector(10, 20, 30, 1));
    g_gameTracker.playerInstance = player;
    // Her two reach controllers, both reaching, one following the ground.
    ReachController reach[2] = {{player, 0, 0, 0, 0, 0}, {player, 0, 0, 0, 0, 0}};
    reach[0].TurnOn();
    reach[0].weight = 0.5f;
    reach[1].SetSnap(true);
    reach[1].weight = 1.0f;
    playerData.reachControllers[0] = &reach[0];
    playerData.reachControllers[1] = &reach[1];
    Instance* told = Actor(92, Vector(1, 2, 3, 1));
    told->queryHandler = KindToldOfControl;
    told->messageHandler = NoteControlMessage;
    Instance* quiet = Actor(93);
    quiet->messageHandler = NoteControlMessage;
    CharacterProxy proxy{};
    PHYS_InitCharacterProxy(&proxy);
    told->characterProxy = &proxy;
    told->physicsBody = PHYS_CreateBody(g_gameWorld);
    ASSERT_NE(told->physicsBody, nullptr);
    g_controlPayloads.clear();

    CineKitChannel c;
    c.objects = {{92, 1, {}}, {93, 1, {}}, {-1, 1, {}}};
    c.frames = {{0, std::vector<float>(36, 1.0f), ""}};
    Feed(c, false, true);
    channel->Update();
    g_callRecorder = nullptr;
    EXPECT_TRUE(proxy.suspended);
    EXPECT_EQ(g_controlPayloads, std::vector<uint32_t>{1});
    // Both let go at once: off, not following, no weight left to fade.
    for (const ReachController& r : reach) {
        EXPECT_FALSE(r.active);
        EXPECT_FALSE(r.snap);
        EXPECT_EQ(r.weight, 0.0f);
    }

    told->position = Vector(50, 60, 70, 1);
    channel->End();
    EXPECT_FALSE(proxy.suspended);
    EXPECT_EQ(g_controlPayloads, (std::vector<uint32_t>{1, 0}));
    // Restored to where it was taken from, and its body with it.
    const Vector body = PHYS_GetBodyPosition(told->physicsBody);
    EXPECT_NEAR(body.x, 1.0f, 1e-4f);
    EXPECT_NEAR(body.y, 2.0f, 1e-4f);
    EXPECT_NEAR(body.z, 3.0f, 1e-4f);

    told->characterProxy = nullptr;
    PHYS_DestroyBody(g_gameWorld, told->physicsBody);
    told->physicsBody = nullptr;
    g_gameTracker.playerInstance = nullptr;
    gPlayer = nullptr;
    PHYS_DestroyGameWorld();
}

// The hand-back empties the player's two message queues (what she was told
// while the channel held her is stale), keeping the messages a plain purge
// keeps; another object's queues, had it any, are not the channel's.
TEST_F(CineChannelTest, TheHandBackPurgesThePlayersQueues) {
    Instance* player = Actor(1, Vector(10, 20, 30, 1));
    PLAYER_InitDeinit(player, &g_gameTracker);
    Instance* other = Actor(94);
    PLAYER_InitDeinit(other, &g_gameTracker);  // a second player object, not the player
    g_gameTracker.playerInstance = player;
    PlayerObject* mine = PLAYER_GetPlayerObject(player);
    PlayerObject* theirs = PLAYER_GetPlayerObject(other);
    ASSERT_NE(mine, nullptr);
    ASSERT_NE(theirs, nullptr);
    for (StateMessageQueue* q : {&mine->pending, &mine->deferred, &theirs->pending}) {
        MSG_QueueAdd(q, 0x100015, 0, 0);
        MSG_QueueAdd(q, 0x10000001, 7, 0);
    }
    CineKitChannel c;
    c.objects = {{-1, 1, {}}, {94, 1, {}}};
    c.frames = {{0, std::vector<float>(24, 1.0f), ""}};
    Feed(c, false, true);
    channel->Update();
    ASSERT_FALSE(channel->FirstFrame());
    channel->End();
    for (StateMessageQueue* q : {&mine->pending, &mine->deferred}) {
        const StateMessage* kept = MSG_QueuePop(q);
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept->code, 0x10000001u);
        EXPECT_EQ(MSG_QueuePop(q), nullptr);
    }
    const StateMessage* first = MSG_QueuePop(&theirs->pending);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->code, 0x100015u);
    g_gameTracker.playerInstance = nullptr;
    for (Instance* i : {player, other}) {
        i->flags |= INSTANCE_FLAG_DEINIT;
        PLAYER_InitDeinit(i, &g_gameTracker);
        EXPECT_EQ(PLAYER_GetPlayerObject(i), nullptr);
        EXPECT_EQ(i->classData, nullptr);
        i->flags &= ~INSTANCE_FLAG_DEINIT;
    }
}

// An object whose intro is nowhere holds the first frame back.
TEST_F(CineChannelTest, TheFirstFrameWaitsForItsObjects) {
    CineKitChannel c;
    c.objects = {{91, 1, {}}};
    c.frames = {{0, std::vector<float>(12, 1.0f), "0 seen\r"}};
    Feed(c);
    channel->Update();
    EXPECT_TRUE(channel->FirstFrame());
    Instance* actor = Actor(91);
    channel->Update();
    EXPECT_FALSE(channel->FirstFrame());
    EXPECT_TRUE(actor->flags & kInstanceFlagCineControlled);
    channel->End();
}

// Damaged streams end the channel with a warning instead of reading past
// their records or waiting for ever.
TEST_F(CineChannelTest, DamagedStreamsEndTheChannel) {
    struct Case {
        const char* what;
        std::function<void(CineKitChannel&)> damage;
        std::function<void(std::vector<uint8_t>&)> bytes;
    };
    const Case cases[] = {
        {"nine cameras", [](CineKitChannel& c) { c.cameraCountOverride = 9; }, nullptr},
        {"a value index past the values", [](CineKitChannel& c) {
             c.triggers = {{3}};
             c.valueIndexShift = 5;
         }, nullptr},
        {"a header larger than the ring", nullptr,
         [](std::vector<uint8_t>& b) {
             const uint32_t huge = 0x100000;
             memcpy(b.data() + 8, &huge, 4);
         }},
        {"a header count past the header", nullptr,
         [](std::vector<uint8_t>& b) {
             const uint32_t many = 0x7FFFFFFF;
             memcpy(b.data() + 12 + 68, &many, 4);  // the anchor count
         }},
        {"a record's text past the record", nullptr,
         [](std::vector<uint8_t>& b) {
             // The first record follows the 112-byte header: size, frame, text bytes.
             const uint32_t text = 5000;
             memcpy(b.data() + 112 + 8, &text, 4);
         }},
        // Frame numbers the clock never reaches: counting on from the last
        // would run past the counter's range.
        {"the largest frame number", nullptr,
         [](std::vector<uint8_t>& b) {
             const int32_t frame = 0x7FFFFFFF;
             memcpy(b.data() + 112 + 4, &frame, 4);
         }},
        {"a frame before the first", nullptr,
         [](std::vector<uint8_t>& b) {
             const int32_t frame = -2;
             memcpy(b.data() + 112 + 4, &frame, 4);
         }},
    };
    for (const Case& k : cases) {
        CineKitChannel c;
        c.cameraCount = 0;
        c.frames = {{0, {}, ""}, {1, {}, ""}};
        if (k.damage) k.damage(c);
        std::vector<uint8_t> bytes = CINEKIT_ChannelStream(c);
        if (k.bytes) k.bytes(bytes);
        delete channel;
        channel = new CineChannel(&source, false, true, 0);
        channel->Write(bytes.data(), uint32_t(bytes.size()));
        channel->MarkDataEnd();
        channel->Start();
        source.clock = 5.0f;
        testing::internal::CaptureStderr();
        channel->Update();
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(channel->HasEnded()) << k.what;
    }
    // Data that stops before the end record ends the channel too, once the
    // source says no more will come.
    CineKitChannel c;
    c.frames = {{0, {}, ""}};
    c.endRecord = false;
    delete channel;
    Feed(c);
    source.clock = 3.0f;
    channel->Update();
    EXPECT_FALSE(channel->HasEnded()) << "more may come";
    channel->MarkDataEnd();
    testing::internal::CaptureStderr();
    channel->Update();
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(channel->HasEnded());
}

}  // namespace
