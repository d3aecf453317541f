// The graphics device over OpenGL 3.3 core (libepoxy): in the game's SDL
// window, or headless in an EGL surfaceless context on Mesa. Back buffers are
// framebuffer attachments; Present copies one to the window (or, headless, to
// an offscreen front buffer), applying the gamma ramp in full screen.
//
// The game's states are kept as it set them and resolved at each draw
// against what GL was last given, so a change reaches GL only when it differs
// and a draw needs it. Pixel work is a GLSL program generated from the stage
// states; vertex work is one of the device's programs.

#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <malloc.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "platform/host/gfx_device.h"
#include "platform/host/gfx_draw_guard.h"
#include "platform/host/gfx_gl_programs.h"
#include "platform/host/gfx_state_block.h"
#include "platform/host/gfx_texture_levels.h"
#include "platform/host/host.h"
#include "platform/host/png_file.h"
#include "platform/host/video.h"

namespace {

// --- Formats -------------------------------------------------------------------

enum GlFormatUse : uint32_t { GL_USE_TEXTURE = 1, GL_USE_RENDER_TARGET = 2, GL_USE_DEPTH = 4 };

// One row of the format table: how texels of a game format are stored, uploaded and read back
// through GL, and what the format may be used for. Rows are handed out by pointer from FindFormat
// and kept by reference in textures, so the table must stay static.
struct GlFormat {
    uint32_t format;
    GLenum internalFormat;
    GLenum pixelFormat;
    GLenum pixelType;
    // Where a shader's r, g, b and a come from in the stored texel. A8 is kept in the red channel
    // and reads as (0, 0, 0, red); formats with an unused alpha read it as one whatever the upload
    // left there.
    GLint swizzle[4];
    // GlFormatUse bits. A creation or a format query needs the one bit that matches its usage, so
    // a format without GL_USE_RENDER_TARGET can be sampled but never drawn into.
    uint32_t uses;
    // Compressed rows have 0 for pixelFormat and pixelType: their levels go through the
    // glCompressed calls, which take the internal format and a byte count instead.
    bool compressed;
};

// Texels arrive as the game stores them: 32-bit formats as little-endian
// 0xAARRGGBB words (BGRA bytes), 16-bit formats as words with red highest.
const GlFormat kFormats[] = {
    {HOST_FMT_A8R8G8B8,
     GL_RGBA8,
     GL_BGRA,
     GL_UNSIGNED_INT_8_8_8_8_REV,
     {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA},
     GL_USE_TEXTURE | GL_USE_RENDER_TARGET,
     false},
    {HOST_FMT_X8R8G8B8,
     GL_RGBA8,
     GL_BGRA,
     GL_UNSIGNED_INT_8_8_8_8_REV,
     {GL_RED, GL_GREEN, GL_BLUE, GL_ONE},
     GL_USE_TEXTURE | GL_USE_RENDER_TARGET,
     false},
    {HOST_FMT_R5G6B5,
     GL_RGB565,
     GL_RGB,
     GL_UNSIGNED_SHORT_5_6_5,
     {GL_RED, GL_GREEN, GL_BLUE, GL_ONE},
     GL_USE_TEXTURE,
     false},
    {HOST_FMT_X1R5G5B5,
     GL_RGB5_A1,
     GL_BGRA,
     GL_UNSIGNED_SHORT_1_5_5_5_REV,
     {GL_RED, GL_GREEN, GL_BLUE, GL_ONE},
     GL_USE_TEXTURE,
     false},
    {HOST_FMT_A1R5G5B5,
     GL_RGB5_A1,
     GL_BGRA,
     GL_UNSIGNED_SHORT_1_5_5_5_REV,
     {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA},
     GL_USE_TEXTURE,
     false},
    {HOST_FMT_A4R4G4B4,
     GL_RGBA4,
     GL_BGRA,
     GL_UNSIGNED_SHORT_4_4_4_4_REV,
     {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA},
     GL_USE_TEXTURE,
     false},
    {HOST_FMT_A8, GL_R8, GL_RED, GL_UNSIGNED_BYTE, {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED}, GL_USE_TEXTURE, false},
    // Luminance in the low byte, alpha in the high one.
    {HOST_FMT_A8L8, GL_RG8, GL_RG, GL_UNSIGNED_BYTE, {GL_RED, GL_RED, GL_RED, GL_GREEN}, GL_USE_TEXTURE, false},
    {HOST_FMT_G16R16, GL_RG16, GL_RG, GL_UNSIGNED_SHORT, {GL_RED, GL_GREEN, GL_ONE, GL_ONE}, GL_USE_TEXTURE, false},
    {HOST_FMT_R16F,
     GL_R16F,
     GL_RED,
     GL_HALF_FLOAT,
     {GL_RED, GL_ONE, GL_ONE, GL_ONE},
     GL_USE_TEXTURE | GL_USE_RENDER_TARGET,
     false},
    {HOST_FMT_G16R16F,
     GL_RG16F,
     GL_RG,
     GL_HALF_FLOAT,
     {GL_RED, GL_GREEN, GL_ONE, GL_ONE},
     GL_USE_TEXTURE | GL_USE_RENDER_TARGET,
     false},
    {HOST_FMT_R32F,
     GL_R32F,
     GL_RED,
     GL_FLOAT,
     {GL_RED, GL_ONE, GL_ONE, GL_ONE},
     GL_USE_TEXTURE | GL_USE_RENDER_TARGET,
     false},
    {HOST_FMT_D24S8,
     GL_DEPTH24_STENCIL8,
     GL_DEPTH_STENCIL,
     GL_UNSIGNED_INT_24_8,
     {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA},
     GL_USE_DEPTH,
     false},
    {HOST_FMT_D24X8,
     GL_DEPTH_COMPONENT24,
     GL_DEPTH_COMPONENT,
     GL_UNSIGNED_INT,
     {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA},
     GL_USE_DEPTH,
     false},
    {HOST_FMT_D16,
     GL_DEPTH_COMPONENT16,
     GL_DEPTH_COMPONENT,
     GL_UNSIGNED_SHORT,
     {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA},
     GL_USE_DEPTH,
     false},
    {HOST_FMT_D32,
     GL_DEPTH_COMPONENT32,
     GL_DEPTH_COMPONENT,
     GL_UNSIGNED_INT,
     {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA},
     GL_USE_DEPTH,
     false},
    // DXT2 and DXT4 differ from DXT3 and DXT5 only in premultiplied alpha,
    // which the shaders deal with.
    {HOST_FMT_DXT1,
     GL_COMPRESSED_RGBA_S3TC_DXT1_EXT,
     0,
     0,
     {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA},
     GL_USE_TEXTURE,
     true},
    {HOST_FMT_DXT2,
     GL_COMPRESSED_RGBA_S3TC_DXT3_EXT,
     0,
     0,
     {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA},
     GL_USE_TEXTURE,
     true},
    {HOST_FMT_DXT3,
     GL_COMPRESSED_RGBA_S3TC_DXT3_EXT,
     0,
     0,
     {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA},
     GL_USE_TEXTURE,
     true},
    {HOST_FMT_DXT4,
     GL_COMPRESSED_RGBA_S3TC_DXT5_EXT,
     0,
     0,
     {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA},
     GL_USE_TEXTURE,
     true},
    {HOST_FMT_DXT5,
     GL_COMPRESSED_RGBA_S3TC_DXT5_EXT,
     0,
     0,
     {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA},
     GL_USE_TEXTURE,
     true},
};

// --- What a probe context reads once ---------------------------------------------

struct GlProbe {
    // Set before the probe is tried, so that a failed one is remembered too and not repeated at
    // each call.
    bool done;
    bool ok;
    char renderer[256];
    GLint maxTextureSize;
    GLint maxSamples;
    GLint maxAnisotropy;
    bool s3tc;
};
// All zeros until ReadProbe has run: no format that needs S3TC is found and no texture size is
// accepted before then.
GlProbe s_probe;

// --- Contexts ---------------------------------------------------------------------

EGLDisplay s_eglDisplay = EGL_NO_DISPLAY;

// libepoxy opens the EGL and OpenGL libraries at their first use and ends
// the process when it cannot (a library missing, no file handle left): they
// are opened here first, and a failure is a device that is not there. The
// handles stay open for the process.
bool OpenSurfacelessLibraries() {
    // -1 before the first call, then 0 or 1 for good. A library that could not be opened is not
    // tried again in this process.
    static int opened = -1;
    if (opened >= 0) return opened != 0;
    // Each row is a library and the one to try in its place; EGL has no second choice.
    const char* const libraries[][2] = {{"libEGL.so.1", nullptr}, {"libOpenGL.so.0", "libGL.so.1"}};
    opened = 1;
    for (const auto& choice : libraries) {
        void* handle = dlopen(choice[0], RTLD_LAZY | RTLD_GLOBAL);
        // The second name is tried only when the first did not open. The handle is left open on
        // purpose, and RTLD_GLOBAL makes its symbols visible to libraries loaded later.
        if (!handle && choice[1]) handle = dlopen(choice[1], RTLD_LAZY | RTLD_GLOBAL);
        if (handle) continue;
        char line[512];
        // Names the last library tried, since dlerror tells of the latest failure. The loop goes
        // on afterwards, so one run reports both libraries when both are missing.
        snprintf(line, sizeof line, "Unable to load %s: %s\n", choice[1] ? choice[1] : choice[0], dlerror());
        HOST_DebugOutput(line);
        opened = 0;
    }
    return opened != 0;
}

// Kept for the process: Mesa's display is shared and cheap to keep.
EGLDisplay SurfacelessDisplay() {
    if (s_eglDisplay != EGL_NO_DISPLAY) return s_eglDisplay;
    // This must come before the first epoxy call below, which would otherwise open the libraries
    // itself.
    if (!OpenSurfacelessLibraries()) return EGL_NO_DISPLAY;
    // Asked without a display, this looks among the client extensions, the ones known before any
    // display exists.
    if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless")) return EGL_NO_DISPLAY;
    EGLDisplay display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) return EGL_NO_DISPLAY;
    // Kept only once initialised. After a failure the variable stays EGL_NO_DISPLAY, so a later
    // call goes through the steps again rather than returning a display that does not work.
    s_eglDisplay = display;
    return display;
}

// The surfaceless context this thread made current last. Only GlContext
// makes surfaceless contexts current, so it keeps this up to date; asking
// EGL instead costs a system call every time (its dispatch checks for a
// fork), and the device asks before every draw.
thread_local EGLContext t_currentEgl = EGL_NO_CONTEXT;

// A window's context made current: whatever surfaceless context was current
// on this thread is not any more (SDL may itself go through EGL).
int MakeWindowCurrent(SDL_Window* window, SDL_GLContext context) {
    // Cleared before the switch and whatever its outcome: a wrong EGL_NO_CONTEXT costs one extra
    // eglMakeCurrent, while a stale context would make GlContext::MakeCurrent skip a switch it
    // needs.
    t_currentEgl = EGL_NO_CONTEXT;
    return SDL_GL_MakeCurrent(window, context);
}

// A current OpenGL 3.3 core context: in a window when one is given (and a
// display shows it), else surfaceless.
class GlContext {
public:
    // Makes the context and leaves it current on the calling thread. A false answer may come after
    // the context was made but could not be made current; the members then hold it already, so
    // Destroy has to be called after a failure as well.
    bool Create(SDL_Window* window) {
        if (window) {
            // SDL reads these attributes when it creates the context, so they have to be set
            // before SDL_GL_CreateContext.
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
            m_sdl = SDL_GL_CreateContext(window);
            if (!m_sdl) return false;
            m_window = window;
            return MakeWindowCurrent(window, m_sdl) == 0;
        }
        EGLDisplay display = SurfacelessDisplay();
        // EGL starts out with OpenGL ES as its API on each thread; without this call the context
        // attributes below would be read for the wrong one.
        if (display == EGL_NO_DISPLAY || !eglBindAPI(EGL_OPENGL_API)) return false;
        const EGLint attributes[] = {
            EGL_CONTEXT_MAJOR_VERSION,           3,       EGL_CONTEXT_MINOR_VERSION, 3, EGL_CONTEXT_OPENGL_PROFILE_MASK,
            EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
        // Without a config the context is tied to no surface format, which suits one that is only
        // used with framebuffer objects.
        m_egl = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
        if (m_egl == EGL_NO_CONTEXT) return false;
        if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_egl)) return false;
        t_currentEgl = m_egl;
        return true;
    }
    // Cheap when the context is current already, as at nearly every call:
    // making it current again is a trip through the driver.
    void MakeCurrent() {
        if (m_sdl) {
            // The window is compared as well as the context, because PresentSurface may have made
            // this same context current in another window.
            if (SDL_GL_GetCurrentContext() != m_sdl || SDL_GL_GetCurrentWindow() != m_window)
                MakeWindowCurrent(m_window, m_sdl);
        } else if (m_egl != EGL_NO_CONTEXT && t_currentEgl != m_egl) {
            // The record changes only on success, so after a failed switch the next call tries
            // again.
            if (eglMakeCurrent(s_eglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, m_egl)) t_currentEgl = m_egl;
        }
    }
    // Takes the context off this thread before deleting it, since a context that is still current
    // is not really destroyed. It does nothing for a context that was never created, and clearing
    // the members at the end makes a second call harmless.
    void Destroy() {
        if (m_sdl) {
            MakeWindowCurrent(m_window, nullptr);
            SDL_GL_DeleteContext(m_sdl);
        }
        if (m_egl != EGL_NO_CONTEXT) {
            eglMakeCurrent(s_eglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            t_currentEgl = EGL_NO_CONTEXT;
            eglDestroyContext(s_eglDisplay, m_egl);
        }
        m_sdl = nullptr;
        m_egl = EGL_NO_CONTEXT;
        m_window = nullptr;
    }
    SDL_Window* Window() const { return m_window; }
    SDL_GLContext Sdl() const { return m_sdl; }

private:
    SDL_GLContext m_sdl = nullptr;
    SDL_Window* m_window = nullptr;
    EGLContext m_egl = EGL_NO_CONTEXT;
};

// Mesa's rasterisers on the processor. Their anisotropic filter costs
// seconds a triangle where a textured surface is seen at a grazing angle (a
// floor or a water surface under a low camera, a wall beside it), so that
// one frame can take minutes: on them the best filter offered is trilinear.
bool IsSoftwareRasteriser(const char* renderer) {
    // Looks for the name anywhere in the renderer string, which also carries details such as the
    // vector width. The string must not be null; ReadProbe puts a stand-by name in place of a null
    // one.
    return strstr(renderer, "llvmpipe") || strstr(renderer, "softpipe") || strstr(renderer, "Software Rasterizer");
}

// Fills s_probe from the context that is current on this thread, which Probe has just created.
// Setting ok last marks the values as read.
void ReadProbe() {
    // glGetIntegerv leaves its target alone when it fails, so this size stands in that case.
    s_probe.maxTextureSize = 2048;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &s_probe.maxTextureSize);
    glGetIntegerv(GL_MAX_SAMPLES, &s_probe.maxSamples);
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    snprintf(s_probe.renderer, sizeof s_probe.renderer, "%s", renderer ? renderer : "OpenGL");
    // One means no anisotropic filtering. GetDeviceCaps then leaves the filter out of the caps,
    // and ApplyTextures clamps every request to 1.
    s_probe.maxAnisotropy = 1;
    if ((epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
         epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic")) &&
        !IsSoftwareRasteriser(s_probe.renderer)) {
        GLfloat anisotropy = 1.0f;
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
        s_probe.maxAnisotropy = GLint(anisotropy);
    }
    s_probe.s3tc = epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc");
    s_probe.ok = true;
}

// Once per process: headless in a surfaceless context, with a display in a
// hidden window of its own.
bool Probe() {
    if (s_probe.done) return s_probe.ok;
    s_probe.done = true;
    GlContext context;
    if (!HOST_HasDisplay()) {
        if (context.Create(nullptr)) ReadProbe();
        // Called whether or not Create worked, since a failed Create may leave a context behind.
        context.Destroy();
        return s_probe.ok;
    }
    // A successful start is paired with the HOST_StopVideo below. Failing here leaves ok false,
    // and done keeps later calls from trying again.
    if (!HOST_StartVideo()) return false;
    SDL_Window* window = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (window && context.Create(window)) ReadProbe();
    // The order matters: the context goes before its window, and the window before the video
    // system that made it.
    context.Destroy();
    if (window) SDL_DestroyWindow(window);
    HOST_StopVideo();
    return s_probe.ok;
}

// Gives the table row of a game format, or null when the format is not listed or is compressed and
// the driver lacks S3TC. Callers treat null as a format the device does not have, so support is
// decided here alone. It reads s_probe, so Probe must have run.
const GlFormat* FindFormat(uint32_t format) {
    for (const GlFormat& entry : kFormats) {
        if (entry.format != format) continue;
        if (entry.compressed && !s_probe.s3tc) return nullptr;
        return &entry;
    }
    return nullptr;
}

// --- Objects of the device ---------------------------------------------------------

class GlSurface;
class GlTexture;
class GlBuffer;
class GlShader;
class GlDeclaration;
// The device drops its bindings of an object released while bound (the
// game's objects are not counted references).
void ForgetSurface(GlSurface* surface);
// Null is allowed: no binding of the game is dropped then, only the device's record of what the
// texture units hold. Textures use this after binding themselves to a unit for their own work.
void ForgetTexture(GlTexture* texture);
void ForgetBuffer(GlBuffer* buffer);
void ForgetShader(GlShader* shader);
void ForgetDeclaration(GlDeclaration* declaration);

// A surface is a level of a texture, a renderbuffer or a back buffer; it is
// drawn into and copied through framebuffers.
class GlSurface : public HostGfxSurface {
public:
    // The storage is either a texture level or a renderbuffer, and the other name is 0. owned
    // tells whether the game's Release frees it; without it the storage belongs to a texture, the
    // device or a swap chain. samples is 0 for storage made without multisampling.
    GlSurface(const HostSurfaceDesc& desc, GLuint texture, GLint level, GLuint renderbuffer, bool owned,
              uint32_t samples = 0)
        : m_desc(desc), m_texture(texture), m_level(level), m_renderbuffer(renderbuffer), m_owned(owned),
          m_samples(samples) {}
    void GetDesc(HostSurfaceDesc* desc) const override { *desc = m_desc; }
    void Release() override {
        // The game may release a texture's level or a back buffer as it does any surface; for
        // those nothing happens here, and the owner calls Destroy or Free later.
        if (m_owned) Free();
    }
    // Surfaces of textures go with their texture.
    void Destroy() {
        // Told while the pointer still names a live surface: the device compares it with its
        // cached framebuffers and current targets, and a later surface could be given the same
        // address.
        ForgetSurface(this);
        delete this;
    }
    // Back buffers go with their device or swap chain, storage and all.
    void Free() {
        // The framebuffers that have this surface attached are deleted by this call, before the
        // storage under them goes.
        ForgetSurface(this);
        if (m_renderbuffer) glDeleteRenderbuffers(1, &m_renderbuffer);
        if (m_texture) glDeleteTextures(1, &m_texture);
        delete this;
    }
    // Goes by the usage the surface was made with, not by its format. StretchRect and Attach both
    // depend on it to keep colour and depth apart.
    bool IsDepth() const { return m_desc.usage & HOST_USAGE_DEPTHSTENCIL; }
    // D24S8 is the one depth format in the table with stencil bits. The answer selects the
    // attachment point and decides whether stencil tests and clears happen at all.
    bool HasStencil() const { return m_desc.format == HOST_FMT_D24S8; }
    // The texture and level behind the surface; 0 for renderbuffers.
    GLuint Texture() const { return m_texture; }
    GLint Level() const { return m_level; }
    uint32_t Width() const { return m_desc.width; }
    uint32_t Height() const { return m_desc.height; }
    // Both 0 and 1 count as a single sample, which lets PresentSurface copy straight to the
    // target.
    bool Multisampled() const { return m_samples > 1; }
    // Attaches the surface to the framebuffer bound at target.
    void Attach(GLenum target) const {
        // A format with stencil goes to the combined point, so one call attaches both parts; a
        // depth-only format would make the framebuffer incomplete there.
        const GLenum point = !IsDepth()     ? GL_COLOR_ATTACHMENT0
                             : HasStencil() ? GL_DEPTH_STENCIL_ATTACHMENT
                                            : GL_DEPTH_ATTACHMENT;
        if (m_renderbuffer)
            glFramebufferRenderbuffer(target, point, GL_RENDERBUFFER, m_renderbuffer);
        else
            glFramebufferTexture2D(target, point, GL_TEXTURE_2D, m_texture, m_level);
    }

private:
    HostSurfaceDesc m_desc;
    GLuint m_texture;
    GLint m_level;
    GLuint m_renderbuffer;
    // False for texture levels and back buffers, true for surfaces the game created by themselves.
    bool m_owned;
    uint32_t m_samples;
};

