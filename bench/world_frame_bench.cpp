// One world frame of the fixed path on llvmpipe, headless at 640 x 480: 200
// instances of a 600-vertex model of four material groups drawn by
// GFX_DrawModel (for instances of their own, and again as free model
// pieces, which light every index's vertex), and a terrain group of 39,936 triangles in 64 materials
// lit by four dynamic lights drawn by GFX_DrawUnitGroup, inside the frame
// bracket; against a loop of direct GL calls drawing the same triangles
// with the same vertex programs (the port's program A and the terrain
// variant of four lights): the models lit and transformed once beforehand
// by GFX_LightVertices, one buffer per model and per material, no lists and
// no state cache. Both clear the frame first and finish every frame.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/paired.h"
#include "bench/port_bench_kit.h"
#include "camera/camera.h"
#include "platform/host/gfx_gl_programs.h"
#include "render/pc/device_manager.h"
#include "render/port/model_draw.h"
#include "render/port/port.h"
#include "render/port/port_lists.h"
#include "render/port/terrain_draw.h"
#include "render/port/texture_slots.h"
#include "world/instance/instance.h"
#include "world/instance/lights.h"
#include "world/units/object_format.h"
#include "world/units/terrain_format.h"
#include "world/units/unit_format.h"

namespace {

constexpr uint32_t kWidth = 640, kHeight = 480;
constexpr int kInstances = 200;
// The grid gives 19 quads in each of 29 row gaps, so 1,102 triangles or 3,306 indices a model.
constexpr int kModelColumns = 20, kModelRows = 30;  // 600 vertices
constexpr int kMaterials = 64;
constexpr int kMeshColumns = 12, kMeshRows = 26;  // 624 triangles a material

// A model patch: a bent grid of 600 vertices in four groups of rows.
struct BenchModel {
    // The vectors own the storage that segment, model and the group chain point into, so none may
    // grow once the constructor has taken their addresses. Copying the struct would leave the copy
    // pointing at the source's data.
    std::vector<ModelVertex> vertices;
    std::vector<uint32_t> colours;
    std::vector<uint8_t> groupBytes;
    std::vector<std::vector<uint16_t>> groups;
    ModelSegment segment{};
    ObjectModel model{};

    BenchModel() {
        for (int r = 0; r < kModelRows; ++r)
            for (int c = 0; c < kModelColumns; ++c)
                vertices.push_back(ModelVertex{int16_t(c * 2 - 20), int16_t(r * 2 - 30), int16_t((c * c) / 20), 0, 0,
                                               127, 0, 0, 0, 0});
        colours.assign(vertices.size(), 0x80606060u);
        groups.resize(4);
        for (int r = 0; r + 1 < kModelRows; ++r)
            for (int c = 0; c + 1 < kModelColumns; ++c) {
                // Corners of one quad: a and b on row r, d and e right below them on the next row.
                // The two triangles share the edge from b to d.
                const uint16_t a = uint16_t(r * kModelColumns + c), b = uint16_t(a + 1),
                               d = uint16_t(a + kModelColumns), e = uint16_t(d + 1);
                // Integer division spreads the 29 quad rows over four groups: rows 0 to 7 go to
                // group 0, 8 to 14 to group 1, 15 to 21 to group 2 and 22 to 28 to group 3. Row
                // 28, for example, gives 112 / 29 = 3, so the result stays below 4.
                for (uint16_t i : {a, b, d, d, b, e}) groups[size_t(r * 4 / (kModelRows - 1))].push_back(i);
            }
        // Starts at one header, not zero, to leave room for the empty group that ends the chain.
        // Index counts are rounded up to even, so each list fills whole 4-byte units and the
        // header after it stays aligned; the copy loop must advance by the same rounded size.
        size_t bytes = sizeof(ModelMaterialGroup);
        for (const auto& g : groups) bytes += sizeof(ModelMaterialGroup) + 2 * ((g.size() + 1) & ~size_t(1));
        groupBytes.assign(bytes, 0);
        size_t at = 0;
        ModelMaterialGroup* previous = nullptr;
        // Runs once more than there are groups: the last pass only links the final group to the
        // closing header, whose count and link stay zero from the assign above.
        for (size_t k = 0; k <= groups.size(); ++k) {
            auto* g = reinterpret_cast<ModelMaterialGroup*>(groupBytes.data() + at);
            if (previous) previous->next = g;
            if (k < groups.size()) {
                g->indexCount = int16_t(groups[k].size());
                memcpy(g->Indices(), groups[k].data(), 2 * groups[k].size());
                at += sizeof(ModelMaterialGroup) + 2 * ((groups[k].size() + 1) & ~size_t(1));
            }
            previous = g;
        }
        segment.firstVertex = 0;
        // The range is inclusive, so the last vertex is 599 and not the count of 600.
        segment.lastVertex = int16_t(vertices.size() - 1);
        model.version = kModelVersion;
        model.segmentCount = 1;
        model.segments = &segment;
        model.vertexCount = int32_t(vertices.size());
        model.vertices = vertices.data();
        model.vertexColours = colours.data();
        model.groups = reinterpret_cast<ModelMaterialGroup*>(groupBytes.data());
    }
};

// The terrain: one leaf a material, each a grid of 13 by 27 vertices.
struct BenchTerrain {
    // As in the model, the structs at the end point into these vectors. A vector whose elements
    // are pointed at must have its final size first, and the whole terrain must stay where it was
    // built.
    std::vector<TerrainShortVertex> vertices;
    std::vector<std::vector<uint16_t>> indices;
    std::vector<TerrainMaterial> materials;
    std::vector<uint32_t> table;
    std::vector<std::vector<Ptr32<TerrainLeafMesh>>> visible;
    std::vector<int16_t> order;
    std::vector<TerrainLeafMesh> meshes;
    std::vector<TerrainNode> nodes;
    std::vector<Ptr32<TerrainNode>> children;
    TerrainGroup group{};
    GeometryGroup geometryGroup{};
    UnitTerrainVertices terrainVertices{};
    UnitGeometry geometry{};
    StreamUnitData unit{};

