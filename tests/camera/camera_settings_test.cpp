// Settings records, their merge and the stack.
#include "tests/camera/camera_test_kit.h"

#include "core/trace/call_record.h"

namespace {

using namespace camtest;

class SettingsTest : public CameraTest {
protected:
    void SetUp() override {
        CameraTest::SetUp();
        CameraSettings base = CAMKIT_SteadyFollow();
        base.pitch = 30;
        base.curveAbove = 5;
        base.kinds = CAMKIT_Kinds(1, 0, 0, 0, 0);
        Follow(base);
    }
    const CameraSettings& Composed() const { return g_cameraSettings.composed; }
};

TEST_F(SettingsTest, MergingKeepsOrTakesEachLayer) {
    const CameraSettings& steady = CAMKIT_SteadyFollow();
    // Every field 0x8001 but the mode: only the mode changes.
    CameraSettings modeOnly = CAMKIT_KeepAll();
    modeOnly.mode = 2;
    Load(710, modeOnly);
    const CameraSettings before = Composed();
    CAMERA_PushSettingsById(710, 1, 0, 0);
    CameraSettings expected = before;
    expected.mode = 2;
    EXPECT_EQ(memcmp(&Composed(), &expected, offsetof(CameraSettings, dataId)), 0);
    EXPECT_EQ(g_camera.mode, 2);

    // 0x8003 takes the default's value although the base changed it; 0x8002
    // the base layer's.
    CameraSettings codes = CAMKIT_KeepAll();
    codes.pitch = kSettingsDefault;
    codes.curveAbove = kSettingsBase;
    CAMKIT_Set(&codes, "curve1.distance", 2222);
    Load(711, codes);
    CAMERA_PushSettingsById(711, 1, 0, 0);
    EXPECT_EQ(Composed().pitch, steady.pitch);
    EXPECT_EQ(Composed().curveAbove, 5);
    EXPECT_EQ(Composed().curve[1].distance, 2222);
    EXPECT_EQ(Composed().curve[0].distance, steady.curve[0].distance);

    // A 3-bit kind of 4 takes the base layer's field, 2 the default's, 6
    // keeps; bit 15 is always the record's.
    CameraSettings kinds = CAMKIT_KeepAll();
    kinds.kinds = CAMKIT_Kinds(4, 2, 6, 3, 6, true);
    Load(712, kinds);
    CAMERA_PushSettingsById(712, 1, 0, 0);
    EXPECT_EQ(Composed().kinds, CAMKIT_Kinds(1, 0, 0, 3, 0, true));
}

TEST_F(SettingsTest, PushesArePairsOfRecordAndKey) {
    Load(720, CAMKIT_KeepAll());
    CAMERA_PushSettingsById(720, 1, 0, 0);
    CAMERA_PushSettingsById(720, 1, 0, 0);
    EXPECT_EQ(g_cameraSettings.count, 1);
    CAMERA_PushSettingsById(720, 2, 0, 0);
    EXPECT_EQ(g_cameraSettings.count, 2);
    // Kind 1 applies the record once and keeps nothing.
    CameraSettings once = CAMKIT_KeepAll();
    once.blendTime = 21;
    Load(721, once);
    CAMERA_PushSettingsById(721, 1, 1, 0);
    EXPECT_EQ(g_cameraSettings.count, 2);
    EXPECT_EQ(g_camera.blendTime, 21);
    // A pop of a record that is not on the stack plays its pop effect only.
    CameraSettings effect = CAMKIT_KeepAll();
    effect.popEffect[0] = 3;
    effect.popEffect[1] = 4;
    effect.popEffect[2] = 5;
    Load(722, effect);
    static std::vector<std::string> s_noted;
    s_noted.clear();
    g_callRecorder = [](const char* name) { s_noted.push_back(name); };
    EXPECT_FALSE(CAMERA_PopSettingsById(722, 1));
    g_callRecorder = nullptr;
    EXPECT_EQ(g_cameraSettings.count, 2);
    EXPECT_EQ(s_noted, std::vector<std::string>{"FX_StartScreenEffect 3 4 5"});
    EXPECT_TRUE(CAMERA_PopSettingsById(720, 2));
    EXPECT_EQ(g_cameraSettings.count, 1);
    // Id 0 and ids without a record push nothing and answer 0.
    EXPECT_EQ(CAMERA_PushSettingsById(0, 1, 0, 0), 0);
    EXPECT_EQ(CAMERA_PushSettingsById(799, 1, 0, 0), 0);
}

// A record shorter than 128 bytes is not camera settings.
TEST_F(SettingsTest, AShortRecordIsNotFound) {
    Load(730, CAMKIT_KeepAll(), 100);
    testing::internal::CaptureStderr();
    EXPECT_EQ(CAMERA_FindSettings(730), nullptr);
    EXPECT_EQ(CAMERA_PushSettingsById(730, 1, 0, 0), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("too short"), std::string::npos);
    EXPECT_EQ(g_cameraSettings.count, 0);
}

// In the path and streamed cinematic modes nothing is applied; the next
// rebuild applies it.
TEST_F(SettingsTest, ModesFourAndElevenApplyNothing) {
    CameraSettings blend = CAMKIT_KeepAll();
    blend.blendTime = 33;
    Load(740, blend);
    for (int16_t mode : {4, 11}) {
        g_camera.mode = mode;
        g_camera.blendTime = 7;
        CAMERA_PushSettingsById(740, mode, 0, 0);
        EXPECT_EQ(g_camera.blendTime, 7) << mode;
        g_camera.mode = 0;
        CAMERA_RebuildSettings();
        EXPECT_EQ(g_camera.blendTime, 33) << mode;
    }
}

// The eased transition: e(t) = (2t)^3 / 2 below a half, then mirrored.
TEST_F(SettingsTest, EasedTransitionFollowsTheCurve) {
    g_camera.transitionFlags = 0x40;
    g_camera.transitionRate = 0.25f;
    g_camera.transitionT = 0.0f;
    g_camera.cut = 0;
    g_camera.playerFlags = 0;
    g_camera.fromPitch = 0.0f;
    g_camera.settingsPitch = 1.0f;
    g_camera.pitchPending = 1;
    for (float expected : {0.0625f, 0.5f, 0.9375f}) {
        CAMERA_UpdateTransition(&g_camera);
        EXPECT_NEAR(g_camera.targetAngles.x, expected, 1e-5f);
    }
    CAMERA_UpdateTransition(&g_camera);
    EXPECT_NEAR(g_camera.targetAngles.x, 1.0f, 1e-5f);
    EXPECT_EQ(g_camera.pitchPending, 0);
    EXPECT_EQ(g_camera.transitionFlags & 0x40, 0);
}

// The stack drops records whose unit went away instead of reading them.
TEST_F(SettingsTest, RecordsThatAreReleasedLeaveTheStack) {
    Load(750, CAMKIT_KeepAll());
    CAMERA_PushSettingsById(750, 1, 0, 0);
    ASSERT_EQ(g_cameraSettings.count, 1);
    SECTION_GetResolver(SECTIONTYPE_DTPDATA)->Release(750);
    std::erase(m_loaded, 750u);
    CAMERA_RebuildSettings();
    EXPECT_EQ(g_cameraSettings.count, 0);
    // Nor is it remembered as the record pushed last, which the next apply reads.
    EXPECT_EQ(g_cameraSettings.lastPushed, nullptr);
    EXPECT_EQ(g_cameraSettings.lastOwnerRecord, nullptr);
}

}  // namespace

