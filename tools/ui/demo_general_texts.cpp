/*
 * Holds the demo's general texts in one table and derives the block of text numbers from it.
 * DEMOUI_GeneralTextNumbers walks the table that DEMOUI_GeneralTexts returns, so a text added
 * there gets its number without a second list to keep in step. The entry ties the two together: it
 * is both the index into the block and the offset from kDemoGeneralTextBase.
 */
#include "tools/ui/demo_general_texts.h"

#include <algorithm>

// The table is built on the first call and lives until the program ends, so a caller may keep the
// reference. Its rows are grouped by use and not sorted by entry (140 comes after 263), so a
// search must not count on their order.
const std::vector<DemoGeneralText>& DEMOUI_GeneralTexts() {
    static const std::vector<DemoGeneralText> texts = {
        // The save manager's messages, questions and names.
        {60, "The saved game could not be loaded."},
        {105, "A save cannot have that name."},
        {109, "The game has been saved."},
        {154, "The game has been loaded."},
        {234, "Save over this game?"},
        {235, "There is not enough space to save."},
        {236, "There are too many saves. Delete one first."},
        {237, "There is not enough space to save, and play goes on without saving."},
        {246, "New save"},
        {247, "New profile"},
        {248, "Delete this save?"},
        {249, "Delete the profile \"%s\"?"},
        {250, "Load this game?"},
        {251, "Load this game? Progress since the last save is lost."},
        {252, "Start a new game? Progress since the last save is lost."},
        {253, "Player"},
        {254, "Profile"},
        {255, "Save"},
        {256, "The profile could not be made."},
        {257, "There is no profile. Make one to play."},
        {258, "A profile cannot have that name."},
        {259, "The profile \"%s\" could not be read."},
        {260, "The last automatic save could not be read."},
        {261, "This profile is in use."},
        {262, "Replace the profile \"%s\"?"},
        {263, "Save over \"%s\"?"},
        // The prompt lines under a modal hint.
        {140, "Press the key named above to go on."},
        {141, "Press the key named above, or go back."},
        // The controls screen: no device, then the bindable controls (the
        // logical buttons), named after the pad's buttons and the stick.
        {189, "None"},
        {264, "Select"},
        {265, "Left shoulder"},
        {266, "Left trigger"},
        {267, "Pad down"},
        {268, "Pad up"},
        {269, "Pad left"},
        {270, "Pad right"},
        {272, "Start"},
        {273, "Right trigger"},
        {274, "Top button"},
        {275, "Right button"},
        {276, "Bottom button"},
        {277, "Left button"},
        {278, "Right stick press"},
        {279, "Right shoulder"},
        {281, "Forward"},
        {282, "Backward"},
        {283, "Left"},
        {284, "Right"},
        {285, "Stick modifier 1"},
        {286, "Stick modifier 2"},
        // The options question.
        {341, "Switch this option on?"},
        // Control names: the mouse buttons, the pad's buttons and sticks and
        // its base name, as the devices name them themselves.
        {287, "Left Button"},
        {288, "Right Button"},
        {289, "Middle Button"},
        {342, "X Button"},
        {343, "Y Button"},
        {344, "A Button"},
        {345, "B Button"},
        {346, "Left Trigger"},
        {347, "Right Trigger"},
        {348, "Left Shoulder"},
        {349, "Right Shoulder"},
        {350, "Left Thumbstick"},
        {351, "Right Thumbstick"},
        {352, "Start Button"},
        {353, "Back Button"},
        {354, "DPad Up"},
        {355, "DPad Down"},
        {356, "DPad Left"},
        {357, "DPad Right"},
        {358, "Left Stick X"},
        {359, "Left Stick Y"},
        {360, "Right Stick X"},
        {361, "Right Stick Y"},
        {362, "Xbox 360 Controller"},
    };
    return texts;
}

std::vector<int16_t> DEMOUI_GeneralTextNumbers() {
    int32_t count = 0;
    // The block must reach the highest entry, wherever its row stands, plus one because indices
    // start at 0: entry 362 makes 363 numbers.
    for (const DemoGeneralText& t : DEMOUI_GeneralTexts()) count = std::max(count, t.entry + 1);
    // Starting from zeros leaves 0 in the gaps, such as entries 61 to 104.
    std::vector<int16_t> numbers(size_t(count), 0);
    // Entry 60 gets 2060 and entry 362 gets 2362. The entry is used directly as the index, so it
    // must not be negative, and the sum has to fit in 16 signed bits, which allows entries up to
    // 30767.
    for (const DemoGeneralText& t : DEMOUI_GeneralTexts()) numbers[size_t(t.entry)] = int16_t(kDemoGeneralTextBase + t.entry);
    return numbers;
}
