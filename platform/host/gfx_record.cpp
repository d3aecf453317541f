/*
 * Answers the graphics interfaces from memory without drawing: most calls add a line to the
 * system's log, check their arguments and keep just the state that later checks or readers need.
 * The system answers adapter questions from its adapters list and makes the device; the device
 * makes textures, buffers, shaders and the rest, each with an id from the system's shared counter.
 * Draws pass through one check that reads the current stream, layout and constants. Objects count
 * themselves on the device and write to it when released, so they must be released before it.
 */
#include "platform/host/gfx_record.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "platform/host/gfx_state_block.h"
#include "platform/host/gfx_texture_levels.h"

namespace {

bool Contains(const std::vector<uint32_t>& list, uint32_t value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// A surface is a description and an id, without pixels. Ownership decides how it ends: one made by
// MakeSurface is freed by its caller's Release, while one that belongs to a texture, a swap chain
// or the device ignores Release and goes when the owner calls Destroy. Surfaces are in neither
// liveTextures nor liveObjects.
class RecordSurface : public HostGfxSurface, public RecordObject {
public:
    RecordSurface(RecordGfxSystem* system, const HostSurfaceDesc& desc, bool owned)
        : RecordObject(system->nextId++), m_system(system), m_desc(desc), m_owned(owned) {}
    void GetDesc(HostSurfaceDesc* desc) const override { *desc = m_desc; }
    void Release() override {
        // A caller may release a back buffer or a level surface it was handed; this leaves the
        // object to its owner and writes no log line. Without it the owner's later Destroy would
        // free the surface twice.
        if (!m_owned) return;
        m_system->Note("ReleaseSurface #%u %ux%u fmt=%u", id, m_desc.width, m_desc.height, m_desc.format);
        delete this;
    }
    // Level surfaces go with their texture.
    void Destroy() { delete this; }

private:
    RecordGfxSystem* m_system;
    HostSurfaceDesc m_desc;
    bool m_owned;
};

// Holds the bytes of each level in memory, beside one surface per level for its description. The
// texture takes its id before its levels do, so a texture #5 with three levels has the surfaces
// #6, #7 and #8.
class RecordTexture : public HostLeveledTexture, public RecordObject {
public:
    RecordTexture(RecordGfxSystem* system, RecordGfxDevice* device, uint32_t width, uint32_t height, uint32_t levels,
                  uint32_t usage, uint32_t format, uint32_t pool)
        : RecordObject(system->nextId++), m_system(system), m_device(device) {
        const bool compressed = HOST_IsDxtFormat(format);
        for (uint32_t level = 0; level < levels; ++level) {
            RecordLevel stored;
            // A side that has shrunk to nothing stays at 1: an 8 x 2 texture has levels of 8 x 2,
            // 4 x 1, 2 x 1 and 1 x 1.
            stored.width = std::max(width >> level, 1u);
            stored.height = std::max(height >> level, 1u);
            // The system's rowPadding makes the pitch larger than the texels of a row, so a caller
            // that steps by row width and not by pitch ends up at the wrong bytes. DXT levels get
            // no padding.
            stored.pitch = HOST_RowBytes(format, stored.width) + (compressed ? 0 : system->rowPadding);
            stored.rows = HOST_RowCount(format, stored.height);
            // The product is taken in size_t so that a large level does not wrap at 32 bits. New
            // levels read as zero.
            stored.bytes.assign(size_t(stored.pitch) * stored.rows, 0);
            m_levels.push_back(std::move(stored));
            // Made as not owned: the destructor below frees these surfaces, and it casts them to
            // RecordSurface, so nothing else may go into m_surfaces.
            m_surfaces.push_back(new RecordSurface(
                system, HostSurfaceDesc{format, usage, pool, m_levels.back().width, m_levels.back().height}, false));
        }
        m_locked.assign(levels, false);
        ++m_device->liveTextures;
    }

    bool LockRect(uint32_t level, HostLockedRect* locked, uint32_t flags) override {
        m_system->Note("LockRect level=%u flags=0x%x", level, flags);
        // The line is logged before this test, so refused locks show in the log too. A level takes
        // one lock at a time, and on refusal the caller's structure is left as it was.
        if (level >= m_levels.size() || m_locked[level]) return false;
        m_locked[level] = true;
        locked->pitch = m_levels[level].pitch;
        // Points straight into the level's storage. It stays valid until the texture is released,
        // because the levels are not resized after the constructor.
        locked->bits = m_levels[level].bytes.data();
        return true;
    }
    void UnlockRect(uint32_t level) override {
        m_system->Note("UnlockRect level=%u", level);
        // Unlocking a level that is not locked, or one that does not exist, changes nothing.
        if (level < m_locked.size()) m_locked[level] = false;
    }
    bool UploadLevel(uint32_t level, const void* texels) override {
        m_system->Note("UploadLevel level=%u", level);
        // A locked level is refused: the caller holding the lock may be writing the same bytes.
        if (level >= m_levels.size() || m_locked[level]) return false;
        RecordLevel& stored = m_levels[level];
        HostSurfaceDesc desc;
        m_surfaces[level]->GetDesc(&desc);
        // The source rows are packed without gaps while the stored rows lie a pitch apart. With 16
        // bytes a row and 4 of padding, row 2 is read from byte 32 and written at byte 40; the
        // padding bytes keep their values.
        const uint32_t rowBytes = HOST_RowBytes(desc.format, stored.width);
        for (uint32_t row = 0; row < stored.rows; ++row)
            memcpy(stored.bytes.data() + size_t(row) * stored.pitch,
                   static_cast<const uint8_t*>(texels) + size_t(row) * rowBytes, rowBytes);
        return true;
    }
    void Release() override {
        m_system->Note("ReleaseTexture #%u", id);
        delete this;
    }
    const std::vector<RecordLevel>& Levels() const { return m_levels; }

private:
    // Private, so a texture can end only through its own Release. The level surfaces go first, and
    // then the device's count, which needs the device to be alive still.
    ~RecordTexture() override {
        for (HostGfxSurface* surface : m_surfaces) static_cast<RecordSurface*>(surface)->Destroy();
        --m_device->liveTextures;
    }

    RecordGfxSystem* m_system;
    RecordGfxDevice* m_device;
    std::vector<RecordLevel> m_levels;
    std::vector<bool> m_locked;
};

// The bytes of a buffer in memory.
class RecordBuffer : public HostGfxBuffer, public RecordObject {
public:
    // The bytes start as zero. The format is that of the indices; vertex buffers pass 0.
    RecordBuffer(RecordGfxSystem* system, RecordGfxDevice* device, uint32_t length, uint32_t format)
        : RecordObject(system->nextId++), m_system(system), m_device(device), m_bytes(length), m_format(format) {
        ++m_device->liveObjects;
    }
    uint32_t GetLength() const override { return uint32_t(m_bytes.size()); }
    uint32_t GetFormat() const override { return m_format; }
    bool Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override {
        m_system->Note("LockBuffer #%u offset=%u size=%u flags=0x%x", id, offset, size, flags);
        // The offset is compared first so that the subtraction cannot wrap. In a buffer of 100
        // bytes, offset 90 with size 20 is refused because only 10 bytes are left; size 10 passes.
        // A second lock before Unlock is refused as well.
        if (m_locked || offset > m_bytes.size() || size > m_bytes.size() - offset) return false;
        m_locked = true;
        *data = m_bytes.data() + offset;
        return true;
    }
    void Unlock() override {
        m_system->Note("UnlockBuffer #%u", id);
        m_locked = false;
    }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }
    void Release() override {
        m_system->Note("ReleaseBuffer #%u", id);
        // The device may still have this buffer as its stream or its indices. It must drop the
        // pointer before the delete, or the next draw would read freed memory.
        m_device->Forget(this);
        delete this;
    }

private:
    ~RecordBuffer() override { --m_device->liveObjects; }
    RecordGfxSystem* m_system;
    RecordGfxDevice* m_device;
    std::vector<uint8_t> m_bytes;
    uint32_t m_format;
    bool m_locked = false;
};

// Shaders, declarations and swap chains: an id and a release line.
template <class Interface>
class RecordHandle : public Interface, public RecordObject {
public:
    // The name is kept as a pointer, not copied, so it must outlive the object; the callers here
    // pass literals. It forms the release line: "Shader" gives "ReleaseShader #7".
    RecordHandle(RecordGfxSystem* system, RecordGfxDevice* device, const char* name)
        : RecordObject(system->nextId++), m_system(system), m_device(device), m_name(name) {
        ++m_device->liveObjects;
    }
    void Release() override {
        m_system->Note("Release%s #%u", m_name, id);
        delete this;
    }

protected:
    // The count goes down in the destructor, so it matches the constructor's count however the
    // object ends. RecordSwapChain adjusts it for the chain that belongs to the device.
    ~RecordHandle() override { --m_device->liveObjects; }
    RecordGfxSystem* m_system;
    RecordGfxDevice* m_device;
    const char* m_name;
};

// A shader keeps its program; the device forgets a released one.
class RecordShader : public RecordHandle<HostGfxShader> {
public:
    RecordShader(RecordGfxSystem* system, RecordGfxDevice* device, uint32_t program, bool pixel)
        : RecordHandle(system, device, "Shader"), program(program), pixel(pixel) {}
    void Release() override {
        // Has to come before the base class's Release, which deletes the object.
        m_device->Forget(this);
        RecordHandle::Release();
    }
    const uint32_t program;
    const bool pixel;
};

// A declaration keeps where its vertices hold their positions.
class RecordDeclaration : public RecordHandle<HostGfxVertexDeclaration> {
public:
    // The position element is looked up once, at creation, and every later draw check with this
    // declaration uses the stored result.
    RecordDeclaration(RecordGfxSystem* system, RecordGfxDevice* device, const HostVertexElement* elements)
        : RecordHandle(system, device, "VertexDeclaration"), position(HOST_FindPositionElement(elements)) {}
    void Release() override {
        m_device->Forget(this);
        RecordHandle::Release();
    }
    const HostPositionElement position;
};

// Vertices a draw of the primitives reads.
uint32_t VerticesOf(uint32_t type, uint32_t primitiveCount) {
    switch (type) {
        case HOST_PT_POINTLIST:
            return primitiveCount;
        case HOST_PT_LINELIST:
            return 2 * primitiveCount;
        case HOST_PT_LINESTRIP:
            return primitiveCount + 1;
        case HOST_PT_TRIANGLELIST:
            return 3 * primitiveCount;
        // Strips and fans: the first triangle takes three vertices and each further one adds one,
        // so 4 triangles read 6. Any type not named above is counted the same way, and a count of
        // 0 still gives 2.
        default:
            return primitiveCount + 2;
    }
}

// Serves two kinds of chain. One made for a caller owns its back buffer and is freed by Release;
// the device's own shares the device's back buffer, ignores Release and ends through Destroy.
class RecordSwapChain : public RecordHandle<HostGfxSwapChain> {
public:
    RecordSwapChain(RecordGfxSystem* system, RecordGfxDevice* device, HostGfxSurface* backBuffer, bool owned)
        : RecordHandle(system, device, "SwapChain"), m_backBuffer(backBuffer), m_owned(owned) {
        // The base class has just counted this object. The device's own chain takes itself out
        // again, so that liveObjects stands only for what callers have yet to release.
        if (!owned) --m_device->liveObjects;
    }
    HostGfxSurface* GetBackBuffer() override { return m_backBuffer; }
    bool Present(const HostRect*, const HostRect*, void*) override {
        m_system->Note("PresentSwapChain #%u", id);
        return true;
    }
    void Release() override {
        if (m_owned) RecordHandle::Release();
    }
    // The device's own swap chain goes with the device.
    void Destroy() {
        // Puts back the count that the constructor took off, because the base destructor will
        // subtract one. Without this line the count would end one too low.
        ++m_device->liveObjects;
        delete this;
    }

private:
    ~RecordSwapChain() override {
        // The back buffer of the device's own chain is left alone here, since the device's
        // destructor destroys it itself.
        if (m_owned) static_cast<RecordSurface*>(m_backBuffer)->Destroy();
    }
    HostGfxSurface* m_backBuffer;
    bool m_owned;
};

}  // namespace

