// The demo's pendulum, loaded from the demo world as ./run loads it: its
// default class loops its swing, reports its events and moves its segment
// matrices every frame.
#include <gtest/gtest.h>

#include "platform/host/host.h"
#include "tests/anim/anim_test_kit.h"
#include "tools/demo/demo_data.h"
#include "world/instance/instance_matrices.h"
#include "world/instance/instance_passes.h"

namespace {

using namespace animtest;

class DemoPendulumTest : public AnimWorldTest {};

TEST_F(DemoPendulumTest, ItSwingsLoopsAndReportsItsEventsFrameByFrame) {
    const WorldKit demo = DEMO_World();
    for (const ObjectDesc& o : demo.objects)
        if (o.name == "pendulum") kit.objects = {o};
    ASSERT_EQ(kit.objects.size(), 1u);
    Start();
    ASSERT_NE(instance->processHandler, nullptr);
    const AnimData* swing = OBJECT_GetAnimEntry(object, 0);
    ASSERT_NE(swing, nullptr);
    const float loop = float(swing->frameCount) * float(swing->ticksPerFrame);

    testing::internal::CaptureStderr();
    constexpr int kFrames = 24;  // 100 ticks a frame
    Matrix last = instance->matrices[2];
    int moved = 0;
    for (int frame = 0; frame < kFrames; ++frame) {
        instance->processHandler(instance, &g_gameTracker);
        INSTANCE_UpdateAllMatrices(instance);
        HOST_FlushDebugOutput();  // the frame ends: its event lines are written
        if (memcmp(&last, &instance->matrices[2], sizeof last) != 0) ++moved;
        last = instance->matrices[2];
    }
    const std::string said = testing::internal::GetCapturedStderr();
    auto count = [&](const std::string& what) {
        int n = 0;
        for (size_t at = said.find(what); at != std::string::npos; at = said.find(what, at + 1)) ++n;
        return n;
    };
    const int loops = int(float(kFrames) * 100.0f / loop);
    EXPECT_EQ(count("Animation event: pendulum code 2 "), loops);  // once a loop
    EXPECT_EQ(count("Animation event: pendulum code 6 "), loops);  // its frame event, once a loop
    EXPECT_GE(moved, kFrames - loops);  // frames that land on the same phase may repeat a pose
    EXPECT_FLOAT_EQ(MATH_VectorLengthSquared(instance->position), 0.0f);  // its root does not move
}

}  // namespace
