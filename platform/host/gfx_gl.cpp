// The graphics device over OpenGL 3.3 core (libepoxy): in the game's SDL
// window, or headless in an EGL surfaceless context on Mesa. The back buffer
// is a framebuffer object; Present copies it to the window (or, headless, to
// an offscreen front buffer), applying the gamma ramp in full screen.

#include <SDL2/SDL.h>
#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "platform/host/gfx_device.h"
#include "platform/host/gfx_texture_levels.h"
#include "platform/host/host.h"
#include "platform/host/video.h"

namespace {

// --- Formats -------------------------------------------------------------------

enum GlFormatUse : uint32_t { GL_USE_TEXTURE = 1, GL_USE_RENDER_TARGET = 2, GL_USE_DEPTH = 4 };

struct GlFormat {
    uint32_t format;
    GLenum internalFormat;
    GLenum pixelFormat;
    GLenum pixelType;
    GLint swizzle[4];
    uint32_t uses;
    bool compressed;
};

// Texels arrive as the game stores them: 32-bit formats as little-endian
// 0xAARRGGBB words (BGRA bytes), 16-bit formats as words with red highest.
const GlFormat kFormats[] = {
    {HOST_FMT_A8R8G8B8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA},
     GL_USE_TEXTURE | GL_USE_RENDER_TARGET, false},
    {HOST_FMT_X8R8G8B8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE},
     GL_USE_TEXTURE | GL_USE_RENDER_TARGET, false},
    {HOST_FMT_R5G6B5, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}, GL_USE_TEXTURE,
     false},
    {HOST_FMT_X1R5G5B5, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE},
     GL_USE_TEXTURE, false},
    {HOST_FMT_A1R5G5B5, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA},
     GL_USE_TEXTURE, false},
    {HOST_FMT_A4R4G4B4, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA},
     GL_USE_TEXTURE, false},
    {HOST_FMT_A8, GL_R8, GL_RED, GL_UNSIGNED_BYTE, {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED}, GL_USE_TEXTURE, false},
    // Luminance in the low byte, alpha in the high one.
    {HOST_FMT_A8L8, GL_RG8, GL_RG, GL_UNSIGNED_BYTE, {GL_RED, GL_RED, GL_RED, GL_GREEN}, GL_USE_TEXTURE, false},
    {HOST_FMT_G16R16, GL_RG16, GL_RG, GL_UNSIGNED_SHORT, {GL_RED, GL_GREEN, GL_ONE, GL_ONE}, GL_USE_TEXTURE, false},
    {HOST_FMT_R16F, GL_R16F, GL_RED, GL_HALF_FLOAT, {GL_RED, GL_ONE, GL_ONE, GL_ONE},
     GL_USE_TEXTURE | GL_USE_RENDER_TARGET, false},
    {HOST_FMT_G16R16F, GL_RG16F, GL_RG, GL_HALF_FLOAT, {GL_RED, GL_GREEN, GL_ONE, GL_ONE},
     GL_USE_TEXTURE | GL_USE_RENDER_TARGET, false},
    {HOST_FMT_R32F, GL_R32F, GL_RED, GL_FLOAT, {GL_RED, GL_ONE, GL_ONE, GL_ONE}, GL_USE_TEXTURE | GL_USE_RENDER_TARGET,
     false},
    {HOST_FMT_D24S8, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA},
     GL_USE_DEPTH, false},
    {HOST_FMT_D24X8, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA},
     GL_USE_DEPTH, false},
    {HOST_FMT_D16, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA},
     GL_USE_DEPTH, false},
    {HOST_FMT_D32, GL_DEPTH_COMPONENT32, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA},
     GL_USE_DEPTH, false},
    // DXT2 and DXT4 differ from DXT3 and DXT5 only in premultiplied alpha,
    // which the shaders deal with.
    {HOST_FMT_DXT1, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, GL_USE_TEXTURE, true},
    {HOST_FMT_DXT2, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, GL_USE_TEXTURE, true},
    {HOST_FMT_DXT3, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, GL_USE_TEXTURE, true},
    {HOST_FMT_DXT4, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, GL_USE_TEXTURE, true},
    {HOST_FMT_DXT5, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, GL_USE_TEXTURE, true},
};