// Copies of texture levels for locks. Levels are locked, written and
// unlocked one after another, so a few kept buffers serve nearly every lock
// and spare a fresh allocation (and its page faults) for each level.
class LockBufferPool {
public:
    // bytes bytes, zeros when asked; without, the caller overwrites them all.
    std::vector<uint8_t> Take(size_t bytes, bool zeroed) {
        std::vector<uint8_t> buffer;
        if (!m_spares.empty()) {
            // One that holds the level, else one to grow.
            auto pick = std::find_if(m_spares.begin(), m_spares.end(),
                                     [bytes](const std::vector<uint8_t>& spare) { return spare.capacity() >= bytes; });
            // None is large enough, so the first spare is taken and grows below.
            if (pick == m_spares.end()) pick = m_spares.begin();
            buffer.swap(*pick);
            m_spares.erase(pick);
        }
        // Without zeroed the bytes are whatever an earlier lock left in the buffer, so the caller
        // must fill every one of them, as the read back in LockRect does.
        if (zeroed)
            buffer.assign(bytes, 0);
        else
            buffer.resize(bytes);
        return buffer;
    }
    void Give(std::vector<uint8_t>* buffer) {
        // The swap leaves the caller's vector empty, so a level that is not locked holds no
        // memory.
        std::vector<uint8_t> kept;
        kept.swap(*buffer);
        // Large buffers are freed here when kept goes out of scope. A capacity of exactly 4 MB, a
        // 1024 by 1024 level of 32-bit texels, is still kept.
        if (kept.capacity() == 0 || kept.capacity() > kKeptBytes) return;
        if (m_spares.size() < kSpares) {
            m_spares.push_back(std::move(kept));
            return;
        }
        // Full: the smallest goes.
        auto smallest = std::min_element(
            m_spares.begin(), m_spares.end(),
            [](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) { return a.capacity() < b.capacity(); });
        // After the swap kept holds the smaller buffer and frees it on return, so the pool drifts
        // towards the buffers that serve most levels.
        if (smallest->capacity() < kept.capacity()) smallest->swap(kept);
    }
    // Swapping with an empty temporary frees the memory at once; clear() would keep the outer
    // vector's own allocation.
    void Clear() { std::vector<std::vector<uint8_t>>().swap(m_spares); }

private:
    static constexpr size_t kSpares = 2;
    static constexpr size_t kKeptBytes = 4u << 20;
    std::vector<std::vector<uint8_t>> m_spares;
};

// Shared by the textures and emptied when the device is released.
LockBufferPool s_lockBuffers;

// A 2D texture with one GlSurface for each level, at the index of the level. LockRect hands out
// memory from the pool, UnlockRect uploads it when the lock was for writing, and UploadLevel goes
// straight to Upload. Each of them binds the texture to whatever unit is active, so each ends by
// telling the device to forget its units.
class GlTexture : public HostLeveledTexture {
public:
    GlTexture(const GlFormat& format, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t pool)
        : m_format(format) {
        glGenTextures(1, &m_texture);
        glBindTexture(GL_TEXTURE_2D, m_texture);
        // Rows are packed without padding. With GL's usual alignment of 4, a row of three 16-bit
        // texels would be taken as 8 bytes instead of 6.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        // The level range and filter first: told of the levels to come, the
        // driver lays out the whole chain once at level 0 instead of holding
        // each level apart and gathering them later (several times slower
        // on Mesa).
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(levels) - 1);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, levels > 1 ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
        std::vector<uint8_t> zeros;
        for (uint32_t level = 0; level < levels; ++level) {
            // A side stops at one texel while the other goes on shrinking: level 7 of a 256 by 64
            // texture is 2 by 1, because 64 >> 7 would be 0.
            const uint32_t w = std::max(width >> level, 1u);
            const uint32_t h = std::max(height >> level, 1u);
            if (format.compressed) {
                // Compressed levels get zero blocks as their first contents. The uncompressed ones
                // below are given no data, so their texels are undefined until something is
                // uploaded or drawn.
                zeros.assign(HOST_LevelBytes(format.format, w, h), 0);
                glCompressedTexImage2D(GL_TEXTURE_2D, GLint(level), format.internalFormat, GLsizei(w), GLsizei(h), 0,
                                       GLsizei(zeros.size()), zeros.data());
            } else {
                glTexImage2D(GL_TEXTURE_2D, GLint(level), GLint(format.internalFormat), GLsizei(w), GLsizei(h), 0,
                             format.pixelFormat, format.pixelType, nullptr);
            }
            // Made as not owned: the game can release a level's surface without effect, and the
            // texture destroys them all in its own Release.
            m_surfaces.push_back(
                new GlSurface(HostSurfaceDesc{format.format, usage, pool, w, h}, m_texture, GLint(level), 0, false));
        }
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // Applied by GL at every sample, so shaders need not know the storage format. Framebuffer
        // reads and blits do not go through it, which is why StretchRect samples textures instead
        // of blitting them.
        glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, format.swizzle);
        m_locked.assign(levels, 0);
        m_lockBuffers.resize(levels);
    }

    GLuint Name() const { return m_texture; }

    // A lock works on a copy of the level in memory, uploaded at the unlock.
    bool LockRect(uint32_t level, HostLockedRect* locked, uint32_t flags) override {
        // A level can have one lock at a time, since there is one buffer for each. Depth textures
        // are refused here and in UploadLevel.
        if (level >= m_surfaces.size() || m_locked[level] || (m_format.uses & GL_USE_DEPTH)) return false;
        HostSurfaceDesc desc;
        m_surfaces[level]->GetDesc(&desc);
        // locked->bits points into this vector until the unlock, so m_lockBuffers must not be
        // resized or its entry changed while the level is locked.
        std::vector<uint8_t>& buffer = m_lockBuffers[level];
        // Without a discard the texels not written must stay as they were
        // and are read back over the whole copy; a discarded level starts
        // as zeros.
        const bool discard = flags & HOST_LOCK_DISCARD;
        buffer = s_lockBuffers.Take(HOST_LevelBytes(m_format.format, desc.width, desc.height), discard);
        if (!discard) {
            // Reading back waits until GL has finished what it still has to draw into the level,
            // so a lock without the discard flag can be slow.
            glBindTexture(GL_TEXTURE_2D, m_texture);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glPixelStorei(GL_PACK_ROW_LENGTH, 0);
            if (m_format.compressed)
                glGetCompressedTexImage(GL_TEXTURE_2D, GLint(level), buffer.data());
            else
                glGetTexImage(GL_TEXTURE_2D, GLint(level), m_format.pixelFormat, m_format.pixelType, buffer.data());
            // The read back left this texture on the active unit, which the device believes holds
            // something else.
            ForgetTexture(nullptr);
        }
        // Only a write lock uploads at the unlock; the caller's changes under a read-only lock are
        // dropped.
        m_locked[level] = (flags & HOST_LOCK_READONLY) ? 1 : 2;
        locked->pitch = HOST_RowBytes(m_format.format, desc.width);
        locked->bits = buffer.data();
        return true;
    }
    void UnlockRect(uint32_t level) override {
        // An unlock without a lock does nothing, so the buffer can not be given back twice.
        if (level >= m_surfaces.size() || !m_locked[level]) return;
        const bool written = m_locked[level] == 2;
        m_locked[level] = 0;
        std::vector<uint8_t>& buffer = m_lockBuffers[level];
        // The upload must read the buffer before Give empties it or hands its memory to another
        // level.
        if (written) Upload(level, buffer.data());
        s_lockBuffers.Give(&buffer);
        // The texture unit's binding changed behind the device.
        ForgetTexture(nullptr);
    }
    bool UploadLevel(uint32_t level, const void* texels) override {
        // A locked level is refused, because its unlock would write the older copy over the new
        // texels.
        if (level >= m_surfaces.size() || m_locked[level] || (m_format.uses & GL_USE_DEPTH)) return false;
        Upload(level, texels);
        ForgetTexture(nullptr);
        return true;
    }
    void Release() override {
        // First of all the samplers that use this texture are cleared, so the next draw reads the
        // white texture there and not a deleted name.
        ForgetTexture(this);
        // Destroy and not Release, which does nothing for surfaces that are not owned. Doing this
        // before the texture is deleted lets the device drop the framebuffers that have a level
        // attached.
        for (HostGfxSurface* surface : m_surfaces) static_cast<GlSurface*>(surface)->Destroy();
        glDeleteTextures(1, &m_texture);
        delete this;
    }

private:
    ~GlTexture() override = default;

    // The whole level from texels with packed rows.
    void Upload(uint32_t level, const void* texels) {
        HostSurfaceDesc desc;
        m_surfaces[level]->GetDesc(&desc);
        glBindTexture(GL_TEXTURE_2D, m_texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        if (m_format.compressed)
            glCompressedTexSubImage2D(GL_TEXTURE_2D, GLint(level), 0, 0, GLsizei(desc.width), GLsizei(desc.height),
                                      m_format.internalFormat,
                                      GLsizei(HOST_LevelBytes(m_format.format, desc.width, desc.height)), texels);
        else
            glTexSubImage2D(GL_TEXTURE_2D, GLint(level), 0, 0, GLsizei(desc.width), GLsizei(desc.height),
                            m_format.pixelFormat, m_format.pixelType, texels);
    }

    // A reference into the static format table, so it outlives the texture.
    const GlFormat& m_format;
    GLuint m_texture = 0;
    // One entry for each level.
    std::vector<uint8_t> m_locked;  // 0 open, 1 read-only lock, 2 write lock
    std::vector<std::vector<uint8_t>> m_lockBuffers;
};

// A buffer object with a copy of its bytes in memory: locks hand out the
// copy, and a draw sends GL the part it reads that GL does not have yet.
// A discard lock of a dynamic buffer orphans its storage at the next upload;
// later blocks of that storage are appended without waiting for earlier
// draws.
class GlBuffer : public HostGfxBuffer {
public:
    GlBuffer(uint32_t length, uint32_t format, bool dynamic) : m_length(length), m_format(format), m_dynamic(dynamic) {
        // Zeroed, so a read lock of bytes never written gives zeros. When the allocation fails the
        // pointer is null and Lock refuses.
        m_copy = static_cast<uint8_t*>(calloc(length, 1));
        glGenBuffers(1, &m_name);
        // The copy-write target is used for the work on all buffers, index buffers too: binding
        // GL_ELEMENT_ARRAY_BUFFER would change the vertex array that happens to be bound.
        glBindBuffer(GL_COPY_WRITE_BUFFER, m_name);
        glBufferData(GL_COPY_WRITE_BUFFER, length, nullptr, dynamic ? GL_STREAM_DRAW : GL_STATIC_DRAW);
    }
    uint32_t GetLength() const override { return m_length; }
    uint32_t GetFormat() const override { return m_format; }
    bool Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override {
        if (m_locked || !m_copy || offset > m_length) return false;
        // A size of 0 means everything from offset on: offset 100 of a 1000-byte buffer locks 900
        // bytes.
        if (size == 0) size = m_length - offset;
        // offset has been checked against the length, so the subtraction can not wrap, as offset +
        // size could.
        if (size > m_length - offset) return false;
        m_locked = true;
        *data = m_copy + offset;
        // Nothing is marked for upload, so writes through a read-only lock would never reach GL.
        if (flags & HOST_LOCK_READONLY) return true;
        if ((flags & HOST_LOCK_DISCARD) && m_dynamic) {
            // Every draw that reads the old contents has been issued: a fence
            // now tells, when the new contents go over, whether they may be
            // written in place instead of into fresh storage.
            if (!m_orphan && m_usedBegin < m_usedEnd) {
                // Only the newest fence matters: once it has passed, the draws before an older one
                // are finished too.
                if (m_fence) glDeleteSync(m_fence);
                m_fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
            }
            m_orphan = true;
            // A discard gives up the old contents, so the range starts afresh at what is locked
            // now instead of being joined with earlier writes.
            m_dirtyBegin = offset;
            m_dirtyEnd = offset + size;
        } else if (m_dirtyBegin >= m_dirtyEnd) {
            m_dirtyBegin = offset;
            m_dirtyEnd = offset + size;
        } else {
            // One range is kept, so it may cover bytes that were not written: locks of [0, 100)
            // and [400, 500) leave [0, 500) to send. The copy holds the right bytes in the gap,
            // and sending them again only costs time.
            m_dirtyBegin = std::min(m_dirtyBegin, offset);
            m_dirtyEnd = std::max(m_dirtyEnd, offset + size);
        }
        return true;
    }
    // Nothing is uploaded here. The written range waits for a draw that reads it, and writes that
    // no draw reads never cost a transfer.
    void Unlock() override { m_locked = false; }
    void Release() override {
        // The device must compare the GL name with its vertex arrays while the buffer still has
        // it.
        ForgetBuffer(this);
        if (m_fence) glDeleteSync(m_fence);
        glDeleteBuffers(1, &m_name);
        free(m_copy);
        delete this;
    }

    GLuint Name() const { return m_name; }
    const uint8_t* Bytes() const { return m_copy; }
    // A draw reads bytes [begin, end): GL gets what it lacks of them.
    void Sync(uint32_t begin, uint32_t end) {
        end = std::min(end, m_length);
        // What is sent is the overlap of the draw's range and the dirty one. With [100, 300) dirty
        // and a draw of [200, 400), bytes [200, 300) go to GL and [100, 200) stay dirty.
        const uint32_t from = std::max(begin, m_dirtyBegin);
        const uint32_t to = std::min(end, m_dirtyEnd);
        if (from < to) {
            glBindBuffer(GL_COPY_WRITE_BUFFER, m_name);
            if (m_orphan) {
                // Fresh storage only while draws may still read the old:
                // taking new memory each frame costs its pages every time.
                if (!StorageIdle()) glBufferData(GL_COPY_WRITE_BUFFER, m_length, nullptr, GL_STREAM_DRAW);
                // The storage is new or no longer read, so the record of used bytes starts from
                // nothing and the upload below may take the unsynchronised path.
                m_orphan = false;
                m_usedBegin = m_usedEnd = 0;
            }
            // Two half-open ranges overlap when each starts before the other ends; an empty used
            // range from 0 to 0 never does.
            const bool inUse = from < m_usedEnd && m_usedBegin < to;
            void* target = nullptr;
            // The unsynchronised mapping skips the wait for earlier draws and is only right where
            // none of them reads these bytes. That is how blocks appended to a dynamic buffer go
            // over without a stall.
            if (m_dynamic && !inUse)
                target = glMapBufferRange(GL_COPY_WRITE_BUFFER, from, to - from,
                                          GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
            if (target) {
                memcpy(target, m_copy + from, to - from);
                glUnmapBuffer(GL_COPY_WRITE_BUFFER);
            } else {
                // Taken for static buffers, for bytes that earlier draws read, and when mapping
                // fails. GL keeps this write in order with the draws already issued.
                glBufferSubData(GL_COPY_WRITE_BUFFER, from, to - from, m_copy + from);
            }
            // The range can only shrink at an end. After sending [100, 200) out of a dirty [0,
            // 300) it stays as it is, and a later draw may send those bytes again.
            if (from == m_dirtyBegin)
                m_dirtyBegin = to;
            else if (to == m_dirtyEnd)
                m_dirtyEnd = from;
        }
        // Recorded even when nothing was sent, since the coming draw reads the bytes either way.
        // It is a single range as well, so it may claim bytes between two draws that neither read.
        if (m_usedBegin >= m_usedEnd) {
            m_usedBegin = begin;
            m_usedEnd = end;
        } else {
            m_usedBegin = std::min(m_usedBegin, begin);
            m_usedEnd = std::max(m_usedEnd, end);
        }
    }

private:
    ~GlBuffer() override = default;
    // Whether no draw issued before the discard still reads the storage.
    bool StorageIdle() {
        // Without a fence the storage is idle only if no draw has read it since it was made or
        // last found idle.
        if (!m_fence) return m_usedBegin >= m_usedEnd;
        // A timeout of 0 asks without waiting. An answer that is not yet signalled costs fresh
        // storage, not a stall.
        const GLenum state = glClientWaitSync(m_fence, 0, 0);
        // The fence is used up by one question; the next discard places its own.
        glDeleteSync(m_fence);
        m_fence = nullptr;
        return state == GL_ALREADY_SIGNALED || state == GL_CONDITION_SATISFIED;
    }
    GLuint m_name = 0;
    GLsync m_fence = nullptr;  // after the last draws of the storage's previous contents
    uint8_t* m_copy;
    uint32_t m_length;
    uint32_t m_format;
    bool m_dynamic;
    bool m_locked = false;
    // Set by a discard and acted on by the next Sync that has bytes to send, so several discards
    // without a draw between them replace the storage once at most.
    bool m_orphan = false;
    // Bytes of the copy GL has not got (may be more than that).
    uint32_t m_dirtyBegin = 0, m_dirtyEnd = 0;
    // Bytes draws have read since the storage was made.
    uint32_t m_usedBegin = 0, m_usedEnd = 0;
};

// Only names what to run: a vertex program with its features, or the number of a pixel program.
// The compiled GL shaders live in the device's maps and are shared by all GlShader objects with
// the same key, so releasing one deletes no GL object.
class GlShader : public HostGfxShader {
public:
    explicit GlShader(const GlVertexKey& key) : key(key) {}
    // A pixel program of the device (HostPixelProgram).
    explicit GlShader(uint32_t pixelProgram) : key{0, 0}, pixelProgram(pixelProgram) {}
    void Release() override {
        ForgetShader(this);
        delete this;
    }
    // Both parts are 0 in a pixel program, whose number is in the next field.
    const GlVertexKey key;
    const uint32_t pixelProgram = 0;

private:
    ~GlShader() override = default;
};

// One vertex attribute in the terms of glVertexAttribPointer. offset counts from the start of the
// vertex; the stream's own offset is added when the pointers are set. size is a component count,
// or GL_BGRA for colours.
struct GlAttribute {
    GLuint location;
    GLint size;
    GLenum type;
    GLboolean normalised;
    uint32_t offset;
};

// A declaration's attributes and its vertex array, which remembers the
// buffer, offset and stride its pointers were given and its index buffer.
class GlDeclaration : public HostGfxVertexDeclaration {
public:
    void Release() override {
        // Takes it out of the device's list and deletes its vertex array; without a device there
        // is no array left to delete.
        ForgetDeclaration(this);
        delete this;
    }
    // Null when an element has a type the device cannot read.
    static GlDeclaration* Make(const HostVertexElement* elements) {
        GlDeclaration* declaration = new GlDeclaration;
        for (const HostVertexElement* e = elements; e->stream != 0xFF; ++e) {
            // The device has a single vertex stream, so elements of others are passed over.
            if (e->stream != 0) continue;
            GLuint location;
            if (e->usage == HOST_DECLUSAGE_POSITION || e->usage == HOST_DECLUSAGE_POSITIONT)
                location = GLPROG_ATTRIBUTE_POSITION;
            else if (e->usage == HOST_DECLUSAGE_COLOR && e->usageIndex < 2)
                location = GLPROG_ATTRIBUTE_DIFFUSE + e->usageIndex;
            else if (e->usage == HOST_DECLUSAGE_TEXCOORD && e->usageIndex < 4)
                location = GLPROG_ATTRIBUTE_TEXCOORD0 + e->usageIndex;
            else if (e->usage == HOST_DECLUSAGE_NORMAL && e->usageIndex == 0)
                location = GLPROG_ATTRIBUTE_NORMAL;
            else
                continue;
            // Remembered for ChooseProgram: without a vertex shader such a declaration gets the
            // program for vertices already in pixels.
            if (e->usage == HOST_DECLUSAGE_POSITIONT) declaration->pixelPositions = true;
            // Starts as plain floats, so the float types in AttributeType have only the size to
            // fill in.
            GlAttribute attribute{location, 0, GL_FLOAT, GL_FALSE, e->offset};
            // Only elements that have a location get this far. One with an unknown use was skipped
            // above and can not fail the declaration, whatever its type.
            if (!AttributeType(e->type, &attribute)) {
                delete declaration;
                return nullptr;
            }
            declaration->attributes.push_back(attribute);
        }
        // Kept for the draw guard, which reads positions out of the buffer's copy at each draw.
        declaration->position = HOST_FindPositionElement(elements);
        return declaration;
    }

