// Projected decals: the projector's volume and projection, the meshes offered
// to a capture cut against it, and the resulting mesh.

#include "render/pc/decal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "render/pc/render_device.h"
#include "tests/render/recorded_manager.h"

namespace {

// The apex at the origin, the image at depth 1 spanning -1 to 1: at depth d
// u = (x / d + 1) / 2 and v = (1 - y / d) / 2.
DecalDesc Projector() {
    // The corners run along the upper edge and then the lower one, left to right: (-1, 1) is u 0,
    // v 0 and (1, -1) is u 1, v 1. The sides widen with depth: at depth 5 the volume reaches from
    // -5 to 5 in x and y.
    DecalDesc desc{};
    desc.apex = Vector(0, 0, 0);
    desc.corners[0] = Vector(-1, 1, 1);
    desc.corners[1] = Vector(1, 1, 1);
    desc.corners[2] = Vector(-1, -1, 1);
    desc.corners[3] = Vector(1, -1, 1);
    desc.nearDistance = 1.0f;
    desc.farDistance = 10.0f;
    return desc;
}

// Source lends pointers into both vectors and copies nothing, so a mesh has to stay alive and
// unchanged for as long as its description is in use.
struct Mesh {
    std::vector<Vector> vertices;  // 16 bytes each, position first
    std::vector<uint16_t> indices;
    DecalSourceMesh Source(const Matrix* matrix = nullptr) const {
        return DecalSourceMesh{uint32_t(indices.size() / 3), indices.data(),  sizeof(Vector),
                               uint32_t(vertices.size()),    vertices.data(), matrix};
    }
};

class DecalTest : public ReadyDeviceTest {
protected:
    void SetUp() override {
        ReadyDeviceTest::SetUp();
        m_renderer = PCRenderDevice::Create(nullptr, 64, 64, false);
        ASSERT_NE(m_renderer, nullptr);
    }
    void TearDown() override { m_renderer->Release(); }

    // The decal of one capture over the meshes; released by the caller.
    PCDecalMesh* Capture(const std::vector<DecalSourceMesh>& meshes, const DecalDesc& desc = Projector()) {
        // The projector opens the capture, the meshes are offered to it and the end hands over the
        // result. A capture that caught nothing still returns a decal, one without triangles, so
        // it has to be released as well.
        m_renderer->BeginDecalCapture(desc);
        for (const DecalSourceMesh& mesh : meshes) m_renderer->OfferDecalMesh(mesh);
        return m_renderer->EndDecalCapture();
    }

