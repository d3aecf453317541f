/*
 * Writes GLSL 3.30 shaders as text from small keys that describe the drawing state; the functions
 * return strings and keep no state between calls. A vertex shader is a shared head plus a main
 * body picked by program number, and its path ends in Emit, which produces the final position,
 * clip distance and a first fog value. A pixel shader is either a cascade of texture stages
 * spelled out from the key or one of a few fixed programs. The two kinds meet in vDiffuse,
 * vSpecular, vTexcoord and vFog, so these must keep the same names and types on both sides.
 */
#include "platform/host/gfx_gl_programs.h"

#include <cstdio>

// These names must match the uniform declarations in the shader text below letter for letter,
// because GL finds uniforms by name. A uniform that a given program does not use may have no
// location there.
const char* const kGlProgramConstants = "c";
const char* const kGlProgramViewport = "uViewport";
const char* const kGlProgramFog = "uFog";
const char* const kGlProgramFogColour = "uFogColour";
const char* const kGlProgramFactor = "uFactor";
const char* const kGlProgramAlphaRef = "uAlphaRef";
const char* const kGlProgramClipPlane = "uClipPlane";

namespace {

// The text starts right after the bracket because #version has to come first. In Emit the clip
// distance is taken before the shift and the flip, so the plane is given in unflipped clip space.
// At a width of 640 the shift is w / 640, which is 1/640 after the divide: half a pixel, as 2
// units span 640 pixels. REMAP_DEPTH turns depth 0 to w into -w to w.
const char* const kVertexHead = R"(#version 330 core
uniform vec4 c[256];
uniform vec4 uViewport;
uniform vec4 uFog;
uniform vec4 uClipPlane;
layout(location = 0) in vec4 aPosition;
layout(location = 1) in vec4 aDiffuse;
layout(location = 2) in vec4 aSpecular;
layout(location = 3) in vec4 aTexcoord0;
layout(location = 4) in vec4 aTexcoord1;
layout(location = 5) in vec4 aTexcoord2;
layout(location = 6) in vec4 aTexcoord3;
layout(location = 7) in vec3 aNormal;
out vec4 vDiffuse;
out vec4 vSpecular;
out vec4 vTexcoord[4];
out float vFog;

// Every program ends here: the distance to clip plane 0 (which counts only
// while the plane is enabled), the fog factor from the distance ahead (w),
// linear from start to end; the game's pixel centres lie on whole pixel
// coordinates, GL's half a pixel further right and down.
void Emit(vec4 clip) {
    gl_ClipDistance[0] = dot(clip, uClipPlane);
    float range = uFog.y - uFog.x;
    vFog = range != 0.0 ? clamp((uFog.y - clip.w) / range, 0.0, 1.0) : (clip.w <= uFog.x ? 1.0 : 0.0);
    clip.x += clip.w / uViewport.z;
    clip.y -= clip.w / uViewport.w;
    // Rows top first: the top of the picture is GL's first row.
    clip.y = -clip.y;
#ifdef REMAP_DEPTH
    clip.z = 2.0 * clip.z - clip.w;
#endif
    gl_Position = clip;
}

// Coordinate set 2 of the world programs: 1 - d, d the depth from 0 at the
// near plane to 1 at the far one, for a depth lookup table on stage 2.
vec4 DepthCoordinate(vec4 clip) {
    float d = clip.w != 0.0 ? clamp(clip.z / clip.w, 0.0, 1.0) : 0.0;
    return vec4(1.0 - d, 0.5, 0.0, 1.0);
}

vec4 Transform(vec4 p, int first) {
    return vec4(dot(p, c[first]), dot(p, c[first + 1]), dot(p, c[first + 2]), dot(p, c[first + 3]));
}
)";

