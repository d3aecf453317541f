// Debugger output kept for the end of the frame: nothing is written before
// the frame ends, then every kept line in the order given, and output that
// is written at once never overtakes lines kept before it.
#include <gtest/gtest.h>

#include <string>

#include "platform/host/host.h"

namespace {

TEST(DebugOutput, LinesKeptForTheFrameEndComeOutThenInTheirOrder) {
    testing::internal::CaptureStderr();
    HOST_DebugOutputAtFrameEnd("one\n");
    HOST_DebugOutputAtFrameEnd("two\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    testing::internal::CaptureStderr();
    HOST_FlushDebugOutput();
    HOST_FlushDebugOutput();  // nothing is written twice
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "one\ntwo\n");
}

TEST(DebugOutput, OutputWrittenAtOnceFollowsTheLinesKeptBeforeIt) {
    testing::internal::CaptureStderr();
    HOST_DebugOutputAtFrameEnd("event 1\n");
    HOST_DebugOutput("warning\n");
    HOST_DebugOutputAtFrameEnd("event 2\n");
    const HostButton ok{1, "OK"};
    HOST_MessageBox("Box", "text", HOST_ICON_WARNING, &ok, 1);  // headless: on standard error
    HOST_DebugOutputAtFrameEnd("event 3\n");
    HOST_FlushDebugOutput();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "event 1\nwarning\nevent 2\nBox: text\nevent 3\n");
}

// More lines than are kept at once, and one longer than all of them: none
// is lost, cut or reordered.
TEST(DebugOutput, AFrameOfManyLinesLosesNone) {
    std::string expected;
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3000; ++i) {
        const std::string line = "Animation event: line " + std::to_string(i) + "\n";
        HOST_DebugOutputAtFrameEnd(line.c_str());
        expected += line;
    }
    const std::string longLine = std::string(40000, 'x') + "\n";
    HOST_DebugOutputAtFrameEnd(longLine.c_str());
    HOST_DebugOutputAtFrameEnd("last\n");
    HOST_FlushDebugOutput();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), expected + longLine + "last\n");
}

}  // namespace