    PCRenderDevice* m_renderer = nullptr;
};

// U and V work out the expected coordinates without the renderer's matrix: (2, 1, 5) gives u =
// (0.4 + 1) / 2 = 0.7 and v = (1 - 0.2) / 2 = 0.4.
float U(const Vector& p) {
    return (p.x / p.z + 1) / 2;
}
float V(const Vector& p) {
    return (1 - p.y / p.z) / 2;
}

TEST_F(DecalTest, ATriangleInsideKeepsItsVerticesWithProjectedCoordinates) {
    Mesh mesh{{Vector(0, 0, 5), Vector(2, 1, 5), Vector(-1, -3, 8)}, {0, 1, 2}};
    PCDecalMesh* decal = Capture({mesh.Source()});
    ASSERT_EQ(decal->GetTriangleCount(), 1u);
    const std::vector<RenderVertexA>& out = decal->GetVertices();
    ASSERT_EQ(out.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        // Compared exactly, since a vertex that no plane cuts off has to come through unchanged;
        // only the coordinates are computed and need a tolerance.
        EXPECT_EQ(out[i].x, mesh.vertices[i].x);
        EXPECT_EQ(out[i].z, mesh.vertices[i].z);
        EXPECT_EQ(out[i].colour, 0xFFFFFFFFu);
        EXPECT_NEAR(out[i].u, U(mesh.vertices[i]), 1e-6f) << i;
        EXPECT_NEAR(out[i].v, V(mesh.vertices[i]), 1e-6f) << i;
    }
    // The box of the vertices: its middle and its whole diagonal.
    Vector centre;
    float radius;
    decal->GetBounds(&centre, &radius);
    // The box runs from (-1, -3, 5) to (2, 1, 8), so its sides are 3, 4 and 3 and the radius is
    // the root of 34.
    EXPECT_FLOAT_EQ(centre.x, 0.5f);
    EXPECT_FLOAT_EQ(centre.y, -1.0f);
    EXPECT_FLOAT_EQ(centre.z, 6.5f);
    EXPECT_FLOAT_EQ(radius, std::sqrt(9.0f + 16.0f + 9.0f));
    decal->Release();
}

TEST_F(DecalTest, ATriangleAcrossASideIsCutOnThatSide) {
    // At depth 5 the right side is x = 5.
    Mesh mesh{{Vector(4, 0, 5), Vector(7, 1, 5), Vector(7, -1, 5)}, {0, 1, 2}};
    // Only (4, 0) lies inside. Both edges leaving it run from x = 4 to 7 and are cut at 5, which
    // leaves one corner and two cut points: a single triangle.
    PCDecalMesh* decal = Capture({mesh.Source()});
    const std::vector<RenderVertexA>& out = decal->GetVertices();
    ASSERT_EQ(out.size(), 3u);  // the triangle's tip up to the side
    int onTheSide = 0;
    for (const RenderVertexA& v : out) {
        EXPECT_LE(v.x, 5.0f + 1e-4f);
        EXPECT_LE(v.u, 1.0f + 1e-6f);
        if (std::fabs(v.x - 5.0f) < 1e-4f) {
            ++onTheSide;
            EXPECT_NEAR(v.u, 1.0f, 1e-6f);
            // Along the edges from (4, 0) to (7, +-1): a third of the way.
            EXPECT_NEAR(std::fabs(v.y), 1.0f / 3, 1e-5f);
        }
    }
    EXPECT_EQ(onTheSide, 2);
    decal->Release();
}

TEST_F(DecalTest, WhatLiesOutsideOrNamesNoVertexGivesNothing) {
    struct Case {
        const char* what;
        Mesh mesh;
    };
    // The third mesh has eight vertices so that 5 and 7 are valid indices and only the repeated
    // one can rule the triangle out. The last has an unused vertex at (0, 0, 5), inside the
    // volume: the mesh as a whole reaches into it, and the triangle has to be dropped by its own
    // corners, which lie beyond x = -5.
    const Case cases[] = {
        {"a mesh wholly beyond the far plane", {{Vector(0, 0, 20), Vector(1, 0, 20), Vector(0, 1, 21)}, {0, 1, 2}}},
        {"a mesh wholly behind the apex", {{Vector(0, 0, -3), Vector(1, 0, -3), Vector(0, 1, -3)}, {0, 1, 2}}},
        {"a triangle naming one vertex twice",
         {{Vector(0, 0, 5), Vector(0, 0, 5), Vector(0, 0, 5), Vector(0, 0, 5), Vector(0, 0, 5), Vector(0, 0, 5),
           Vector(1, 0, 5), Vector(0, 0, 5)},
          {5, 5, 7}}},
        {"a triangle naming a vertex past the mesh's",
         {{Vector(0, 0, 5), Vector(1, 0, 5), Vector(0, 1, 5)}, {0, 1, 7}}},
        {"a triangle of which every corner lies left",
         {{Vector(-9, 0, 5), Vector(-9, 1, 5), Vector(-6, 0, 5), Vector(0, 0, 5)}, {0, 1, 2}}},
    };
    for (const Case& c : cases) {
        PCDecalMesh* decal = Capture({c.mesh.Source()});
        EXPECT_EQ(decal->GetTriangleCount(), 0u) << c.what;
        EXPECT_TRUE(decal->GetVertices().empty()) << c.what;
        // An empty decal draws nothing.
        ASSERT_TRUE(m_renderer->BeginFrame(0.1f));
        // Draw is called within an open view, so an empty list shows that the decal itself added
        // nothing.
        RenderViewDesc view;
        RENDER_InitViewDesc(&view);
        m_renderer->BeginView(view);
        decal->Draw(0, 0, nullptr);
        EXPECT_EQ(m_renderer->GetList(6).GetCount(), 0u) << c.what;
        m_renderer->RenderView();
        m_renderer->EndFrame();
        decal->Release();
    }
}

TEST_F(DecalTest, AParallelogramsCornersMapOntoTheUnitSquare) {
    DecalDesc desc = Projector();
    desc.corners[0] = Vector(-1, 1, 1);
    desc.corners[1] = Vector(1, 1, 1);
    desc.corners[2] = Vector(-0.5f, -1, 1);
    desc.corners[3] = Vector(1.5f, -1, 1);
    // No mesh is offered: the projection comes from the projector's description alone.
    m_renderer->BeginDecalCapture(desc);
    PCDecalMesh* decal = m_renderer->EndDecalCapture();
    const float expected[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
        // Scaling a corner by the depth moves it along its ray from the apex, so after the
        // division by w both depths have to land on the same corner of the square.
        for (const float depth : {1.0f, 4.0f}) {
            const Vector& c = desc.corners[i];
            Vector clip;
            MATH_TransformVector4(&clip, decal->GetProjection(), Vector(c.x * depth, c.y * depth, depth, 1));
            EXPECT_NEAR(clip.x / clip.w, expected[i][0], 1e-6f) << i;
            EXPECT_NEAR(clip.y / clip.w, expected[i][1], 1e-6f) << i;
        }
    }
    // Depth runs 0 at the near distance to 1 at the far one.
    Vector clip;
    // (0.25, 0) is the middle of the slanted image, the mean of its four corners; at depth 10 the
    // same ray has reached x = 2.5.
    MATH_TransformVector4(&clip, decal->GetProjection(), Vector(0.25f, 0, 1, 1));
    EXPECT_NEAR(clip.z / clip.w, 0.0f, 1e-6f);
    MATH_TransformVector4(&clip, decal->GetProjection(), Vector(2.5f, 0, 10, 1));
    EXPECT_NEAR(clip.z / clip.w, 1.0f, 1e-6f);
    // Its planes hold the volume's middle and leave what lies beside it.
    EXPECT_FALSE(m_renderer->TestSphereInPlanes(MATH_IdentityMatrix, Vector(1, 0, 5), 0.5f));
    // True means wholly outside. At depth 5 and y = 0 the left side is at x = -3.75, and this
    // sphere ends at -7.5; the next one begins at depth 11.5, past the far distance of 10.
    EXPECT_TRUE(m_renderer->TestSphereInPlanes(MATH_IdentityMatrix, Vector(-8, 0, 5), 0.5f));
    EXPECT_TRUE(m_renderer->TestSphereInPlanes(MATH_IdentityMatrix, Vector(1, 0, 12), 0.5f));
    decal->Release();
}

TEST_F(DecalTest, AMeshPast65535VerticesUsesTheFirst65535) {
    Mesh mesh;
    mesh.vertices.assign(65536, Vector(0, 0, 5));
    mesh.vertices[1] = Vector(1, 0, 5);
    mesh.vertices[2] = Vector(0, 1, 5);
    mesh.vertices[65534] = Vector(-1, 0, 5);
    // The only vertex below y = 0, so that any use of it shows in the check of y at the end. The
    // highest index still usable is 65534, which the third triangle names.
    mesh.vertices[65535] = Vector(0, -1, 5);
    // The second triangle names vertex 65535, the 65536th: it is skipped.
    mesh.indices = {0, 1, 2, 0, 65534, 65535, 0, 2, 65534};
    PCDecalMesh* decal = Capture({mesh.Source()});
    EXPECT_EQ(decal->GetTriangleCount(), 2u);
    for (const RenderVertexA& v : decal->GetVertices()) EXPECT_GE(v.y, 0.0f);
    decal->Release();
}

TEST_F(DecalTest, TheOneShotDecalDrawsInTheDecalListOnlyInAView) {
    Mesh mesh{{Vector(0, 0, 5), Vector(1, 0, 5), Vector(0, 1, 5)}, {0, 1, 2}};
    // Placed by a matrix: moved 1 to the right.
    Matrix moved = MATH_IdentityMatrix;
    // Translation sits in the fourth row of the matrix. The triangle then spans x from 1 to 2 at
    // depth 5, still inside the volume.
    moved.m[3][0] = 1.0f;
    // This first decal is made with no view open and has to leave nothing behind: the count of 1
    // further down is the second decal's alone.
    m_renderer->BeginDecal(Projector());
    m_renderer->OfferDecalMesh(mesh.Source(&moved));
    m_renderer->EndDecal();
    ASSERT_TRUE(m_renderer->BeginFrame(0.1f));
    RenderViewDesc view;
    RENDER_InitViewDesc(&view);
    view.clearMode = 0;
    m_renderer->BeginView(view);
    m_renderer->BeginDecal(Projector());
    m_renderer->OfferDecalMesh(mesh.Source(&moved));
    m_renderer->EndDecal();
    ASSERT_EQ(m_renderer->GetList(6).GetCount(), 1u);
    // The cast takes the head of the list to be the decal's primitive, which is why the count is
    // asserted before it.
    const PCImmediatePrimitive* drawn =
        static_cast<const PCImmediatePrimitive*>(m_renderer->GetList(6).GetHead()->item);
    EXPECT_EQ(drawn->primitiveCount, 1u);
    EXPECT_NE(drawn->flags & PRIM_DECAL, 0u);
    EXPECT_EQ(drawn->blendMode, 0u);
    m_renderer->RenderView();
    m_renderer->EndFrame();
}

}  // namespace
