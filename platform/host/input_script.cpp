/*
 * Plays a text script of key, text, mouse, pad and close events into SDL, frame by frame. The
 * script comes from the file named in HALCYRA_INPUT or from HOST_SetInputScript; a file is parsed
 * whole, sorted by frame and refused entirely if one line is bad. Each call of
 * HOST_PlayInputScript counts one frame and plays the events due in it: most are pushed onto SDL's
 * event queue, while pad buttons change the state of a virtual joystick. The position in the
 * script, the simulated mouse and the pad live in file-level variables that Reset sets anew for
 * each script.
 */
#include "platform/host/input_script.h"

#include <SDL2/SDL.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "platform/host/host.h"
#include "platform/host/input_events.h"
#include "platform/host/input_keys.h"

namespace {

constexpr size_t kMaxLineBytes = 1000;
// Bounds both coordinates so that the difference of two positions, at most 65534, fits the event's
// relative movement.
constexpr int32_t kMaxPosition = 32767;
// One byte less than the field, so that a full piece still ends in a zero.
constexpr size_t kTextBytes = sizeof(HostScriptEvent::text) - 1;

// --- Parsing -------------------------------------------------------------------

struct Verb {
    const char* name;
    HostScriptVerb verb;
};
// Names match exactly, case included. The "unknown verb" message in ParseLine repeats this list by
// hand, so a new verb belongs in both.
constexpr Verb kVerbs[] = {
    {"key-down", HOST_SCRIPT_KEY_DOWN},     {"key-up", HOST_SCRIPT_KEY_UP},     {"text", HOST_SCRIPT_TEXT},
    {"mouse-move", HOST_SCRIPT_MOUSE_MOVE}, {"mouse-down", HOST_SCRIPT_MOUSE_DOWN}, {"mouse-up", HOST_SCRIPT_MOUSE_UP},
    {"pad-down", HOST_SCRIPT_PAD_DOWN},     {"pad-up", HOST_SCRIPT_PAD_UP},     {"close", HOST_SCRIPT_CLOSE},
};

struct MouseButton {
    const char* name;
    int32_t button;
};
constexpr MouseButton kMouseButtons[] = {{"left", SDL_BUTTON_LEFT},
                                         {"right", SDL_BUTTON_RIGHT},
                                         {"middle", SDL_BUTTON_MIDDLE},
                                         {"x1", SDL_BUTTON_X1},
                                         {"x2", SDL_BUTTON_X2}};

// The pad buttons the game reads.
constexpr SDL_GameControllerButton kPadButtons[] = {
    SDL_CONTROLLER_BUTTON_A,          SDL_CONTROLLER_BUTTON_B,          SDL_CONTROLLER_BUTTON_X,
    SDL_CONTROLLER_BUTTON_Y,          SDL_CONTROLLER_BUTTON_BACK,       SDL_CONTROLLER_BUTTON_START,
    SDL_CONTROLLER_BUTTON_LEFTSTICK,  SDL_CONTROLLER_BUTTON_RIGHTSTICK, SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
    SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_BUTTON_DPAD_DOWN,
    SDL_CONTROLLER_BUTTON_DPAD_LEFT,  SDL_CONTROLLER_BUTTON_DPAD_RIGHT,
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The next word of the line and the rest after the blanks behind it.
std::string NextWord(std::string* rest) {
    // "12  key-down A" gives "12" and leaves "key-down A". A line that starts with a blank gives
    // an empty word, which is why HOST_ParseInputScript strips leading blanks first.
    size_t end = 0;
    while (end < rest->size() && !IsBlank((*rest)[end])) ++end;
    std::string word = rest->substr(0, end);
    while (end < rest->size() && IsBlank((*rest)[end])) ++end;
    rest->erase(0, end);
    return word;
}

// A whole decimal number within [min, max]; false for anything else.
bool ParseNumber(const std::string& word, int64_t min, int64_t max, int64_t* out) {
    // Twelve characters at most keep strtoll far from overflow. A lone "-" and a leading "+" are
    // refused, and *out is written only on success.
    if (word.empty() || word.size() > 12) return false;
    size_t i = word[0] == '-' ? 1 : 0;
    if (i == word.size()) return false;
    for (size_t k = i; k < word.size(); ++k)
        if (word[k] < '0' || word[k] > '9') return false;
    const long long n = strtoll(word.c_str(), nullptr, 10);
    if (n < min || n > max) return false;
    *out = n;
    return true;
}

// The byte length of the well-formed UTF-8 character at the start of text
// (at most size bytes); 0 when it is not one.
size_t Utf8CharLength(const unsigned char* text, size_t size) {
    // Reads the first byte without looking at size, so the caller must have at least one byte
    // left.
    const unsigned char lead = text[0];
    size_t length;
    uint32_t min;
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        min = 0x10000;
    } else {
        return 0;
    }
    if (size < length) return 0;
    // The shift leaves the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes.
    // For C3 A9, C3 gives 3, and 3 << 6 | 0x29 is 0xE9.
    uint32_t code = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((text[i] & 0xC0) != 0x80) return 0;
        code = code << 6 | (text[i] & 0x3F);
    }
    // The minimum refuses characters written with more bytes than they need: E0 80 80 decodes to
    // 0, below 0x800. Surrogates and codes past the end of Unicode are refused as well.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

// Typed text as events of at most 31 bytes, cut between characters; an
// error for text that is not UTF-8 or holds control characters.
const char* SplitText(const std::string& text, HostScriptEvent base, std::vector<HostScriptEvent>* out) {
    if (text.empty()) return "text needs the characters to type";
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
    size_t at = 0;
    // Collected apart from *out, so that text found bad halfway adds nothing to it.
    std::vector<HostScriptEvent> pieces;
    HostScriptEvent piece = base;
    size_t used = 0;
    while (at < text.size()) {
        const size_t length = Utf8CharLength(bytes + at, text.size() - at);
        if (length == 0) return "text is not UTF-8";
        if (length == 1 && (bytes[at] < 0x20 || bytes[at] == 0x7F)) return "text holds a control character";
        // With 30 bytes used, a two-byte character would make 32, over the limit of 31, so it
        // opens the next piece. Each piece starts as a copy of base, whose text must be all zero
        // for the piece to end in one.
        if (used + length > kTextBytes) {
            pieces.push_back(piece);
            piece = base;
            used = 0;
        }
        memcpy(piece.text + used, text.data() + at, length);
        used += length;
        at += length;
    }
    // The text is not empty, so the last piece holds at least one character.
    pieces.push_back(piece);
    out->insert(out->end(), pieces.begin(), pieces.end());
    return nullptr;
}

// One line that is neither blank nor a comment: null when it is good, else
// what is wrong with it.
const char* ParseLine(std::string line, std::vector<HostScriptEvent>* out) {
    // Takes the line by value because NextWord eats it from the front; what is left after the verb
    // is its argument. The event starts zeroed, which SplitText relies on.
    HostScriptEvent event{};
    int64_t frame = 0;
    const std::string frameWord = NextWord(&line);
    if (!ParseNumber(frameWord, 1, kHostScriptMaxFrame, &frame)) return "the frame must be a whole number from 1 to 1000000000";
    event.frame = frame;
    const std::string verbWord = NextWord(&line);
    const Verb* verb = nullptr;
    for (const Verb& v : kVerbs)
        if (verbWord == v.name) verb = &v;
    if (!verb) return "unknown verb (key-down, key-up, text, mouse-move, mouse-down, mouse-up, pad-down, pad-up, close)";
    event.verb = verb->verb;
    // Text leaves before the trimming below, so blanks at its end are typed too.
    if (event.verb == HOST_SCRIPT_TEXT) return SplitText(line, event, out);
    // Arguments other than text end without blanks.
    while (!line.empty() && IsBlank(line.back())) line.pop_back();
    switch (event.verb) {
        case HOST_SCRIPT_KEY_DOWN:
        case HOST_SCRIPT_KEY_UP: {
            if (line.empty()) return "the key's name is missing";
            // The whole rest of the line is the name, since key names such as "Left Shift" hold
            // blanks.
            const SDL_Scancode scancode = SDL_GetScancodeFromName(line.c_str());
            if (scancode == SDL_SCANCODE_UNKNOWN) return "unknown key name";
            // SDL knows more keys than kKeys has rows: F16 has an SDL name but no scan code here,
            // so it is refused rather than played without effect.
            if (HOST_ScanCodeFromSdl(scancode) == 0) return "the game does not read this key";
            event.code = scancode;
            event.keycode = SDL_GetKeyFromName(line.c_str());
            break;
        }
        case HOST_SCRIPT_MOUSE_MOVE: {
            int64_t x = 0;
            int64_t y = 0;
            // Taken in separate statements because each call shortens the line. A third word stays
            // behind in the line and makes it fail.
            const std::string xWord = NextWord(&line);
            const std::string yWord = NextWord(&line);
            if (!ParseNumber(xWord, -kMaxPosition, kMaxPosition, &x) ||
                !ParseNumber(yWord, -kMaxPosition, kMaxPosition, &y) || !line.empty())
                return "mouse-move needs two whole numbers from -32767 to 32767";
            event.x = int32_t(x);
            event.y = int32_t(y);
            break;
        }
        case HOST_SCRIPT_MOUSE_DOWN:
        case HOST_SCRIPT_MOUSE_UP: {
            const MouseButton* found = nullptr;
            for (const MouseButton& b : kMouseButtons)
                if (line == b.name) found = &b;
            if (!found) return "unknown mouse button (left, right, middle, x1, x2)";
            event.code = found->button;
            break;
        }
        case HOST_SCRIPT_PAD_DOWN:
        case HOST_SCRIPT_PAD_UP: {
            // An unknown name gives SDL_CONTROLLER_BUTTON_INVALID, which is not in kPadButtons, so
            // one search refuses both unknown names and buttons the game does not read, such as
            // "guide".
            const SDL_GameControllerButton button = SDL_GameControllerGetButtonFromString(line.c_str());
            if (std::find(std::begin(kPadButtons), std::end(kPadButtons), button) == std::end(kPadButtons))
                return "unknown pad button";
            event.code = button;
            break;
        }
        case HOST_SCRIPT_CLOSE:
            if (!line.empty()) return "close takes no argument";
            break;
        default:
            break;
    }
    out->push_back(event);
    return nullptr;
}

// --- Playing -------------------------------------------------------------------

std::vector<HostScriptEvent> s_events;
// Index of the first event not yet dealt with; it moves only forward until the next Reset.
size_t s_next;
// Calls of HOST_PlayInputScript since the last Reset; the first call plays frame 1.
int64_t s_frame;
// Set once HALCYRA_INPUT has been looked at, whatever came of it, or once a script was handed in,
// which the file must not replace.
bool s_loaded;
// Where the script last put the pointer, from 0, 0 at the start; button events carry it and
// movements are measured from it.
int32_t s_mouseX;
int32_t s_mouseY;
// Buttons the script holds down, as SDL_BUTTON bits, for the state field of movements.
uint32_t s_mouseButtons;
// Open handle of the virtual pad, owned here; null while there is none.
SDL_Joystick* s_pad;

bool NeedsPad() {
    for (const HostScriptEvent& e : s_events)
        if (e.verb == HOST_SCRIPT_PAD_DOWN || e.verb == HOST_SCRIPT_PAD_UP) return true;
    return false;
}

// Call it straight after the SDL call that failed, before another one can replace the error text.
void ReportSdl(const char* what) {
    char line[512];
    snprintf(line, sizeof line, "HALCYRA_INPUT: %s: %s\n", what, SDL_GetError());
    HOST_DebugOutput(line);
}

// The script's pad: a virtual gamepad of SDL's, which the system input
// finds like any pad plugged in. SDL drops pad presses while no window of
// the program has the keyboard focus, and a headless window never has it:
// while the script's pad is there, pads count regardless.
void AttachPad() {
    // Does nothing when the pad exists, so it can be called both from Reset and from
    // HOST_InputScriptStart: whichever comes when the script is loaded and SDL's joysticks are
    // running makes the pad.
    if (s_pad || !NeedsPad() || !SDL_WasInit(SDL_INIT_JOYSTICK)) return;
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    // Buttons are numbered from 0 and the D-pad's right is the highest in kPadButtons, so its
    // number plus one makes each of them valid.
    desc.nbuttons = SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1;
    desc.name = "Scripted pad";
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index >= 0) s_pad = SDL_JoystickOpen(index);
    if (!s_pad) {
        // Reported before the detaching, which could change SDL's error.
        ReportSdl("no pad for the script's pad buttons");
        if (index >= 0) SDL_JoystickDetachVirtual(index);
        return;
    }
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
}

