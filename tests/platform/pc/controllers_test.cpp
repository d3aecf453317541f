// Controllers over the input manager, driven by scripted keys, mouse and pads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include "tests/tools/locals_table.h"
#include "core/general_data.h"
#include "core/util/utf8_string.h"
#include "platform/host/registry.h"
#include "platform/pc/controllers.h"
#include "platform/pc/input_devices.h"
#include "tests/platform/pc/pad_fixture.h"
#include "tests/tools/test_files.h"
#include "ui/localization.h"
#include "world/game_tracker.h"

namespace {

// Keyboard scan codes. A key's raw number in a binding is 128 plus its code: G is 34, so the
// binding tests below see it as 162.
constexpr int32_t kKeyG = 0x22;
constexpr int32_t kKeyW = 0x11;
constexpr int32_t kKeyD = 0x20;
constexpr int32_t kKeyR = 0x13;
constexpr int32_t kKeyLeftAlt = 0x38;
constexpr int32_t kKeyLeft = 0xCB;
constexpr int32_t kKeyRight = 0xCD;
constexpr float kMinTurn = 0.00964375f;

// Scripts keys, mouse buttons and pads on the fake host, lets Frame() carry them through the input
// manager into the controller, and reads the result from Pad() or from the mapping behind it. A
// scripted change shows only after the next Frame(). The mapping holds the binding lists and the
// digital sticks, and the settings tests change it, store it and load it again. General data and
// texts are global, so TearDown drops them before the base fixture's own cleanup.
class ControllersTest : public PadFixture {
protected:
    void TearDown() override {
        g_generalGameData = nullptr;
        LoadKitLocals(nullptr, 0);
        PadFixture::TearDown();
    }
    ControllerMapping* Mapping() { return PAD_GetMapping(0); }
    void UseSettings(const std::string& text) {
        // The file is written before its folder is named, so the text is there whenever the
        // settings are read.
        WriteTestFile(m_folder / "settings.ini", std::vector<uint8_t>(text.begin(), text.end()));
        HOST_SetSettingsFolder(m_folder.Path().c_str());
    }
};

TEST_F(ControllersTest, OnlyChangedSourcesMoveALogicalButton) {
    ASSERT_TRUE(PAD_IsPresent(0));
    EXPECT_FALSE(PAD_IsPresent(1));
    Frame();
    Key(kKeyG, true);
    Frame();
    EXPECT_EQ(Pad()->GetButton(4), 1.0f);
    EXPECT_EQ(Pad()->GetButtonFlags(4), PAD_DOWN | PAD_PRESSED);
    // Mouse button 1 (raw 97) and G (raw 162) drive the same logical button. A second source going
    // down on a held button gives no new PRESSED.
    m_host.MouseButton(1, true);
    Frame();
    EXPECT_EQ(Pad()->GetButtonFlags(4), PAD_DOWN);
    // Releasing the mouse button releases the button although G is held.
    m_host.MouseButton(1, false);
    Frame();
    EXPECT_EQ(Pad()->GetButton(4), 0.0f);
    EXPECT_EQ(Pad()->GetButtonFlags(4), PAD_UP | PAD_RELEASED);
    Frame();
    EXPECT_EQ(Pad()->GetButtonFlags(4), PAD_UP);
    // G has been held all along and so was no change. It has to go up and down again before it
    // moves the button.
    Key(kKeyG, false);
    Frame();
    Key(kKeyG, true);
    Frame();
    EXPECT_EQ(Pad()->GetButton(4), 1.0f);
    EXPECT_TRUE(Pad()->AnyButton(PAD_PRESSED));
    // The second player has no device and never changes.
    EXPECT_EQ(PAD_GetController(1)->GetButton(4), 0.0f);
}

TEST_F(ControllersTest, OppositeKeysPointTheStickToTheLaterOne) {
    Frame();
    Key(kKeyLeft, true);
    Frame();
    EXPECT_FLOAT_EQ(Pad()->GetAxis(0), -1.0f);
    // Both keys are held now. The stick snaps from -1 to 1 within one update and does not turn
    // through the directions between.
    Key(kKeyRight, true);
    Frame();
    EXPECT_FLOAT_EQ(Pad()->GetAxis(0), 1.0f);
    // With the right key let go the stick turns back toward the left...
    Key(kKeyRight, false);
    Frame();
    // One turning step of about 0.0116 of a circle, worked out in the next test, is 4.2 degrees
    // with a cosine near 0.997, hence the narrow range.
    EXPECT_GT(Pad()->GetAxis(0), 0.99f);
    EXPECT_LT(Pad()->GetAxis(0), 1.0f);
    // ...and a new press of the right key snaps to it again.
    Key(kKeyRight, true);
    Frame();
    EXPECT_FLOAT_EQ(Pad()->GetAxis(0), 1.0f);
}

TEST_F(ControllersTest, DigitalStickMagnitudeAndTurning) {
    Frame();
    Key(kKeyD, true);
    Frame();
    // A reference into the mapping, so it shows the new values after every Frame().
    const DigitalStick& stick = Mapping()->GetStick(0);
    // Angles are fractions of a circle: right is 0, up 0.25, and right with up 0.125.
    EXPECT_FLOAT_EQ(stick.angle, 0.0f);
    // A near direction turns at the slowest speed, and stops on it.
    Key(kKeyW, true);
    int32_t updates = 0;
    // The exact comparison works because the last step is cut short to land on the target; 20 only
    // bounds the loop.
    for (; updates < 20 && stick.angle != 0.125f; ++updates) {
        Frame();
        EXPECT_FLOAT_EQ(stick.turnSpeed, kMinTurn);
    }
    // 0.125 / 0.00964375 is 12.96, so 13 updates: twelve full steps reach 0.1157 and the last
    // covers the rest.
    EXPECT_EQ(updates, int32_t(std::ceil(0.125f / kMinTurn)));
    EXPECT_NEAR(Pad()->GetAxis(0), std::sqrt(0.5f), 1e-6);
    // Up is negative on axis 1.
    EXPECT_NEAR(Pad()->GetAxis(1), -std::sqrt(0.5f), 1e-6);
    // A far one speeds the turn up.
    Key(kKeyD, false);
    Key(kKeyW, false);
    m_host.Key(0x1E, true, m_host.now + 1);  // A: left
    Frame();
    EXPECT_FLOAT_EQ(stick.turnSpeed, kMinTurn + 0.0019287501f);
    // The speed grows before the step is taken, so the first update already moves by 0.0115725, to
    // 0.1365725.
    EXPECT_FLOAT_EQ(stick.angle, 0.125f + kMinTurn + 0.0019287501f);

    // Slow brings the magnitude down to 0.35, medium up to 0.65.
    Key(kKeyR, true);
    for (int32_t i = 0; i < 20; ++i) Frame();
    EXPECT_FLOAT_EQ(stick.magnitude, 0.35f);
    Key(kKeyR, false);
    Key(kKeyLeftAlt, true);
    Frame();
    // The magnitude moves in steps and does not jump: one update gives 0.4034375. The remaining
    // way to 0.65 takes five more, well within the 20 below.
    EXPECT_FLOAT_EQ(stick.magnitude, 0.35f + 0.0534375f);
    for (int32_t i = 0; i < 20; ++i) Frame();
    EXPECT_FLOAT_EQ(stick.magnitude, 0.65f);
    Key(kKeyLeftAlt, false);
    Frame();
    // With neither modifier held the magnitude climbs on from 0.65 toward full.
    EXPECT_FLOAT_EQ(stick.magnitude, 0.65f + 0.0534375f);

    // Six idle updates reset magnitude and turn speed; five do not.
    m_host.Key(0x1E, false, m_host.now + 1);
    for (int32_t i = 0; i < 5; ++i) Frame();
    // Even if each idle update still added 0.0534375, five of them would only reach about 0.971.
    EXPECT_LT(stick.magnitude, 1.0f);
    Frame();
    EXPECT_EQ(stick.magnitude, 1.0f);
    EXPECT_EQ(stick.turnSpeed, kMinTurn);
    EXPECT_EQ(Pad()->GetAxis(0), 0.0f);
    Key(kKeyW, true);
    Frame();
    // After the reset a new direction is taken at once; the stick does not turn to it from the old
    // angle.
    EXPECT_FLOAT_EQ(stick.angle, 0.25f);
}

TEST_F(ControllersTest, BindingListsHoldThree) {
    ControllerMapping* m = Mapping();
    ASSERT_NE(m->GetBinding(4, 1), nullptr);
    EXPECT_EQ(m->GetBinding(4, 2), nullptr);
    // Two default bindings are present, so this fills the third and last place and the next one is
    // refused.
    EXPECT_TRUE(m->AddBinding(4, 200, false, false));
    EXPECT_FALSE(m->AddBinding(4, 201, false, false));
    EXPECT_EQ(m->GetBinding(4, 0)->raw, 97);
    EXPECT_EQ(m->GetBinding(4, 1)->raw, 162);
    EXPECT_EQ(m->GetBinding(4, 2)->raw, 200);
    EXPECT_EQ(m->GetBinding(4, 3), nullptr);
    EXPECT_TRUE(m->RemoveBinding(4, 162));
    EXPECT_FALSE(m->RemoveBinding(4, 162));
    // Removal leaves no gap: 200 moves from place 2 to place 1, and a place is free again.
    EXPECT_EQ(m->GetBinding(4, 1)->raw, 200);
    EXPECT_TRUE(m->AddBinding(4, 201, false, false));

    // Axis lists: three sources and no end marker when full.
    EXPECT_EQ(m->GetAxisSource(5), -1);
    EXPECT_TRUE(m->AddAxisSource(5, 9));
    // A pair packs two logical buttons into one source: the low half (2) pushes the axis to plus,
    // the high half (3) to minus.
    EXPECT_TRUE(m->AddAxisSource(5, kAxisSourcePair | (3u << 16) | 2u));
    EXPECT_TRUE(m->AddAxisSource(5, 10));
    EXPECT_FALSE(m->AddAxisSource(5, 11));
    EXPECT_EQ(m->GetAxisSource(5), 9);
    EXPECT_TRUE(m->RemoveAxisSource(5, 9));
    // GetAxisSource now gives 10, although the pair was added before it.
    EXPECT_EQ(m->GetAxisSource(5), 10);
    EXPECT_TRUE(m->AddAxisSource(5, 11));

    // The pair source counts its buttons as plus and minus.
    Frame();
    Key(0x2A, true);  // Left Shift: logical 2
    Frame();
    EXPECT_EQ(Pad()->GetAxis(5), 1.0f);
    Key(0x39, true);  // Space: logical 3, the negative button, wins the tie
    Frame();
    EXPECT_EQ(Pad()->GetAxis(5), 1.0f);
    Key(0x2A, false);
    Frame();
    // With Shift up, Space alone decides and the axis turns to minus.
    EXPECT_EQ(Pad()->GetAxis(5), -1.0f);
}

TEST_F(ControllersTest, PushAndPopRestoreExactly) {
    Frame();
    Key(kKeyG, true);
    Key(kKeyD, true);
    Frame();
    PAD_PushState();
    Key(kKeyG, false);
    Key(kKeyD, false);
    Frame();
    PAD_PushState();
    EXPECT_EQ(PAD_GetSaveDepth(), 2);
    Key(kKeyW, true);
    Frame();
    // A third push has no level: it is refused, and so is its pop.
    PAD_PushState();
    EXPECT_NE(Warnings().find("push ignored"), std::string::npos);
    EXPECT_EQ(PAD_GetSaveDepth(), 2);
    // This pop belongs to the refused push and is used up without touching a level. Nested push
    // and pop pairs therefore stay balanced beyond the limit.
    PAD_PopState();
    EXPECT_EQ(PAD_GetSaveDepth(), 2);
    // Back to the second push, made after G was let go.
    PAD_PopState();
    EXPECT_EQ(Pad()->GetButton(4), 0.0f);
    // The first push was made with G down, but G is up by now: the first update after the restore
    // releases the button and the second clears RELEASED, leaving plain PAD_UP.
    PAD_PopState();
    EXPECT_EQ(PAD_GetSaveDepth(), 0);
    // Restored, then updated twice with what the devices hold now.
    EXPECT_EQ(Pad()->GetButtonFlags(4), PAD_UP);
    // Takes effect at once, with no Frame() in between, although W is still held.
    PAD_ClearAll();
    EXPECT_EQ(Pad()->GetAxis(0), 0.0f);
}

TEST_F(ControllersTest, SaveAndRestoreGiveBackTheValues) {
    Frame();
    Key(kKeyG, true);
    Frame();
    ControllerState* c = Pad();
    c->Save(0);
    Key(kKeyG, false);
    Frame();
    // Unlike a pop, Restore runs no update afterwards, so even the PRESSED flag of the saved frame
    // comes back with G already up.
    c->Restore(0);
    EXPECT_EQ(c->GetButton(4), 1.0f);
    EXPECT_EQ(c->GetButtonFlags(4), PAD_DOWN | PAD_PRESSED);
}

TEST_F(ControllersTest, StoredEmptyValueRemovesTheDefaultKeys) {
    // Each key is a logical button, each value a list of raw numbers. 999 is past the buttons and
    // is dropped; in entry 7 the 1000 is skipped and 30 moves to the first place.
    UseSettings("[CurrentUser\\Input]\n5 = \"\"\n20 = \"150,151\"\n999 = \"5\"\n7 = \"1000,30\"\n");
    PAD_LoadKeyBindings();
    ControllerMapping* m = Mapping();
    EXPECT_EQ(m->GetBinding(5, 0), nullptr);
    EXPECT_EQ(m->GetBinding(20, 0)->raw, 150);
    EXPECT_EQ(m->GetBinding(20, 1)->raw, 151);
    // Numbers past the counts are ignored.
    EXPECT_EQ(m->GetBinding(7, 0)->raw, 30);
    EXPECT_EQ(m->GetBinding(7, 1), nullptr);
    // The fixed arrow keys stay.
    EXPECT_EQ(m->GetBinding(16, 0)->raw, 128 + kKeyRight);
}

TEST_F(ControllersTest, BindingsRoundTripThroughTheSettingsFile) {
    m_host.PlugPad(0);
    INPUT_Rescan();
    ASSERT_STREQ(INPUT_GetManager()->GetName(), "Xbox 360 Controller");
    ControllerMapping* m = Mapping();
    EXPECT_EQ(m->GetBinding(0, 1)->raw, 64);
    // The edits cover both kinds of source: button 0 swaps a keyboard binding, button 1 a pad
    // binding (third argument true), axis 2 its source, and axis 3 its direction.
    m->RemoveBinding(0, 146);
    m->AddBinding(0, 200, false, false);
    m->RemoveBinding(1, 65);
    m->AddBinding(1, 70, true, false);
    m->RemoveAxisSource(2, 10);
    m->AddAxisSource(2, 12);
    m->SetInverted(3, true);
    // Loading adds the keyboard's bindings before the pad's: the order
    // within a list may change, the bindings may not.
    auto snapshot = [m]() {
        // The set sorts the entries, which takes the order within a list out of the comparison. An
        // entry reads button:raw/device, then the fixed flag.
        std::set<std::string> entries;
        for (int32_t b = 0; b < m->GetButtonCount(); ++b)
            for (int32_t n = 0; const BindingEntry* e = m->GetBinding(b, n); ++n)
                entries.insert(std::to_string(b) + ":" + std::to_string(e->raw) + "/" + std::to_string(e->device) +
                               std::to_string(e->fixed));
        std::string s;
        for (const std::string& e : entries) s += e + " ";
        for (int32_t a = 0; a < m->GetAxisCount(); ++a)
            s += "A" + std::to_string(a) + "=" + std::to_string(m->GetAxisSource(a)) + (m->GetInverted(a) ? "i " : " ");
        return s;
    };
    const std::string before = snapshot();
    PAD_SaveKeyBindings();
    const std::vector<uint8_t> file = ReadTestFile(m_folder / "settings.ini");
    const std::string text(file.begin(), file.end());
    // The pad's bindings go under a section with the pad's name, apart from the common ones.
    EXPECT_NE(text.find("[CurrentUser\\Input\\Xbox 360 Controller]"), std::string::npos);
    EXPECT_NE(text.find("Inverted = \"3\""), std::string::npos) << text;

    // After the reset, a matching snapshot has to come from the stored settings and not from the
    // edits still in memory.
    m->Reset();
    HOST_SetSettingsFolder(m_folder.Path().c_str());
    PAD_LoadKeyBindings();
    EXPECT_EQ(snapshot(), before);
    // A rescan saves the pad's bindings and loads them for the same pad.
    INPUT_Rescan();
    EXPECT_EQ(snapshot(), before);
}

TEST_F(ControllersTest, PadDefaultsFollowThePadInUse) {
    struct Case {
        uint16_t vendor, product;
        int32_t buttons, logical, raw;  // logical's first pad binding, -1 none
        int32_t axis2, axis3;
        bool axis3Inverted;
    };
    // Raw numbers of pad buttons start at 64. The unknown pad has six buttons bound in order, so
    // logical 5 gets 69 and logical 6 gets nothing.
    const Case cases[] = {
        {0x045E, 0x028E, 16, 3, 64, 11, 12, true},   // the gamepad read as a joystick
        {0x045E, 0x028E, 16, 6, -1, 11, 12, true},
        {0x06A3, 0xFF0C, 16, 0, 65, 10, 11, false},
        {0x0E8F, 0x0001, 16, 12, 80, 11, 10, false},
        {0x1111, 0x2222, 6, 5, 69, -1, -1, false},  // any other pad: its buttons in order
        {0x1111, 0x2222, 6, 6, -1, -1, -1, false},
    };
    // With the pad interface off, each device is reached as a plain joystick.
    m_host.padsAvailable = false;
    uint8_t id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.vendor << ":" << c.product << std::dec << " " << c.logical);
        // Every joystick gets an id of its own, so the selection below picks the one just added
        // and not an earlier case's.
        FakeHostInput::Joystick& j = m_host.AddJoystick(c.vendor, c.product, id++, 4, c.buttons, 0);
        INPUT_SelectPad(true, j.info.instance.bytes);
        ControllerMapping* m = Mapping();
        const BindingEntry* pad = nullptr;
        // Keyboard and mouse bindings share the list; the device flag picks out the pad's.
        for (int32_t n = 0; const BindingEntry* e = m->GetBinding(c.logical, n); ++n)
            if (e->device) pad = e;
        if (c.raw < 0) {
            EXPECT_EQ(pad, nullptr);
        } else {
            ASSERT_NE(pad, nullptr);
            EXPECT_EQ(pad->raw, c.raw);
        }
        EXPECT_EQ(m->GetAxisSource(0), 8);
        EXPECT_EQ(m->GetAxisSource(2), c.axis2);
        EXPECT_EQ(m->GetAxisSource(3), c.axis3);
        EXPECT_EQ(m->GetInverted(3), c.axis3Inverted);
    }
}

