/*
 * Writes UI element records into the section held by a UIKitBuilder. A writer typically copies the
 * caller's head, sets the type and counts itself, reserves a block, and then fills the pointer
 * slots by their offsets within the record. Records are known by section offset, not by C++
 * address, and each writer returns that offset for a parent to point at. Children passed as
 * arguments must therefore exist before the call, while rows, peaks and thresholds are written by
 * the element that owns them. The sample function at the end strings most of the writers together
 * into one screen.
 */
#include "tools/ui/element_writer.h"

#include <algorithm>
#include <cstring>

#include "tools/ui/ui_writer.h"
#include "tools/units/section_builder.h"
#include "ui/menus/dynamic_list.h"

namespace {

// The record's bytes at a new block of `size` bytes (the fixed part copied,
// the rest zero).
template <class T>
uint32_t Place(UIKitBuilder& b, const T& record, uint64_t size) {
    SectionBuilder& s = b.Section();
    // Blocks are aligned to 4 bytes, and the size is narrowed to 32 bits.
    const uint32_t at = s.Reserve(uint32_t(size), 4);
    // Copying the smaller of the two sizes keeps a record whose computed size is below sizeof(T)
    // inside its block. When the block is larger, the tail is left for the caller to fill.
    memcpy(s.At(at), &record, std::min<size_t>(sizeof(T), size_t(size)));
    return at;
}

// A record of fixed size with a style and an empty state slot.
template <class T>
uint32_t Styled(UIKitBuilder& b, const T& head, int16_t type, uint32_t styleAt, uint32_t stateAt, uint32_t style) {
    // The type is set on a copy, so whatever type the caller left in the head is ignored.
    T record = head;
    record.header.type = type;
    const uint32_t at = Place(b, record, sizeof record);
    // Both positions are byte offsets within T and must be taken from the same record type. These
    // writes come after the copy, so they replace any style or state value in the head.
    b.Point(at + styleAt, style);
    b.PutWord(at + stateAt, 0);
    return at;
}

}  // namespace

// A name of exactly size characters or more fills the field and leaves no closing zero, so readers
// must respect the field's size. For example, "abcdef" in a field of 4 becomes "abcd". The name
// must not be null, because strlen reads it.
void UIKIT_SetName(char* field, uint32_t size, const char* name) {
    memset(field, 0, size);
    memcpy(field, name, std::min<size_t>(strlen(name), size));
}

uint32_t UIKIT_ElementStyle(UIKitBuilder& b, uint32_t colour, uint32_t keyframes) {
    const uint32_t at = b.Section().Reserve(sizeof(UIElementStyle), 4);
    // The colour is written at offset 0, which relies on it being the first member of
    // UIElementStyle.
    b.PutWord(at, colour);
    b.Point(at + offsetof(UIElementStyle, keyframes), keyframes);
    return at;
}

// The alternatives sit inside the record itself, so its size grows with their number.
uint32_t UIKIT_Picture(UIKitBuilder& b, const UIPictureRecord& head,
                       const std::vector<UIPictureAlternative>& alternatives, uint32_t keyframes) {
    UIPictureRecord record = head;
    record.header.type = ELEM_PICTURE;
    // The count always comes from the vector, whatever the head says, and must fit in 16 signed
    // bits.
    record.alternativeCount = int16_t(alternatives.size());
    const uint32_t at = Place(b, record, UI_PictureRecordSize(int64_t(alternatives.size())));
    // An empty vector may return a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!alternatives.empty())
        memcpy(b.Section().At(at + offsetof(UIPictureRecord, alternatives)), alternatives.data(),
               alternatives.size() * sizeof(UIPictureAlternative));
    // The picture and tracks slots are cleared after the copy, so leftover values in the head
    // cannot end up in the data.
    b.PutWord(at + offsetof(UIPictureRecord, picture), 0);
    b.PutWord(at + offsetof(UIPictureRecord, tracks), 0);
    b.Point(at + offsetof(UIPictureRecord, keyframes), keyframes);
    return at;
}

