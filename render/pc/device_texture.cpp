/*
 * Creates, fills and releases device textures, so that a texture object can stay alive while the
 * device comes and goes. Texels enter through SetTexels or WriteTexels, are split by level in
 * WriteTexelRange and reach the device in WriteLevel, which uploads, copies or converts them.
 * While there is no device texture, or the device stores another format, the system copy holds the
 * texels; for static textures OnDeviceLost fills it if need be and OnDeviceReady writes it back.
 * The ring owns one or more dynamic textures and makes them anew when a device is ready.
 */
#include "render/pc/device_texture.h"

#include <algorithm>
#include <cstring>

#include "platform/host/host.h"
#include "render/pc/dxt.h"
#include "render/pc/render_surface.h"
#include "render/pc/texel_format.h"

namespace {

// System copies are reserved, committed and released in multiples of this size.
constexpr size_t kPageSize = 4096;

// value & (value - 1) clears the lowest set bit, so zero is left just for a single bit: 12 & 11 is
// 8, 16 & 15 is 0. Zero itself would pass that test and is ruled out first.
bool IsPowerOfTwo(uint32_t value) {
    return value != 0 && (value & (value - 1)) == 0;
}

// Doubles from 1, so 0 gives 1, 100 gives 128 and a power of two gives itself. Holds for values up
// to 2 to the 31st, the largest power a uint32_t can hold.
uint32_t NextPowerOfTwo(uint32_t value) {
    uint32_t result = 1;
    while (result < value) result <<= 1;
    return result;
}

// A side that has reached 1 stays there while the other still shrinks: 8 by 2 gives 4 by 1, then 2
// by 1, then 1 by 1.
uint32_t LevelSize(uint32_t size, uint32_t level) {
    return std::max(size >> level, 1u);
}

bool IsFloatFormat(uint32_t format) {
    return format >= 111 && format <= 116;
}

}  // namespace

// --- Construction --------------------------------------------------------------

PCDeviceTexture::PCDeviceTexture(uint32_t width, uint32_t height, uint32_t format, uint32_t levelCount, uint32_t kind,
                                 uint32_t filterLevel)
    : m_filterLevel(filterLevel),
      m_width(width),
      m_height(height),
      m_sourceWidth(width),
      m_sourceHeight(height),
      m_format(format),
      m_levelCount(kind == TEXKIND_STATIC ? levelCount : 1),
      m_kind(kind) {
    // The surfaces come after the texture in the listener list, so the
    // texture hands them its level first.
    if (kind == TEXKIND_RENDER_TARGET) m_renderSurface = new PCRenderSurface(width, height, SURFACE_TEXTURE, 0, false);
    if (kind == TEXKIND_DEPTH) m_depthSurface = new PCDepthSurface(width, height, false, this);
    CreateIfReady();
}

PCDeviceTexture::~PCDeviceTexture() {
    // Must come before the deletes, because it detaches the level from both surfaces and so needs
    // them alive.
    ReleaseDeviceObjects();
    FreeSystemCopy();
    delete m_renderSurface;
    delete m_depthSurface;
}

void PCDeviceTexture::Delete(PCDeviceTexture* texture) {
    delete texture;
}

// Uses the source size, not m_width and m_height, so the layout stays the same when the device
// texture is rounded or clamped to another size.
uint32_t PCDeviceTexture::TotalSize() const {
    uint32_t total = 0;
    for (uint32_t level = 0; level < m_levelCount; ++level)
        total += TEXFMT_LevelSize(LevelSize(m_sourceWidth, level), LevelSize(m_sourceHeight, level), m_format);
    return total;
}

uint32_t PCDeviceTexture::LevelEnd(uint32_t offset) const {
    uint32_t end = 0;
    for (uint32_t level = 0; level < m_levelCount; ++level) {
        end += TEXFMT_LevelSize(LevelSize(m_sourceWidth, level), LevelSize(m_sourceHeight, level), m_format);
        // An offset equal to a level's end belongs to the next level: with levels of 64, 16 and 4
        // bytes, offset 63 gives 64 and offset 64 gives 80.
        if (offset < end) return end;
    }
    return end;
}