void DetachPad() {
    if (!s_pad) return;
    // Read before the close, after which the handle is no longer valid. The device index may have
    // shifted since the attaching as other pads came and went, so the pad is found again by this
    // id.
    const SDL_JoystickID id = SDL_JoystickInstanceID(s_pad);
    SDL_JoystickClose(s_pad);
    s_pad = nullptr;
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
    SDL_ResetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS);
}

// The old pad goes first and the new one comes last, because AttachPad decides by the new events
// whether a pad is needed.
void Reset(std::vector<HostScriptEvent> events) {
    DetachPad();
    s_events = std::move(events);
    s_next = 0;
    s_frame = 0;
    s_mouseX = s_mouseY = 0;
    s_mouseButtons = 0;
    AttachPad();
}

void Load() {
    // Set before anything can fail, so that a missing or bad file is reported once and not again
    // each frame.
    s_loaded = true;
    const char* path = getenv("HALCYRA_INPUT");
    if (!path || !*path) return;
    char line[1024];
    FILE* file = fopen(path, "rb");
    if (!file) {
        snprintf(line, sizeof line, "HALCYRA_INPUT: cannot read %s: %s\n", path, strerror(errno));
        HOST_DebugOutput(line);
        return;
    }
    // One byte more than allowed: a file of exactly the limit leaves it unused, a larger one fills
    // it, which shows the excess without asking for the file's size.
    std::string text(kHostScriptMaxBytes + 1, '\0');
    const size_t size = fread(text.data(), 1, text.size(), file);
    // Asked before fclose, which ends the use of the stream.
    const bool failed = ferror(file) != 0;
    fclose(file);
    if (failed || size > kHostScriptMaxBytes) {
        snprintf(line, sizeof line, "HALCYRA_INPUT: %s %s: not played\n", path,
                 failed ? "cannot be read" : "is larger than 1 MB");
        HOST_DebugOutput(line);
        return;
    }
    std::vector<HostScriptEvent> events;
    std::string errors;
    if (!HOST_ParseInputScript(text.data(), size, &events, &errors)) {
        const std::string report = "HALCYRA_INPUT: " + std::string(path) + " is not played:\n" + errors;
        HOST_DebugOutput(report.c_str());
        return;
    }
    Reset(std::move(events));
}