// Stands outside the unnamed namespace because the device has a member that points to this type,
// m_recording. While a block is being recorded, the device's state setters add their values to it.
class RecordStateBlock : public HostRecordedStateBlock, public RecordObject {
public:
    RecordStateBlock(RecordGfxSystem* system, RecordGfxDevice* device)
        : HostRecordedStateBlock(device), RecordObject(system->nextId++), m_system(system), m_device(device) {
        ++m_device->liveObjects;
    }
    void Apply() override {
        m_system->Note("ApplyStateBlock #%u", id);
        HostRecordedStateBlock::Apply();
    }
    void Release() override {
        m_system->Note("ReleaseStateBlock #%u", id);
        // Counted down here and not in a destructor. It comes before the base class's Release,
        // after which this object is not touched again.
        --m_device->liveObjects;
        HostRecordedStateBlock::Release();
    }

private:
    RecordGfxSystem* m_system;
    RecordGfxDevice* m_device;
};

// Describes one plausible adapter as a starting point. The format lists below answer only the
// system's Check calls: CreateTexture and the surface calls do not look at them, so a format
// missing here can still be created.
RecordAdapter RECORD_DefaultAdapter() {
    RecordAdapter a;
    snprintf(a.identifier.description, sizeof a.identifier.description, "Recording display");
    snprintf(a.identifier.driver, sizeof a.identifier.driver, "recording device");
    // Gives the bytes 0x10 to 0x1F: a fixed identifier, the same in each run, with no two bytes
    // alike.
    for (int i = 0; i < 16; ++i) a.identifier.deviceIdentifier[i] = uint8_t(0x10 + i);
    a.caps.textureCaps = HOST_TEXCAPS_MIPMAP;
    a.caps.caps2 = HOST_CAPS2_DYNAMIC_TEXTURES;
    a.caps.textureFilterCaps = HOST_FILTERCAPS_MINFPOINT | HOST_FILTERCAPS_MAGFPOINT | HOST_FILTERCAPS_MINFLINEAR |
                               HOST_FILTERCAPS_MAGFLINEAR | HOST_FILTERCAPS_MIPFLINEAR |
                               HOST_FILTERCAPS_MINFANISOTROPIC | HOST_FILTERCAPS_MAGFANISOTROPIC;
    a.caps.stretchRectFilterCaps =
        HOST_FILTERCAPS_MINFLINEAR | HOST_FILTERCAPS_MAGFLINEAR | HOST_FILTERCAPS_MINFPOINT | HOST_FILTERCAPS_MAGFPOINT;
    a.caps.maxAnisotropy = 16;
    a.caps.maxTextureWidth = 8192;
    a.caps.maxTextureHeight = 8192;
    a.caps.vertexShaderVersion = HOST_VertexShaderVersion(1, 1);
    a.caps.pixelShaderVersion = HOST_PixelShaderVersion(1, 4);
    // With this single entry, CheckDeviceFormat and CheckDepthStencilMatch say no to any other
    // display format, whatever the other lists hold.
    a.displayFormats = {HOST_FMT_X8R8G8B8};
    a.renderTargetFormats = {HOST_FMT_A8R8G8B8, HOST_FMT_X8R8G8B8, HOST_FMT_R16F, HOST_FMT_G16R16F, HOST_FMT_R32F};
    a.depthFormats = {HOST_FMT_D24S8, HOST_FMT_D24X8, HOST_FMT_D16, HOST_FMT_D32};
    a.textureFormats = {HOST_FMT_A8R8G8B8, HOST_FMT_X8R8G8B8, HOST_FMT_R5G6B5,  HOST_FMT_X1R5G5B5,
                        HOST_FMT_A1R5G5B5, HOST_FMT_A4R4G4B4, HOST_FMT_A8,      HOST_FMT_A8L8,
                        HOST_FMT_G16R16,   HOST_FMT_R16F,     HOST_FMT_G16R16F, HOST_FMT_R32F};
    // Each size is packed in one number, the width in the low 16 bits and the height in the high
    // ones. For 1024 | 768 << 16 the mask gives back 1024 and the shift 768; the shift binds
    // tighter than the |.
    for (const uint32_t size : {640u | 480u << 16, 800u | 600u << 16, 1024u | 768u << 16})
        a.modes.push_back(HostDisplayMode{size & 0xFFFF, size >> 16, 60, HOST_FMT_X8R8G8B8});
    // Sample counts of 2, 3 and 4 are therefore accepted by CheckDeviceMultiSampleType.
    a.maxSamples = 4;
    return a;
}

