// Pictures through their cache, images with frame animation, rounded panels
// and frames, written by the kit and drawn on the recording port.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "render/port/picture.h"
#include "render/port/texture_slots.h"
#include "tests/ui/element_kit_test_kit.h"
#include "ui/elements/element_records.h"

namespace {

using namespace elementkit;

// Serves pictures, images, panels and frames written by the kit, draws one child at a time and
// checks the shapes, draw words, quad counters and picture cache that result. The picture tests
// follow cache entries and their use counts through opening, drawing, release and ticks. The image
// tests read texture slots and draw modes from the shape words and compare corner points with the
// outline asked for. Elements are placed in screen fractions from 0 to 1 while vertices come back
// from -1 to 1, so the tests convert between the two.
constexpr uint32_t kWhite = 0x80808080u;

UIPictureRecord PictureHead(const char* name, float x, float y, float w, float h, uint16_t flags = 0) {
    UIPictureRecord p{};
    p.pictureFlags = flags;
    p.x = x, p.y = y, p.width = w, p.height = h;
    p.depth = 17.0f;
    for (uint32_t& c : p.colours) c = kWhite;
    UIKIT_SetName(p.name, sizeof p.name, name);
    UIKIT_SetName(p.wideName, sizeof p.wideName, "none");
    // No alternative is chosen: the element shows its own name, and a step forward from here lands
    // on alternative 0.
    p.current = -1;
    return p;
}

UIImageRecord ImageHead(float x, float y, float w, float h) {
    UIImageRecord r{};
    r.slot = -1;
    r.depth = 17;
    r.x = x, r.y = y, r.width = w, r.height = h;
    r.texture[2] = r.texture[3] = 1.0f;
    return r;
}

using PictureTest = ElementKitTest;

TEST_F(PictureTest, TwoPicturesOfOneNameShareAnEntryUntilTheDelayedReleaseRunsOut) {
    ASSERT_TRUE(Serve(
        [](UIKitBuilder& b) {
            return std::vector<uint32_t>{UIKIT_Picture(b, PictureHead("legal", 0.25f, 0.5f, 0.5f, 0.25f)),
                                         UIKIT_Picture(b, PictureHead("LEGAL", 0.25f, 0.5f, 0.0f, 0.0f))};
        },
        {"legal"}));
    // "legal" and "LEGAL" differ only in case and share one entry, which counts two uses.
    EXPECT_EQ(UI_GetPictureCacheCount(), 1);
    EXPECT_EQ(UI_GetPictureUseCount("legal"), 2);
    const Picture* shown = Child<UIPictureRecord>(0)->picture;
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(Child<UIPictureRecord>(1)->picture.Get(), shown);

    // The quad covers the fractions given: x 0.25 to 0.75, y 0.5 to 0.75.
    std::vector<PortShape> quads = Draw(Child(0));
    ASSERT_EQ(quads.size(), 1u);
    // A fraction f becomes 2f - 1: x 0.25 gives -0.5 and 0.75 gives 0.5, y 0.5 gives 0 and 0.75
    // gives 0.5. Vertices 0 and 3 are opposite corners.
    EXPECT_NEAR(quads[0].vertices[0].x, -0.5f, 1e-5f);
    EXPECT_NEAR(quads[0].vertices[0].y, 0.0f, 1e-5f);
    EXPECT_NEAR(quads[0].vertices[3].x, 0.5f, 1e-5f);
    EXPECT_NEAR(quads[0].vertices[3].y, 0.5f, 1e-5f);
    EXPECT_EQ(quads[0].vertices[0].colour, kWhite);
    EXPECT_EQ(quads[0].word & MW_SLOT_MASK, uint32_t(SKUTEX_GetTileSlot(shown, 0)));
    // Without a size the picture's own: 64 by 32 pixels.
    quads = Draw(Child(1));
    ASSERT_EQ(quads.size(), 1u);
    // The range from -1 to 1 is 2 wide, so 64 of 512 pixels span 0.25 and 32 of 448 about 0.143.
    EXPECT_NEAR(quads[0].vertices[3].x - quads[0].vertices[0].x, 2.0f * 64.0f / 512.0f, 1e-5f);
    EXPECT_NEAR(quads[0].vertices[3].y - quads[0].vertices[0].y, 2.0f * 32.0f / 448.0f, 1e-5f);

    // Closed, the entry waits out one tick and goes on the next.
    root->Close();
    root = nullptr;
    EXPECT_EQ(UI_GetPictureCacheCount(), 1);
    UI_TickPictureCache();
    EXPECT_EQ(UI_GetPictureCacheCount(), 1);
    UI_TickPictureCache();
    EXPECT_EQ(UI_GetPictureCacheCount(), 0);
}

TEST_F(PictureTest, APictureTakenBackBeforeItsReleaseRunsOutIsNotLoadedAgain) {
    ASSERT_TRUE(Serve([](UIKitBuilder&) { return std::vector<uint32_t>{}; }, {"legal"}));
    Picture* first = UI_AcquirePicture("legal");
    // The second argument is the delay in ticks; one tick of the two leaves the entry in place.
    UI_ReleasePicture("legal", 2);
    UI_TickPictureCache();
    EXPECT_EQ(UI_AcquirePicture("Legal"), first);
    // Taking the picture back cancels the rest of the delay: the count is a plain 1 again.
    EXPECT_EQ(UI_GetPictureUseCount("legal"), 1);
    // With no delay the entry goes at once, without a tick.
    UI_ReleasePicture("legal", 0);
    EXPECT_EQ(UI_GetPictureCacheCount(), 0);
}

TEST_F(PictureTest, AFullCacheRefusesANewPictureAndItsElementFailsToOpen) {
    std::vector<std::string> names;
    // The loop runs to the cache size inclusive, which makes one name more than fits; that last
    // name is the one refused.
    for (int i = 0; i <= kUIPictureCacheSize; ++i) names.push_back("pic" + std::to_string(i));
    ASSERT_TRUE(Serve([](UIKitBuilder&) { return std::vector<uint32_t>{}; }, names));
    for (int i = 0; i < kUIPictureCacheSize; ++i) ASSERT_NE(UI_AcquirePicture(names[size_t(i)].c_str()), nullptr);
    // A full cache answers null and keeps its entries: nothing in use is pushed out to make room.
    EXPECT_EQ(UI_AcquirePicture(names.back().c_str()), nullptr);
    EXPECT_EQ(UI_GetPictureCacheCount(), kUIPictureCacheSize);
}

TEST_F(PictureTest, AlternativesStepAndALoadAtDrawPictureGoesBackAfterTwoTicks) {
    ASSERT_TRUE(Serve(
        [](UIKitBuilder& b) {
            UIPictureAlternative a{}, c{};
            UIKIT_SetName(a.name, sizeof a.name, "first");
            UIKIT_SetName(a.wideName, sizeof a.wideName, "none");
            UIKIT_SetName(c.name, sizeof c.name, "second");
            UIKIT_SetName(c.wideName, sizeof c.wideName, "wide");
            return std::vector<uint32_t>{
                UIKIT_Picture(b, PictureHead("plain", 0.1f, 0.1f, 0.5f, 0.5f, kPictureLoadAtDraw), {a, c})};
        },
        {"plain", "first", "second", "wide"}));
    UIElement* picture = Child(0);
    EXPECT_EQ(UI_GetPictureCacheCount(), 0) << "loaded only when drawn";
    // From none, forward goes to the first; back from the first wraps.
    EXPECT_EQ(picture->Update(nullptr, 4), 4);
    EXPECT_EQ(Child<UIPictureRecord>(0)->current, 0);
    EXPECT_EQ(picture->Update(nullptr, 3), 3);
    EXPECT_EQ(Child<UIPictureRecord>(0)->current, 1);
    EXPECT_EQ(picture->Update(nullptr, 5), 0);
    // Set before the draw because the name is chosen when the picture is loaded, which here
    // happens in the draw itself.
    GFX_SetWidescreenMode(1);
    // The draw takes the picture and releases it again, so afterwards the count is no longer a use
    // but the delay, held as -2. Two ticks leave the entry in place and the third removes it.
    EXPECT_EQ(Draw(picture).size(), 1u);
    EXPECT_EQ(UI_GetPictureUseCount("wide"), -2) << "the widescreen name of the second alternative";
    UI_TickPictureCache();
    UI_TickPictureCache();
    EXPECT_EQ(UI_GetPictureCacheCount(), 1);
    UI_TickPictureCache();
    EXPECT_EQ(UI_GetPictureCacheCount(), 0);
}

// --- Images ----------------------------------------------------------------------

class ImageTest : public ElementKitTest {
protected:
    // The texture id map is global, so the five ids are unmapped again for later tests.
    ~ImageTest() override {
        for (uint32_t id = kFirstId; id < kFirstId + 5; ++id) g_textureIdMap[id] = kTextureIdUnmapped;
    }
    // Texture ids 101 to 105 stand in slots 21 to 25.
    void MapTextures() {
        for (uint32_t id = kFirstId; id < kFirstId + 5; ++id) g_textureIdMap[id] = uint16_t(id - kFirstId + 21);
    }
    static constexpr uint32_t kFirstId = 101;
};

TEST_F(ImageTest, FramesAdvanceAsTheirTimerRunsOut) {
    ASSERT_TRUE(Serve([](UIKitBuilder& b) {
        UIImageRecord head = ImageHead(0.1f, 0.1f, 0.2f, 0.2f);
        // The still texture is not among the frames: slot 25 means it was drawn, slots 21 to 24
        // mean a frame was.
        head.textureId = 105;
        head.frameTime = 0.1f;
        const uint32_t style = UIKIT_ElementStyle(b, kWhite);
        return std::vector<uint32_t>{UIKIT_Image(b, head, style, {101, 102, 103, 104}),
                                     UIKIT_Image(b, head, style, {101, 102, 103, 104})};
    }));
    MapTextures();
    // Each call draws the element and so moves its frame timer on by frameTimeUs; an extra call
    // would shift every later result. Anything but exactly one quad gives -1.
    auto slotOf = [&](UIElement* e) {
        const std::vector<PortShape> quads = Draw(e);
        return quads.size() == 1 ? int32_t(quads[0].word & MW_SLOT_MASK) : -1;
    };
    // Drawn every 40 ms: 0.1 s gives 0.06 and 0.02, then -0.02 steps to the
    // second frame (texture 102, slot 22) with 0.08 left.
    g_gameTracker.frameTimeUs = 40000;
    EXPECT_EQ(slotOf(Child(0)), 21);
    EXPECT_EQ(slotOf(Child(0)), 21);
    EXPECT_EQ(slotOf(Child(0)), 22);
    EXPECT_EQ(Child<UIImageRecord>(0)->currentFrame, 1);
    // A first frame of 0.45 s steps four times, round to where it began,
    // with 0.05 left: one more 40 ms frame stays, the next steps.
    g_gameTracker.frameTimeUs = 450000;
    // The second image has its own timer, not yet started. 0.1 less 0.45 is -0.35, and four steps
    // of 0.1 bring it to 0.05, back on the first of four frames.
    EXPECT_EQ(slotOf(Child(1)), 21);
    g_gameTracker.frameTimeUs = 40000;
    EXPECT_EQ(slotOf(Child(1)), 21);
    EXPECT_EQ(slotOf(Child(1)), 22);
}

TEST_F(ImageTest, InputStepsTheFrameAndAFrameOutsideTheListDrawsTheStillTexture) {
    ASSERT_TRUE(Serve([](UIKitBuilder& b) {
        UIImageRecord head = ImageHead(0.1f, 0.1f, 0.2f, 0.2f);
        head.textureId = 105;
        head.currentFrame = 9;  // no animation: the data's frame stays
        return std::vector<uint32_t>{UIKIT_Image(b, head, UIKIT_ElementStyle(b, kWhite), {101, 102, 103})};
    }));
    MapTextures();
    std::vector<PortShape> quads = Draw(Child(0));
    ASSERT_EQ(quads.size(), 1u);
    // Frame 9 is outside the list of three, so texture 105 in slot 25 is drawn.
    EXPECT_EQ(quads[0].word & MW_SLOT_MASK, 25u);
    EXPECT_EQ(Child(0)->Update(nullptr, 3), 3);
    // Frame 9 counts as the first when stepping back, so the step wraps to the last frame, 2;
    // forward from there wraps to 0.
    EXPECT_EQ(Child<UIImageRecord>(0)->currentFrame, 2) << "back from outside wraps from the first";
    EXPECT_EQ(Child(0)->Update(nullptr, 4), 4);
    EXPECT_EQ(Child<UIImageRecord>(0)->currentFrame, 0);
    EXPECT_EQ(Child(0)->Update(nullptr, 1), 0);
}

// The draw mode by the final alpha byte; a clear colour still draws an image
// but neither a panel nor a frame.
TEST_F(ImageTest, TheAlphaByteChoosesTheDrawMode) {
    // The value 0x80, its neighbours on both sides, and fully clear.
    const uint8_t alphas[] = {0x80, 0x7F, 0x81, 0x00};
    ASSERT_TRUE(Serve([&](UIKitBuilder& b) {
        std::vector<uint32_t> out;
        for (uint8_t alpha : alphas) {
            // The alpha goes in the top byte above an unchanged colour, so the rows differ in
            // alpha alone.
            const uint32_t style = UIKIT_ElementStyle(b, uint32_t(alpha) << 24 | 0x808080u);
            out.push_back(UIKIT_Image(b, ImageHead(0.1f, 0.1f, 0.2f, 0.2f), style));
            UIPanelRecord panel{};
            panel.slot = -1;
            panel.depth = 17;
            panel.x = panel.y = 0.1f;
            panel.width = panel.height = 0.2f;
            panel.segments = 2;
            out.push_back(UIKIT_Panel(b, panel, style));
            UIFrameRecord frame{};
            frame.slot = -1;
        frame.depth = 17;
            frame.depth = 17;
            frame.x = frame.y = 0.1f;
            frame.width = frame.height = 0.2f;
            frame.thickness = 0.01f;
            out.push_back(UIKIT_Frame(b, frame, style));
        }
        return out;
    }));
    for (size_t i = 0; i < std::size(alphas); ++i) {
        SCOPED_TRACE(int(alphas[i]));
        // Only an alpha of exactly 0x80 takes mode 3072; 0x7F and 0x81 both take 3074.
        const uint32_t expected = alphas[i] == 0x80 ? WordOf(3072) : WordOf(3074);
        for (int kind = 0; kind < 3; ++kind) {
            // Each alpha added an image, a panel and a frame in that order, so alpha i starts at
            // child 3 * i: 0x81, at index 2, has children 6 to 8.
            const std::vector<PortShape> shapes = Draw(Child(int32_t(3 * i) + kind));
            if (alphas[i] == 0 && kind > 0) {
                EXPECT_TRUE(shapes.empty()) << kind;
                continue;
            }
            ASSERT_FALSE(shapes.empty()) << kind;
            for (const PortShape& s : shapes) EXPECT_EQ(s.word, expected) << kind;
        }
    }
}

// Every corner point of a panel lies on its rounded outline: inside the
// rectangle, and no farther from its corner's centre than the radius.
TEST_F(ImageTest, PanelCornersFanOutToTheirRadiusAndSegmentsStopAtTwelve) {
    ASSERT_TRUE(Serve([](UIKitBuilder& b) {
        const uint32_t style = UIKIT_ElementStyle(b, kWhite);
        std::vector<uint32_t> out;
        for (uint16_t flags : {uint16_t(0), kPanelSquareBottom}) {
            UIPanelRecord panel{};
            panel.slot = -1;
            panel.depth = 17;
            panel.x = 0.25f, panel.y = 0.25f, panel.width = 0.5f, panel.height = 0.5f;
            panel.radiusX = panel.radiusY = 0.1f;
            // Far above the limit, so that the triangle counts below show the cut to 12 per
            // corner: 48 for four round corners, 24 for two.
            panel.segments = 40;
            panel.wideFlags = flags;
            out.push_back(UIKIT_Panel(b, panel, style));
        }
        return out;
    }));
    struct Case {
        int32_t child;
        uint32_t quads, triangles;
    };
    // Three body quads and four fans of 12; with square lower corners two
    // quads (the middle band reaches the bottom) and two fans.
    for (const Case c : {Case{0, 3, 48}, Case{1, 2, 24}}) {
        SCOPED_TRACE(c.child);
        // The counters add up over draws; without the reset the second panel would include the
        // first one's shapes.
        GFX_ResetQuadCounters();
        const std::vector<PortShape> triangles = Draw(Child(c.child), 3);
        EXPECT_EQ(GFX_GetQuadCounter(0), c.quads);
        EXPECT_EQ(GFX_GetQuadCounter(1), c.triangles);
        const bool squareBottom = c.child == 1;
        bool bottomLeftCorner = false;
        for (const PortShape& t : triangles)
            for (int k = 0; k < 3; ++k) {
                const float x = (t.vertices[k].x + 1.0f) * 0.5f, y = (t.vertices[k].y + 1.0f) * 0.5f;
                // The rectangle's own corner point appears only when the lower corners are square;
                // a rounded corner never reaches it.
                bottomLeftCorner |= std::fabs(x - 0.25f) < 1e-5f && std::fabs(y - 0.75f) < 1e-5f;
                // The lower corners of this panel start at 0.75 - 0.1 = 0.65 and are square, so
                // the radius rule does not hold there.
                if (squareBottom && y > 0.65f) continue;
                EXPECT_GE(x, 0.25f - 1e-5f);
                EXPECT_LE(x, 0.75f + 1e-5f);
                EXPECT_GE(y, 0.25f - 1e-5f);
                EXPECT_LE(y, 0.75f + 1e-5f);
                // A corner's centre lies one radius in from both edges: 0.25 + 0.1 = 0.35 and 0.75
                // - 0.1 = 0.65. The halves of the panel pick the nearer one.
                const float cx = x < 0.5f ? 0.35f : 0.65f, cy = y < 0.5f ? 0.35f : 0.65f;
                // Only points beyond the centre lines in both directions belong to a corner; those
                // along the straight edges are bound by the rectangle alone.
                if ((x < 0.35f || x > 0.65f) && (y < 0.35f || y > 0.65f)) {
                    EXPECT_LE(std::hypot(x - cx, y - cy), 0.1f + 1e-5f) << x << "," << y;
                }
            }
        EXPECT_EQ(bottomLeftCorner, squareBottom);
    }
}

TEST_F(ImageTest, FrameOutlinesLeaveTheMiddleOpen) {
    ASSERT_TRUE(Serve([](UIKitBuilder& b) {
        UIFrameRecord frame{};
        frame.slot = -1;
        frame.depth = 17;
        frame.x = 0.25f, frame.y = 0.25f, frame.width = 0.5f, frame.height = 0.5f;
        frame.radiusX = frame.radiusY = 0.1f;
        frame.thickness = 0.02f;
        frame.segments = 3;
        return std::vector<uint32_t>{UIKIT_Frame(b, frame, UIKIT_ElementStyle(b, kWhite))};
    }));
    GFX_ResetQuadCounters();
    const std::vector<PortShape> quads = Draw(Child(0));
    // Four straight sides and three quads for each of the four corners make 16.
    EXPECT_EQ(GFX_GetQuadCounter(0), 4u + 4u * 3u);
    ASSERT_EQ(quads.size(), 16u);
    // No quad reaches into the middle, farther than the thickness from every
    // edge.
    for (const PortShape& q : quads)
        for (int k = 0; k < 4; ++k) {
            const float x = (q.vertices[k].x + 1.0f) * 0.5f, y = (q.vertices[k].y + 1.0f) * 0.5f;
            // Distance to the nearest edge, negative outside: the point 0.27, 0.5 gives 0.02, just
            // the thickness.
            const float inside = std::min({x - 0.25f, 0.75f - x, y - 0.25f, 0.75f - y});
            EXPECT_GE(inside, -1e-5f);
            // Corners are exempt from the upper bound because the band curves away from the edges
            // there: on the diagonal an inner arc of radius 0.08 lies about 0.043 from both, more
            // than the thickness of 0.02.
            const bool nearCorner = (x < 0.35f || x > 0.65f) && (y < 0.35f || y > 0.65f);
            if (!nearCorner) {
                EXPECT_LE(inside, 0.02f + 1e-5f) << x << "," << y;
            }
        }
}

}  // namespace