// The copy lives outside the game heap: it may be as large as the texture.
uint8_t* PCDeviceTexture::SystemCopy() {
    // The copy is made on first need and then reused. Null means that the layout is empty or that
    // memory could not be had, so callers have to test for it.
    if (m_systemCopy) return m_systemCopy;
    const uint32_t size = TotalSize();
    if (size == 0) return nullptr;
    // Rounds up to whole pages: 5000 bytes reserve 8192.
    const size_t reserved = (size + kPageSize - 1) / kPageSize * kPageSize;
    void* memory = HOST_ReserveLow(reserved);
    if (!memory || !HOST_Commit(memory, reserved)) {
        if (memory) HOST_Release(memory, reserved);
        return nullptr;
    }
    m_systemCopy = static_cast<uint8_t*>(memory);
    m_systemCopySize = size;
    return m_systemCopy;
}

void PCDeviceTexture::FreeSystemCopy() {
    if (!m_systemCopy) return;
    // Works from the size kept at allocation, so that the same rounded range is given back.
    // TotalSize could differ by now, since OnDeviceReady replaces a zero format.
    HOST_Release(m_systemCopy, (m_systemCopySize + kPageSize - 1) / kPageSize * kPageSize);
    m_systemCopy = nullptr;
    m_systemCopySize = 0;
}

bool PCDeviceTexture::UsesSubstitute() const {
    return TEXFMT_Effective(m_format)->format != m_format;
}

// --- The device's texture --------------------------------------------------------

bool PCDeviceTexture::OnDeviceReady() {
    // Drops what an earlier call made, including a texture left behind when its level surface
    // could not be had.
    ReleaseDeviceObjects();
    TEXFMT_Setup();
    // Set right after the setup, so that ReleaseDeviceObjects pairs it with one TEXFMT_Release
    // even when creation fails further down.
    m_formatHeld = true;

    PCDeviceManager* manager = g_pcDeviceManager;
    const AdapterInfo* adapter = manager->GetCurrentAdapter();
    const GraphicsSettings& settings = manager->GetSettings();
    // Starts again from the source size, so that rounding or clamping for an earlier device does
    // not carry over to this one.
    m_width = m_sourceWidth;
    m_height = m_sourceHeight;
    const bool anySize = !settings.disableNonPow2Textures && (adapter->capabilityFlags & ADAPTER_ANY_SIZE_TEXTURES);
    // Both sides are rounded up together, 100 by 60 to 128 by 64. The texels are not stretched:
    // WriteLevel puts them in the top left corner at their own size. Render targets and depth
    // textures keep the size asked for.
    if ((!IsPowerOfTwo(m_width) || !IsPowerOfTwo(m_height)) && !anySize && m_kind != TEXKIND_RENDER_TARGET &&
        m_kind != TEXKIND_DEPTH) {
        m_width = NextPowerOfTwo(m_width);
        m_height = NextPowerOfTwo(m_height);
    }
    const uint32_t levels = (adapter->capabilityFlags & ADAPTER_MIPMAPS) ? m_levelCount : 1;

    uint32_t usage = 0;
    uint32_t pool = HOST_POOL_MANAGED;
    if (m_kind == TEXKIND_RENDER_TARGET) {
        usage = HOST_USAGE_RENDERTARGET;
        pool = HOST_POOL_DEFAULT;
    } else if (m_kind == TEXKIND_DEPTH) {
        usage = HOST_USAGE_DEPTHSTENCIL;
        pool = HOST_POOL_DEFAULT;
    } else if (m_kind == TEXKIND_DYNAMIC) {
        usage = HOST_USAGE_DYNAMIC;
        pool = HOST_POOL_DEFAULT;
    }

    if (m_kind != TEXKIND_STATIC) {
        if (m_format == 0) m_format = adapter->backBufferFormat;
        const HostGfxCaps& caps = manager->GetDeviceCaps();
        // Scales the other side along to keep the proportions: with a width limit of 2048, 4096 by
        // 2048 becomes 2048 by 1024. The height test then sees the reduced height. Static textures
        // are not clamped, as their texels are copied without scaling.
        if (m_width > caps.maxTextureWidth) {
            m_height = uint32_t(float(m_height) * float(caps.maxTextureWidth) / float(m_width));
            m_width = caps.maxTextureWidth;
        }
        if (m_height > caps.maxTextureHeight) {
            m_width = uint32_t(float(m_width) * float(caps.maxTextureHeight) / float(m_height));
            m_height = caps.maxTextureHeight;
        }
    }

    HostGfxDevice* device = manager->GetDevice();
    m_texture = device->CreateTexture(m_width, m_height, levels, usage, TEXFMT_Effective(m_format)->format, pool);
    m_levelSurface = m_texture ? m_texture->GetSurfaceLevel(0) : nullptr;
    // One test covers both failures, since the surface is null when the texture is.
    if (!m_levelSurface) {
        Fail();
        return false;
    }

    if (m_renderSurface) m_renderSurface->Attach(m_levelSurface);
    if (m_depthSurface) {
        m_depthSurface->SetSize(m_width, m_height);
        m_depthSurface->Attach(m_levelSurface);
    }
    if (m_kind == TEXKIND_STATIC && m_systemCopy) {
        // The copy holds the layout from byte 0, so the whole of it is written, level by level.
        WriteTexelRange(m_systemCopy, 0, TotalSize());
        // Without a substitute the device keeps the only copy.
        if (!UsesSubstitute()) FreeSystemCopy();
    }
    // Applied again now that the level surface can tell the stored format, which may rule out the
    // wanted filter.
    SetFilterLevel(m_filterLevel);
    return true;
}

