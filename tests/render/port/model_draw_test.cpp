// Model drawing on the fixed path: the colour modes, the mode-word changes of
// a group, the lighting of vertices against a plain evaluation of the form,
// and what a model draw leaves in the port's lists (coordinates, winding,
// keys, hidden segments, fades).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "camera/camera.h"
#include "core/util/random.h"
#include "render/port/model_draw.h"
#include "tests/render/port/port_test_kit.h"
#include "world/game_tracker.h"
#include "world/instance/instance.h"
#include "world/units/object_format.h"

namespace {

// Checks model drawing at two levels. The first tests call single steps directly: a colour made
// from a mode and a byte, a mode word adjusted for its context, a coordinate unpacked, vertices
// lit. The later ones build a model in memory, draw it through a recorded port and read the queued
// batches back from the port's lists, so results are judged by words, keys and vertices, not by
// pixels. Those tests share the port's lists, the global camera and the projection distance: the
// lists must be reset between draws that are counted apart, and the fixture puts the other two
// back.
uint32_t Word(uint32_t klass, uint32_t blend, uint32_t slot = 0) {
    return slot | blend << MW_BLEND_SHIFT | klass << MW_CLASS_SHIFT;
}

TEST(ModelColourModes, EachModeGivesItsColourByteForByte) {
    // Data byte 0x85: v = 5, 128 - v = 123 (0x7B); mode 8 reads the byte
    // whole: grey (0x85 >> 1) & 63 = 2, alpha 5.
    struct Case {
        uint8_t mode;
        uint8_t byte;
        uint32_t colour;  // 0xAARRGGBB
    };
    // The low seven bits of the byte give v, and the mode decides whether v or 128 - v lands in
    // the grey, the alpha or both; modes 1 and 10 put v in all four bytes. The last rows are the
    // ends of the range: mode 4 with 0x00 gives alpha 128 - 0 = 0x80, mode 8 with 0x7F gives grey
    // (0x7F >> 1) & 63 = 0x3F, and mode 5 with 0x7F gives grey 128 - 127 = 1.
    const Case cases[] = {
        {2, 0x85, 0x80050505}, {3, 0x85, 0x05808080}, {4, 0x85, 0x7B808080}, {5, 0x85, 0x807B7B7B},
        {6, 0x85, 0x7B000000}, {7, 0x85, 0x05000000}, {8, 0x85, 0x05020202}, {9, 0x85, 0x7BFFFFFF},
        {1, 0x85, 0x05050505}, {10, 0x85, 0x05050505}, {4, 0x00, 0x80808080}, {8, 0x7F, 0x7F3F3F3F},
        {5, 0x7F, 0x80010101},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GFX_ModelModeColour(c.mode, c.byte), c.colour) << int(c.mode) << " " << int(c.byte);
}

// Each row feeds one word and one context to the adjustment and checks both answers: whether the
// group is drawn at all, and the word it is drawn with. The result column of a row that is not
// drawn is a placeholder and is not compared.
TEST(ModelModeWords, GroupWordsChangeInTheirOrder) {
    struct Case {
        const char* what;
        uint32_t word;
        ModelWordContext context;
        bool drawn;
        uint32_t result;
    };
    // The base context for the rows: an instance is present and only the draw flags vary. The
    // contexts below start from with(0) and change just what their rule needs, so a failing row
    // points at one rule.
    auto with = [](uint32_t flags) {
        ModelWordContext c;
        c.flags = flags;
        c.instance = true;
        return c;
    };
    ModelWordContext override = with(0);
    override.overrideWord = true;
    override.overrideValue = 0x123;
    ModelWordContext effect = with(0);
    effect.effectBit = true;
    ModelWordContext data = with(0);
    data.vertexData = true;
    ModelWordContext faded = with(0);
    faded.fade = 0.5f;
    ModelWordContext mode2 = with(0), mode3 = with(0), mode4 = with(0), mode9 = with(0), mode9Data = with(0);
    mode2.colourMode = 2;
    mode3.colourMode = 3;
    mode4.colourMode = 4;
    mode9.colourMode = 9;
    mode9Data.colourMode = 9;
    mode9Data.vertexData = true;
    // The blend sits from bit 13 and the class from bit 17. Traced for the additive class 4 row:
    // Word(4, 2, 5) is 0x84005; losing the class leaves 0x4005, and the stencil bit makes it
    // 0x20004005. For the frame copy row, 0xC80005 becomes 0x1804FF: slot 5 turns into 1279
    // (0x4FF), the two 0xC00000 bits go, the class stays and 0x100000 is added.
    const Case cases[] = {
        {"the override replaces the word", Word(3, 0, 5), override, true, 0x123},
        {"flag 0x10 clears the blend", Word(0, 3, 5), with(0x10), true, 5},
        {"flag 2 clears the slot", Word(0, 0, 5), with(2), true, 0},
        {"the effect bit", Word(0, 0, 5), effect, true, 5 | 0x2000000},
        {"class 4 additive with vertex data is skipped", Word(4, 2, 5), data, false, 0},
        {"class 4 additive loses its class and replaces stencil", Word(4, 2, 5), with(0), true,
         5 | 2u << 13 | 0x20000000},
        // Slot 1279 (the frame copy), class 4, fog off, both wraps cleared.
        {"class 4 takes the frame copy", Word(4, 0, 5) | 0xC00000, with(0), true, 1279 | 4u << 17 | 0x100000},
        {"flag 0x400 takes the frame copy and keeps the blend", Word(0, 1, 7), with(0x400), true,
         1279 | 1u << 13 | 4u << 17 | 0x100000},
        {"flag 4 skips blended class 0", Word(0, 3, 5), with(4), false, 0},
        {"flag 4 keeps blended class 2", Word(2, 3, 5), with(4), true, Word(2, 3, 5)},
        {"flag 4 keeps opaque groups", Word(0, 0, 5), with(4), true, 5},
        // Class 7, blend 1, alpha test off.
        {"flags 0x44 make the mask pass", Word(0, 0, 9), with(0x44), true, 9 | 7u << 17 | 1u << 13 | 0x1000},
        {"a fade makes opaque groups blend", Word(0, 0, 5), faded, true, Word(0, 1, 5)},
        {"a fade keeps other blends", Word(0, 3, 5), faded, true, Word(0, 3, 5)},
        {"colour mode 2 raises the alpha reference", Word(0, 0, 5), mode2, true, 5 | 0x80000000u},
        {"colour mode 3 does not", Word(0, 0, 5), mode3, true, 5},
        {"colour mode 4 does not", Word(0, 0, 5), mode4, true, 5},
        {"colour mode 9 without data keeps the word", Word(0, 3, 5), mode9, true, Word(0, 3, 5)},
        {"colour mode 9 with data blends by alpha", Word(0, 3, 5), mode9Data, true, Word(0, 1, 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The adjustment edits the word in place, so it works on a copy and the table stays
        // constant.
        uint32_t word = c.word;
        EXPECT_EQ(GFX_AdjustModelModeWord(&word, c.context), c.drawn);
        if (c.drawn) {
            EXPECT_EQ(word, c.result);
        }
    }
    // A class-4 additive group drawn raises the port's flag for the frame.
    GFX_ResetModelDrawStats();
    // The table has already put a drawn additive class 4 word through, which is why the stats are
    // reset first. The class 0 word with the same blend shows that blend 2 alone does not raise
    // the flag; only then is class 4 tried.
    uint32_t word = Word(0, 2, 5);
    GFX_AdjustModelModeWord(&word, with(0));
    EXPECT_FALSE(GFX_GetModelDrawStats().class4Drawn);
    word = Word(4, 2, 5);
    GFX_AdjustModelModeWord(&word, with(0));
    EXPECT_TRUE(GFX_GetModelDrawStats().class4Drawn);
}

// The 16 stored bits become the upper half of a 32-bit float and the lower half is zero: 0x3F80
// becomes 0x3F800000, which is 1.0. Sign and exponent survive whole, so these powers of two come
// out exact and can be compared with EXPECT_EQ.
TEST(ModelCoordinates, AreTheHighHalvesOfFloats) {
    EXPECT_EQ(GFX_UnpackModelCoordinate(0x3F80), 1.0f);
    EXPECT_EQ(GFX_UnpackModelCoordinate(0x4000), 2.0f);
    EXPECT_EQ(GFX_UnpackModelCoordinate(0xBF00), -0.5f);
    EXPECT_EQ(GFX_UnpackModelCoordinate(0x3E80), 0.25f);
    EXPECT_EQ(GFX_UnpackModelCoordinate(0x0000), 0.0f);
}

// The lit colour of one vertex in double precision, straight from the form:
// L = n · (M (n, 1)) + constant a channel.
uint32_t PlainLight(const ModelVertex& v, const ModelLighting& l, const Matrix& seg, uint32_t colour, bool* tie) {
    const double a[3] = {v.nx / 127.0, v.ny / 127.0, v.nz / 127.0};
    double n[3];
    // Row vector times matrix: the normal's component picks the row, so the segment's rows are its
    // axes. The translation row is left out because a normal is a direction.
    for (int c = 0; c < 3; ++c) n[c] = a[0] * seg.m[0][c] + a[1] * seg.m[1][c] + a[2] * seg.m[2][c];
    const double h[4] = {n[0], n[1], n[2], 1.0};
    // Clamps to a byte before rounding, and flags values within 0.001 of a half, where a float
    // evaluation may round the other way. The flag is only ever raised here, so the caller has to
    // clear it before each vertex.
    auto round = [tie](double x) {
        x = std::min(std::max(x, 0.0), 255.0);
        if (std::fabs(x - std::floor(x) - 0.5) < 1e-3) *tie = true;
        return uint32_t(std::nearbyint(x));
    };
    // Alpha takes the alpha scale alone; the light sum below touches only the three colour
    // channels.
    uint32_t out = round(double(colour >> 24) * l.alphaScale) << 24;
    for (int c = 0; c < 3; ++c) {
        double light = l.constant[c];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 4; ++j) light += n[i] * l.form[i][j][c] * h[j];
        // Channel 0 of the form is red, at bit 16, then green at 8 and blue at 0, matching
        // 0xAARRGGBB.
        const int shift = 16 - 8 * c;
        out |= round(double(colour >> shift & 0xFF) * light) << shift;
    }
    return out;
}

// Random forms, rotations and vertices go through GFX_LightVertices and are held against
// PlainLight. The seed is fixed, so a failure repeats with the same numbers.
TEST(ModelLightVertices, MatchAPlainEvaluationOfTheForm) {
    RandomGenerator random;
    random.Seed(2718);
    // A value from -1 to 1 in steps of 0.0001: remainder 0 gives -1, 10000 gives 0 and 20000 gives
    // 1.
    auto unit = [&random] { return float(random.Next() % 20001) / 10000.0f - 1.0f; };
    int compared = 0;
    for (int round = 0; round < 50; ++round) {
        ModelLighting l;
        for (auto& row : l.form)
            for (auto& entry : row)
                for (float& k : entry) k = unit();
        // Shifted to 0 to 2 so that many channels stay between the clamps; a constant around zero
        // would leave far more of them black and compare little.
        for (float& k : l.constant) k = unit() + 1.0f;
        l.alphaScale = unit() + 1.0f;
        Matrix seg;
        seg.FromEulerXYZ(Vector(unit() * 3.0f, unit() * 3.0f, unit() * 3.0f));
        // The position matrix has the segment's rotation plus a translation of its own. Normals go
        // through seg and positions through wv, so a mix-up of the two matrices shows in the
        // position checks.
        Matrix wv = seg;
        wv.m[3][0] = unit() * 100.0f;
        wv.m[3][1] = unit() * 100.0f;
        wv.m[3][2] = unit() * 100.0f + 500.0f;
        ModelVertex vertices[8];
        uint32_t colours[8];
        for (int k = 0; k < 8; ++k) {
            vertices[k] = ModelVertex{int16_t(random.Next() & 0xFFFF), int16_t(random.Next() & 0xFFFF),
                                      int16_t(random.Next() & 0xFFFF), int8_t(random.Next() & 0xFF),
                                      int8_t(random.Next() & 0xFF), int8_t(random.Next() & 0xFF),
                                      0, 0, uint16_t(random.Next() & 0xFFFF), 0x3F80};
            colours[k] = random.Next();
        }
        PortVertex1 out[8];
        // The range is given last vertex first, then first vertex, both included. Vertices and
        // colours are indexed by the vertex's own number, while the output is packed from 0:
        // vertex 2 lands in out[0] and vertex 6 in out[4].
        GFX_LightVertices(6, 2, wv, l, vertices, out, colours, seg);
        for (int k = 2; k <= 6; ++k) {
            const ModelVertex& v = vertices[k];
            const PortVertex1& o = out[k - 2];
            const double x = v.x, y = v.y, z = v.z;
            EXPECT_NEAR(o.x, x * wv.m[0][0] + y * wv.m[1][0] + z * wv.m[2][0] + wv.m[3][0], 0.05);
            EXPECT_NEAR(o.y, x * wv.m[0][1] + y * wv.m[1][1] + z * wv.m[2][1] + wv.m[3][1], 0.05);
            EXPECT_NEAR(o.z, x * wv.m[0][2] + y * wv.m[1][2] + z * wv.m[2][2] + wv.m[3][2], 0.05);
            EXPECT_EQ(o.v, 1.0f);
            bool tie = false;
            const uint32_t expected = PlainLight(v, l, seg, colours[k], &tie);
            if (tie) continue;  // single and double precision may part at a half
            EXPECT_EQ(o.colour, expected) << std::hex << colours[k];
            ++compared;
        }
    }
    // Fifty rounds of five vertices make 250 comparisons at most, so up to 49 may be skipped as
    // ties. The check keeps the test from passing with nearly everything skipped.
    EXPECT_GT(compared, 200);
}

TEST(ModelLightVertices, AFormOfTheNormalScalesTheColour) {
    struct Case {
        float m22;
        uint32_t colour;
        uint32_t lit;
    };
    // Normal (0, 0, 127): L = M[2][2]; alpha follows only the alpha scale.
    const Case cases[] = {
        {1.0f, 0x80402010, 0x80402010},
        {2.0f, 0x80402010, 0x80804020},
        {2.0f, 0x40C0A010, 0x40FFFF20},  // clamped at 255
        {-1.0f, 0x80402010, 0x80000000},  // no light takes the colour away, not below 0
    };
    for (const Case& c : cases) {
        // With the rest of the form and the constant at zero, L is 1 × M[2][2] × 1 for a normal
        // along z. A factor of 2 takes 0x40 to 0x80, while 0xC0 would reach 384 and stops at 0xFF.
        ModelLighting l{};
        for (int ch = 0; ch < 3; ++ch) l.form[2][2][ch] = c.m22;
        l.alphaScale = 1.0f;
        const ModelVertex v{0, 0, 0, 0, 0, 127, 0, 0, 0, 0};
        PortVertex1 out;
        GFX_LightVertices(0, 0, MATH_IdentityMatrix, l, &v, &out, &c.colour, MATH_IdentityMatrix);
        EXPECT_EQ(out.colour, c.lit) << c.m22;
    }
}

// A model of one segment drawn through the port: vertices and groups are
// given per test.
struct ModelFixture {
    ObjectModel model{};
    // Room for two segments, so Build must not be asked for more.
    ModelSegment segments[2]{};
    std::vector<ModelVertex> vertices;
    std::vector<uint32_t> colours;
    std::vector<uint8_t> groupBytes;  // the chain, back to back
    std::vector<uint16_t> sphere, reflection;  // count first, then vertices (as 16-bit halves)

    // Groups pile up until the fixture is replaced, and nothing reaches the model before Build
    // lays them out.
    void AddGroup(int8_t segment, uint32_t word, std::vector<uint16_t> indices, float depthBias = 0.0f) {
        groups.push_back({segment, word, depthBias, std::move(indices)});
    }
    // Turns the collected vectors into the linked structures the drawing code reads. The model
    // then points into those vectors, so they must not grow or be replaced without building again.
    void Build(int32_t segmentCount = 1) {
        model.version = kModelVersion;
        model.segmentCount = segmentCount;
        model.segments = segments;
        // An empty range for each segment. Tests that need a range set it after Build, since a
        // value set earlier is lost here.
        for (ModelSegment& s : segments) s.firstVertex = s.lastVertex = -1;
        model.vertexCount = int32_t(vertices.size());
        model.vertices = vertices.data();
        if (!colours.empty()) model.vertexColours = colours.data();
        // Starts with one header for the entry that ends the chain. Each group adds its header and
        // its indices rounded up to an even count, so the next header stays on a four-byte step: 3
        // indices take 8 bytes, not 6.
        size_t bytes = sizeof(ModelMaterialGroup);
        for (const Group& g : groups) bytes += sizeof(ModelMaterialGroup) + 2 * ((g.indices.size() + 1) & ~size_t(1));
        groupBytes.assign(bytes, 0);
        size_t at = 0;
        ModelMaterialGroup* previous = nullptr;
        // Runs one step past the last group: that extra step links in the end entry, which stays
        // all zero from the assign above, so its next is null and it has no indices.
        for (size_t k = 0; k <= groups.size(); ++k) {
            ModelMaterialGroup* g = reinterpret_cast<ModelMaterialGroup*>(groupBytes.data() + at);
            if (previous) previous->next = g;
            if (k < groups.size()) {
                g->indexCount = int16_t(groups[k].indices.size());
                g->segment = groups[k].segment;
                g->modeWord = groups[k].word;
                g->depthBias = groups[k].depthBias;
                memcpy(g->Indices(), groups[k].indices.data(), 2 * groups[k].indices.size());
                at += sizeof(ModelMaterialGroup) + 2 * ((groups[k].indices.size() + 1) & ~size_t(1));
            }
            previous = g;
        }
        model.groups = reinterpret_cast<ModelMaterialGroup*>(groupBytes.data());
        model.sphereMapped = List(&sphereWords, sphere);
        model.reflectionMapped = List(&reflectionWords, reflection);
    }
    // Lays out a 32-bit count in the first two halves and the vertex numbers after it; six
    // vertices take eight halves. An empty list gives null, so the model has no such mapping. The
    // words belong to the fixture because the model keeps a pointer to them.
    ModelVertexList* List(std::vector<uint16_t>* words, const std::vector<uint16_t>& list) {
        if (list.empty()) return nullptr;
        words->assign(2 + list.size(), 0);
        const int32_t count = int32_t(list.size());
        memcpy(words->data(), &count, 4);
        memcpy(words->data() + 2, list.data(), 2 * list.size());
        return reinterpret_cast<ModelVertexList*>(words->data());
    }

    struct Group {
        int8_t segment;
        uint32_t word;
        float depthBias;
        std::vector<uint16_t> indices;
    };
    std::vector<Group> groups;
    std::vector<uint16_t> sphereWords, reflectionWords;
};

// A drawn triangle read back from the port's lists.
struct DrawnTriangles {
    uint32_t word;
    float key;
    float depthFactor;
    std::vector<PortVertex1> corners;  // three a triangle, in index order
};

// Copies every queued batch out of the port, list by list. Reading does not empty the lists, so it
// may be repeated, and the copies outlast a reset. Batches from different lists come in list
// order, which need not be the order they were drawn in.
std::vector<DrawnTriangles> ReadLists() {
    std::vector<DrawnTriangles> out;
    for (int list = 0; list < kPortListCount; ++list) {
        // Each node is put in front of those before it, which turns the chain round: the batch at
        // the head comes out last, so within a list the tests see the earliest draw first.
        std::vector<PortBatch*> batches;
        for (TransientListNode* node = GFX_GetPortList(list)->GetHead(); node; node = node->next)
            batches.insert(batches.begin(), static_cast<PortBatch*>(node->item));
        for (PortBatch* b : batches) {
            DrawnTriangles d{b->modeWord, b->sortDepth, b->depthFactor, {}};
            const PortVertex1* v = reinterpret_cast<const PortVertex1*>(b->vertices->GetData());
            // Follows the batch's indices into its vertices, so a shared vertex appears once for
            // each corner that names it and the winding can be read from the order.
            for (uint32_t i = 0; i < b->count; ++i) d.corners.push_back(v[b->indices->GetData()[i]]);
            out.push_back(d);
        }
    }
    return out;
}

// Holds a started port, one instance with a one-model object, and a camera with simple numbers.
// Each test fills the fixture and draws it either through the instance or through ModelDrawArgs.
class ModelDrawTest : public testing::Test {
protected:
    void SetUp() override {
        Restart(UsableSettings());
        ASSERT_TRUE(m_port->started);
        instance.scale = Vector(1.0f, 1.0f, 1.0f);
        instance.object = &object;
        object.flags = 0x2000000;  // the default lighting: colours stay as they are
        object.modelCount = 1;
        // The table holds the fixture's address, so a test may assign a new ModelFixture into the
        // member but the member itself has to stay where it is.
        modelTable[0] = &fixture.model;
        object.models = modelTable;
        // The camera looks along world y from 100 units back: depth = y + 100.
        savedCamera = g_camera;
        // MATH_SetProjectionDistance changes global state that at least one test overwrites, so
        // the value is kept for TearDown.
        savedDistance = MATH_GetProjectionDistance();
        g_camera.worldToScreen = Matrix{{{1, 0, 0, 0}, {0, 0, 1, 0}, {0, -1, 0, 0}, {0, 0, 100, 1}}};
        g_camera.projectionDistance = 512.0f;
    }
    void TearDown() override {
        m_port.reset();
        g_camera = savedCamera;
        MATH_SetProjectionDistance(savedDistance);
    }
    void Restart(const GraphicsSettings& settings) {
        // The old port has to be gone before the next one starts; assigning make_unique directly
        // would build the new one while the old was still alive.
        m_port.reset();
        m_port = std::make_unique<RecordedPort>(settings);
        GFX_SetShaderPath(false);
    }

    // A triangle of vertices 0, 1, 2 at depths 100 to 110, colour 0x80808080.
    void Triangle(uint32_t word) {
        fixture.vertices = {{0, 0, 0, 0, 0, 127, 0, 0, 0, 0},
                            {10, 5, 0, 0, 0, 127, 0, 0, 0x3F80, 0},
                            {0, 10, 0, 0, 0, 127, 0, 0, 0, 0x3F80}};
        fixture.colours = {0x80808080, 0x80808080, 0x80808080};
        // The bias of 3 is there for the sort key: vertex 0 lies at depth 100, so a keyed group
        // gets 103. The texture coordinates (0, 0), (1, 0) and (0, 1) tell the three corners
        // apart.
        fixture.AddGroup(0, word, {0, 1, 2}, 3.0f);
        fixture.Build();
        // Set after Build, which resets the ranges to -1.
        fixture.segments[0].firstVertex = 0;
        fixture.segments[0].lastVertex = 2;
    }

    std::unique_ptr<RecordedPort> m_port;
    ModelFixture fixture;
    Instance instance{};
    ObjectData object{};
    Ptr32<ObjectModel> modelTable[1];
    Matrix segmentMatrices[2] = {MATH_IdentityMatrix, MATH_IdentityMatrix};
    Camera savedCamera;
    float savedDistance = 0.0f;
};

// The second argument counts fading out in 4096ths, so what is left is f = 1 - fade / 4096. At
// 4096 nothing is left, yet flags 0x44 still draw the group, as class 7 with blend 1.
TEST_F(ModelDrawTest, FadeFullyOutDrawsNothingButTheMaskPass) {
    Triangle(Word(0, 0, 3));
    GFX_DrawInstanceModel(&instance, 4096, 0, nullptr, nullptr, segmentMatrices);
    EXPECT_TRUE(ReadLists().empty());
    GFX_DrawInstanceModel(&instance, 4096, 0x44, nullptr, nullptr, segmentMatrices);
    const std::vector<DrawnTriangles> drawn = ReadLists();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(MW_ShadingClass(drawn[0].word), 7u);
    EXPECT_EQ(MW_BlendMode(drawn[0].word), 1u);
    GFX_ResetFrameLists();
    // Just short of gone (f = 1/4096 < 0.001) is gone too; a little more is drawn.
    GFX_DrawInstanceModel(&instance, 4095, 0, nullptr, nullptr, segmentMatrices);
    EXPECT_TRUE(ReadLists().empty());
    // f = 96 / 4096 = 0.023, above the 0.001 limit.
    GFX_DrawInstanceModel(&instance, 4000, 0, nullptr, nullptr, segmentMatrices);
    EXPECT_EQ(ReadLists().size(), 1u);
}

TEST_F(ModelDrawTest, TheMirrorPassReversesTheWindingAndKeysFurtherBack) {
    // Blended class 0 groups are keyed by depth; the camera's depth does not
    // depend on height, so the mirror changes only the key's 5000.
    Triangle(Word(0, 1, 3));
    GFX_DrawInstanceModel(&instance, 0, 0, nullptr, nullptr, segmentMatrices);
    GFX_DrawInstanceModel(&instance, 0, MODEL_DRAW_MIRROR, nullptr, nullptr, segmentMatrices);
    const std::vector<DrawnTriangles> drawn = ReadLists();
    ASSERT_EQ(drawn.size(), 2u);
    // Depth of vertex 0 (y = 0) plus the bias of 3.
    EXPECT_FLOAT_EQ(drawn[0].key, 103.0f);
    EXPECT_FLOAT_EQ(drawn[1].key, 5103.0f);
    ASSERT_EQ(drawn[0].corners.size(), 3u);
    ASSERT_EQ(drawn[1].corners.size(), 3u);
    // A reflection turns clockwise into anticlockwise, so the mirrored triangle lists its corners
    // backwards to keep the same side facing the viewer under culling. The corners are matched by
    // texture coordinate because mirroring moves positions.
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(drawn[1].corners[k].u, drawn[0].corners[2 - k].u);
        EXPECT_EQ(drawn[1].corners[k].v, drawn[0].corners[2 - k].v);
    }
    // Opaque groups are not keyed.
    GFX_ResetFrameLists();
    // Without a fresh fixture the blended group would still be in the chain and a second batch
    // would appear.
    fixture = ModelFixture{};
    Triangle(Word(0, 0, 3));
    GFX_DrawInstanceModel(&instance, 0, 0, nullptr, nullptr, segmentMatrices);
    ASSERT_EQ(ReadLists().size(), 1u);
    EXPECT_EQ(ReadLists()[0].key, 0.0f);
}

TEST_F(ModelDrawTest, TheMirrorPassIsNotDrawnWithReflectionsOff) {
    Triangle(Word(0, 0, 3));
    GraphicsSettings settings = UsableSettings();
    settings.enableReflection = 0;
    // A new port is started with the setting off. The triangle built before it survives, as the
    // model lives in the fixture and not in the port.
    Restart(settings);
    ASSERT_TRUE(m_port->started);
    GFX_DrawInstanceModel(&instance, 0, MODEL_DRAW_MIRROR, nullptr, nullptr, segmentMatrices);
    EXPECT_TRUE(ReadLists().empty());
    GFX_DrawInstanceModel(&instance, 0, 0, nullptr, nullptr, segmentMatrices);
    EXPECT_EQ(ReadLists().size(), 1u);
}

// Each group has its own slot (3, 4, 5), so the slot in a drawn word tells which group got
// through. The mask has to hold on both ways a group can be drawn.
TEST_F(ModelDrawTest, AHiddenSegmentsGroupIsDrawnInNeitherPass) {
    fixture.vertices = {{0, 0, 0, 0, 0, 127, 0, 0, 0, 0},
                        {10, 0, 0, 0, 0, 127, 0, 0, 0, 0},
                        {0, 10, 0, 0, 0, 127, 0, 0, 0, 0},
                        {0, 0, 0, 0, 0, 127, 0, 1, 0, 0},
                        {10, 0, 0, 0, 0, 127, 0, 1, 0, 0},
                        {0, 10, 0, 0, 0, 127, 0, 1, 0, 0}};
    // Segment 1's second group is lit vertex by vertex (bit 26): pass 1.
    fixture.AddGroup(0, Word(0, 0, 3), {0, 1, 2});
    fixture.AddGroup(1, Word(0, 0, 4), {3, 4, 5});
    fixture.AddGroup(1, Word(0, 0, 5) | MW_MODEL_PASS1, {3, 4, 5});
    fixture.Build(2);
    fixture.segments[0].firstVertex = 0;
    fixture.segments[0].lastVertex = 2;
    fixture.segments[1].firstVertex = 3;
    fixture.segments[1].lastVertex = 5;
    ModelDrawArgs args;
    args.model = &fixture.model;
    args.view = g_camera.worldToScreen;
    args.segments = segmentMatrices;
    args.instance = &instance;
    // Bit n of the mask hides segment n, so 2 leaves segment 0 visible.
    args.hiddenMask = 2;  // segment 1
    GFX_DrawModel(args);
    std::vector<DrawnTriangles> drawn = ReadLists();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].word & MW_SLOT_MASK, 3u);
    // Without an instance every group goes through pass 1: the mask still holds.
    GFX_ResetFrameLists();
    args.instance = nullptr;
    GFX_DrawModel(args);
    drawn = ReadLists();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].word & MW_SLOT_MASK, 3u);
    GFX_ResetFrameLists();
    // The control: with no bit set all three groups appear, so the earlier absences came from the
    // mask and not from the way the model was built.
    args.hiddenMask = 0;
    GFX_DrawModel(args);
    EXPECT_EQ(ReadLists().size(), 3u);
}