// --- What a probe context reads once ---------------------------------------------

struct GlProbe {
    bool done;
    bool ok;
    char renderer[256];
    GLint maxTextureSize;
    GLint maxSamples;
    GLint maxAnisotropy;
    bool s3tc;
};
GlProbe s_probe;

// --- Contexts ---------------------------------------------------------------------

EGLDisplay s_eglDisplay = EGL_NO_DISPLAY;

// Kept for the process: Mesa's display is shared and cheap to keep.
EGLDisplay SurfacelessDisplay() {
    if (s_eglDisplay != EGL_NO_DISPLAY) return s_eglDisplay;
    if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless")) return EGL_NO_DISPLAY;
    EGLDisplay display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) return EGL_NO_DISPLAY;
    s_eglDisplay = display;
    return display;
}

// A current OpenGL 3.3 core context: in a window when one is given (and a
// display shows it), else surfaceless.
class GlContext {
public:
    bool Create(SDL_Window* window) {
        if (window) {
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
            m_sdl = SDL_GL_CreateContext(window);
            if (!m_sdl) return false;
            m_window = window;
            return SDL_GL_MakeCurrent(window, m_sdl) == 0;
        }
        EGLDisplay display = SurfacelessDisplay();
        if (display == EGL_NO_DISPLAY || !eglBindAPI(EGL_OPENGL_API)) return false;
        const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                     EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
        m_egl = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
        if (m_egl == EGL_NO_CONTEXT) return false;
        return eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_egl);
    }
    void MakeCurrent() {
        if (m_sdl)
            SDL_GL_MakeCurrent(m_window, m_sdl);
        else if (m_egl != EGL_NO_CONTEXT)
            eglMakeCurrent(s_eglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, m_egl);
    }
    void Destroy() {
        if (m_sdl) {
            SDL_GL_MakeCurrent(m_window, nullptr);
            SDL_GL_DeleteContext(m_sdl);
        }
        if (m_egl != EGL_NO_CONTEXT) {
            eglMakeCurrent(s_eglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglDestroyContext(s_eglDisplay, m_egl);
        }
        m_sdl = nullptr;
        m_egl = EGL_NO_CONTEXT;
        m_window = nullptr;
    }
    SDL_Window* Window() const { return m_window; }

private:
    SDL_GLContext m_sdl = nullptr;
    SDL_Window* m_window = nullptr;
    EGLContext m_egl = EGL_NO_CONTEXT;
};

void ReadProbe() {
    s_probe.maxTextureSize = 2048;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &s_probe.maxTextureSize);
    glGetIntegerv(GL_MAX_SAMPLES, &s_probe.maxSamples);
    s_probe.maxAnisotropy = 1;
    if (epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
        epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic")) {
        GLfloat anisotropy = 1.0f;
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
        s_probe.maxAnisotropy = GLint(anisotropy);
    }
    s_probe.s3tc = epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc");
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    snprintf(s_probe.renderer, sizeof s_probe.renderer, "%s", renderer ? renderer : "OpenGL");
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
        context.Destroy();
        return s_probe.ok;
    }
    if (!HOST_StartVideo()) return false;
    SDL_Window* window = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (window && context.Create(window)) ReadProbe();
    context.Destroy();
    if (window) SDL_DestroyWindow(window);
    HOST_StopVideo();
    return s_probe.ok;
}

const GlFormat* FindFormat(uint32_t format) {
    for (const GlFormat& entry : kFormats) {
        if (entry.format != format) continue;
        if (entry.compressed && !s_probe.s3tc) return nullptr;
        return &entry;
    }
    return nullptr;
}

// --- Surfaces and textures ----------------------------------------------------------