// --- System -----------------------------------------------------------------

void RecordGfxSystem::Note(const char* format, ...) {
    // With the log off, the call costs no formatting, and Count then sees only lines logged
    // earlier.
    if (!keepLog) return;
    char line[512];
    va_list args;
    va_start(args, format);
    // A line longer than 511 characters is cut there and still ends in a null.
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // A long run keeps the recent calls only.
    if (log.size() >= kMaxLogLines) log.erase(log.begin(), log.begin() + kMaxLogLines / 2);
    // The trim above drops half the lines at once, so the cost of moving the rest is not paid on
    // every call once the log is full.
    log.emplace_back(line);
}

// Counts the lines whose first word is the call. The character after the name must be a space or
// the end of the line, so "SetTexture" counts "SetTexture 0 #5" but not "SetTextureStageState 0 1
// 2". Lines trimmed from a long log are no longer counted.
int32_t RecordGfxSystem::Count(const char* call) const {
    const size_t length = strlen(call);
    int32_t count = 0;
    for (const std::string& line : log)
        if (line.compare(0, length, call) == 0 && (line.size() == length || line[length] == ' ')) ++count;
    return count;
}

// Counts down to a single failure. With failResourceAt at 3, two creations succeed, the third
// fails, and the value rests at 0, where nothing fails. Callers test this first in their
// conditions, so an attempt with bad arguments uses up a count too.
bool RecordGfxSystem::TakeResourceFailure() {
    if (failResourceAt <= 0) return false;
    return --failResourceAt == 0;
}

uint32_t RecordGfxSystem::GetAdapterCount() {
    Note("GetAdapterCount");
    return uint32_t(adapters.size());
}

bool RecordGfxSystem::GetAdapterIdentifier(uint32_t adapter, HostAdapterIdentifier* identifier) {
    Note("GetAdapterIdentifier %u", adapter);
    // The identifierFails flag lets a known adapter fail. In either case the caller's structure is
    // not written.
    if (adapter >= adapters.size() || adapters[adapter].identifierFails) return false;
    *identifier = adapters[adapter].identifier;
    return true;
}

bool RecordGfxSystem::GetDeviceCaps(uint32_t adapter, uint32_t deviceType, HostGfxCaps* caps) {
    Note("GetDeviceCaps %u type=%u", adapter, deviceType);
    if (adapter >= adapters.size() || adapters[adapter].capsFail) return false;
    *caps = adapters[adapter].caps;
    return true;
}