// Corners of a group drawn vertex by vertex that name a vertex again carry
// that vertex, lit as it is, in every group and every model drawn after:
// the camera puts a vertex (x, y, z) at (x, -z, y + 100), and each vertex
// has a texture coordinate u of its own.
TEST_F(ModelDrawTest, CornersDrawnAloneCarryTheVertexTheyNameWhereverItRepeats) {
    struct Case {
        const char* what;
        std::vector<ModelVertex> vertices;
        std::vector<std::vector<uint16_t>> groups;
    };
    // The packed u values unpack to 1, 2, 3 and 4, and those of the smaller model below to 5, 6
    // and 7. No two vertices share one, so a corner carrying a vertex left over from another group
    // or model is caught.
    const std::vector<ModelVertex> square = {{0, 0, 0, 0, 0, 127, 0, 0, 0x3F80, 0},
                                             {10, 0, 0, 0, 0, 127, 0, 0, 0x4000, 0},
                                             {0, 0, 10, 0, 0, 127, 0, 0, 0x4040, 0},
                                             {10, 20, 10, 0, 0, 127, 0, 0, 0x4080, 0}};
    // The order of the cases matters: all run on the same port, and the last reuses vertex numbers
    // 0 to 2 for different vertices after the larger models have been drawn.
    const Case cases[] = {
        {"triangles sharing corners", square, {{0, 1, 2, 2, 1, 3, 3, 1, 0}}},
        {"a second group naming the first's vertices in another order",
         square,
         {{0, 1, 2, 2, 1, 3}, {3, 2, 1, 1, 2, 0}}},
        {"a smaller model after",
         {{5, 5, 5, 0, 0, 127, 0, 0, 0x40A0, 0},
          {15, 5, 5, 0, 0, 127, 0, 0, 0x40C0, 0},
          {5, 5, 15, 0, 0, 127, 0, 0, 0x40E0, 0}},
         {{2, 1, 0, 0, 1, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModelFixture model;
        model.vertices = c.vertices;
        for (const std::vector<uint16_t>& indices : c.groups)
            model.AddGroup(0, Word(0, 0, 3) | MW_MODEL_PASS1, indices);
        model.Build();
        model.segments[0].firstVertex = 0;
        model.segments[0].lastVertex = int16_t(c.vertices.size() - 1);
        ModelDrawArgs args;
        args.model = &model.model;
        args.view = g_camera.worldToScreen;
        args.segments = segmentMatrices;
        GFX_ResetFrameLists();
        GFX_DrawModel(args);
        const std::vector<DrawnTriangles> drawn = ReadLists();
        // Strings the groups' indices together, as the corners are below, so only the order of
        // corners counts and not how they were split into batches.
        std::vector<uint16_t> named;
        for (const std::vector<uint16_t>& indices : c.groups) named.insert(named.end(), indices.begin(), indices.end());
        std::vector<PortVertex1> corners;
        for (const DrawnTriangles& d : drawn) corners.insert(corners.end(), d.corners.begin(), d.corners.end());
        ASSERT_EQ(corners.size(), named.size());
        for (size_t k = 0; k < named.size(); ++k) {
            const ModelVertex& v = c.vertices[named[k]];
            EXPECT_FLOAT_EQ(corners[k].x, float(v.x)) << k;
            EXPECT_FLOAT_EQ(corners[k].y, -float(v.z)) << k;
            EXPECT_FLOAT_EQ(corners[k].z, float(v.y) + 100.0f) << k;
            EXPECT_FLOAT_EQ(corners[k].u, GFX_UnpackModelCoordinate(v.u)) << k;
        }
    }
}

TEST_F(ModelDrawTest, EnvironmentCoordinatesFollowTheNormalInView) {
    // Six vertices with the six axis normals, sphere-mapped; an identity view
    // and segment: u = (n.x + 1) / 2, v = (n.y + 1) / 2.
    const int8_t normals[6][3] = {{127, 0, 0}, {-127, 0, 0}, {0, 127, 0}, {0, -127, 0}, {0, 0, 127}, {0, 0, -127}};
    const float uv[6][2] = {{1.0f, 0.5f}, {0.0f, 0.5f}, {0.5f, 1.0f}, {0.5f, 0.0f}, {0.5f, 0.5f}, {0.5f, 0.5f}};
    for (int k = 0; k < 6; ++k)
        fixture.vertices.push_back(
            ModelVertex{int16_t(k), 0, 100, normals[k][0], normals[k][1], normals[k][2], 0, 0, 0, 0});
    // Only vertices on this list get coordinates from their normals. The stored ones are all zero,
    // so the 0.5 values cannot come from the vertex data.
    fixture.sphere = {0, 1, 2, 3, 4, 5};
    fixture.AddGroup(0, Word(0, 0, 3), {0, 1, 2, 3, 4, 5});
    fixture.Build();
    fixture.segments[0].firstVertex = 0;
    fixture.segments[0].lastVertex = 5;
    ModelDrawArgs args;
    args.model = &fixture.model;
    args.segments = segmentMatrices;
    args.instance = &instance;
    GFX_DrawModel(args);
    std::vector<DrawnTriangles> drawn = ReadLists();
    ASSERT_EQ(drawn.size(), 1u);
    ASSERT_EQ(drawn[0].corners.size(), 6u);
    for (int k = 0; k < 6; ++k) {
        EXPECT_FLOAT_EQ(drawn[0].corners[k].u, uv[k][0]) << k;
        EXPECT_FLOAT_EQ(drawn[0].corners[k].v, uv[k][1]) << k;
    }
}

TEST_F(ModelDrawTest, ReflectionCoordinatesMirrorTheViewRayInTheNormal) {
    // Straight ahead at depth 100: a normal facing the eye sends the ray back
    // (0.5, 0.5); one tilted 45 degrees down sends it straight down (0.5, 0).
    fixture.vertices = {{0, 0, 100, 0, 0, -127, 0, 0, 0, 0},
                        {0, 0, 100, 0, -90, -90, 0, 0, 0, 0},
                        {0, 0, 100, 0, 0, -127, 0, 0, 0, 0}};
    // Vertex 2 only completes the triangle and its coordinates are not checked. For vertex 1 the
    // ray (0, 0, 1) reflects to (0, -1, 0), so v = (-1 + 1) / 2 = 0. Its stored normal is slightly
    // longer than 1: -90 / 127 = -0.7087 used as it is would give v = 0.5 - 0.5022 = -0.0022,
    // outside the tolerance.
    fixture.reflection = {0, 1};
    fixture.AddGroup(0, Word(0, 0, 3), {0, 1, 2});
    fixture.Build();
    fixture.segments[0].firstVertex = 0;
    fixture.segments[0].lastVertex = 2;
    ModelDrawArgs args;
    args.model = &fixture.model;
    args.segments = segmentMatrices;
    args.instance = &instance;
    GFX_DrawModel(args);
    const std::vector<DrawnTriangles> drawn = ReadLists();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_NEAR(drawn[0].corners[0].u, 0.5f, 1e-5f);
    EXPECT_NEAR(drawn[0].corners[0].v, 0.5f, 1e-5f);
    EXPECT_NEAR(drawn[0].corners[1].u, 0.5f, 1e-5f);
    EXPECT_NEAR(drawn[0].corners[1].v, 0.0f, 1e-5f);
}

TEST_F(ModelDrawTest, ScreenCoordinatesComeFromTheProjectedPosition) {
    // Flag 0x400 at projection distance 512, u = (x / w × d / 512 × 0.969697
    // + 0.5): a vertex at x = depth gets 1 × 0.969697 + 0.5, v = 0.5.
    fixture.vertices = {{100, 0, 100, 0, 0, 127, 0, 0, 0, 0},
                        {0, 0, 100, 0, 0, 127, 0, 0, 0, 0},
                        {0, 112, 100, 0, 0, 127, 0, 0, 0, 0}};
    fixture.AddGroup(0, Word(0, 0, 3), {0, 1, 2});
    fixture.Build();
    fixture.segments[0].firstVertex = 0;
    fixture.segments[0].lastVertex = 2;
    // The formula divides by 512 and 448, so a distance of 512 leaves u unscaled and stretches v
    // by 512 / 448. TearDown restores the old distance.
    MATH_SetProjectionDistance(512.0f);
    ModelDrawArgs args;
    args.model = &fixture.model;
    args.segments = segmentMatrices;
    args.instance = &instance;
    args.flags = MODEL_DRAW_SCREEN_UV;
    args.fade = 0.5f;
    GFX_DrawModel(args);
    const std::vector<DrawnTriangles> drawn = ReadLists();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].word & MW_SLOT_MASK, uint32_t(kFrameCopySlot));
    EXPECT_NEAR(drawn[0].corners[0].u, 0.969697f + 0.5f, 1e-5f);
    EXPECT_NEAR(drawn[0].corners[0].v, 0.5f, 1e-5f);
    EXPECT_NEAR(drawn[0].corners[1].u, 0.5f, 1e-5f);
    // y / w × d / 448 = 1.12 × 512 / 448 = 1.28.
    EXPECT_NEAR(drawn[0].corners[2].v, 1.28f * 0.969697f + 0.5f, 1e-5f);
    // Grey with alpha fade × 128.
    EXPECT_EQ(drawn[0].corners[0].colour, 0x40808080u);
}

}  // namespace

