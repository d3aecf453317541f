// Model previews written by the kit: the object they show (weapon variants
// by their game variables), where they stand before the camera, when they
// show, the table of 32 placed each frame, turning by a held action, and an
// object that cannot be loaded.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "core/game_variables.h"
#include "platform/host/registry.h"
#include "platform/pc/action_map.h"
#include "platform/pc/controllers.h"
#include "platform/pc/input_devices.h"
#include "tests/platform/pc/fake_host_input.h"
#include "tests/ui/element_kit_test_kit.h"
#include "ui/elements/element_records.h"
#include "ui/elements/model_preview.h"

namespace {

using namespace elementkit;

// Index of the game variable that decides between the plain and the golden shotgun.
constexpr int32_t kGolden = 45;
constexpr int16_t kCrate = 1, kShotgun = 2, kGoldenShotgun = 3;

// x and y are fractions of the screen, so the defaults stand right of the middle at half height.
// The turn speed of 3 works out as 3 degrees an update at a time factor of 1.
UIModelRecord PreviewHead(const char* name, float x = 0.75f, float y = 0.5f) {
    UIModelRecord head{};
    head.animEntry = -1;
    head.distance = 100;
    head.x = x, head.y = y;
    head.scale = head.depthScale = 1.0f;
    head.turnSpeed = 3.0f;
    UIKIT_SetName(head.name, sizeof head.name, name);
    return head;
}

class PreviewTest : public ElementKitTest {
protected:
    PreviewTest() {
        // The objects must be in the kit before a test serves its previews, since these are found
        // by name when shown.
        for (auto [name, id] : {std::pair{"crate", kCrate}, {"shotgun_rbweapon", kShotgun},
                                {"Golden_shotgun_rbweapon", kGoldenShotgun}}) {
            ObjectDesc object = worldtest::Object(name, id);
            object.flags2 = kObjectNoAnimations;
            kit.objects.push_back(object);
        }
        // The camera is global, so a copy is kept for the destructor to put back.
        camera = g_camera;
        g_camera.projectionDistance = 512.0f;
        // With an identity view the camera's axes are the world's, so expected positions can be
        // worked out from the record alone.
        g_camera.viewToWorld = MATH_IdentityMatrix;
        g_gameTracker.currentUnitId = 1;
        g_gameTracker.timeMult = 1.0f;
    }
    ~PreviewTest() override {
        // A test may have closed the root itself and set it to null; otherwise it is closed here,
        // before the camera it was placed by is put back.
        if (root) root->Close();
        root = nullptr;
        g_camera = camera;
        g_gameTracker.currentUnitId = 0;
        GAMEVAR_Set(kGolden, 0.0f, false);
    }
    // Previews of the names given, each with a white style.
    bool ServePreviews(const std::vector<UIModelRecord>& heads) {
        // The heads are captured by value, so the builder has its own copy whenever it runs. One
        // style is shared by all the previews.
        return Serve([heads](UIKitBuilder& b) {
            std::vector<uint32_t> out;
            const uint32_t style = UIKIT_ElementStyle(b, 0x80808080u);
            for (const UIModelRecord& head : heads) out.push_back(UIKIT_Model(b, head, style));
            return out;
        });
    }
    static std::string NameOf(const UIModelRecord* record) {
        // The length is bounded by the field, so a name that fills it without a closing zero is
        // still read correctly.
        return std::string(record->name, strnlen(record->name, sizeof record->name));
    }
    void DrawOnce(UIElement* e) {
        DrawStateStack state;
        state.Init();
        e->Draw(&state);
    }

