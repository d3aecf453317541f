// Screen rectangles of the player's overlays: one quad queued depth-sorted,
// its corners taken from the 512 by 384 screen to device space.
#include <gtest/gtest.h>

#include "render/quad_list.h"

namespace {

TEST(ScreenRectTest, CornersMapFromTheScreenToDeviceSpace) {
    GFX_ClearQueuedQuads();
    GFX_DrawScreenRect(128.0f, 96.0f, 256.0f, 192.0f, 5, 0x80402010u, 1.0f);
    ASSERT_EQ(GFX_GetQueuedQuadCount(), 1);
    const QueuedQuad* q = GFX_GetQueuedQuad(0);
    EXPECT_TRUE(q->sorted);
    EXPECT_EQ(q->drawFlags, 2u);
    EXPECT_EQ(q->slot, 5);
    const float expected[kQuadVertexCount][4] = {
        {-0.5f, -0.5f, 0.0f, 0.0f}, {0.5f, -0.5f, 1.0f, 0.0f}, {-0.5f, 0.5f, 0.0f, 1.0f}, {0.5f, 0.5f, 1.0f, 1.0f}};
    for (int i = 0; i < kQuadVertexCount; ++i) {
        SCOPED_TRACE(i);
        const QuadVertex& v = q->vertices[i];
        EXPECT_EQ(v.x, expected[i][0]);
        EXPECT_EQ(v.y, expected[i][1]);
        EXPECT_EQ(v.u, expected[i][2]);
        EXPECT_EQ(v.v, expected[i][3]);
        EXPECT_EQ(v.depth, 17.5f);
        EXPECT_EQ(v.colour, 0x80402010u);
    }
    GFX_ClearQueuedQuads();
}

}  // namespace
