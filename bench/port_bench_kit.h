#pragma once
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/host/gfx_device.h"
#include "render/pc/device_manager.h"
#include "render/pc/graphics_settings.h"
#include "render/port/port.h"
#include "render/port/texture_slots.h"

// The port's frame benchmarks: the port started on a headless GL device in a
// window of its own, and the frame both their loops begin with.

// Windowed settings at width x height on the fixed path.
inline GraphicsSettings BENCH_PortSettings(uint32_t width, uint32_t height) {
    GraphicsSettings settings = kDefaultGraphicsSettings;
    settings.fullscreen = 0;
    settings.modeId = RENDER_PackModeID(width, height, 60);
    settings.useShader30 = 0;
    return settings;
}

// The port on the fixed path, fog off, cleared to black; false without
// OpenGL 3.3 through EGL.
inline bool BENCH_StartPort(const GraphicsSettings& settings) {
    setenv("HALCYRA_HEADLESS", "1", 1);
    HostGfxSystem* system = HOST_CreateGlSystem();
    if (!system) return false;
    HOST_InstallGfxSystem(system);
    if (!RENDER_CreateDeviceManager()) return false;
    if (!GFX_StartDevice(nullptr, settings) || GFX_IsShaderPath()) return false;
    GFX_SetFog(0, 0, 0, 131070, 131071);
    GFX_SetClearColor(0, 0, 0);
    return true;
}

// Undoes BENCH_StartPort, leaving the slot table as start-up leaves it.
inline void BENCH_StopPort() {
    GFX_Shutdown();
    GFX_InitTextureSlots();
    GFX_ShutdownTextureSlots(false);
    while (g_pcDeviceManager) RENDER_ReleaseDeviceManager();
}

// One frame of ours around the drawing calls, finished.
template <class Queue>
void BENCH_PortFrame(Queue queue) {
    GFX_BeginFrame(0);
    queue();
    GFX_EndFrame(0);
    glFinish();
}

// The raw loops' start of a frame: the port's framebuffer at the window's
// size, every mask open, colour, depth and stencil cleared.
inline void BENCH_ClearRawFrame(GLuint framebuffer, GLsizei width, GLsizei height) {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, width, height);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

// A program of the raw loops made from a linked program of the device: the
// same compiled code (through a program binary), with uniforms of its own set
// to the values the device's program holds now, so that the raw loop can
// change them without touching the device's. 0 where the driver keeps no
// program binaries or the program holds a uniform of a type not copied here.
inline GLuint BENCH_CopyProgram(GLuint program) {
    GLint length = 0;
    glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
    if (length <= 0) return 0;
    std::vector<uint8_t> binary(size_t(length), 0);
    GLenum format = 0;
    glGetProgramBinary(program, length, nullptr, &format, binary.data());
    const GLuint copy = glCreateProgram();
    glProgramBinary(copy, format, binary.data(), length);
    GLint linked = 0;
    glGetProgramiv(copy, GL_LINK_STATUS, &linked);
    GLint uniforms = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &uniforms);
    glUseProgram(copy);
    for (GLint i = 0; linked && i < uniforms; ++i) {
        char name[256];
        GLint count = 0;
        GLenum type = 0;
        glGetActiveUniform(program, GLuint(i), sizeof name, nullptr, &count, &type, name);
        std::string base = name;
        if (base.size() > 3 && base.compare(base.size() - 3, 3, "[0]") == 0) base.resize(base.size() - 3);
        for (GLint element = 0; element < count; ++element) {
            const std::string each = count > 1 ? base + "[" + std::to_string(element) + "]" : base;
            const GLint from = glGetUniformLocation(program, each.c_str());
            const GLint to = glGetUniformLocation(copy, each.c_str());
            if (from < 0 || to < 0) continue;
            GLfloat f[4] = {};
            GLint n[4] = {};
            switch (type) {
                case GL_FLOAT:
                    glGetUniformfv(program, from, f);
                    glUniform1fv(to, 1, f);
                    break;
                case GL_FLOAT_VEC2:
                    glGetUniformfv(program, from, f);
                    glUniform2fv(to, 1, f);
                    break;
                case GL_FLOAT_VEC4:
                    glGetUniformfv(program, from, f);
                    glUniform4fv(to, 1, f);
                    break;
                case GL_INT:
                case GL_BOOL:
                case GL_SAMPLER_2D:
                    glGetUniformiv(program, from, n);
                    glUniform1iv(to, 1, n);
                    break;
                default:
                    linked = 0;
            }
        }
    }
    glUseProgram(0);
    if (!linked) {
        glDeleteProgram(copy);
        return 0;
    }
    return copy;
}

// A sampler of the raw loops filtering as the device's sampler does.
inline GLuint BENCH_CopySampler(GLuint sampler) {
    GLuint copy = 0;
    glGenSamplers(1, &copy);
    for (const GLenum parameter : {GLenum(GL_TEXTURE_MIN_FILTER), GLenum(GL_TEXTURE_MAG_FILTER),
                                   GLenum(GL_TEXTURE_WRAP_S), GLenum(GL_TEXTURE_WRAP_T), GLenum(GL_TEXTURE_WRAP_R)}) {
        GLint value = 0;
        glGetSamplerParameteriv(sampler, parameter, &value);
        glSamplerParameteri(copy, parameter, value);
    }
    GLfloat anisotropy = 1.0f;
    glGetSamplerParameterfv(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
    glSamplerParameterf(copy, GL_TEXTURE_MAX_ANISOTROPY_EXT, anisotropy);
    return copy;
}

// The yardstick holds only while the raw loop draws the picture ours does,
// pixel for pixel (and draws something): one frame of each, read back from
// the framebuffer both draw into.
template <class Ours, class Raw>
bool BENCH_SamePicture(GLuint framebuffer, uint32_t width, uint32_t height, Ours ours, Raw raw) {
    std::vector<uint32_t> pictures[2];
    for (int which = 0; which < 2; ++which) {
        if (which == 0)
            ours();
        else
            raw();
        pictures[which].resize(size_t(width) * height);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
        glReadPixels(0, 0, GLsizei(width), GLsizei(height), GL_BGRA, GL_UNSIGNED_BYTE, pictures[which].data());
    }
    const std::vector<uint32_t>& picture = pictures[0];
    return picture == pictures[1] &&
           std::count(picture.begin(), picture.end(), picture[0]) < std::ptrdiff_t(picture.size());
}
