#pragma once
#include <cstdint>

#include "core/util/utf8_string.h"

// The heads-up texts: hints, modal prompts that hold play until a control
// is pressed, and the objective. Texts come from the localization table by
// number with their control placeholders (U+1800 to U+1817) expanded to the
// names of the bound keys, and reach the HUD screens through text slots 22
// (hint), 23 (prompt line) and 28 (objective). Their panels are fade groups
// 7 and 22 (hints), 23 (objective) and 8 (prompt).

enum HudTextKind : int32_t {
    HUDTEXT_NONE = 0,
    HUDTEXT_HINT = 1,
    HUDTEXT_HINT2 = 2,
    HUDTEXT_PROMPT = 3,
    HUDTEXT_PROMPT_CONTROL = 4,  // ended by its own control
    HUDTEXT_PROMPT_BACK = 5,     // also ended by back
    HUDTEXT_HINT6 = 6,
    HUDTEXT_OBJECTIVE = 7,
};

// Clear selectors: which panels the next fade-out leaves alone.
constexpr int32_t kHudClearObjectiveOnly = -9998;
constexpr int32_t kHudClearHintOnly = -9999;

// How the last modal prompt ended.
constexpr int32_t kHudDismissedByControl = 1;
constexpr int32_t kHudDismissedByBack = 2;

constexpr int32_t kHudPromptLineBytes = 128;

struct HudText {
    int32_t textId;       // localized number of the text shown, 0 none
    int32_t objectiveId;  // of the last objective
    int32_t clearSelector;
    int32_t kind;
    int32_t dismissControl;  // the input action that ends a modal prompt
    int32_t dismissResult;
    int32_t playerUnit;
    Utf8String hintText;  // text slot 22 points into it
    Utf8String objectiveText;  // text slot 28
    char promptLine[kHudPromptLineBytes];  // text slot 23

    // Kinds 1, 2, 6 and 7.
    void Show(int32_t id, int32_t kind);
    void ShowHint(int32_t id) { Show(id, HUDTEXT_HINT); }
    void ShowHintKind2(int32_t id) { Show(id, HUDTEXT_HINT2); }
    void ShowHintKind6(int32_t id) { Show(id, HUDTEXT_HINT6); }
    void ShowObjective(int32_t id) { Show(id, HUDTEXT_OBJECTIVE); }
    // Modal prompts; without force they are refused while a cinematic stream
    // plays or the saved game has hints switched off.
    void ShowPrompt(int32_t id, bool force);
    void ShowPromptWithControl(int32_t id, int32_t control, bool force);
    void ShowPromptWithBack(int32_t id, bool force);
    // Hides the panels at once.
    void Close(int32_t kind);
    // Lets the panels fade out, as the clear selector chooses.
    void FadeOut();
    // Hides every panel, ends a modal prompt and clears text slot 22.
    void Clear();
    // Per frame from the game update.
    void Update();
    // Per drawn frame: the prompt line of the kind; answers the kind.
    int32_t RefreshPrompt();

    int32_t GetTextId() const { return textId; }
    void SetClearSelector(int32_t selector) { clearSelector = selector; }
    bool IsKind4() const { return kind == HUDTEXT_PROMPT_CONTROL; }
    bool IsKind6() const { return kind == HUDTEXT_HINT6; }
    // While a modal prompt holds play.
    bool IsModal() const;

private:
    void BeginPrompt(int32_t id, int32_t kind, int32_t control, bool force);
    void EndModal();
};
extern HudText g_hudText;

// Rebuilds out from the UTF-8 text, each control placeholder replaced by the
// name of the key or button bound to its action between two ESC marks
// ("<Unknown>" for an unbound control); every other character unchanged.
void HUD_ExpandControlText(const char* text, Utf8String* out);