// A surface is a level of a texture, a renderbuffer or the back buffer; copies
// attach it to a framebuffer.
class GlSurface : public HostGfxSurface {
public:
    GlSurface(const HostSurfaceDesc& desc, GLuint texture, GLint level, GLuint renderbuffer, bool owned)
        : m_desc(desc), m_texture(texture), m_level(level), m_renderbuffer(renderbuffer), m_owned(owned) {}
    void GetDesc(HostSurfaceDesc* desc) const override { *desc = m_desc; }
    void Release() override {
        if (!m_owned) return;
        if (m_renderbuffer) glDeleteRenderbuffers(1, &m_renderbuffer);
        if (m_texture) glDeleteTextures(1, &m_texture);
        delete this;
    }
    void Destroy() { delete this; }
    bool IsDepth() const { return m_desc.usage & HOST_USAGE_DEPTHSTENCIL; }
    // The texture and level behind the surface; 0 for renderbuffers.
    GLuint Texture() const { return m_texture; }
    GLint Level() const { return m_level; }
    // Attaches the surface to the framebuffer bound at target.
    void Attach(GLenum target) const {
        const GLenum point = IsDepth() ? GL_DEPTH_STENCIL_ATTACHMENT : GL_COLOR_ATTACHMENT0;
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
    bool m_owned;
};

class GlTexture : public HostLeveledTexture {
public:
    GlTexture(const GlFormat& format, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t pool)
        : m_format(format) {
        glGenTextures(1, &m_texture);
        glBindTexture(GL_TEXTURE_2D, m_texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        std::vector<uint8_t> zeros;
        for (uint32_t level = 0; level < levels; ++level) {
            const uint32_t w = std::max(width >> level, 1u);
            const uint32_t h = std::max(height >> level, 1u);
            if (format.compressed) {
                zeros.assign(HOST_LevelBytes(format.format, w, h), 0);
                glCompressedTexImage2D(GL_TEXTURE_2D, GLint(level), format.internalFormat, GLsizei(w), GLsizei(h), 0,
                                       GLsizei(zeros.size()), zeros.data());
            } else {
                glTexImage2D(GL_TEXTURE_2D, GLint(level), GLint(format.internalFormat), GLsizei(w), GLsizei(h), 0,
                             format.pixelFormat, format.pixelType, nullptr);
            }
            m_surfaces.push_back(new GlSurface(HostSurfaceDesc{format.format, usage, pool, w, h}, m_texture,
                                               GLint(level), 0, false));
        }
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(levels) - 1);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, levels > 1 ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, format.swizzle);
        m_locked.assign(levels, 0);
        m_lockBuffers.resize(levels);
    }


    // A lock works on a copy of the level in memory, uploaded at the unlock.
    bool LockRect(uint32_t level, HostLockedRect* locked, uint32_t flags) override {
        if (level >= m_surfaces.size() || m_locked[level] || (m_format.uses & GL_USE_DEPTH)) return false;
        HostSurfaceDesc desc;
        m_surfaces[level]->GetDesc(&desc);
        std::vector<uint8_t>& buffer = m_lockBuffers[level];
        buffer.assign(HOST_LevelBytes(m_format.format, desc.width, desc.height), 0);
        // Without a discard the texels not written must stay as they were.
        if (!(flags & HOST_LOCK_DISCARD)) {
            glBindTexture(GL_TEXTURE_2D, m_texture);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glPixelStorei(GL_PACK_ROW_LENGTH, 0);
            if (m_format.compressed)
                glGetCompressedTexImage(GL_TEXTURE_2D, GLint(level), buffer.data());
            else
                glGetTexImage(GL_TEXTURE_2D, GLint(level), m_format.pixelFormat, m_format.pixelType, buffer.data());
        }
        m_locked[level] = (flags & HOST_LOCK_READONLY) ? 1 : 2;
        locked->pitch = HOST_RowBytes(m_format.format, desc.width);
        locked->bits = buffer.data();
        return true;
    }
    void UnlockRect(uint32_t level) override {
        if (level >= m_surfaces.size() || !m_locked[level]) return;
        const bool written = m_locked[level] == 2;
        m_locked[level] = 0;
        std::vector<uint8_t>& buffer = m_lockBuffers[level];
        if (written) {
            HostSurfaceDesc desc;
            m_surfaces[level]->GetDesc(&desc);
            glBindTexture(GL_TEXTURE_2D, m_texture);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
            if (m_format.compressed)
                glCompressedTexSubImage2D(GL_TEXTURE_2D, GLint(level), 0, 0, GLsizei(desc.width),
                                          GLsizei(desc.height), m_format.internalFormat, GLsizei(buffer.size()),
                                          buffer.data());
            else
                glTexSubImage2D(GL_TEXTURE_2D, GLint(level), 0, 0, GLsizei(desc.width), GLsizei(desc.height),
                                m_format.pixelFormat, m_format.pixelType, buffer.data());
        }
        std::vector<uint8_t>().swap(buffer);
    }
    void Release() override {
        for (HostGfxSurface* surface : m_surfaces) static_cast<GlSurface*>(surface)->Destroy();
        glDeleteTextures(1, &m_texture);
        delete this;
    }

private:
    ~GlTexture() override = default;

