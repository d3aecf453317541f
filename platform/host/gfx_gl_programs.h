#pragma once
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/host/gfx_device.h"

// The GLSL programs of the OpenGL device, written out from small keys. Only
// platform/host uses this.
//
// Both halves agree on these in and out variables: a diffuse and a specular
// colour, four sets of texture coordinates and a fog factor (1: no fog).
// Vertex attributes sit at fixed locations (GLPROG_ATTRIBUTE_*), so one
// vertex program serves every declaration.

enum GlAttributeLocation : uint32_t {
    GLPROG_ATTRIBUTE_POSITION = 0,
    GLPROG_ATTRIBUTE_DIFFUSE = 1,
    GLPROG_ATTRIBUTE_SPECULAR = 2,
    GLPROG_ATTRIBUTE_TEXCOORD0 = 3,  // sets 0 to 3 at 3 to 6
    GLPROG_ATTRIBUTE_NORMAL = 7,
    GLPROG_ATTRIBUTE_COUNT = 8,
};

// Vertex programs beside the device's own (HostVertexProgram): positions in
// pixels with 1 / w, and positions passed through as clip coordinates (the
// fixed pipeline's transforms are not the device's).
enum GlVertexProgram : uint32_t {
    GLPROG_VERTEX_PIXELS = 0x100,
    GLPROG_VERTEX_PASS = 0x200,
};

// How vertices reach clip space and which colour they carry.
struct GlVertexKey {
    uint32_t program;   // HostVertexProgram or GlVertexProgram
    uint32_t features;  // HostVertexFeature bits
    bool operator==(const GlVertexKey& o) const { return program == o.program && features == o.features; }
};

// One stage of the cascade: operations and arguments as the stage states
// hold them (arguments with their complement and alpha-replicate bits).
struct GlStageKey {
    uint8_t colourOp, alphaOp;
    uint8_t colourArg[3];  // ARG0, ARG1, ARG2
    uint8_t alphaArg[3];
    uint8_t toTemp;    // the result goes to the temporary register
    uint8_t texcoord;  // the coordinate set it reads; HOST_MAX_TEXCOORD_SETS and above: (0, 0)
};
static_assert(sizeof(GlStageKey) == 10);

struct GlPixelKey {
    // Up to the first stage whose colour operation is DISABLE; the rest zero.
    GlStageKey stages[HOST_MAX_STAGES];
    uint8_t alphaFunc;  // HostCompare; 0 when the alpha test is off
    uint8_t fog;        // blend towards the fog colour by the fog factor
    uint8_t projected;  // stage 0's coordinates are divided by their last
    uint8_t unused;
    bool operator==(const GlPixelKey& o) const { return memcmp(this, &o, sizeof o) == 0; }
};
static_assert(sizeof(GlPixelKey) == 4 + 10 * HOST_MAX_STAGES);

// The uniforms every program may have, by name.
extern const char* const kGlProgramConstants;  // vec4 c[256], the vertex constants
extern const char* const kGlProgramViewport;   // vec4: x, y, width, height in pixels
extern const char* const kGlProgramFog;        // vec4: start, end
extern const char* const kGlProgramFogColour;  // vec4
extern const char* const kGlProgramFactor;     // vec4: the texture factor
extern const char* const kGlProgramAlphaRef;   // float, 0 to 255
extern const char* const kGlProgramClipPlane;  // vec4: clip plane 0 in clip space
// sampler2D of stage i: "uStage0" ...

// remapDepth: depth comes in 0 to 1 of w and must be spread to GL's -1 to 1
// where clip control is missing.
std::string GLPROG_VertexSource(const GlVertexKey& key, bool remapDepth);
std::string GLPROG_PixelSource(const GlPixelKey& key);
// One of the device's pixel programs (HostPixelProgram); empty for another
// number.
std::string GLPROG_PixelProgramSource(uint32_t program);
uint64_t GLPROG_HashPixelKey(const GlPixelKey& key);
