/*
 * Loads pictures into texture slots, draws them as screen quads and can hold one on screen until
 * the player skips it. SKUTEX_LoadImage reads a file, SKUTEX_LoadFromMemory checks its header,
 * SKUTEX_LoadTexture makes the Picture and its slot, and SKUTEX_UploadImage fills that slot. A
 * Picture owns its slots until SKUTEX_FreeTexture releases both. Screen positions come in as 0 to
 * 1 and are turned into the -1 to 1 range of the 2D lists.
 */
#include "render/port/picture.h"

#include <cstdio>
#include <cstring>

#include "core/files/file_system.h"
#include "core/memory/allocator.h"
#include "core/trace/call_record.h"
#include "platform/host/host.h"
#include "platform/pc/action_map.h"
#include "platform/pc/controllers.h"
#include "platform/pc/mouse.h"
#include "platform/pc/tick.h"
#include "platform/pc/fatal_error.h"
#include "render/pc/device_manager.h"
#include "render/port/mode_word.h"
#include "render/port/port.h"
#include "render/port/port_2d.h"
#include "render/port/font.h"
#include "render/port/texture_slots.h"
#include "ui/screens/screen.h"
#include "ui/screens/screen_stack.h"
#include "world/units/stream_units.h"

namespace {

// The one format with four bytes per texel, and the highest code a file may carry; codes index
// kDeviceFormats directly.
constexpr uint32_t kFormatA8R8G8B8 = 3;
constexpr uint32_t kDeviceFormats[4] = {HOST_FMT_A1R5G5B5, HOST_FMT_R5G6B5, HOST_FMT_A4R4G4B4, HOST_FMT_A8R8G8B8};
constexpr uint32_t kDefaultSizeLimit = 8192;
constexpr int32_t kSkipAction = 58;
constexpr int32_t kSkipMouseButton = 1;

// Either input is enough, and without an action map the mouse button still works.
bool SequenceSkipped() {
    const ActionMap* map = PAD_GetActionMap(0);
    if (map && (map->GetAction(kSkipAction).flags & ACTION_PRESSED)) return true;
    return (INPUT_ReadMouseButton(kSkipMouseButton) & INPUT_MOUSE_PRESSED) != 0;
}

// Channels 0 to just under 2; clamped to a byte before the conversion, so
// that huge values and NaN (taken as 0) stay defined.
uint32_t Channel(float value) {
    // 1.0 becomes 128, the port's full value; 2.0 would be 256 and is held at 255.
    const float v = value * 128.0f;
    if (!(v > 0.0f)) return 0;
    return v >= 255.0f ? 255 : uint32_t(v);
}

// Falls back to 8192 when there is no device manager or it reports a limit of 0.
uint32_t SizeLimit(bool vertical) {
    const PCDeviceManager* manager = g_pcDeviceManager;
    const uint32_t limit =
        manager ? (vertical ? manager->GetDeviceCaps().maxTextureHeight : manager->GetDeviceCaps().maxTextureWidth) : 0;
    return limit ? limit : kDefaultSizeLimit;
}

}  // namespace

// Returns null for a file that fails the checks, before anything is allocated. The buffer stays
// the caller's.
Picture* SKUTEX_LoadFromMemory(const void* file, uint32_t size) {
    PictureFileHeader header{};
    if (!file || size < sizeof header) return nullptr;
    memcpy(&header, file, sizeof header);
    const uint64_t texel = header.format == kFormatA8R8G8B8 ? 4 : 2;
    // Computed in 64 bits because 65536 by 65536 texels would wrap to 0 in 32 bits and pass the
    // size check below. An unknown format counts as two bytes here but is then rejected.
    const uint64_t bytes = uint64_t(header.width) * header.height * texel;
    const bool valid = header.format <= kFormatA8R8G8B8 && header.width >= 1 && header.height >= 1 &&
                       header.width <= SizeLimit(false) && header.height <= SizeLimit(true) &&
                       uint64_t(header.dataOffset) + bytes <= size;
    if (!valid) return nullptr;
    // The shift must agree with the texel size above: 2 for four bytes, 1 for two.
    // SKUTEX_UploadImage derives its byte count from it.
    Picture* picture = SKUTEX_LoadTexture(int32_t(header.width), int32_t(header.height),
                                          header.format == kFormatA8R8G8B8 ? 2 : 1, int32_t(header.format));
    SKUTEX_UploadImage(picture, static_cast<const uint8_t*>(file) + header.dataOffset);
    return picture;
}