TEST_F(ControllersTest, ControlNamesComeFromTheTextNumbers) {
    static uint8_t s_texts[730];
    static uint8_t s_general[256];
    memset(s_texts, 0, sizeof s_texts);
    // Text numbers are 16 bits wide and copied bytewise into the block.
    auto number = [](uint32_t offset, uint16_t n) { memcpy(s_texts + offset, &n, sizeof n); };
    // Each offset holds an index into the texts below: 574 leads to "Left click", 724 to "Pad",
    // 686 to "Top button" and 716 to "Stick across".
    number(574, 1);
    number(724, 2);
    number(686, 3);
    number(716, 4);
    const char* const texts[] = {"none", "Left click", "Pad", "Top button", "Stick across"};
    LoadKitLocals(texts, 5);
    Ptr32<uint8_t> block(s_texts);
    // The general data holds the address of the text-number block at offset 12. Both arrays are
    // static, so the address stays good until TearDown clears the global pointer.
    memcpy(s_general + 12, &block, sizeof block);
    g_generalGameData = s_general;

    m_host.PlugPad(0);
    INPUT_Rescan();
    PCInputManager* m = INPUT_GetManager();
    EXPECT_STREQ(m->GetButtonName(96), "Left click");
    EXPECT_STREQ(m->GetButtonName(64), "Top button");
    EXPECT_STREQ(m->GetAxisName(8), "Stick across");
    // The device name joins the text for a pad with a number counted from 1, so device 0 is "Pad -
    // 1".
    EXPECT_STREQ(INPUT_GetDevice(0)->name->CStr(), "Pad - 1");
}

}  // namespace
