#include "tools/ui/element_writer.h"

#include <algorithm>
#include <cstring>

#include "tools/ui/ui_writer.h"
#include "tools/units/section_builder.h"

namespace {

// The record's bytes at a new block of `size` bytes (the fixed part copied,
// the rest zero).
template <class T>
uint32_t Place(UIKitBuilder& b, const T& record, uint64_t size) {
    SectionBuilder& s = b.Section();
    const uint32_t at = s.Reserve(uint32_t(size), 4);
    memcpy(s.At(at), &record, std::min<size_t>(sizeof(T), size_t(size)));
    return at;
}

}  // namespace

void UIKIT_SetName(char* field, uint32_t size, const char* name) {
    memset(field, 0, size);
    memcpy(field, name, std::min<size_t>(strlen(name), size));
}

uint32_t UIKIT_ElementStyle(UIKitBuilder& b, uint32_t colour, uint32_t keyframes) {
    const uint32_t at = b.Section().Reserve(sizeof(UIElementStyle), 4);
    b.PutWord(at, colour);
    b.Point(at + offsetof(UIElementStyle, keyframes), keyframes);
    return at;
}

uint32_t UIKIT_Picture(UIKitBuilder& b, const UIPictureRecord& head,
                       const std::vector<UIPictureAlternative>& alternatives, uint32_t keyframes) {
    UIPictureRecord record = head;
    record.header.type = ELEM_PICTURE;
    record.alternativeCount = int16_t(alternatives.size());
    const uint32_t at = Place(b, record, UI_PictureRecordSize(int64_t(alternatives.size())));
    if (!alternatives.empty())
        memcpy(b.Section().At(at + offsetof(UIPictureRecord, alternatives)), alternatives.data(),
               alternatives.size() * sizeof(UIPictureAlternative));
    b.PutWord(at + offsetof(UIPictureRecord, picture), 0);
    b.PutWord(at + offsetof(UIPictureRecord, tracks), 0);
    b.Point(at + offsetof(UIPictureRecord, keyframes), keyframes);
    return at;
}

uint32_t UIKIT_Image(UIKitBuilder& b, const UIImageRecord& head, uint32_t style, const std::vector<uint32_t>& frames) {
    UIImageRecord record = head;
    record.header.type = ELEM_IMAGE;
    record.frameCount = int8_t(frames.size());
    const uint32_t at = Place(b, record, UI_ImageRecordSize(int64_t(frames.size())));
    for (size_t i = 0; i < frames.size(); ++i)
        b.PutWord(at + offsetof(UIImageRecord, frames) + 4 * uint32_t(i), frames[i]);
    b.Point(at + offsetof(UIImageRecord, style), style);
    b.PutWord(at + offsetof(UIImageRecord, state), 0);
    return at;
}

uint32_t UIKIT_Panel(UIKitBuilder& b, const UIPanelRecord& head, uint32_t style) {
    UIPanelRecord record = head;
    record.header.type = ELEM_PANEL;
    const uint32_t at = Place(b, record, sizeof record);
    b.Point(at + offsetof(UIPanelRecord, style), style);
    b.PutWord(at + offsetof(UIPanelRecord, state), 0);
    return at;
}

uint32_t UIKIT_Frame(UIKitBuilder& b, const UIFrameRecord& head, uint32_t style) {
    UIFrameRecord record = head;
    record.header.type = ELEM_FRAME;
    const uint32_t at = Place(b, record, sizeof record);
    b.Point(at + offsetof(UIFrameRecord, style), style);
    b.PutWord(at + offsetof(UIFrameRecord, state), 0);
    return at;
}

uint32_t UIKIT_Bar(UIKitBuilder& b, const UIBarRecord& head, uint32_t chained, const std::optional<UIBarPeak>& peak,
                   const std::vector<UIBarThreshold>& thresholds) {
    UIBarRecord record = head;
    record.header.type = ELEM_BAR;
    record.thresholdCount = int32_t(thresholds.size());
    const uint32_t at = Place(b, record, UI_BarRecordSize(int64_t(thresholds.size())));
    b.Point(at + offsetof(UIBarRecord, chained), chained);
    b.Point(at + offsetof(UIBarRecord, peak), peak ? Place(b, *peak, sizeof *peak) : 0);
    for (size_t i = 0; i < thresholds.size(); ++i)
        b.Point(at + offsetof(UIBarRecord, thresholds) + 4 * uint32_t(i),
                Place(b, thresholds[i], sizeof(UIBarThreshold)));
    return at;
}

uint32_t UIKIT_Option(UIKitBuilder& b, const UIOptionRecord& head, const std::vector<UIKitOptionRow>& rows) {
    UIOptionRecord record = head;
    record.header.type = ELEM_OPTION;
    record.rowCount = int32_t(rows.size());
    const uint32_t at = Place(b, record, UI_OptionRecordSize(int64_t(rows.size())));
    for (size_t i = 0; i < rows.size(); ++i) {
        const uint32_t row = b.Section().Reserve(sizeof(UIOptionRow), 4);
        b.Point(row + offsetof(UIOptionRow, label), rows[i].label);
        b.Point(row + offsetof(UIOptionRow, valueText), rows[i].valueText);
        b.Section().PutFloat(row + offsetof(UIOptionRow, value), rows[i].value);
        b.Section().PutHalf(row + offsetof(UIOptionRow, reward), uint16_t(rows[i].reward));
        b.Point(at + offsetof(UIOptionRecord, rows) + 4 * uint32_t(i), row);
    }
    return at;
}

uint32_t UIKIT_Model(UIKitBuilder& b, const UIModelRecord& head, uint32_t style) {
    UIModelRecord record = head;
    record.header.type = ELEM_MODEL;
    const uint32_t at = Place(b, record, sizeof record);
    b.Point(at + offsetof(UIModelRecord, style), style);
    b.PutWord(at + offsetof(UIModelRecord, state), 0);
    return at;
}

uint32_t UIKIT_ScrollBar(UIKitBuilder& b, const UIScrollBar& bar) {
    return Place(b, bar, sizeof bar);
}

uint32_t UIKIT_ScrollList(UIKitBuilder& b, const UIScrollListRecord& head, uint32_t style, uint32_t scrollBar,
                          const std::vector<UIKitListEntry>& entries) {
    UIScrollListRecord record = head;
    record.header.type = ELEM_SCROLL_LIST;
    record.entryCount = int32_t(entries.size());
    const uint32_t at = Place(b, record, UI_ScrollListRecordSize(int64_t(entries.size())));
    b.Point(at + offsetof(UIScrollListRecord, style), style);
    b.Point(at + offsetof(UIScrollListRecord, scrollBar), scrollBar);
    for (uint32_t field : {uint32_t(offsetof(UIScrollListRecord, past)), uint32_t(offsetof(UIScrollListRecord, visible)),
                           uint32_t(offsetof(UIScrollListRecord, coming))})
        b.PutWord(at + field, 0);
    for (size_t i = 0; i < entries.size(); ++i) {
        const uint32_t entry = at + offsetof(UIScrollListRecord, entries) + uint32_t(i * sizeof(UIListEntry));
        b.Section().PutHalf(entry, uint16_t(entries[i].textNumber));
        b.Point(entry + offsetof(UIListEntry, style), entries[i].style);
    }
    return at;
}