    Camera camera;
};

TEST_F(PreviewTest, WeaponPreviewsFollowTheirVariableAndTheRecordKeepsTheName) {
    struct Case {
        const char* shown;
        float golden;
        const char* becomes;
        int16_t object;
    };
    // Both directions are covered: the variable turns the plain name golden and a golden name
    // plain. The upper-case row shows that lookup ignores case and that a name needing no change
    // keeps its spelling.
    const Case cases[] = {
        {"shotgun_rbweapon", 1.0f, "Golden_shotgun_rbweapon", kGoldenShotgun},
        {"SHOTGUN_RBWEAPON", 0.0f, "SHOTGUN_RBWEAPON", kShotgun},
        {"Golden_shotgun_rbweapon", 0.0f, "shotgun_rbweapon", kShotgun},
        {"crate", 1.0f, "crate", kCrate},
    };
    std::vector<UIModelRecord> heads;
    for (const Case& c : cases) heads.push_back(PreviewHead(c.shown));
    ASSERT_TRUE(ServePreviews(heads));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.shown);
        // Set before Show, which picks the variant and writes the chosen name into the record.
        // Each case sets its own value, so none depends on the one before.
        GAMEVAR_Set(kGolden, c.golden, false);
        Child(int32_t(i))->Show();
        EXPECT_EQ(NameOf(Child<UIModelRecord>(int32_t(i))), c.becomes);
        const Instance* instance = UI_GetPreviewInstance(Child(int32_t(i)));
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(instance->object, OBJECT_GetLoadedData(c.object));
    }
}

TEST_F(PreviewTest, ThePreviewStandsBeforeTheCameraAndShowsFromTheThirdUpdate) {
    ASSERT_TRUE(ServePreviews({PreviewHead("crate")}));
    UIElement* preview = Child(0);
    // Counted before Show, so the instance it creates is exactly one more, and closing must return
    // to this number.
    const int32_t live = g_instanceLiveCount;
    preview->Show();
    Instance* instance = UI_GetPreviewInstance(preview);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(g_instanceLiveCount, live + 1);
    // Show leaves the instance hidden, and so does the first draw; the second draw reveals it.
    EXPECT_TRUE(instance->flags & INSTANCE_FLAG_HIDDEN);
    DrawOnce(preview);
    EXPECT_TRUE(instance->flags & INSTANCE_FLAG_HIDDEN);
    DrawOnce(preview);
    EXPECT_FALSE(instance->flags & INSTANCE_FLAG_HIDDEN);
    // 100 ahead; across, 100 x (0.75 x 512 - 256) / 512; the scale turns
    // the element's size into the view at the projection distance.
    EXPECT_NEAR(instance->position.x, 25.0f, 1e-4f);
    // A y of 0.5 is the middle of the screen, so there is no offset on this axis.
    EXPECT_NEAR(instance->position.y, 0.0f, 1e-4f);
    EXPECT_NEAR(instance->position.z, 100.0f, 1e-4f);
    EXPECT_NEAR(instance->scale.x, 1.0f, 1e-6f);
    // Closing removes the instance.
    root->Close();
    // Cleared so that the fixture's destructor doesn't close the root a second time.
    root = nullptr;
    EXPECT_EQ(g_instanceLiveCount, live);
}

TEST_F(PreviewTest, OnlyThirtyTwoPreviewsArePlacedEachFrame) {
    // One more than the table holds, all at the same place, so a placed preview is told from an
    // unplaced one by x alone: 25 or 0.
    std::vector<UIModelRecord> heads(kUIPreviewTableSize + 1, PreviewHead("crate"));
    ASSERT_TRUE(ServePreviews(heads));
    for (int32_t i = 0; i <= kUIPreviewTableSize; ++i) {
        Child(i)->Show();
        ASSERT_NE(UI_GetPreviewInstance(Child(i)), nullptr) << i;
    }
    // One call places the whole table. The previews are not drawn here, so this call is what moves
    // them.
    UI_UpdatePreviews();
    for (int32_t i = 0; i <= kUIPreviewTableSize; ++i) {
        SCOPED_TRACE(i);
        const float x = UI_GetPreviewInstance(Child(i))->position.x;
        if (i < kUIPreviewTableSize)
            EXPECT_NEAR(x, 25.0f, 1e-4f);
        else
            EXPECT_EQ(x, 0.0f) << "the 33rd is born but not placed";
    }
}