    const GlFormat& m_format;
    GLuint m_texture = 0;
    std::vector<uint8_t> m_locked;  // 0 open, 1 read-only lock, 2 write lock
    std::vector<std::vector<uint8_t>> m_lockBuffers;
};

// --- The device ---------------------------------------------------------------------

const char* const kPresentVertexShader = R"(#version 330 core
out vec2 uv;
void main() {
    vec2 corner = vec2(float((gl_VertexID & 1) << 2), float((gl_VertexID & 2) << 1));
    uv = corner * 0.5;
    gl_Position = vec4(corner - 1.0, 0.0, 1.0);
}
)";

// The ramp's entries are 16-bit; the display takes their high byte.
const char* const kPresentFragmentShader = R"(#version 330 core
in vec2 uv;
out vec4 colour;
uniform sampler2D frame;
uniform usampler2D ramp;
uniform bool useRamp;
float Lookup(float value) {
    uint entry = texelFetch(ramp, ivec2(int(value * 255.0 + 0.5), 0), 0).r;
    return float(entry >> 8u) / 255.0;
}
void main() {
    vec4 texel = texture(frame, uv);
    colour = useRamp ? vec4(Lookup(texel.r), Lookup(texel.g), Lookup(texel.b), texel.a) : texel;
}
)";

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
    }
    return shader;
}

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

// Zero when the program does not link (the reason goes to the debugger).
GLuint LinkProgram(const char* vertexSource, const char* fragmentSource) {
    const GLuint program = glCreateProgram();
    const GLuint vertex = CompileShader(GL_VERTEX_SHADER, vertexSource);
    const GLuint fragment = CompileShader(GL_FRAGMENT_SHADER, fragmentSource);
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked) return program;
    glDeleteProgram(program);
    return 0;
}