// Gives the name of a shader variable or a constant, with the modifier bits masked off; Argument
// applies those. A source it does not know reads as 1.0 in all channels, which leaves a product
// unchanged.
const char* StageSource(uint32_t select) {
    switch (select & HOST_TA_SELECTMASK) {
        case HOST_TA_DIFFUSE:
            return "vDiffuse";
        case HOST_TA_CURRENT:
            return "current";
        case HOST_TA_TEXTURE:
            return "texel";
        case HOST_TA_TFACTOR:
            return "uFactor";
        case HOST_TA_SPECULAR:
            return "vSpecular";
        case HOST_TA_TEMP:
            return "temp";
        default:
            return "vec4(1.0)";
    }
}

// Replication is applied before the complement, so a texture with both flags becomes (1.0 -
// vec3(texel.a)). For the alpha half the replicate flag changes nothing, as the value is already a
// scalar. The brackets keep the complement whole when Operation puts a product or difference
// around it.
std::string Argument(uint32_t arg, bool alpha) {
    const std::string base = StageSource(arg);
    std::string value;
    if (alpha)
        value = base + ".a";
    else if (arg & HOST_TA_ALPHAREPLICATE)
        value = "vec3(" + base + ".a)";
    else
        value = base + ".rgb";
    if (arg & HOST_TA_COMPLEMENT) value = "(1.0 - " + value + ")";
    return value;
}

// The operation on the stage's arguments, before saturation.
std::string Operation(uint32_t op, const uint8_t* args, bool alpha) {
    // All three arguments are spelled out up front, though few operations use a0: it is the addend
    // of MULTIPLYADD and the weight of LERP.
    const std::string a0 = Argument(args[0], alpha);
    const std::string a1 = Argument(args[1], alpha);
    const std::string a2 = Argument(args[2], alpha);
    switch (op) {
        case HOST_TOP_SELECTARG2:
            return a2;
        case HOST_TOP_MODULATE:
            return a1 + " * " + a2;
        case HOST_TOP_MODULATE2X:
            return a1 + " * " + a2 + " * 2.0";
        case HOST_TOP_MODULATE4X:
            return a1 + " * " + a2 + " * 4.0";
        case HOST_TOP_ADD:
            return a1 + " + " + a2;
        case HOST_TOP_ADDSIGNED:
            return a1 + " + " + a2 + " - 0.5";
        case HOST_TOP_SUBTRACT:
            return a1 + " - " + a2;
        // GLSL mix returns its second operand at weight 1, so argument 1 goes second: diffuse
        // alpha 1 gives argument 1, and 0 gives argument 2.
        case HOST_TOP_BLENDDIFFUSEALPHA:
            return "mix(" + a2 + ", " + a1 + ", vDiffuse.a)";
        case HOST_TOP_BLENDTEXTUREALPHA:
            return "mix(" + a2 + ", " + a1 + ", texel.a)";
        case HOST_TOP_BLENDCURRENTALPHA:
            return "mix(" + a2 + ", " + a1 + ", current.a)";
        case HOST_TOP_MULTIPLYADD:
            return a0 + " + " + a1 + " * " + a2;
        case HOST_TOP_LERP:
            return "mix(" + a2 + ", " + a1 + ", " + a0 + ")";
        // Passes the running value through. In practice this serves the alpha half, since a
        // disabled colour operation ends the cascade before Operation is called.
        case HOST_TOP_DISABLE:
            return alpha ? "current.a" : "current.rgb";
        default:  // SELECTARG1, and what the cascade does not know (the device warns)
            return a1;
    }
}

// Looks at all three arguments of both halves, even those the operation ignores. That may cost a
// spare fetch, but a stage that reads texel gets its own sample first, not the one left by an
// earlier stage.
bool UsesTexture(const GlStageKey& stage) {
    if (stage.colourOp == HOST_TOP_BLENDTEXTUREALPHA || stage.alphaOp == HOST_TOP_BLENDTEXTUREALPHA) return true;
    for (int i = 0; i < 3; ++i)
        if ((stage.colourArg[i] & HOST_TA_SELECTMASK) == HOST_TA_TEXTURE ||
            (stage.alphaArg[i] & HOST_TA_SELECTMASK) == HOST_TA_TEXTURE)
            return true;
    return false;
}