TEST_F(PreviewTest, AnObjectThatIsNotThereShowsNothing) {
    ASSERT_TRUE(ServePreviews({PreviewHead("nowhere")}));
    const int32_t live = g_instanceLiveCount;
    // Showing and drawing must both get by without an instance, and the live count shows that none
    // was left behind.
    Child(0)->Show();
    DrawOnce(Child(0));
    EXPECT_EQ(UI_GetPreviewInstance(Child(0)), nullptr);
    EXPECT_EQ(g_instanceLiveCount, live);
}

// Controller 0 with action 333 held on a scripted key.
class TurnTest : public PreviewTest {
protected:
    static constexpr int32_t kKeyG = 0x22;  // logical button 4
    TurnTest() {
        HOST_SetSettingsFolder(settings.Path().c_str());
        // The scripted input has to be in place before PAD_Init, and the settings folder before
        // the key bindings are loaded.
        INPUT_SetHostInput(&host);
        testing::internal::CaptureStderr();
        PAD_Init();
        PAD_LoadKeyBindings();
        definition = ActionDefinition{0, 0x10, 4, 200, 0, 0, 0.5f, 1.0f};
        // The row holds only the low byte of the action: 333 & 0xFF is 77.
        row = ActionRow{uint8_t(kPreviewTurnOnAction & 0xFF), 0, 0, 255, 0};
        table.rowCount = 1;
        table.rows = &row;
        table.definitionCount = 1;
        table.definitions = &definition;
        // The controller is given the address of table, which points on to row and definition. All
        // three are fixture members, so they last until the pads are shut down.
        PAD_GetController(0)->SetActionTable(&table, 0);
        PAD_GetController(0)->Clear();
    }
    ~TurnTest() override {
        // Runs before the base destructor and before the members go, so the pads stop while host
        // and table still exist.
        PAD_Shutdown();
        INPUT_SetHostInput(nullptr);
        HOST_SetSettingsFolder(nullptr);
        testing::internal::GetCapturedStderr();
    }
    void Frame() {
        // Time moves on before the pads are read, so a key event stamped within these 33 units
        // falls into this frame.
        host.now += 33;
        PAD_UpdateAll();
    }

    TempFolder settings;
    FakeHostInput host;
    ActionRow row{};
    ActionDefinition definition{};
    ActionTable table{};
};

TEST_F(TurnTest, HoldingTheTurnActionThirtyFramesTurnsAQuarter) {
    ASSERT_TRUE(ServePreviews({PreviewHead("crate")}));
    Child(0)->Show();
    ASSERT_NE(UI_GetPreviewInstance(Child(0)), nullptr);
    // A frame without the key comes first, showing that an update alone does not turn the preview.
    Frame();
    Child(0)->Update(nullptr, 0);
    EXPECT_EQ(UI_GetPreviewTurn(Child(0)), 0.0f);
    // The turn is added to whatever rotation the instance already has, so the difference is
    // measured.
    const float before = UI_GetPreviewInstance(Child(0))->rotation.z;
    // Stamped one unit ahead, inside the 33 that the next Frame covers.
    host.Key(kKeyG, true, host.now + 1);
    Frame();
    // The pads are read once and the action stays held through all the updates: 30 x 3 degrees
    // makes 90, or half of pi.
    for (int update = 0; update < 30; ++update) Child(0)->Update(nullptr, 0);
    EXPECT_NEAR(UI_GetPreviewTurn(Child(0)), float(M_PI) * 0.5f, 1e-4f);
    EXPECT_NEAR(UI_GetPreviewInstance(Child(0))->rotation.z - before, float(M_PI) * 0.5f, 1e-4f);
}

}  // namespace
