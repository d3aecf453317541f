// Scripts of input events (HALCYRA_INPUT): read, then their first frames
// played into SDL's event queue and taken out again by the window's pump.
#include <SDL2/SDL.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/host/input_script.h"
#include "platform/host/window.h"
#include "tests/fuzz/fuzz_target.h"

namespace {
// The highest frame number in the seeds is 11, so a lower count could leave their last events
// unplayed.
constexpr int kFramesPlayed = 12;
}  // namespace

void FUZZ_Start() {
    SDL_InitSubSystem(SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER);
}

void FUZZ_Run(const uint8_t* data, size_t size) {
    std::vector<HostScriptEvent> events;
    std::string errors;
    // A script that does not parse ends the run before any script is set.
    if (!HOST_ParseInputScript(reinterpret_cast<const char*>(data), size, &events, &errors)) return;
    HOST_SetInputScript(events);
    for (int frame = 0; frame < kFramesPlayed; ++frame) {
        HOST_PlayInputScript(nullptr);
        HostEvent event;
        // The body is empty because taking the events out is the whole purpose; it empties the
        // queue before the next frame adds more.
        while (HOST_PollEvent(nullptr, &event)) {
        }
    }
}

void FUZZ_Finish(const char*) {
    // An empty script replaces the last one, so that its remaining events do not carry over into
    // the next input.
    HOST_SetInputScript({});
}

void FUZZ_WriteSeeds() {
    // Between them the seeds hold a comment line, several events on one frame, both kinds of line
    // ending, and a text of 52 bytes, more than the 32 one SDL text event holds.
    const char* scripts[][2] = {
        {"menus.txt",
         "# front end\n1 key-down Down\n2 key-up down\n3 text Ann \xc3\xa9\n4 key-down Return\n5 key-up Return\n"
         "6 mouse-move 400 300\n6 mouse-down left\n7 mouse-up left\n8 pad-down a\n9 pad-up a\n11 close\n"},
        {"keys.txt", "1 key-down Left Shift\r\n2 key-down Keypad Enter\r\n3 key-up Escape\r\n10 pad-down dpleft\r\n"},
        {"long.txt", "2 text abcdefghijklmnopqrstuvwxyz0123456789\xe2\x82\xac\xf0\x9f\x98\x80 and more\n"},
    };
    for (const auto& script : scripts)
        FUZZ_WriteSeed(script[0], std::vector<uint8_t>(script[1], script[1] + strlen(script[1])));
}
