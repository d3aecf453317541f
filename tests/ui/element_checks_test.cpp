// The load check of the picture, image, panel, frame, bar, option selector,
// preview and scrolling list records: every kind the kit writes is
// accepted, and counts or pointers that reach past their records refuse the
// object.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "tests/world/units/world_test_kit.h"
#include "tools/ui/element_writer.h"
#include "tools/ui/ui_writer.h"
#include "ui/elements/element.h"
#include "ui/menus/dynamic_list.h"
#include "ui/screens/screen_set.h"
#include "ui/screens/ui_arena.h"

namespace {

// Answers the element to put under screen 3's root.
using BuildElement = std::function<uint32_t(UIKitBuilder&)>;

// Each load builds a one-object archive in memory, puts it through the real screen set loader and
// hands back what the loader wrote to stderr. The tests then judge two things: the warning text,
// and whether the object's screen, page or general table can be found afterwards. Cases run in
// loops, so a test drops the loaded object after each one before it loads the next.
class ElementCheckTest : public worldtest::WorldTest {
public:
    // The loads go through g_uiScreenSet, so the set has to exist before a test body runs. gtest
    // constructs the fixture anew for each test, so no test sees another's screens.
    ElementCheckTest() { UI_CreateScreenSet(); }
    // The set goes first, while the arena is still there, and then arena 1 is selected so that the
    // free that follows applies to it.
    ~ElementCheckTest() override {
        UI_DestroyScreenSet();
        UI_SelectArena(1);
        UI_FreeArena();
    }
    // Loads the object with the element; answers the warnings.
    std::string Load(BuildElement build) {
        // Load is called many times in one test, so the kit and archive start empty each time;
        // otherwise what an earlier case left in them would still be there.
        kit = WorldKit{};
        archive = ArchiveWriter{};
        // The builder is captured by value, so the stored function does not depend on the
        // parameter of this call.
        kit.objects = {UIKIT_Object("uigeneral", 20, [build](UIKitBuilder& b) {
            const uint32_t element = build(b);
            UIGroupRecord root{};
            root.header.type = ELEM_GROUP;
            // The element is the sole child of the root group of screen 3, which is the number the
            // tests look up to see whether the object was taken.
            b.Screen(3, 0, 0, b.Group(root, {element}));
        })};
        // Opening comes after the object is described and before the capture starts, so the answer
        // holds the output of LoadGeneral alone.
        Open();
        testing::internal::CaptureStderr();
        g_uiScreenSet->LoadGeneral(kUIArenaInGame);
        return testing::internal::GetCapturedStderr();
    }
};

uint32_t Style(UIKitBuilder& b) {
    return UIKIT_ElementStyle(b, 0x80808080u);
}

// Answers a text with its own style, for elements that need another element to point at. The slot
// is -1, as in the other text records here.
uint32_t TextOf(UIKitBuilder& b) {
    UITextRecord text{};
    text.header.type = ELEM_TEXT;
    text.slot = -1;
    UITextStyle style{};
    return b.Text(text, b.Style(style));
}

// The small builders from here on make a valid record and answer its offset in the section. The
// refusal cases add offsetof to that offset to overwrite one field, so whatever is reported comes
// from that field.
uint32_t Picture(UIKitBuilder& b) {
    return UIKIT_Picture(b, UIPictureRecord{}, {UIPictureAlternative{}});
}
uint32_t Image(UIKitBuilder& b) {
    const uint32_t style = Style(b);
    return UIKIT_Image(b, UIImageRecord{}, style, {1, 2});
}
uint32_t Bar(UIKitBuilder& b) {
    // The bar gets a text, a peak and one threshold, so the cases that spoil those pointers have a
    // filled slot to overwrite.
    return UIKIT_Bar(b, UIBarRecord{}, TextOf(b), UIBarPeak{}, {UIBarThreshold{}});
}
uint32_t Option(UIKitBuilder& b) {
    return UIKIT_Option(b, UIOptionRecord{}, {{TextOf(b), TextOf(b), 1.0f, 0}});
}
uint32_t List(UIKitBuilder& b) {
    UITextStyle style{};
    const uint32_t styled = b.Style(style);
    // The list and its one entry share a style record but hold separate pointers to it, so a case
    // can spoil the entry's pointer and leave the list's intact.
    return UIKIT_ScrollList(b, UIScrollListRecord{}, styled, UIKIT_ScrollBar(b, UIScrollBar{}), {{0, styled}});
}

TEST_F(ElementCheckTest, EveryKindTheKitWritesIsAccepted) {
    const BuildElement kinds[] = {
        Picture,
        Image,
        [](UIKitBuilder& b) { return UIKIT_Panel(b, UIPanelRecord{}, Style(b)); },
        [](UIKitBuilder& b) { return UIKIT_Frame(b, UIFrameRecord{}, Style(b)); },
        Bar,
        Option,
        [](UIKitBuilder& b) { return UIKIT_Model(b, UIModelRecord{}, Style(b)); },
        List,
    };
    for (size_t i = 0; i < std::size(kinds); ++i) {
        SCOPED_TRACE(i);
        const std::string warnings = Load(kinds[i]);
        // The search is for "refused" rather than for empty output, because an accepted object may
        // still draw a warning, such as the one for a depth of 0.
        EXPECT_EQ(warnings.find("refused"), std::string::npos) << warnings;
        EXPECT_NE(g_uiScreenSet->FindScreen(3), nullptr);
        // Without this the next kind would load on top of the object just tested, and screen 3
        // could be found from the earlier round.
        worldtest::DropUnitsAndObjects();
    }
}

TEST_F(ElementCheckTest, CountsAndPointersPastTheirRecordsRefuseTheObject) {
    // A relocated slot set to 16 MB points past the section.
    constexpr uint32_t kFar = 0x1000000;
    struct Case {
        const char* what;
        BuildElement build;
        const char* problem;
    };
    // Each case starts from an element the loader accepts and spoils one count or pointer. The
    // expected text names the record at fault, so a refusal for some other reason does not pass.
    const Case cases[] = {
        {"alternatives past the picture",
         [](UIKitBuilder& b) {
             const uint32_t p = Picture(b);
             b.Section().PutHalf(p + offsetof(UIPictureRecord, alternativeCount), 30000);
             // 30000 still fits a signed 16-bit count (at most 32767), so it gets past the
             // negative check and has to be caught by the size check.
             return p;
         },
         "picture lies outside"},
        {"a negative number of alternatives",
         [](UIKitBuilder& b) {
             const uint32_t p = Picture(b);
             // As a signed 16-bit count 0xFFFF reads as -1. Taken as unsigned it would be 65535
             // and give the "lies outside" message instead.
             b.Section().PutHalf(p + offsetof(UIPictureRecord, alternativeCount), 0xFFFF);
             return p;
         },
         "picture has a negative count"},
        {"a negative number of frames",
         [](UIKitBuilder& b) {
             const uint32_t p = Image(b);
             // The frame count is a signed byte: 0xFD is 253 unsigned, and 253 - 256 = -3.
             b.Section().PutByte(p + offsetof(UIImageRecord, frameCount), 0xFD);
             return p;
         },
         "image has a negative count"},
        {"frames past the image",
         [](UIKitBuilder& b) {
             const uint32_t p = Image(b);
             // 127 is the largest positive signed byte; 128 would already read as -128 and end in
             // the negative case above.
             b.Section().PutByte(p + offsetof(UIImageRecord, frameCount), 127);
             return p;
         },
         "image lies outside"},
        {"an image style past the data",
         [](UIKitBuilder& b) {
             const uint32_t p = Image(b);
             b.PutWord(p + offsetof(UIImageRecord, style), kFar);
             return p;
         },
         "element style lies outside"},
        {"thresholds past the bar",
         [](UIKitBuilder& b) {
             const uint32_t p = Bar(b);
             b.PutWord(p + offsetof(UIBarRecord, thresholdCount), 100000);
             return p;
         },
         "bar lies outside"},
        {"a bar peak past the data",
         [](UIKitBuilder& b) {
             const uint32_t p = Bar(b);
             b.PutWord(p + offsetof(UIBarRecord, peak), kFar);
             return p;
         },
         "bar peak lies outside"},
        {"a threshold past the data",
         [](UIKitBuilder& b) {
             const uint32_t p = Bar(b);
             // The offset of the array is the offset of its first slot. The count is left alone,
             // so the bar record itself passes and the check fails on following the pointer.
             b.PutWord(p + offsetof(UIBarRecord, thresholds), kFar);
             return p;
         },
         "bar threshold lies outside"},
        {"a chained element past the data",
         [](UIKitBuilder& b) {
             const uint32_t p = Bar(b);
             b.PutWord(p + offsetof(UIBarRecord, chained), kFar);
             return p;
         },
         "element lies outside"},
        {"rows past the selector",
         [](UIKitBuilder& b) {
             const uint32_t p = Option(b);
             b.PutWord(p + offsetof(UIOptionRecord, rowCount), 100000);
             return p;
         },
         "option selector lies outside"},
        {"a row past the data",
         [](UIKitBuilder& b) {
             const uint32_t p = Option(b);
             b.PutWord(p + offsetof(UIOptionRecord, rows), kFar);
             return p;
         },
         "option row lies outside"},
        {"text entries past the list",
         [](UIKitBuilder& b) {
             const uint32_t p = List(b);
             b.PutWord(p + offsetof(UIScrollListRecord, entryCount), 100000);
             return p;
         },
         "scrolling list lies outside"},
        {"a scroll bar past the data",
         [](UIKitBuilder& b) {
             const uint32_t p = List(b);
             b.PutWord(p + offsetof(UIScrollListRecord, scrollBar), kFar);
             return p;
         },
         "scroll bar lies outside"},
        {"an entry's style past the data",
         [](UIKitBuilder& b) {
             const uint32_t p = List(b);
             // Entries lie inside the list record, not behind pointers, so the offset of the array
             // plus the offset of the field within an entry reaches the style pointer of the first
             // one.
             b.PutWord(p + offsetof(UIScrollListRecord, entries) + offsetof(UIListEntry, style), kFar);
             return p;
         },
         "text style lies outside"},
        {"a preview past the data",
         [](UIKitBuilder& b) {
             const uint32_t p = UIKIT_Model(b, UIModelRecord{}, Style(b));
             // A preview's style is reported with the same words as an image's, so here the case
             // name in the trace is what tells the two apart.
             b.PutWord(p + offsetof(UIModelRecord, style), kFar);
             return p;
         },
         "element style lies outside"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string warnings = Load(c.build);
        // Both finds are needed: this one shows that the object as a whole was refused, the next
        // that it was for the expected reason.
        EXPECT_NE(warnings.find("WARNING: UI object uigeneral refused"), std::string::npos) << warnings;
        EXPECT_NE(warnings.find(c.problem), std::string::npos) << warnings;
        // A refused object must leave no general table behind, so later lookups cannot reach its
        // records.
        EXPECT_EQ(g_uiScreenSet->GetGeneralTable(), nullptr);
        worldtest::DropUnitsAndObjects();
    }
}

// A drawn element whose depth is not above 0 would be drawn at the eye,
// where the port collapses its corners to a point: the check warns, naming
// the kind, and still takes the object; at a depth above 0 it says nothing.
TEST_F(ElementCheckTest, ElementsDrawnAtTheEyeAreWarnedAbout) {
    struct Case {
        const char* kind;
        std::function<uint32_t(UIKitBuilder&, int16_t)> build;
    };
    const Case cases[] = {
        {"picture",
         [](UIKitBuilder& b, int16_t depth) {
             UIPictureRecord r{};
             // The picture keeps its depth as a float, hence the cast; the warning still has to
             // print it as a whole number, such as -5.
             r.depth = float(depth);
             return UIKIT_Picture(b, r, {UIPictureAlternative{}});
         }},
        {"image",
         [](UIKitBuilder& b, int16_t depth) {
             UIImageRecord r{};
             r.depth = depth;
             const uint32_t style = Style(b);
             return UIKIT_Image(b, r, style, {1});
         }},
        {"panel",
         [](UIKitBuilder& b, int16_t depth) {
             UIPanelRecord r{};
             r.depth = depth;
             return UIKIT_Panel(b, r, Style(b));
         }},
        {"frame",
         [](UIKitBuilder& b, int16_t depth) {
             UIFrameRecord r{};
             r.depth = depth;
             return UIKIT_Frame(b, r, Style(b));
         }},
        {"bar",
         [](UIKitBuilder& b, int16_t depth) {
             UIBarRecord r{};
             r.depth = depth;
             return UIKIT_Bar(b, r);
         }},
        {"scroll bar",
         [](UIKitBuilder& b, int16_t depth) {
             UITextStyle style{};
             const uint32_t styled = b.Style(style);
             UIScrollListRecord list{};
             // The list itself gets a visible depth, so the scroll bar's depth alone decides
             // whether there is a warning. At 0 the list could add a line of its own and the exact
             // comparison below would fail.
             list.depth = 17;
             return UIKIT_ScrollList(b, list, styled, UIKIT_ScrollBar(b, UIScrollBar{0, depth, 0, 0, 0, 0, 0, 0}));
         }},
    };
    for (const Case& c : cases) {
        // 0 is the boundary and must warn, -5 stands for the values below it, and 17 must stay
        // silent.
        for (int16_t depth : {int16_t(0), int16_t(-5), int16_t(17)}) {
            SCOPED_TRACE(std::string(c.kind) + " at " + std::to_string(depth));
            const auto build = c.build;
            const std::string warnings = Load([build, depth](UIKitBuilder& b) { return build(b, depth); });
            // The article is "a" for every kind, so an image at -5 reads "a image at depth -5
            // cannot be seen". A change to the loader's wording has to be made here too.
            const std::string expected =
                "WARNING: UI object uigeneral: a " + std::string(c.kind) + " at depth " + std::to_string(depth) +
                " cannot be seen\n";
            // The whole output is compared, so a second warning or a repeated one fails the case
            // as well.
            EXPECT_EQ(warnings, depth > 0 ? "" : expected);
            EXPECT_NE(g_uiScreenSet->FindScreen(3), nullptr);
            worldtest::DropUnitsAndObjects();
        }
    }
}

// A knob's place along its track divides by its range: a knob whose range
// is empty or not a number refuses the object; one with a range is taken.
TEST_F(ElementCheckTest, KnobsWithoutARangeRefuseTheObject) {
    struct Case {
        float minimum, maximum;
        bool taken;
    };
    // The range is maximum minus minimum. From 5 to -5 it is -10, which can be divided by; from
    // 0.5 to 0.5 it is 0. In the last case both ends are finite floats, but 6e38 is above the
    // float limit of about 3.4e38 and becomes infinite, so testing the ends alone would miss it.
    const Case cases[] = {
        {0.0f, 1.0f, true},
        {5.0f, -5.0f, true},  // a track walked from its far end
        {0.5f, 0.5f, false},
        {0.0f, NAN, false},
        {-INFINITY, 0.0f, false},
        {-3e38f, 3e38f, false},  // the range itself overflows
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.minimum) + " to " + std::to_string(c.maximum));
        const std::string warnings = Load([c](UIKitBuilder& b) {
            UIKnobRecord knob{};
            knob.header.type = ELEM_KNOB;
            knob.x1 = 1.0f;
            knob.minimum = c.minimum;
            knob.maximum = c.maximum;
            return b.Knob(knob, b.Base(ELEM_BASE));
        });
        if (c.taken) {
            EXPECT_EQ(warnings, "");
            EXPECT_NE(g_uiScreenSet->FindScreen(3), nullptr);
        } else {
            EXPECT_EQ(warnings, "WARNING: UI object uigeneral refused: knob has no range to move over\n");
            EXPECT_EQ(g_uiScreenSet->GetGeneralTable(), nullptr);
        }
        worldtest::DropUnitsAndObjects();
    }
}