    BenchTerrain() {
        indices.resize(kMaterials);
        for (int m = 0; m < kMaterials; ++m) {
            // Lays the materials out 8 by 8. A patch is 60 wide and 78 deep, so with steps of 60
            // and 80 neighbours in x touch and those in z are 2 apart. Material 9 starts at x =
            // -180, z = 280.
            const int ox = (m % 8) * 60 - 240, oy = (m / 8) * 80 + 200;
            // Indices count from the start of the shared vertex array, not from the patch. Each
            // patch adds 351 vertices, 22,464 in all, which still fits 16 bits.
            const uint16_t base = uint16_t(vertices.size());
            for (int r = 0; r <= kMeshRows; ++r)
                for (int c = 0; c <= kMeshColumns; ++c)
                    vertices.push_back(TerrainShortVertex{{int16_t(ox + c * 5), int16_t(-60), int16_t(oy + r * 3), 0},
                                                          0x80606060u, {int16_t(c * 512), int16_t(r * 512)}, {0, 0}});
            for (int r = 0; r < kMeshRows; ++r)
                for (int c = 0; c < kMeshColumns; ++c) {
                    const uint16_t a = uint16_t(base + r * (kMeshColumns + 1) + c), b = uint16_t(a + 1),
                                   d = uint16_t(a + kMeshColumns + 1), e = uint16_t(d + 1);
                    for (uint16_t i : {a, b, d, d, b, e}) indices[size_t(m)].push_back(i);
                }
            materials.push_back(TerrainMaterial{0, 0, {}, -1, float(m) * 0.001f, 0});
        }
        // Raw 32-bit words for the table's head and its entries, one and then five for each
        // material, 321 in all. The entries are reached through the head, so they must follow it
        // in the same block.
        table.assign(1 + 5 * kMaterials, 0);
        auto* head = reinterpret_cast<TerrainMaterialTable*>(table.data());
        head->count = kMaterials;
        // These three get their full size before the loop below takes addresses of their elements;
        // growing them inside it would leave the earlier pointers dangling.
        visible.assign(kMaterials, std::vector<Ptr32<TerrainLeafMesh>>(1));
        meshes.assign(kMaterials, TerrainLeafMesh{});
        nodes.assign(kMaterials + 1, TerrainNode{});
        for (int m = 0; m < kMaterials; ++m) {
            TerrainMaterialEntry& e = head->Entries()[m];
            e.material = &materials[size_t(m)];
            // Room for one mesh matches the single slot in this material's visible list; a second
            // leaf with the same material would need both raised.
            e.visibleRoom = 1;
            e.visible = visible[size_t(m)].data();
            order.push_back(int16_t(m));
            TerrainLeafMesh& mesh = meshes[size_t(m)];
            mesh.first = 1;
            mesh.material = m;
            mesh.indexCount = int32_t(indices[size_t(m)].size());
            mesh.indices = indices[size_t(m)].data();
            TerrainNode& leaf = nodes[size_t(m) + 1];
            // Far larger than the terrain, whose coordinates stay below 1,000, so the bounds do
            // not decide which leaves are drawn. Learn relies on all 64 being drawn.
            leaf.radius = 1.0e5f;
            leaf.leaves = &mesh;
            children.push_back(&leaf);
        }
        nodes[0].radius = 1.0e5f;
        nodes[0].childCount = kMaterials;
        // Taken only after the loop, because each push_back may move the array.
        nodes[0].children = children.data();
        group.root = &nodes[0];
        group.materials = head;
        group.drawOrder = order.data();
        geometryGroup.terrain = &group;
        terrainVertices.shortCount = int32_t(vertices.size());
        terrainVertices.shortVertices = vertices.data();
        geometry.terrainVertices = &terrainVertices;
        unit.geometry = &geometry;
    }
};

// Places the models in a grid of 20 columns and 10 rows at depth 900, the translation standing in
// row 3. Instance 45 is in column 5, row 2, so x = -225 and y = -100.
Matrix InstanceView(int i) {
    Matrix m = MATH_IdentityMatrix;
    m.m[3][0] = float((i % 20) * 50 - 475);
    m.m[3][1] = float((i / 20) * 40 - 180);
    m.m[3][2] = 900.0f;
    return m;
}

// Does not ask whether the source compiled: a shader that failed makes the link fail, and Program
// reports that by returning 0.
GLuint Compile(GLenum kind, const std::string& source) {
    const GLuint shader = glCreateShader(kind);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    return shader;
}

// The colour is doubled, so a diffuse byte of 0x80 already gives full brightness and larger ones
// are clamped. With the white texture bound, the result depends on the diffuse colour alone.
const char* const kRawPixel = R"(#version 330 core
uniform sampler2D uStage0;
in vec4 vDiffuse;
in vec4 vSpecular;
in vec4 vTexcoord[4];
in float vFog;
layout(location = 0) out vec4 oColour;
void main() {
    oColour = clamp(texture(uStage0, vTexcoord[0].xy) * vDiffuse * 2.0, 0.0, 1.0);
}
)";