bool RecordGfxSystem::CheckDeviceFormat(uint32_t adapter, uint32_t deviceType, uint32_t displayFormat, uint32_t usage,
                                        uint32_t resourceType, uint32_t format) {
    Note("CheckDeviceFormat %u type=%u display=%u usage=0x%x resource=%u fmt=%u", adapter, deviceType, displayFormat,
         usage, resourceType, format);
    if (adapter >= adapters.size()) return false;
    const RecordAdapter& a = adapters[adapter];
    if (!Contains(a.displayFormats, displayFormat)) return false;
    // The usage bits are tested before the resource type, depth first. A depth or target usage is
    // therefore judged by its own list, even for a texture.
    if (usage & HOST_USAGE_DEPTHSTENCIL) return Contains(a.depthFormats, format);
    if (usage & HOST_USAGE_RENDERTARGET) return Contains(a.renderTargetFormats, format);
    if (resourceType == HOST_RTYPE_TEXTURE) return Contains(a.textureFormats, format);
    // Without those usages, a resource other than a texture may have any format that is in one of
    // the two lists.
    return Contains(a.textureFormats, format) || Contains(a.renderTargetFormats, format);
}

bool RecordGfxSystem::CheckDepthStencilMatch(uint32_t adapter, uint32_t deviceType, uint32_t displayFormat,
                                             uint32_t renderTargetFormat, uint32_t depthFormat) {
    Note("CheckDepthStencilMatch %u type=%u display=%u target=%u depth=%u", adapter, deviceType, displayFormat,
         renderTargetFormat, depthFormat);
    if (adapter >= adapters.size()) return false;
    // Only the display and depth formats decide; the render target format appears in the log line
    // and has no part in the answer.
    return Contains(adapters[adapter].displayFormats, displayFormat) &&
           Contains(adapters[adapter].depthFormats, depthFormat);
}

bool RecordGfxSystem::CheckDeviceMultiSampleType(uint32_t adapter, uint32_t deviceType, uint32_t surfaceFormat,
                                                 bool windowed, uint32_t type, uint32_t* qualityLevels) {
    Note("CheckDeviceMultiSampleType %u type=%u fmt=%u windowed=%d samples=%u", adapter, deviceType, surfaceFormat,
         windowed ? 1 : 0, type);
    if (adapter >= adapters.size()) return false;
    const RecordAdapter& a = adapters[adapter];
    // Below 2 samples there is nothing to ask for, and the adapter's maxSamples is the top. The
    // format and windowed are only logged, and qualityLevels is written only on success.
    if (type < 2 || type > a.maxSamples) return false;
    *qualityLevels = a.qualityLevels;
    return true;
}

uint32_t RecordGfxSystem::GetAdapterModeCount(uint32_t adapter, uint32_t format) {
    Note("GetAdapterModeCount %u fmt=%u", adapter, format);
    if (adapter >= adapters.size()) return 0;
    uint32_t count = 0;
    for (const HostDisplayMode& mode : adapters[adapter].modes) count += mode.format == format ? 1 : 0;
    return count;
}

bool RecordGfxSystem::EnumAdapterModes(uint32_t adapter, uint32_t format, uint32_t index, HostDisplayMode* out) {
    Note("EnumAdapterModes %u fmt=%u mode=%u", adapter, format, index);
    if (adapter >= adapters.size()) return false;
    for (const HostDisplayMode& mode : adapters[adapter].modes) {
        // Modes of another format do not use up an index. With formats A, B, A in the list, index
        // 1 of A is the third mode. The valid indices thus run from 0 to one below what
        // GetAdapterModeCount returns for the same format.
        if (mode.format != format) continue;
        if (index-- == 0) {
            *out = mode;
            return true;
        }
    }
    return false;
}

bool RecordGfxSystem::GetAdapterMonitorRect(uint32_t adapter, HostRect* rect) {
    Note("GetAdapterMonitorRect %u", adapter);
    if (adapter >= adapters.size() || adapters[adapter].monitorFails) return false;
    *rect = adapters[adapter].monitor;
    return true;
}

// The window is ignored: each one is answered with the system's windowMonitor.
bool RecordGfxSystem::GetWindowMonitorRect(void*, HostRect* rect) {
    Note("GetWindowMonitorRect");
    *rect = windowMonitor;
    return true;
}

HostGfxDevice* RecordGfxSystem::CreateDevice(uint32_t adapter, uint32_t deviceType, void* focusWindow,
                                             uint32_t behaviourFlags, const HostPresentParameters& p) {
    Note(
        "CreateDevice adapter=%u type=%u flags=0x%x %ux%u fmt=%u windowed=%d ms=%u/%u depth=%u refresh=%u "
        "interval=0x%x",
        adapter, deviceType, behaviourFlags, p.backBufferWidth, p.backBufferHeight, p.backBufferFormat,
        p.windowed ? 1 : 0, p.multiSampleType, p.multiSampleQuality, p.autoDepthStencil ? p.autoDepthStencilFormat : 0,
        p.fullscreenRefreshRate, p.presentationInterval);
    // Fails this many creations in a row, unlike failResourceAt, which picks out one. The attempt
    // has been logged by then.
    if (failDeviceCreations > 0) {
        --failDeviceCreations;
        return nullptr;
    }
    if (adapter >= adapters.size()) return nullptr;
    // The system keeps a pointer to the newest device only. An earlier device is neither freed nor
    // changed, and the caller releases each one.
    device = new RecordGfxDevice(this, adapter, focusWindow, p);
    return device;
}

void RecordGfxSystem::Release() {
    delete this;
}

// --- Device -----------------------------------------------------------------

RecordGfxDevice::RecordGfxDevice(RecordGfxSystem* system, uint32_t adapterIndex, void* focusWindow,
                                 const HostPresentParameters& p)
    : adapter(adapterIndex), parameters(p), m_system(system), m_focusLoss(focusWindow, p.windowed) {
    // The ids follow the order here: back buffer, depth surface if one is asked for, then swap
    // chain. The back buffer has to exist before the chain that points to it. All three are made
    // as not owned, so callers that release them do no harm.
    m_backBuffer = new RecordSurface(system,
                                     HostSurfaceDesc{p.backBufferFormat, HOST_USAGE_RENDERTARGET, HOST_POOL_DEFAULT,
                                                     p.backBufferWidth, p.backBufferHeight},
                                     false);
    if (p.autoDepthStencil)
        m_autoDepth = new RecordSurface(system,
                                        HostSurfaceDesc{p.autoDepthStencilFormat, HOST_USAGE_DEPTHSTENCIL,
                                                        HOST_POOL_DEFAULT, p.backBufferWidth, p.backBufferHeight},
                                        false);
    m_swapChain = new RecordSwapChain(system, this, m_backBuffer, false);
    m_renderTarget = m_backBuffer;
    m_depthStencil = m_autoDepth;
    // The viewport starts as the whole back buffer with the full depth range, the same form that
    // SetRenderTarget sets for a new target.
    viewport = HostViewport{0, 0, p.backBufferWidth, p.backBufferHeight, 0.0f, 1.0f};
}

