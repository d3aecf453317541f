#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/memory/ptr32.h"

struct DrawStateStack;
struct UIElement;
struct UIPage;
struct UIPageItem;
struct UIScrollBar;

// A page item's list of rows built at run time by a list filler. Rows are
// either copies of row templates of the UI data (found by key) or text rows
// made from a text-row template, whose texts and action the filler gives.
// The list record is loaded UI data; its content lives in the UI arena.

// List flags.
constexpr uint16_t kListRelative = 0x8000;
constexpr uint32_t kListRelativeMask = 0x7F8000;
constexpr uint16_t kListNoBarWhenFits = 0x4000;
constexpr uint16_t kListUpLeaves = 0x2000;
constexpr uint16_t kListNoWrap = 0x1000;
constexpr uint16_t kListSkipLocked = 0x0800;

// The game variables the drawn list publishes: its row count and the
// number of rows that can be selected.
constexpr int32_t kListRowCountVariable = 485;
constexpr int32_t kListSelectableVariable = 484;

// A row of the template set.
struct UIListRowTemplate {
    int16_t key;
    int16_t secondKey;
    Ptr32<UIElement> main;
    Ptr32<UIElement> second;
    Ptr32<UIElement> highlight;
    uint8_t unlocked;  // run-time
    uint8_t focused;   // run-time
    uint16_t unused18;
    float savedX, savedY;  // run-time
    int16_t action;
    int16_t special;
    int32_t parameter;
    int32_t parameterOverride;  // used when above 0
    char text[1];               // zero-terminated, passed to the action
};
static_assert(offsetof(UIListRowTemplate, unlocked) == 16);
static_assert(offsetof(UIListRowTemplate, savedX) == 20);
static_assert(offsetof(UIListRowTemplate, action) == 28);
static_assert(offsetof(UIListRowTemplate, parameterOverride) == 36);
static_assert(offsetof(UIListRowTemplate, text) == 40);
constexpr uint32_t kListRowTemplateFixedSize = 40;

// The elements every text row copies: elements take the row's texts, then
// sub-elements, which the filler may adjust. Only elements whose record
// stands alone (texts, pictures, images, panels and frames) can be copied.
struct UITextRowTemplate {
    int16_t elementCount;
    int16_t subElementCount;
    Ptr32<UIElement> elements[1];  // elementCount, then subElementCount
};
constexpr uint32_t UI_TextRowTemplateSize(int64_t elements, int64_t subElements) {
    return uint32_t(4 + 4 * (elements + subElements));
}

struct UIListTextRow;
struct UIDynamicListContent;
struct UIDynamicList;

// A text row's action: the list, the row and the navigation code; answers
// the code consumed or 0.
using UIListRowAction = int32_t (*)(UIDynamicList* list, UIListTextRow* row, int32_t code);
// The text of element `element` of the row with this value and number.
using UIListRowText = const char* (*)(int32_t value, int32_t row, int32_t element);
// Adjusts a copied sub-element before it opens.
using UIListSubElementSetup = void (*)(UIElement* copy, int32_t value, int32_t row, int32_t subElement);
// A row's key, and whether two keys name the same row.
using UIListRowKey = int32_t (*)(UIDynamicList* list, int32_t row);
using UIListKeyCompare = bool (*)(int32_t a, int32_t b);
// True when the list must be built again.
using UIListRefreshTest = bool (*)(UIDynamicList* list);

// A function pointer kept in a record of 4-byte alignment.
template <class F>
struct UIStoredFunction {
    uint8_t bytes[sizeof(F)];
    F Get() const {
        F f;
        memcpy(&f, bytes, sizeof f);
        return f;
    }
    void Set(F f) { memcpy(bytes, &f, sizeof f); }
};

struct UIListTextRow {
    uint8_t active;
    uint8_t shown;
    int16_t number;
    float savedX, savedY;
    int32_t value;
    UIStoredFunction<UIListRowAction> action;
    int32_t elementCount;
    int32_t subElementCount;
    Ptr32<UIElement> elements[1];  // copies: elementCount, then subElementCount
};

struct UIDynamicListContent {
    uint8_t active;
    uint8_t unused[3];
    Ptr32<UIPage> owner;
    UIStoredFunction<UIListRefreshTest> refresh;
    UIStoredFunction<UIListRowKey> key;
    UIStoredFunction<UIListKeyCompare> compare;
    int32_t first;     // first visible row
    int32_t selected;  // -1: none
    int32_t capacity;
    int32_t count;
    Ptr32<void> rows[1];  // capacity entries: text rows or row templates
};

struct UIDynamicList {
    uint16_t filler;
    int16_t rowHeight;  // pixels of the 448-pixel screen
    uint16_t flags;
    int16_t visibleRows;
    float x, y;
    Ptr32<UITextRowTemplate> textRow;  // null: template rows
    Ptr32<UIElement> header;
    Ptr32<UIElement> empty;
    Ptr32<UIScrollBar> scrollBar;
    Ptr32<UIElement> background;
    Ptr32<UIDynamicListContent> content;  // run-time
    int32_t templateCount;
    Ptr32<UIListRowTemplate> templates[1];

    // Binds and opens the list's own elements, then runs its filler.
    bool Fill(UIPage* page);
    bool Begin(int32_t capacity, UIPage* owner, UIListRowKey key, UIListKeyCompare compare,
               UIListRefreshTest refresh);
    bool AddTextRow(UIListRowAction action, int32_t value, UIListRowText text, UIListSubElementSetup setup);
    bool AddTemplateRow(int32_t key);
    void Release();
    // Release and the list's own elements closed: the page closes.
    void Close();
    void Refill();
    void Select(int32_t row);
    void Activate();
    void Deactivate();
    void SelectFirst();
    int32_t HandleInput(UIPage* page, UIPageItem* item, int32_t code);
    void Draw(DrawStateStack* state);

    bool IsActive() const;
    int32_t RowCount() const;
    int32_t Selected() const;
    int32_t FirstVisible() const;
    // Row i as a text row (null for template lists or outside the rows).
    UIListTextRow* TextRow(int32_t i) const;
    UIListRowTemplate* TemplateRow(int32_t i) const;
    bool IsRowSelectable(int32_t i) const;
    int32_t SelectableCount() const;
    UIPage* Owner() const;
};
static_assert(offsetof(UIDynamicList, x) == 8);
static_assert(offsetof(UIDynamicList, textRow) == 16);
static_assert(offsetof(UIDynamicList, content) == 36);
static_assert(offsetof(UIDynamicList, templates) == 44);
constexpr uint32_t kDynamicListFixedSize = 44;
constexpr uint32_t UI_DynamicListRecordSize(int64_t templates) {
    return uint32_t(kDynamicListFixedSize + 4 * templates);
}

// The record size of an element whose record stands alone, 0 for the kinds
// a text row cannot copy (containers, bars, selectors, previews, lists).
uint32_t UI_CopyableElementSize(const UIElement* element);
