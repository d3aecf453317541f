/*
 * Builds the demo's user interface data: one text table for each language, and two UI objects
 * holding the menus and sample screens. Texts from kTexts and three other lists are gathered into
 * one vector indexed by text number, which is then serialized into an archive input for its
 * language. The objects are filled through callbacks that receive a UIKitBuilder. Elements name
 * their texts by number, so the two halves meet only in those numbers. Within a screen, records
 * are written from the leaves up, because a parent is given the offsets its children returned.
 */
#include "tools/ui/demo_ui.h"

#include <algorithm>

#include "tools/ui/demo_general_texts.h"
#include "tools/ui/demo_option_screens.h"
#include "tools/ui/demo_screens.h"
#include "tools/ui/locals_writer.h"
#include "tools/ui/ui_writer.h"
#include "ui/localization.h"

namespace {

struct DemoText {
    // Used directly as an index into the vector of DEMOUI_Texts, so it must not be negative.
    int32_t number;
    const char* text;
};

// Gaps between numbers are fine and become empty strings. The highest number here is 911, so this
// list alone makes the table at least 912 entries long.
const DemoText kTexts[] = {
    // The shell's messages and the failure dialog.
    {17, "Orvanta: Halcyra"},
    {18, "No usable graphics device was found."},
    {20, "Please insert the game disc."},
    {28, "This processor lacks the MMX instructions the game needs."},
    {29, "Details"},
    {30, "The game met an error it cannot recover from and has to close."},
    {31, "Show details"},
    {32, "Hide details"},
    {33, "The game window or its graphics device could not be set up. Please choose other graphics settings."},
    {34, "Graphics setup failed"},
    {44, "This processor lacks the SSE instructions the game needs."},
    {45, "This version of the operating system is too old for the game."},
    {46, "Another copy of the game is already running."},
    // The graphics setup dialog.
    {47, "Brightness"},
    {48, "Cancel"},
    {49, "Graphics Setup"},
    {50, "Contrast"},
    {51, "Display adapter"},
    {52, "Anti-aliasing"},
    {53, "Depth of field"},
    {54, "Full-screen effects"},
    {55, "Reflections"},
    {56, "Enable shadows"},
    {57, "Wait for vertical sync"},
    {58, "Water effects"},
    {60, "OK"},
    {61, "Refresh rate"},
    {62, "Rendering"},
    {63, "Resolution"},
    {64, "Set to default"},
    {65, "%d x %d"},
    {66, "The system does not allow this account to run the game."},
    {67, "The game cannot run in a remote session."},
    // Messages of the game flow.
    {352, "The first chapter is complete."},
    {354, "New rewards are waiting in the extras."},
    // The hall's hint (U+1814 stands for the key of action 19) and objective.
    {kDemoHallHintText, "Press \u1814 to take a closer look at the crate."},
    {kDemoHallObjectiveText, "Objective: watch the crate until the blast lifts it."},
};

}  // namespace

// Works in two passes over the same four lists: the first finds the highest number to size the
// vector, the second fills it. A list added to only the second pass could write beyond the end.
std::vector<std::string> DEMOUI_Texts(int32_t language) {
    int32_t count = 0;
    for (const DemoText& t : kTexts) count = std::max(count, t.number + 1);
    for (const DemoMenuText& t : DEMOUI_MenuTexts()) count = std::max(count, t.number + 1);
    for (const DemoMenuText& t : DEMOUI_OptionTexts()) count = std::max(count, t.number + 1);
    // General texts are numbered from kDemoGeneralTextBase, so the base has to be added both here
    // and where the texts are stored.
    for (const DemoGeneralText& t : DEMOUI_GeneralTexts()) count = std::max(count, kDemoGeneralTextBase + t.entry + 1);
    std::vector<std::string> texts(static_cast<size_t>(count));
    // The marked language keeps format texts usable: the mark goes in front.
    const std::string mark = language == kDemoMarkedLanguage ? "[" + std::to_string(language) + "] " : "";
    // For language 1, text 65 becomes "[1] %d x %d", with both placeholders intact. Numbers that
    // no list names stay empty even in the marked language. Should two lists share a number, the
    // later loop wins.
    for (const DemoText& t : kTexts) texts[size_t(t.number)] = mark + t.text;
    for (const DemoMenuText& t : DEMOUI_MenuTexts()) texts[size_t(t.number)] = mark + t.text;
    for (const DemoMenuText& t : DEMOUI_OptionTexts()) texts[size_t(t.number)] = mark + t.text;
    for (const DemoGeneralText& t : DEMOUI_GeneralTexts()) texts[size_t(kDemoGeneralTextBase + t.entry)] = mark + t.text;
    return texts;
}

// The files of all languages carry the same name, and only languageMask tells them apart.
std::vector<ArchiveInput> DEMOUI_LocalTables(const std::string& edition) {
    std::vector<ArchiveInput> files;
    for (int32_t language = 0; language < kDemoLanguages; ++language) {
        ArchiveInput file;
        file.name = LOCALSKIT_ArchiveName(edition);
        file.languageMask = LOCALS_LanguageMask(language, true) | LOCALS_LanguageMask(language, false);
        // Languages other than kDemoMarkedLanguage get identical English texts, as the number
        // changes nothing but the mark.
        file.data = LOCALSKIT_Build(DEMOUI_Texts(language));
        files.push_back(file);
    }
    return files;
}