// Runs the same scene down two paths. Start must succeed before either frame is drawn: it sets the
// global camera and lights, then Learn draws one port frame and builds the raw path's programs,
// buffers and constants from it. The raw data is fixed from then on, so a later change to the
// camera, lights or scene would reach only the port's side.
class WorldFrameBench {
public:
    bool Start() {
        if (!BENCH_StartPort(BENCH_PortSettings(kWidth, kHeight))) return false;
        m_savedCamera = g_camera;
        memcpy(m_savedLights, g_dynamicLights, sizeof m_savedLights);
        g_camera = Camera{};
        g_camera.worldToScreen = MATH_IdentityMatrix;
        // Each column is a plane, its normal in rows 0 to 2 and its offset in row 3. Column 0
        // yields the point's z; the other four have no normal and an offset of 1.0e6, so they give
        // 1.0e6 for every point and cut nothing off.
        g_camera.frustumA.m[2][0] = 1.0f;
        g_camera.frustumA.m[3][1] = g_camera.frustumA.m[3][2] = 1.0e6f;
        g_camera.frustumB.m[3][0] = g_camera.frustumB.m[3][1] = 1.0e6f;
        g_camera.farDistance = 1.0e6f;
        memset(g_dynamicLights, 0, sizeof m_savedLights);
        for (int i = 0; i < 4; ++i) {
            // Takes slots 0, 3, 6 and 9, with empty slots between them. The lights stand at x =
            // -225, -75, 75 and 225, and a radius of 5,000 takes in the whole terrain from each of
            // them.
            DynamicLight& l = g_dynamicLights[i * 3];
            l.owner = reinterpret_cast<Instance*>(&m_owner);
            l.position[0] = float(i * 150 - 225);
            l.position[1] = -40.0f;
            l.position[2] = 600.0f;
            l.radius = 5000.0f;
            // Each light has one colour channel: the first three take channels 0, 1 and 2, and the
            // fourth takes channel 0 again.
            l.colour[i % 3] = 60.0f;
        }
        // Comes after the camera and lights and before Learn, which draws this terrain and derives
        // its constants from that state.
        GFX_CreateUnitVertexBuffers(&m_terrain.unit);
        return Learn();
    }