// Dynamic lists of page items: what the kit writes is accepted; counts,
// pointers, table numbers and elements a row cannot copy refuse the object.
class ListCheckTest : public ElementCheckTest {
public:
    using BuildList = std::function<uint32_t(UIKitBuilder&)>;
    // Works as Load does, but hangs the list on the one item of page 5, since a dynamic list
    // belongs to a page item and not to a screen's group.
    std::string LoadList(BuildList build) {
        kit = WorldKit{};
        archive = ArchiveWriter{};
        kit.objects = {UIKIT_Object("uigeneral", 20, [build](UIKitBuilder& b) {
            UIKitItem item;
            item.list = build(b);
            b.Page(5, {b.Item(item)});
        })};
        Open();
        testing::internal::CaptureStderr();
        g_uiScreenSet->LoadGeneral(kUIArenaInGame);
        return testing::internal::GetCapturedStderr();
    }
    // A list whose rows copy a text-row template. It has exactly two row elements and no
    // sub-elements, and the case that finds the template by its size relies on those numbers.
    static UIKitDynamicList TextList(UIKitBuilder& b) {
        UIKitDynamicList list;
        list.filler = 12;
        list.visibleRows = 4;
        UIFormatStringRecord text{};
        text.text.header.type = ELEM_FORMAT_STRING;
        text.text.slot = -1;
        text.argumentSlot = -1;
        UITextStyle style{};
        const uint32_t styled = b.Style(style);
        list.rowElements = {b.FormatString(text, styled), b.FormatString(text, styled)};
        list.scrollBar = UIKIT_ScrollBar(b, UIScrollBar{});
        list.header = TextOf(b);
        return list;
    }
    // A list with two row templates in place of a text-row template. Having two lets a case spoil
    // the second row while the first stays valid.
    static UIKitDynamicList TemplateList(UIKitBuilder& b) {
        UIKitDynamicList list;
        list.filler = 1;
        list.rows = {{1, -1, TextOf(b), 0, 0, true, 5, 0, 30, 0, "first"}, {2, 3, TextOf(b), 0, 0, true, 3, 5, 0, 2, ""}};
        return list;
    }
};