void Push(SDL_Event& e) {
    // A negative result is an error such as a full queue; 0 means an event filter dropped the
    // event, which is not reported.
    if (SDL_PushEvent(&e) < 0) ReportSdl("an event was lost");
}

void Play(const HostScriptEvent& s, uint32_t windowId) {
    SDL_Event e;
    // Fields not set below, such as the key's modifiers and repeat count, stay 0.
    SDL_zero(e);
    const uint32_t now = SDL_GetTicks();
    switch (s.verb) {
        case HOST_SCRIPT_KEY_DOWN:
        case HOST_SCRIPT_KEY_UP:
            e.type = s.verb == HOST_SCRIPT_KEY_DOWN ? SDL_KEYDOWN : SDL_KEYUP;
            e.key.timestamp = now;
            e.key.windowID = windowId;
            e.key.state = s.verb == HOST_SCRIPT_KEY_DOWN ? SDL_PRESSED : SDL_RELEASED;
            e.key.keysym.scancode = SDL_Scancode(s.code);
            e.key.keysym.sym = s.keycode;
            break;
        case HOST_SCRIPT_TEXT:
            e.type = SDL_TEXTINPUT;
            e.text.timestamp = now;
            e.text.windowID = windowId;
            static_assert(sizeof e.text.text == sizeof s.text);
            memcpy(e.text.text, s.text, sizeof e.text.text);
            break;
        case HOST_SCRIPT_MOUSE_MOVE:
            e.type = SDL_MOUSEMOTION;
            e.motion.timestamp = now;
            e.motion.windowID = windowId;
            e.motion.state = s_mouseButtons;
            e.motion.x = s.x;
            e.motion.y = s.y;
            // From 0, 0 a move to 100, 50 reports 100, 50; a following move to 90, 60 reports -10,
            // 10. The stored position must change after this, not before.
            e.motion.xrel = s.x - s_mouseX;
            e.motion.yrel = s.y - s_mouseY;
            s_mouseX = s.x;
            s_mouseY = s.y;
            break;
        case HOST_SCRIPT_MOUSE_DOWN:
        case HOST_SCRIPT_MOUSE_UP: {
            const bool down = s.verb == HOST_SCRIPT_MOUSE_DOWN;
            e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
            e.button.timestamp = now;
            e.button.windowID = windowId;
            e.button.button = uint8_t(s.code);
            e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
            e.button.clicks = 1;
            e.button.x = s_mouseX;
            e.button.y = s_mouseY;
            // Held buttons are bits: right is button 3, so SDL_BUTTON gives 1 << 2 = 4, set on the
            // press and cleared on the release.
            if (down)
                s_mouseButtons |= SDL_BUTTON(s.code);
            else
                s_mouseButtons &= ~uint32_t(SDL_BUTTON(s.code));
            break;
        }
        case HOST_SCRIPT_PAD_DOWN:
        case HOST_SCRIPT_PAD_UP:
            // The pad's state changes; SDL reports it with the next pump.
            if (s_pad) SDL_JoystickSetVirtualButton(s_pad, s.code, s.verb == HOST_SCRIPT_PAD_DOWN);
            // Returns instead of breaking, as there is no event to push: e is still all zero.
            return;
        case HOST_SCRIPT_CLOSE:
            e.type = SDL_WINDOWEVENT;
            e.window.timestamp = now;
            e.window.windowID = windowId;
            e.window.event = SDL_WINDOWEVENT_CLOSE;
            break;
    }
    Push(e);
}

}  // namespace