    std::vector<GlAttribute> attributes;
    HostPositionElement position;
    bool pixelPositions = false;
    // Made at the first draw with the declaration, and deleted with the declaration or with the
    // device, whichever goes first.
    GLuint vertexArray = 0;
    // What the vertex array holds; 0 when not known.
    GLuint arrayBuffer = 0;
    uint32_t arrayOffset = 0, arrayStride = 0;
    // The index buffer binding is part of a vertex array in GL, so it is remembered for each
    // declaration and not once for the device.
    GLuint elementBuffer = 0;

private:
    ~GlDeclaration() override = default;

    static bool AttributeType(uint8_t type, GlAttribute* a) {
        switch (type) {
            case HOST_DECLTYPE_FLOAT1:
            case HOST_DECLTYPE_FLOAT2:
            case HOST_DECLTYPE_FLOAT3:
            case HOST_DECLTYPE_FLOAT4:
                // Counts on the float types being numbered from 0: FLOAT3 is 2 and has 3
                // components.
                a->size = GLint(type) + 1;
                return true;
            case HOST_DECLTYPE_D3DCOLOR:
                // 0xAARRGGBB words: bytes B, G, R, A.
                a->size = GL_BGRA;
                a->type = GL_UNSIGNED_BYTE;
                // GL takes GL_BGRA as a size only with normalised bytes. The shader sees red,
                // green, blue and alpha from 0 to 1.
                a->normalised = GL_TRUE;
                return true;
            case HOST_DECLTYPE_UBYTE4:
            case HOST_DECLTYPE_UBYTE4N:
                a->size = 4;
                a->type = GL_UNSIGNED_BYTE;
                // Normalised, a byte of 255 reads as 1.0; otherwise it reads as 255.0.
                a->normalised = type == HOST_DECLTYPE_UBYTE4N;
                return true;
            case HOST_DECLTYPE_SHORT2:
            case HOST_DECLTYPE_SHORT4:
            case HOST_DECLTYPE_SHORT2N:
            case HOST_DECLTYPE_SHORT4N:
                a->size = (type == HOST_DECLTYPE_SHORT2 || type == HOST_DECLTYPE_SHORT2N) ? 2 : 4;
                a->type = GL_SHORT;
                // The N types are scaled to the range -1 to 1; the others arrive as their whole
                // number in a float.
                a->normalised = type == HOST_DECLTYPE_SHORT2N || type == HOST_DECLTYPE_SHORT4N;
                return true;
            case HOST_DECLTYPE_USHORT2N:
            case HOST_DECLTYPE_USHORT4N:
                a->size = type == HOST_DECLTYPE_USHORT2N ? 2 : 4;
                a->type = GL_UNSIGNED_SHORT;
                a->normalised = GL_TRUE;
                return true;
            case HOST_DECLTYPE_FLOAT16_2:
            case HOST_DECLTYPE_FLOAT16_4:
                a->size = type == HOST_DECLTYPE_FLOAT16_2 ? 2 : 4;
                a->type = GL_HALF_FLOAT;
                return true;
            default:
                return false;
        }
    }
};

// The elements a flexible vertex format stands for.
std::vector<HostVertexElement> ElementsOfFvf(uint32_t fvf) {
    // Lays the parts out one after another in the fixed order of the format. Position, normal,
    // diffuse and one texture set, for example, come to offsets 0, 12, 24 and 28, and a vertex of
    // 36 bytes. Only formats with XYZ or XYZRHW get a position.
    std::vector<HostVertexElement> elements;
    uint16_t offset = 0;
    // Adds an element at the running offset and moves the offset past it, so the order of the
    // calls below is the layout in memory.
    auto add = [&](uint8_t type, uint8_t usage, uint8_t index, uint16_t size) {
        elements.push_back(HostVertexElement{0, offset, type, 0, usage, index});
        offset = uint16_t(offset + size);
    };
    if (fvf & HOST_FVF_XYZRHW)
        add(HOST_DECLTYPE_FLOAT4, HOST_DECLUSAGE_POSITIONT, 0, 16);
    else if (fvf & HOST_FVF_XYZ)
        add(HOST_DECLTYPE_FLOAT3, HOST_DECLUSAGE_POSITION, 0, 12);
    if (fvf & HOST_FVF_NORMAL) add(HOST_DECLTYPE_FLOAT3, HOST_DECLUSAGE_NORMAL, 0, 12);
    if (fvf & HOST_FVF_DIFFUSE) add(HOST_DECLTYPE_D3DCOLOR, HOST_DECLUSAGE_COLOR, 0, 4);
    if (fvf & HOST_FVF_SPECULAR) add(HOST_DECLTYPE_D3DCOLOR, HOST_DECLUSAGE_COLOR, 1, 4);
    const uint32_t sets = (fvf >> HOST_FVF_TEXCOUNT_SHIFT) & 0xF;
    // Every set is taken as two floats. Sets from the fifth on still get an element, which
    // GlDeclaration::Make passes over because it has locations for four.
    for (uint32_t set = 0; set < sets && set < 8; ++set)
        add(HOST_DECLTYPE_FLOAT2, HOST_DECLUSAGE_TEXCOORD, uint8_t(set), 8);
    // The end mark has stream 0xFF, which is what the loops over elements stop at.
    elements.push_back(HOST_DECL_END);
    return elements;
}

// --- Programs of the device's own work ------------------------------------------------

// A triangle over the whole viewport; the programs place texels by
// gl_FragCoord, which does not depend on the clip origin.
const char* const kFullViewportVertexShader = R"(#version 330 core
void main() {
    vec2 corner = vec2(float((gl_VertexID & 1) << 2), float((gl_VertexID & 2) << 1));
    gl_Position = vec4(corner - 1.0, 0.0, 1.0);
}
)";

// Targets hold their rows top first; a window (and the headless front
// buffer) shows its first row at the bottom: the present turns the rows
// over. The ramp's entries are 16-bit; the display takes their high byte.
const char* const kPresentFragmentShader = R"(#version 330 core
out vec4 colour;
uniform sampler2D frame;
uniform usampler2D ramp;
uniform bool useRamp;
uniform vec4 destRect;    // x, y, width, height of the drawn rectangle, rows bottom first
uniform vec4 sourceRect;  // the same in the frame's texels, rows top first
uniform vec2 frameSize;
float Lookup(float value) {
    uint entry = texelFetch(ramp, ivec2(int(value * 255.0 + 0.5), 0), 0).r;
    return float(entry >> 8u) / 255.0;
}
void main() {
    vec2 t = (gl_FragCoord.xy - destRect.xy) / destRect.zw;
    vec2 texel = sourceRect.xy + vec2(t.x, 1.0 - t.y) * sourceRect.zw;
    vec4 c = texture(frame, texel / frameSize);
    colour = useRamp ? vec4(Lookup(c.r), Lookup(c.g), Lookup(c.b), c.a) : c;
}
)";

// A stretch copy: the destination pixel's place in the source rectangle,
// sampled from the source's level.
const char* const kCopyFragmentShader = R"(#version 330 core
out vec4 colour;
uniform sampler2D source;
uniform vec4 sourceRect;
uniform vec4 destRect;
uniform vec2 levelSize;
uniform float level;
void main() {
    vec2 t = (gl_FragCoord.xy - destRect.xy) / (destRect.zw - destRect.xy);
    colour = textureLod(source, mix(sourceRect.xy, sourceRect.zw, t) / levelSize, level);
}
)";

// Gives 0 on failure, after sending the compiler's log to the debugger. The caller owns the shader
// otherwise.
GLuint CompileShader(GLenum kind, const char* source) {
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024];
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        char line[1200];
        snprintf(line, sizeof line, "OpenGL: a shader of the device does not compile: %s\n", log);
        HOST_DebugOutput(line);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// Zero when the program does not link (the reason goes to the debugger).
GLuint LinkShaders(GLuint vertex, GLuint fragment) {
    // A failed compile arrives here as 0 and is passed on, so callers can compile both shaders and
    // check the outcome once.
    if (!vertex || !fragment) return 0;
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    // Detached, the shader objects no longer hang on the program: the device links them into other
    // programs, and deleting one frees it at once.
    glDetachShader(program, vertex);
    glDetachShader(program, fragment);
    if (linked) return program;
    char log[1024];
    glGetProgramInfoLog(program, sizeof log, nullptr, log);
    char line[1200];
    snprintf(line, sizeof line, "OpenGL: a program of the device does not link: %s\n", log);
    HOST_DebugOutput(line);
    // A program that failed to link is still an object and has to be deleted.
    glDeleteProgram(program);
    return 0;
}

GLuint LinkProgram(const char* vertexSource, const char* fragmentSource) {
    const GLuint vertex = CompileShader(GL_VERTEX_SHADER, vertexSource);
    const GLuint fragment = CompileShader(GL_FRAGMENT_SHADER, fragmentSource);
    const GLuint program = LinkShaders(vertex, fragment);
    // The linked program does not need its shaders any more. GL ignores the name 0, so a failed
    // compile needs no test here.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    return program;
}

// --- Translations of the game's state numbers --------------------------------------------

GLenum GlBlendFactor(uint32_t blend) {
    // HOST_BLEND_ONE and every number not listed come out as GL_ONE.
    switch (blend) {
        case HOST_BLEND_ZERO:
            return GL_ZERO;
        case HOST_BLEND_SRCCOLOR:
            return GL_SRC_COLOR;
        case HOST_BLEND_INVSRCCOLOR:
            return GL_ONE_MINUS_SRC_COLOR;
        case HOST_BLEND_SRCALPHA:
            return GL_SRC_ALPHA;
        case HOST_BLEND_INVSRCALPHA:
            return GL_ONE_MINUS_SRC_ALPHA;
        case HOST_BLEND_DESTALPHA:
            return GL_DST_ALPHA;
        case HOST_BLEND_INVDESTALPHA:
            return GL_ONE_MINUS_DST_ALPHA;
        case HOST_BLEND_DESTCOLOR:
            return GL_DST_COLOR;
        case HOST_BLEND_INVDESTCOLOR:
            return GL_ONE_MINUS_DST_COLOR;
        case HOST_BLEND_SRCALPHASAT:
            return GL_SRC_ALPHA_SATURATE;
        case HOST_BLEND_BLENDFACTOR:
            // The constant is the game's blend factor colour, which ApplyBlend hands to
            // glBlendColor.
            return GL_CONSTANT_COLOR;
        case HOST_BLEND_INVBLENDFACTOR:
            return GL_ONE_MINUS_CONSTANT_COLOR;
        default:
            return GL_ONE;
    }
}

GLenum GlBlendEquation(uint32_t op) {
    switch (op) {
        case HOST_BLENDOP_SUBTRACT:
            return GL_FUNC_SUBTRACT;
        case HOST_BLENDOP_REVSUBTRACT:
            return GL_FUNC_REVERSE_SUBTRACT;
        case HOST_BLENDOP_MIN:
            return GL_MIN;
        case HOST_BLENDOP_MAX:
            return GL_MAX;
        default:
            return GL_FUNC_ADD;
    }
}

// Shared by the depth and the stencil test. HOST_CMP_ALWAYS and unknown numbers fall to GL_ALWAYS.
GLenum GlCompare(uint32_t func) {
    switch (func) {
        case HOST_CMP_NEVER:
            return GL_NEVER;
        case HOST_CMP_LESS:
            return GL_LESS;
        case HOST_CMP_EQUAL:
            return GL_EQUAL;
        case HOST_CMP_LESSEQUAL:
            return GL_LEQUAL;
        case HOST_CMP_GREATER:
            return GL_GREATER;
        case HOST_CMP_NOTEQUAL:
            return GL_NOTEQUAL;
        case HOST_CMP_GREATEREQUAL:
            return GL_GEQUAL;
        default:
            return GL_ALWAYS;
    }
}

GLenum GlStencilOp(uint32_t op) {
    switch (op) {
        case HOST_STENCILOP_ZERO:
            return GL_ZERO;
        case HOST_STENCILOP_REPLACE:
            return GL_REPLACE;
        case HOST_STENCILOP_INCRSAT:
            // The names cross over: GL_INCR and GL_DECR stop at the ends of the range, so they
            // stand for the saturating operations, and the plain ones below become the wrapping
            // forms.
            return GL_INCR;
        case HOST_STENCILOP_DECRSAT:
            return GL_DECR;
        case HOST_STENCILOP_INVERT:
            return GL_INVERT;
        case HOST_STENCILOP_INCR:
            return GL_INCR_WRAP;
        case HOST_STENCILOP_DECR:
            return GL_DECR_WRAP;
        default:
            return GL_KEEP;
    }
}

// Any mode that is not mirror, clamp or border repeats the texture.
GLint GlAddress(uint32_t address) {
    switch (address) {
        case HOST_TADDRESS_MIRROR:
            return GL_MIRRORED_REPEAT;
        case HOST_TADDRESS_CLAMP:
            return GL_CLAMP_TO_EDGE;
        case 4:  // border: the border colour is black
            return GL_CLAMP_TO_BORDER;
        default:
            return GL_REPEAT;
    }
}

GLint GlMinFilter(uint32_t min, uint32_t mip) {
    // GL puts the filter within a level and the one between levels into a single value.
    // Anisotropic counts as linear here, with its strength set apart in ApplyTextures.
    const bool linear = min == HOST_TEXF_LINEAR || min == HOST_TEXF_ANISOTROPIC;
    if (mip == HOST_TEXF_POINT) return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    if (mip == HOST_TEXF_LINEAR || mip == HOST_TEXF_ANISOTROPIC)
        return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    // No filter between levels: only the base level is read, however small the surface appears.
    return linear ? GL_LINEAR : GL_NEAREST;
}

// Vertices of primitiveCount primitives of the type, and the GL mode.
uint32_t VertexCount(uint32_t type, uint32_t primitiveCount, GLenum* mode) {
    // A count of 0 also stands for an unknown type, and mode is then left unset, so callers must
    // test the count before they use the mode. Twelve triangles take 36 vertices as a list and 14
    // as a strip or a fan.
    switch (type) {
        case HOST_PT_POINTLIST:
            *mode = GL_POINTS;
            return primitiveCount;
        case HOST_PT_LINELIST:
            *mode = GL_LINES;
            return primitiveCount * 2;
        case HOST_PT_LINESTRIP:
            *mode = GL_LINE_STRIP;
            return primitiveCount + 1;
        case HOST_PT_TRIANGLELIST:
            *mode = GL_TRIANGLES;
            return primitiveCount * 3;
        case HOST_PT_TRIANGLESTRIP:
            *mode = GL_TRIANGLE_STRIP;
            return primitiveCount + 2;
        case HOST_PT_TRIANGLEFAN:
            *mode = GL_TRIANGLE_FAN;
            return primitiveCount + 2;
        default:
            return 0;
    }
}

// The game passes float states as their bits in a 32-bit number: 0x3F800000 is 1.0. Copying the
// bytes avoids reading an integer through a float pointer.
float FloatBits(uint32_t bits) {
    float value;
    memcpy(&value, &bits, 4);
    return value;
}

// Writes red, green, blue and alpha from 0 to 1 in the order GL takes them: 0x80FF0000 becomes 1,
// 0, 0 and about 0.502.
void UnpackColour(uint32_t argb, float* out) {
    out[0] = float((argb >> 16) & 0xFF) / 255.0f;
    out[1] = float((argb >> 8) & 0xFF) / 255.0f;
    out[2] = float(argb & 0xFF) / 255.0f;
    out[3] = float(argb >> 24) / 255.0f;
}

// --- The device ---------------------------------------------------------------------------

class GlDevice;
// Set at the end of a successful Create and cleared at the start of Release. While it is null,
// releasing an object tells nobody.
GlDevice* s_device;  // the device alive, told of released objects

// Either the device's own chain, which only forwards to the device, or an additional one with a
// back buffer and perhaps a window of its own. m_own tells them apart in Present and Release.
class GlSwapChain : public HostGfxSwapChain {
public:
    GlSwapChain(GlDevice* device, GlSurface* backBuffer, SDL_Window* window, bool own)
        : m_device(device), m_backBuffer(backBuffer), m_window(window), m_own(own) {}
    HostGfxSurface* GetBackBuffer() override { return m_backBuffer; }
    bool Present(const HostRect* sourceRect, const HostRect* destRect, void* window) override;
    void Release() override;
    // For the device, which deletes its own chain this way because Release leaves that one alone.
    void Destroy() { delete this; }

private:
    ~GlSwapChain() override = default;
    GlDevice* m_device;
    GlSurface* m_backBuffer;
    SDL_Window* m_window;
    bool m_own;  // an additional chain, with its back buffer
};

// Dirty groups: what a draw must look at again.
enum GlDirty : uint32_t {
    DIRTY_FRAMEBUFFER = 0x1,
    DIRTY_VIEWPORT = 0x2,
    DIRTY_BLEND = 0x4,
    DIRTY_DEPTH = 0x8,
    DIRTY_STENCIL = 0x10,
    DIRTY_RASTER = 0x20,
    DIRTY_PIXEL_PROGRAM = 0x40,
    DIRTY_VERTEX_PROGRAM = 0x80,
    DIRTY_INPUT = 0x100,
    // The nine bits above together.
    DIRTY_ALL = 0x1FF,
};

// A linked program with the places of its uniforms, each -1 when the shaders do not use it. The
// versions tell which values the program was last given; uniforms belong to a program in GL, so
// every program needs its own.
struct GlProgram {
    GLuint program;
    GLint constants, viewport, fog, fogColour, factor, alphaRef, clipPlane;
    // The versions of the vertex constants and the fixed uniforms it has.
    uint64_t constantsVersion, fixedVersion;
};