TEST_F(ListCheckTest, KitListsAreAcceptedAndBadOnesRefused) {
    constexpr uint32_t kFar = 0x1000000;
    auto text = [](UIKitBuilder& b) { return UIKIT_DynamicList(b, TextList(b)); };
    auto rows = [](UIKitBuilder& b) { return UIKIT_DynamicList(b, TemplateList(b)); };
    // Both shapes have to load before the refusals below mean anything, as those cases are built
    // from the same two lists.
    for (const BuildList& good : {BuildList(text), BuildList(rows)}) {
        const std::string warnings = LoadList(good);
        EXPECT_EQ(warnings.find("refused"), std::string::npos) << warnings;
        EXPECT_NE(g_uiScreenSet->FindPage(5), nullptr);
        worldtest::DropUnitsAndObjects();
    }
    struct Case {
        const char* what;
        BuildList build;
        const char* problem;
    };
    const Case cases[] = {
        {"templates past the list",
         [](UIKitBuilder& b) {
             const uint32_t p = UIKIT_DynamicList(b, TemplateList(b));
             b.PutWord(p + offsetof(UIDynamicList, templateCount), 100000);
             return p;
         },
         "dynamic list lies outside"},
        {"a negative template count",
         [](UIKitBuilder& b) {
             const uint32_t p = UIKIT_DynamicList(b, TemplateList(b));
             // The count is a signed 32-bit number, so all bits set reads as -1.
             b.PutWord(p + offsetof(UIDynamicList, templateCount), 0xFFFFFFFFu);
             return p;
         },
         "negative template count"},
        {"a row template past the data",
         [](UIKitBuilder& b) {
             const uint32_t p = UIKIT_DynamicList(b, TemplateList(b));
             // The template pointers follow the fixed part of the list directly, so this
             // overwrites the pointer to the first row template.
             b.PutWord(p + kDynamicListFixedSize, kFar);
             return p;
         },
         "row template lies outside"},
        {"a filler past the table",
         [](UIKitBuilder& b) {
             UIKitDynamicList list = TemplateList(b);
             // Table numbers are changed in the description before it is written, where the cases
             // with bad counts and pointers patch the finished bytes.
             list.filler = 15;
             return UIKIT_DynamicList(b, list);
         },
         "names no list filler"},
        {"a row action past the table",
         [](UIKitBuilder& b) {
             UIKitDynamicList list = TemplateList(b);
             // The bad action sits in the second row, so a check that stopped after the first
             // template would let it through.
             list.rows[1].action = 97;
             return UIKIT_DynamicList(b, list);
         },
         "row template names no action"},
        {"a row special past the table",
         [](UIKitBuilder& b) {
             UIKitDynamicList list = TemplateList(b);
             // This tries the lower end of the special table, as the action case above tries the
             // upper end of its own.
             list.rows[0].special = -1;
             return UIKIT_DynamicList(b, list);
         },
         "row template names no special"},
        {"text-row elements past the template",
         [](UIKitBuilder& b) {
             UIKitDynamicList list = TextList(b);
             const uint32_t p = UIKIT_DynamicList(b, list);
             // The kit writes the text-row template directly before its list, so stepping back by
             // the size of a template with two elements and no sub-elements lands on its start. If
             // TextList gains or loses a row element, the 2 must change with it, or the write
             // below hits some other field.
             const uint32_t shape = p - UI_TextRowTemplateSize(2, 0);
             // The element count is the first halfword of the template; 30000 is positive as a
             // signed value, so it fails on size.
             b.Section().PutHalf(shape, 30000);
             return p;
         },
         "text-row template lies outside"},
        {"a group in a text row",
         [](UIKitBuilder& b) {
             UIKitDynamicList list = TextList(b);
             UIGroupRecord group{};
             group.header.type = ELEM_GROUP;
             // The group is empty and valid in itself. It is refused for its type, whereas the
             // format strings in the same template are accepted.
             list.rowSubElements = {b.Group(group, {})};
             return UIKIT_DynamicList(b, list);
         },
         "names an element a row cannot copy"},
        {"a scroll bar past the data",
         [](UIKitBuilder& b) {
             const uint32_t p = UIKIT_DynamicList(b, TextList(b));
             b.PutWord(p + offsetof(UIDynamicList, scrollBar), kFar);
             return p;
         },
         "scroll bar lies outside"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string warnings = LoadList(c.build);
        EXPECT_NE(warnings.find("WARNING: UI object uigeneral refused"), std::string::npos) << warnings;
        EXPECT_NE(warnings.find(c.problem), std::string::npos) << warnings;
        EXPECT_EQ(g_uiScreenSet->GetGeneralTable(), nullptr);
        worldtest::DropUnitsAndObjects();
    }
}

}  // namespace