// Writes keyframes first, then the style that refers to them, then texts, groups and screens,
// since each step needs offsets from the one before.
void DEMOUI_SampleScreens(UIKitBuilder& b) {
    // A fade-in and a looping pulse, for the texts and the screen.
    UIKitSet open;
    open.kind = 1;
    // The first colour component rises from 0 to 1 between the keys at 0.0 and 0.5, while the
    // other three stay at 1.
    open.colour = std::vector<ColourKey>{{kKeyMultiply, 0, 0.0f, {0.0f, 1, 1, 1}}, {kKeyMultiply, 0, 0.5f, {1, 1, 1, 1}}};
    open.sound = std::vector<SoundKey>{{1, 0.0f}};
    UIKitSet pulse;
    pulse.kind = 13;
    pulse.scale = std::vector<UIVectorKey>{{kKeyMultiply, 0, 0, 0.0f, {1, 1, 1}}, {kKeyMultiply, 0, 0, 0.5f, {1.1f, 1.1f, 1}}};
    pulse.fourth = std::vector<UIVectorKey>{{kKeyAdd, 1, 0, 0.0f, {0, 0.25f, 0}}, {kKeyReplace, 1, 0, 1.0f, {0, 0, 0}}};
    // Only the scale track is set to loop here; the keys in the fourth track are left without it.
    pulse.loop[TRACK_SCALE] = true;
    const uint32_t keyframes = b.Keyframes({open, pulse});

    UITextStyle centred{};
    centred.alignment = 1;
    centred.colour = 0x80808080u;
    centred.scaleX = centred.scaleY = 1.0f;
    centred.wrapWidth = 0.5f;
    const uint32_t style = b.Style(centred, keyframes);

    UITextRecord title{};
    title.header.type = ELEM_TEXT;
    title.textNumber = 49;
    title.slot = 3;
    title.x = 0.5f;
    title.y = 0.2f;
    // Copies the type, slot 3 and the position from title, so title must be complete by this
    // point. Later changes to title would not reach this record.
    UITextRecord below = title;
    below.textNumber = 62;
    below.textFlags = kTextSlotOffsetsY;
    below.header.flags = kElemFlowOn;
    UIFormatStringRecord message{};
    message.text.header.type = ELEM_FORMAT_STRING;
    // Text 65 is the format "%d x %d" in kTexts.
    message.text.textNumber = 65;
    message.text.slot = -1;
    message.argumentSlot = 17;
    message.text.y = 0.6f;
    UIFormatNumberRecord number{};
    number.text.header.type = ELEM_FORMAT_NUMBER;
    number.text.textNumber = 65;
    number.text.slot = -1;
    number.text.y = 0.7f;
    number.variable = 549;
    number.formatFlags = kNumberMinutes;
    // A braced list is evaluated left to right, so the records are written in this order. The
    // first two go into the column, the third directly under the root, and the fourth inside the
    // value switch.
    const uint32_t texts[] = {b.Text(title, style), b.Text(below, style), b.FormatString(message, style),
                              b.FormatNumber(number, style)};

    UIGroupRecord column{};
    column.header.type = ELEM_GROUP;
    column.header.flags = kElemStack;
    column.reappearEvent = 13;
    column.x = 0.5f;
    column.y = 0.1f;
    const uint32_t group = b.Group(column, {texts[0], texts[1]});

    // The case keyed 0 holds the number text and the case keyed 1 an empty group. The default key
    // of 0 equals the first case's key.
    UIValueSwitchRecord values{};
    values.header.type = ELEM_VALUE_SWITCH;
    values.variable = 12;
    values.defaultKey = 0.0f;
    UIKnobRecord knob{};
    knob.header.type = ELEM_KNOB;
    knob.variable = 13;
    knob.x0 = 0.2f, knob.y0 = 0.9f, knob.x1 = 0.8f, knob.y1 = 0.9f;
    knob.step = 0.1f, knob.maximum = 1.0f;
    UIPlayerSwitchRecord player{};
    player.header.type = ELEM_PLAYER_SWITCH;
    UIGroupRecord root{};
    root.header.type = ELEM_GROUP;
    root.reappearEvent = -1;
    // The root record also serves as the head of the two inner groups, so they share its
    // reappearEvent of -1. The nested calls finish before the outer Group call, which puts the
    // children's records ahead of the root's.
    const uint32_t rootGroup =
        b.Group(root, {group, texts[2], b.ValueSwitch(values, {{b.Group(root, {texts[3]}), 0.0f}, {b.Group(root, {}), 1.0f}}),
                       b.Knob(knob, b.Base(ELEM_BASE)), b.PlayerSwitch(player, {{-1, -1, b.Base(ELEM_BASE)}})});
    b.Screen(6000, 0, 0, rootGroup, keyframes);
    // Passes the offset already placed under screen 6000's root, so both screens refer to one
    // column record. Changing the column changes both.
    b.Screen(5000, 0, 0, group);
    b.Page(7, {b.Item({texts[0], 0, 0, 0, 0, 1, 0})});
}

// Each callback captures nothing and works only on the builder it is handed, so neither depends on
// a local of this function. The sample screens are added to the same object as the general ones,
// after them.
std::vector<ObjectDesc> DEMOUI_Objects() {
    // The menus come first: their message box is the one found by id.
    return {UIKIT_Object("uigeneral", kDemoUIGeneralId,
                         [](UIKitBuilder& b) {
                             DEMOUI_GeneralScreens(b);
                             DEMOUI_SampleScreens(b);
                         }),
            UIKIT_Object("uifrontend", kDemoUIFrontEndId, [](UIKitBuilder& b) {
                DEMOUI_FrontEndScreens(b);
                DEMOUI_OptionScreens(b);
            })};
}