bool HOST_ParseInputScript(const char* text, size_t size, std::vector<HostScriptEvent>* events,
                           std::string* errors) {
    // Both results are cleared first, so after a failure *events is empty and *errors has one
    // message for each bad line.
    events->clear();
    errors->clear();
    std::vector<HostScriptEvent> parsed;
    size_t at = 0;
    // Blank and comment lines pass through the loop's increment as well, so the number matches the
    // line in an editor.
    for (int64_t number = 1; at < size; ++number) {
        const char* end = static_cast<const char*>(memchr(text + at, '\n', size - at));
        const size_t length = end ? size_t(end - (text + at)) : size - at;
        std::string line(text + at, length);
        // Steps over the newline. After a last line without one, at becomes size + 1, which still
        // ends the loop.
        at += length + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const char* problem = nullptr;
        if (line.size() > kMaxLineBytes)
            problem = "the line is longer than 1000 bytes";
        else if (line.find('\0') != std::string::npos)
            problem = "the line holds a zero byte";
        else {
            size_t first = 0;
            while (first < line.size() && IsBlank(line[first])) ++first;
            line.erase(0, first);
            if (line.empty() || line[0] == '#') continue;
            problem = ParseLine(line, &parsed);
        }
        if (problem) *errors += "line " + std::to_string(number) + ": " + problem + "\n";
    }
    if (!errors->empty()) return false;
    // Stable, so that events of one frame keep the order of the file: a press stays before its
    // release, and the pieces of a long text stay in sequence.
    std::stable_sort(parsed.begin(), parsed.end(),
                     [](const HostScriptEvent& a, const HostScriptEvent& b) { return a.frame < b.frame; });
    *events = std::move(parsed);
    return true;
}

