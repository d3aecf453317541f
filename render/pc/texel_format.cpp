/*
 * Keeps one mutable table of texel formats and settles which format a texture is really stored in
 * on the current device. The set-up tests candidates against settings and device and writes the
 * chosen substitute, with its channel factors, into the table entry of the source format. Lookups
 * hand out pointers to those same entries, so a caller sees later changes through a pointer it
 * already holds. Conversion reads the factors from the entry, so the set-up has to run first;
 * without a substitute it writes nothing.
 */
#include "render/pc/texel_format.h"

#include <cstring>

#include "platform/host/gfx_device.h"
#include "platform/pc/fatal_error.h"
#include "render/pc/device_manager.h"

namespace {

// Masks and shifts alpha, red, green, blue; the scales and substitutes are
// filled by the set-up.
TexelFormat s_formats[] = {
    {HOST_FMT_R5G6B5, {0, 0xF800, 0x7E0, 0x1F}, {0, 11, 5, 0}, {}, 2, nullptr},
    {HOST_FMT_X1R5G5B5, {0, 0x7C00, 0x3E0, 0x1F}, {15, 10, 5, 0}, {}, 2, nullptr},
    {HOST_FMT_A1R5G5B5, {0x8000, 0x7C00, 0x3E0, 0x1F}, {15, 10, 5, 0}, {}, 2, nullptr},
    {HOST_FMT_A4R4G4B4, {0xF000, 0xF00, 0xF0, 0xF}, {12, 8, 4, 0}, {}, 2, nullptr},
    {HOST_FMT_X8R8G8B8, {0, 0xFF0000, 0xFF00, 0xFF}, {24, 16, 8, 0}, {}, 4, nullptr},
    {HOST_FMT_A8R8G8B8, {0xFF000000u, 0xFF0000, 0xFF00, 0xFF}, {24, 16, 8, 0}, {}, 4, nullptr},
    {HOST_FMT_DXT1, {}, {}, {}, 2, nullptr},
    {HOST_FMT_DXT2, {}, {}, {}, 4, nullptr},
    {HOST_FMT_DXT3, {}, {}, {}, 4, nullptr},
    {HOST_FMT_DXT4, {}, {}, {}, 4, nullptr},
    {HOST_FMT_DXT5, {}, {}, {}, 4, nullptr},
    {HOST_FMT_R16F, {}, {}, {}, 2, nullptr},
    {HOST_FMT_G16R16F, {}, {}, {}, 4, nullptr},
    {HOST_FMT_R32F, {}, {}, {}, 4, nullptr},
    {HOST_FMT_G16R16, {0, 0xFFFF, 0xFFFF0000u, 0}, {0, 0, 16, 0}, {}, 4, nullptr},
    {HOST_FMT_A8, {0xFF, 0, 0, 0}, {}, {}, 1, nullptr},
    {HOST_FMT_A8L8, {0xFF00, 0xFF, 0xFF, 0xFF}, {8, 0, 0, 0}, {}, 2, nullptr},
    {HOST_FMT_D24X8, {}, {}, {}, 4, nullptr},
    {HOST_FMT_D24S8, {}, {}, {}, 4, nullptr},
    {HOST_FMT_D24X4S4, {}, {}, {}, 4, nullptr},
    {HOST_FMT_D16, {}, {}, {}, 2, nullptr},
    {HOST_FMT_D32, {}, {}, {}, 4, nullptr},
    {HOST_FMT_D24FS8, {}, {}, {}, 4, nullptr},
    {0, {}, {}, {}, 0, nullptr},
};

// Number of outstanding set-ups. Substitutes are chosen on the step from 0 to 1 and cleared on the
// step from 1 to 0.
int32_t s_references;

struct Choice {
    uint32_t source;
    uint32_t candidates[4];  // tried in order; 0 ends the list
    const char* failure;
};

// Apart from A8, each list starts with the source itself, so a format the device can store ends up
// with no substitute.
const Choice kChoices[] = {
    {HOST_FMT_R5G6B5,
     {HOST_FMT_R5G6B5, HOST_FMT_A1R5G5B5, HOST_FMT_A8R8G8B8, HOST_FMT_A4R4G4B4},
     "No texture-format available to pick for 0565 input!"},
    {HOST_FMT_A1R5G5B5,
     {HOST_FMT_A1R5G5B5, HOST_FMT_A8R8G8B8, HOST_FMT_A4R4G4B4, 0},
     "No texture-format available to pick for 1555 input!"},
    {HOST_FMT_A4R4G4B4,
     {HOST_FMT_A4R4G4B4, HOST_FMT_A8R8G8B8, 0, 0},
     "No texture-format available to pick for 4444 input!"},
    {HOST_FMT_A8R8G8B8,
     {HOST_FMT_A8R8G8B8, HOST_FMT_A4R4G4B4, 0, 0},
     "No texture-format available to pick for 8888 input!"},
    // A8 itself is never stored.
    {HOST_FMT_A8,
     {HOST_FMT_A8L8, HOST_FMT_A8R8G8B8, HOST_FMT_A4R4G4B4, 0},
     "No texture-format available to pick for A8 input!"},
};

// Copies the bytes instead of casting the pointer, so texels need no alignment. On a little-endian
// machine they land in the low end of the word, where the masks expect them; bytes must not exceed
// 4.
uint32_t Read(const uint8_t* at, uint32_t bytes) {
    uint32_t value = 0;
    memcpy(&value, at, bytes);
    return value;
}

}  // namespace

