// Level code may post any code with any word. In the real program, every
// code of the message catalogue is posted as level code posts it, to every
// instance of the demo hall (the heroine, guard_01, the props) and to the
// characters together, with a wild word, none, a record off its alignment
// and a record cut short; every query with data is asked the same ways.
// Each is refused with a warning or handled: the run goes on to its end
// under the sanitizers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/guest/guest.h"
#include "platform/pc/pc_main.h"
#include "tests/platform/pc/demo_run.h"
#include "tests/tools/test_files.h"
#include "world/eventcode/object_services.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/messages/message_catalogue.h"

namespace {

constexpr int32_t kPostFrame = 120;  // the hall is loaded, the guard and the props are up
constexpr uint32_t kWild = 0x40;

// Level code's memory for the records: given to it as its own, and holding
// a unit's name, which a code that takes a text reads.
alignas(16) uint8_t s_levelBytes[256];
int32_t s_frames;

uint32_t Word(const void* p) {
    return uint32_t(reinterpret_cast<uintptr_t>(p));
}

// The words a code or query is posted with: wild, none, a record that lies
// 4 bytes off 16, a record whose last 4 bytes end level code's memory.
std::vector<uint32_t> Words() {
    return {kWild, 0, Word(s_levelBytes + 4), Word(s_levelBytes + sizeof s_levelBytes - 4)};
}

void PostEverything() {
    memset(s_levelBytes, 0, sizeof s_levelBytes);
    memcpy(s_levelBytes + 4, "demo_hall", 10);
    GUEST_ShareMemory(s_levelBytes, sizeof s_levelBytes);
    std::vector<Instance*> receivers;
    for (Instance* i = g_instanceActiveList; i; i = i->next)
        if (i->object && !(i->flags & INSTANCE_FLAG_LITE)) receivers.push_back(i);
    fprintf(stderr, "Posting the catalogue to %zu instances\n", receivers.size());
    int32_t count = 0;
    const MessageInfo* rows = MSG_MessageRows(&count);
    for (int32_t r = 0; r < count; ++r) {
        // A code with rows for several receivers is posted once per row.
        if (r > 0 && rows[r].code == rows[r - 1].code) continue;
        for (const uint32_t word : Words()) {
            for (Instance* receiver : receivers)
                if (INSTANCE_Validate(receiver) && !(receiver->flags & INSTANCE_FLAG_DEAD))
                    EVENT_PostMessage(receiver, int32_t(rows[r].code), int32_t(word));
            EVENT_PostToPlayerObjects(int32_t(rows[r].code), int32_t(word));
        }
    }
    const QueryInfo* queries = MSG_QueryRows(&count);
    for (int32_t q = 0; q < count; ++q) {
        if (queries[q].kind == MSGDATA_NONE) continue;
        for (const uint32_t word : Words())
            for (Instance* receiver : receivers)
                if (INSTANCE_Validate(receiver) && !(receiver->flags & INSTANCE_FLAG_DEAD))
                    EVENT_QueryWithData(receiver, int32_t(queries[q].number), int32_t(word));
    }
    fprintf(stderr, "Posted the catalogue\n");
}

void AtCall(const char* name) {
    DEMORUN_AtCall(name);
    if (strcmp(name, "GFX_EndFrame") == 0 && ++s_frames == kPostFrame) PostEverything();
}

[[noreturn]] void RunHall() {
    TempFolder folder;
    DEMORUN_PrepareWindowed(folder);
    const auto [result, log] = DEMORUN_Play(std::to_string(kPostFrame + 60), AtCall);
    // The refusals of the two codes whose wild word once ended the program.
    for (const char* line : {"(message 0x800204, kMsgTargetLost) carries a record only the engine builds; refused",
                             "(message 0x20000E, kMsgProxyStanding) carries a record only the engine builds; refused",
                             "Posted the catalogue"})
        if (log.find(line) != std::string::npos) fprintf(stderr, "[%s]\n", line);
    exit(result);
}

TEST(DemoMessageGuardDeathTest, EveryCodeFromLevelCodeIsRefusedOrHandled) {
    EXPECT_EXIT(RunHall(), testing::ExitedWithCode(0),
                "\\[\\(message 0x800204, kMsgTargetLost\\) carries a record only the engine builds; refused\\]\n"
                "\\[\\(message 0x20000E, kMsgProxyStanding\\) carries a record only the engine builds; refused\\]\n"
                "\\[Posted the catalogue\\]\n");
}

}  // namespace
