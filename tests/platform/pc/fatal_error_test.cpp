/*
 * Checks how a fatal error reports itself and ends the process, and what the failure dialog shows.
 * The death tests make the fatal call in a child process and compare its exit code and stderr, so
 * hooks and exit handlers set there do not reach the other tests. The dialog tests run in the test
 * process itself and read the dialog's fields after Open and Press.
 */
#include <gtest/gtest.h>

#include <pthread.h>
#include <setjmp.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/tools/locals_table.h"
#include "core/trace/static_init.h"
#include "platform/pc/fatal_error.h"
#include "ui/localization.h"

namespace {

TEST(FatalErrorDeathTest, EndsNonZeroAfterTheExitHandlers) {
    EXPECT_EXIT(
        {
            STATIC_AtExit([] { fputs("exit handler ran\n", stderr); });
            PC_FatalError("ERROR: Unable to open %s (%d)\n", "unit.drm", 7);
        },
        testing::ExitedWithCode(PC_FATAL_EXIT_CODE), "ERROR: Unable to open unit.drm \\(7\\)\nexit handler ran\n");
}

// The message has no newline of its own, yet one is expected after it, while the test above passes
// one and expects no second. The specifiers in the argument must come out as plain text; another
// formatting pass would look for arguments that do not exist.
TEST(FatalErrorDeathTest, FormattedTextIsNotFormattedAgain) {
    EXPECT_EXIT(PC_FatalError("100%% of %s", "%s%n%d"), testing::ExitedWithCode(PC_FATAL_EXIT_CODE),
                "100% of %s%n%d\n");
}

TEST(FatalErrorDeathTest, LongMessagesAreCut) {
    // The text is 1504 characters long; 1023 of them are expected, then a newline, so TAIL must
    // not show.
    const std::string longText = std::string(1500, 'x') + "TAIL";
    EXPECT_EXIT(PC_FatalError("%s", longText.c_str()), testing::ExitedWithCode(PC_FATAL_EXIT_CODE),
                "^x{1023}\n$");
    EXPECT_EXIT(PC_RaiseFatalError("%s", longText.c_str()), testing::ExitedWithCode(PC_FATAL_EXIT_CODE),
                "^x{1023}\n$");
}

jmp_buf g_hookReturn;
std::string g_hookText;

// longjmp abandons the rest of PC_FatalError, so control never gets back to the code that would
// end the process.
void LeaveThroughTheHook(const char* text) {
    g_hookText = text;
    longjmp(g_hookReturn, 1);
}

// A hook that leaves turns the error into a return to its set-up point, as
// often as errors come; the process goes on and later errors still end it.
TEST(FatalErrorDeathTest, AHookThatLeavesTurnsTheErrorIntoAReturn) {
    EXPECT_EXIT(
        {
            PC_SetFatalHook(LeaveThroughTheHook);
            for (int i = 0; i < 3; ++i) {
                // setjmp gives 0 when it arms the buffer, which raises the error, and 1 when the
                // hook jumps back, which skips the call and goes on to the check. Each round arms
                // it anew.
                if (setjmp(g_hookReturn) == 0) PC_FatalError("Bad data in unit %s: %d%%", "lab", i);
                // The hook must get the finished text without an added newline, for instance "Bad
                // data in unit lab: 2%" in the last round.
                if (g_hookText != "Bad data in unit lab: " + std::to_string(i) + "%") _exit(1);
            }
            PC_SetFatalHook(nullptr);
            fputs("went on\n", stderr);
            PC_FatalError("the last one");
        },
        testing::ExitedWithCode(PC_FATAL_EXIT_CODE), "^went on\nthe last one\n$");
}

TEST(FatalErrorDeathTest, AHookThatReturnsLetsTheErrorEndTheProgram) {
    EXPECT_EXIT(
        {
            PC_SetFatalHook([](const char* text) { fprintf(stderr, "hook saw: %s\n", text); });
            PC_FatalError("ERROR: %s", "no way back");
        },
        testing::ExitedWithCode(PC_FATAL_EXIT_CODE), "^hook saw: ERROR: no way back\nERROR: no way back\n$");
}

void* RaiseOnWorker(void*) {
    PC_FatalError("ERROR: failure on a worker thread\n");
}

// The main thread waits in pthread_join and would then pause for good, so only the worker's error
// can end the process. The expected code is 255; 42 would show that the exit handlers had run.
TEST(FatalErrorDeathTest, OtherThreadTerminatesWithoutExitHandlers) {
    EXPECT_EXIT(
        {
            // Running would change the exit code: it must not.
            STATIC_AtExit([] { _exit(42); });
            pthread_t worker;
            pthread_create(&worker, nullptr, RaiseOnWorker, nullptr);
            pthread_join(worker, nullptr);
            for (;;) pause();
        },
        testing::ExitedWithCode(255), "failure on a worker thread");
}

TEST(FailureDialog, DetailsToggleAndResults) {
    FailureDialog dialog;
    dialog.Open("ERROR: the details\n");
    EXPECT_STREQ(dialog.details, "ERROR: the details\n");
    EXPECT_EQ(dialog.extended, 0);
    EXPECT_EQ(dialog.height, FailureDialog::kCollapsedHeight);
    EXPECT_EQ(dialog.toggleTextNumber, 31);
    EXPECT_FALSE(dialog.debugVisible);

    struct Step {
        int control;
        int result;
        int extended, height, toggleText;
    };
    // The steps act on one dialog in turn, so each row's expected state builds on the row before
    // it. A result of -1 comes from presses that do not close the dialog.
    const Step steps[] = {
        {FAILDLG_SHOWEXTENDED, -1, 1, FailureDialog::kFullHeight, 32},
        {FAILDLG_MESSAGE, -1, 1, FailureDialog::kFullHeight, 32},  // not a button: ignored
        {FAILDLG_SHOWEXTENDED, -1, 0, FailureDialog::kCollapsedHeight, 31},
        {FAILDLG_SHOWEXTENDED, -1, 1, FailureDialog::kFullHeight, 32},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(dialog.Press(s.control), s.result);
        EXPECT_EQ(dialog.extended, s.extended);
        EXPECT_EQ(dialog.height, s.height);
        EXPECT_EQ(dialog.toggleTextNumber, s.toggleText);
    }
    const int endings[][2] = {{FAILDLG_OK, 0}, {FAILDLG_CANCEL, 0}, {FAILDLG_DEBUG, 1}};
    for (const auto& e : endings) EXPECT_EQ(dialog.Press(e[0]), e[1]);
}

// The failure dialog can come before the localization table: its texts are
// English until the table holds them.
TEST(FailureDialog, TextsAreEnglishUntilTheTableHoldsThem) {
    // Only entries 17 and 31 get real texts. Entry 32 keeps the filler, which is why "Hide
    // details" is expected in English even with the table loaded.
    std::vector<std::string> texts(40, "ERROR OUT OF TABLE RANGE");
    texts[17] = "Fehler";
    texts[31] = "Einzelheiten";
    // These pointers refer into the strings of texts, which must not change while the table is
    // loaded.
    std::vector<const char*> table;
    for (const std::string& text : texts) table.push_back(text.c_str());
    struct Case {
        bool withTable;
        const char* caption;
        const char* show;
    };
    const Case cases[] = {{false, "Orvanta: Halcyra", "Show details"}, {true, "Fehler", "Einzelheiten"}};
    for (const Case& c : cases) {
        LoadKitLocals(c.withTable ? table.data() : nullptr, int32_t(table.size()));
        FailureDialog dialog;
        dialog.Open("ERROR: the details\n");
        EXPECT_STREQ(dialog.caption, c.caption);
        EXPECT_STREQ(dialog.toggleText, c.show);
        EXPECT_STREQ(dialog.detailsTitle, "Details");
        EXPECT_STREQ(dialog.message, "The game met an error it cannot recover from and has to close.");
        dialog.Press(FAILDLG_SHOWEXTENDED);
        EXPECT_STREQ(dialog.toggleText, "Hide details");
    }
    // The table points into local strings, so it is withdrawn before they are destroyed.
    LoadKitLocals(nullptr, 0);
}

}  // namespace