uint32_t UIKIT_Image(UIKitBuilder& b, const UIImageRecord& head, uint32_t style, const std::vector<uint32_t>& frames) {
    UIImageRecord record = head;
    record.header.type = ELEM_IMAGE;
    // The count is stored in 8 signed bits, which limits an image to 127 frames.
    record.frameCount = int8_t(frames.size());
    const uint32_t at = Place(b, record, UI_ImageRecordSize(int64_t(frames.size())));
    // Frames are plain values and go in with PutWord, while the style is an offset and goes
    // through Point. Frames {1, 2} put 1 at the start of the array and 2 four bytes later.
    for (size_t i = 0; i < frames.size(); ++i)
        b.PutWord(at + offsetof(UIImageRecord, frames) + 4 * uint32_t(i), frames[i]);
    b.Point(at + offsetof(UIImageRecord, style), style);
    b.PutWord(at + offsetof(UIImageRecord, state), 0);
    return at;
}

// Shares its steps with the frame and model writers through Styled; only the type and the two slot
// offsets differ.
uint32_t UIKIT_Panel(UIKitBuilder& b, const UIPanelRecord& head, uint32_t style) {
    return Styled(b, head, ELEM_PANEL, offsetof(UIPanelRecord, style), offsetof(UIPanelRecord, state), style);
}

uint32_t UIKIT_Frame(UIKitBuilder& b, const UIFrameRecord& head, uint32_t style) {
    return Styled(b, head, ELEM_FRAME, offsetof(UIFrameRecord, style), offsetof(UIFrameRecord, state), style);
}

uint32_t UIKIT_Bar(UIKitBuilder& b, const UIBarRecord& head, uint32_t chained, const std::optional<UIBarPeak>& peak,
                   const std::vector<UIBarThreshold>& thresholds) {
    UIBarRecord record = head;
    record.header.type = ELEM_BAR;
    record.thresholdCount = int32_t(thresholds.size());
    const uint32_t at = Place(b, record, UI_BarRecordSize(int64_t(thresholds.size())));
    b.Point(at + offsetof(UIBarRecord, chained), chained);
    // The peak gets a block of its own, placed after the bar's. The bar can still be filled
    // afterwards because it is addressed by offset. Without a peak the slot is given 0, the null
    // offset.
    b.Point(at + offsetof(UIBarRecord, peak), peak ? Place(b, *peak, sizeof *peak) : 0);
    // The bar stores one pointer per threshold, not the thresholds themselves, so the slots are 4
    // bytes apart whatever the size of UIBarThreshold.
    for (size_t i = 0; i < thresholds.size(); ++i)
        b.Point(at + offsetof(UIBarRecord, thresholds) + 4 * uint32_t(i),
                Place(b, thresholds[i], sizeof(UIBarThreshold)));
    return at;
}

// Rows are separate blocks reached through pointer slots in the option record, in the order of the
// vector.
uint32_t UIKIT_Option(UIKitBuilder& b, const UIOptionRecord& head, const std::vector<UIKitOptionRow>& rows) {
    UIOptionRecord record = head;
    record.header.type = ELEM_OPTION;
    record.rowCount = int32_t(rows.size());
    const uint32_t at = Place(b, record, UI_OptionRecordSize(int64_t(rows.size())));
    for (size_t i = 0; i < rows.size(); ++i) {
        const uint32_t row = b.Section().Reserve(sizeof(UIOptionRow), 4);
        // The fields are written one by one because a UIKitOptionRow holds offsets for label and
        // valueText, which must go through Point to become pointers.
        b.Point(row + offsetof(UIOptionRow, label), rows[i].label);
        b.Point(row + offsetof(UIOptionRow, valueText), rows[i].valueText);
        b.Section().PutFloat(row + offsetof(UIOptionRow, value), rows[i].value);
        // The cast keeps the bits of a negative reward: -1 is stored as 0xFFFF.
        b.Section().PutHalf(row + offsetof(UIOptionRow, reward), uint16_t(rows[i].reward));
        b.Point(at + offsetof(UIOptionRecord, rows) + 4 * uint32_t(i), row);
    }
    return at;
}

