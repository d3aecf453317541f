#include "tools/input/random_input.h"

#include <algorithm>
#include <cstdio>

namespace {

// The keys play uses (the arrows move her, R walks, E jumps or uses, X aims,
// F fires, Q and G work a turret, C dives, Z climbs, Left Alt and Left Shift
// change her moves) and the pad's buttons of play; Start and Back open
// menus and are left to the pause walks.
constexpr const char* kKeys[] = {"Up", "Down", "Left", "Right", "R", "E", "X", "F", "Q", "G", "C", "Z", "Left Alt",
                                 "Left Shift", "Space"};
constexpr const char* kPadButtons[] = {"a",           "b",          "x",         "y",       "leftshoulder",
                                       "rightshoulder", "leftstick", "rightstick", "dpup",    "dpdown",
                                       "dpleft",      "dpright"};
// The pause menu's own moves: up and down its items, by keys and the pad.
constexpr const char* kMenuKeys[] = {"Up", "Down"};

// A small generator of its own (xorshift32), so that a seed gives the same
// script whatever the C library's generator does.
struct Random {
    uint32_t state;
    uint32_t Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    int32_t Below(int32_t n) { return int32_t(Next() % uint32_t(n)); }
    int32_t Between(int32_t low, int32_t high) { return low + Below(high - low + 1); }
};

struct Script {
    std::string text;
    void Line(int32_t frame, const char* verb, const char* what) {
        char line[96];
        snprintf(line, sizeof line, "%d %s %s\n", frame, verb, what);
        text += line;
    }
};

template <size_t N>
const char* Pick(Random& random, const char* const (&names)[N]) {
    return names[random.Below(int32_t(N))];
}

// One piece of input from `at`; answers the frame after its last event.
int32_t Piece(Random& random, Script& s, int32_t at, int32_t last) {
    const int32_t kind = random.Below(100);
    if (kind < 40) {  // one or two keys held together
        const char* a = Pick(random, kKeys);
        const char* b = random.Below(3) == 0 ? Pick(random, kKeys) : nullptr;
        const int32_t hold = std::min(random.Between(3, 150), last - at - 1);
        s.Line(at, "key-down", a);
        if (b && b != a) s.Line(at, "key-down", b);
        s.Line(at + hold, "key-up", a);
        if (b && b != a) s.Line(at + hold, "key-up", b);
        return at + hold + 1;
    }
    if (kind < 60) {  // a tap
        const char* a = Pick(random, kKeys);
        const int32_t hold = random.Between(1, 3);
        s.Line(at, "key-down", a);
        s.Line(at + hold, "key-up", a);
        return at + hold + 1;
    }
    if (kind < 70) {  // a burst of taps, a frame or two apart
        const int32_t taps = random.Between(3, 10);
        for (int32_t i = 0; i < taps && at + 3 < last; ++i) {
            const char* a = Pick(random, kKeys);
            s.Line(at, "key-down", a);
            s.Line(at + 1, "key-up", a);
            at += random.Between(2, 3);
        }
        return at;
    }
    if (kind < 80) {  // a pad button
        const char* a = Pick(random, kPadButtons);
        const int32_t hold = std::min(random.Between(1, 60), last - at - 1);
        s.Line(at, "pad-down", a);
        s.Line(at + hold, "pad-up", a);
        return at + hold + 1;
    }
    if (kind < 88) {  // the mouse moved over the window
        s.text += std::to_string(at) + " mouse-move " + std::to_string(random.Below(800)) + " " +
                  std::to_string(random.Below(600)) + "\n";
        return at + 1;
    }
    if (kind < 93 && at + 60 < last) {  // a walk through the pause menu, left with Escape
        s.Line(at, "key-down", "Escape");
        s.Line(at + 1, "key-up", "Escape");
        at += random.Between(5, 20);
        for (int32_t moves = random.Between(0, 4); moves > 0 && at + 20 < last; --moves) {
            const bool pad = random.Below(2) == 0;
            const char* move = Pick(random, kMenuKeys);
            s.Line(at, pad ? "pad-down" : "key-down", pad ? (move[0] == 'U' ? "dpup" : "dpdown") : move);
            s.Line(at + 1, pad ? "pad-up" : "key-up", pad ? (move[0] == 'U' ? "dpup" : "dpdown") : move);
            at += random.Between(3, 10);
        }
        s.Line(at, "key-down", "Escape");
        s.Line(at + 1, "key-up", "Escape");
        return at + random.Between(5, 15);
    }
    return at + random.Between(5, 90);  // nothing for a while
}

}  // namespace

std::string INPUTKIT_RandomScript(uint32_t seed, int32_t frames, int32_t firstFrame, int32_t quietFrames) {
    Random random{seed * 2654435761u + 1u};
    Script s;
    s.text = "# Random input of seed " + std::to_string(seed) + ": holds, taps, bursts, pause-menu walks, pad buttons "
             "and mouse moves, then " + std::to_string(quietFrames) + " frames without input.\n";
    const int32_t last = frames - quietFrames;
    for (int32_t at = firstFrame; at + 2 < last;) at = Piece(random, s, at, last);
    return s.text;
}