// The expression tells when a pixel passes, and an unknown function lets everything pass. Equality
// is workable because the caller rounds alpha to a whole number from 0 to 255 first.
const char* Comparison(uint32_t func) {
    switch (func) {
        case HOST_CMP_NEVER:
            return "false";
        case HOST_CMP_LESS:
            return "alpha < uAlphaRef";
        case HOST_CMP_EQUAL:
            return "alpha == uAlphaRef";
        case HOST_CMP_LESSEQUAL:
            return "alpha <= uAlphaRef";
        case HOST_CMP_GREATER:
            return "alpha > uAlphaRef";
        case HOST_CMP_NOTEQUAL:
            return "alpha != uAlphaRef";
        case HOST_CMP_GREATEREQUAL:
            return "alpha >= uAlphaRef";
        default:
            return "true";
    }
}

// The terrain program of one variant (see HOST_VSPROG_TERRAIN). Positions
// and coordinates arrive as signed 16-bit integers: group units and 1/4096.
std::string TerrainBody(uint32_t v) {
    // Bits 0 and 1 choose the coordinate mode and bits 2 to 4 the number of lights: v = 13 gives
    // mode 1 with 3 lights. Mode 3 switches off both the lights and the ramp.
    const uint32_t mode = v & 3;
    const uint32_t lights = mode == 3 ? 0 : (v >> 2) & 7;
    std::string s = "    vec4 p = vec4(aPosition.xyz, 1.0);\n    vec4 colour = aDiffuse;\n";
    s += (v & 64) ? "    vec2 uv = aTexcoord1.xy / 4096.0;\n" : "    vec2 uv = aTexcoord0.xy / 4096.0;\n";
    // The mask undoes the sign of the 16-bit word: -32765 becomes 0x8003, so phase 3 and q = 128 /
    // 256 = 0.5, halfway between c[11] and c[12]. Phase 7 blends back to c[8].
    if (v & (128 | 256 | 512)) {
        // The phase (low byte) and fraction (high byte) of the first
        // position's fourth word pick the value between two waves; the wave
        // constants hold the table / 255.
        s += "    int word = int(aPosition.w) & 0xFFFF;\n"
             "    int phase = word & 7;\n"
             "    float q = float((word >> 8) & 255) / 256.0;\n"
             "    vec4 f = 255.0 * mix(c[8 + phase], c[8 + ((phase + 1) & 7)], q);\n";
        // The position moves before the lights, the generated coordinates and the transform are
        // worked out, so all of these follow the wave.
        if (v & 128) s += "    p.xyz += f.xyz * aTexcoord3.xyz;\n";
        if (v & 256) s += "    colour = mix(colour, aSpecular, clamp(f.x, 0.0, 1.0));\n";
        if (v & 512) s += "    uv += f.xy * aTexcoord2.xy / 4096.0;\n";
    }
    // Works on the colour after any wave blend. Alpha 0.5 gives a = 4, entry c[33] with no
    // remainder; alpha 1 gives a = 8, and the cap at 7 keeps it in the last entry, c[36], with a
    // remainder of 1.
    if (mode != 3 && (v & 32)) {
        // Eight ramp entries (value, step per 1/255, 0, 1) over alpha 0 to 1,
        // each for an eighth.
        s += "    {\n        float a = clamp(colour.a, 0.0, 1.0) * 8.0;\n"
             "        int k = min(int(a), 7);\n"
             "        vec4 r = c[29 + k];\n"
             "        colour.rgb *= r.x + r.y * (a - float(k)) * 255.0;\n    }\n";
    }
    // Each light takes two constants: position and range, then colour. The falloff is linear in
    // distance: range 100 at distance 60 adds 40 times the colour, and beyond the range nothing.
    // Lights are added after the ramp, so the ramp does not scale them.
    for (uint32_t i = 0; i < lights; ++i) {
        char line[200];
        snprintf(line, sizeof line,
                 "    colour.rgb += max(0.0, c[%u].w - distance(p.xyz, c[%u].xyz)) * c[%u].rgb;\n", 16 + 2 * i,
                 16 + 2 * i, 17 + 2 * i);
        s += line;
    }
    // Projects the position onto two planes and replaces the vertex's own coordinates, including
    // any wave offset added to them above.
    if (mode == 1) s += "    uv = vec2(dot(p, c[40]), dot(p, c[41]));\n";
    // Takes coordinates from the direction between the point in c[44] and the vertex, scaled by
    // c[44].w around the middle of the texture. A vertex straight along z from that point gets
    // (0.5, 0.5).
    if (mode == 2)
        s += "    {\n        vec3 r = normalize(p.xyz - c[44].xyz);\n"
             "        r.z = -r.z;\n"
             "        uv = r.xy * c[44].w + vec2(0.5);\n    }\n";
    // The clamp comes once all lights are summed, and the offset in c[6] applies in every mode.
    // The fog line has to stay after Emit, which also writes vFog: here the factor comes from c[4]
    // as scale and bias, and uFog has no effect.
    s += "    vDiffuse = clamp(colour, 0.0, 1.0);\n    vSpecular = vec4(0.0);\n"
         "    vTexcoord[0] = vec4(uv + c[6].xy, 0.0, 1.0);\n"
         "    vTexcoord[1] = vec4(0.0, 0.0, 0.0, 1.0);\n"
         "    vTexcoord[3] = vec4(0.0, 0.0, 0.0, 1.0);\n"
         "    vec4 clip = Transform(p, 0);\n"
         "    vTexcoord[2] = DepthCoordinate(clip);\n"
         "    Emit(clip);\n"
         "    vFog = clamp(clip.w * c[4].x + c[4].y, 0.0, 1.0);\n";
    return s;
}

}  // namespace