// The name goes in without its extension. A missing file and a rejected one end the same way, in
// PC_FatalError, and the file buffer is freed before that.
Picture* SKUTEX_LoadImage(const char* name) {
    char path[kFileDataPrefixSize + 128];
    snprintf(path, sizeof path, "%s%s.raw", FILE_GetDataPrefix(), name);
    FileSystem* fileSystem = FILE_GetFileSystem();
    const uint32_t size = fileSystem ? fileSystem->Size(path) : 0;
    char* file = fileSystem ? FILE_ReadWholeFile(path, nullptr, fileSystem) : nullptr;
    Picture* picture = SKUTEX_LoadFromMemory(file, file ? size : 0);
    if (file) MEM_Free(file);
    if (!picture) PC_FatalError("Unable to load image: %s", name);
    return picture;
}

// Creates a picture of one tile whose texture has no texels yet; SKUTEX_UploadImage has to follow.
// The caller owns the result.
Picture* SKUTEX_LoadTexture(int32_t width, int32_t height, int32_t texelShift, int32_t format) {
    Picture* picture = static_cast<Picture*>(MEM_Alloc(sizeof(Picture)));
    // Everything not set below relies on being zero, such as the slots of further tiles.
    memset(picture, 0, sizeof *picture);
    picture->magic = kPictureMagic;
    picture->columns = picture->rows = 1;
    picture->format = format;
    picture->width = picture->tileWidth = width;
    picture->height = picture->tileHeight = height;
    picture->texelShift = texelShift;
    const int32_t slot = GFX_AllocTextureSlot();
    picture->tileSlots[0] = slot;
    GFX_CreateSlotTexture(slot, uint32_t(width), uint32_t(height), kDeviceFormats[format & 3], 0, 0, false);
    // One tile: its extents are 1 in both directions.
    for (int corner = 0; corner < 4; ++corner) {
        // Entries 4 and 5 are u and v, giving corners (0,0), (1,0), (0,1) and (1,1).
        // SKUTEX_DrawTexture reads its extents from corners 1 and 2.
        picture->tileQuads[0][corner][4] = float(corner & 1);
        picture->tileQuads[0][corner][5] = float(corner >> 1);
    }
    return picture;
}

void SKUTEX_UploadImage(Picture* picture, const void* texels) {
    // texels must hold this many bytes: 64 by 32 with shift 2 is 2048 texels, so 8192 bytes.
    const uint32_t bytes = uint32_t(picture->tileWidth) * uint32_t(picture->tileHeight) << picture->texelShift;
    GFX_UpdateSlotTexture(picture->tileSlots[0], texels, bytes, uint32_t(picture->tileWidth),
                          uint32_t(picture->tileHeight));
}

// The colours come in the order blue, green, red.
void SKUTEX_DrawTexture(const Picture* picture, float x, float y, float w, float h, float depth, float blue,
                        float green, float red, float alpha, bool batched) {
    // Exactly -1 means opaque: alpha becomes 0x80 and flag 2 stays off. An alpha of 1.0 gives the
    // same 0x80 but sets the flag.
    const bool opaque = alpha == -1.0f;
    const uint32_t colour =
        Channel(red) | Channel(green) << 8 | Channel(blue) << 16 | (opaque ? 0x80u : Channel(alpha)) << 24;
    if (!picture || picture->magic != kPictureMagic) PC_FatalError("SKUTEX_DrawTexture: Illegal image-handle given!\n");
    const float extentU = picture->tileQuads[0][1][4], extentV = picture->tileQuads[0][2][5];
    uint32_t info[3];
    GFX_GetSlotTextureInfo(info, picture->tileSlots[0]);
    // The slot's texture may differ in size from the picture, so the quad grows by the same ratio
    // and the picture's own part still fills w by h. A picture 640 wide in a texture of 1024,
    // drawn with w = 1, gets a quad 2 * 1024 / 640 = 3.2 wide, of which the picture covers 2, the
    // whole screen. A reported size of 0 falls back to the picture's own.
    const float dw = info[1] ? float(info[1]) : float(picture->width);
    const float dh = info[2] ? float(info[2]) : float(picture->height);
    const float sx = (2.0f * w / extentU) * dw / float(picture->width);
    const float sy = (2.0f * h / extentV) * dh / float(picture->height);
    const uint32_t flags = (batched ? uint32_t(DRAW_BATCHED) : 0u) | (opaque ? 0u : 2u);
    QuadVertex quad[4];
    for (int corner = 0; corner < 4; ++corner) {
        const float u = picture->tileQuads[0][corner][4], v = picture->tileQuads[0][corner][5];
        quad[corner] = QuadVertex{(2.0f * x - 1.0f) + u * sx, (2.0f * y - 1.0f) + v * sy, depth, colour, u, v, {}};
    }
    GFX_DrawQuadList(flags, picture->tileSlots[0], quad, 1);
}