namespace {

TEST_F(ModelDrawTest, ModelNodesDrawTheirSegmentLitByTheirColourInsideTheView) {
    // Two segments' groups; a node on segment 2 draws only model segment 1's.
    fixture.vertices = {{0, 0, 0, 0, 0, 127, 0, 0, 0, 0},
                        {10, 0, 0, 0, 0, 127, 0, 0, 0, 0},
                        {0, 10, 0, 0, 0, 127, 0, 0, 0, 0}};
    fixture.colours = {0x80808080, 0x80808080, 0x80808080};
    fixture.AddGroup(0, Word(0, 0, 3), {0, 1, 2});
    fixture.AddGroup(1, Word(0, 0, 4), {0, 1, 2});
    // Both vertex ranges stay at -1 here, and the node's group is still expected in the lists.
    fixture.Build(2);
    // The view: what lies at x, y, z >= 0 short of the far distance.
    g_camera.frustumA = MATH_IdentityMatrix;
    // With both frustum matrices at identity the view's edges are the planes x, y, z = 0, so
    // whether a node is inside can be read from its position.
    g_camera.frustumB = MATH_IdentityMatrix;
    g_camera.farDistance = 100000.0f;
    ModelNode node{};
    node.model = &fixture.model;
    node.position = Vector(10.0f, 20.0f, 30.0f);
    node.size = 1.0f;
    node.scale = 1.0f;
    node.colour[0] = node.colour[1] = node.colour[2] = 64;  // 0.5
    node.alpha = 64;
    // Node segments count from 1: 2 means model segment 1, whose group carries slot 4.
    node.segment = 2;
    GFX_DrawModelNodes(MATH_IdentityMatrix, &node);
    std::vector<DrawnTriangles> drawn = ReadLists();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].word & MW_SLOT_MASK, 4u);
    // Half the colour and half the alpha; placed at the node's position.
    EXPECT_EQ(drawn[0].corners[0].colour, 0x40404040u);
    // Vertex 1 has x = 10 and the node stands at x = 10, giving 20; on the next line vertex 2's y
    // of 10 plus the node's 20 gives 30.
    EXPECT_FLOAT_EQ(drawn[0].corners[1].x, 20.0f);
    EXPECT_FLOAT_EQ(drawn[0].corners[2].y, 30.0f);
    // Behind the view: nothing.
    GFX_ResetFrameLists();
    // Only x changes, to ten units outside the plane x = 0, so the empty lists come from the view
    // test alone.
    node.position = Vector(-10.0f, 20.0f, 30.0f);
    GFX_DrawModelNodes(MATH_IdentityMatrix, &node);
    EXPECT_TRUE(ReadLists().empty());
}

}  // namespace