class GlDevice : public HostGfxDevice {
public:
    bool Create(SDL_Window* window, const HostPresentParameters& p) {
        if (!m_context.Create(window)) return false;
        m_fullscreen = !p.windowed;
        m_width = p.backBufferWidth;
        m_height = p.backBufferHeight;
        // A window is drawn at its own size; present windows come with the
        // renderer.
        if (p.windowed && window) {
            int w = 0, h = 0;
            SDL_GL_GetDrawableSize(window, &w, &h);
            if (w > 0 && h > 0) {
                m_width = uint32_t(w);
                m_height = uint32_t(h);
            }
        }
        if (window) SDL_GL_SetSwapInterval(p.presentationInterval == HOST_PRESENT_ONE ? 1 : 0);
        const GLsizei samples = GLsizei(p.multiSampleType);

        glGenFramebuffers(1, &m_backFramebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, m_backFramebuffer);
        glGenRenderbuffers(2, m_backRenderbuffers);
        glBindRenderbuffer(GL_RENDERBUFFER, m_backRenderbuffers[0]);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, GLsizei(m_width), GLsizei(m_height));
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_backRenderbuffers[0]);
        glBindRenderbuffer(GL_RENDERBUFFER, m_backRenderbuffers[1]);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, GLsizei(m_width),
                                         GLsizei(m_height));
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                  m_backRenderbuffers[1]);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;
        m_backBuffer = new GlSurface(HostSurfaceDesc{p.backBufferFormat, HOST_USAGE_RENDERTARGET, HOST_POOL_DEFAULT,
                                                     m_width, m_height},
                                     0, 0, m_backRenderbuffers[0], false);

        m_resolveTexture = MakeColourTexture();
        m_resolveFramebuffer = MakeFramebuffer(m_resolveTexture);
        if (!window) {
            m_frontTexture = MakeColourTexture();
            m_frontFramebuffer = MakeFramebuffer(m_frontTexture);
        }
        glGenFramebuffers(2, m_copyFramebuffers);

        glGenTextures(1, &m_rampTexture);
        glBindTexture(GL_TEXTURE_2D, m_rampTexture);
        uint16_t identity[256];
        for (int i = 0; i < 256; ++i) identity[i] = uint16_t(i << 8);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R16UI, 256, 1, 0, GL_RED_INTEGER, GL_UNSIGNED_SHORT, identity);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

        m_program = LinkProgram(kPresentVertexShader, kPresentFragmentShader);
        m_copyProgram = LinkProgram(kPresentVertexShader, kCopyFragmentShader);
        if (!m_program || !m_copyProgram) return false;
        glGenSamplers(1, &m_copySampler);
        glSamplerParameteri(m_copySampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glSamplerParameteri(m_copySampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glGenVertexArrays(1, &m_vertexArray);
        return glGetError() == GL_NO_ERROR;
    }

    HostDeviceStatus TestCooperativeLevel() override { return HOST_DEVICE_OK; }

    bool Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil) override {
        m_context.MakeCurrent();
        glBindFramebuffer(GL_FRAMEBUFFER, m_backFramebuffer);
        glDisable(GL_SCISSOR_TEST);
        GLbitfield mask = 0;
        if (flags & HOST_CLEAR_TARGET) {
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            glClearColor(float((colour >> 16) & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
                         float(colour & 0xFF) / 255.0f, float(colour >> 24) / 255.0f);
            mask |= GL_COLOR_BUFFER_BIT;
        }
        if (flags & HOST_CLEAR_ZBUFFER) {
            glDepthMask(GL_TRUE);
            glClearDepth(z);
            mask |= GL_DEPTH_BUFFER_BIT;
        }
        if (flags & HOST_CLEAR_STENCIL) {
            glStencilMask(0xFF);
            glClearStencil(GLint(stencil));
            mask |= GL_STENCIL_BUFFER_BIT;
        }
        glClear(mask);
        return true;
    }

    bool StretchRect(HostGfxSurface* source, const HostRect* sourceRect, HostGfxSurface* dest,
                     const HostRect* destRect, uint32_t filter) override {
        GlSurface* from = static_cast<GlSurface*>(source);
        GlSurface* to = static_cast<GlSurface*>(dest);
        if (!from || !to || from->IsDepth() != to->IsDepth()) return false;
        m_context.MakeCurrent();
        HostSurfaceDesc fromDesc, toDesc;
        from->GetDesc(&fromDesc);
        to->GetDesc(&toDesc);
        const HostRect a = sourceRect ? *sourceRect : HostRect{0, 0, int32_t(fromDesc.width), int32_t(fromDesc.height)};
        const HostRect b = destRect ? *destRect : HostRect{0, 0, int32_t(toDesc.width), int32_t(toDesc.height)};
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_copyFramebuffers[1]);
        to->Attach(GL_DRAW_FRAMEBUFFER);
        if (!from->IsDepth() && from->Texture()) {
            CopyBySampling(*from, fromDesc, a, b, filter);
        } else {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, m_copyFramebuffers[0]);
            from->Attach(GL_READ_FRAMEBUFFER);
            const bool depth = from->IsDepth();
            glBlitFramebuffer(a.left, a.top, a.right, a.bottom, b.left, b.top, b.right, b.bottom,
                              depth ? GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT : GL_COLOR_BUFFER_BIT,
                              !depth && filter == HOST_TEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
        }
        // The copy framebuffers hold nothing between copies.
        for (const GLenum target : {GL_READ_FRAMEBUFFER, GL_DRAW_FRAMEBUFFER}) {
            glBindFramebuffer(target, m_copyFramebuffers[target == GL_READ_FRAMEBUFFER ? 0 : 1]);
            glFramebufferRenderbuffer(target, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
            glFramebufferRenderbuffer(target, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return glGetError() == GL_NO_ERROR;
    }

    void SetGammaRamp(const uint16_t* ramp) override {
        m_context.MakeCurrent();
        glBindTexture(GL_TEXTURE_2D, m_rampTexture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 256, 1, GL_RED_INTEGER, GL_UNSIGNED_SHORT, ramp);
    }

    // The system cursor belongs to the window; nothing of the device's own.
    void ShowCursor(bool) override {}
    // Render states come with the renderer's pipeline.
    void SetRenderState(uint32_t, uint32_t) override {}

    HostGfxTexture* CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                                  uint32_t pool) override {
        const GlFormat* entry = FindFormat(format);
        if (!entry || width == 0 || height == 0) return nullptr;
        const uint32_t needed = (usage & HOST_USAGE_DEPTHSTENCIL) ? GL_USE_DEPTH
                                : (usage & HOST_USAGE_RENDERTARGET) ? GL_USE_RENDER_TARGET
                                                                    : GL_USE_TEXTURE;
        if (!(entry->uses & needed)) return nullptr;
        if (width > uint32_t(s_probe.maxTextureSize) || height > uint32_t(s_probe.maxTextureSize)) return nullptr;
        uint32_t full = 1;
        while ((width >> full) || (height >> full)) ++full;
        if (levels == 0 || levels > full) levels = full;
        m_context.MakeCurrent();
        GlTexture* texture = new GlTexture(*entry, width, height, levels, usage, pool);
        if (glGetError() != GL_NO_ERROR) {
            texture->Release();
            return nullptr;
        }
        return texture;
    }

    HostGfxSurface* CreateRenderTarget(uint32_t width, uint32_t height, uint32_t format, uint32_t samples,
                                       uint32_t) override {
        return MakeRenderbuffer(width, height, format, samples, GL_USE_RENDER_TARGET, HOST_USAGE_RENDERTARGET);
    }
    HostGfxSurface* CreateDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format, uint32_t samples,
                                              uint32_t) override {
        return MakeRenderbuffer(width, height, format, samples, GL_USE_DEPTH, HOST_USAGE_DEPTHSTENCIL);
    }
    HostGfxSurface* CreateOffscreenPlainSurface(uint32_t width, uint32_t height, uint32_t format,
                                                uint32_t pool) override {
        const GlFormat* entry = FindFormat(format);
        if (!entry || entry->compressed || (entry->uses & GL_USE_DEPTH)) return nullptr;
        m_context.MakeCurrent();
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GLint(entry->internalFormat), GLsizei(width), GLsizei(height), 0,
                     entry->pixelFormat, entry->pixelType, nullptr);
        return new GlSurface(HostSurfaceDesc{format, 0, pool, width, height}, texture, 0, 0, true);
    }

    HostGfxSurface* GetBackBuffer() override { return m_backBuffer; }

    bool Present() override {
        m_context.MakeCurrent();
        glBindFramebuffer(GL_READ_FRAMEBUFFER, m_backFramebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_resolveFramebuffer);
        glBlitFramebuffer(0, 0, GLint(m_width), GLint(m_height), 0, 0, GLint(m_width), GLint(m_height),
                          GL_COLOR_BUFFER_BIT, GL_NEAREST);

        SDL_Window* window = m_context.Window();
        int targetWidth = int(m_width), targetHeight = int(m_height);
        if (window) {
            SDL_GL_GetDrawableSize(window, &targetWidth, &targetHeight);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
        } else {
            glBindFramebuffer(GL_FRAMEBUFFER, m_frontFramebuffer);
        }
        glViewport(0, 0, targetWidth, targetHeight);
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_STENCIL_TEST);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_CULL_FACE);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glUseProgram(m_program);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, m_rampTexture);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, m_resolveTexture);
        glUniform1i(glGetUniformLocation(m_program, "frame"), 0);
        glUniform1i(glGetUniformLocation(m_program, "ramp"), 1);
        // In a window the renderer's brightness quad does the ramp's work.
        glUniform1i(glGetUniformLocation(m_program, "useRamp"), m_fullscreen ? 1 : 0);
        glBindVertexArray(m_vertexArray);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glBindVertexArray(0);
        glUseProgram(0);
        if (window)
            SDL_GL_SwapWindow(window);
        else
            glFlush();
        return glGetError() == GL_NO_ERROR;
    }

    bool ReadFrontBuffer(uint32_t* texels, uint32_t width, uint32_t height) override {
        if (!m_frontFramebuffer || width != m_width || height != m_height) return false;
        m_context.MakeCurrent();
        glBindFramebuffer(GL_READ_FRAMEBUFFER, m_frontFramebuffer);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        std::vector<uint32_t> rows(size_t(width) * height);
        glReadPixels(0, 0, GLsizei(width), GLsizei(height), GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, rows.data());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        memcpy(texels, rows.data(), rows.size() * 4);
        return glGetError() == GL_NO_ERROR;
    }

    void Release() override {
        m_context.MakeCurrent();
        if (m_backBuffer) static_cast<GlSurface*>(m_backBuffer)->Destroy();
        glDeleteFramebuffers(1, &m_backFramebuffer);
        glDeleteRenderbuffers(2, m_backRenderbuffers);
        glDeleteFramebuffers(1, &m_resolveFramebuffer);
        glDeleteTextures(1, &m_resolveTexture);
        glDeleteFramebuffers(1, &m_frontFramebuffer);
        glDeleteTextures(1, &m_frontTexture);
        glDeleteFramebuffers(2, m_copyFramebuffers);
        glDeleteTextures(1, &m_rampTexture);
        glDeleteProgram(m_program);
        glDeleteProgram(m_copyProgram);
        glDeleteSamplers(1, &m_copySampler);
        glDeleteVertexArrays(1, &m_vertexArray);
        m_context.Destroy();
        delete this;
    }

