#pragma once
#include <cstdint>
#include <vector>

#include "core/math/matrix.h"
#include "core/math/vector.h"
#include "render/port/port_lists.h"

class SectionBounds;
struct Instance;
struct ModelVertex;
struct ObjectModel;

// Model drawing on the fixed path: a model's segments are transformed and lit
// per vertex on the processor with a quadratic form in the normal, given
// environment or screen coordinates, and each material group goes to the
// port's lists as an indexed batch with its mode word and key. On the shader
// path nothing is drawn here.

// The lighting of a model (208 bytes): per channel the form
// L = n · (M n' ) + constant, where M[i][j] holds the red, green and blue
// coefficient (and an unused fourth) and n' = (nx, ny, nz, 1).
struct ModelLighting {
    float form[3][4][4];  // [i][j][channel]
    float constant[3];
    float alphaScale;
};
static_assert(sizeof(ModelLighting) == 208);
// No form, constant 1, alpha scale 1: colours stay as they are.
extern const ModelLighting kDefaultModelLighting;

// Draw flags of the model draw.
enum ModelDrawFlag : uint32_t {
    MODEL_DRAW_MIRROR = 0x1,         // the copy mirrored about the mirror height
    MODEL_DRAW_UNTEXTURED = 0x2,     // texture bits cleared
    MODEL_DRAW_OPAQUE_ONLY = 0x4,    // blended groups other than class 2 skipped
    MODEL_DRAW_PLAIN_COLOUR = 0x8,   // default lighting with the instance colour, grey vertices
    MODEL_DRAW_UNBLENDED = 0x10,     // blend bits cleared
    MODEL_DRAW_SECOND_VIEW = 0x20,   // the camera's screen basis in place of its view
    MODEL_DRAW_MASK_PASS = 0x40,     // with 0x4: the class-7 pass without fading
    MODEL_DRAW_SPECIAL = 0x200,      // the special segment drawn faded
    MODEL_DRAW_SCREEN_UV = 0x400,    // screen-projected coordinates over the frame copy
    MODEL_DRAW_BATCHED = 0x800,      // batched records; the forms follow the instance scale
    MODEL_DRAW_INSTANCE_ONLY = 0x2000,
};
constexpr uint32_t kModelDrawMaskPass = MODEL_DRAW_OPAQUE_ONLY | MODEL_DRAW_MASK_PASS;

// Mode-word bits of model groups beyond the port's.
constexpr uint32_t MW_MODEL_EFFECT = 0x2000000;    // bit 25: handed to the effect set
constexpr uint32_t MW_MODEL_PASS1 = 0x4000000;     // bit 26: lit vertex by vertex
constexpr uint32_t MW_MODEL_SPHERE = 0x8000000;    // bit 27: sphere-mapped
// The part of the frame copy's texture the copy fills, in texture
// coordinates: all of it.
constexpr float kFrameCopyExtentU = 1.0f;
constexpr float kFrameCopyExtentV = 1.0f;

// What the mode-word adjustment of a group reads besides the flags.
struct ModelWordContext {
    uint32_t flags = 0;
    bool instance = false;
    uint8_t colourMode = 0;
    bool vertexData = false;
    float fade = 1.0f;
    bool overrideWord = false;
    uint32_t overrideValue = 0;
    bool effectBit = false;
};
// The group's word as the draw's flags and instance change it; false when
// the group is not drawn. May raise the port's class-4 flag.
bool GFX_AdjustModelModeWord(uint32_t* word, const ModelWordContext& c);

// The per-vertex colour of an instance's colour mode for one data byte, as
// a port colour (0xAARRGGBB).
uint32_t GFX_ModelModeColour(uint8_t mode, uint8_t byte);

// Lights and transforms vertices first to last into out[0..last - first]:
// positions through worldView, normals turned by the segment's axes into the
// lighting's form, colours from colours[] (0xAARRGGBB) times the form
// rounded to nearest and clamped to 0..255.
void GFX_LightVertices(int32_t last, int32_t first, const Matrix& worldView, const ModelLighting& lighting,
                       const ModelVertex* vertices, PortVertex1* out, const uint32_t* colours, const Matrix& segment);

// A texture coordinate stored as the high half of a float.
float GFX_UnpackModelCoordinate(uint16_t half);

// Everything the draw of one model takes.
struct ModelDrawArgs {
    const ObjectModel* model = nullptr;
    const ModelLighting* lighting = nullptr;  // null: the default
    Matrix view = MATH_IdentityMatrix;
    const Matrix* segments = nullptr;  // one a model segment
    uint64_t hiddenMask = 0;           // bit s hides groups of segment s
    float fade = 1.0f;                 // 1 drawn as it is, towards 0 faded
    uint32_t flags = 0;
    Instance* instance = nullptr;
    const uint8_t* vertexData = nullptr;  // per-vertex bytes of the colour mode
    float nearFactor = 0.0f;
};
void GFX_DrawModel(const ModelDrawArgs& args);

// One instance's model: fade 0 (seen) to 4096 (gone); model and vertex data
// null take the instance's; segments (null: the instance's) replace its
// segment matrices.
void GFX_DrawInstanceModel(Instance* instance, int32_t fade, uint32_t flags, const ObjectModel* model = nullptr,
                           const uint8_t* vertexData = nullptr, const Matrix* segments = nullptr);

// A free-standing model piece of the effects code: its model turned by
// Euler angles, placed at a position with a uniform scale (size × scale),
// optionally on a segment of an owner (segment above 0: that matrix first;
// any segment other than 0 also draws only the groups of model segment
// |segment| - 1). Lit at its position with kModelNodeGathersLight, else by
// its colour bytes (128 = 1); its alpha byte / 128 scales alpha.
struct ModelNode {
    ModelNode* next;
    const ObjectModel* model;
    const Instance* owner;
    Vector angles;
    Vector position;
    float size;
    float scale;
    uint32_t flags;
    int8_t segment;
    uint8_t colour[3];
    uint8_t alpha;
};
constexpr uint32_t kModelNodeGathersLight = 0x40000000;
// Draws every node of the chain inside the camera's view (nothing on the
// shader path).
void GFX_DrawModelNodes(const Matrix& view, const ModelNode* nodes);

// Counts of the port's draw: models that reached the lists, and whether a
// class-4 group or a batched model was queued this frame (cleared with the
// frame's lists).
struct ModelDrawStats {
    uint32_t models;
    bool class4Drawn;
    bool batchedModels;
};
const ModelDrawStats& GFX_GetModelDrawStats();
// Raises the frame's class-4 flag (terrain materials raise it too).
void GFX_NoteClass4Drawn();
void GFX_ResetModelDrawStats();

// The texture words of a model's drawing, for the remapping of its object's
// texture ids: every material group's mode word (a texture id in bits 0 to
// 12 until then) and the frame words of its texture flips.
void MODEL_CollectTextureWords(ObjectModel* model, std::vector<uint32_t*>* words);

// Checks of a model's drawing as its object loads: vertices, colours,
// segment runs, environment lists and the material chain inside the file,
// vertex numbers below the vertex count and segments inside the model.
void MODEL_CheckDrawing(const SectionBounds& bounds, const ObjectModel* model);