// Replaces any script in progress and counts frames from the start again. The events are not
// sorted here, so they must already be in frame order.
void HOST_SetInputScript(const std::vector<HostScriptEvent>& events) {
    s_loaded = true;
    Reset(events);
}

void HOST_InputScriptStart() {
    if (!s_loaded) Load();
    // Needed when the script was set or loaded before SDL's joysticks were running; otherwise
    // Reset has already made the pad and this does nothing.
    AttachPad();
}

void HOST_InputScriptStop() {
    // Events and frame count are kept, so a later start brings the pad back and the script goes on
    // where it was.
    DetachPad();
}

// Looks at the variable alone: true even if the file could not be read, and unaffected by
// HOST_SetInputScript.
bool HOST_HasInputScript() {
    const char* path = getenv("HALCYRA_INPUT");
    return path && *path;
}

bool HOST_WallClockAsked() {
    const char* wall = getenv("HALCYRA_WALL_CLOCK");
    // Unset, empty and "0" mean no; any other value, even "no", means yes.
    return wall && *wall && strcmp(wall, "0") != 0;
}

void HOST_PlayInputScript(void* window) {
    if (!s_loaded) Load();
    // Counted before playing, so the first call matches frame 1, the lowest a file may name.
    ++s_frame;
    const uint32_t windowId = window ? SDL_GetWindowID(static_cast<SDL_Window*>(window)) : 0;
    while (s_next < s_events.size() && s_events[s_next].frame <= s_frame) {
        // Events whose frame has passed are skipped, not played late. If frames 5 and 3 were set
        // in that order, frame 5 would play the first and drop the second.
        if (s_events[s_next].frame == s_frame) Play(s_events[s_next], windowId);
        ++s_next;
    }
}
