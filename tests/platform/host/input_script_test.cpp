// Reading scripts of timed input events.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <string>
#include <vector>

#include "platform/host/input_script.h"

namespace {

// Feeds whole scripts to the parser and checks the events, or the error text, that come back.
// Every test goes through this helper, which also checks that the parser's result agrees with its
// messages: success exactly when no problem was written. A caller that passes no string for the
// errors still gets that check. The tests cover the order and contents of good events, the
// splitting of long text, the refusal of a script with any of the listed bad lines, and scripts
// without events.
std::vector<HostScriptEvent> Parse(const std::string& text, std::string* errors = nullptr) {
    std::vector<HostScriptEvent> events;
    std::string problems;
    const bool good = HOST_ParseInputScript(text.data(), text.size(), &events, &problems);
    EXPECT_EQ(good, problems.empty());
    if (errors) *errors = problems;
    return events;
}

// Lines may come in any frame order. The events are sorted by frame, and those of one frame keep
// the order of their lines: both lines for frame 12 end up behind frame 10, key-down still before
// key-up.
TEST(InputScript, GoodLinesGiveEventsInFrameOrder) {
    // Also covers CR LF ends, tabs and blanks around the fields, key names in lower case or with a
    // space in them, and a last line without a line end. Its frame, 1000000000, is the highest
    // accepted; one more is refused further down.
    const std::string script =
        "# drives the front end\n"
        "\n"
        "   \t\n"
        "12 key-down Return\r\n"
        "3 text Ann \xc3\xa9 : 1\n"
        "12 key-up  return  \n"
        "  5\tmouse-move -20 300\n"
        "6 mouse-down left\n"
        "6 mouse-up x2\n"
        "7 pad-down dpup\n"
        "7 pad-up start\n"
        "9 close\n"
        "10 key-down Left Shift\n"
        "10 key-down keypad enter\n"
        "1000000000 key-down a";
    const std::vector<HostScriptEvent> events = Parse(script);
    struct Expected {
        int64_t frame;
        HostScriptVerb verb;
        int32_t code;
    } expected[] = {
        {3, HOST_SCRIPT_TEXT, 0},
        {5, HOST_SCRIPT_MOUSE_MOVE, 0},
        {6, HOST_SCRIPT_MOUSE_DOWN, SDL_BUTTON_LEFT},
        {6, HOST_SCRIPT_MOUSE_UP, SDL_BUTTON_X2},
        {7, HOST_SCRIPT_PAD_DOWN, SDL_CONTROLLER_BUTTON_DPAD_UP},
        {7, HOST_SCRIPT_PAD_UP, SDL_CONTROLLER_BUTTON_START},
        {9, HOST_SCRIPT_CLOSE, 0},
        {10, HOST_SCRIPT_KEY_DOWN, SDL_SCANCODE_LSHIFT},
        {10, HOST_SCRIPT_KEY_DOWN, SDL_SCANCODE_KP_ENTER},
        {12, HOST_SCRIPT_KEY_DOWN, SDL_SCANCODE_RETURN},
        {12, HOST_SCRIPT_KEY_UP, SDL_SCANCODE_RETURN},
        {1000000000, HOST_SCRIPT_KEY_DOWN, SDL_SCANCODE_A},
    };
    // Must stop the test on a mismatch, because the loop below indexes the expected table by the
    // number of events.
    ASSERT_EQ(events.size(), std::size(expected));
    for (size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].frame, expected[i].frame) << i;
        EXPECT_EQ(events[i].verb, expected[i].verb) << i;
        EXPECT_EQ(events[i].code, expected[i].code) << i;
    }
    // Text is the rest of the line as it stands; keys carry their keycode.
    EXPECT_STREQ(events[0].text, "Ann \xc3\xa9 : 1");
    // A mouse move has its position in x and y and leaves the code at 0.
    EXPECT_EQ(events[1].x, -20);
    EXPECT_EQ(events[1].y, 300);
    EXPECT_EQ(events[9].keycode, SDLK_RETURN);
    EXPECT_EQ(events[11].keycode, SDLK_a);
}

