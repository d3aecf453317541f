// Writes a seeded random script of input to standard output:
// halcyra-random-input SEED FRAMES [FIRST_FRAME [QUIET_FRAMES]].
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/input/random_input.h"

int main(int argc, char** argv) {
    if (argc < 3 || argc > 5) {
        fprintf(stderr, "usage: halcyra-random-input SEED FRAMES [FIRST_FRAME [QUIET_FRAMES]]\n");
        return 2;
    }
    const long seed = strtol(argv[1], nullptr, 10);
    const long frames = strtol(argv[2], nullptr, 10);
    // Play starts about fifty frames into a scripted run.
    const long first = argc > 3 ? strtol(argv[3], nullptr, 10) : 60;
    const long quiet = argc > 4 ? strtol(argv[4], nullptr, 10) : 450;
    if (seed < 0 || frames <= 0 || frames > 1000000 || first < 1 || quiet < 0 || first + quiet >= frames) {
        fprintf(stderr, "halcyra-random-input: the frames must leave room after the first frame and before the quiet ones\n");
        return 2;
    }
    const std::string script = INPUTKIT_RandomScript(uint32_t(seed), int32_t(frames), int32_t(first), int32_t(quiet));
    return fwrite(script.data(), 1, script.size(), stdout) == script.size() ? 0 : 1;
}