private:
    ~GlDevice() override = default;

    // Draws the source level into the bound draw framebuffer, so that the
    // texture's format reads as it samples (alpha one, luminance, ...).
    void CopyBySampling(const GlSurface& from, const HostSurfaceDesc& fromDesc, const HostRect& a, const HostRect& b,
                        uint32_t filter) {
        const GLenum magnify = filter == HOST_TEXF_LINEAR ? GL_LINEAR : GL_NEAREST;
        glSamplerParameteri(m_copySampler, GL_TEXTURE_MAG_FILTER, GLint(magnify));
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
        glUniform4f(glGetUniformLocation(m_copyProgram, "sourceRect"), float(a.left), float(a.top), float(a.right),
                    float(a.bottom));
        glUniform4f(glGetUniformLocation(m_copyProgram, "destRect"), float(b.left), float(b.top), float(b.right),
                    float(b.bottom));
        glUniform2f(glGetUniformLocation(m_copyProgram, "levelSize"), float(fromDesc.width), float(fromDesc.height));
        glUniform1f(glGetUniformLocation(m_copyProgram, "level"), float(from.Level()));
        glBindVertexArray(m_vertexArray);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glBindVertexArray(0);
        glBindSampler(0, 0);
        glUseProgram(0);
    }

    GLuint MakeColourTexture() {
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(m_width), GLsizei(m_height), 0, GL_BGRA,
                     GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        return texture;
    }

    GLuint MakeFramebuffer(GLuint texture) {
        GLuint framebuffer = 0;
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return framebuffer;
    }

    HostGfxSurface* MakeRenderbuffer(uint32_t width, uint32_t height, uint32_t format, uint32_t samples, uint32_t use,
                                     uint32_t usage) {
        const GlFormat* entry = FindFormat(format);
        if (!entry || !(entry->uses & use) || samples > uint32_t(s_probe.maxSamples)) return nullptr;
        m_context.MakeCurrent();
        GLuint renderbuffer = 0;
        glGenRenderbuffers(1, &renderbuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, GLsizei(samples), entry->internalFormat, GLsizei(width),
                                         GLsizei(height));
        if (glGetError() != GL_NO_ERROR) {
            glDeleteRenderbuffers(1, &renderbuffer);
            return nullptr;
        }
        return new GlSurface(HostSurfaceDesc{format, usage, HOST_POOL_DEFAULT, width, height}, 0, 0, renderbuffer,
                             true);
    }

    GlContext m_context;
    bool m_fullscreen = false;
    uint32_t m_width = 0, m_height = 0;
    GLuint m_backFramebuffer = 0;
    GLuint m_backRenderbuffers[2] = {};
    HostGfxSurface* m_backBuffer = nullptr;
    GLuint m_resolveTexture = 0, m_resolveFramebuffer = 0;
    GLuint m_frontTexture = 0, m_frontFramebuffer = 0;
    GLuint m_copyFramebuffers[2] = {};
    GLuint m_rampTexture = 0;
    GLuint m_program = 0;
    GLuint m_copyProgram = 0;
    GLuint m_copySampler = 0;
    GLuint m_vertexArray = 0;
};

