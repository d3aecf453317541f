// The localization table "locals.bin": loaded as a language switch loads it,
// then every text is read, walked character by character, laid out and
// printed as the text elements print their formats (numbers and a string).
#include <cstring>

#include "core/files/file_system.h"
#include "core/util/utf8.h"
#include "tests/fuzz/fuzz_files.h"
#include "tests/fuzz/fuzz_target.h"
#include "tools/demo/demo_data.h"
#include "tools/ui/demo_ui.h"
#include "tools/ui/locals_writer.h"
#include "ui/elements/text.h"
#include "ui/localization.h"

namespace {
constexpr char kPath[] = "PC-W\\local\\locals.bin";
// Results land in a volatile so the compiler has to keep the work that computes them.
volatile int32_t g_sink;
}  // namespace

void FUZZ_Start() {
    FUZZ_UseMemoryFiles();
    FILE_SetDataPrefix("PC-W\\");
}

void FUZZ_Run(const uint8_t* data, size_t size) {
    FUZZ_PutFile(kPath, data, size);
    LOCALS_LoadTable();
    for (int32_t i = 0; LOCALS_HasText(i); ++i) {
        const char* text = LOCALS_GetText(i);
        int32_t characters = 0;
        // Whatever bytes came in, a text the table hands out must be valid UTF-8; a breach stops
        // the run here as a crash. The call also fills in the character count.
        if (!UTF8_IsValid(text, &characters)) __builtin_trap();
        // Stepping by whole characters relies on the check above, since a sequence cut short could
        // carry the pointer past the terminator. Adding each low bit keeps the decoded value in
        // use.
        for (const char* at = text; *at; UTF8_NextChar(&at)) characters += UTF8_DecodeAt(at) & 1;
        g_sink = characters + int32_t(strlen(text));
        UITextStyle style;
        UI_InitTextStyle(&style);
        style.wrapWidth = 0.25f;
        g_sink = UI_LayoutText(text, style, true);
        char out[256];
        // The first is beyond float and every integer type, the second is 2^32, one past the
        // largest uint32_t, and the third is ordinary.
        const UIFormatArgument numbers[3] = {{nullptr, -1.5e300}, {nullptr, 4294967296.0}, {nullptr, 7.0}};
        g_sink = UI_FormatText(out, sizeof out, text, numbers, 3, true);
        // The text serves as its own string argument, so one with several %s can outgrow the 256
        // bytes of out.
        const UIFormatArgument string{text, 0.0};
        g_sink = UI_FormatText(out, sizeof out, text, &string, 1, false);
    }
}

void FUZZ_Finish(const char* fatal) {
    FUZZ_ClearFiles();
    if (fatal) FUZZ_RenewFileLoader();
}

void FUZZ_WriteSeeds() {
    FUZZ_WriteSeed("demo.bin", LOCALSKIT_Build(DEMOUI_Texts(0)));
    FUZZ_WriteSeed("marked.bin", LOCALSKIT_Build(DEMOUI_Texts(kDemoMarkedLanguage)));
    // The literal is split before "e" because a hex escape would take that letter as another
    // digit.
    FUZZ_WriteSeed("gaps.bin", LOCALSKIT_Build({std::optional<std::string>("Gr\xC3\xBC\xC3\x9F" "e"), std::nullopt,
                                                std::optional<std::string>("")}));
    FUZZ_WriteSeed("formats.bin", LOCALSKIT_Build(std::vector<std::string>{
                                      "%s of %d", "%-+ #012.3f%%", "%999.999e %x %u %i %g", "%n%p%*d%ls%", "%d:%02d:%02d"}));
}