uint32_t UIKIT_Model(UIKitBuilder& b, const UIModelRecord& head, uint32_t style) {
    return Styled(b, head, ELEM_MODEL, offsetof(UIModelRecord, style), offsetof(UIModelRecord, state), style);
}

// Copied whole with no slot patched afterwards, so every field is stored as the caller set it.
uint32_t UIKIT_ScrollBar(UIKitBuilder& b, const UIScrollBar& bar) {
    return Place(b, bar, sizeof bar);
}

// Unlike option rows, the entries lie inside the record, one after another at a stride of
// sizeof(UIListEntry).
uint32_t UIKIT_ScrollList(UIKitBuilder& b, const UIScrollListRecord& head, uint32_t style, uint32_t scrollBar,
                          const std::vector<UIKitListEntry>& entries) {
    UIScrollListRecord record = head;
    record.header.type = ELEM_SCROLL_LIST;
    record.entryCount = int32_t(entries.size());
    const uint32_t at = Place(b, record, UI_ScrollListRecordSize(int64_t(entries.size())));
    b.Point(at + offsetof(UIScrollListRecord, style), style);
    b.Point(at + offsetof(UIScrollListRecord, scrollBar), scrollBar);
    // The three slots past, visible and coming start as zero whatever the head holds.
    for (uint32_t field : {uint32_t(offsetof(UIScrollListRecord, past)), uint32_t(offsetof(UIScrollListRecord, visible)),
                           uint32_t(offsetof(UIScrollListRecord, coming))})
        b.PutWord(at + field, 0);
    for (size_t i = 0; i < entries.size(); ++i) {
        const uint32_t entry = at + offsetof(UIScrollListRecord, entries) + uint32_t(i * sizeof(UIListEntry));
        // The text number goes at the entry's offset 0, so it must remain the first member of
        // UIListEntry.
        b.Section().PutHalf(entry, uint16_t(entries[i].textNumber));
        b.Point(entry + offsetof(UIListEntry, style), entries[i].style);
    }
    return at;
}

