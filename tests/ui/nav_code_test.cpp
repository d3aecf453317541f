// Navigation codes from controller 0's actions on scripted keys.
#include <gtest/gtest.h>

#include <vector>

#include "core/loop/main_loop.h"
#include "platform/pc/action_map.h"
#include "tests/platform/pc/pad_fixture.h"
#include "ui/menus/nav_code.h"

namespace {

constexpr int32_t kKeyG = 0x22;  // logical button 4
constexpr int32_t kKeyH = 0x23;  // logical button 5
constexpr int32_t kKeyS = 0x1F;  // digital stick down: axis 1 positive

class NavCodeTest : public PadFixture {
protected:
    void SetUp() override {
        PadFixture::SetUp();
        m_state = g_mainLoop.state;
        // Up on G, accept on H, start on the stick pushed down.
        m_definitions[0] = ActionDefinition{0, 0x10, 4, 200, 0, 0, 0.5f, 1.0f};
        m_definitions[1] = ActionDefinition{0, 0x10, 5, 200, 0, 0, 0.5f, 1.0f};
        m_definitions[2] = ActionDefinition{0, 0x20, 1, 200, 0, 0, 0.5f, 1.0f};
        m_rows[0] = ActionRow{NAVACTION_UP, 0, 0, 255, 0};
        m_rows[1] = ActionRow{NAVACTION_ACCEPT, 0, 1, 255, 0};
        m_rows[2] = ActionRow{NAVACTION_START, 0, 2, 255, 0};
        m_table.rowCount = 3;
        m_table.rows = m_rows;
        m_table.definitionCount = 3;
        m_table.definitions = m_definitions;
        Pad()->SetActionTable(&m_table, 0);
        Pad()->Clear();
        Frame();
    }
    void TearDown() override {
        g_mainLoop.state = m_state;
        PadFixture::TearDown();
    }

    // The code of the frame in which the keys go down; they are let go and
    // the frames run on until nothing is pressed.
    int32_t CodeFor(const std::vector<int32_t>& keys) {
        for (int32_t key : keys) Key(key, true);
        Frame();
        const int32_t code = MENU_GetNavCode();
        for (int32_t key : keys) Key(key, false);
        for (int i = 0; i < 3; ++i) Frame();
        return code;
    }

    ActionRow m_rows[3];
    ActionDefinition m_definitions[3];
    ActionTable m_table{};
    int32_t m_state = 0;
};

TEST_F(NavCodeTest, ActionsGiveCodesInTheirOrder) {
    struct Case {
        const char* what;
        std::vector<int32_t> keys;
        bool frontEnd;
        int32_t code;
    };
    const Case cases[] = {
        {"up beats accept", {kKeyG, kKeyH}, false, NAV_UP},
        {"accept", {kKeyH}, false, NAV_ACCEPT},
        {"start in play accepts", {kKeyS}, false, NAV_ACCEPT},
        {"start in the front end", {kKeyS}, true, NAV_START},
        {"accept beats start in the front end", {kKeyH, kKeyS}, true, NAV_ACCEPT},
        {"nothing", {}, false, NAV_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_mainLoop.state = c.frontEnd ? MAINSTATE_FRONT_END : MAINSTATE_PLAY;
        EXPECT_EQ(CodeFor(c.keys), c.code);
    }
}

}  // namespace
