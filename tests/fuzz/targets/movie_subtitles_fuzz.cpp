// Movie subtitle scripts: the input is a subtitle file, its script found
// for a language and stepped through the frames of a long movie.
#include <cstdlib>
#include <cstring>
#include <string>

#include "cine/movie.h"
#include "core/memory/allocator.h"
#include "tests/fuzz/fuzz_target.h"
#include "ui/hud/subtitle_box.h"

namespace {

MovieSubtitles s_script;

}  // namespace

void FUZZ_Start() {}

void FUZZ_Run(const uint8_t* data, size_t size) {
    for (int32_t language : {0, 8}) {
        char* file = static_cast<char*>(MEM_Alloc(uint32_t(size + 1)));
        if (size) memcpy(file, data, size);
        file[size] = 0;
        MOVIE_ParseSubtitles(&s_script, file, uint32_t(size), language);
        for (int32_t frame = 0; frame < 3000; frame += 7) MOVIE_StepSubtitles(&s_script, frame);
        MOVIE_FreeSubtitles(&s_script);
    }
    SUBTITLE_ClearBox();
}

void FUZZ_Finish(const char*) {
    MOVIE_FreeSubtitles(&s_script);
}

void FUZZ_WriteSeeds() {
    const std::string file =
        "lang_english \"\\(0.5)Hello\\nthere\\(2.5)A \\\"quoted\\\" word\\(4)Bye\"\r\n"
        "lang_ukenglish \"\\(1)Cheerio\"\r\n";
    FUZZ_WriteSeed("two_languages", std::vector<uint8_t>(file.begin(), file.end()));
}
