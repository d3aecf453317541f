#pragma once

// Unrecoverable conditions end the program here: the message is formatted,
// written to the debugger output, shown in the failure dialog, and the
// process ends. None of these return.

// Exit code of a fatal error on the game's own threads; elsewhere the process
// is terminated with 255.
constexpr int PC_FATAL_EXIT_CODE = 3;
constexpr int kFatalTextSize = 1024;

[[noreturn]] void PC_FatalError(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void PC_RaiseFatalError(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void PC_ShowFatalError(const char* text);
// Writes the text to the debugger output and runs the failure dialog; true
// when the dialog ended with a nonzero result.
bool PC_ShowFailureDialog(const char* text);
[[noreturn]] void PC_Exit();

// Test hook: sees a fatal error's formatted text before anything else is
// done about it. A hook that leaves (longjmp) turns the error into a jump
// back to the hook owner's set-up point, with the process left as it was;
// a hook that returns lets the error end the program as usual. Null removes
// it. Game-thread errors only: other threads always end the process.
using PCFatalHook = void (*)(const char* text);
void PC_SetFatalHook(PCFatalHook hook);

// Control ids of the failure dialog.
enum FailureDialogControl {
    FAILDLG_OK = 1,
    FAILDLG_CANCEL = 2,
    FAILDLG_SHOWEXTENDED = 1068,
    FAILDLG_DETAILS = 1069,
    FAILDLG_MESSAGE = 1070,
    FAILDLG_DETAILS_FRAME = 1071,
    FAILDLG_ICON = 1072,
    FAILDLG_DEBUG = 1073,
};

// The failure dialog's behaviour, apart from how it is drawn. Heights are in
// dialog units.
struct FailureDialog {
    static constexpr int kFullHeight = 178;
    static constexpr int kCollapsedHeight = 84;  // top of the details frame

    const char* caption;
    const char* message;
    const char* detailsTitle;
    const char* details;
    const char* toggleText;
    int toggleTextNumber;  // localized text shown on the details toggle
    bool debugVisible;
    int height;
    int extended;  // 0 or 1

    void Open(const char* text);
    // Handles a button; returns the dialog's result once it ends, else -1.
    int Press(int control);
};