// Writes the text-row template first, then the row templates, then the list record, because the
// list points at both.
uint32_t UIKIT_DynamicList(UIKitBuilder& b, const UIKitDynamicList& list) {
    SectionBuilder& s = b.Section();
    // Stays 0, the null offset, when the list has neither row elements nor sub-elements.
    uint32_t textRow = 0;
    if (!list.rowElements.empty() || !list.rowSubElements.empty()) {
        const size_t elements = list.rowElements.size();
        textRow = s.Reserve(UI_TextRowTemplateSize(int64_t(elements), int64_t(list.rowSubElements.size())), 4);
        // Two 16-bit counts take the first 4 bytes, followed by the element pointers and then the
        // sub-element pointers. With two elements and one sub-element, the pointers lie at 4, 8
        // and 12.
        s.PutHalf(textRow, uint16_t(elements));
        s.PutHalf(textRow + 2, uint16_t(list.rowSubElements.size()));
        for (size_t i = 0; i < elements; ++i) b.Point(textRow + 4 + 4 * uint32_t(i), list.rowElements[i]);
        for (size_t i = 0; i < list.rowSubElements.size(); ++i)
            b.Point(textRow + 4 + 4 * uint32_t(elements + i), list.rowSubElements[i]);
    }
    std::vector<uint32_t> rows;
    for (const UIKitListRow& row : list.rows) {
        // The text follows the fixed part directly, with one more byte for its closing zero. "OK"
        // therefore needs the fixed size plus 3 bytes.
        const uint32_t at = s.Reserve(kListRowTemplateFixedSize + uint32_t(row.text.size()) + 1, 4);
        s.PutHalf(at, uint16_t(row.key));
        // The default second key of -1 is stored as 0xFFFF.
        s.PutHalf(at + 2, uint16_t(row.secondKey));
        b.Point(at + offsetof(UIListRowTemplate, main), row.main);
        b.Point(at + offsetof(UIListRowTemplate, second), row.second);
        b.Point(at + offsetof(UIListRowTemplate, highlight), row.highlight);
        s.PutByte(at + offsetof(UIListRowTemplate, unlocked), row.unlocked ? 1 : 0);
        s.PutHalf(at + offsetof(UIListRowTemplate, action), uint16_t(row.action));
        s.PutHalf(at + offsetof(UIListRowTemplate, special), uint16_t(row.special));
        s.PutWord(at + offsetof(UIListRowTemplate, parameter), uint32_t(row.parameter));
        s.PutWord(at + offsetof(UIListRowTemplate, parameterOverride), uint32_t(row.parameterOverride));
        // Copying size() + 1 bytes from c_str() brings the closing zero along, so an empty text
        // still writes one zero byte.
        memcpy(s.At(at + kListRowTemplateFixedSize), row.text.c_str(), row.text.size() + 1);
        rows.push_back(at);
    }
    const uint32_t at = s.Reserve(UI_DynamicListRecordSize(int64_t(rows.size())), 4);
    // From here to offset 12 the positions are literal numbers, so they must follow any change to
    // the layout of UIDynamicList.
    s.PutHalf(at, list.filler);
    s.PutHalf(at + 2, uint16_t(list.rowHeight));
    s.PutHalf(at + 4, list.flags);
    s.PutHalf(at + 6, uint16_t(list.visibleRows));
    uint32_t word;
    // memcpy carries the float's bits over unchanged, where a cast would convert the value: 1.0f
    // is stored as 0x3F800000, not as 1.
    memcpy(&word, &list.x, 4);
    s.PutWord(at + 8, word);
    memcpy(&word, &list.y, 4);
    s.PutWord(at + 12, word);
    b.Point(at + offsetof(UIDynamicList, textRow), textRow);
    b.Point(at + offsetof(UIDynamicList, header), list.header);
    b.Point(at + offsetof(UIDynamicList, empty), list.empty);
    b.Point(at + offsetof(UIDynamicList, scrollBar), list.scrollBar);
    b.Point(at + offsetof(UIDynamicList, background), list.background);
    s.PutWord(at + offsetof(UIDynamicList, content), 0);
    s.PutWord(at + offsetof(UIDynamicList, templateCount), uint32_t(rows.size()));
    // The row pointers follow the fixed part in the order of list.rows, and templateCount must
    // match their number.
    for (size_t i = 0; i < rows.size(); ++i) b.Point(at + kDynamicListFixedSize + 4 * uint32_t(i), rows[i]);
    return at;
}