    ~WorldFrameBench() {
        // The GL objects go first, while the context they belong to still exists; BENCH_StopPort
        // has to stay last.
        for (GLuint b : m_buffers) glDeleteBuffers(1, &b);
        for (GLuint a : m_arrays) glDeleteVertexArrays(1, &a);
        if (m_white) glDeleteTextures(1, &m_white);
        for (GLuint p : {m_modelProgram, m_terrainProgram})
            if (p) glDeleteProgram(p);
        GFX_ReleaseUnitVertexBuffers(&m_terrain.unit);
        g_camera = m_savedCamera;
        memcpy(g_dynamicLights, m_savedLights, sizeof m_savedLights);
        BENCH_StopPort();
    }

    // asInstances: each model drawn for an instance of its own (its
    // segment's vertices lit once, the groups indexing them); else as free
    // model pieces (each group's vertices lit for every index).
    void OursFrame(bool asInstances) {
        m_asInstances = asInstances;
        BENCH_PortFrame([this] { Queue(); });
    }

    void RawFrame() {
        BENCH_ClearRawFrame(m_framebuffer, kWidth, kHeight);
        // Sets the state this loop depends on every time, since port frames run in between and may
        // leave other values.
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);
        glDisable(GL_STENCIL_TEST);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, m_white);
        // A sampler object left on unit 0 would override the texture's own filters. One that wants
        // mipmaps would make the single-level white texture incomplete, and it would then read as
        // black.
        glBindSampler(0, 0);
        glUseProgram(m_modelProgram);
        // The models' vertices were already moved into view space when they were lit, so only the
        // projection is left to apply. The terrain's are untransformed and take the combined
        // matrix.
        SetCommon(m_modelProgram, m_projection);
        for (int i = 0; i < kInstances; ++i) {
            glBindVertexArray(m_arrays[size_t(i)]);
            glDrawElements(GL_TRIANGLES, m_modelIndexCount, GL_UNSIGNED_SHORT, nullptr);
        }
        glUseProgram(m_terrainProgram);
        SetCommon(m_terrainProgram, m_groupMatrix);
        // Sends the first eight of the twelve rows in m_lights; the terrain program was built for
        // four lights.
        glUniform4fv(glGetUniformLocation(m_terrainProgram, "c[16]"), 8, &m_lights[0][0]);
        for (int m = 0; m < kMaterials; ++m) {
            const float scroll[4] = {0.0f, m_terrain.materials[size_t(m)].value, 0.0f, 1.0f / 4096.0f};
            // Replaces the c[6] that SetCommon has just set, with this material's own value in the
            // second component, so it must come after SetCommon and before the draw.
            glUniform4fv(glGetUniformLocation(m_terrainProgram, "c[6]"), 1, scroll);
            // Relies on the order in which Learn made the arrays: 200 for the models, then one for
            // each material.
            glBindVertexArray(m_arrays[size_t(kInstances + m)]);
            glDrawElements(GL_TRIANGLES, GLsizei(m_terrain.indices[size_t(m)].size()), GL_UNSIGNED_SHORT, nullptr);
        }
        // Waits for the drawing to end, so its cost falls within this side's time and does not
        // spill into the port's next frame.
        glFinish();
        // The index buffer binding belongs to the bound vertex array, so leaving one bound would
        // let the next index buffer bind elsewhere overwrite it.
        glBindVertexArray(0);
        glUseProgram(0);
        glDisable(GL_DEPTH_TEST);
    }