void SKUTEX_DrawTextureSimple(const Picture* picture, float x, float y, float w, float h, float depth, float blue,
                              float green, float red) {
    SKUTEX_DrawTexture(picture, x, y, w, h, depth, blue, green, red, -1.0f, false);
}

// Either output may be null when only the other is wanted; the picture may not.
void SKUTEX_GetSize(const Picture* picture, int32_t* width, int32_t* height) {
    if (width) *width = picture->width;
    if (height) *height = picture->height;
}

// Gives 0 for a tile outside the array, and also for unused tiles of a picture from
// SKUTEX_LoadTexture.
int32_t SKUTEX_GetTileSlot(const Picture* picture, int32_t tile) {
    return tile >= 0 && tile < kPictureTileSlots ? picture->tileSlots[tile] : 0;
}

void SKUTEX_FreeTexture(const Picture* picture) {
    if (!picture) return;
    // The slots must go first, since their numbers are stored in the memory freed below. The
    // second bound keeps the loop inside tileSlots whatever rows and columns say.
    for (int32_t i = 0; i < picture->rows * picture->columns && i < kPictureTileSlots; ++i)
        GFX_FreeTextureSlot(picture->tileSlots[i], false);
    MEM_Free(const_cast<Picture*>(picture));
}

void GFX_FillScreen(float depth, uint32_t colour) {
    TRACE_NoteCall("GFX_FillScreen");
    QuadVertex quad[4];
    for (int corner = 0; corner < 4; ++corner) {
        const float u = float(corner & 1), v = float(corner >> 1);
        quad[corner] = QuadVertex{u * 2.0f - 1.0f, v * 2.0f - 1.0f, depth, colour, u, v, {}};
    }
    // Only an alpha of exactly 0x80 counts as opaque; other values, higher ones included, add flag
    // 2.
    GFX_DrawQuadList((colour >> 24) == 0x80 ? DRAW_BATCHED : DRAW_BATCHED | 2, 0, quad, 1);
}

// Shows a single picture, name_1, and blocks until the player skips or PC_Tick returns false.
void PIC_ShowSequence(const char* name, UIScreen* screen) {
    char pictureName[256];
    snprintf(pictureName, sizeof pictureName, "%s_%d", name, 1);
    FX_StartScreenFade(80, 0);
    Picture* picture = SKUTEX_LoadImage(pictureName);
    FX_StartScreenFade(0, 0);
    // The skip is tested before the inputs are updated, so each pass sees the state left by the
    // one before, and a skip already pressed ends the loop without drawing a frame.
    while (!SequenceSkipped() && PC_Tick()) {
        PAD_UpdateAll();
        GFX_SetFog(0.0f, 0.0f, 0.0f, 65536.0f, 65536.0f);
        GFX_BeginFrame(0);
        // Drawn before the screen, which therefore comes later in the frame; the text is flushed
        // last, still ahead of GFX_EndFrame.
        SKUTEX_DrawTextureSimple(picture, 0.0f, 0.0f, 1.0f, 1.0f, 17.0f, 1.0f, 1.0f, 1.0f);
        if (screen) screen->Draw();
        FONT_FlushText();
        GFX_EndFrame(0);
        STREAM_IsFileSystemIdle();
    }
    SKUTEX_FreeTexture(picture);
    // Popped only while it is still on top, so a different screen that has taken its place is left
    // alone.
    if (screen && UI_GetTopScreenId() == screen->id) UI_PopScreen();
}

void FX_StartScreenFade(int32_t percent, int32_t frames) {
    GFX_StartFade(percent, frames, 0);
}