// The given picture name goes into both the picture and its one alternative, and the object name
// into the model.
void UIKIT_SampleElements(UIKitBuilder& b, const char* picture, const char* object) {
    UITextStyle textStyle{};
    textStyle.colour = 0x80808080u;
    textStyle.scaleX = textStyle.scaleY = 1.0f;
    textStyle.wrapWidth = 0.3f;
    // Two kinds of style are in play: the text elements and the scroll list take this one, while
    // image, panel, frame and model take the element style below.
    const uint32_t styled = b.Style(textStyle);
    const uint32_t style = UIKIT_ElementStyle(b, 0x80808080u);
    // Each call writes a new text record and returns its offset, so the same number used twice
    // would give two records.
    auto text = [&](int16_t number) {
        UITextRecord t{};
        t.header.type = ELEM_TEXT;
        t.textNumber = number;
        t.slot = -1;
        t.y = 0.5f;
        return b.Text(t, styled);
    };

    UIPictureRecord pictureHead{};
    pictureHead.x = pictureHead.y = 0.1f;
    pictureHead.depth = 17.0f;
    for (uint32_t& c : pictureHead.colours) c = 0x80808080u;
    UIKIT_SetName(pictureHead.name, sizeof pictureHead.name, picture);
    UIKIT_SetName(pictureHead.wideName, sizeof pictureHead.wideName, "none");
    pictureHead.current = -1;
    UIPictureAlternative alternative{};
    UIKIT_SetName(alternative.name, sizeof alternative.name, picture);
    UIKIT_SetName(alternative.wideName, sizeof alternative.wideName, "none");

    UIImageRecord image{};
    image.slot = -1;
    image.depth = 17;
    image.x = image.y = 0.2f;
    image.width = 32.0f, image.height = 32.0f;
    image.texture[2] = image.texture[3] = 1.0f;
    image.frameTime = 0.1f;

    UIPanelRecord panel{};
    panel.slot = -1;
    panel.segments = 4;
    panel.depth = 18;
    panel.x = panel.y = 0.3f;
    panel.width = panel.height = 0.4f;
    panel.radiusX = panel.radiusY = 8.0f;
    panel.texture[2] = panel.texture[3] = 1.0f;
    UIFrameRecord frame{};
    frame.slot = -1;
    frame.segments = 4;
    frame.depth = 18;
    frame.x = frame.y = 0.3f;
    frame.width = frame.height = 0.4f;
    frame.radiusX = frame.radiusY = 8.0f;
    frame.thickness = 2.0f;
    frame.texture[2] = frame.texture[3] = 1.0f;

    UIBarRecord bar{};
    bar.variable = 300;
    bar.depth = 17;
    bar.x = 0.2f, bar.y = 0.8f;
    bar.length = 0.5f, bar.thickness = 8.0f;
    bar.textureWidth = bar.textureHeight = 1.0f;
    bar.step = 0.1f, bar.maximum = 1.0f;
    bar.colour = 0x80808080u;
    // The peak, the threshold and the scroll bar below are filled by position, so reordering the
    // members of those structs would silently shift their values.
    const UIBarPeak peak{0x80800000u, 0.0f, 0.0f, 0.0f, 1.0f, 0.5f, 0.5f};
    const UIBarThreshold threshold{5, 0, 25.0f, 20000.0f, 0x80800000u, 0.5f, 0.5f};

    UIOptionRecord option{};
    option.variable = 301;
    option.x = option.y = 0.6f;

    UIModelRecord model{};
    model.animEntry = -1;
    model.distance = 200;
    model.x = model.y = 0.5f;
    model.scale = model.depthScale = 1.0f;
    model.turnSpeed = 2.0f;
    UIKIT_SetName(model.name, sizeof model.name, object);

    UIScrollListRecord list{};
    list.visibleLines = 2;
    list.depth = 17;
    list.x = list.y = 0.1f;
    list.speed = 2.0f;
    const UIScrollBar scrollBar{0, 17, 0.9f, 0.1f, 0.95f, 0.5f, 0, 0x80808080u};

    UIGroupRecord root{};
    root.header.type = ELEM_GROUP;
    root.reappearEvent = -1;
    // The braced list is evaluated left to right, which fixes the order of the elements in the
    // section and in the group. The texts numbered 1, 2 and 3 are not children of the root: the
    // first is chained to the bar, and the other two are labels of the option's rows.
    const uint32_t children[] = {
        UIKIT_Picture(b, pictureHead, {alternative}),
        UIKIT_Image(b, image, style, {1, 2}),
        UIKIT_Panel(b, panel, style),
        UIKIT_Frame(b, frame, style),
        UIKIT_Bar(b, bar, text(1), peak, {threshold}),
        UIKIT_Option(b, option, {{text(2), 0, 0.0f, 0}, {text(3), 0, 1.0f, 4}}),
        UIKIT_Model(b, model, style),
        UIKIT_ScrollList(b, list, styled, UIKIT_ScrollBar(b, scrollBar), {{49, 0}, {62, 0}, {65, 0}}),
    };
    b.Screen(3, 0, 0, b.Group(root, std::vector<uint32_t>(std::begin(children), std::end(children))));
}