RecordGfxDevice::~RecordGfxDevice() {
    static_cast<RecordSwapChain*>(m_swapChain)->Destroy();
    static_cast<RecordSurface*>(m_backBuffer)->Destroy();
    if (m_autoDepth) static_cast<RecordSurface*>(m_autoDepth)->Destroy();
    // Another device may have been created since, and the system's pointer must then stay with
    // that one.
    if (m_system->device == this) m_system->device = nullptr;
}

HostDeviceStatus RecordGfxDevice::TestCooperativeLevel() {
    // A status set from outside wins. The focus check is asked only while that status is OK.
    const HostDeviceStatus answer = status != HOST_DEVICE_OK ? status : m_focusLoss.Test();
    m_system->Note("TestCooperativeLevel 0x%x", answer);
    return answer;
}

bool RecordGfxDevice::Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil) {
    m_system->Note("Clear flags=0x%x colour=0x%08x z=%g stencil=%u", flags, colour, double(z), stencil);
    lastClearColour = colour;
    return true;
}

bool RecordGfxDevice::StretchRect(HostGfxSurface* source, const HostRect* sourceRect, HostGfxSurface* dest,
                                  const HostRect* destRect, uint32_t filter) {
    // A null rectangle is logged as 0,0,0,0, the same as an empty one.
    const HostRect none{0, 0, 0, 0};
    const HostRect& a = sourceRect ? *sourceRect : none;
    const HostRect& b = destRect ? *destRect : none;
    m_system->Note("StretchRect %d,%d,%d,%d to %d,%d,%d,%d filter=%u", a.left, a.top, a.right, a.bottom, b.left, b.top,
                   b.right, b.bottom, filter);
    // No pixels are copied, and success means only that both surfaces were given.
    return source && dest;
}

void RecordGfxDevice::SetGammaRamp(const uint16_t* ramp) {
    // The log shows the first, middle and last entries, which is enough to tell one ramp from
    // another in most cases. The whole ramp is kept in gammaRamp for closer comparison.
    m_system->Note("SetGammaRamp %u %u %u", ramp[0], ramp[128], ramp[255]);
    memcpy(gammaRamp, ramp, sizeof gammaRamp);
    gammaSet = true;
}

void RecordGfxDevice::ShowCursor(bool show) {
    m_system->Note("ShowCursor %d", show ? 1 : 0);
}

void RecordGfxDevice::SetRenderState(uint32_t state, uint32_t value) {
    m_system->Note("SetRenderState %u 0x%08x", state, value);
    // While a block is being recorded the value goes into it, and the device's own renderStates
    // stay as they are. The log line is written either way. Outside a recording, a state beyond
    // the table is logged but not stored.
    if (m_recording)
        m_recording->Add(HostRecordedStateBlock::RENDER, 0, state, value);
    else if (state < HOST_RS_COUNT)
        renderStates[state] = value;
}

void RecordGfxDevice::SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value) {
    m_system->Note("SetTextureStageState %u %u %u", stage, state, value);
    if (m_recording) {
        m_recording->Add(HostRecordedStateBlock::STAGE, stage, state, value);
    } else if (m_checks.Stage(stage) && state < HOST_TSS_COUNT) {
        m_checks.StageValue(state, value);
        stageStates[stage][state] = value;
    }
}

void RecordGfxDevice::SetSamplerState(uint32_t sampler, uint32_t state, uint32_t value) {
    m_system->Note("SetSamplerState %u %u %u", sampler, state, value);
    // Sampler values are not stored on the device: outside a recording only the sampler number is
    // checked.
    if (m_recording)
        m_recording->Add(HostRecordedStateBlock::SAMPLER, sampler, state, value);
    else
        m_checks.Sampler(sampler);
}

bool RecordGfxDevice::BeginStateBlock() {
    m_system->Note("BeginStateBlock");
    // Recordings do not nest. A second call is refused and the first block goes on recording.
    if (m_recording) return false;
    m_recording = new RecordStateBlock(m_system, this);
    return true;
}

HostGfxStateBlock* RecordGfxDevice::EndStateBlock() {
    // The block passes to the caller, who must release it, and clearing m_recording sends the
    // setters back to the device's own state. Without a recording the log shows #0 and the result
    // is null.
    RecordStateBlock* block = m_recording;
    m_recording = nullptr;
    m_system->Note("EndStateBlock #%u", block ? block->id : 0);
    return block;
}

void RecordGfxDevice::SetTexture(uint32_t sampler, HostGfxTexture* texture) {
    // Only the id is logged and the pointer is not kept, which is why releasing a texture needs no
    // Forget.
    m_system->Note("SetTexture %u #%u", sampler, RECORD_GetId(texture));
    m_checks.Sampler(sampler);
}

namespace {

// The recording device takes code of the device's form for any program
// number, so that tests can make shaders the OpenGL device does not have.
bool HasDeviceForm(const uint32_t* code, bool pixel) {
    // The form is four words: a version, a program number, feature bits and the end mark. The
    // tests run from left to right and stop at the first that fails, so code that ends early, such
    // as a version followed by the end mark, is not read past its end.
    return (pixel ? HOST_IsPixelShaderVersion(code[0]) : HOST_IsVertexShaderVersion(code[0])) &&
           code[1] != HOST_SHADER_END && code[2] != HOST_SHADER_END && code[3] == HOST_SHADER_END;
}

}  // namespace

HostGfxShader* RecordGfxDevice::MakeShader(const uint32_t* code, bool pixel) {
    const char* call = pixel ? "CreatePixelShader" : "CreateVertexShader";
    // The form of the code is the only reason to refuse. Shaders do not go through
    // TakeResourceFailure, so creating one does not move that countdown.
    if (!HasDeviceForm(code, pixel)) {
        m_system->Note("%s refused", call);
        return nullptr;
    }
    RecordShader* shader = new RecordShader(m_system, this, code[1], pixel);
    m_system->Note("%s #%u program=%u features=0x%x", call, shader->id, code[1], code[2]);
    return shader;
}

HostGfxShader* RecordGfxDevice::CreateVertexShader(const uint32_t* code) {
    return MakeShader(code, false);
}

