#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Scripted input: HALCYRA_INPUT=FILE names a text file of timed events that
// enter SDL's event queue at the frames they name, so that headless runs
// drive the game as a player would. Each line is
//   FRAME VERB [ARGUMENTS]
// FRAME counts the message pumps from 1 (one a frame, as HALCYRA_FRAMES
// counts them); the verbs are key-down NAME, key-up NAME (SDL's key names,
// any case), text TEXT (the rest of the line, UTF-8), mouse-move X Y (client
// pixels), mouse-down BUTTON, mouse-up BUTTON (left, right, middle, x1, x2),
// pad-down BUTTON, pad-up BUTTON (SDL's game controller names: a, b, x, y,
// back, start, leftstick, rightstick, leftshoulder, rightshoulder, dpup,
// dpdown, dpleft, dpright) and close (the window's close button). Blank
// lines and lines starting with # are skipped. A script with a bad line is
// not played at all; every bad line is reported.

enum HostScriptVerb : uint8_t {
    HOST_SCRIPT_KEY_DOWN,
    HOST_SCRIPT_KEY_UP,
    HOST_SCRIPT_TEXT,
    HOST_SCRIPT_MOUSE_MOVE,
    HOST_SCRIPT_MOUSE_DOWN,
    HOST_SCRIPT_MOUSE_UP,
    HOST_SCRIPT_PAD_DOWN,
    HOST_SCRIPT_PAD_UP,
    HOST_SCRIPT_CLOSE,
};

struct HostScriptEvent {
    int64_t frame;
    HostScriptVerb verb;
    int32_t code;     // keys: the SDL scancode; buttons: SDL's mouse or controller button
    int32_t keycode;  // keys: the SDL keycode
    int32_t x, y;     // mouse moves
    char text[32];    // typed text, at most 31 bytes (longer text is split)
};

constexpr size_t kHostScriptMaxBytes = 1u << 20;
constexpr int64_t kHostScriptMaxFrame = 1000000000;

// Parses a script. False when a line is bad: errors then holds one line per
// bad line ("line N: ..."), and events is left empty. Events keep the order
// of their frames, and the file's order within a frame.
bool HOST_ParseInputScript(const char* text, size_t size, std::vector<HostScriptEvent>* events, std::string* errors);

// Puts a script in place of HALCYRA_INPUT's (tests): the frame count starts
// again, and a pad is made when the script presses pad buttons.
void HOST_SetInputScript(const std::vector<HostScriptEvent>& events);

// True when HALCYRA_INPUT names a script (set and not empty), whether or not
// the file turns out to be playable.
bool HOST_HasInputScript();
// HALCYRA_WALL_CLOCK (set and not "0"): a scripted run keeps the wall clock
// for its frame times instead of the fixed 30 Hz frame clock.
bool HOST_WallClockAsked();

// Once a frame, from the message pump before it takes the window's events:
// the first call reads HALCYRA_INPUT (reporting a file that cannot be read
// or holds bad lines on standard error); each call counts a frame and puts
// that frame's events into SDL's queue, aimed at the window.
void HOST_PlayInputScript(void* window);