namespace {

using namespace camtest;

// Any 128 bytes are settings: hostile records as every layer still give a
// finite eye, focus and view through 60 follow frames.
TEST_F(CameraTest, AnyRecordGivesAFiniteCamera) {
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return uint8_t(seed >> 16);
    };
    for (int pattern = 0; pattern < 6; ++pattern) {
        SCOPED_TRACE(pattern);
        CameraSettings layers[3];
        for (CameraSettings& r : layers) {
            uint8_t* bytes = reinterpret_cast<uint8_t*>(&r);
            for (size_t i = 0; i < sizeof r; ++i) {
                switch (pattern) {
                    case 0:
                        bytes[i] = 0xFF;
                        break;
                    case 1:
                        bytes[i] = i % 2 ? 0x7F : 0xFF;
                        break;  // 32767 everywhere
                    case 2:
                        bytes[i] = i % 2 ? 0x80 : 0x00;
                        break;  // -32768 everywhere
                    case 3:
                        bytes[i] = 0;
                        break;
                    default:
                        bytes[i] = next();
                        break;
                }
            }
        }
        Load(780, layers[0]);
        Load(781, layers[1]);
        Load(782, layers[2]);
        CAMERA_SetDefaultSettingsData(780);
        CAMERA_SetBaseSettingsById(781, nullptr, 1);
        s_target = Instance{};
        CAMERA_SetTarget(&g_camera, &s_target);
        CAMERA_PushSettingsById(782, 1, pattern & 1, 0);
        for (int frame = 0; frame < 60; ++frame) {
            s_target.position.x += 12.0f * std::cos(0.05f * float(frame));
            s_target.position.y += 12.0f * std::sin(0.05f * float(frame));
            s_target.rotation.z = 0.05f * float(frame);
            CAMERA_Update(&g_camera);
            CAMERA_RebuildView(&g_camera);
        }
        EXPECT_TRUE(g_camera.position.IsFinite());
        EXPECT_TRUE(g_camera.focus.IsFinite());
        EXPECT_TRUE(g_camera.worldToView.IsFinite());
        EXPECT_TRUE(g_camera.frustumA.IsFinite() && g_camera.frustumB.IsFinite());
        for (uint32_t id : {780u, 781u, 782u}) SECTION_GetResolver(SECTIONTYPE_DTPDATA)->Release(id);
        m_loaded.resize(m_loaded.size() - 3);
        CAMERA_Init(&g_camera);
    }
}

}  // namespace