// Text longer than an SDL text event goes in pieces of at most 31 bytes,
// never cutting a character.
TEST(InputScript, LongTextIsSplitBetweenCharacters) {
    std::string text(30, 'x');
    text += "\xe2\x82\xac";  // three bytes: they do not fit behind 30
    text += std::string(40, 'y');
    const std::vector<HostScriptEvent> events = Parse("4 text " + text + "\n");
    // The 73 bytes split into 30, 31 and 12: the three-byte character moves whole to the second
    // piece, where 28 of the y's fit behind it.
    ASSERT_EQ(events.size(), 3u);
    std::string joined;
    for (const HostScriptEvent& e : events) {
        EXPECT_EQ(e.frame, 4);
        // SDL's text buffer has 32 bytes, one of them for the terminating zero.
        EXPECT_LE(strlen(e.text), 31u);
        joined += e.text;
    }
    EXPECT_EQ(std::string(events[0].text), std::string(30, 'x'));
    EXPECT_EQ(joined, text);
}

// Every bad line is named with what is wrong, and nothing is played.
TEST(InputScript, BadLinesAreReportedAndTheScriptRefused) {
    struct Case {
        // A std::string, because one line holds a zero byte: "4 close" is 7 characters, and the
        // explicit length 8 keeps the zero. Of the UTF-8 cases, one has a lead byte without its
        // continuation and the other encodes a surrogate.
        std::string line;
        const char* problem;
    } cases[] = {
        {"key-down A", "the frame must be"},
        {"0 key-down A", "the frame must be"},
        {"-3 key-down A", "the frame must be"},
        {"1000000001 key-down A", "the frame must be"},
        {"99999999999999999999 close", "the frame must be"},
        {"4x close", "the frame must be"},
        {"4", "unknown verb"},
        {"4 press A", "unknown verb"},
        {"4 KEY-DOWN A", "unknown verb"},
        {"4 key-down", "the key's name is missing"},
        {"4 key-up Hyperdrive", "unknown key name"},
        {"4 key-down Keypad 00", "the game does not read this key"},
        {"4 text", "text needs the characters"},
        {"4 text \xc3(", "text is not UTF-8"},
        {"4 text \xed\xa0\x80", "text is not UTF-8"},
        {"4 text a\tb", "control character"},
        {"4 mouse-move 10", "mouse-move needs two whole numbers"},
        {"4 mouse-move 10 20 30", "mouse-move needs two whole numbers"},
        {"4 mouse-move 40000 20", "mouse-move needs two whole numbers"},
        {"4 mouse-move 1.5 2", "mouse-move needs two whole numbers"},
        {"4 mouse-down wheel", "unknown mouse button"},
        {"4 mouse-up", "unknown mouse button"},
        {"4 pad-down guide", "unknown pad button"},
        {"4 pad-up z", "unknown pad button"},
        {"4 close now", "close takes no argument"},
        {"4 text " + std::string(1000, 'a'), "longer than 1000 bytes"},
        {std::string("4 close\0", 8), "zero byte"},
    };
    for (const Case& c : cases) {
        std::string errors;
        const std::vector<HostScriptEvent> events = Parse("1 close\n# fine\n" + c.line + "\n2 close\n", &errors);
        EXPECT_TRUE(events.empty()) << c.line;
        EXPECT_EQ(errors.find("line 3: "), 0u) << c.line << ": " << errors;
        EXPECT_NE(errors.find(c.problem), std::string::npos) << c.line << ": " << errors;
        // One line end means one message for each bad line, not a trail of follow-up errors.
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << c.line << ": " << errors;
    }
    std::string errors;
    // Reading goes on after the first bad line, so that one run reports them all.
    Parse("1 jump\n2 close\n3 close 4\n", &errors);
    EXPECT_EQ(errors, "line 1: unknown verb (key-down, key-up, text, mouse-move, mouse-down, mouse-up, pad-down, "
                      "pad-up, close)\nline 3: close takes no argument\n");
}

// Each of these must give an empty list without any message.
TEST(InputScript, EmptyScriptIsGood) {
    for (const std::string text : {"", "\n\n", "# nothing\r\n"}) EXPECT_TRUE(Parse(text).empty());
}

}  // namespace
