#pragma once
#include <cstdint>

// The executable's shader section: fourteen shader records back to back, each
// at a 16-byte boundary. Record 1 holds the terrain programs
// (HOST_VSPROG_TERRAIN, slot = variant), record 6 the full-screen effects'
// blur pair, record 7 their depth-of-field blend and record 8 the renderer's
// first vertex set; the others keep their slot counts with every slot empty.
constexpr uint32_t kBuiltinShaderRecordCount = 14;

// Record 1 to 14.
const void* RENDER_GetBuiltinShaderRecord(uint32_t number);
// The whole section and its size in bytes.
const void* RENDER_GetBuiltinShaderSection(uint32_t* size);

// Variants of record 8 by vertex format and space: screen space goes through
// the view's screen matrix (screen coordinates 0 to 1 and view depth), world
// space through constants 0 to 3. Variants 16 higher are the same programs.
enum RenderVertexVariant : uint32_t {
    VSVAR_SCREEN_A = 0,  // position, colour, texture coordinate
    VSVAR_WORLD_A = 1,
    VSVAR_SCREEN_C = 2,  // position, colour
    VSVAR_WORLD_C = 3,
    VSVAR_SCREEN_B = 4,  // position, texture coordinate, normal
    VSVAR_WORLD_B = 5,
    VSVAR_WORLD_D = 9,  // position, colour, two texture coordinates
    VSVAR_ALTERNATE = 16,
};
