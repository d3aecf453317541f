// Element binding and the containers: groups with their conditions, stacking
// and reappear events, the value switch, the player-state switch and the
// knob on a track.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/game_variables.h"
#include "player/player_object.h"
#include "tests/tools/locals_table.h"
#include "tests/ui/ui_test_kit.h"
#include "ui/elements/keyframes.h"
#include "ui/menus/menu_tables.h"

namespace {

using namespace uitest;

// The game variable that the value switch and the knob read and write. Both tests set it before
// every case, so a value left over from an earlier one has no effect.
constexpr int32_t kVariable = 301;
constexpr int32_t kCondition = 77;

// What the overridden condition answers. A nonzero answer hides the group, so the initial false
// leaves it shown. It outlives a single test, so a test that sets it should put it back to false.
bool s_conditionAnswer;
uint32_t Condition(int32_t) {
    return s_conditionAnswer;
}

// Gives each test three short strings and a condition it controls, on top of the drawing fixture.
// Tests build records, bind them, open them, then judge a draw by the hit regions it leaves, since
// each shown text leaves one at its own top.
class ElementTest : public UIDrawTest {
protected:
    ElementTest() {
        LoadKitLocals({std::string("ab"), std::string("cd"), std::string("ef")});
        MENU_OverrideCondition(kCondition, Condition);
    }
    // The condition, the strings and the player pointer are global, so they are undone here.
    // gPlayer may still point at a local of the test body that has just ended.
    ~ElementTest() override {
        MENU_OverrideCondition(kCondition, nullptr);
        LoadKitLocals(nullptr, 0);
        gPlayer = nullptr;
    }
    // The tests use numbers 0 to 2, one for each string loaded by the constructor. Without a style
    // the text gets a fresh one of its own.
    UITextRecord* Text(int16_t number, float x = 0.0f, float y = 0.0f, UITextStyle* style = nullptr) {
        return records.Text(ELEM_TEXT, number, x, y, style ? style : records.Style());
    }
    // The hit regions' tops of one draw of the element, in order.
    std::vector<float> Draw(UIElement* e, DrawStateStack* state = nullptr) {
        // A caller that passes its own state can read what the draw left in it; otherwise a fresh
        // one is used, so that no position carries over between draws.
        DrawStateStack own;
        own.Init();
        UI_BeginHitRegions();
        e->Draw(state ? state : &own);
        std::vector<float> tops;
        // The tops are copied out before the lists are reset, which lets a test draw many times
        // and count only the latest draw.
        for (const UIHitRegion& r : Regions()) tops.push_back(r.top);
        GFX_ResetFrameLists();
        FONT_FlushText();
        return tops;
    }
    UIOpenContext context{0, nullptr, nullptr};
};

TEST_F(ElementTest, BindingNamesTheClassInTheRecord) {
    UIElement* odd = records.Base(40);
    UIElement* negative = records.Base(-3);
    UIGroupRecord* group = records.Group({E(Text(0)), odd, negative});
    // The warnings go to stderr, so the capture has to surround the Bind call.
    testing::internal::CaptureStderr();
    UIElement::Bind(E(group));
    const std::string warnings = testing::internal::GetCapturedStderr();
    EXPECT_EQ(group->header.operations, uint32_t(ELEM_GROUP));
    EXPECT_EQ(group->children[0]->header.operations, uint32_t(ELEM_TEXT));
    // Unknown types bind to the inert base element, with a warning each.
    EXPECT_EQ(odd->header.operations, 0u);
    EXPECT_NE(warnings.find("type 40"), std::string::npos) << warnings;
    EXPECT_NE(warnings.find("type -3"), std::string::npos) << warnings;
    EXPECT_TRUE(E(group)->Open(context));
    // The inert element takes no input code, answering 0, and reports any event asked about as
    // done.
    EXPECT_EQ(odd->Update(nullptr, 5), 0);
    EXPECT_TRUE(odd->IsEventDone(3));
    // A text bound as a group reads as one.
    UIGroupRecord* root = records.Group({});
    // BindGroup goes by its caller and not by the record's type, so even a record marked as text
    // ends up with the group class.
    root->header.type = ELEM_TEXT;
    UIElement::BindGroup(E(root));
    EXPECT_EQ(root->header.operations & kElementClassMask, uint32_t(ELEM_GROUP));
    E(group)->Close();
}

TEST_F(ElementTest, AGroupContainingItselfFailsToOpen) {
    // a holds b, which holds a again; loop holds itself; nested is fine.
    UIGroupRecord* a = records.Group({nullptr});
    UIGroupRecord* b = records.Group({E(a)});
    a->children[0] = E(b);
    UIGroupRecord* loop = records.Group({nullptr});
    loop->children[0] = E(loop);
    UIGroupRecord* nested = records.Group({E(records.Group({E(Text(0))}))});
    for (UIGroupRecord* g : {a, loop}) {
        // Bind has to return on a cycle as well; the refusal is only expected from Open.
        UIElement::Bind(E(g));
        EXPECT_FALSE(E(g)->Open(context));
    }
    UIElement::Bind(E(nested));
    EXPECT_TRUE(E(nested)->Open(context));
    E(nested)->Close();
}

TEST_F(ElementTest, GroupsPlaceStackAndReappear) {
    // A text with a keyframe set of kind 5: the event the group plays when
    // it shows again.
    UITextStyle* style = records.Style();
    // The single key lies directly behind the track header, hence the extra size here and the
    // write at track + 1.
    KeyTrack* track = records.New<KeyTrack>(sizeof(KeyTrack) + sizeof(UIVectorKey));
    track->keyCount = 1;
    *reinterpret_cast<UIVectorKey*>(track + 1) = UIVectorKey{1, 0, 0, 0.0f, {0.0f, 0.0f, 0.0f}};
    KeyframeSet* set = records.New<KeyframeSet>();
    set->kind = 5;
    set->tracks[TRACK_POSITION] = track;
    KeyframeSetList* list = records.New<KeyframeSetList>();
    list->count = 1;
    list->sets[0] = set;
    style->keyframes = list;
    UITextRecord* first = Text(0, 0.0f, 0.0f, style);
    UITextRecord* second = Text(1);
    first->header.flags = kElemFlowOn;
    second->header.flags = kElemFlowOn;
    UIGroupRecord* group = records.Group({E(first), E(second)}, 0.25f, 0.125f, kElemStack);
    group->condition = kCondition;
    group->reappearEvent = 5;
    UIElement::Bind(E(group));
    ASSERT_TRUE(E(group)->Open(context));

    // Stacked: the second text starts where the first ended.
    std::vector<float> tops = Draw(E(group));
    ASSERT_EQ(tops.size(), 2u);
    EXPECT_NEAR(tops[0], 0.125f, 1e-5f);
    EXPECT_NEAR(tops[1], 0.125f + kLine, 1e-5f);
    TrackPlayer* player = E(first)->GetTrackPlayer();
    // Opening set the was-hidden word: the first draw played event 5.
    EXPECT_TRUE(player->IsPlaying(5));
    // Cleared so that event 5 can only be seen playing again if a later draw starts it.
    player->Reset();

    s_conditionAnswer = true;  // hidden by its condition
    EXPECT_TRUE(Draw(E(group)).empty());
    EXPECT_FALSE(player->IsPlaying(5));
    s_conditionAnswer = false;
    Draw(E(group));
    EXPECT_TRUE(player->IsPlaying(5));
    player->Reset();
    Draw(E(group));
    EXPECT_FALSE(player->IsPlaying(5)) << "only the first draw after hiding plays it";

    // The state's y and bottom line come back after the group; the x stays
    // at the group's.
    DrawStateStack state;
    state.Init();
    state.y = 0.5f;
    state.bottom = 0.75f;
    Draw(E(group), &state);
    // The 0.5 and 0.75 set before the draw are gone: both end at the group's own 0.125, and not
    // further down beside the stacked texts.
    EXPECT_FLOAT_EQ(state.y, 0.125f);
    EXPECT_FLOAT_EQ(state.bottom, 0.125f);
    EXPECT_FLOAT_EQ(state.x, 0.25f);
    E(group)->Close();
}

TEST_F(ElementTest, AValueSwitchShowsTheChildOfTheVariable) {
    std::vector<UIGroupRecord*> children;
    // Each child's text sits at its own height, 0.1, 0.2 or 0.3, so the top of the one region
    // drawn tells which child was shown.
    for (int16_t i = 0; i < 3; ++i) children.push_back(records.Group({E(Text(i, 0.0f, 0.1f * float(i + 1)))}));
    // The child slots trail the record at 4 bytes each, so three of them need 12 bytes past the
    // offset.
    UIValueSwitchRecord* sw = records.New<UIValueSwitchRecord>(offsetof(UIValueSwitchRecord, children) + 12);
    sw->header.type = ELEM_VALUE_SWITCH;
    sw->variable = kVariable;
    sw->childCount = 3;
    // Equal to the second child's key, which makes that child the default; the keys are 10, 20 and
    // 30.
    sw->defaultKey = 20.0f;
    for (int i = 0; i < 3; ++i) {
        UIValueChild* c = records.New<UIValueChild>();
        c->element = E(children[size_t(i)]);
        c->key = 10.0f * float(i + 1);
        sw->children[i] = c;
    }
    UIElement::Bind(E(sw));
    ASSERT_TRUE(E(sw)->Open(context));

    struct Case {
        const char* what;
        float value;
        int32_t code;  // 0: draw only
        float after;   // the variable afterwards
        float top;     // the shown child's line
    };
    // Codes 3 and 4 step left and right by writing the new child's key into the variable: 7
    // matches no key, so code 4 makes it 10. Drawing alone shows the default's child but leaves
    // the 7 in place.
    const Case cases[] = {
        {"a key's child", 30.0f, 0, 30.0f, 0.3f},
        {"no key: the default's child", 7.0f, 0, 7.0f, 0.2f},
        {"right from no match: the first", 7.0f, 4, 10.0f, 0.1f},
        {"left from no match: the last", 7.0f, 3, 30.0f, 0.3f},
        {"right from the last wraps", 30.0f, 4, 10.0f, 0.1f},
        {"left from the first wraps", 10.0f, 3, 30.0f, 0.3f},
        {"other codes change nothing", 20.0f, 5, 20.0f, 0.2f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GAMEVAR_Set(kVariable, c.value, false);
        if (c.code) {
            // The switch answers the code it was given even when, as with 5, nothing changes.
            EXPECT_EQ(E(sw)->Update(nullptr, c.code), c.code);
        }
        EXPECT_FLOAT_EQ(GAMEVAR_Get(kVariable), c.after);
        const std::vector<float> tops = Draw(E(sw));
        ASSERT_EQ(tops.size(), 1u);
        EXPECT_NEAR(tops[0], c.top, 1e-5f);
    }
    E(sw)->Close();
    // Closing also drops the reference to the child last shown.
    EXPECT_EQ(sw->current.Get(), nullptr);
}

TEST_F(ElementTest, APlayerStateSwitchFollowsTheEquipment) {
    UIPlayerSwitchRecord* sw = records.New<UIPlayerSwitchRecord>(offsetof(UIPlayerSwitchRecord, children) + 12);
    sw->header.type = ELEM_PLAYER_SWITCH;
    sw->childCount = 3;
    // A key of -1 matches any value. The pair 1, 9 fits the first child through its open second
    // key, while 2, 5 fits none because the second child needs both 2 and 4.
    const int16_t keys[3][2] = {{1, -1}, {2, 4}, {-1, 6}};
    for (int i = 0; i < 3; ++i) {
        UIPlayerChild* c = records.New<UIPlayerChild>();
        c->keyA = keys[i][0];
        c->keyB = keys[i][1];
        c->element = E(Text(int16_t(i), 0.0f, 0.1f * float(i + 1)));
        sw->children[i] = c;
    }
    UIElement::Bind(E(sw));
    ASSERT_TRUE(E(sw)->Open(context));
    struct Case {
        int8_t e, f;
        float top;  // -1: nothing
    };
    const Case cases[] = {{1, 9, 0.1f}, {2, 4, 0.2f}, {2, 5, -1.0f}, {3, 6, 0.3f}, {0, 0, -1.0f}};
    // The two bytes are the current weapon's kind bytes in her record.
    PlayerData player{};
    gPlayer = &player;
    for (const Case& c : cases) {
        player.holdByteA = uint8_t(c.e);
        player.holdByteB = uint8_t(c.f);
        const std::vector<float> tops = Draw(E(sw));
        if (c.top < 0) {
            EXPECT_TRUE(tops.empty()) << int(c.e) << " " << int(c.f);
        } else {
            ASSERT_EQ(tops.size(), 1u);
            EXPECT_NEAR(tops[0], c.top, 1e-5f);
        }
    }
    E(sw)->Close();
}

TEST_F(ElementTest, AKnobMovesAlongItsTrack) {
    UIKnobRecord* knob = records.New<UIKnobRecord>();
    knob->header.type = ELEM_KNOB;
    knob->variable = kVariable;
    // One accepted press moves the value by 1 within 0 to 4.
    knob->step = 1.0f;
    knob->minimum = 0.0f;
    knob->maximum = 4.0f;
    knob->knob = E(Text(0, 0.0f, 0.0f));
    UIElement::Bind(E(knob));
    ASSERT_TRUE(E(knob)->Open(context));
    struct Case {
        const char* what;
        float x0, y0, x1, y1;
        float value;
        int32_t code;
        int32_t taken;
        float after;
    };
    // End 1 is the maximum, so the direction that raises the value follows from where the ends
    // lie. At a limit the press is still taken though the value stays, whereas a press across the
    // track answers 0.
    const Case cases[] = {
        {"left to right: right raises", 0.2f, 0.5f, 0.8f, 0.5f, 1, 4, 4, 2},
        {"right to left: left raises", 0.8f, 0.5f, 0.2f, 0.5f, 1, 3, 3, 2},
        {"right to left: right lowers", 0.8f, 0.5f, 0.2f, 0.5f, 1, 4, 4, 0},
        {"at the maximum", 0.2f, 0.5f, 0.8f, 0.5f, 4, 4, 4, 4},
        {"at the minimum", 0.2f, 0.5f, 0.8f, 0.5f, 0, 3, 3, 0},
        {"vertical, downwards: down raises", 0.5f, 0.2f, 0.5f, 0.8f, 1, 2, 2, 2},
        {"vertical takes no left", 0.5f, 0.2f, 0.5f, 0.8f, 1, 3, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The ends are changed on the open element without binding it again, so Update has to read
        // them afresh each time.
        knob->x0 = c.x0, knob->y0 = c.y0, knob->x1 = c.x1, knob->y1 = c.y1;
        GAMEVAR_Set(kVariable, c.value, false);
        EXPECT_EQ(E(knob)->Update(nullptr, c.code), c.taken);
        EXPECT_FLOAT_EQ(GAMEVAR_Get(kVariable), c.after);
    }
    // Drawn a quarter of the way from end 0 to end 1.
    knob->x0 = 0.8f, knob->x1 = 0.4f, knob->y0 = knob->y1 = 0.5f;
    // Value 1 of the range 0 to 4 is a quarter, so the left edge is 0.8 + 0.25 * (0.4 - 0.8) =
    // 0.7.
    GAMEVAR_Set(kVariable, 1.0f, false);
    // The regions are read directly because the fixture's Draw returns only tops, and this check
    // needs the left edge.
    UI_BeginHitRegions();
    DrawStateStack state;
    state.Init();
    E(knob)->Draw(&state);
    ASSERT_EQ(UI_GetHitRegionCount(), 1);
    EXPECT_NEAR(UI_GetHitRegion(0)->left, 0.7f, 1e-5f);
    EXPECT_NEAR(UI_GetHitRegion(0)->top, 0.5f, 1e-5f);
    E(knob)->Close();
}

}  // namespace