// The define must follow #version and precede the head's #ifdef, so with remapping the head's own
// first line is skipped and written again in front. The literal in strlen must therefore equal
// that first line exactly.
std::string GLPROG_VertexSource(const GlVertexKey& key, bool remapDepth) {
    std::string s = remapDepth ? "#version 330 core\n#define REMAP_DEPTH 1\n" : "";
    s += remapDepth ? kVertexHead + strlen("#version 330 core\n") : kVertexHead;
    s += "void main() {\n";
    // The terrain body writes all outputs itself and calls Emit, so nothing below may be added to
    // it.
    if (key.program == HOST_VSPROG_TERRAIN) return s + TerrainBody(key.features) + "}\n";
    // The range test relies on the three PORT values being consecutive. Each branch here fills the
    // colours and all four coordinate sets, because an output left unwritten is undefined in the
    // pixel shader.
    if (key.program >= HOST_VSPROG_PORT_A && key.program <= HOST_VSPROG_PORT_C) {
        s += "    vDiffuse = aDiffuse;\n    vSpecular = vec4(0.0);\n";
        // B keeps the third and fourth components of its coordinates, so a projected lookup can
        // divide by w; A forces w to 1, and C has no coordinates at all.
        s += key.program == HOST_VSPROG_PORT_C   ? "    vTexcoord[0] = vec4(0.0, 0.0, 0.0, 1.0);\n"
             : key.program == HOST_VSPROG_PORT_B ? "    vTexcoord[0] = aTexcoord0 + vec4(c[6].xy, 0.0, 0.0);\n"
                                                 : "    vTexcoord[0] = vec4(aTexcoord0.xy + c[6].xy, 0.0, 1.0);\n";
        s += "    vTexcoord[1] = vec4(0.0, 0.0, 0.0, 1.0);\n";
        s += "    vTexcoord[2] = vec4(0.0, 0.0, 0.0, 1.0);\n    vTexcoord[3] = vec4(0.0, 0.0, 0.0, 1.0);\n";
    } else if (key.program == GLPROG_VERTEX_PIXELS || key.program == GLPROG_VERTEX_PASS) {
        // These two programs copy all colours and coordinates straight from the attributes,
        // whatever key.features says.
        s += "    vDiffuse = aDiffuse;\n    vSpecular = aSpecular;\n";
        s += "    vTexcoord[0] = aTexcoord0;\n    vTexcoord[1] = aTexcoord1;\n";
        s += "    vTexcoord[2] = aTexcoord2;\n    vTexcoord[3] = aTexcoord3;\n";
    } else {
        // Vertices with a normal carry no colour: they take the grey that the
        // doubling stages turn into full intensity.
        s += (key.features & HOST_VSFEAT_COLOUR)   ? "    vDiffuse = aDiffuse;\n"
             : (key.features & HOST_VSFEAT_NORMAL) ? "    vDiffuse = vec4(0.5, 0.5, 0.5, 1.0);\n"
                                                   : "    vDiffuse = vec4(1.0);\n";
        s += "    vSpecular = vec4(0.0);\n";
        // A missing set reads as (0, 0, 0, 1); the 1 keeps a projected lookup from dividing by
        // zero.
        s += (key.features & HOST_VSFEAT_TEXCOORD0) ? "    vTexcoord[0] = aTexcoord0;\n"
                                                    : "    vTexcoord[0] = vec4(0.0, 0.0, 0.0, 1.0);\n";
        s += (key.features & HOST_VSFEAT_TEXCOORD1) ? "    vTexcoord[1] = aTexcoord1;\n"
                                                    : "    vTexcoord[1] = vec4(0.0, 0.0, 0.0, 1.0);\n";
        s += "    vTexcoord[2] = vec4(0.0, 0.0, 0.0, 1.0);\n    vTexcoord[3] = vec4(0.0, 0.0, 0.0, 1.0);\n";
    }
    switch (key.program) {
        // With a 640 by 480 viewport at (0, 0), pixel (320, 240) maps to (0, 0). Multiplying by w
        // cancels GL's later divide while keeping interpolation in perspective; a fourth component
        // of zero or less is taken as w = 1.
        case GLPROG_VERTEX_PIXELS:
            // Pixel positions with 1 / w; the viewport's corner is pixel (x, y).
            s += "    float w = aPosition.w > 0.0 ? 1.0 / aPosition.w : 1.0;\n"
                 "    vec2 ndc = vec2((aPosition.x - uViewport.x) * 2.0 / uViewport.z - 1.0,\n"
                 "                    1.0 - (aPosition.y - uViewport.y) * 2.0 / uViewport.w);\n"
                 "    Emit(vec4(ndc * w, aPosition.z * w, w));\n";
            break;
        case HOST_VSPROG_SCREEN:
            // Screen coordinates 0 to 1 and view depth through the screen
            // matrix, whose w is the depth: x and y are scaled by it so that
            // they stay where they are after the divide, and depth keeps its
            // perspective.
            s += "    vec4 clip = Transform(vec4(aPosition.xyz, 1.0), 40);\n"
                 "    Emit(vec4(clip.xy * clip.w, clip.zw));\n";
            break;
        case HOST_VSPROG_WORLD:
            s += "    vec4 clip = Transform(vec4(aPosition.xyz, 1.0), 0);\n"
                 "    vTexcoord[2] = DepthCoordinate(clip);\n"
                 "    Emit(clip);\n";
            break;
        // DepthCoordinate replaces the placeholder written to set 2 above. Fog is set after Emit
        // to override its value, and it follows the vertex's own z, not the transformed depth.
        case HOST_VSPROG_PORT_A:
        case HOST_VSPROG_PORT_B:
        case HOST_VSPROG_PORT_C:
            s += "    vec4 clip = Transform(vec4(aPosition.xyz, 1.0), 0);\n"
                 "    vTexcoord[2] = DepthCoordinate(clip);\n"
                 "    Emit(clip);\n"
                 "    vFog = clamp(aPosition.z * c[4].x + c[4].y, 0.0, 1.0);\n";
            break;
        // GLPROG_VERTEX_PASS and unlisted programs land here: the position is taken as clip space
        // already, with w = 1.
        default:
            s += "    Emit(vec4(aPosition.xyz, 1.0));\n";
            break;
    }
    s += "}\n";
    return s;
}