private:
    void Queue() {
        for (int i = 0; i < kInstances; ++i) {
            ModelDrawArgs args;
            args.model = &m_model.model;
            args.view = InstanceView(i);
            // One matrix is enough because the model has a single segment.
            args.segments = &MATH_IdentityMatrix;
            if (m_asInstances) args.instance = &m_instances[size_t(i)];
            GFX_DrawModel(args);
        }
        GFX_DrawUnitGroup(&m_terrain.geometry, &m_terrain.geometryGroup);
    }

    // Uniforms both programs share: the transform, no fog, the viewport.
    void SetCommon(GLuint program, const float (&columns)[4][4]) {
        // Fills c[0] to c[3], one matrix column each. Uniform calls act on the program in use, so
        // glUseProgram must come first. A name the program lacks gives location -1, which GL
        // ignores without an error, so a misspelt name would go unnoticed.
        glUniform4fv(glGetUniformLocation(program, "c[0]"), 4, &columns[0][0]);
        const float fog[4] = {0.0f, 1.0f, 0.0f, 0.0f};
        glUniform4fv(glGetUniformLocation(program, "c[4]"), 1, fog);
        const float zero[4] = {0.0f, 0.0f, 0.0f, 1.0f / 4096.0f};
        glUniform4fv(glGetUniformLocation(program, "c[6]"), 1, zero);
        glUniform4f(glGetUniformLocation(program, "uViewport"), 0.0f, 0.0f, float(kWidth), float(kHeight));
        glUniform4f(glGetUniformLocation(program, "uFog"), 0.0f, 0.0f, 0.0f, 0.0f);
        glUniform4f(glGetUniformLocation(program, "uClipPlane"), 0.0f, 0.0f, 0.0f, 0.0f);
        glUniform1i(glGetUniformLocation(program, "uStage0"), 0);
    }

    GLuint Program(const GlVertexKey& key) {
        const GLuint program = glCreateProgram();
        const GLuint vertex = Compile(GL_VERTEX_SHADER, GLPROG_VertexSource(key, false));
        const GLuint pixel = Compile(GL_FRAGMENT_SHADER, kRawPixel);
        glAttachShader(program, vertex);
        glAttachShader(program, pixel);
        glLinkProgram(program);
        // The shaders are still attached, so this only marks them; GL frees them along with the
        // program.
        glDeleteShader(vertex);
        glDeleteShader(pixel);
        GLint linked = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        return linked ? program : 0;
    }

    // One frame of ours teaches the raw loop its framebuffer; the models are
    // lit once by the same code, the terrain's constants made the same way.
    bool Learn() {
        GFX_BeginFrame(0);
        Queue();
        GFX_DrawFrameLists();
        GLint framebuffer = 0;
        // Read while the frame is still open and its lists have just been drawn, so this is the
        // target the port really draws to.
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
        GFX_EndFrame(0);
        // One item for each material shows that no leaf was left out; otherwise the two sides
        // would draw different triangles.
        if (GFX_GetTerrainDrawStats().items != uint32_t(kMaterials)) return false;
        m_framebuffer = GLuint(framebuffer);
        m_modelProgram = Program(GlVertexKey{HOST_VSPROG_PORT_A, 0});
        m_terrainProgram = Program(GlVertexKey{HOST_VSPROG_TERRAIN, GFX_TerrainShaderVariant(4, 0)});
        if (!m_modelProgram || !m_terrainProgram) return false;

        Matrix projection;
        GFX_GetPortProjection(&projection);
        Columns(projection, m_projection);
        Matrix groupView = g_camera.worldToScreen, wvp;
        // Start made worldToScreen the identity, so the product equals the projection here.
        MATH_MatrixMultiply(&wvp, projection, groupView);
        Columns(wvp, m_groupMatrix);
        const float origin[3] = {0, 0, 0};
        // Must find exactly the four lights that the shader variant above was chosen for, or the
        // program and its constants would not match.
        if (GFX_TerrainLightConstants(0xFFFF, origin, m_lights) != 4) return false;

        glGenTextures(1, &m_white);
        glBindTexture(GL_TEXTURE_2D, m_white);
        const uint32_t white = 0xFFFFFFFFu;
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &white);
        // The default minifying filter needs mipmaps, and this texture has only level 0.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

        std::vector<uint16_t> modelIndices;
        // Joins the four groups into one list, so the raw loop draws a model with a single call.
        for (const auto& g : m_model.groups) modelIndices.insert(modelIndices.end(), g.begin(), g.end());
        m_modelIndexCount = GLsizei(modelIndices.size());
        std::vector<PortVertex1> lit(m_model.vertices.size());
        for (int i = 0; i < kInstances; ++i) {
            GFX_LightVertices(int32_t(lit.size()) - 1, 0, InstanceView(i), kDefaultModelLighting, m_model.vertices.data(),
                              lit.data(), m_model.colours.data(), MATH_IdentityMatrix);
            // The buffer upload copies the data, so the same lit vector can be filled again for
            // the next instance.
            MakeArray(lit.data(), lit.size() * sizeof(PortVertex1), modelIndices, false);
        }
        for (int m = 0; m < kMaterials; ++m) {
            // The material's own vertices, its indices rebased onto them.
            const std::vector<uint16_t>& source = m_terrain.indices[size_t(m)];
            // Material 1, for example, uses vertices 351 to 701; they are uploaded alone and its
            // indices become 0 to 350.
            const uint16_t first = *std::min_element(source.begin(), source.end());
            const uint16_t last = *std::max_element(source.begin(), source.end());
            std::vector<uint16_t> rebased;
            for (uint16_t i : source) rebased.push_back(uint16_t(i - first));
            MakeArray(&m_terrain.vertices[first], (last - first + 1u) * sizeof(TerrainShortVertex), rebased, true);
        }
        return true;
    }

    static void Columns(const Matrix& m, float (&out)[4][4]) {
        // Turns columns into rows, so that each output coordinate is the dot product of the vertex
        // with one uniform vector. The x translation in m[3][0] ends up as the last component of
        // out[0].
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r) out[c][r] = m.m[r][c];
    }

    void MakeArray(const void* vertices, size_t bytes, const std::vector<uint16_t>& indices, bool terrain) {
        GLuint array = 0, buffers[2] = {};
        glGenVertexArrays(1, &array);
        glBindVertexArray(array);
        glGenBuffers(2, buffers);
        glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes), vertices, GL_STATIC_DRAW);
        // Bound while the vertex array is bound, which records it; RawFrame then needs to bind
        // only the array.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * 2), indices.data(), GL_STATIC_DRAW);
        for (GLuint a : {0u, 1u, 3u, 4u}) glEnableVertexAttribArray(a);
        if (terrain) {
            const GLsizei stride = sizeof(TerrainShortVertex);
            // The shorts are not normalised, so a texture coordinate of 512 reaches the shader as
            // 512.0. The offsets 8, 12 and 16 follow the vertex's layout: four shorts, a colour,
            // then two pairs of shorts.
            glVertexAttribPointer(0, 4, GL_SHORT, GL_FALSE, stride, nullptr);
            // The colours are 32-bit words with alpha in the top byte, which lie in memory as
            // blue, green, red, alpha; GL_BGRA puts them back in order.
            glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(8));
            glVertexAttribPointer(3, 2, GL_SHORT, GL_FALSE, stride, reinterpret_cast<void*>(12));
            glVertexAttribPointer(4, 2, GL_SHORT, GL_FALSE, stride, reinterpret_cast<void*>(16));
        } else {
            const GLsizei stride = sizeof(PortVertex1);
            glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
            glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(12));
            glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(16));
            // Model vertices supply nothing for attribute 4, so it must not stay enabled without a
            // pointer of its own; the shader reads the constant attribute value instead.
            glDisableVertexAttribArray(4);
        }
        glBindVertexArray(0);
        m_arrays.push_back(array);
        m_buffers.push_back(buffers[0]);
        m_buffers.push_back(buffers[1]);
    }

    BenchModel m_model;
    BenchTerrain m_terrain;
    // Plain instances: unscaled, no colour mode, no tint.
    std::vector<Instance> m_instances = std::vector<Instance>(kInstances, [] {
        Instance i{};
        i.scale = Vector(1.0f, 1.0f, 1.0f);
        return i;
    }());
    // Still false during Learn, so the learning frame draws the models as free pieces.
    bool m_asInstances = false;
    Camera m_savedCamera;
    DynamicLight m_savedLights[kDynamicLightCount];
    // Gives the lights a non-null owner address. It is no Instance, so nothing may read instance
    // fields through it.
    uint64_t m_owner = 0;
    GLuint m_framebuffer = 0, m_modelProgram = 0, m_terrainProgram = 0, m_white = 0;
    std::vector<GLuint> m_arrays, m_buffers;
    GLsizei m_modelIndexCount = 0;
    float m_projection[4][4] = {}, m_groupMatrix[4][4] = {}, m_lights[12][4] = {};
};

void BM_WorldFrameOverRawGl(benchmark::State& state, bool asInstances) {
    WorldFrameBench bench;
    if (!bench.Start()) {
        // Returning here leaves the timed loop unrun; the benchmark is reported as skipped with
        // this message.
        state.SkipWithError("OpenGL 3.3 through EGL on Mesa is needed");
        return;
    }
    BENCH_RunPaired(
        state, 1.0, "port_frame", "raw_gl_frame", [&] { bench.OursFrame(asInstances); }, [&] { bench.RawFrame(); });
}
// The last argument becomes asInstances: false here, true in the registration below. With manual
// time, the library uses the durations the paired run reports and not its own clock.
BENCHMARK_CAPTURE(BM_WorldFrameOverRawGl, pieces, false)
    ->Name("Frame200Models40000TerrainTriangles/PortOverRawGl")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK_CAPTURE(BM_WorldFrameOverRawGl, instances, true)
    ->Name("Frame200Instances40000TerrainTriangles/PortOverRawGl")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

}  // namespace