bool TEXFMT_IsDxt(uint32_t format) {
    return HOST_IsDxtFormat(format);
}

uint32_t TEXFMT_LevelSize(uint32_t width, uint32_t height, uint32_t format) {
    return HOST_LevelBytes(format, width, height);
}

// Does not return null: an unknown format, or 0, stops at the last entry, whose format is 0.
TexelFormat* TEXFMT_Find(uint32_t format) {
    TexelFormat* entry = s_formats;
    while (entry->format != 0 && entry->format != format) ++entry;
    return entry;
}

// Follows one link only; a substitute of the substitute is not looked up.
TexelFormat* TEXFMT_Effective(uint32_t format) {
    TexelFormat* entry = TEXFMT_Find(format);
    return entry->substitute ? entry->substitute : entry;
}

bool TEXFMT_IsUsable(const TexelFormat* format) {
    const PCDeviceManager* manager = g_pcDeviceManager;
    if (!manager) return false;
    const GraphicsSettings& settings = manager->GetSettings();
    // The size class decides here, so the setting also rules out DXT2 to DXT5, which count 4,
    // while DXT1 passes.
    if (settings.disable32BitTextures && format->sizeClass == 4) return false;
    if (settings.disableHardwareDXTC && TEXFMT_IsDxt(format->format)) return false;
    return manager->CheckFormatSupport(format->format, HOST_RTYPE_TEXTURE, 0);
}

void TEXFMT_SetSubstitute(TexelFormat* source, TexelFormat* chosen) {
    // A null substitute means the format is stored as it is, so choosing the source itself must
    // leave the entry untouched.
    if (chosen == source) return;
    source->substitute = chosen;
    // DXT entries have no channel masks, so there is nothing to scale.
    if (TEXFMT_IsDxt(source->format)) return;
    for (int c = 0; c < 4; ++c) {
        const uint32_t from = source->masks[c] >> source->shifts[c];
        const uint32_t to = chosen->masks[c] >> chosen->shifts[c];
        // Ratio of the two channel maxima in 16.16. From 4 to 8 bits it is (255 << 16) / 15 =
        // 1114112, exactly 17.0, so 15 becomes 255 and 8 becomes 136. A channel the source lacks
        // gets 0, which also avoids dividing by zero.
        source->scales[c] = from ? uint32_t((uint64_t(to) << 16) / from) : 0;
    }
}

