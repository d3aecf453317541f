#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/ptr32.h"
#include "ui/elements/keyframes.h"

struct DrawStateStack;
struct UIElement;
struct UIOpenContext;
struct UIDynamicList;

// The interactive part of a screen: a list of items with one focused item,
// laid out as a vertical list or on a ring. Pages and items are records of
// the loaded UI data, used in place; the focus record is run-time.

// Page flags.
constexpr uint16_t kPageElementOnly = 1u << 15;  // the title element stands for the page
constexpr uint16_t kPageNoWrap = 1u << 14;
constexpr uint16_t kPageStartActivatesDefault = 1u << 13;
constexpr uint16_t kPageKeepUnselectableFocus = 1u << 12;
constexpr uint16_t kPageWidenPosition = 1u << 11;
constexpr uint16_t kPageRing = 1u << 10;
constexpr uint16_t kPageRingRotatesItems = 1u << 9;

// Item flags.
constexpr uint32_t kItemFocused = 1u << 0;
constexpr uint32_t kItemNotOnRing = 1u << 19;
constexpr uint32_t kItemConfirmAlways = 1u << 20;
constexpr uint32_t kItemClosesPage = 1u << 21;
constexpr uint32_t kItemFocusActivates = 1u << 22;
constexpr uint32_t kItemStartAccepts = 1u << 23;
constexpr uint32_t kItemInvertGrey = 1u << 24;
constexpr uint32_t kItemInvertVisible = 1u << 25;
constexpr uint32_t kItemDefault = 1u << 27;
constexpr uint32_t kItemPreferredFirst = 1u << 28;
constexpr uint32_t kItemNeverSelectable = 1u << 29;
constexpr uint32_t kItemGreyed = 1u << 30;
constexpr uint32_t kItemHidden = 1u << 31;

// Focus transition states.
constexpr int32_t kPageIdle = 0;
constexpr int32_t kPageActivating = 1;
constexpr int32_t kPageDeactivating = 4;

// Track events of pages.
enum UIPageEvent : int32_t {
    UIEVENT_IDLE = 0,
    UIEVENT_OPENING = 1,
    UIEVENT_CLOSING = 2,
    UIEVENT_ACTIVATED = 3,
    UIEVENT_DEACTIVATED = 4,
    UIEVENT_FOCUSED = 7,
    UIEVENT_UNFOCUSED = 8,
    UIEVENT_PRESSED = 9,
    UIEVENT_HIGHLIGHT_MOVED = 10,
    UIEVENT_COVERED = 11,
    UIEVENT_UNCOVERED = 12,
    UIEVENT_FOCUS_LOOP = 13,
};

struct UIPageSettings {
    int16_t lineSpacing;  // 1/448 of the screen height
    uint16_t unused;
    uint32_t focusColour;
    uint32_t greyColour;
    int32_t moveSound;
    int32_t valueSound;
    int32_t stepSound;
    int32_t confirmSound;
    int32_t backSound;
    int32_t leaveSound;
    int32_t activateSound;
    int32_t deactivateSound;
    Ptr32<KeyframeSetList> keyframes;
};
static_assert(sizeof(UIPageSettings) == 48);
static_assert(offsetof(UIPageSettings, keyframes) == 44);

// The run-time focus record. The handler is kept by its number, which
// indexes the handler table on each call.
struct UIFocusRecord {
    int32_t handler;
    int32_t focus;  // -1: none
    int32_t state;
    uint8_t active;
    uint8_t unused[3];
    TrackPlayer player;  // followed by its sound handles

    static uint32_t SizeFor(int32_t soundKeys) { return 16 + TrackPlayer::SizeFor(soundKeys); }
};
static_assert(sizeof(UIFocusRecord) == 28);

struct UIPage;