// Turns the stage key into straight-line code, one block per active stage, followed by the alpha
// test and then fog. All samplers are declared, used or not.
std::string GLPROG_PixelSource(const GlPixelKey& key) {
    std::string s = "#version 330 core\nuniform vec4 uFogColour;\nuniform vec4 uFactor;\nuniform float uAlphaRef;\n";
    char line[160];
    for (uint32_t i = 0; i < HOST_MAX_STAGES; ++i) {
        snprintf(line, sizeof line, "uniform sampler2D uStage%u;\n", i);
        s += line;
    }
    s += "in vec4 vDiffuse;\nin vec4 vSpecular;\nin vec4 vTexcoord[4];\nin float vFog;\n";
    s += "layout(location = 0) out vec4 oColour;\n";
    // current starts as the diffuse colour, so a key whose first stage is off draws plain vertex
    // colour. temp starts at zero for stages that read it before one has written it.
    s += "void main() {\n    vec4 current = vDiffuse;\n    vec4 temp = vec4(0.0);\n    vec4 texel;\n";
    for (uint32_t i = 0; i < HOST_MAX_STAGES; ++i) {
        const GlStageKey& stage = key.stages[i];
        // The first stage with no colour operation ends the cascade, and later stages are ignored
        // even if they are set up.
        if (stage.colourOp == 0 || stage.colourOp == HOST_TOP_DISABLE) break;
        if (UsesTexture(stage)) {
            char coordinates[32];
            if (stage.texcoord < HOST_MAX_TEXCOORD_SETS)
                snprintf(coordinates, sizeof coordinates, "vTexcoord[%u]", stage.texcoord);
            else
                snprintf(coordinates, sizeof coordinates, "vec4(0.0, 0.0, 0.0, 1.0)");
            // textureProj divides x and y by the fourth component; this applies to stage 0 alone,
            // and other stages sample x and y as they are.
            if (i == 0 && key.projected)
                snprintf(line, sizeof line, "    texel = textureProj(uStage0, %s);\n", coordinates);
            else
                snprintf(line, sizeof line, "    texel = texture(uStage%u, %s.xy);\n", i, coordinates);
            s += line;
        }
        // Both halves read the registers as the stage found them; every
        // operation saturates.
        s += "    {\n        vec3 colour = clamp(" + Operation(stage.colourOp, stage.colourArg, false) +
             ", 0.0, 1.0);\n";
        s += "        float alpha = clamp(" + Operation(stage.alphaOp, stage.alphaArg, true) + ", 0.0, 1.0);\n";
        // A stage that writes temp leaves current untouched, so the next stage still sees the
        // earlier result there.
        s += stage.toTemp ? "        temp = vec4(colour, alpha);\n" : "        current = vec4(colour, alpha);\n";
        s += "    }\n";
    }
    // Zero means no test at all. Alpha 0.5 becomes floor(127.5 + 0.5) = 128, so it passes
    // GREATEREQUAL against a reference of 128.
    if (key.alphaFunc) {
        // The reference is a byte: the test compares on the 0 to 255 scale.
        s += "    {\n        float alpha = floor(current.a * 255.0 + 0.5);\n";
        s += std::string("        if (!(") + Comparison(key.alphaFunc) + ")) discard;\n    }\n";
    }
    // A factor of 1 keeps the colour and 0 gives pure fog colour. Alpha is left alone, so blending
    // is unaffected by fog.
    if (key.fog) s += "    current.rgb = mix(uFogColour.rgb, current.rgb, vFog);\n";
    s += "    oColour = current;\n}\n";
    return s;
}