void TEXFMT_Setup() {
    if (s_references++ != 0) return;
    for (const Choice& choice : kChoices) {
        TexelFormat* source = TEXFMT_Find(choice.source);
        TexelFormat* chosen = nullptr;
        for (const uint32_t candidate : choice.candidates) {
            if (candidate == 0) break;
            if (TEXFMT_IsUsable(TEXFMT_Find(candidate))) {
                chosen = TEXFMT_Find(candidate);
                break;
            }
        }
        if (!chosen) PC_FatalError("%s", choice.failure);
        TEXFMT_SetSubstitute(source, chosen);
    }
    // Compressed formats fall back without a further test.
    for (const uint32_t format : {HOST_FMT_DXT1, HOST_FMT_DXT2, HOST_FMT_DXT3, HOST_FMT_DXT4, HOST_FMT_DXT5}) {
        TexelFormat* source = TEXFMT_Find(format);
        if (TEXFMT_IsUsable(source)) continue;
        // DXT1 has at most one bit of alpha, which 1555 can hold; the others carry finer alpha and
        // get 8888.
        TEXFMT_SetSubstitute(source, TEXFMT_Find(format == HOST_FMT_DXT1 ? HOST_FMT_A1R5G5B5 : HOST_FMT_A8R8G8B8));
    }
}

void TEXFMT_Release() {
    // A release without a matching set-up stops at the first test, so the count cannot fall below
    // 0.
    if (s_references == 0 || --s_references != 0) return;
    for (TexelFormat& entry : s_formats) {
        // The next set-up writes nothing to a format that is its own choice, so an old substitute
        // left here would stay in force.
        entry.substitute = nullptr;
        memset(entry.scales, 0, sizeof entry.scales);
    }
}

// Takes each channel down to its lowest bit, scales it and shifts it into the substitute's place.
// The source and destination must not overlap when the substitute's texels are larger, as writing
// would overtake reading.
void TEXFMT_Convert(const TexelFormat* source, void* destination, const void* texels, uint32_t n) {
    const TexelFormat* dest = source->substitute;
    uint32_t sourceBytes;
    switch (source->format) {
        case HOST_FMT_A8R8G8B8:
        case HOST_FMT_X8R8G8B8:
            sourceBytes = 4;
            break;
        case HOST_FMT_R5G6B5:
        case HOST_FMT_X1R5G5B5:
        case HOST_FMT_A1R5G5B5:
        case HOST_FMT_A4R4G4B4:
            sourceBytes = 2;
            break;
        case HOST_FMT_A8:
            sourceBytes = 1;
            break;
        default:
            PC_FatalError("Unknown texture-format!");
    }
    if (!dest || (dest->sizeClass != 2 && dest->sizeClass != 4)) return;
    const uint8_t* in = static_cast<const uint8_t*>(texels);
    uint8_t* out = static_cast<uint8_t*>(destination);
    const bool opaque = source->format == HOST_FMT_R5G6B5 || source->format == HOST_FMT_X1R5G5B5;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t t = Read(in + size_t(i) * sourceBytes, sourceBytes);
        uint32_t part[4];
        for (int c = 0; c < 4; ++c) {
            // Example from 4444 to 8888: 0xF08F splits into 15, 0, 8 and 15, which scale to 255,
            // 0, 136 and 255 and join as 0xFF0088FF.
            const uint64_t value = uint64_t((t & source->masks[c]) >> source->shifts[c]) * source->scales[c];
            part[c] = uint32_t((value >> 16) << dest->shifts[c]) & dest->masks[c];
        }
        // A8 has no colour bits, so its colour parts are 0 and the masks supply white. They are
        // joined with OR because A8L8 uses one mask for red, green and blue, and adding would
        // carry into alpha: 0x80 becomes 0x80FF.
        uint32_t result;
        if (source->format == HOST_FMT_A8)
            // White with the source's alpha.
            result = part[TEXCH_A] | dest->masks[TEXCH_R] | dest->masks[TEXCH_G] | dest->masks[TEXCH_B];
        else if (opaque)
            result = part[TEXCH_R] + part[TEXCH_G] + part[TEXCH_B] + dest->masks[TEXCH_A];
        else
            result = part[TEXCH_A] + part[TEXCH_R] + part[TEXCH_G] + part[TEXCH_B];
        memcpy(out + size_t(i) * dest->sizeClass, &result, dest->sizeClass);
    }
}
