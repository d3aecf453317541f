// The renderer's views, culling volumes and projected points, and the
// lighting, constants and fog it keeps for the shader path, as numbers.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "render/pc/render_device.h"
#include "render/pc/state_cache.h"
#include "tests/render/recorded_manager.h"

namespace {

// Checks the renderer's arithmetic against results worked out by hand: its view matrices, sphere
// culling and projected points, then the lighting, constants and fog it stores. The fixture
// creates a renderer and opens a frame before the test body runs. Tear-down closes a view left
// open, ends the frame and releases the renderer, in that order, so a test may finish with its
// view still open. Tests that need a view build its description with Perspective, and read the
// outcome back through the renderer's getters.
class ViewTest : public ReadyDeviceTest {
protected:
    void SetUp() override {
        ReadyDeviceTest::SetUp();
        m_renderer = PCRenderDevice::Create(nullptr, 64, 64, false);
        ASSERT_NE(m_renderer, nullptr);
        ASSERT_TRUE(m_renderer->BeginFrame(0.1f));
    }
    void TearDown() override {
        if (m_renderer->IsViewOpen()) m_renderer->RenderView();
        m_renderer->EndFrame();
        m_renderer->Release();
    }
    static RenderViewDesc Perspective(float fieldOfView, float aspect, const Matrix& camera = MATH_IdentityMatrix) {
        RenderViewDesc desc;
        // The defaults go in first; called later, this would overwrite the fields set below.
        RENDER_InitViewDesc(&desc);
        desc.fieldOfView = fieldOfView;
        desc.aspect = aspect;
        desc.camera = camera;
        desc.nearDistance = 1.0f;
        desc.farDistance = 101.0f;
        desc.clearMode = 0;
        return desc;
    }
    Vector Clip(const Vector& p) const {
        Vector clip;
        // The w is set to 1 whatever the caller's vector holds, so that the matrix's translation
        // applies to the point.
        MATH_TransformVector4(&clip, m_renderer->GetView()->GetViewProjection(), Vector(p.x, p.y, p.z, 1.0f));
        return clip;
    }

