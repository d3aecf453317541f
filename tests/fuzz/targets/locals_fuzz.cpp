// The localization table "locals.bin": loaded as a language switch loads it,
// then every text is read and walked character by character.
#include <cstring>

#include "core/files/file_system.h"
#include "core/util/utf8.h"
#include "tests/fuzz/fuzz_files.h"
#include "tests/fuzz/fuzz_target.h"
#include "tools/demo/demo_data.h"
#include "tools/ui/demo_ui.h"
#include "tools/ui/locals_writer.h"
#include "ui/localization.h"

namespace {
constexpr char kPath[] = "PC-W\\local\\locals.bin";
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
        if (!UTF8_IsValid(text, &characters)) __builtin_trap();
        for (const char* at = text; *at; UTF8_NextChar(&at)) characters += UTF8_DecodeAt(at) & 1;
        g_sink = characters + int32_t(strlen(text));
    }
}

void FUZZ_Finish(const char* fatal) {
    FUZZ_ClearFiles();
    if (fatal) FUZZ_RenewFileLoader();
}

void FUZZ_WriteSeeds() {
    FUZZ_WriteSeed("demo.bin", LOCALSKIT_Build(DEMOUI_Texts(0)));
    FUZZ_WriteSeed("marked.bin", LOCALSKIT_Build(DEMOUI_Texts(kDemoMarkedLanguage)));
    FUZZ_WriteSeed("gaps.bin", LOCALSKIT_Build({std::optional<std::string>("Gr\xC3\xBC\xC3\x9F" "e"), std::nullopt,
                                                std::optional<std::string>("")}));
}