// Builds the fixed pixel programs, which ignore stage state. An unknown number returns an empty
// string, not a shader, so callers need to check for that.
std::string GLPROG_PixelProgramSource(uint32_t program) {
    std::string s = "#version 330 core\n";
    for (uint32_t i = 0; i < 4; ++i) s += "uniform sampler2D uStage" + std::to_string(i) + ";\n";
    s += "in vec4 vDiffuse;\nin vec4 vSpecular;\nin vec4 vTexcoord[4];\nin float vFog;\n";
    s += "layout(location = 0) out vec4 oColour;\n";
    switch (program) {
        // Both variants average four samples, one per stage with its own coordinate set. They
        // differ in alpha: averaged for BLUR_ALL, taken from the vertex colour otherwise.
        case HOST_PSPROG_BLUR_COLOUR:
        case HOST_PSPROG_BLUR_ALL:
            s += "void main() {\n"
                 "    vec4 sum = texture(uStage0, vTexcoord[0].xy) + texture(uStage1, vTexcoord[1].xy) +\n"
                 "               texture(uStage2, vTexcoord[2].xy) + texture(uStage3, vTexcoord[3].xy);\n"
                 "    sum *= 0.25;\n";
            s += program == HOST_PSPROG_BLUR_ALL ? "    oColour = sum;\n}\n"
                                                 : "    oColour = vec4(sum.rgb, vDiffuse.a);\n}\n";
            return s;
        // Each channel picks an entry in its own table and the three results are added. Red and
        // blue swap the coordinates because their tables run down the texture, while green's runs
        // across. A value of 1 gives entry 255 at 255.5 / 256, still inside the table.
        case HOST_PSPROG_LOOKUP:
            // Texel i of a 256-texel table has its centre at (i + 0.5) / 256.
            s += "vec2 Entry(float value) {\n"
                 "    return vec2((floor(clamp(value, 0.0, 1.0) * 255.0 + 0.5) + 0.5) / 256.0, 0.5);\n"
                 "}\n"
                 "void main() {\n"
                 "    vec4 source = texture(uStage0, vTexcoord[0].xy);\n"
                 "    vec4 sum = texture(uStage1, Entry(source.r).yx) + texture(uStage2, Entry(source.g)) +\n"
                 "               texture(uStage3, Entry(source.b).yx);\n"
                 "    oColour = clamp(sum, 0.0, 1.0);\n"
                 "}\n";
            return s;
        // Colour comes from the table on stage 2, addressed by the set that DepthCoordinate fills
        // in the world programs; alpha comes from the picture on stage 0.
        case HOST_PSPROG_DEPTH_MASK:
            s += "void main() {\n"
                 "    oColour = vec4(texture(uStage2, vTexcoord[2].xy).rgb, texture(uStage0, vTexcoord[0].xy).a);\n"
                 "}\n";
            return s;
        // The mask's red channel becomes the alpha, so the blurred picture covers the target where
        // the mask is bright; the vertex colour scales both.
        case HOST_PSPROG_DEPTH_BLEND:
            s += "void main() {\n"
                 "    vec4 blurred = texture(uStage0, vTexcoord[0].xy);\n"
                 "    float mask = texture(uStage1, vTexcoord[1].xy).r;\n"
                 "    oColour = vec4(blurred.rgb * vDiffuse.rgb, mask * vDiffuse.a);\n"
                 "}\n";
            return s;
        default:
            return std::string();
    }
}

// Xors and multiplies byte by byte, in the manner of FNV-1a, with unsigned wraparound. It reads
// the raw bytes of the key, padding included, so equal keys hash alike only if any padding bytes
// are equal too, for instance by zeroing the key before filling it.
uint64_t GLPROG_HashPixelKey(const GlPixelKey& key) {
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&key);
    uint64_t hash = 1469598103934665603ull;
    for (size_t i = 0; i < sizeof key; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
}