HostGfxShader* RecordGfxDevice::CreatePixelShader(const uint32_t* code) {
    return MakeShader(code, true);
}

void RecordGfxDevice::SetVertexShader(HostGfxShader* shader) {
    m_system->Note("SetVertexShader #%u", RECORD_GetId(shader));
    // Kept because Drawable needs the program number to find the transform among the constants. A
    // pixel shader has no part in that check, so SetPixelShader only logs it.
    m_vertexShader = shader;
}

void RecordGfxDevice::SetPixelShader(HostGfxShader* shader) {
    m_system->Note("SetPixelShader #%u", RECORD_GetId(shader));
}

void RecordGfxDevice::SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) {
    // The log line reads four floats, so data must hold at least one full register whatever the
    // count is.
    m_system->Note("SetVertexShaderConstantF %u %u %g %g %g %g", start, count, double(data[0]), double(data[1]),
                   double(data[2]), double(data[3]));
    constexpr uint32_t kRegisters = sizeof m_vertexConstants / sizeof m_vertexConstants[0] / 4;
    // Written as a subtraction so that start + count cannot wrap. If there were 256 registers,
    // start 250 with count 6 would fit and with count 7 nothing at all would be stored. Drawable
    // reads the transform from these values.
    if (start < kRegisters && count <= kRegisters - start)
        memcpy(m_vertexConstants + 4 * start, data, size_t(count) * 4 * sizeof(float));
}

void RecordGfxDevice::SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) {
    m_system->Note("SetPixelShaderConstantF %u %u %g %g %g %g", start, count, double(data[0]), double(data[1]),
                   double(data[2]), double(data[3]));
}

HostGfxVertexDeclaration* RecordGfxDevice::CreateVertexDeclaration(const HostVertexElement* elements) {
    uint32_t count = 0;
    while (elements[count].stream != 0xFF && count < 16) ++count;
    // At most 15 elements are accepted before the end mark. TakeResourceFailure comes first, so a
    // refused declaration counts as an attempt.
    if (m_system->TakeResourceFailure() || count > 15) {
        m_system->Note("CreateVertexDeclaration failed");
        return nullptr;
    }
    RecordDeclaration* declaration = new RecordDeclaration(m_system, this, elements);
    m_system->Note("CreateVertexDeclaration #%u elements=%u", declaration->id, count);
    return declaration;
}

void RecordGfxDevice::SetVertexDeclaration(HostGfxVertexDeclaration* declaration) {
    m_system->Note("SetVertexDeclaration #%u", RECORD_GetId(declaration));
    m_declaration = declaration;
    // A declaration and an FVF replace each other: whichever was set last tells Drawable where the
    // positions are.
    m_fvf = 0;
}

void RecordGfxDevice::SetFVF(uint32_t fvf) {
    m_system->Note("SetFVF 0x%x", fvf);
    m_fvf = fvf;
    m_declaration = nullptr;
}

HostGfxBuffer* RecordGfxDevice::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool) {
    // A length of 0 is refused, but it still moves the failure countdown because of the order of
    // the tests.
    if (m_system->TakeResourceFailure() || length == 0) {
        m_system->Note("CreateVertexBuffer failed length=%u", length);
        return nullptr;
    }
    RecordBuffer* buffer = new RecordBuffer(m_system, this, length, 0);
    m_system->Note("CreateVertexBuffer #%u length=%u usage=0x%x fvf=0x%x pool=%u", buffer->id, length, usage, fvf,
                   pool);
    return buffer;
}

HostGfxBuffer* RecordGfxDevice::CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool) {
    // The format must be one of the two index formats, since DrawIndexedPrimitive derives the size
    // of an index from it.
    if (m_system->TakeResourceFailure() || length == 0 || (format != HOST_FMT_INDEX16 && format != HOST_FMT_INDEX32)) {
        m_system->Note("CreateIndexBuffer failed length=%u", length);
        return nullptr;
    }
    RecordBuffer* buffer = new RecordBuffer(m_system, this, length, format);
    m_system->Note("CreateIndexBuffer #%u length=%u usage=0x%x fmt=%u pool=%u", buffer->id, length, usage, format,
                   pool);
    return buffer;
}

void RecordGfxDevice::SetStreamSource(uint32_t stream, HostGfxBuffer* buffer, uint32_t offset, uint32_t stride) {
    m_system->Note("SetStreamSource %u #%u offset=%u stride=%u", stream, RECORD_GetId(buffer), offset, stride);
    // Only stream 0 is kept, as that is where the draw check reads positions. Other streams appear
    // in the log, and GetStreamSource answers null and zeros for them.
    if (stream != 0) return;
    m_stream = buffer;
    m_streamOffset = offset;
    m_streamStride = stride;
}

void RecordGfxDevice::GetStreamSource(uint32_t stream, HostGfxBuffer** buffer, uint32_t* offset, uint32_t* stride) {
    m_system->Note("GetStreamSource %u", stream);
    *buffer = stream == 0 ? m_stream : nullptr;
    *offset = stream == 0 ? m_streamOffset : 0;
    *stride = stream == 0 ? m_streamStride : 0;
}

void RecordGfxDevice::SetIndices(HostGfxBuffer* buffer) {
    m_system->Note("SetIndices #%u", RECORD_GetId(buffer));
    m_indices = buffer;
}

HostGfxBuffer* RecordGfxDevice::GetIndices() {
    m_system->Note("GetIndices");
    return m_indices;
}