void PCDeviceTexture::OnDeviceLost() {
    // The texels have to be read before the release below takes the texture away. A copy still
    // held already has what WriteTexels was given, so it is not read again.
    if (m_kind == TEXKIND_STATIC && m_texture && !m_systemCopy) ReadBack();
    ReleaseDeviceObjects();
}

void PCDeviceTexture::ReleaseDeviceObjects() {
    // The surfaces hold the level only while the texture lives.
    if (m_renderSurface) m_renderSurface->Attach(nullptr);
    if (m_depthSurface) m_depthSurface->Attach(nullptr);
    if (m_texture) {
        // m_lockPitch doubles as the mark of an open lock, which is closed before the texture is
        // released.
        if (m_lockPitch) m_texture->UnlockRect(0);
        m_texture->Release();
    }
    m_texture = nullptr;
    m_levelSurface = nullptr;
    m_lockPitch = 0;
    if (m_formatHeld) TEXFMT_Release();
    m_formatHeld = false;
}

// Keeps the texels across the loss: each level as the program laid it out.
void PCDeviceTexture::ReadBack() {
    uint8_t* copy = SystemCopy();
    if (!copy) return;
    uint32_t start = 0;
    for (uint32_t level = 0; level < m_levelCount; ++level) {
        // Takes the source size, because the device's level may be larger after rounding; the
        // extra columns and rows stay out of the copy.
        const uint32_t width = LevelSize(m_sourceWidth, level);
        const uint32_t height = LevelSize(m_sourceHeight, level);
        HostLockedRect locked;
        HostSurfaceDesc desc;
        if (!m_texture->GetLevelDesc(level, &desc) || !m_texture->LockRect(level, &locked, HOST_LOCK_READONLY)) break;
        const uint32_t rowLength = HOST_RowBytes(m_format, width);
        const uint32_t rows = std::min(HOST_RowCount(m_format, height), HOST_RowCount(m_format, desc.height));
        const uint32_t length = std::min(rowLength, locked.pitch);
        // Packs the rows by dropping the pitch's padding: with rows of 400 bytes and a pitch of
        // 512, row 1 is read at byte 512 and stored at byte 400 of the level.
        for (uint32_t row = 0; row < rows; ++row)
            memcpy(copy + start + size_t(row) * rowLength,
                   static_cast<uint8_t*>(locked.bits) + size_t(row) * locked.pitch, length);
        m_texture->UnlockRect(level);
        start += TEXFMT_LevelSize(width, height, m_format);
    }
}

// Float formats are held to level 0. The lowered value replaces the wanted one and is kept for
// later devices too. Without a level surface the value is stored unchecked until OnDeviceReady
// calls this again.
void PCDeviceTexture::SetFilterLevel(uint32_t level) {
    HostSurfaceDesc desc;
    if (m_levelSurface) {
        m_levelSurface->GetDesc(&desc);
        if (IsFloatFormat(desc.format)) level = 0;
    }
    m_filterLevel = level;
}

// --- Texels ------------------------------------------------------------------------

void PCDeviceTexture::SetTexels(const void* source) {
    WriteTexels(source, 0, TotalSize());
}

