#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/elements/element_records.h"

class UIKitBuilder;

// The kit's writers of the picture, image, panel, frame, bar, option
// selector, model preview and scrolling list elements. Each takes the
// record's fixed part as it should read (its pointer slots and counts are
// written from the arguments beside it) and answers the record's offset;
// offset 0 stands for null.

// The depths the kit draws its elements at: the port scales a quad's
// corners by its depth, so an element at depth 0 collapses to a point.
// Panels lie just behind what is drawn over them.
constexpr int16_t kUIKitElementDepth = 17;
constexpr int16_t kUIKitPanelDepth = 18;

uint32_t UIKIT_ElementStyle(UIKitBuilder& b, uint32_t colour, uint32_t keyframes = 0);
uint32_t UIKIT_Picture(UIKitBuilder& b, const UIPictureRecord& head,
                       const std::vector<UIPictureAlternative>& alternatives = {}, uint32_t keyframes = 0);
uint32_t UIKIT_Image(UIKitBuilder& b, const UIImageRecord& head, uint32_t style,
                     const std::vector<uint32_t>& frames = {});
uint32_t UIKIT_Panel(UIKitBuilder& b, const UIPanelRecord& head, uint32_t style);
uint32_t UIKIT_Frame(UIKitBuilder& b, const UIFrameRecord& head, uint32_t style);

uint32_t UIKIT_Bar(UIKitBuilder& b, const UIBarRecord& head, uint32_t chained = 0,
                   const std::optional<UIBarPeak>& peak = std::nullopt,
                   const std::vector<UIBarThreshold>& thresholds = {});
struct UIKitOptionRow {
    uint32_t label = 0, valueText = 0;
    float value = 0.0f;
    int16_t reward = 0;
};
uint32_t UIKIT_Option(UIKitBuilder& b, const UIOptionRecord& head, const std::vector<UIKitOptionRow>& rows);

uint32_t UIKIT_Model(UIKitBuilder& b, const UIModelRecord& head, uint32_t style);

uint32_t UIKIT_ScrollBar(UIKitBuilder& b, const UIScrollBar& bar);
struct UIKitListEntry {
    int16_t textNumber = 0;
    uint32_t style = 0;  // 0: the list's
};
uint32_t UIKIT_ScrollList(UIKitBuilder& b, const UIScrollListRecord& head, uint32_t style, uint32_t scrollBar,
                          const std::vector<UIKitListEntry>& entries = {});

// A dynamic list of a page item: its own elements and scroll bar (offsets),
// the text-row template's elements and sub-elements (none: template rows),
// and the row templates.
struct UIKitListRow {
    int16_t key = 0, secondKey = -1;
    uint32_t main = 0, second = 0, highlight = 0;
    bool unlocked = true;
    int16_t action = 0, special = 0;
    int32_t parameter = 0, parameterOverride = 0;
    std::string text;
};
struct UIKitDynamicList {
    uint16_t filler = 0;
    int16_t rowHeight = 16;
    uint16_t flags = 0;
    int16_t visibleRows = 1;
    float x = 0.0f, y = 0.0f;
    uint32_t header = 0, empty = 0, scrollBar = 0, background = 0;
    std::vector<uint32_t> rowElements;
    std::vector<uint32_t> rowSubElements;
    std::vector<UIKitListRow> rows;
};
uint32_t UIKIT_DynamicList(UIKitBuilder& b, const UIKitDynamicList& list);

// A name field filled from a text (cut to its size, the rest zero).
void UIKIT_SetName(char* field, uint32_t size, const char* name);

// Screen 3 with one element of every kind above (a bar with its peak, a
// threshold and a chained text; an option selector of two rows; a list
// with a scroll bar), naming the picture and the object given.
void UIKIT_SampleElements(UIKitBuilder& b, const char* picture, const char* object);