// Decides whether a draw would be accepted. The transform is tested first, then the positions, so
// a draw with both faults is reported as a bad transform. The caller gives the bytes from vertex 0
// on; with indexed given, the vertices are found through the indices, otherwise through first and
// count.
bool RecordGfxDevice::Drawable(const uint8_t* vertices, size_t size, uint32_t stride, uint32_t first, uint32_t count,
                               const HostIndexedVertices* indexed) {
    // Counted before any test, so refused draws are included.
    ++m_system->drawsChecked;
    const RecordShader* shader = dynamic_cast<const RecordShader*>(m_vertexShader);
    // The result is -1 when no vertex shader is set or its program has no transform register, and
    // the transform test is then skipped.
    const int32_t transform = shader && !shader->pixel ? HOST_PositionTransformRegister(shader->program) : -1;
    HostDrawFault fault = HOST_DRAW_OK;
    // A register is four floats, so a transform at register 4 starts at float 16 of the constants.
    if (transform >= 0 && !HOST_IsDrawableTransform(m_vertexConstants + 4 * transform)) {
        fault = HOST_DRAW_BAD_TRANSFORM;
    } else if (vertices) {
        const RecordDeclaration* declaration = dynamic_cast<const RecordDeclaration*>(m_declaration);
        // The declaration's stored position is used if there is one, otherwise that of the FVF.
        const HostPositionElement position =
            declaration ? declaration->position : HOST_FvfPositionElement(m_declaration ? 0 : m_fvf);
        const bool drawable = indexed ? HOST_AreDrawableIndexedPositions(vertices, size, stride, position, *indexed)
                                      : HOST_AreDrawablePositions(vertices, size, stride, position, first, count);
        if (!drawable) fault = HOST_DRAW_BAD_POSITION;
    }
    // Without vertex bytes no position is tested, so a draw with no stream passes if its transform
    // does. A refusal goes both to the log, for Count, and to the drawGuard.
    if (fault == HOST_DRAW_OK) return true;
    m_system->Note("DrawRefused %u", fault);
    m_system->drawGuard.Refused(fault);
    return false;
}

namespace {

// A buffer's bytes from the offset on; null without one.
const uint8_t* BufferBytes(const HostGfxBuffer* stream, uint32_t offset, size_t* size) {
    const RecordBuffer* buffer = dynamic_cast<const RecordBuffer*>(stream);
    // An offset at or past the end counts as no buffer. The size is then not written, which is why
    // the callers start it at 0.
    if (!buffer || offset >= buffer->Bytes().size()) return nullptr;
    *size = buffer->Bytes().size() - offset;
    return buffer->Bytes().data() + offset;
}

}  // namespace

bool RecordGfxDevice::DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitiveCount) {
    m_system->Note("DrawPrimitive %u %u %u", type, startVertex, primitiveCount);
    size_t size = 0;
    const uint8_t* vertices = BufferBytes(m_stream, m_streamOffset, &size);
    // The vertex count comes from the type and the primitives: 2 triangles of a list starting at
    // vertex 3 check vertices 3 to 8.
    return Drawable(vertices, size, m_streamStride, startVertex, VerticesOf(type, primitiveCount));
}

bool RecordGfxDevice::DrawIndexedPrimitive(uint32_t type, int32_t baseVertex, uint32_t minIndex, uint32_t vertexCount,
                                           uint32_t startIndex, uint32_t primitiveCount) {
    m_system->Note("DrawIndexedPrimitive %u %d %u %u %u %u", type, baseVertex, minIndex, vertexCount, startIndex,
                   primitiveCount);
    size_t size = 0, indexBytes = 0;
    const uint8_t* vertices = BufferBytes(m_stream, m_streamOffset, &size);
    const uint8_t* indices = BufferBytes(m_indices, 0, &indexBytes);
    // VerticesOf gives the number of indices here, so 2 triangles of a list read 6 of them from
    // startIndex on. An index takes 4 bytes in the 32-bit format and 2 otherwise.
    const HostIndexedVertices drawn{indices,
                                    indexBytes,
                                    m_indices && m_indices->GetFormat() == HOST_FMT_INDEX32 ? 4u : 2u,
                                    startIndex,
                                    VerticesOf(type, primitiveCount),
                                    baseVertex};
    return Drawable(vertices, size, m_streamStride, minIndex, vertexCount, &drawn);
}

bool RecordGfxDevice::DrawPrimitiveUP(uint32_t type, uint32_t primitiveCount, const void* vertices, uint32_t stride) {
    m_system->Note("DrawPrimitiveUP %u %u stride=%u", type, primitiveCount, stride);
    const uint32_t count = VerticesOf(type, primitiveCount);
    const uint8_t* bytes = static_cast<const uint8_t*>(vertices);
    // The vertices are copied, so they can be looked at after the caller's memory has gone. The
    // caller must supply count * stride bytes: 2 triangles of a strip at stride 20 are 4 vertices,
    // or 80 bytes.
    lastUserVertices.assign(bytes, bytes + size_t(count) * stride);
    // A draw from user memory leaves stream 0 unset. SetStreamSource must be called again before
    // the next draw from a buffer, or that draw has no vertices to check.
    m_stream = nullptr;
    m_streamOffset = m_streamStride = 0;
    return Drawable(bytes, size_t(count) * stride, stride, 0, count);
}

bool RecordGfxDevice::SetRenderTarget(uint32_t index, HostGfxSurface* surface) {
    m_system->Note("SetRenderTarget %u #%u", index, RECORD_GetId(surface));
    // There is one target and it cannot be taken away: another index or a null surface is refused
    // and the current target stays.
    if (index != 0 || !surface) return false;
    m_renderTarget = surface;
    HostSurfaceDesc desc;
    surface->GetDesc(&desc);
    // A new target resets the viewport to its full size, so a caller that wants a smaller one must
    // call SetViewport after this and not before.
    viewport = HostViewport{0, 0, desc.width, desc.height, 0.0f, 1.0f};
    return true;
}

HostGfxSurface* RecordGfxDevice::GetRenderTarget(uint32_t index) {
    m_system->Note("GetRenderTarget %u", index);
    return index == 0 ? m_renderTarget : nullptr;
}

bool RecordGfxDevice::SetDepthStencilSurface(HostGfxSurface* surface) {
    m_system->Note("SetDepthStencilSurface #%u", RECORD_GetId(surface));
    // Null is accepted and leaves the device without a depth surface.
    m_depthStencil = surface;
    return true;
}

HostGfxSurface* RecordGfxDevice::GetDepthStencilSurface() {
    m_system->Note("GetDepthStencilSurface");
    return m_depthStencil;
}

bool RecordGfxDevice::SetViewport(const HostViewport& v) {
    m_system->Note("SetViewport %u %u %u %u %g %g", v.x, v.y, v.width, v.height, double(v.minZ), double(v.maxZ));
    HostSurfaceDesc target{};
    if (m_renderTarget) m_renderTarget->GetDesc(&target);
    // The viewport is judged against the size of the current target. A refused one is reported to
    // the drawGuard without a further log line, and the old viewport stays in force.
    if (m_renderTarget && !HOST_IsDrawableViewport(v, target.width, target.height)) {
        m_system->drawGuard.Refused(HOST_DRAW_BAD_VIEWPORT);
        return false;
    }
    viewport = v;
    return true;
}