void PCDeviceTexture::WriteTexels(const void* source, uint32_t offset, uint32_t count) {
    const uint32_t total = TotalSize();
    if (offset >= total) return;
    // Clamps by subtraction, so that offset + count cannot wrap here or in WriteTexelRange.
    count = std::min(count, total - offset);
    const uint8_t* bytes = static_cast<const uint8_t*>(source);
    if (m_texture && !UsesSubstitute()) {
        WriteTexelRange(bytes, offset, count);
        return;
    }
    // Without a device, or with a substitute, the copy keeps the texels as
    // given; the device gets them converted from there.
    uint8_t* copy = SystemCopy();
    if (!copy) return;
    if (bytes)
        memcpy(copy + offset, bytes, count);
    else
        memset(copy + offset, 0, count);
    if (m_texture) WriteTexelRange(copy + offset, offset, count);
}

// Cuts the range at level borders. With levels of 64 and 16 bytes, offset 60 and count 10 become 4
// bytes at offset 60 of level 0 and 6 bytes at offset 0 of level 1, the latter read from source +
// 4. The caller has clamped the range to TotalSize.
void PCDeviceTexture::WriteTexelRange(const uint8_t* source, uint32_t offset, uint32_t count) {
    const uint32_t end = offset + count;
    uint32_t levelStart = 0;
    for (uint32_t level = 0; level < m_levelCount && levelStart < end; ++level) {
        const uint32_t width = LevelSize(m_sourceWidth, level);
        const uint32_t height = LevelSize(m_sourceHeight, level);
        const uint32_t levelEnd = levelStart + TEXFMT_LevelSize(width, height, m_format);
        if (offset < levelEnd) {
            const uint32_t from = std::max(offset, levelStart);
            const uint32_t to = std::min(end, levelEnd);
            WriteLevel(source ? source + (from - offset) : nullptr, from - levelStart, to - from, width, height, level);
        }
        levelStart = levelEnd;
    }
}

// bytes holds the range's texels (null: zeros); offset is where the range
// starts in the level. A substitute's texels come from the system copy, so
// the level's start lies offset bytes before them.
void PCDeviceTexture::WriteLevel(const uint8_t* bytes, uint32_t offset, uint32_t count, uint32_t width, uint32_t height,
                                 uint32_t level) {
    HostSurfaceDesc desc;
    if (!m_texture || !m_texture->GetLevelDesc(level, &desc)) return;
    const TexelFormat* source = TEXFMT_Find(m_format);
    const TexelFormat* stored = TEXFMT_Effective(m_format);
    // A write of a whole level the device stores at its own size needs none
    // of the old texels: texels in the device's layout go over in one
    // upload, others through a lock that need not fetch the level first.
    const bool wholeLevel = offset == 0 && count >= TEXFMT_LevelSize(width, height, m_format) && desc.width == width &&
                            desc.height == height;
    if (wholeLevel && bytes && stored == source && m_texture->UploadLevel(level, bytes)) return;
    HostLockedRect locked;
    if (!m_texture->LockRect(level, &locked, wholeLevel ? uint32_t(HOST_LOCK_DISCARD) : 0u)) return;
    uint8_t* bits = static_cast<uint8_t*>(locked.bits);
    const uint32_t pitch = locked.pitch;
    const uint32_t deviceRows = HOST_RowCount(stored->format, desc.height);

    if (!bytes) {
        if (TEXFMT_IsDxt(stored->format))
            memset(bits, 0, TEXFMT_LevelSize(desc.width, desc.height, stored->format));
        else
            for (uint32_t row = 0; row < deviceRows; ++row) memset(bits + size_t(row) * pitch, 0, pitch);
    } else if (stored == source) {
        // Rows (of blocks) as the program laid them out, at the level's pitch.
        const uint32_t rowLength = HOST_RowBytes(m_format, width);
        uint32_t position = offset;
        // Goes row by row through the packed layout. With rows of 400 bytes, offset 390 and count
        // 30 give 10 bytes at the end of row 0 and 20 at the start of row 1. What falls outside
        // the device's level is skipped, but position still moves on.
        while (position < offset + count) {
            const uint32_t row = position / rowLength;
            const uint32_t column = position % rowLength;
            const uint32_t n = std::min(offset + count - position, rowLength - column);
            if (row < deviceRows && column < pitch)
                memcpy(bits + size_t(row) * pitch + column, bytes + (position - offset), std::min(n, pitch - column));
            position += n;
        }
    } else if (TEXFMT_IsDxt(m_format)) {
        // Blocks are decoded only into a level at least as large as the source level.
        if (desc.width >= width && desc.height >= height)
            DXT_DecodeBlocks(bytes - offset, offset, count, width, height, stored->format, bits, pitch, m_format);
    } else {
        const uint32_t sourceSize = source->sizeClass;
        const uint32_t storedSize = stored->sizeClass;
        const uint8_t* levelStart = bytes - offset;
        // Texels partly covered by the range are converted whole: with 4-byte texels, offset 6 and
        // count 4 touch bytes 6 to 9 and so texels 1 and 2. This reads bytes outside the range,
        // which is why the source must be the system copy.
        const uint32_t last = (offset + count - 1) / sourceSize;
        for (uint32_t texel = offset / sourceSize; texel <= last;) {
            const uint32_t x = texel % width;
            const uint32_t y = texel / width;
            // Ends a run at the source row's end, as the next row starts at a new pitch: at width
            // 10, texels 8 to 12 go as 8 to 9 and 10 to 12.
            const uint32_t n = std::min(last - texel + 1, width - x);
            if (y < desc.height && x < desc.width)
                TEXFMT_Convert(source, bits + size_t(y) * pitch + size_t(x) * storedSize,
                               levelStart + size_t(texel) * sourceSize, std::min(n, desc.width - x));
            texel += n;
        }
    }
    m_texture->UnlockRect(level);
}