    PCRenderDevice* m_renderer = nullptr;
};

TEST_F(ViewTest, APerspectiveViewMapsItsFrustumOntoClipSpace) {
    // A quarter turn high, twice as wide: at depth d the view spans 2d by d.
    m_renderer->BeginView(Perspective(float(M_PI / 2), 2.0f));
    struct Case {
        Vector point;
        float x, y, depth;  // after the divide
    };
    // With near 1 and far 101 the depth after the divide is 1.01 x (1 - 1/d): 1.01 x 0.9 = 0.909
    // at d = 10, and 0.505 at d = 2. The half width is 2d and the half height d, so (20, 10) at d
    // = 10 is exactly the corner (1, 1).
    const Case cases[] = {
        {Vector(0, 0, 1), 0, 0, 0},
        {Vector(0, 0, 101), 0, 0, 1},
        {Vector(20, 10, 10), 1, 1, 0.909f},
        {Vector(-4, 1, 2), -1, 0.5f, 0.505f},
    };
    for (const Case& c : cases) {
        const Vector clip = Clip(c.point);
        EXPECT_NEAR(clip.x / clip.w, c.x, 1e-5f) << c.point.z;
        EXPECT_NEAR(clip.y / clip.w, c.y, 1e-5f) << c.point.z;
        EXPECT_NEAR(clip.z / clip.w, c.depth, 1e-5f) << c.point.z;
        // The camera is the identity, so w before the divide is the point's own z.
        EXPECT_NEAR(clip.w, c.point.z, 1e-5f);
    }
    EXPECT_TRUE(m_renderer->IsSphereTestEnabled());
}

TEST_F(ViewTest, AFieldOfView0IsOrthographicAndCullsNothing) {
    RenderViewDesc desc = Perspective(0.0f, 1.0f);
    desc.orthoWidth = 4.0f;
    desc.orthoHeight = 2.0f;
    m_renderer->BeginView(desc);
    // Half the width and height on either side of the axis.
    const Vector corner = Clip(Vector(2, -1, 50));
    EXPECT_NEAR(corner.x, 1.0f, 1e-6f);
    EXPECT_NEAR(corner.y, -1.0f, 1e-6f);
    EXPECT_EQ(corner.w, 1.0f);
    EXPECT_FALSE(m_renderer->IsSphereTestEnabled());
    // The test returns true for a sphere that is culled. False for one far behind the camera shows
    // that nothing is rejected in this mode.
    EXPECT_FALSE(m_renderer->TestSphereInView(MATH_IdentityMatrix, Vector(0, 0, -1000), 1.0f));
}

TEST_F(ViewTest, TheSphereTestCullsWhatTheViewDoesNotShow) {
    // The camera looks along x from (0, 0, 5): right is -y, up is z.
    Matrix camera = MATH_IdentityMatrix;
    const float rows[4][4] = {{0, -1, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, 0}, {0, 0, 5, 1}};
    memcpy(camera.m, rows, sizeof rows);
    Matrix mirrored = camera;
    // Turning the right axis round gives a camera of the other handedness. The view is symmetric
    // from left to right, so the same spheres must be culled.
    mirrored.m[0][1] = 1.0f;
    struct Case {
        const char* what;
        Vector centre;
        // A sphere is culled when its centre lies further outside a plane than its radius. The
        // sides slope at 45 degrees: at distance 10, a centre 13 to the left is (13 - 10) / 1.414
        // = 2.12 outside, more than 2, while one 11 to the left is only 0.71 outside. The far
        // plane is at 101, so a centre at 102 with radius 2 still reaches in.
        float radius;
        bool culled;
    };
    // A quarter turn square: at distance d the view spans d either way.
    const Case cases[] = {
        {"ahead", Vector(50, 0, 5), 1, false},
        {"behind the camera", Vector(-10, 0, 5), 1, true},
        {"before the near plane", Vector(0.2f, 0, 5), 0.5f, true},
        {"beyond the far plane", Vector(110, 0, 5), 2, true},
        {"straddling the far plane", Vector(102, 0, 5), 2, false},
        {"left of the view", Vector(10, 13, 5), 2, true},
        {"touching the left side", Vector(10, 11, 5), 2, false},
        {"above the view", Vector(10, 0, 18), 2, true},
    };
    for (const Matrix* m : {&camera, &mirrored}) {
        m_renderer->BeginView(Perspective(float(M_PI / 2), 1.0f, *m));
        for (const Case& c : cases)
            EXPECT_EQ(m_renderer->TestSphereInView(MATH_IdentityMatrix, c.centre, c.radius), c.culled)
                << c.what << (m == &mirrored ? ", mirrored" : "");
        // The matrix moves the centre first.
        Matrix lift = MATH_IdentityMatrix;
        // Lifts the centre from z 5 to 18, the place of the "above the view" row.
        lift.m[3][2] = 13.0f;
        EXPECT_TRUE(m_renderer->TestSphereInView(lift, Vector(10, 0, 5), 2));
        m_renderer->RenderView();
    }
    // Only the right half of the view: the left of it is culled now.
    m_renderer->BeginView(Perspective(float(M_PI / 2), 1.0f, camera));
    // The rectangle is given in fractions of the view, and is set once the view is open. Right is
    // -y for this camera, so y = 5 falls in the half cut off and y = -5 in the half kept.
    m_renderer->SetCullRect(0.5f, 1.0f, 0.0f, 1.0f);
    EXPECT_TRUE(m_renderer->TestSphereInView(MATH_IdentityMatrix, Vector(10, 5, 5), 1));
    EXPECT_FALSE(m_renderer->TestSphereInView(MATH_IdentityMatrix, Vector(10, -5, 5), 1));
}

TEST_F(ViewTest, ProjectedPointsLandWhereTheProjectionDrawsThem) {
    m_renderer->BeginView(Perspective(float(M_PI / 2), 4.0f / 3.0f));
    struct Case {
        Vector point;
        // Fractions of the view from its top left corner, with y downwards. The second point is
        // 0.375 of the half width to the right, 0.5 + 0.375 / 2 = 0.6875, and 0.25 of the half
        // height up, 0.5 - 0.25 / 2 = 0.375.
        float x, y;
    };
    // x: 3 / (6 x 4/3) = 0.375 of the half width right; y: 1.5 / 6 = 0.25 of
    // the half height up.
    const Case cases[] = {
        {Vector(0, 0, 100), 0.5f, 0.5f}, {Vector(3, 1.5f, 6), 0.6875f, 0.375f}, {Vector(-8, -6, 6), 0.0f, 1.0f}};
    for (const Case& c : cases) {
        // ProjectPoint writes its result over its argument, so it works on a copy and the table's
        // point stays for comparison.
        Vector p = c.point;
        m_renderer->ProjectPoint(&p);
        EXPECT_NEAR(p.x, c.x, 1e-6f) << c.point.x;
        EXPECT_NEAR(p.y, c.y, 1e-6f) << c.point.x;
        // The w comes back as the distance along the view axis.
        EXPECT_NEAR(p.w, c.point.z, 1e-5f);
    }
}

// The irradiance a set of ten vectors gives a unit normal, per channel.
float Irradiance(const Vector* set, const Vector& n, int channel) {
    const auto row = [&](const Vector& v) { return v.x * n.x + v.y * n.y + v.z * n.z + v.w; };
    const float constant = channel == 0 ? set[9].x : channel == 1 ? set[9].y : set[9].z;
    // A channel's three rows lie three apart: green uses vectors 1, 4 and 7, and the y of vector 9
    // as its constant. The x, y and z of a row give the second-order terms, its w the first-order
    // one.
    return n.x * row(set[channel]) + n.y * row(set[3 + channel]) + n.z * row(set[6 + channel]) + constant;
}

TEST_F(ViewTest, OneLightsIrradianceFollowsTheClampedCosine) {
    // A light shining along (1, -2, 2) / 3 and an ambient grey: to second
    // order the clamped cosine is 1/4 + c/2 + 5/16 (3c^2 - 1)/2, c the cosine
    // between the normal and the way back to the light.
    const RenderLight light{Vector(1.0f, 0.5f, 0.25f, 0.0f), Vector(1.0f / 3, -2.0f / 3, 2.0f / 3)};
    const float ambient = 0.2f;
    Vector coefficients[9];
    m_renderer->ComputeLightSH(&light, 1, Vector(ambient, ambient, ambient, 0), coefficients);
    m_renderer->SetEnvironmentSH(coefficients);
    const Vector* set = m_renderer->GetSHSet(1);
    const Vector normals[6] = {Vector(1, 0, 0),  Vector(-1, 0, 0), Vector(0, 1, 0),
                               Vector(0, -1, 0), Vector(0, 0, 1),  Vector(0, 0, -1)};
    for (const Vector& n : normals) {
        // The direction is the way the light travels, so the sign is turned to get the way back to
        // the light.
        const float c = -(n.x * light.direction.x + n.y * light.direction.y + n.z * light.direction.z);
        // For the normal (0, -1, 0), c is -2/3 and the lobe is 0.25 - 0.333 + 0.052 = -0.031. The
        // value dips below zero because the series stops at the second order, so the expected
        // irradiance must not be clamped.
        const float lobe = 0.25f + c / 2 + 5.0f / 32 * (3 * c * c - 1);
        const float colour[3] = {1.0f, 0.5f, 0.25f};
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_NEAR(Irradiance(set, n, ch), ambient + colour[ch] * lobe, 2e-5f)
                << n.x << " " << n.y << " " << n.z << " channel " << ch;
    }
}

TEST_F(ViewTest, ASetStoredInAViewLeavesWhatWasQueuedBeforeIt) {
    Vector first[9] = {}, second[9] = {};
    first[0] = Vector(1, 1, 1, 0);
    second[0] = Vector(2, 2, 2, 0);
    m_renderer->SetEnvironmentSH(first);
    // The second set is twice the first, so the stored vectors must double as well; this value is
    // the base for that.
    const float before = m_renderer->GetSHSet(1)[9].x;
    m_renderer->BeginView(Perspective(1.0f, 1.0f));
    // A drawable queued now holds the live copy.
    const Vector* queued = m_renderer->GetSHSet(1);
    // Storing while a view is open must go to new memory, because the pointer handed out before is
    // still to be read with its old values.
    m_renderer->SetEnvironmentSH(second);
    EXPECT_EQ(queued[9].x, before);
    EXPECT_NE(m_renderer->GetSHSet(1), queued);
    EXPECT_FLOAT_EQ(m_renderer->GetSHSet(1)[9].x, 2 * before);
    // Point lights likewise.
    const RenderPointLight light{1, 2, 3, 4, 0.5f, 1.0f, 0.25f};
    const Vector* pointBefore = m_renderer->GetPointLight(0);
    m_renderer->SetPointLight(0, &light);
    EXPECT_NE(m_renderer->GetPointLight(0), pointBefore);
    m_renderer->RenderView();
    m_renderer->EndFrame();
    // The frame's end keeps the latest values in the renderer's own storage.
    EXPECT_FLOAT_EQ(m_renderer->GetSHSet(1)[9].x, 2 * before);
    const Vector* point = m_renderer->GetPointLight(0);
    EXPECT_EQ(point[0].x, 1.0f);
    // The light's fourth field, 4, is stored as its reciprocal, 0.25.
    EXPECT_EQ(point[0].w, 0.25f);
    // The colour is stored halved: 0.5 becomes 0.25, and 0.25 becomes 0.125.
    EXPECT_EQ(point[1].x, 0.25f);
    EXPECT_EQ(point[1].z, 0.125f);
    EXPECT_TRUE(m_renderer->IsPointLightEnabled(0));
    // Tear-down ends a frame, so one has to be open again after the EndFrame above.
    ASSERT_TRUE(m_renderer->BeginFrame(0.1f));
}

TEST_F(ViewTest, IndicesPastTheTablesChangeNothing) {
    const RenderPointLight light{1, 2, 3, 4, 1, 1, 1};
    m_renderer->SetPointLight(3, &light);
    for (uint32_t i = 0; i < kPointLightCount; ++i) EXPECT_FALSE(m_renderer->IsPointLightEnabled(i));
    const RenderLight directional{Vector(1, 1, 1, 0), Vector(0, 0, 1)};
    m_renderer->SetLight(3, &directional);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(m_renderer->GetLight(i).colour.x, 0.0f);
    m_renderer->SetVectorConstant(5, Vector(1, 2, 3, 9));
    m_renderer->SetVectorConstant(64, Vector(7, 7, 7, 7));
    EXPECT_EQ(m_renderer->GetVectorConstants()[5].z, 3.0f);
    // The w passed in, 9, is not kept: the renderer stores 1/255 there, while z stays as given.
    EXPECT_FLOAT_EQ(m_renderer->GetVectorConstants()[5].w, 1 / 255.0f);
    // The last entry keeps its initial value. Had index 64 been clamped to 63, this would read 7.
    EXPECT_FLOAT_EQ(m_renderer->GetVectorConstants()[63].x, 1 / 255.0f);
}

TEST_F(ViewTest, FogGivesItsRangeAndColourOnlyWhileEnabled) {
    m_renderer->SetFog(RenderFog{100.0f, 300.0f, 1.0f, 0.5f, 0.25f, 1});
    // The pair is an offset and a scale over the range of 200: -100 / 200 = -0.5 and 1 / 200 =
    // 0.005. Distance x scale + offset is then 0 at 100 and 1 at 300.
    EXPECT_FLOAT_EQ(m_renderer->GetFogVectors()[0].x, -0.5f);
    EXPECT_FLOAT_EQ(m_renderer->GetFogVectors()[0].y, 0.005f);
    EXPECT_EQ(m_renderer->GetFogVectors()[1].y, 0.5f);
    // 255, 127.5 and 63.75 truncated.
    EXPECT_EQ(m_renderer->GetFogColour(), 0xFFFF7F3Fu);
    float start, end;
    // The render state holds the float's bits in an integer, so they are copied and not converted.
    memcpy(&start, &System().device->renderStates[HOST_RS_FOGSTART], 4);
    memcpy(&end, &System().device->renderStates[HOST_RS_FOGEND], 4);
    EXPECT_EQ(start, 100.0f);
    EXPECT_EQ(end, 300.0f);
    m_renderer->SetFog(RenderFog{100.0f, 300.0f, 2.0f, 0.0f, 0.0f, 0});
    EXPECT_EQ(m_renderer->GetFogVectors()[0].y, 0.0f);
    EXPECT_EQ(m_renderer->GetFogVectors()[1].x, 0.0f);
    // The packed colour follows the fog given even while it is off. Red 2.0 is held to 255 and
    // does not spill out of its byte.
    EXPECT_EQ(m_renderer->GetFogColour(), 0xFFFF0000u);
}

}  // namespace