// Setters write into m_state and mark what changed, with a dirty bit or a higher version number.
// Prepare turns the marks into GL calls before a draw, comparing with m_applied, the record of
// what GL holds. Work that calls GL directly must either update that record or forget it, or later
// draws will skip calls they need.
class GlDevice : public HostGfxDevice {
public:
    // focusWindow: the game's window, whose activity decides a full-screen
    // device's loss even where the device draws offscreen.
    bool Create(SDL_Window* window, void* focusWindow, const HostPresentParameters& p) {
        if (!m_context.Create(window)) return false;
        m_fullscreen = !p.windowed;
        // When the variable is absent or 0, draws are neither waited for nor timed.
        if (const char* slow = getenv("HALCYRA_GL_SLOW_DRAW_MS")) m_slowDrawMs = strtoull(slow, nullptr, 10);
        m_focusLoss = HostFocusLoss(focusWindow, p.windowed);
        m_width = p.backBufferWidth;
        m_height = p.backBufferHeight;
        // A window is drawn at its own size.
        if (p.windowed && window) {
            int w = 0, h = 0;
            // The size in pixels, which can be larger than the window's size on a scaled display.
            SDL_GL_GetDrawableSize(window, &w, &h);
            // A window that has no size yet leaves the size the game asked for.
            if (w > 0 && h > 0) {
                m_width = uint32_t(w);
                m_height = uint32_t(h);
            }
        }
        // SDL applies the interval to the current context, so this can only come after the context
        // was made.
        if (window) SDL_GL_SetSwapInterval(p.presentationInterval == HOST_PRESENT_ONE ? 1 : 0);
        // 0 is allowed and makes ordinary storage with one sample; colour and depth must have the
        // same count to be drawn into together.
        const GLsizei samples = GLsizei(p.multiSampleType);

        GLuint renderbuffers[2];
        glGenRenderbuffers(2, renderbuffers);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[0]);
        // The storage is RGBA8 whatever format was asked for; the surface below still reports the
        // game's format.
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, GLsizei(m_width), GLsizei(m_height));
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[1]);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, GLsizei(m_width),
                                         GLsizei(m_height));
        m_backBuffer = new GlSurface(
            HostSurfaceDesc{p.backBufferFormat, HOST_USAGE_RENDERTARGET, HOST_POOL_DEFAULT, m_width, m_height}, 0, 0,
            renderbuffers[0], false, uint32_t(samples));
        // Made even if the game did not ask for automatic depth: SetDefaultState binds it only
        // when it did.
        m_backDepth = new GlSurface(
            HostSurfaceDesc{HOST_FMT_D24S8, HOST_USAGE_DEPTHSTENCIL, HOST_POOL_DEFAULT, m_width, m_height}, 0, 0,
            renderbuffers[1], false);
        m_swapChain = new GlSwapChain(this, m_backBuffer, window, false);

        // The first is for reading and the second for drawing in copies. They get their
        // attachments for one copy and lose them right after.
        glGenFramebuffers(2, m_copyFramebuffers);
        glGenFramebuffers(1, &m_resolveFramebuffer);
        glGenFramebuffers(1, &m_frontFramebuffer);

        glGenTextures(1, &m_rampTexture);
        glBindTexture(GL_TEXTURE_2D, m_rampTexture);
        uint16_t identity[256];
        // Until the game sets a ramp each value maps to itself: entry 200 holds 51200, whose high
        // byte, the part the present shader uses, is 200.
        for (int i = 0; i < 256; ++i) identity[i] = uint16_t(i << 8);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R16UI, 256, 1, 0, GL_RED_INTEGER, GL_UNSIGNED_SHORT, identity);
        // An integer texture can not be filtered, and with GL's default filter, which expects
        // smaller levels, it would count as incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

        // An empty sampler reads as white.
        glGenTextures(1, &m_whiteTexture);
        glBindTexture(GL_TEXTURE_2D, m_whiteTexture);
        const uint32_t white = 0xFFFFFFFF;
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, &white);
        // Says that one level is all there is, so the texture stays complete under samplers that
        // filter between levels.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);

        m_presentProgram = LinkProgram(kFullViewportVertexShader, kPresentFragmentShader);
        m_copyProgram = LinkProgram(kFullViewportVertexShader, kCopyFragmentShader);
        if (!m_presentProgram || !m_copyProgram) return false;
        glGenSamplers(1, &m_copySampler);
        glSamplerParameteri(m_copySampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glSamplerParameteri(m_copySampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // The core profile draws nothing without a vertex array bound, even where the vertex
        // shader takes no attributes, as in the device's own programs.
        glGenVertexArrays(1, &m_emptyVertexArray);

        // Depth runs 0 to 1, as the game's matrices expect; without clip
        // control the vertex programs spread it over GL's -1 to 1. Targets
        // hold their rows top first: the vertex programs turn y over (the
        // upper-left clip origin would do it too, but llvmpipe then breaks
        // ties on horizontal edges the other way, and a quad at whole pixel
        // coordinates lost its top row).
        // HALCYRA_GL_NO_CLIP_CONTROL=1 takes the second way where both exist.
        const char* noClipControl = getenv("HALCYRA_GL_NO_CLIP_CONTROL");
        // The flag also goes into the source of every vertex shader, so it has to be settled
        // before the first one is compiled.
        m_remapDepth = !(epoxy_gl_version() >= 45 || epoxy_has_gl_extension("GL_ARB_clip_control")) ||
                       (noClipControl && strcmp(noClipControl, "1") == 0);
        if (!m_remapDepth) glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
        m_anisotropy = epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
                       epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic");
        glGenSamplers(HOST_MAX_SAMPLERS, m_samplers);
        // A sampler object bound to a unit overrides the filter and wrap settings stored in the
        // texture, so the game's sampler states can stay with the unit.
        for (uint32_t unit = 0; unit < HOST_MAX_SAMPLERS; ++unit) glBindSampler(unit, m_samplers[unit]);
        // Vertices without a colour are white; other parts default to 0 (and w 1).
        glVertexAttrib4f(GLPROG_ATTRIBUTE_DIFFUSE, 1.0f, 1.0f, 1.0f, 1.0f);
        glVertexAttrib4f(GLPROG_ATTRIBUTE_SPECULAR, 0.0f, 0.0f, 0.0f, 0.0f);
        // Holds the vertices of DrawPrimitiveUP, appended block after block until the end is
        // reached.
        m_userBuffer = new GlBuffer(kUserBufferBytes, 0, true);

        // Needs the back buffers and the size from above, since they become the first targets and
        // the first viewport.
        SetDefaultState(p.autoDepthStencil);
        // The set-up bound textures and buffers without noting it.
        ForgetApplied();
        s_device = this;
        // Reports an error from any GL call since the last check, not only from the latest one.
        return glGetError() == GL_NO_ERROR;
    }

    HostDeviceStatus TestCooperativeLevel() override { return m_focusLoss.Test(); }

    bool Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil) override {
        m_context.MakeCurrent();
        if (!ApplyFramebuffer()) return false;
        ApplyViewport();
        const HostViewport& v = m_state.viewport;
        // glClear ignores the viewport, while the game expects only the viewport to be cleared;
        // the scissor rectangle does that.
        glEnable(GL_SCISSOR_TEST);
        glScissor(GLint(v.x), GLint(v.y), GLsizei(v.width), GLsizei(v.height));
        GLbitfield mask = 0;
        if (flags & HOST_CLEAR_TARGET) {
            // glClear obeys the colour mask, so all four channels are opened first. SetColourMask
            // marks the raster state when it changes something, and the next draw puts the game's
            // mask back.
            SetColourMask(0xF);
            float c[4];
            UnpackColour(colour, c);
            glClearColor(c[0], c[1], c[2], c[3]);
            mask |= GL_COLOR_BUFFER_BIT;
        }
        if ((flags & HOST_CLEAR_ZBUFFER) && m_state.depthStencil) {
            // The depth mask holds for clears too. It is opened here and the state marked, so the
            // next draw with a depth test sets it to what the game wants.
            if (m_applied.depthWrite != 1) {
                glDepthMask(GL_TRUE);
                m_applied.depthWrite = 1;
                m_dirty |= DIRTY_DEPTH;
            }
            glClearDepth(z);
            mask |= GL_DEPTH_BUFFER_BIT;
        }
        if ((flags & HOST_CLEAR_STENCIL) && m_state.depthStencil && m_state.depthStencil->HasStencil()) {
            // Opens the bits of the stencil for the same reason; the record says so, and the mark
            // makes the next stencil draw compare it with the game's mask.
            glStencilMask(0xFF);
            m_applied.stencilWriteMask = 0xFF;
            m_dirty |= DIRTY_STENCIL;
            glClearStencil(GLint(stencil));
            mask |= GL_STENCIL_BUFFER_BIT;
        }
        glClear(mask);
        // Draws never use the scissor test, so it has to be off again before the next one.
        glDisable(GL_SCISSOR_TEST);
        return true;
    }

    bool StretchRect(HostGfxSurface* source, const HostRect* sourceRect, HostGfxSurface* dest, const HostRect* destRect,
                     uint32_t filter) override {
        GlSurface* from = static_cast<GlSurface*>(source);
        GlSurface* to = static_cast<GlSurface*>(dest);
        // Colour can not be copied to depth or the other way round.
        if (!from || !to || from->IsDepth() != to->IsDepth()) return false;
        m_context.MakeCurrent();
        HostSurfaceDesc fromDesc, toDesc;
        from->GetDesc(&fromDesc);
        to->GetDesc(&toDesc);
        // No rectangle means the whole surface.
        const HostRect a = sourceRect ? *sourceRect : HostRect{0, 0, int32_t(fromDesc.width), int32_t(fromDesc.height)};
        const HostRect b = destRect ? *destRect : HostRect{0, 0, int32_t(toDesc.width), int32_t(toDesc.height)};
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_copyFramebuffers[1]);
        to->Attach(GL_DRAW_FRAMEBUFFER);
        // Colour textures are drawn through a program, so that their swizzle applies.
        // Renderbuffers can not be sampled, and depth is copied as it is, so those are blitted.
        if (!from->IsDepth() && from->Texture()) {
            CopyBySampling(*from, fromDesc, a, b, filter);
        } else {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, m_copyFramebuffers[0]);
            from->Attach(GL_READ_FRAMEBUFFER);
            const bool depth = from->IsDepth();
            // GL allows only the nearest filter when depth or stencil is copied, so the asked
            // filter counts for colour alone.
            glBlitFramebuffer(a.left, a.top, a.right, a.bottom, b.left, b.top, b.right, b.bottom,
                              depth ? GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT : GL_COLOR_BUFFER_BIT,
                              !depth && filter == HOST_TEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
        }
        // Runs after both kinds of copy. An attachment left in place would tie the copy
        // framebuffer to a surface the game may release next.
        DetachCopyFramebuffers();
        ForgetApplied();
        return glGetError() == GL_NO_ERROR;
    }

    void SetGammaRamp(const uint16_t* ramp) override {
        m_context.MakeCurrent();
        glBindTexture(GL_TEXTURE_2D, m_rampTexture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // The texture is one row of 256 entries, looked up for red, green and blue alike.
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 256, 1, GL_RED_INTEGER, GL_UNSIGNED_SHORT, ramp);
        ForgetTextureUnits();
    }

    // The system cursor belongs to the window; nothing of the device's own.
    void ShowCursor(bool) override {}

    // --- States -------------------------------------------------------------------

    void SetRenderState(uint32_t state, uint32_t value) override {
        // While a block is recorded the state goes only into the block; the device's own state and
        // its marks stay as they were.
        if (m_recording) {
            m_recording->Add(HostRecordedStateBlock::RENDER, 0, state, value);
            return;
        }
        // Setting a value again is common and ends here, without causing any work at the next
        // draw. Numbers beyond the table are ignored.
        if (state >= HOST_RS_COUNT || m_state.render[state] == value) return;
        m_state.render[state] = value;
        switch (state) {
            case HOST_RS_ZENABLE:
            case HOST_RS_ZWRITEENABLE:
            case HOST_RS_ZFUNC:
                m_dirty |= DIRTY_DEPTH;
                break;
            case HOST_RS_ALPHABLENDENABLE:
            case HOST_RS_SRCBLEND:
            case HOST_RS_DESTBLEND:
            case HOST_RS_BLENDOP:
            case HOST_RS_BLENDFACTOR:
                m_dirty |= DIRTY_BLEND;
                break;
            case HOST_RS_ALPHATESTENABLE:
            case HOST_RS_ALPHAFUNC:
            case HOST_RS_FOGENABLE:
                // These are built into the source of the generated pixel shader, so a change means
                // another program, not another uniform.
                m_dirty |= DIRTY_PIXEL_PROGRAM;
                break;
            case HOST_RS_ALPHAREF:
            case HOST_RS_FOGCOLOR:
            case HOST_RS_FOGSTART:
            case HOST_RS_FOGEND:
            case HOST_RS_TEXTUREFACTOR:
                // These are uniforms. A higher version makes each program take them again the next
                // time it is used, however many programs there are.
                ++m_fixedVersion;
                break;
            case HOST_RS_CLIPPLANEENABLE:
                // Enabling the plane touches both sides: the uniform that holds the plane and GL's
                // switch for the clip distance.
                ++m_fixedVersion;
                m_dirty |= DIRTY_RASTER;
                break;
            case HOST_RS_CULLMODE:
            case HOST_RS_FILLMODE:
            case HOST_RS_COLORWRITEENABLE:
            case HOST_RS_DEPTHBIAS:
            case HOST_RS_SLOPESCALEDEPTHBIAS:
                m_dirty |= DIRTY_RASTER;
                break;
            case HOST_RS_STENCILENABLE:
            case HOST_RS_STENCILFAIL:
            case HOST_RS_STENCILZFAIL:
            case HOST_RS_STENCILPASS:
            case HOST_RS_STENCILFUNC:
            case HOST_RS_STENCILREF:
            case HOST_RS_STENCILMASK:
            case HOST_RS_STENCILWRITEMASK:
                m_dirty |= DIRTY_STENCIL;
                break;
            default:
                break;
        }
    }

    void SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value) override {
        if (m_recording) {
            m_recording->Add(HostRecordedStateBlock::STAGE, stage, state, value);
            return;
        }
        if (!m_checks.Stage(stage) || state >= HOST_TSS_COUNT || m_state.stage[stage][state] == value) return;
        m_checks.StageValue(state, value);
        m_state.stage[stage][state] = value;
        // Every stage state may be part of the key of the generated shader; ChooseProgram builds
        // the key anew and often finds a shader that exists.
        m_dirty |= DIRTY_PIXEL_PROGRAM;
    }

    void SetSamplerState(uint32_t sampler, uint32_t state, uint32_t value) override {
        if (m_recording) {
            m_recording->Add(HostRecordedStateBlock::SAMPLER, sampler, state, value);
            return;
        }
        if (!m_checks.Sampler(sampler) || state >= HOST_SAMP_COUNT || m_state.sampler[sampler][state] == value) return;
        m_state.sampler[sampler][state] = value;
        // One bit for each sampler, so ApplyTextures visits only the units that changed.
        m_samplersDirty |= 1u << sampler;
    }

    bool BeginStateBlock() override {
        if (m_recording) return false;
        // Render, stage and sampler states go into the block from now on. Textures, shaders,
        // constants and the rest still take effect at once.
        m_recording = new HostRecordedStateBlock(this);
        return true;
    }
    HostGfxStateBlock* EndStateBlock() override {
        // The block passes to the caller. Without a BeginStateBlock before it the answer is null.
        HostRecordedStateBlock* block = m_recording;
        m_recording = nullptr;
        return block;
    }

    void SetTexture(uint32_t sampler, HostGfxTexture* texture) override {
        if (!m_checks.Sampler(sampler)) return;
        GlTexture* gl = static_cast<GlTexture*>(texture);
        if (m_state.textures[sampler] == gl) return;
        m_state.textures[sampler] = gl;
        // Only a mark: the binding itself is made at the next draw, so changing a texture back and
        // forth between draws costs no GL call.
        m_texturesDirty |= 1u << sampler;
    }

    // --- Shaders --------------------------------------------------------------------

    HostGfxShader* CreateVertexShader(const uint32_t* code) override {
        if (!HOST_IsDeviceShaderCode(code, HOST_SHADER_CODE_WORDS, false)) return nullptr;
        m_context.MakeCurrent();
        const GlVertexKey key{code[1], code[2]};
        // Compiled now although only the key is kept, so that a program that does not compile is
        // refused here and not at a draw. The shader stays in the device's map for later.
        if (!VertexShaderObject(key)) return nullptr;
        return new GlShader(key);
    }
    HostGfxShader* CreatePixelShader(const uint32_t* code) override {
        if (!HOST_IsDeviceShaderCode(code, HOST_SHADER_CODE_WORDS, true)) return nullptr;
        m_context.MakeCurrent();
        // As for vertex shaders, compiled early to find failures; a program number without a
        // source is refused in the same way.
        if (!PixelProgramObject(code[1])) return nullptr;
        return new GlShader(code[1]);
    }

    void SetVertexShader(HostGfxShader* shader) override {
        GlShader* gl = static_cast<GlShader*>(shader);
        if (m_state.vertexShader == gl) return;
        m_state.vertexShader = gl;
        m_dirty |= DIRTY_VERTEX_PROGRAM;
    }
    void SetPixelShader(HostGfxShader* shader) override {
        GlShader* gl = static_cast<GlShader*>(shader);
        if (m_state.pixelShader == gl) return;
        m_state.pixelShader = gl;
        m_dirty |= DIRTY_PIXEL_PROGRAM;
    }

    void SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) override {
        if (start >= kConstantRegisters) return;
        // A register is four floats. Counts that run past the end are cut: start 250 with count 10
        // sets the 6 registers from 250 to 255.
        count = std::min(count, kConstantRegisters - start);
        // Setting the same values again keeps the version, so no program uploads its constants for
        // nothing.
        if (memcmp(m_constants + start * 4, data, count * 16) == 0) return;
        memcpy(m_constants + start * 4, data, count * 16);
        // The end of the highest range that ever changed. ApplyProgram sends the registers below
        // it and leaves out the rest, which are still zero here as in a new program.
        m_constantsUsed = std::max(m_constantsUsed, start + count);
        ++m_constantsVersion;
    }
    // The device's pixel programs have no constants.
    void SetPixelShaderConstantF(uint32_t, const float*, uint32_t) override {}

    // --- Vertices -------------------------------------------------------------------

    HostGfxVertexDeclaration* CreateVertexDeclaration(const HostVertexElement* elements) override {
        uint32_t count = 0;
        while (elements[count].stream != 0xFF) {
            // Up to 15 elements may stand before the end mark. A longer list is refused before
            // anything is built from it.
            if (++count > 15) return nullptr;
        }
        GlDeclaration* declaration = GlDeclaration::Make(elements);
        // The list lets the device clear buffer names out of every declaration when a buffer goes
        // away, and delete the vertex arrays at its own end.
        if (declaration) m_declarations.push_back(declaration);
        return declaration;
    }
    void SetVertexDeclaration(HostGfxVertexDeclaration* declaration) override {
        GlDeclaration* gl = static_cast<GlDeclaration*>(declaration);
        if (m_state.declaration == gl) return;
        m_state.declaration = gl;
        // The vertex program is marked as well, because without a vertex shader the declaration
        // decides between positions in pixels and positions passed through.
        m_dirty |= DIRTY_INPUT | DIRTY_VERTEX_PROGRAM;
    }
    void SetFVF(uint32_t fvf) override {
        // Each format gets its declaration once and keeps it until the device goes; few formats
        // are in use, so a plain search will do.
        for (const auto& entry : m_fvfDeclarations) {
            if (entry.first == fvf) {
                SetVertexDeclaration(entry.second);
                return;
            }
        }
        // Never null: ElementsOfFvf uses only types that AttributeType knows. The temporary vector
        // lives until Make returns.
        GlDeclaration* declaration = GlDeclaration::Make(ElementsOfFvf(fvf).data());
        m_fvfDeclarations.emplace_back(fvf, declaration);
        m_declarations.push_back(declaration);
        SetVertexDeclaration(declaration);
    }

    HostGfxBuffer* CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t, uint32_t) override {
        if (length == 0) return nullptr;
        m_context.MakeCurrent();
        return new GlBuffer(length, 0, usage & HOST_USAGE_DYNAMIC);
    }
    HostGfxBuffer* CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t) override {
        // The format is kept in the buffer, and the draw takes the size of an index from it.
        if (length == 0 || (format != HOST_FMT_INDEX16 && format != HOST_FMT_INDEX32)) return nullptr;
        m_context.MakeCurrent();
        return new GlBuffer(length, format, usage & HOST_USAGE_DYNAMIC);
    }

    void SetStreamSource(uint32_t stream, HostGfxBuffer* buffer, uint32_t offset, uint32_t stride) override {
        if (stream != 0) return;
        // No dirty bit is needed: ApplyVertexInput compares the buffer, offset and stride with the
        // vertex array at every draw. Streams other than 0 are ignored.
        m_state.stream = static_cast<GlBuffer*>(buffer);
        m_state.streamOffset = offset;
        m_state.streamStride = stride;
    }
    void GetStreamSource(uint32_t stream, HostGfxBuffer** buffer, uint32_t* offset, uint32_t* stride) override {
        *buffer = stream == 0 ? m_state.stream : nullptr;
        *offset = stream == 0 ? m_state.streamOffset : 0;
        *stride = stream == 0 ? m_state.streamStride : 0;
    }
    void SetIndices(HostGfxBuffer* buffer) override { m_state.indices = static_cast<GlBuffer*>(buffer); }
    HostGfxBuffer* GetIndices() override { return m_state.indices; }

    // --- Drawing --------------------------------------------------------------------

    // HALCYRA_GL_SLOW_DRAW_MS=N: each draw is finished before the next, and
    // one the rasteriser spends N milliseconds or more on is reported with
    // what it drew (a way to find the draw that holds a frame up).
    void FinishAndReport(const char* call, uint32_t type, uint32_t vertices) {
        // Taken after the draw was issued, so what is measured is the time glFinish waits for it
        // to be done.
        const uint64_t start = HOST_MonotonicNanoseconds();
        glFinish();
        const uint64_t ms = (HOST_MonotonicNanoseconds() - start) / 1000000;
        if (ms < m_slowDrawMs) return;
        // Without a vertex shader the report shows program 0 and features 0.
        const GlVertexKey key = m_state.vertexShader ? m_state.vertexShader->key : GlVertexKey{0, 0};
        const HostViewport& v = m_state.viewport;
        const uint32_t* s = m_state.sampler[0];
        char line[320];
        snprintf(line, sizeof line,
                 "GL draw took %llu ms: %s of %u vertices (type %u), vertex program %u features 0x%x, viewport %ux%u "
                 "at (%u, %u), sampler 0 filters %u/%u/%u anisotropy %u\n",
                 static_cast<unsigned long long>(ms), call, vertices, type, key.program, key.features, v.width,
                 v.height, v.x, v.y, s[HOST_SAMP_MINFILTER], s[HOST_SAMP_MAGFILTER], s[HOST_SAMP_MIPFILTER],
                 s[HOST_SAMP_MAXANISOTROPY]);
        HOST_DebugOutput(line);
    }

    bool DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitiveCount) override {
        GLenum mode;
        const uint32_t count = VertexCount(type, primitiveCount, &mode);
        // A count of 0 covers unknown primitive types as well, for which mode was never set.
        if (count == 0 || !m_state.stream) return false;
        if (!Prepare(startVertex, count)) return false;
        glDrawArrays(mode, GLint(startVertex), GLsizei(count));
        if (m_slowDrawMs) FinishAndReport("DrawPrimitive", type, count);
        return true;
    }

    bool DrawIndexedPrimitive(uint32_t type, int32_t baseVertex, uint32_t minIndex, uint32_t vertexCount,
                              uint32_t startIndex, uint32_t primitiveCount) override {
        GLenum mode;
        const uint32_t count = VertexCount(type, primitiveCount, &mode);
        GlBuffer* indices = m_state.indices;
        if (count == 0 || !m_state.stream || !indices) return false;
        const uint32_t indexSize = indices->GetFormat() == HOST_FMT_INDEX32 ? 4 : 2;
        // Worked out in 64 bits, since baseVertex may be negative: -10 with minIndex 4 would start
        // before the buffer and is refused.
        const int64_t first = int64_t(baseVertex) + minIndex;
        if (first < 0) return false;
        const HostIndexedVertices drawn{indices->Bytes(), indices->GetLength(), indexSize, startIndex, count,
                                        baseVertex};
        // The vertex range the game gave decides which bytes of the vertex buffer are sent; the
        // guard looks at the vertices the indices really name.
        if (!Prepare(uint32_t(first), vertexCount, &drawn)) return false;
        // The indices read by this draw, in bytes: 36 indices of 2 bytes from index 6 on are bytes
        // 12 to 84. Sync works through the copy-write target and leaves the vertex array's index
        // buffer bound.
        indices->Sync(startIndex * indexSize, (startIndex + count) * indexSize);
        // With an index buffer bound the pointer argument is a byte offset into it. GL adds
        // baseVertex to each index after reading it.
        glDrawElementsBaseVertex(mode, GLsizei(count), indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                                 reinterpret_cast<void*>(uintptr_t(startIndex) * indexSize), baseVertex);
        if (m_slowDrawMs) FinishAndReport("DrawIndexedPrimitive", type, count);
        return true;
    }

    bool DrawPrimitiveUP(uint32_t type, uint32_t primitiveCount, const void* vertices, uint32_t stride) override {
        GLenum mode;
        const uint32_t count = VertexCount(type, primitiveCount, &mode);
        const uint32_t bytes = count * stride;
        if (count == 0 || bytes > kUserBufferBytes) return false;
        m_context.MakeCurrent();
        void* target;
        // Blocks follow each other until one does not fit. At offset 250000 a block of 20000 bytes
        // would pass the end at 262144, so it starts over at 0.
        const bool wrap = m_userOffset + bytes > kUserBufferBytes;
        if (wrap) m_userOffset = 0;
        // Starting over discards, since earlier draws may still read the front of the buffer. An
        // appended block needs no discard: its bytes have not been used since the last one.
        if (!m_userBuffer->Lock(m_userOffset, bytes, &target, wrap ? uint32_t(HOST_LOCK_DISCARD) : 0u)) return false;
        memcpy(target, vertices, bytes);
        m_userBuffer->Unlock();
        SetStreamSource(0, m_userBuffer, m_userOffset, stride);
        m_userOffset += bytes;
        const bool drawn = DrawPrimitive(type, 0, primitiveCount);
        // The draw leaves stream 0 empty, so the game has to set its own stream again before the
        // next draw from a buffer.
        SetStreamSource(0, nullptr, 0, 0);
        return drawn;
    }

    // --- Targets --------------------------------------------------------------------

    bool SetRenderTarget(uint32_t index, HostGfxSurface* surface) override {
        GlSurface* gl = static_cast<GlSurface*>(surface);
        // There is one target and it has to be a colour surface. Null is refused, so the game can
        // not leave the device without one.
        if (index != 0 || !gl || gl->IsDepth()) return false;
        m_state.renderTarget = gl;
        m_dirty |= DIRTY_FRAMEBUFFER;
        // A new target resets the viewport to all of it; whoever wants a smaller one has to set it
        // afterwards.
        return SetViewport(HostViewport{0, 0, gl->Width(), gl->Height(), 0.0f, 1.0f});
    }
    HostGfxSurface* GetRenderTarget(uint32_t index) override { return index == 0 ? m_state.renderTarget : nullptr; }
    bool SetDepthStencilSurface(HostGfxSurface* surface) override {
        GlSurface* gl = static_cast<GlSurface*>(surface);
        // Null is allowed and means drawing without depth.
        if (gl && !gl->IsDepth()) return false;
        m_state.depthStencil = gl;
        // Whether there is a depth buffer, and whether it has stencil bits, takes part in
        // switching the tests on, so both are resolved again.
        m_dirty |= DIRTY_FRAMEBUFFER | DIRTY_DEPTH | DIRTY_STENCIL;
        return true;
    }
    HostGfxSurface* GetDepthStencilSurface() override { return m_state.depthStencil; }
    bool SetViewport(const HostViewport& viewport) override {
        const GlSurface* target = m_state.renderTarget;
        // A refused viewport leaves the one before in force.
        if (target && !HOST_IsDrawableViewport(viewport, target->Width(), target->Height())) {
            m_drawGuard.Refused(HOST_DRAW_BAD_VIEWPORT);
            return false;
        }
        m_state.viewport = viewport;
        m_dirty |= DIRTY_VIEWPORT;
        // The viewport is also a uniform of the programs, not only GL state.
        ++m_fixedVersion;
        return true;
    }
    void GetViewport(HostViewport* viewport) override { *viewport = m_state.viewport; }
    void SetClipPlane(uint32_t index, const float* plane) override {
        // Only the first clip plane exists here.
        if (index != 0) return;
        memcpy(m_state.clipPlane, plane, sizeof m_state.clipPlane);
        ++m_fixedVersion;
    }
    bool BeginScene() override {
        // Scenes only have to come in pairs; nothing is sent to GL at either end.
        if (m_inScene) return false;
        m_inScene = true;
        return true;
    }
    bool EndScene() override {
        if (!m_inScene) return false;
        m_inScene = false;
        return true;
    }
    void EvictManagedResources() override {}

    HostGfxSwapChain* CreateAdditionalSwapChain(const HostPresentParameters& p, void* window) override {
        // Made as not owned, so that the game releasing the back buffer does nothing; the chain
        // frees it in its own Release.
        HostGfxSurface* backBuffer =
            MakeRenderbuffer(p.backBufferWidth, p.backBufferHeight, HOST_FMT_A8R8G8B8, p.multiSampleType,
                             GL_USE_RENDER_TARGET, HOST_USAGE_RENDERTARGET, false);
        if (!backBuffer) return nullptr;
        // Without a display the window is dropped and the chain presents to the headless front
        // buffer.
        return new GlSwapChain(this, static_cast<GlSurface*>(backBuffer),
                               HOST_HasDisplay() ? static_cast<SDL_Window*>(window) : nullptr, true);
    }
    HostGfxSwapChain* GetSwapChain(uint32_t index) override { return index == 0 ? m_swapChain : nullptr; }

    // --- Resources ------------------------------------------------------------------

    HostGfxTexture* CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                                  uint32_t pool) override {
        const GlFormat* entry = FindFormat(format);
        if (!entry || width == 0 || height == 0) return nullptr;
        // Depth wins over render target when both are asked for, and the format must allow exactly
        // the use that comes out.
        const uint32_t needed = (usage & HOST_USAGE_DEPTHSTENCIL)   ? GL_USE_DEPTH
                                : (usage & HOST_USAGE_RENDERTARGET) ? GL_USE_RENDER_TARGET
                                                                    : GL_USE_TEXTURE;
        if (!(entry->uses & needed)) return nullptr;
        if (width > uint32_t(s_probe.maxTextureSize) || height > uint32_t(s_probe.maxTextureSize)) return nullptr;
        // Counts the levels down to a single texel: for 256 by 64 the longer side is 1 at level 8,
        // which makes 9 levels. A request for 0 or for too many levels gets this number.
        uint32_t full = 1;
        while ((width >> full) || (height >> full)) ++full;
        if (levels == 0 || levels > full) levels = full;
        m_context.MakeCurrent();
        GlTexture* texture = new GlTexture(*entry, width, height, levels, usage, pool);
        // The constructor bound the new texture behind the record of the units.
        ForgetTextureUnits();
        // Lack of memory shows here too, and Release then takes the texture and its surfaces away
        // again.
        if (glGetError() != GL_NO_ERROR) {
            texture->Release();
            return nullptr;
        }
        return texture;
    }

    HostGfxSurface* CreateRenderTarget(uint32_t width, uint32_t height, uint32_t format, uint32_t samples,
                                       uint32_t) override {
        return MakeRenderbuffer(width, height, format, samples, GL_USE_RENDER_TARGET, HOST_USAGE_RENDERTARGET, true);
    }
    HostGfxSurface* CreateDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format, uint32_t samples,
                                              uint32_t) override {
        return MakeRenderbuffer(width, height, format, samples, GL_USE_DEPTH, HOST_USAGE_DEPTHSTENCIL, true);
    }
    HostGfxSurface* CreateOffscreenPlainSurface(uint32_t width, uint32_t height, uint32_t format,
                                                uint32_t pool) override {
        const GlFormat* entry = FindFormat(format);
        // Compressed and depth formats are refused, because the surface is meant for plain colour
        // copies.
        if (!entry || entry->compressed || (entry->uses & GL_USE_DEPTH)) return nullptr;
        m_context.MakeCurrent();
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GLint(entry->internalFormat), GLsizei(width), GLsizei(height), 0,
                     entry->pixelFormat, entry->pixelType, nullptr);
        ForgetTextureUnits();
        // A texture with no texture object around it: owned, so the game's Release deletes the
        // storage.
        return new GlSurface(HostSurfaceDesc{format, 0, pool, width, height}, texture, 0, 0, true);
    }

    HostGfxSurface* GetBackBuffer() override { return m_backBuffer; }

    bool Present() override {
        HOST_HangAtPresentWhenAsked();
        return PresentSurface(m_backBuffer, nullptr, nullptr, m_context.Window(), m_fullscreen);
    }

    // Draws the source rectangle of a colour surface, rows turned over, into
    // the window (or, headless, the front buffer): one flipped copy where
    // nothing is scaled, resolved or looked up in the ramp, else resolved
    // into a texture first and drawn through the present program.
    bool PresentSurface(GlSurface* source, const HostRect* sourceRect, const HostRect* destRect, SDL_Window* window,
                        bool useRamp) {
        m_context.MakeCurrent();
        const HostRect a =
            sourceRect ? *sourceRect : HostRect{0, 0, int32_t(source->Width()), int32_t(source->Height())};
        const uint32_t width = uint32_t(a.right - a.left), height = uint32_t(a.bottom - a.top);
        // Also keeps an empty or reversed rectangle, for which the sizes above would be wrong,
        // from going any further.
        if (a.left < 0 || a.top < 0 || a.right <= a.left || a.bottom <= a.top) return false;

        int targetWidth = int(width), targetHeight = int(height);
        GLuint target = 0;
        if (window) {
            // The same context is made current in the other window; FinishPresent goes back to the
            // device's own.
            if (window != m_context.Window()) MakeWindowCurrent(window, m_context.Sdl());
            SDL_GL_GetDrawableSize(window, &targetWidth, &targetHeight);
        } else {
            // The front buffer takes the size of what is presented, so the headless picture is
            // never scaled unless destRect asks for it. This may bind other objects, so the target
            // is bound after it.
            SizeColourTarget(&m_frontTexture, m_frontFramebuffer, &m_frontWidth, &m_frontHeight, width, height);
            target = m_frontFramebuffer;
            targetWidth = int(m_frontWidth);
            targetHeight = int(m_frontHeight);
        }
        const HostRect b = destRect ? *destRect : HostRect{0, 0, targetWidth, targetHeight};
        // Rectangles count rows from the top; the target's first row is the bottom.
        const GLint x = b.left, y = targetHeight - b.bottom, w = b.right - b.left, h = b.bottom - b.top;
        // The scissor test would also cut the blits below.
        glDisable(GL_SCISSOR_TEST);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target);
        GLint targetSamples = 0;
        glGetIntegerv(GL_SAMPLE_BUFFERS, &targetSamples);
        // The direct copy needs equal sizes, one sample on both sides and no ramp. Everything else
        // goes through the resolve texture.
        if (!useRamp && !source->Multisampled() && targetSamples == 0 && w == GLint(width) && h == GLint(height)) {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, m_copyFramebuffers[0]);
            source->Attach(GL_READ_FRAMEBUFFER);
            // The destination's y runs from top to bottom while the source's runs upwards, which
            // turns the rows over: source row 0 lands on the highest row of the target.
            glBlitFramebuffer(a.left, a.top, a.right, a.bottom, x, y + h, x + w, y, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            DetachCopyFramebuffers();
            if (window) KeepWindowPicture(x, y, w, h, width, height, targetSamples != 0);
            return FinishPresent(window);
        }

        // GL resolves samples only between rectangles of the same size. So the resolve is made one
        // to one here, and any scaling is left to the draw after it.
        SizeColourTarget(&m_resolveTexture, m_resolveFramebuffer, &m_resolveWidth, &m_resolveHeight, width, height);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, m_copyFramebuffers[0]);
        source->Attach(GL_READ_FRAMEBUFFER);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_resolveFramebuffer);
        glBlitFramebuffer(a.left, a.top, a.right, a.bottom, 0, 0, GLint(width), GLint(height), GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
        DetachCopyFramebuffers();
        glBindFramebuffer(GL_FRAMEBUFFER, target);
        // The triangle covers whatever the viewport is, so the viewport alone decides where the
        // picture goes.
        glViewport(x, y, w, h);
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_STENCIL_TEST);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_CULL_FACE);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glUseProgram(m_presentProgram);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, m_rampTexture);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, m_resolveTexture);
        // The sampler is shared with CopyBySampling, which may have left it linear, so both
        // filters are set each time.
        glBindSampler(0, m_copySampler);
        glSamplerParameteri(m_copySampler, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glSamplerParameteri(m_copySampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        // Without a sampler object the ramp texture's own nearest filters hold. The game's sampler
        // on this unit might be linear, which an integer texture can not be read with.
        glBindSampler(1, 0);
        glUniform1i(glGetUniformLocation(m_presentProgram, "frame"), 0);
        glUniform1i(glGetUniformLocation(m_presentProgram, "ramp"), 1);
        // In a window the renderer's brightness quad does the ramp's work.
        glUniform1i(glGetUniformLocation(m_presentProgram, "useRamp"), useRamp ? 1 : 0);
        glUniform4f(glGetUniformLocation(m_presentProgram, "destRect"), float(x), float(y), float(w), float(h));
        // The resolve texture holds nothing but the source rectangle, so here it starts at 0, 0.
        glUniform4f(glGetUniformLocation(m_presentProgram, "sourceRect"), 0.0f, 0.0f, float(width), float(height));
        glUniform2f(glGetUniformLocation(m_presentProgram, "frameSize"), float(m_resolveWidth), float(m_resolveHeight));
        glBindVertexArray(m_emptyVertexArray);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glBindVertexArray(0);
        glBindSampler(0, 0);
        glUseProgram(0);
        if (window) KeepWindowPicture(x, y, w, h, width, height, targetSamples != 0);
        return FinishPresent(window);
    }

    // In a window the picture shown lives only in the window's buffer, which
    // the swap gives away: while a screenshot is asked for, what was drawn
    // there is also kept in the front texture, at the source's size, as the
    // headless present keeps it.
    void KeepWindowPicture(GLint x, GLint y, GLint w, GLint h, uint32_t width, uint32_t height, bool multisampled) {
        const bool sameSize = w == GLint(width) && h == GLint(height);
        // GL can not scale while it resolves samples, so a multisampled window is kept only when
        // the sizes match. Without a screenshot path the extra copy is skipped.
        if (!HOST_GetScreenshotPath() || (multisampled && !sameSize)) return;
        SizeColourTarget(&m_frontTexture, m_frontFramebuffer, &m_frontWidth, &m_frontHeight, width, height);
        // 0 is the window's framebuffer. This must run before the swap, after which its contents
        // are undefined. The rows stay bottom first, as ReadFrontBuffer expects them.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_frontFramebuffer);
        glBlitFramebuffer(x, y, x + w, y + h, 0, 0, GLint(width), GLint(height), GL_COLOR_BUFFER_BIT,
                          sameSize ? GL_NEAREST : GL_LINEAR);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

    // Shows what a present drew: the window swapped, or the headless front
    // buffer flushed.
    bool FinishPresent(SDL_Window* window) {
        if (window) {
            // Swaps the window that was drawn to; only then may the context go back to the
            // device's own window.
            SDL_GL_SwapWindow(window);
            if (window != m_context.Window()) m_context.MakeCurrent();
        } else {
            glFlush();
        }
        // The present changed programs, samplers, tests and bindings without noting them, so the
        // next draw sets all its state anew.
        ForgetApplied();
        return glGetError() == GL_NO_ERROR;
    }

    bool ReadFrontBuffer(uint32_t* texels, uint32_t width, uint32_t height) override {
        // Fails until something was kept in the front texture, and when the caller's size is not
        // exactly that of the last picture.
        if (!m_frontTexture || width != m_frontWidth || height != m_frontHeight) return false;
        m_context.MakeCurrent();
        glBindFramebuffer(GL_READ_FRAMEBUFFER, m_frontFramebuffer);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        std::vector<uint32_t> rows(size_t(width) * height);
        glReadPixels(0, 0, GLsizei(width), GLsizei(height), GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, rows.data());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        // The read framebuffer was changed, so the next draw has to bind its own again.
        m_applied.framebuffer = kUnknown;
        // The front buffer's first row is the bottom of the picture.
        for (uint32_t y = 0; y < height; ++y)
            memcpy(texels + size_t(y) * width, rows.data() + size_t(height - 1 - y) * width, size_t(width) * 4);
        return glGetError() == GL_NO_ERROR;
    }

    void Release() override {
        m_context.MakeCurrent();
        // Cleared first, so that the objects released below do not call back into the device. The
        // declarations released further down would otherwise take themselves out of lists that are
        // being walked.
        s_device = nullptr;
        s_lockBuffers.Clear();
        m_swapChain->Destroy();
        m_backBuffer->Free();
        m_backDepth->Free();
        m_userBuffer->Release();
        for (GlDeclaration* declaration : m_declarations) {
            // Declarations made by the game may outlive the device, but their vertex arrays belong
            // to this context. Setting the name to 0 keeps it from being used later.
            if (declaration->vertexArray) glDeleteVertexArrays(1, &declaration->vertexArray);
            declaration->vertexArray = 0;
        }
        // The declarations made by SetFVF belong to the device; the game never saw them. Those in
        // m_declarations alone are the game's to release.
        for (const auto& entry : m_fvfDeclarations) entry.second->Release();
        for (const Framebuffer& f : m_framebuffers) glDeleteFramebuffers(1, &f.name);
        // The cached shaders and programs go here, not with the GlShader objects, which only hold
        // keys.
        for (const auto& entry : m_programs) glDeleteProgram(entry.second.program);
        for (const auto& entry : m_vertexShaders) glDeleteShader(entry.second);
        for (const PixelShader& entry : m_pixelShaders) glDeleteShader(entry.shader);
        for (const auto& entry : m_pixelPrograms) glDeleteShader(entry.second);
        glDeleteFramebuffers(1, &m_resolveFramebuffer);
        glDeleteTextures(1, &m_resolveTexture);
        glDeleteFramebuffers(1, &m_frontFramebuffer);
        glDeleteTextures(1, &m_frontTexture);
        glDeleteFramebuffers(2, m_copyFramebuffers);
        glDeleteTextures(1, &m_rampTexture);
        glDeleteTextures(1, &m_whiteTexture);
        glDeleteProgram(m_presentProgram);
        glDeleteProgram(m_copyProgram);
        glDeleteSamplers(1, &m_copySampler);
        glDeleteSamplers(HOST_MAX_SAMPLERS, m_samplers);
        glDeleteVertexArrays(1, &m_emptyVertexArray);
        // Last of all, since each delete above needs the context current.
        m_context.Destroy();
        delete this;
    }

    // --- Objects going away ---------------------------------------------------------

    // Most surfaces released (texture levels streamed out) were never drawn
    // into: the framebuffer bound stays as it is for them.
    void Forget(GlSurface* surface) {
        bool changed = false;
        // A removed entry is replaced by the last one, so i stays where it is and the moved entry
        // is looked at next.
        for (size_t i = 0; i < m_framebuffers.size();) {
            if (m_framebuffers[i].colour == surface || m_framebuffers[i].depth == surface) {
                // Only called when there is something to delete, since most releases find no
                // framebuffer.
                m_context.MakeCurrent();
                glDeleteFramebuffers(1, &m_framebuffers[i].name);
                m_framebuffers[i] = m_framebuffers.back();
                m_framebuffers.pop_back();
                changed = true;
            } else {
                ++i;
            }
        }
        if (m_state.renderTarget == surface) {
            // Drawing falls back to the back buffer. When the back buffer itself goes there is no
            // target left, and ApplyFramebuffer refuses draws and clears.
            m_state.renderTarget = m_backBuffer != surface ? m_backBuffer : nullptr;
            changed = true;
        }
        if (m_state.depthStencil == surface) {
            m_state.depthStencil = nullptr;
            changed = true;
        }
        if (!changed) return;
        m_dirty |= DIRTY_FRAMEBUFFER;
        // GL may give the deleted framebuffer's name to the next one made, so the name in the
        // record can not be compared any more.
        m_applied.framebuffer = kUnknown;
    }
    void Forget(GlTexture* texture) {
        for (uint32_t i = 0; i < HOST_MAX_SAMPLERS; ++i) {
            // With null, as passed after a lock or an upload, no sampler matches and only the
            // record of the units is dropped below.
            if (texture && m_state.textures[i] == texture) m_state.textures[i] = nullptr;
        }
        ForgetTextureUnits();
    }
    void Forget(GlBuffer* buffer) {
        if (m_state.stream == buffer) m_state.stream = nullptr;
        if (m_state.indices == buffer) m_state.indices = nullptr;
        // A buffer name may come back for another buffer.
        for (GlDeclaration* declaration : m_declarations) {
            // Without this, a new buffer with the same name, offset and stride would look as if
            // its pointers were set, while the vertex array still refers to the deleted one.
            if (declaration->arrayBuffer == buffer->Name()) declaration->arrayBuffer = 0;
            if (declaration->elementBuffer == buffer->Name()) declaration->elementBuffer = 0;
        }
    }
    void Forget(GlShader* shader) {
        // Goes through the setter, so the program is marked and the next draw chooses another.
        if (m_state.vertexShader == shader) SetVertexShader(nullptr);
        if (m_state.pixelShader == shader) SetPixelShader(nullptr);
    }
    void Forget(GlDeclaration* declaration) {
        if (m_state.declaration == declaration) SetVertexDeclaration(nullptr);
        m_context.MakeCurrent();
        if (declaration->vertexArray) {
            glDeleteVertexArrays(1, &declaration->vertexArray);
            // The name may be given out again, and a record that still matched would keep the new
            // vertex array from being bound.
            if (m_applied.vertexArray == declaration->vertexArray) m_applied.vertexArray = kUnknown;
        }
        m_declarations.erase(std::remove(m_declarations.begin(), m_declarations.end(), declaration),
                             m_declarations.end());
    }

private:
    static constexpr uint32_t kConstantRegisters = 256;
    static constexpr uint32_t kUserBufferBytes = 256 * 1024;
    // The same bits as ForgetApplied leaves in the names, so comparing with it works after a
    // memset.
    static constexpr GLuint kUnknown = 0xFFFFFFFFu;

    // What the game asked for.
    struct State {
        uint32_t render[HOST_RS_COUNT];
        uint32_t stage[HOST_MAX_STAGES][HOST_TSS_COUNT];
        uint32_t sampler[HOST_MAX_SAMPLERS][HOST_SAMP_COUNT];
        GlTexture* textures[HOST_MAX_SAMPLERS];
        GlShader* vertexShader;
        GlShader* pixelShader;
        GlDeclaration* declaration;
        GlBuffer* stream;
        uint32_t streamOffset, streamStride;
        GlBuffer* indices;
        GlSurface* renderTarget;
        GlSurface* depthStencil;
        HostViewport viewport;
        float clipPlane[4];
    };

    // What GL holds; kUnknown (all bits set) where it is not known.
    struct Applied {
        GLuint framebuffer;
        GLint viewport[4];
        // With all bits set a float is not a number and differs from every value, so the first
        // comparison after ForgetApplied always leads to a GL call.
        float depthRange[2];
        uint32_t blend, blendSource, blendDest, blendEquation, blendColour;
        uint32_t depthTest, depthWrite, depthFunc;
        uint32_t stencilTest, stencilFunc, stencilRef, stencilMask, stencilOps[3], stencilWriteMask;
        uint32_t cull, frontFace, colourMask, offset, clipDistance, fillMode;
        float offsetFactor, offsetUnits;
        GLuint program, vertexArray;
        GLuint textures[HOST_MAX_SAMPLERS];
        uint32_t activeUnit;
        GLuint samplerBinding[HOST_MAX_SAMPLERS];
        // In the order of kNames in ApplyTextures: two filters, three address modes and the
        // anisotropy.
        GLint samplerParameters[HOST_MAX_SAMPLERS][6];
    };

    // Cached by its pair of surfaces, so going back to an earlier pair needs no new attachments.
    struct Framebuffer {
        GlSurface* colour;
        GlSurface* depth;
        GLuint name;
    };
    struct PixelShader {
        // The hash is compared first and the key decides, so two keys with the same hash can not
        // be mixed up.
        GlPixelKey key;
        uint64_t hash;
        GLuint shader;
    };

    void SetDefaultState(bool autoDepth) {
        // States not named below start at 0, which means off for the switches, and no texture,
        // shader, declaration or buffer is bound.
        memset(&m_state, 0, sizeof m_state);
        uint32_t* r = m_state.render;
        r[HOST_RS_ZENABLE] = autoDepth ? 1 : 0;
        r[HOST_RS_ZWRITEENABLE] = 1;
        r[HOST_RS_ZFUNC] = HOST_CMP_LESSEQUAL;
        r[HOST_RS_ALPHAFUNC] = HOST_CMP_ALWAYS;
        r[HOST_RS_SRCBLEND] = HOST_BLEND_ONE;
        r[HOST_RS_DESTBLEND] = HOST_BLEND_ZERO;
        r[HOST_RS_BLENDOP] = HOST_BLENDOP_ADD;
        r[HOST_RS_CULLMODE] = HOST_CULL_CCW;
        // ApplyRaster draws lines for 2 and filled triangles for every other value.
        r[HOST_RS_FILLMODE] = 3;
        r[HOST_RS_FOGEND] = 0x3F800000;  // 1.0
        r[HOST_RS_COLORWRITEENABLE] = 0xF;
        r[HOST_RS_STENCILFUNC] = HOST_CMP_ALWAYS;
        r[HOST_RS_STENCILFAIL] = r[HOST_RS_STENCILZFAIL] = r[HOST_RS_STENCILPASS] = HOST_STENCILOP_KEEP;
        r[HOST_RS_STENCILMASK] = r[HOST_RS_STENCILWRITEMASK] = 0xFFFFFFFF;
        r[HOST_RS_TEXTUREFACTOR] = r[HOST_RS_BLENDFACTOR] = 0xFFFFFFFF;
        r[HOST_RS_LIGHTING] = 1;
        for (uint32_t stage = 0; stage < HOST_MAX_STAGES; ++stage) {
            uint32_t* s = m_state.stage[stage];
            // The first stage multiplies the texture with the current colour and the others are
            // off; CurrentPixelKey stops at the first stage that is off.
            s[HOST_TSS_COLOROP] = stage == 0 ? HOST_TOP_MODULATE : HOST_TOP_DISABLE;
            s[HOST_TSS_ALPHAOP] = stage == 0 ? HOST_TOP_SELECTARG1 : HOST_TOP_DISABLE;
            s[HOST_TSS_COLORARG1] = s[HOST_TSS_ALPHAARG1] = HOST_TA_TEXTURE;
            s[HOST_TSS_COLORARG2] = s[HOST_TSS_ALPHAARG2] = HOST_TA_CURRENT;
            s[HOST_TSS_COLORARG0] = s[HOST_TSS_ALPHAARG0] = s[HOST_TSS_RESULTARG] = HOST_TA_CURRENT;
            // Each stage starts with the texture coordinate set of its own number.
            s[HOST_TSS_TEXCOORDINDEX] = stage;
        }
        for (uint32_t sampler = 0; sampler < HOST_MAX_SAMPLERS; ++sampler) {
            uint32_t* s = m_state.sampler[sampler];
            s[HOST_SAMP_ADDRESSU] = s[HOST_SAMP_ADDRESSV] = s[HOST_SAMP_ADDRESSW] = HOST_TADDRESS_WRAP;
            s[HOST_SAMP_MAGFILTER] = s[HOST_SAMP_MINFILTER] = HOST_TEXF_POINT;
            s[HOST_SAMP_MIPFILTER] = HOST_TEXF_NONE;
            s[HOST_SAMP_MAXANISOTROPY] = 1;
        }
        m_state.renderTarget = m_backBuffer;
        // Without automatic depth the game has to set a depth surface itself before depth tests
        // have an effect.
        m_state.depthStencil = autoDepth ? m_backDepth : nullptr;
        m_state.viewport = HostViewport{0, 0, m_width, m_height, 0.0f, 1.0f};
        m_dirty = DIRTY_ALL;
        // Bits beyond the number of samplers do no harm: ApplyTextures masks them off.
        m_samplersDirty = m_texturesDirty = 0xFFFF;
    }

    // After the device's own work GL's bindings are no longer the game's.
    void ForgetApplied() {
        memset(&m_applied, 0xFF, sizeof m_applied);
        m_dirty = DIRTY_ALL;
        m_samplersDirty = m_texturesDirty = 0xFFFF;
    }
    void ForgetTextureUnits() {
        for (uint32_t unit = 0; unit < HOST_MAX_SAMPLERS; ++unit) m_applied.textures[unit] = kUnknown;
        // The active unit may have been changed as well, so the next binding selects its unit
        // first.
        m_applied.activeUnit = kUnknown;
        m_texturesDirty = 0xFFFF;
    }

    void DetachCopyFramebuffers() {
        for (const GLenum target : {GL_READ_FRAMEBUFFER, GL_DRAW_FRAMEBUFFER}) {
            glBindFramebuffer(target, m_copyFramebuffers[target == GL_READ_FRAMEBUFFER ? 0 : 1]);
            // Attaching renderbuffer 0 removes whatever is at the point, a texture level included,
            // so one call does for both kinds of surface.
            glFramebufferRenderbuffer(target, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
            glFramebufferRenderbuffer(target, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
            // Depth without stencil is attached at this point alone; clearing both points leaves
            // nothing behind in either case.
            glFramebufferRenderbuffer(target, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        m_applied.framebuffer = kUnknown;
    }

    // --- Resolving the state at a draw ----------------------------------------------

    // Everything a draw reading vertices [first, first + count) of stream 0
    // (those of them its indices name, when it has indices) needs; false
    // when the draw cannot happen.
    bool Prepare(uint32_t first, uint32_t count, const HostIndexedVertices* indexed = nullptr) {
        m_context.MakeCurrent();
        // Comes before m_dirty is read, because binding the framebuffer takes its own bit out.
        if (!m_state.declaration || !ApplyFramebuffer()) return false;
        // A copy, since ApplyRaster and the colour mask change the bits while the groups are being
        // worked through.
        const uint32_t dirty = m_dirty;
        if (dirty & DIRTY_VIEWPORT) ApplyViewport();
        if (dirty & DIRTY_BLEND) ApplyBlend();
        if (dirty & DIRTY_DEPTH) ApplyDepth();
        if (dirty & DIRTY_STENCIL) ApplyStencil();
        if (dirty & DIRTY_RASTER) ApplyRaster();
        if (dirty & (DIRTY_VERTEX_PROGRAM | DIRTY_PIXEL_PROGRAM)) {
            // Returns with the bits still set, so the next draw tries for a program again.
            if (!ChooseProgram()) return false;
        }
        // Cleared before the guard is asked: the groups have reached GL by now, and a refused draw
        // does not undo them.
        m_dirty = 0;
        if (!m_program || !Drawable(first, count, indexed)) return false;
        ApplyProgram();
        ApplyTextures();
        ApplyVertexInput();
        const uint32_t stride = m_state.streamStride;
        // Last before the draw, with the range in bytes: 4 vertices from the 10th on with stride
        // 32 and no stream offset are bytes 320 to 448. Fresh storage for the buffer keeps its
        // name, so the pointers just set stay good.
        m_state.stream->Sync(m_state.streamOffset + first * stride, m_state.streamOffset + (first + count) * stride);
        return true;
    }

    // The guard on what the draw hands the rasteriser: the position
    // transform of the vertex program and the positions of the vertices it
    // reads, those [first, first + count) or those its indices name.
    bool Drawable(uint32_t first, uint32_t count, const HostIndexedVertices* indexed) {
        // Without a vertex shader positions are not transformed by constants, so -1 skips the test
        // of the matrix.
        const int32_t transform =
            m_state.vertexShader ? HOST_PositionTransformRegister(m_state.vertexShader->key.program) : -1;
        // Four floats make a register, so register 40 starts at float 160.
        if (transform >= 0 && !HOST_IsDrawableTransform(m_constants + 4 * transform)) {
            m_drawGuard.Refused(HOST_DRAW_BAD_TRANSFORM);
            return false;
        }
        const GlBuffer* stream = m_state.stream;
        const uint32_t offset = m_state.streamOffset, length = stream->GetLength();
        // A stream that starts at or past the end has no vertices to look at, and the subtraction
        // below could wrap.
        if (offset >= length) return true;
        // The copy in memory is read, never GL's storage, so the check needs no wait for the
        // graphics processor.
        const uint8_t* bytes = stream->Bytes() + offset;
        const HostPositionElement& position = m_state.declaration->position;
        const bool drawable =
            indexed ? HOST_AreDrawableIndexedPositions(bytes, length - offset, m_state.streamStride, position, *indexed)
                    : HOST_AreDrawablePositions(bytes, length - offset, m_state.streamStride, position, first, count);
        if (!drawable) m_drawGuard.Refused(HOST_DRAW_BAD_POSITION);
        return drawable;
    }

    bool ApplyFramebuffer() {
        GlSurface* colour = m_state.renderTarget;
        if (!colour) return false;
        GlSurface* depth = m_state.depthStencil;
        GLuint name = 0;
        // The pair is only looked up when a target changed or the binding was lost; otherwise the
        // last framebuffer is still the right one.
        if (m_dirty & DIRTY_FRAMEBUFFER || m_applied.framebuffer == kUnknown) {
            for (const Framebuffer& f : m_framebuffers)
                if (f.colour == colour && f.depth == depth) name = f.name;
            if (!name) {
                glGenFramebuffers(1, &name);
                glBindFramebuffer(GL_FRAMEBUFFER, name);
                colour->Attach(GL_FRAMEBUFFER);
                if (depth) depth->Attach(GL_FRAMEBUFFER);
                m_framebuffers.push_back(Framebuffer{colour, depth, name});
                // Building it bound it already, so the test below has nothing more to do.
                m_applied.framebuffer = name;
            }
            m_currentFramebuffer = name;
            m_dirty &= ~DIRTY_FRAMEBUFFER;
        }
        // Catches a binding changed by the device's own work while the game's targets stayed the
        // same.
        if (m_applied.framebuffer != m_currentFramebuffer) {
            glBindFramebuffer(GL_FRAMEBUFFER, m_currentFramebuffer);
            m_applied.framebuffer = m_currentFramebuffer;
        }
        return true;
    }

    void ApplyViewport() {
        const HostViewport& v = m_state.viewport;
        const GLint want[4] = {GLint(v.x), GLint(v.y), GLint(v.width), GLint(v.height)};
        // Each part is compared by itself, since games change the depth range without moving the
        // viewport and the other way round.
        if (memcmp(want, m_applied.viewport, sizeof want) != 0) {
            glViewport(want[0], want[1], want[2], want[3]);
            memcpy(m_applied.viewport, want, sizeof want);
        }
        if (m_applied.depthRange[0] != v.minZ || m_applied.depthRange[1] != v.maxZ) {
            glDepthRange(v.minZ, v.maxZ);
            m_applied.depthRange[0] = v.minZ;
            m_applied.depthRange[1] = v.maxZ;
        }
    }

    // The applied values are 0, 1 or unknown, so on has to be exactly 0 or 1 for the comparison to
    // hold.
    static void Enable(GLenum capability, uint32_t on, uint32_t* applied) {
        if (*applied == on) return;
        if (on)
            glEnable(capability);
        else
            glDisable(capability);
        *applied = on;
    }

    void ApplyBlend() {
        const uint32_t* r = m_state.render;
        Enable(GL_BLEND, r[HOST_RS_ALPHABLENDENABLE] ? 1 : 0, &m_applied.blend);
        // The factors do not matter while blending is off. Switching it on marks the group again,
        // so changes made in between are not lost.
        if (!r[HOST_RS_ALPHABLENDENABLE]) return;
        const uint32_t source = GlBlendFactor(r[HOST_RS_SRCBLEND]), dest = GlBlendFactor(r[HOST_RS_DESTBLEND]);
        if (source != m_applied.blendSource || dest != m_applied.blendDest) {
            glBlendFunc(source, dest);
            m_applied.blendSource = source;
            m_applied.blendDest = dest;
        }
        const uint32_t equation = GlBlendEquation(r[HOST_RS_BLENDOP]);
        if (equation != m_applied.blendEquation) {
            glBlendEquation(equation);
            m_applied.blendEquation = equation;
        }
        if (r[HOST_RS_BLENDFACTOR] != m_applied.blendColour) {
            float c[4];
            UnpackColour(r[HOST_RS_BLENDFACTOR], c);
            glBlendColor(c[0], c[1], c[2], c[3]);
            m_applied.blendColour = r[HOST_RS_BLENDFACTOR];
        }
    }

    void ApplyDepth() {
        const uint32_t* r = m_state.render;
        // The game may leave the test enabled while no depth surface is bound; it has to be off
        // then.
        const uint32_t test = r[HOST_RS_ZENABLE] && m_state.depthStencil ? 1 : 0;
        Enable(GL_DEPTH_TEST, test, &m_applied.depthTest);
        // GL does not write depth either while the test is off, so the mask and the function can
        // wait.
        if (!test) return;
        const uint32_t write = r[HOST_RS_ZWRITEENABLE] ? 1 : 0;
        if (write != m_applied.depthWrite) {
            glDepthMask(write ? GL_TRUE : GL_FALSE);
            m_applied.depthWrite = write;
        }
        const uint32_t func = GlCompare(r[HOST_RS_ZFUNC]);
        if (func != m_applied.depthFunc) {
            glDepthFunc(func);
            m_applied.depthFunc = func;
        }
    }

    void ApplyStencil() {
        const uint32_t* r = m_state.render;
        // Needs a surface with stencil bits, so a depth-only format switches the test off even
        // when the game enabled it.
        const uint32_t test = r[HOST_RS_STENCILENABLE] && m_state.depthStencil && m_state.depthStencil->HasStencil();
        Enable(GL_STENCIL_TEST, test, &m_applied.stencilTest);
        if (!test) return;
        const uint32_t func = GlCompare(r[HOST_RS_STENCILFUNC]);
        // GL takes the function, the reference and the mask in one call, so a change of any one
        // sends all three.
        if (func != m_applied.stencilFunc || r[HOST_RS_STENCILREF] != m_applied.stencilRef ||
            r[HOST_RS_STENCILMASK] != m_applied.stencilMask) {
            glStencilFunc(func, GLint(r[HOST_RS_STENCILREF]), r[HOST_RS_STENCILMASK]);
            m_applied.stencilFunc = func;
            m_applied.stencilRef = r[HOST_RS_STENCILREF];
            m_applied.stencilMask = r[HOST_RS_STENCILMASK];
        }
        // In the order glStencilOp takes them: stencil fails, depth fails, both pass.
        const uint32_t ops[3] = {GlStencilOp(r[HOST_RS_STENCILFAIL]), GlStencilOp(r[HOST_RS_STENCILZFAIL]),
                                 GlStencilOp(r[HOST_RS_STENCILPASS])};
        if (memcmp(ops, m_applied.stencilOps, sizeof ops) != 0) {
            glStencilOp(ops[0], ops[1], ops[2]);
            memcpy(m_applied.stencilOps, ops, sizeof ops);
        }
        if (r[HOST_RS_STENCILWRITEMASK] != m_applied.stencilWriteMask) {
            glStencilMask(r[HOST_RS_STENCILWRITEMASK]);
            m_applied.stencilWriteMask = r[HOST_RS_STENCILWRITEMASK];
        }
    }

    void SetColourMask(uint32_t mask) {
        if (mask == m_applied.colourMask) return;
        // Bit 0 is red, bit 1 green, bit 2 blue and bit 3 alpha, so 0x7 writes colour and leaves
        // alpha alone.
        glColorMask(mask & 1 ? GL_TRUE : GL_FALSE, mask & 2 ? GL_TRUE : GL_FALSE, mask & 4 ? GL_TRUE : GL_FALSE,
                    mask & 8 ? GL_TRUE : GL_FALSE);
        m_applied.colourMask = mask;
        // For Clear, which changes the mask behind the game's state: the next draw then has to
        // compare it again.
        m_dirty |= DIRTY_RASTER;
    }

    void ApplyRaster() {
        const uint32_t* r = m_state.render;
        const uint32_t cull = r[HOST_RS_CULLMODE];
        // Any other cull mode draws both sides, and the front face then does not matter.
        Enable(GL_CULL_FACE, cull == HOST_CULL_CW || cull == HOST_CULL_CCW, &m_applied.cull);
        if (cull == HOST_CULL_CW || cull == HOST_CULL_CCW) {
            // The back faces are the ones culled. Rows run top down, so a
            // triangle clockwise on the screen is counter-clockwise in GL's
            // window coordinates.
            const uint32_t front = cull == HOST_CULL_CW ? GL_CW : GL_CCW;
            if (front != m_applied.frontFace) {
                glFrontFace(front);
                m_applied.frontFace = front;
            }
        }
        // Only the lowest bit counts, for the one plane there is.
        Enable(GL_CLIP_DISTANCE0, r[HOST_RS_CLIPPLANEENABLE] & 1, &m_applied.clipDistance);
        const uint32_t fill = r[HOST_RS_FILLMODE] == 2 ? GL_LINE : GL_FILL;
        if (fill != m_applied.fillMode) {
            glPolygonMode(GL_FRONT_AND_BACK, fill);
            m_applied.fillMode = fill;
        }
        const uint32_t mask = r[HOST_RS_COLORWRITEENABLE] & 0xF;
        if (mask != m_applied.colourMask) {
            SetColourMask(mask);
            // SetColourMask marked the group for the sake of Clear, but here the mask is the
            // game's own.
            m_dirty &= ~DIRTY_RASTER;
        }
        const float slope = FloatBits(r[HOST_RS_SLOPESCALEDEPTHBIAS]);
        // The bias counts in the whole depth range; GL's units are steps of a
        // 24-bit depth buffer.
        const float units = FloatBits(r[HOST_RS_DEPTHBIAS]) * 16777216.0f;
        // A bias of 0.00001 comes to about 168 units. With both values at zero the offset is
        // switched off altogether.
        Enable(GL_POLYGON_OFFSET_FILL, slope != 0.0f || units != 0.0f, &m_applied.offset);
        if (slope != m_applied.offsetFactor || units != m_applied.offsetUnits) {
            glPolygonOffset(slope, units);
            m_applied.offsetFactor = slope;
            m_applied.offsetUnits = units;
        }
    }

    GLuint VertexShaderObject(const GlVertexKey& key) {
        // The program number is in the high half and the features in the low one, so different
        // keys never share an id.
        const uint64_t id = uint64_t(key.program) << 32 | key.features;
        const auto found = m_vertexShaders.find(id);
        if (found != m_vertexShaders.end()) return found->second;
        const GLuint shader = CompileShader(GL_VERTEX_SHADER, GLPROG_VertexSource(key, m_remapDepth).c_str());
        // A failure is not remembered, so the same key is compiled, and reported, again when it is
        // next asked for.
        if (shader) m_vertexShaders.emplace(id, shader);
        return shader;
    }

    GLuint PixelShaderObject(const GlPixelKey& key) {
        // The hash spares comparing whole keys along the list, which holds a shader for each
        // combination of states seen so far.
        const uint64_t hash = GLPROG_HashPixelKey(key);
        for (const PixelShader& entry : m_pixelShaders)
            if (entry.hash == hash && entry.key == key) return entry.shader;
        const GLuint shader = CompileShader(GL_FRAGMENT_SHADER, GLPROG_PixelSource(key).c_str());
        if (shader) m_pixelShaders.push_back(PixelShader{key, hash, shader});
        return shader;
    }

    GLuint PixelProgramObject(uint32_t program) {
        const auto found = m_pixelPrograms.find(program);
        if (found != m_pixelPrograms.end()) return found->second;
        const std::string source = GLPROG_PixelProgramSource(program);
        // An empty source is how an unknown program number shows; it gives 0 without troubling the
        // compiler.
        const GLuint shader = source.empty() ? 0 : CompileShader(GL_FRAGMENT_SHADER, source.c_str());
        if (shader) m_pixelPrograms.emplace(program, shader);
        return shader;
    }

    GlPixelKey CurrentPixelKey() const {
        // Cleared first, so stages that are not used are equal in every key and do not lead to
        // needless shaders.
        GlPixelKey key{};
        for (uint32_t i = 0; i < HOST_MAX_STAGES; ++i) {
            const uint32_t* s = m_state.stage[i];
            // A stage that is off ends the chain, whatever the stages after it say.
            if (s[HOST_TSS_COLOROP] == HOST_TOP_DISABLE) break;
            GlStageKey& stage = key.stages[i];
            stage.colourOp = uint8_t(s[HOST_TSS_COLOROP]);
            stage.alphaOp = uint8_t(s[HOST_TSS_ALPHAOP]);
            stage.colourArg[0] = uint8_t(s[HOST_TSS_COLORARG0] & 0x3F);
            stage.colourArg[1] = uint8_t(s[HOST_TSS_COLORARG1] & 0x3F);
            stage.colourArg[2] = uint8_t(s[HOST_TSS_COLORARG2] & 0x3F);
            stage.alphaArg[0] = uint8_t(s[HOST_TSS_ALPHAARG0] & 0x3F);
            stage.alphaArg[1] = uint8_t(s[HOST_TSS_ALPHAARG1] & 0x3F);
            stage.alphaArg[2] = uint8_t(s[HOST_TSS_ALPHAARG2] & 0x3F);
            stage.toTemp = (s[HOST_TSS_RESULTARG] & HOST_TA_SELECTMASK) == HOST_TA_TEMP;
            const uint32_t set = s[HOST_TSS_TEXCOORDINDEX];
            // Numbers beyond the sets there are all become one value, which also keeps them within
            // a byte.
            stage.texcoord = uint8_t(set < HOST_MAX_TEXCOORD_SETS ? set : HOST_MAX_TEXCOORD_SETS);
        }
        const uint32_t* r = m_state.render;
        // A test that always passes is the same as none, so both cases share a shader.
        if (r[HOST_RS_ALPHATESTENABLE] && r[HOST_RS_ALPHAFUNC] != HOST_CMP_ALWAYS)
            key.alphaFunc = uint8_t(r[HOST_RS_ALPHAFUNC]);
        key.fog = r[HOST_RS_FOGENABLE] ? 1 : 0;
        key.projected = (m_state.stage[0][HOST_TSS_TEXTURETRANSFORMFLAGS] & HOST_TTFF_PROJECTED) ? 1 : 0;
        return key;
    }

    bool ChooseProgram() {
        // Each half is chosen only when marked; the other keeps the shader of the last draw.
        if (m_dirty & DIRTY_PIXEL_PROGRAM)
            m_pixelShader = m_state.pixelShader ? PixelProgramObject(m_state.pixelShader->pixelProgram)
                                                : PixelShaderObject(CurrentPixelKey());
        if (m_dirty & DIRTY_VERTEX_PROGRAM) {
            // Without a vertex shader the positions are passed through, or taken as pixels when
            // the declaration says so.
            GlVertexKey key{GLPROG_VERTEX_PASS, 0};
            if (m_state.vertexShader)
                key = m_state.vertexShader->key;
            else if (m_state.declaration->pixelPositions)
                key.program = GLPROG_VERTEX_PIXELS;
            m_vertexShader = VertexShaderObject(key);
        }
        // GL names of the two shaders in one number. The device keeps the shaders until its end,
        // so a name can not come to mean another shader.
        const uint64_t id = uint64_t(m_vertexShader) << 32 | m_pixelShader;
        auto found = m_programs.find(id);
        if (found == m_programs.end()) {
            // A shader that failed to compile is 0 and fails here too, so the draw is refused.
            const GLuint program = LinkShaders(m_vertexShader, m_pixelShader);
            if (!program) {
                m_program = nullptr;
                return false;
            }
            // The uniforms are looked up once for each program. The versions start with all bits
            // set, which no counter has reached, so the first use uploads everything.
            GlProgram entry{program,
                            glGetUniformLocation(program, kGlProgramConstants),
                            glGetUniformLocation(program, kGlProgramViewport),
                            glGetUniformLocation(program, kGlProgramFog),
                            glGetUniformLocation(program, kGlProgramFogColour),
                            glGetUniformLocation(program, kGlProgramFactor),
                            glGetUniformLocation(program, kGlProgramAlphaRef),
                            glGetUniformLocation(program, kGlProgramClipPlane),
                            ~0ull,
                            ~0ull};
            // glUniform1i writes to the program in use, so it has to be bound before its samplers
            // are set.
            glUseProgram(program);
            m_applied.program = program;
            char name[16];
            for (uint32_t stage = 0; stage < HOST_MAX_STAGES; ++stage) {
                snprintf(name, sizeof name, "uStage%u", stage);
                const GLint location = glGetUniformLocation(program, name);
                // Stage n samples from texture unit n, for good. Stages the shader does not read
                // have no uniform and are skipped.
                if (location >= 0) glUniform1i(location, GLint(stage));
            }
            found = m_programs.emplace(id, entry).first;
        }
        // The map's elements do not move when it grows, so the pointer stays good while more
        // programs are added.
        m_program = &found->second;
        return true;
    }

    void ApplyProgram() {
        GlProgram& p = *m_program;
        if (m_applied.program != p.program) {
            glUseProgram(p.program);
            m_applied.program = p.program;
        }
        if (p.constantsVersion != m_constantsVersion) {
            // Sends the registers from 0 to the highest one set so far in one call.
            if (p.constants >= 0 && m_constantsUsed) glUniform4fv(p.constants, GLsizei(m_constantsUsed), m_constants);
            // Noted even when the program has no constants, so the comparison above ends early
            // next time.
            p.constantsVersion = m_constantsVersion;
        }
        // One version stands for viewport, fog, colours, alpha reference and clip plane; a change
        // of any sends all of those the program has.
        if (p.fixedVersion != m_fixedVersion) {
            const uint32_t* r = m_state.render;
            const HostViewport& v = m_state.viewport;
            if (p.viewport >= 0)
                glUniform4f(p.viewport, float(v.x), float(v.y), float(std::max(v.width, 1u)),
                            float(std::max(v.height, 1u)));
            if (p.fog >= 0) glUniform4f(p.fog, FloatBits(r[HOST_RS_FOGSTART]), FloatBits(r[HOST_RS_FOGEND]), 0, 0);
            float c[4];
            if (p.fogColour >= 0) {
                UnpackColour(r[HOST_RS_FOGCOLOR], c);
                glUniform4fv(p.fogColour, 1, c);
            }
            if (p.factor >= 0) {
                UnpackColour(r[HOST_RS_TEXTUREFACTOR], c);
                glUniform4fv(p.factor, 1, c);
            }
            // Only the low byte counts, and it is passed as a number from 0 to 255, not from 0 to
            // 1.
            if (p.alphaRef >= 0) glUniform1f(p.alphaRef, float(r[HOST_RS_ALPHAREF] & 0xFF));
            // A disabled plane keeps everything even where the driver still
            // clips by the distance.
            static const float kNoPlane[4] = {0, 0, 0, 0};
            const bool clipping = r[HOST_RS_CLIPPLANEENABLE] & 1;
            if (p.clipPlane >= 0) glUniform4fv(p.clipPlane, 1, clipping ? m_state.clipPlane : kNoPlane);
            p.fixedVersion = m_fixedVersion;
        }
    }

    void ApplyTextures() {
        // A change of either kind leads to the same visit, because the texture, the sampler object
        // and its settings are compared together.
        const uint32_t units = (m_texturesDirty | m_samplersDirty) & ((1u << HOST_MAX_SAMPLERS) - 1);
        if (!units) return;
        for (uint32_t unit = 0; unit < HOST_MAX_SAMPLERS; ++unit) {
            if (!(units & (1u << unit))) continue;
            const GLuint name = m_state.textures[unit] ? m_state.textures[unit]->Name() : m_whiteTexture;
            if (m_applied.textures[unit] != name) {
                // Binding works on the active unit, so the switch is made only when a binding is
                // really needed.
                if (m_applied.activeUnit != unit) {
                    glActiveTexture(GL_TEXTURE0 + unit);
                    m_applied.activeUnit = unit;
                }
                glBindTexture(GL_TEXTURE_2D, name);
                m_applied.textures[unit] = name;
            }
            // The device's own copies and presents put other samplers on the first units; after
            // them the record is unknown and this puts the right one back.
            if (m_applied.samplerBinding[unit] != m_samplers[unit]) {
                glBindSampler(unit, m_samplers[unit]);
                m_applied.samplerBinding[unit] = m_samplers[unit];
            }
            const uint32_t* s = m_state.sampler[unit];
            const bool anisotropic =
                s[HOST_SAMP_MINFILTER] == HOST_TEXF_ANISOTROPIC || s[HOST_SAMP_MAGFILTER] == HOST_TEXF_ANISOTROPIC;
            // The strength lies between 1 and what the probe found: 16 asked of a driver that
            // offers 8 becomes 8. It stays 1 when neither filter is anisotropic.
            const GLint want[6] = {
                GlMinFilter(s[HOST_SAMP_MINFILTER], s[HOST_SAMP_MIPFILTER]),
                s[HOST_SAMP_MAGFILTER] == HOST_TEXF_POINT || s[HOST_SAMP_MAGFILTER] == HOST_TEXF_NONE ? GL_NEAREST
                                                                                                      : GL_LINEAR,
                GlAddress(s[HOST_SAMP_ADDRESSU]),
                GlAddress(s[HOST_SAMP_ADDRESSV]),
                GlAddress(s[HOST_SAMP_ADDRESSW]),
                anisotropic ? GLint(std::min(std::max(s[HOST_SAMP_MAXANISOTROPY], 1u),
                                             uint32_t(std::max(s_probe.maxAnisotropy, 1))))
                            : 1,
            };
            static const GLenum kNames[6] = {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER,
                                             GL_TEXTURE_WRAP_S,     GL_TEXTURE_WRAP_T,
                                             GL_TEXTURE_WRAP_R,     GL_TEXTURE_MAX_ANISOTROPY_EXT};
            for (int i = 0; i < 6; ++i) {
                if (m_applied.samplerParameters[unit][i] == want[i]) continue;
                // The last setting exists only with the extension. It is recorded without it as
                // well, so that it is not looked at again.
                if (i < 5 || m_anisotropy) glSamplerParameteri(m_samplers[unit], kNames[i], want[i]);
                m_applied.samplerParameters[unit][i] = want[i];
            }
        }
        m_texturesDirty &= ~units;
        m_samplersDirty &= ~units;
    }

    void ApplyVertexInput() {
        GlDeclaration* declaration = m_state.declaration;
        // Made here and not with the declaration, so a declaration that never draws costs no GL
        // object.
        if (!declaration->vertexArray) glGenVertexArrays(1, &declaration->vertexArray);
        // The vertex array has to be bound before anything below, since both the pointers and the
        // index buffer are stored in it.
        if (m_applied.vertexArray != declaration->vertexArray) {
            glBindVertexArray(declaration->vertexArray);
            m_applied.vertexArray = declaration->vertexArray;
        }
        const GLuint buffer = m_state.stream->Name();
        if (declaration->arrayBuffer != buffer || declaration->arrayOffset != m_state.streamOffset ||
            declaration->arrayStride != m_state.streamStride) {
            // glVertexAttribPointer takes the buffer bound to this target at the time of the call,
            // so the binding need not be kept afterwards.
            glBindBuffer(GL_ARRAY_BUFFER, buffer);
            for (const GlAttribute& a : declaration->attributes) {
                // Stays enabled in this vertex array. Attributes the declaration lacks are never
                // enabled and read the constant values set in Create.
                glEnableVertexAttribArray(a.location);
                glVertexAttribPointer(a.location, a.size, a.type, a.normalised, GLsizei(m_state.streamStride),
                                      reinterpret_cast<void*>(uintptr_t(m_state.streamOffset) + a.offset));
            }
            declaration->arrayBuffer = buffer;
            declaration->arrayOffset = m_state.streamOffset;
            declaration->arrayStride = m_state.streamStride;
        }
        const GLuint indices = m_state.indices ? m_state.indices->Name() : 0;
        // A draw without indices may bind 0 here, and an indexed draw with the same declaration
        // then binds its buffer again.
        if (declaration->elementBuffer != indices) {
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices);
            declaration->elementBuffer = indices;
        }
    }

    // --- The device's own work ---------------------------------------------------------

    // Draws the source level into the bound draw framebuffer, so that the
    // texture's format reads as it samples (alpha one, luminance, ...).
    void CopyBySampling(const GlSurface& from, const HostSurfaceDesc& fromDesc, const HostRect& a, const HostRect& b,
                        uint32_t filter) {
        const GLenum magnify = filter == HOST_TEXF_LINEAR ? GL_LINEAR : GL_NEAREST;
        glSamplerParameteri(m_copySampler, GL_TEXTURE_MAG_FILTER, GLint(magnify));
        // The shader asks for the source's level by number, and GL only follows it with a filter
        // that uses levels; a plain one would read the first level.
        glSamplerParameteri(m_copySampler, GL_TEXTURE_MIN_FILTER,
                            filter == HOST_TEXF_LINEAR ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST);
        glViewport(b.left, b.top, b.right - b.left, b.bottom - b.top);
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_STENCIL_TEST);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_CULL_FACE);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glUseProgram(m_copyProgram);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, from.Texture());
        glBindSampler(0, m_copySampler);
        glUniform1i(glGetUniformLocation(m_copyProgram, "source"), 0);
        // Edges here, left, top, right and bottom, unlike the present program, which takes a
        // corner and a size. Swapped edges mirror the picture.
        glUniform4f(glGetUniformLocation(m_copyProgram, "sourceRect"), float(a.left), float(a.top), float(a.right),
                    float(a.bottom));
        glUniform4f(glGetUniformLocation(m_copyProgram, "destRect"), float(b.left), float(b.top), float(b.right),
                    float(b.bottom));
        glUniform2f(glGetUniformLocation(m_copyProgram, "levelSize"), float(fromDesc.width), float(fromDesc.height));
        glUniform1f(glGetUniformLocation(m_copyProgram, "level"), float(from.Level()));
        glBindVertexArray(m_emptyVertexArray);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glBindVertexArray(0);
        glBindSampler(0, 0);
        glUseProgram(0);
    }

    // A colour texture with its framebuffer of (at least) the size.
    void SizeColourTarget(GLuint* texture, GLuint framebuffer, uint32_t* width, uint32_t* height, uint32_t w,
                          uint32_t h) {
        // Storage is made again only when the size changes, so repeated presents of one size cost
        // nothing here.
        if (*texture && *width == w && *height == h) return;
        if (!*texture) glGenTextures(1, texture);
        glBindTexture(GL_TEXTURE_2D, *texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(w), GLsizei(h), 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                     nullptr);
        // The new texture would otherwise wait for smaller levels and not be complete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, *texture, 0);
        *width = w;
        *height = h;
        // The texture and the framebuffer are left bound. Callers have to bind their own target
        // after this call.
        ForgetApplied();
    }

    HostGfxSurface* MakeRenderbuffer(uint32_t width, uint32_t height, uint32_t format, uint32_t samples, uint32_t use,
                                     uint32_t usage, bool owned) {
        const GlFormat* entry = FindFormat(format);
        // The format has to allow the use, and more samples than the driver has are refused before
        // anything is made.
        if (!entry || !(entry->uses & use) || samples > uint32_t(s_probe.maxSamples)) return nullptr;
        m_context.MakeCurrent();
        GLuint renderbuffer = 0;
        glGenRenderbuffers(1, &renderbuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, GLsizei(samples), entry->internalFormat, GLsizei(width),
                                         GLsizei(height));
        // The size is not checked beforehand, so one too large for the driver or its memory shows
        // up here.
        if (glGetError() != GL_NO_ERROR) {
            glDeleteRenderbuffers(1, &renderbuffer);
            return nullptr;
        }
        return new GlSurface(HostSurfaceDesc{format, usage, HOST_POOL_DEFAULT, width, height}, 0, 0, renderbuffer,
                             owned, samples);
    }

    GlContext m_context;
    HostFocusLoss m_focusLoss{nullptr, true};
    HostRequestCheck m_checks;
    HostDrawGuardReport m_drawGuard;
    uint64_t m_slowDrawMs = 0;
    bool m_fullscreen = false;
    bool m_remapDepth = false;
    bool m_anisotropy = false;
    bool m_inScene = false;
    uint32_t m_width = 0, m_height = 0;
    GlSurface* m_backBuffer = nullptr;
    GlSurface* m_backDepth = nullptr;
    GlSwapChain* m_swapChain = nullptr;
    // Holds the picture between resolving and drawing in PresentSurface; it has no contents worth
    // keeping between calls.
    GLuint m_resolveTexture = 0, m_resolveFramebuffer = 0;
    uint32_t m_resolveWidth = 0, m_resolveHeight = 0;
    // The headless screen, or the picture kept for a screenshot of a window. ReadFrontBuffer reads
    // it.
    GLuint m_frontTexture = 0, m_frontFramebuffer = 0;
    uint32_t m_frontWidth = 0, m_frontHeight = 0;
    GLuint m_copyFramebuffers[2] = {};
    GLuint m_rampTexture = 0;
    GLuint m_whiteTexture = 0;
    GLuint m_presentProgram = 0;
    GLuint m_copyProgram = 0;
    GLuint m_copySampler = 0;
    GLuint m_emptyVertexArray = 0;
    GLuint m_samplers[HOST_MAX_SAMPLERS] = {};

    State m_state;
    Applied m_applied;
    uint32_t m_dirty = DIRTY_ALL;
    uint32_t m_texturesDirty = 0xFFFF, m_samplersDirty = 0xFFFF;
    HostRecordedStateBlock* m_recording = nullptr;
    // Four floats for each register, kept here so that the draw guard can look at the position
    // transform without asking GL.
    float m_constants[kConstantRegisters * 4] = {};
    uint32_t m_constantsUsed = 0;
    // Only ever compared for equality with the versions a program holds.
    uint64_t m_constantsVersion = 0, m_fixedVersion = 0;

    // The framebuffer of the game's targets, even while the device's own work has another one
    // bound.
    GLuint m_currentFramebuffer = 0;
    GLuint m_vertexShader = 0, m_pixelShader = 0;
    GlProgram* m_program = nullptr;
    std::vector<Framebuffer> m_framebuffers;
    std::unordered_map<uint64_t, GLuint> m_vertexShaders;
    std::unordered_map<uint32_t, GLuint> m_pixelPrograms;
    std::vector<PixelShader> m_pixelShaders;
    std::unordered_map<uint64_t, GlProgram> m_programs;
    // Every declaration with a possible vertex array, those made from vertex formats included.
    std::vector<GlDeclaration*> m_declarations;
    std::vector<std::pair<uint32_t, GlDeclaration*>> m_fvfDeclarations;
    GlBuffer* m_userBuffer = nullptr;
    // Where the next block of DrawPrimitiveUP goes; it never passes the size of the buffer.
    uint32_t m_userOffset = 0;
};

bool GlSwapChain::Present(const HostRect* sourceRect, const HostRect* destRect, void* window) {
    // The device's own chain always shows the whole back buffer in the device's window, so
    // rectangles and window are not used.
    if (!m_own) return m_device->Present();
    // A window given with the call wins over the chain's own.
    SDL_Window* target = window && HOST_HasDisplay() ? static_cast<SDL_Window*>(window) : m_window;
    return m_device->PresentSurface(m_backBuffer, sourceRect, destRect, target, false);
}

void GlSwapChain::Release() {
    // The game may release the device's chain without effect; the device destroys it.
    if (!m_own) return;
    m_backBuffer->Free();
    delete this;
}

void ForgetSurface(GlSurface* surface) {
    // No device means nothing is bound, and the caller goes on with its own clean-up.
    if (s_device) s_device->Forget(surface);
}
void ForgetTexture(GlTexture* texture) {
    if (s_device) s_device->Forget(texture);
}
void ForgetBuffer(GlBuffer* buffer) {
    if (s_device) s_device->Forget(buffer);
}
void ForgetShader(GlShader* shader) {
    if (s_device) s_device->Forget(shader);
}
void ForgetDeclaration(GlDeclaration* declaration) {
    if (s_device) s_device->Forget(declaration);
}

// --- The system -----------------------------------------------------------------------

struct GlAdapter {
    HostAdapterIdentifier identifier;
    std::vector<HostDisplayMode> modes;
    HostRect monitor;
};

// A stable 16-byte identity from the adapter's name and place.
void IdentityFromName(const char* name, uint32_t index, uint8_t* out) {
    // Mixes the index in at the start, so two displays of the same name get different identities,
    // and the same arrangement gives the same bytes on every run.
    uint64_t hash = 1469598103934665603ull ^ index;
    for (int half = 0; half < 2; ++half) {
        for (const char* c = name; *c; ++c) hash = (hash ^ uint8_t(*c)) * 1099511628211ull;
        // The second half goes on from the first half's hash with another number mixed in, so the
        // two halves do not come out equal.
        hash = (hash ^ uint64_t(half + 1)) * 1099511628211ull;
        memcpy(out + half * 8, &hash, 8);
    }
}

class GlSystem : public HostGfxSystem {
public:
    bool Start() {
        // Everything after this relies on s_probe, for the renderer's name, the limits and the
        // formats.
        if (!Probe()) return false;
        // The software rasteriser takes and gives back blocks of megabytes
        // at every draw: memory kept once freed (no trimming, no mappings of
        // their own below 32 MB) spares faulting the same pages in again
        // every frame.
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 256 << 20);
        if (!HOST_HasDisplay()) {
            GlAdapter adapter{};
            snprintf(adapter.identifier.description, sizeof adapter.identifier.description, "Offscreen display");
            // Width in the low 16 bits and height in the high ones: 640 | 480 << 16 comes apart
            // below as 640 by 480.
            for (const uint32_t size : {640u | 480u << 16, 800u | 600u << 16, 1024u | 768u << 16})
                adapter.modes.push_back(HostDisplayMode{size & 0xFFFF, size >> 16, 60, HOST_FMT_X8R8G8B8});
            adapter.monitor = HostRect{0, 0, 1024, 768};
            m_adapters.push_back(adapter);
        } else {
            // Video runs only while the displays are listed and is stopped after the loop; the
            // adapters keep copies of what was read.
            if (!HOST_StartVideo()) return false;
            const int displays = SDL_GetNumVideoDisplays();
            for (int display = 0; display < displays; ++display) {
                GlAdapter adapter{};
                const char* name = SDL_GetDisplayName(display);
                snprintf(adapter.identifier.description, sizeof adapter.identifier.description, "%s",
                         name ? name : "Display");
                SDL_Rect bounds{0, 0, 0, 0};
                SDL_GetDisplayBounds(display, &bounds);
                adapter.monitor = HostRect{bounds.x, bounds.y, bounds.x + bounds.w, bounds.y + bounds.h};
                const int modes = SDL_GetNumDisplayModes(display);
                for (int i = 0; i < modes; ++i) {
                    SDL_DisplayMode mode;
                    if (SDL_GetDisplayMode(display, i, &mode) != 0) continue;
                    // SDL gives 0 when it does not know the rate; the mode is then listed with 60.
                    const uint32_t refresh = mode.refresh_rate > 0 ? uint32_t(mode.refresh_rate) : 60;
                    const HostDisplayMode entry{uint32_t(mode.w), uint32_t(mode.h), refresh, HOST_FMT_X8R8G8B8};
                    // SDL lists a size once per pixel format.
                    const bool listed =
                        std::any_of(adapter.modes.begin(), adapter.modes.end(), [&](const HostDisplayMode& m) {
                            // The pixel format is left out of the comparison, since every mode is
                            // reported in the one display format.
                            return m.width == entry.width && m.height == entry.height &&
                                   m.refreshRate == entry.refreshRate;
                        });
                    if (!listed) adapter.modes.push_back(entry);
                }
                m_adapters.push_back(adapter);
            }
            HOST_StopVideo();
        }
        for (uint32_t i = 0; i < m_adapters.size(); ++i) {
            HostAdapterIdentifier& id = m_adapters[i].identifier;
            snprintf(id.driver, sizeof id.driver, "%s", s_probe.renderer);
            // Comes after the description is filled in, because the identity is made from it.
            IdentityFromName(id.description, i, id.deviceIdentifier);
        }
        // A system without any display is a failed start, and adapter 0 can be relied on once this
        // has returned true.
        return !m_adapters.empty();
    }

    uint32_t GetAdapterCount() override { return uint32_t(m_adapters.size()); }

    bool GetAdapterIdentifier(uint32_t adapter, HostAdapterIdentifier* identifier) override {
        if (adapter >= m_adapters.size()) return false;
        *identifier = m_adapters[adapter].identifier;
        return true;
    }

    // The backend's own constants and what the probe read: shader model 1
    // keeps the renderer on its fixed path.
    bool GetDeviceCaps(uint32_t adapter, uint32_t, HostGfxCaps* caps) override {
        if (adapter >= m_adapters.size()) return false;
        *caps = HostGfxCaps{};
        caps->textureCaps = HOST_TEXCAPS_MIPMAP;
        caps->caps2 = HOST_CAPS2_DYNAMIC_TEXTURES;
        caps->textureFilterCaps = HOST_FILTERCAPS_MINFPOINT | HOST_FILTERCAPS_MAGFPOINT | HOST_FILTERCAPS_MINFLINEAR |
                                  HOST_FILTERCAPS_MAGFLINEAR | HOST_FILTERCAPS_MIPFLINEAR;
        // Offered only when the probe found more than 1, which it never does on a software
        // rasteriser.
        if (s_probe.maxAnisotropy > 1)
            caps->textureFilterCaps |= HOST_FILTERCAPS_MINFANISOTROPIC | HOST_FILTERCAPS_MAGFANISOTROPIC;
        caps->stretchRectFilterCaps = HOST_FILTERCAPS_MINFPOINT | HOST_FILTERCAPS_MAGFPOINT |
                                      HOST_FILTERCAPS_MINFLINEAR | HOST_FILTERCAPS_MAGFLINEAR;
        caps->maxAnisotropy = uint32_t(s_probe.maxAnisotropy);
        caps->maxTextureWidth = uint32_t(s_probe.maxTextureSize);
        caps->maxTextureHeight = uint32_t(s_probe.maxTextureSize);
        caps->vertexShaderVersion = HOST_VertexShaderVersion(1, 1);
        caps->pixelShaderVersion = HOST_PixelShaderVersion(1, 4);
        return true;
    }

    bool CheckDeviceFormat(uint32_t adapter, uint32_t, uint32_t displayFormat, uint32_t usage, uint32_t,
                           uint32_t format) override {
        // There is one display format, and all queries refuse another.
        if (adapter >= m_adapters.size() || displayFormat != HOST_FMT_X8R8G8B8) return false;
        const GlFormat* entry = FindFormat(format);
        if (!entry) return false;
        if (usage & HOST_USAGE_DEPTHSTENCIL) return entry->uses & GL_USE_DEPTH;
        if (usage & HOST_USAGE_RENDERTARGET) return entry->uses & GL_USE_RENDER_TARGET;
        return entry->uses & GL_USE_TEXTURE;
    }

    bool CheckDepthStencilMatch(uint32_t adapter, uint32_t, uint32_t displayFormat, uint32_t,
                                uint32_t depthFormat) override {
        const GlFormat* entry = FindFormat(depthFormat);
        return adapter < m_adapters.size() && displayFormat == HOST_FMT_X8R8G8B8 && entry &&
               (entry->uses & GL_USE_DEPTH);
    }

    bool CheckDeviceMultiSampleType(uint32_t adapter, uint32_t, uint32_t, bool, uint32_t type,
                                    uint32_t* qualityLevels) override {
        // A type is a number of samples here, from 2 up to the driver's limit, each with a single
        // quality level.
        if (adapter >= m_adapters.size() || type < 2 || type > uint32_t(s_probe.maxSamples)) return false;
        *qualityLevels = 1;
        return true;
    }

    uint32_t GetAdapterModeCount(uint32_t adapter, uint32_t format) override {
        if (adapter >= m_adapters.size() || format != HOST_FMT_X8R8G8B8) return 0;
        return uint32_t(m_adapters[adapter].modes.size());
    }

    bool EnumAdapterModes(uint32_t adapter, uint32_t format, uint32_t mode, HostDisplayMode* out) override {
        if (adapter >= m_adapters.size() || format != HOST_FMT_X8R8G8B8 || mode >= m_adapters[adapter].modes.size())
            return false;
        *out = m_adapters[adapter].modes[mode];
        return true;
    }

    bool GetAdapterMonitorRect(uint32_t adapter, HostRect* rect) override {
        if (adapter >= m_adapters.size()) return false;
        *rect = m_adapters[adapter].monitor;
        return true;
    }

    bool GetWindowMonitorRect(void* window, HostRect* rect) override {
        if (m_adapters.empty()) return false;
        // Without a display, or without a window to ask about, the first adapter's rectangle is
        // the answer.
        if (!HOST_HasDisplay() || !window) {
            *rect = m_adapters[0].monitor;
            return true;
        }
        const int display = SDL_GetWindowDisplayIndex(static_cast<SDL_Window*>(window));
        SDL_Rect bounds;
        if (display < 0 || SDL_GetDisplayBounds(display, &bounds) != 0) return false;
        *rect = HostRect{bounds.x, bounds.y, bounds.x + bounds.w, bounds.y + bounds.h};
        return true;
    }

    HostGfxDevice* CreateDevice(uint32_t adapter, uint32_t, void* focusWindow, uint32_t,
                                const HostPresentParameters& parameters) override {
        if (adapter >= m_adapters.size()) return nullptr;
        // Without a display the device draws offscreen, but Create still gets the focus window to
        // watch for the loss of a full-screen device.
        SDL_Window* window = HOST_HasDisplay() ? static_cast<SDL_Window*>(focusWindow) : nullptr;
        GlDevice* device = new GlDevice;
        if (!device->Create(window, focusWindow, parameters)) {
            HOST_DebugOutput("OpenGL: the device cannot be made\n");
            device->Release();
            return nullptr;
        }
        return device;
    }

    void Release() override { delete this; }

private:
    ~GlSystem() override = default;
    std::vector<GlAdapter> m_adapters;
};

}  // namespace

HostGfxSystem* HOST_CreateGlSystem() {
    // The caller owns what is returned and ends it with Release. Null means that no context could
    // be made or no display was found.
    GlSystem* system = new GlSystem;
    if (system->Start()) return system;
    HOST_DebugOutput("OpenGL 3.3 is not available: no graphics device\n");
    system->Release();
    return nullptr;
}