// The pointer gives the device's own format and pitch, and what is written there does not reach
// the system copy. When the lock discards, the caller cannot count on the old texels.
void* PCDeviceTexture::Lock() {
    if (!m_texture) return nullptr;
    PCDeviceManager* manager = g_pcDeviceManager;
    const AdapterInfo* adapter = manager->GetCurrentAdapter();
    const bool discard =
        (adapter->capabilityFlags & ADAPTER_DYNAMIC_TEXTURES) && !manager->GetSettings().disableDynamicTextures;
    HostLockedRect locked;
    if (!m_texture->LockRect(0, &locked, discard ? uint32_t(HOST_LOCK_DISCARD) : 0u)) {
        Fail();
        return nullptr;
    }
    // A pitch other than zero also tells Unlock and ReleaseDeviceObjects that level 0 is locked.
    m_lockPitch = locked.pitch;
    return locked.bits;
}

void PCDeviceTexture::Unlock() {
    if (m_texture && m_lockPitch) m_texture->UnlockRect(0);
    m_lockPitch = 0;
}

// --- The dynamic ring ------------------------------------------------------------

PCDynamicTextureRing::PCDynamicTextureRing(uint32_t width, uint32_t height, uint32_t format, uint32_t count,
                                           uint32_t filterLevel)
    : m_filterLevel(filterLevel), m_width(width), m_height(height), m_format(format), m_textureCount(count) {
    CreateIfReady();
}

PCDynamicTextureRing::~PCDynamicTextureRing() {
    OnDeviceLost();
}

bool PCDynamicTextureRing::OnDeviceReady() {
    OnDeviceLost();
    const PCDeviceManager* manager = g_pcDeviceManager;
    const AdapterInfo* adapter = manager->GetCurrentAdapter();
    if ((adapter->capabilityFlags & ADAPTER_DYNAMIC_TEXTURES) && !manager->GetSettings().disableDynamicTextures) {
        // m_textures stays null in this case, and the other methods tell the two set-ups apart by
        // that.
        m_current = new PCDeviceTexture(m_width, m_height, m_format, 1, TEXKIND_DYNAMIC, m_filterLevel);
        return true;
    }
    m_textures = new PCDeviceTexture*[m_textureCount];
    for (uint32_t i = 0; i < m_textureCount; ++i)
        m_textures[i] = new PCDeviceTexture(m_width, m_height, m_format, 1, TEXKIND_DYNAMIC, m_filterLevel);
    m_current = m_textureCount ? m_textures[0] : nullptr;
    return true;
}

void PCDynamicTextureRing::OnDeviceLost() {
    // The array owns its textures and m_current merely points at one, so m_current is deleted just
    // when there is no array. Both pointers end up null, which makes a second call harmless.
    if (m_textures) {
        for (uint32_t i = 0; i < m_textureCount; ++i) PCDeviceTexture::Delete(m_textures[i]);
        delete[] m_textures;
        m_textures = nullptr;
    } else {
        PCDeviceTexture::Delete(m_current);
    }
    m_current = nullptr;
}

void PCDynamicTextureRing::SetFilterLevel(uint32_t level) {
    // Kept here as well, so that textures made for a later device start with it.
    m_filterLevel = level;
    if (m_textures)
        for (uint32_t i = 0; i < m_textureCount; ++i) m_textures[i]->SetFilterLevel(level);
    else if (m_current)
        m_current->SetFilterLevel(level);
}