void RecordGfxDevice::SetClipPlane(uint32_t index, const float* plane) {
    m_system->Note("SetClipPlane %u %g %g %g %g", index, double(plane[0]), double(plane[1]), double(plane[2]),
                   double(plane[3]));
    // Only plane 0 is kept; others are just logged.
    if (index == 0) memcpy(clipPlane, plane, sizeof clipPlane);
}

void RecordGfxDevice::GetViewport(HostViewport* v) {
    *v = viewport;
}

bool RecordGfxDevice::BeginScene() {
    m_system->Note("BeginScene");
    // Scenes must come in pairs: a second BeginScene, or an EndScene without one, returns false
    // and leaves inScene as it was.
    if (inScene) return false;
    inScene = true;
    return true;
}

bool RecordGfxDevice::EndScene() {
    m_system->Note("EndScene");
    if (!inScene) return false;
    inScene = false;
    return true;
}

void RecordGfxDevice::EvictManagedResources() {
    m_system->Note("EvictManagedResources");
}

HostGfxSwapChain* RecordGfxDevice::CreateAdditionalSwapChain(const HostPresentParameters& p, void*) {
    // Tested before anything is made, so a failure leaves no back buffer behind.
    if (m_system->TakeResourceFailure()) {
        m_system->Note("CreateAdditionalSwapChain failed");
        return nullptr;
    }
    RecordSurface* backBuffer =
        new RecordSurface(m_system,
                          HostSurfaceDesc{p.backBufferFormat, HOST_USAGE_RENDERTARGET, HOST_POOL_DEFAULT,
                                          p.backBufferWidth, p.backBufferHeight},
                          false);
    // The chain takes over the back buffer and destroys it when it is released itself. A pointer
    // from its GetBackBuffer must not be used after that.
    RecordSwapChain* chain = new RecordSwapChain(m_system, this, backBuffer, true);
    m_system->Note("CreateAdditionalSwapChain #%u %ux%u fmt=%u ms=%u/%u", chain->id, p.backBufferWidth,
                   p.backBufferHeight, p.backBufferFormat, p.multiSampleType, p.multiSampleQuality);
    return chain;
}

HostGfxSwapChain* RecordGfxDevice::GetSwapChain(uint32_t index) {
    m_system->Note("GetSwapChain %u", index);
    return index == 0 ? m_swapChain : nullptr;
}

HostGfxTexture* RecordGfxDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                               uint32_t format, uint32_t pool) {
    m_system->Note("CreateTexture %ux%u levels=%u usage=0x%x fmt=%u pool=%u", width, height, levels, usage, format,
                   pool);
    // Besides empty sizes, a format for which one texel takes no bytes is refused. A failure adds
    // no line of its own to the log, where the CreateTexture line looks the same as for a success.
    if (m_system->TakeResourceFailure() || width == 0 || height == 0 || HOST_RowBytes(format, 1) == 0) return nullptr;
    // Zero levels asks for the full chain down to 1 x 1. For 8 x 4 the loop stops at 4, the first
    // shift that leaves nothing of either side: 8 x 4, 4 x 2, 2 x 1 and 1 x 1.
    if (levels == 0) {
        levels = 1;
        while ((width >> levels) || (height >> levels)) ++levels;
    }
    return new RecordTexture(m_system, this, width, height, levels, usage, format, pool);
}

// The common path of the three surface calls, which pass their own name for the log and their
// usage. The surface belongs to the caller, who frees it with Release.
HostGfxSurface* RecordGfxDevice::MakeSurface(const char* call, uint32_t width, uint32_t height, uint32_t format,
                                             uint32_t usage, uint32_t pool) {
    m_system->Note("%s %ux%u fmt=%u", call, width, height, format);
    if (m_system->TakeResourceFailure()) return nullptr;
    return new RecordSurface(m_system, HostSurfaceDesc{format, usage, pool, width, height}, true);
}

HostGfxSurface* RecordGfxDevice::CreateRenderTarget(uint32_t width, uint32_t height, uint32_t format, uint32_t,
                                                    uint32_t) {
    return MakeSurface("CreateRenderTarget", width, height, format, HOST_USAGE_RENDERTARGET, HOST_POOL_DEFAULT);
}

HostGfxSurface* RecordGfxDevice::CreateDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format, uint32_t,
                                                           uint32_t) {
    return MakeSurface("CreateDepthStencilSurface", width, height, format, HOST_USAGE_DEPTHSTENCIL, HOST_POOL_DEFAULT);
}

HostGfxSurface* RecordGfxDevice::CreateOffscreenPlainSurface(uint32_t width, uint32_t height, uint32_t format,
                                                             uint32_t pool) {
    return MakeSurface("CreateOffscreenPlainSurface", width, height, format, 0, pool);
}

HostGfxSurface* RecordGfxDevice::GetBackBuffer() {
    m_system->Note("GetBackBuffer");
    return m_backBuffer;
}

bool RecordGfxDevice::Present() {
    m_system->Note("Present");
    HOST_HangAtPresentWhenAsked();
    return true;
}

bool RecordGfxDevice::ReadFrontBuffer(uint32_t*, uint32_t width, uint32_t height) {
    m_system->Note("ReadFrontBuffer %ux%u", width, height);
    // There is no picture to read, so the caller's memory is not written and the answer is false.
    return false;
}

void RecordGfxDevice::Release() {
    m_system->Note("ReleaseDevice");
    // The destructor takes the device's own surfaces and swap chain with it, but not what callers
    // still hold. Those objects have a pointer to this device and would write to freed memory if
    // released later.
    delete this;
}

void RecordGfxDevice::Forget(const HostGfxBuffer* buffer) {
    // Two separate tests, since the same buffer may be set in both places. The stream's offset and
    // stride may stay, as they mean nothing without a buffer.
    if (m_stream == buffer) m_stream = nullptr;
    if (m_indices == buffer) m_indices = nullptr;
}

void RecordGfxDevice::Forget(const HostGfxShader* shader) {
    if (m_vertexShader == shader) m_vertexShader = nullptr;
}

void RecordGfxDevice::Forget(const HostGfxVertexDeclaration* declaration) {
    // Setting the declaration made the FVF 0, so after this the draw check works from an FVF of 0
    // until a new layout is set.
    if (m_declaration == declaration) m_declaration = nullptr;
}

const std::vector<RecordLevel>* RECORD_GetTextureLevels(HostGfxTexture* texture) {
    // Null, or a texture of another device type, gives null. The result points into the texture
    // and ends with its Release.
    RecordTexture* record = dynamic_cast<RecordTexture*>(texture);
    return record ? &record->Levels() : nullptr;
}