struct UIPageItem {
    int16_t id;  // only for lookups by id from game code; the page never reads it
    int16_t subPageId;
    uint16_t visibleCondition;
    int16_t visibleArgs[3];  // for conditions 37-39 and 109-114, 50, 51
    uint16_t greyCondition;
    int16_t greyArgs[3];
    int16_t special;
    int16_t action;
    int32_t value;
    int32_t visibleArgument;
    int32_t greyArgument;
    char text[32];
    uint32_t flags;
    float drawnX, drawnY;  // run-time
    Ptr32<UIElement> label;
    Ptr32<UIElement> second;
    Ptr32<UIElement> selection;
    Ptr32<UIElement> option;
    Ptr32<UIPage> subPage;  // run-time
    Ptr32<UIDynamicList> list;

    bool IsSelectable() const { return (flags & (kItemNeverSelectable | kItemGreyed | kItemHidden)) == 0; }
    bool IsHidden() const { return (flags & kItemHidden) != 0; }
    bool IsGreyed() const { return (flags & kItemGreyed) != 0; }
};
static_assert(offsetof(UIPageItem, special) == 20);
static_assert(offsetof(UIPageItem, value) == 24);
static_assert(offsetof(UIPageItem, text) == 36);
static_assert(offsetof(UIPageItem, flags) == 68);
static_assert(offsetof(UIPageItem, label) == 80);
static_assert(offsetof(UIPageItem, subPage) == 96);
static_assert(sizeof(UIPageItem) == 104);

struct UIPage {
    int16_t id;
    int16_t handler;
    uint16_t flags;
    int16_t focusVariable;
    float x, y;
    uint32_t unused16;
    float ringAcross, ringDepth, ringSwing;
    Ptr32<UIPageSettings> settings;
    Ptr32<UIFocusRecord> focusRecord;  // run-time
    Ptr32<UIElement> highlight;
    Ptr32<UIElement> title;
    Ptr32<UIElement> frame;
    int32_t itemCount;
    Ptr32<UIPageItem> items[1];  // itemCount entries

    void Prepare();
    bool Open(UIOpenContext& context);
    void Close();
    void Show();
    void Deactivate(int32_t flag);
    void Activate();
    void BeginDeactivate();
    void DeactivateNow();
    void PlayEvent(int32_t event, bool deep);
    bool IsEventDone(int32_t event, bool deep);
    void SetFocus(int32_t index, bool animate);
    bool SetFocusByValue(int32_t value);
    void FocusFirst();
    void FocusPrevious();
    void FocusNext();
    void RefreshConditions(bool repairFocus);
    bool HasDeepFocus();
    UIPageItem* GetFocusedItem();
    int32_t GetFocusIndex() const;
    UIPageItem* GetDefaultItem();
    int32_t ProcessInput(UIPage* from, int32_t code);
    int32_t ConfirmItem(UIPageItem* item, int32_t code);
    int32_t ConfirmList(UIPageItem* item, UIDynamicList* list, int32_t code);
    int32_t HandleInput(bool noInput);
    void PressFocused();
    bool IsActive() const;

    void PlayMoveSound();
    void PlayValueSound();
    void PlayStepSound();
    void PlayConfirmSound();
    void PlayBackSound();
    void PlayLeaveSound();
    uint32_t GetFocusColour() const;
    uint32_t GetGreyColour() const;
    float LineSpacing() const;

    void Draw(DrawStateStack* state);

    UIPageItem* Item(int32_t i) const { return items[i].Get(); }
    const KeyframeSetList* Keyframes() const { return settings ? settings->keyframes.Get() : nullptr; }
};
static_assert(offsetof(UIPage, settings) == 32);
static_assert(offsetof(UIPage, itemCount) == 52);
static_assert(offsetof(UIPage, items) == 56);

// The navigation code the ring turns by in this frame (set by the page
// before it moves the focus): 1 or 3 turn one way, others the other.
void UI_SetPageMoveCode(int32_t code);

// The page handler table: handler n of a page; null outside 0 to 20.
using UIPageHandler = int32_t (*)(UIPage* page, int32_t code);
constexpr int32_t kPageHandlerCount = 21;
constexpr int32_t kPageHandlerWeapons = 2;
UIPageHandler MENU_GetPageHandler(int32_t n);
