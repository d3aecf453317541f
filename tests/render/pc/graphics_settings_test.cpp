/*
 * Checks how a display mode packs into one 32-bit id and which settings the validation accepts
 * against a list of recorded adapters. Each table row starts from a copy of the defaults made
 * usable by a listed mode, edits it, and compares the verdict with the expected one. A failing row
 * is thus down to its own edit. After the table come the cases that need data from the manager or
 * no manager at all.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "render/pc/graphics_settings.h"
#include "tests/render/recorded_manager.h"

namespace {

TEST(GraphicsSettingsTest, ModeIdsPackAndUnpack) {
    uint32_t width, height;
    uint8_t refresh;
    // The id holds the rate in the top 8 bits, the height in the next 12 and the width in the low
    // 12: 0x3C is 60, 0x300 is 768 and 0x400 is 1024.
    EXPECT_EQ(RENDER_UnpackModeID(0x3C300400, &width, &height, &refresh), 60);
    EXPECT_EQ(width, 1024u);
    EXPECT_EQ(height, 768u);
    EXPECT_EQ(refresh, 60);
    EXPECT_EQ(RENDER_PackModeID(1024, 768, 60), 0x3C300400u);
}

// Validation against three adapters: the recording one (vertex shader 1.1,
// pixel shader 1.4, full-screen effects possible, best filter 18), one with
// shader model 3 and 8x anisotropy (best filter 10), and one without pixel
// shaders (no full-screen effects).
TEST(GraphicsSettingsTest, ValidationAgainstTheAdapters) {
    RecordAdapter shader3 = RECORD_DefaultAdapter();
    shader3.caps.vertexShaderVersion = HOST_VertexShaderVersion(3, 0);
    shader3.caps.pixelShaderVersion = HOST_PixelShaderVersion(3, 0);
    shader3.caps.maxAnisotropy = 8;
    RecordAdapter noEffects = RECORD_DefaultAdapter();
    noEffects.caps.pixelShaderVersion = 0;
    // The order here gives the adapter index the rows use: 0 is the default, 1 is shader3, 2 is
    // noEffects, and 3 is the first index past the end.
    RecordedManager manager({RECORD_DefaultAdapter(), shader3, noEffects});
    const uint8_t* identity = manager->GetAdapter(0).identifier.deviceIdentifier;

    struct Case {
        const char* what;
        // A plain function pointer, so a row's lambda must not capture anything.
        void (*edit)(GraphicsSettings*);
        bool valid;
    };
    const Case cases[] = {
        {"usable", [](GraphicsSettings*) {}, true},
        {"adapter past the list", [](GraphicsSettings* s) { s->adapter = 3; }, false},
        {"full screen needs a listed mode", [](GraphicsSettings* s) { s->modeId = 0; }, false},
        {"a rate the size lacks", [](GraphicsSettings* s) { s->modeId = RENDER_PackModeID(1024, 768, 75); }, false},
        {"a window needs no mode",
         [](GraphicsSettings* s) {
             s->fullscreen = 0;
             s->modeId = 0;
         },
         true},
        {"best filter", [](GraphicsSettings* s) { s->bestTextureFilter = 18; }, true},
        {"a filter above the adapter's best",
         [](GraphicsSettings* s) {
             // The same 18 passes on adapter 0 in the row before; adapter 1 stops at 10.
             s->adapter = 1;
             s->bestTextureFilter = 18;
         },
         false},
        {"the adapter's best on any adapter",
         [](GraphicsSettings* s) {
             // 256 passes although adapter 1's best is 10, so it is not held against that limit as
             // 18 is.
             s->adapter = 1;
             s->bestTextureFilter = 256;
         },
         true},
        {"effects without non-power-of-two textures", [](GraphicsSettings* s) { s->disableNonPow2Textures = 1; },
         false},
        {"no effects, no non-power-of-two textures",
         [](GraphicsSettings* s) {
             s->disableNonPow2Textures = 1;
             s->enableFullscreenEffects = 0;
         },
         true},
        {"effects the adapter cannot draw", [](GraphicsSettings* s) { s->adapter = 2; }, false},
        {"shader model 2 on our adapter", [](GraphicsSettings* s) { s->useShader20 = 1; }, false},
        {"shader model 3 on our adapter", [](GraphicsSettings* s) { s->useShader30 = 1; }, false},
        {"both on a shader-model-3 adapter",
         [](GraphicsSettings* s) {
             s->adapter = 1;
             s->useShader20 = 1;
             s->useShader30 = 1;
         },
         true},
        {"another adapter's identity", [](GraphicsSettings* s) { s->adapterIdentifier[3] = 0x99; }, false},
    };
    for (const Case& c : cases) {
        GraphicsSettings settings = kDefaultGraphicsSettings;
        // The defaults carry mode id 0, which full screen refuses.
        settings.modeId = RENDER_PackModeID(1024, 768, 60);
        // Adapter 0 refuses shader model 3, so it has to be off before a row's edit runs.
        settings.useShader30 = 0;
        c.edit(&settings);
        EXPECT_EQ(RENDER_ValidateSettings(manager.Get(), &settings), c.valid) << c.what;
    }

    GraphicsSettings identified = kDefaultGraphicsSettings;
    identified.modeId = RENDER_PackModeID(1024, 768, 60);
    identified.useShader30 = 0;
    // All 16 bytes must match: the last row of the table changes one byte and is refused.
    memcpy(identified.adapterIdentifier, identity, 16);
    EXPECT_TRUE(RENDER_ValidateSettings(manager.Get(), &identified));
    // The defaults never validate: full screen with mode id 0.
    EXPECT_FALSE(RENDER_ValidateSettings(manager.Get(), &kDefaultGraphicsSettings));
    EXPECT_FALSE(RENDER_ValidateSettings(nullptr, &identified));
}

}  // namespace
