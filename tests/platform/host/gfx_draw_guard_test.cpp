// The guard on what a draw hands a rasteriser: viewports, position
// transforms and vertex positions that pass and those that do not, and the
// recording device refusing such draws.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/host/gfx_draw_guard.h"
#include "platform/host/gfx_record.h"

namespace {

// Tests the predicates that decide whether a viewport, a position transform or a set of vertex
// positions may go to a rasteriser, and then a recording device that applies the same rules to
// real calls. The first three tests walk tables that pair one input with the verdict expected,
// changing one value at a time from data that passes. The last test keeps one device and one
// vertex buffer through the whole run and swaps sound and broken data in them. Its counters and
// captured warnings add up over all those calls, so moving or adding a draw changes the numbers
// expected at the end.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// The target is 640 x 480 in each case. A flat or reversed depth range passes, because only the
// two ends must lie from 0 to 1, not their order.
TEST(DrawGuardTest, ViewportsMustLieInTheirTargetWithDepthsFromZeroToOne) {
    struct Case {
        const char* what;
        HostViewport viewport;
        bool drawable;
    };
    // Edges are inclusive: column 639 with width 1 ends at 640 and passes, while column 640 fails
    // even with width 1. In the wrapping case 8 + 0xFFFFFFFC is 4 in 32 bits, which would look
    // well inside the target, so the check must not rely on that sum.
    const Case cases[] = {
        {"the whole 640 x 480 target", {0, 0, 640, 480, 0.0f, 1.0f}, true},
        {"its bottom-right pixel", {639, 479, 1, 1, 0.0f, 1.0f}, true},
        {"a flat depth range (the sky at the far plane)", {0, 0, 640, 480, 1.0f, 1.0f}, true},
        {"a reversed depth range", {0, 0, 640, 480, 1.0f, 0.0f}, true},
        {"one column too wide", {0, 0, 641, 480, 0.0f, 1.0f}, false},
        {"one row past the bottom", {0, 1, 640, 480, 0.0f, 1.0f}, false},
        {"starting past the right edge", {640, 0, 1, 1, 0.0f, 1.0f}, false},
        {"a width that wraps past the edge", {8, 0, 0xFFFFFFFCu, 480, 0.0f, 1.0f}, false},
        {"no width", {0, 0, 0, 480, 0.0f, 1.0f}, false},
        {"no height", {0, 0, 640, 0, 0.0f, 1.0f}, false},
        {"a depth below 0", {0, 0, 640, 480, -0.5f, 1.0f}, false},
        {"a depth beyond 1", {0, 0, 640, 480, 0.0f, 2.0f}, false},
        {"a depth that is not a number", {0, 0, 640, 480, kNaN, 1.0f}, false},
        {"an infinite depth", {0, 0, 640, 480, 0.0f, kInfinity}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(HOST_IsDrawableViewport(c.viewport, 640, 480), c.drawable) << c.what;
}

// A perspective projection: x and y scaled, z into 0 to 1 between 16 and
// 70000, w the view depth.
std::vector<float> Projection() {
    // Four rows of four, the last giving w = z. Depth 16 gives 1.0002 * 16 - 16 = 0.0032, close to
    // 0 after the division by w, and 70000 gives 69998 / 70000, just under 1.
    return {1.732f, 0, 0, 0, 0, -1.98f, 0, 0, 0, 0, 1.0002f, -16.0f, 0, 0, 1, 0};
}

// Each case replaces at most one of the 16 entries, so a refusal can only come from that entry.
TEST(DrawGuardTest, TransformsMustBeFiniteBoundedAndGiveAVertexAW) {
    struct Case {
        const char* what;
        // Counted along the rows: 3 is the translation of x, and 14 is the only entry of the w row
        // that is not zero. Clearing entry 14 therefore leaves w = 0 for every vertex.
        int entry;  // -1: the projection as it is
        float value;
        bool drawable;
    };
    const Case cases[] = {
        {"a perspective projection", -1, 0, true},
        {"a translation of a million", 3, 1.0e6f, true},
        {"a translation at the limit", 3, kHostDrawCoordinateLimit, true},
        {"a translation beyond the limit", 3, 2.0f * kHostDrawCoordinateLimit, false},
        {"a scale beyond the limit, negative", 0, -2.0f * kHostDrawCoordinateLimit, false},
        {"an entry that is not a number", 5, kNaN, false},
        {"an infinite entry of the w row", 14, kInfinity, false},
        {"a w row of zeros", 14, 0.0f, false},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so a bad entry does not leak into the next one.
        std::vector<float> rows = Projection();
        if (c.entry >= 0) rows[size_t(c.entry)] = c.value;
        EXPECT_EQ(HOST_IsDrawableTransform(rows.data()), c.drawable) << c.what;
    }
    // The register is where the four rows of the transform begin. It depends on the program: the
    // screen program keeps them from 40 on, the ones below from 0 on.
    EXPECT_EQ(HOST_PositionTransformRegister(HOST_VSPROG_SCREEN), 40);
    for (uint32_t program :
         {HOST_VSPROG_WORLD, HOST_VSPROG_PORT_A, HOST_VSPROG_PORT_B, HOST_VSPROG_PORT_C, HOST_VSPROG_TERRAIN})
        EXPECT_EQ(HOST_PositionTransformRegister(program), 0) << program;
}

// Vertices of 20 bytes: a colour word, then the position at byte 4.
struct Vertex {
    uint32_t colour;
    // The declarations below read three floats from here, bytes 4 to 15. The fourth float lets a
    // case put garbage directly behind the position.
    float position[4];
};

// Runs the position check over plain ranges, 16-bit and 32-bit indices, and float, short and
// half-float positions. The cases share the element found first, so its offset and type are
// asserted before anything uses them.
TEST(DrawGuardTest, PositionsMustBeFiniteAndWithinTheLimitWhateverTheirType) {
    const HostVertexElement elements[] = {{0, 0, HOST_DECLTYPE_D3DCOLOR, 0, HOST_DECLUSAGE_COLOR, 0},
                                          {0, 4, HOST_DECLTYPE_FLOAT3, 0, HOST_DECLUSAGE_POSITION, 0},
                                          HOST_DECL_END};
    // The colour element comes first in the list, so the position has to be found by its usage and
    // not by its place.
    const HostPositionElement float3 = HOST_FindPositionElement(elements);
    ASSERT_EQ(float3.offset, 4u);
    ASSERT_EQ(float3.type, HOST_DECLTYPE_FLOAT3);
    struct Case {
        const char* what;
        // A vertex of -1 leaves the three vertices as they are. Component 3 is the float behind
        // the position.
        int vertex, component;
        float value;
        bool drawable;
    };
    const Case cases[] = {
        {"ordinary positions", -1, 0, 0, true},
        {"a coordinate at the limit", 1, 2, -kHostDrawCoordinateLimit, true},
        {"a coordinate beyond the limit", 1, 2, -2.0f * kHostDrawCoordinateLimit, false},
        {"the last vertex not a number", 2, 0, kNaN, false},
        {"an infinite coordinate", 0, 1, kInfinity, false},
        // The fourth float is not part of a three-float position.
        {"garbage past the position", 0, 3, kNaN, true},
    };
    for (const Case& c : cases) {
        Vertex vertices[3] = {{0, {1, 2, 3, 0}}, {0, {-400, 250, 90, 0}}, {0, {8000, -9000, 0.5f, 0}}};
        if (c.vertex >= 0) vertices[c.vertex].position[c.component] = c.value;
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(vertices);
        // The last two arguments are the first vertex and the number of vertices, here all three.
        EXPECT_EQ(HOST_AreDrawablePositions(bytes, sizeof vertices, sizeof(Vertex), float3, 0, 3), c.drawable)
            << c.what;
    }

    // Only the vertices drawn count, and only those the bytes hold.
    Vertex vertices[3] = {{0, {kNaN, 0, 0, 0}}, {0, {1, 1, 1, 0}}, {0, {2, 2, 2, 0}}};
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(vertices);
    // Starts at vertex 1 and so never meets the NaN in vertex 0.
    EXPECT_TRUE(HOST_AreDrawablePositions(bytes, sizeof vertices, sizeof(Vertex), float3, 1, 2));
    // Asks for vertices 2 to 6, but the 60 bytes end after vertex 2. The check stops there and
    // judges only that one.
    EXPECT_TRUE(HOST_AreDrawablePositions(bytes, sizeof vertices, sizeof(Vertex), float3, 2, 5));
    EXPECT_FALSE(HOST_AreDrawablePositions(bytes, sizeof vertices, sizeof(Vertex), float3, 0, 1));

    // With indices, the vertices they name count, not the range a draw
    // gives: batches name their whole buffer, whose other vertices may hold
    // anything.
    struct IndexedCase {
        const char* what;
        std::vector<uint16_t> indices;
        uint32_t startIndex, count;
        // Added to each index before the vertex is looked up, and may be negative.
        int32_t baseVertex;
        bool drawable;
    };
    // Vertex 0 is the bad one. Indices 2, 3, 2 with base -2 name vertices 0, 1, 0 and fail. Index
    // 0 with base -1 names vertex -1, and index 7 would start at byte 140 of 60; such vertices are
    // passed over and do not cause a refusal.
    const IndexedCase indexedCases[] = {
        {"indices that pass the bad vertex by", {1, 2, 1}, 0, 3, 0, true},
        {"an index that names it", {1, 2, 0}, 0, 3, 0, false},
        {"the base vertex moving onto it", {2, 3, 2}, 0, 3, -2, false},
        {"indices before the start", {0, 1, 2}, 1, 2, 0, true},
        {"more indices than there are", {1, 2}, 0, 9, 0, true},
        {"a vertex before the first", {0}, 0, 1, -1, true},
        {"a vertex past the bytes", {1, 7}, 0, 2, 0, true},
    };
    for (const IndexedCase& c : indexedCases) {
        // Holds a pointer into the case's own vector, with the size in bytes and then the width of
        // one index, 2 bytes.
        const HostIndexedVertices drawn{reinterpret_cast<const uint8_t*>(c.indices.data()),
                                        2 * c.indices.size(),
                                        2,
                                        c.startIndex,
                                        c.count,
                                        c.baseVertex};
        EXPECT_EQ(HOST_AreDrawableIndexedPositions(bytes, sizeof vertices, sizeof(Vertex), float3, drawn), c.drawable)
            << c.what;
    }
    // The same rule with indices of 4 bytes: the second one, at byte 4, names the bad vertex 0.
    const uint32_t wide[2] = {2, 0};
    const HostIndexedVertices wideDrawn{reinterpret_cast<const uint8_t*>(wide), sizeof wide, 4, 0, 2, 0};
    EXPECT_FALSE(HOST_AreDrawableIndexedPositions(bytes, sizeof vertices, sizeof(Vertex), float3, wideDrawn));

    // Pixel positions of the flexible format are four floats, the last 1 / w.
    const HostPositionElement pixels = HOST_FvfPositionElement(HOST_FVF_XYZRHW | HOST_FVF_DIFFUSE);
    // In the second pixel x, y and z are ordinary and only the fourth float is infinite, so it
    // fails only if all four are checked.
    const float pixel[2][4] = {{10, 20, 0.5f, 1}, {30, 40, 0.5f, kInfinity}};
    const uint8_t* pixelBytes = reinterpret_cast<const uint8_t*>(pixel);
    EXPECT_TRUE(HOST_AreDrawablePositions(pixelBytes, sizeof pixel, 16, pixels, 0, 1));
    EXPECT_FALSE(HOST_AreDrawablePositions(pixelBytes, sizeof pixel, 16, pixels, 0, 2));

    // Whole numbers cannot be anything else; half floats can be infinite.
    const int16_t shorts[4] = {-32768, 32767, 0, 1};
    // The extremes of a 16-bit integer are far inside the coordinate limit, so this type has no
    // value to refuse.
    EXPECT_TRUE(HOST_AreDrawablePositions(reinterpret_cast<const uint8_t*>(shorts), sizeof shorts, 8,
                                          HostPositionElement{0, HOST_DECLTYPE_SHORT4}, 0, 1));
    const uint16_t halves[2][2] = {{0x3C00, 0x7BFF}, {0x3C00, 0xFC00}};  // 1 and 65504; 1 and minus infinity
    const HostPositionElement half2{0, HOST_DECLTYPE_FLOAT16_2};
    const uint8_t* halfBytes = reinterpret_cast<const uint8_t*>(halves);
    // One position is two halves, 4 bytes. A count of 1 sees 65504, the largest finite half; a
    // count of 2 also reaches minus infinity.
    EXPECT_TRUE(HOST_AreDrawablePositions(halfBytes, sizeof halves, 4, half2, 0, 1));
    EXPECT_FALSE(HOST_AreDrawablePositions(halfBytes, sizeof halves, 4, half2, 0, 2));
}

// The recording device refuses what the guard refuses, says so once a
// kind, and counts every refusal.
TEST(DrawGuardTest, TheRecordingDeviceRefusesDrawsARasteriserCannotFinish) {
    // The refusal counters and the number of draws checked live in the system, not in the device,
    // and are read from it at the end.
    RecordGfxSystem system;
    system.adapters = {RECORD_DefaultAdapter()};
    HostPresentParameters parameters{};
    // The viewports set further down are measured against this size.
    parameters.backBufferWidth = 640;
    parameters.backBufferHeight = 480;
    parameters.backBufferFormat = HOST_FMT_X8R8G8B8;
    parameters.windowed = true;
    HostGfxDevice* device = system.CreateDevice(0, HOST_DEVTYPE_HAL, nullptr, 0, parameters);
    ASSERT_NE(device, nullptr);

    const uint32_t code[] = {HOST_VertexShaderVersion(1, 1), HOST_VSPROG_WORLD, HOST_VSFEAT_COLOUR, HOST_SHADER_END};
    HostGfxShader* world = device->CreateVertexShader(code);
    const HostVertexElement elements[] = {{0, 0, HOST_DECLTYPE_D3DCOLOR, 0, HOST_DECLUSAGE_COLOR, 0},
                                          {0, 4, HOST_DECLTYPE_FLOAT3, 0, HOST_DECLUSAGE_POSITION, 0},
                                          HOST_DECL_END};
    HostGfxVertexDeclaration* declaration = device->CreateVertexDeclaration(elements);
    HostGfxBuffer* buffer = device->CreateVertexBuffer(sizeof(Vertex) * 3, 0, 0, HOST_POOL_MANAGED);
    // Six bytes are three 16-bit indices, enough for the one triangle each draw asks for.
    HostGfxBuffer* indices = device->CreateIndexBuffer(6, 0, HOST_FMT_INDEX16, HOST_POOL_MANAGED);
    device->SetVertexShader(world);
    device->SetVertexDeclaration(declaration);
    device->SetStreamSource(0, buffer, 0, sizeof(Vertex));
    device->SetIndices(indices);
    // Sixteen floats fill registers 0 to 3, where the world program has its position transform.
    device->SetVertexShaderConstantF(0, Projection().data(), 4);
    // Rewrites the whole buffer, with x going into the first vertex only. The ASSERT needs a
    // lambda returning void, and its failure leaves the lambda, not the test.
    const auto fill = [&](float x) {
        void* data = nullptr;
        ASSERT_TRUE(buffer->Lock(0, 0, &data, 0));
        const Vertex vertices[3] = {{0, {x, 0, 100, 0}}, {0, {10, 0, 100, 0}}, {0, {0, 10, 100, 0}}};
        memcpy(data, vertices, sizeof vertices);
        buffer->Unlock();
    };

    fill(0.0f);
    EXPECT_TRUE(device->DrawIndexedPrimitive(HOST_PT_TRIANGLELIST, 0, 0, 3, 0, 1));
    EXPECT_TRUE(device->DrawPrimitive(HOST_PT_TRIANGLELIST, 0, 1));
    fill(kNaN);
    // Capturing has to begin before the first refusal, since each kind of warning is printed only
    // once.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(device->DrawIndexedPrimitive(HOST_PT_TRIANGLELIST, 0, 0, 3, 0, 1));
    EXPECT_FALSE(device->DrawPrimitive(HOST_PT_TRIANGLELIST, 0, 1));
    // The same vertices from the caller's memory.
    const Vertex user[3] = {{0, {kNaN, 0, 100, 0}}, {0, {10, 0, 100, 0}}, {0, {0, 10, 100, 0}}};
    EXPECT_FALSE(device->DrawPrimitiveUP(HOST_PT_TRIANGLELIST, 1, user, sizeof(Vertex)));
    // Sound positions again, so that the next refusal can come from the transform alone and the
    // position count stays at 3.
    fill(0.0f);
    std::vector<float> rows = Projection();
    // Entries 12 to 15 are the w row.
    rows[12] = rows[13] = rows[14] = rows[15] = 0.0f;
    device->SetVertexShaderConstantF(0, rows.data(), 4);
    EXPECT_FALSE(device->DrawIndexedPrimitive(HOST_PT_TRIANGLELIST, 0, 0, 3, 0, 1));
    // Without the world program positions are taken as they are.
    device->SetVertexShader(nullptr);
    // The registers still hold the zeroed w row; the draw passes because no program reads it now.
    EXPECT_TRUE(device->DrawIndexedPrimitive(HOST_PT_TRIANGLELIST, 0, 0, 3, 0, 1));
    EXPECT_FALSE(device->SetViewport(HostViewport{0, 0, 641, 480, 0.0f, 1.0f}));
    EXPECT_TRUE(device->SetViewport(HostViewport{0, 0, 320, 240, 0.0f, 1.0f}));
    const std::string said = testing::internal::GetCapturedStderr();

    // The indexed draw, the plain draw and the one from the caller's memory.
    EXPECT_EQ(system.drawGuard.Count(HOST_DRAW_BAD_POSITION), 3u);
    EXPECT_EQ(system.drawGuard.Count(HOST_DRAW_BAD_TRANSFORM), 1u);
    EXPECT_EQ(system.drawGuard.Count(HOST_DRAW_BAD_VIEWPORT), 1u);
    // Two good draws, three with a bad position, one with a bad transform and one without a
    // program. Setting a viewport does not count as a draw.
    EXPECT_EQ(system.drawsChecked, 7u);
    // Five refusals but three lines, in the order in which the kinds first occurred.
    EXPECT_EQ(said,
              "WARNING: the graphics device refused a draw with a vertex position that is not finite or lies beyond "
              "1e+07; reported once\n"
              "WARNING: the graphics device refused a draw whose position transform is not finite or puts every "
              "vertex at infinity; reported once\n"
              "WARNING: the graphics device refused a viewport outside its render target or with depths outside 0 "
              "to 1; reported once\n");

    // What the device made is released before the device itself.
    indices->Release();
    buffer->Release();
    declaration->Release();
    world->Release();
    device->Release();
}

}  // namespace