// --- The system -----------------------------------------------------------------------

struct GlAdapter {
    HostAdapterIdentifier identifier;
    std::vector<HostDisplayMode> modes;
    HostRect monitor;
};

// A stable 16-byte identity from the adapter's name and place.
void IdentityFromName(const char* name, uint32_t index, uint8_t* out) {
    uint64_t hash = 1469598103934665603ull ^ index;
    for (int half = 0; half < 2; ++half) {
        for (const char* c = name; *c; ++c) hash = (hash ^ uint8_t(*c)) * 1099511628211ull;
        hash = (hash ^ uint64_t(half + 1)) * 1099511628211ull;
        memcpy(out + half * 8, &hash, 8);
    }
}

class GlSystem : public HostGfxSystem {
public:
    bool Start() {
        if (!Probe()) return false;
        if (!HOST_HasDisplay()) {
            GlAdapter adapter{};
            snprintf(adapter.identifier.description, sizeof adapter.identifier.description, "Offscreen display");
            for (const uint32_t size : {640u | 480u << 16, 800u | 600u << 16, 1024u | 768u << 16})
                adapter.modes.push_back(HostDisplayMode{size & 0xFFFF, size >> 16, 60, HOST_FMT_X8R8G8B8});
            adapter.monitor = HostRect{0, 0, 1024, 768};
            m_adapters.push_back(adapter);
        } else {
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
                    const uint32_t refresh = mode.refresh_rate > 0 ? uint32_t(mode.refresh_rate) : 60;
                    const HostDisplayMode entry{uint32_t(mode.w), uint32_t(mode.h), refresh, HOST_FMT_X8R8G8B8};
                    // SDL lists a size once per pixel format.
                    const bool listed = std::any_of(adapter.modes.begin(), adapter.modes.end(), [&](const HostDisplayMode& m) {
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
            IdentityFromName(id.description, i, id.deviceIdentifier);
        }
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

    HostGfxDevice* CreateDevice(uint32_t adapter, uint32_t, void* focusWindow, uint32_t,
                                const HostPresentParameters& parameters) override {
        if (adapter >= m_adapters.size()) return nullptr;
        SDL_Window* window = HOST_HasDisplay() ? static_cast<SDL_Window*>(focusWindow) : nullptr;
        GlDevice* device = new GlDevice;
        if (!device->Create(window, parameters)) {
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
    GlSystem* system = new GlSystem;
    if (system->Start()) return system;
    HOST_DebugOutput("OpenGL 3.3 is not available: no graphics device\n");
    system->Release();
    return nullptr;
}
