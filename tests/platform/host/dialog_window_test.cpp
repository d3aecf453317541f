// A dialog window takes scripted input (HALCYRA_INPUT) as the game's window
// does: a scripted Return ends it with its default button. SDL's offscreen
// driver stands in for the display the dialog needs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/dialog_window.h"
#include "platform/host/input_script.h"

namespace {

// One default button (1) and a cancel button (2). It gives up, as if
// cancelled, once it has been asked for its result many times without an
// answer, so that input that never arrives ends the test instead of
// holding it.
class TwoButtons final : public HostDialog {
public:
    const char* GetTitle() const override { return "Scripted"; }
    void GetSize(int32_t* width, int32_t* height) const override {
        *width = 120;
        *height = 40;
    }
    int32_t GetControlCount() const override { return 2; }
    void GetControl(int32_t index, HostDialogControl* control) const override {
        *control = HostDialogControl{};
        control->kind = index == 0 ? HOST_CONTROL_DEFAULT_BUTTON : HOST_CONTROL_BUTTON;
        control->id = index + 1;
        control->text = index == 0 ? "OK" : "Cancel";
        control->x = 10 + 55 * index;
        control->y = 10;
        control->width = 50;
        control->height = 14;
        control->enabled = true;
    }
    void Change(int32_t id, int32_t) override { m_result = id; }
    int32_t GetResult() const override {
        if (m_result < 0 && ++m_asked > kPatience) m_result = 2;
        return m_result;
    }

    mutable int32_t m_result = -1;

private:
    static constexpr int32_t kPatience = 400;
    mutable int32_t m_asked = 0;
};

// Exits with the button the dialog ended with, 9 when no dialog was shown.
[[noreturn]] void RunScriptedDialog(const char* script) {
    setenv("HALCYRA_HEADLESS", "0", 1);  // tests run headless unless told otherwise
    setenv("DISPLAY", ":99", 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    unsetenv("WAYLAND_DISPLAY");
    std::vector<HostScriptEvent> events;
    std::string errors;
    if (!HOST_ParseInputScript(script, strlen(script), &events, &errors)) _exit(8);
    HOST_SetInputScript(events);
    TwoButtons dialog;
    if (!HOST_RunDialog(&dialog, nullptr)) _exit(9);
    _exit(dialog.m_result);
}

TEST(DialogWindowTest, AScriptedReturnEndsTheDialogWithItsDefaultButton) {
    EXPECT_EXIT(RunScriptedDialog("3 key-down return\n"), testing::ExitedWithCode(1), "");
}

}  // namespace
