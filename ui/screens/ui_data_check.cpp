/*
 * Decides whether a loaded UI table may be used in place, and resets its run-time slots if so.
 * UI_CheckTable has a Checker walk from the table through screens, pages, items, lists and element
 * trees, testing records against the object's data and noting the bytes they cover. After the walk
 * the noted ranges are compared for overlaps, and only a table that passes has its slots cleared,
 * from the collections the walk filled. UI_CheckPageNumbers is a separate test of one page, which
 * looks up the handler, action, special and condition numbers it names.
 */
#include "ui/screens/ui_data_check.h"

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/resources/section_file.h"
#include "platform/host/host.h"
#include "ui/menus/menu_tables.h"
#include "ui/debug/debug_menu_stack.h"
#include "ui/menus/dynamic_list.h"
#include "ui/menus/page.h"
#include "ui/screens/screen.h"

namespace {

// Sizes and byte offsets for records that are read here as raw slots through SlotAt. The settings'
// keyframe slot at 44 is the last four bytes of their 48.
constexpr uint32_t kPageSettingsSize = 48;
constexpr uint32_t kPageSettingsKeyframes = 44;
constexpr uint32_t kPageElementOffsets[] = {40, 44, 48};
constexpr uint32_t kPageSettingsOffset = 32;
constexpr uint32_t kItemSize = 104;
constexpr uint32_t kItemListOffset = 100;
// A page binds each of an item's elements by its type (-1), so each is
// checked so.
struct ItemElement {
    uint32_t offset;
    int16_t cls;
};
constexpr ItemElement kItemElements[] = {{80, -1}, {84, -1}, {88, -1}, {92, -1}};

// Reads the 32-bit pointer slot at a byte offset of a record. It tests nothing itself, so the
// record must have passed Range or Record up to that offset first.
template <class T>
T* SlotAt(const void* record, uint32_t offset) {
    return reinterpret_cast<const Ptr32<T>*>(static_cast<const uint8_t*>(record) + offset)->Get();
}

class Checker {
public:
    Checker(const SectionFile* file, const char* name) : m_file(file), m_name(name) {}

    // Stops at the first failure. An empty slot in the screen or page list refuses the table,
    // since Record reports a null pointer as missing; empty item slots within a page are skipped
    // instead.
    bool Table(const UITable* table) {
        if (!Range(table, sizeof(UITable), "UI table")) return false;
        Keep(table, sizeof(UITable));
        if (!Array(table->screens.Get(), table->screenCount, "screen list")) return false;
        // Each list entry is a 32-bit slot, so three screens cover 12 bytes. An empty list adds no
        // range, because Keep ignores a size of 0.
        Keep(table->screens.Get(), 4 * uint64_t(table->screenCount));
        for (int32_t i = 0; i < table->screenCount; ++i)
            if (!Screen(table->screens[i])) return false;
        if (!Array(table->pages.Get(), table->pageCount, "page list")) return false;
        Keep(table->pages.Get(), 4 * uint64_t(table->pageCount));
        for (int32_t i = 0; i < table->pageCount; ++i)
            if (!Page(table->pages[i])) return false;
        // Comes last because it compares the ranges gathered from both lists; an earlier call
        // would miss the later records.
        return Disjoint();
    }

    // The object's own record: no UI record may lie across it.
    void KeepObject(const void* data, uint64_t size) { Keep(data, size); }

    // Run-time slots start empty: operation slots, text states, shown
    // strings and buffers, a value switch's current child.
    void ClearRunTimeSlots() {
        // Writes through pointers the walk collected, so it may run only after Table has returned
        // true: the collections can hold records whose parts were still unchecked when a walk
        // failed.
        for (UIScreen* screen : m_screens) {
            screen->page = nullptr;
            screen->player = nullptr;
            // Drops only the two transition bits; the data's other screen flags stay.
            screen->flags &= ~(kScreenClosing | kScreenOpening);
            if (UITimedAction* timed = screen->timed.Get()) timed->countdown = 0.0f;
        }
        for (UIPage* page : m_pages) {
            page->focusRecord = nullptr;
            for (int32_t i = 0; i < page->itemCount; ++i)
                if (UIPageItem* item = page->Item(i)) item->subPage = nullptr;
        }
        // The class stored here is the one the element was checked as, so clearing writes through
        // the same layout whose size was tested.
        for (const auto& [element, cls] : m_classes) UI_ClearElementRunTime(element, cls);
        for (UIDynamicList* list : m_lists) {
            list->content = nullptr;
            for (int32_t i = 0; i < list->templateCount; ++i) {
                UIListRowTemplate* row = list->templates[i];
                if (!row) continue;
                // The unlocked byte is the data's until the unlockables'
                // filler writes it.
                row->focused = 0;
                row->savedX = row->savedY = 0.0f;
            }
        }
    }

private:
    // Returns false in every case, so that a caller can report and refuse in one return statement.
    // A line too long for the buffer is cut short by snprintf.
    bool Fail(const char* what, const char* problem) {
        char line[256];
        snprintf(line, sizeof line, "WARNING: UI object %s refused: %s %s\n", m_name, what, problem);
        HOST_DebugOutput(line);
        return false;
    }

    // Tests for null first, then for 4-byte alignment, then for room up to the end of the data.
    // Sizes are 64-bit so that a large count times its entry size does not wrap round to a small
    // number that would pass.
    bool Range(const void* p, uint64_t size, const char* what) {
        if (!p) return Fail(what, "is missing");
        if (reinterpret_cast<uintptr_t>(p) % 4 != 0) return Fail(what, "is misaligned");
        if (SECTION_BytesFrom(p, m_file) < size) return Fail(what, "lies outside the object's data");
        return true;
    }

    // A whole record: inside the data, and kept for the overlap check.
    bool Record(const void* p, uint64_t size, const char* what) {
        if (!Range(p, size, what)) return false;
        Keep(p, size);
        return true;
    }

    void Keep(const void* p, uint64_t size) {
        if (p && size) m_ranges.push_back({reinterpret_cast<uintptr_t>(p), size});
    }

    // The engine writes into the records it reads: no two may lie across
    // one another. A record reached twice is kept twice with the same size.
    bool Disjoint() {
        // Pairs sort by start, then by size, so identical entries become neighbours and collapse
        // into one. Of the ranges (100, 32) and (120, 8) the second starts before 132 and is
        // refused, while (132, 8) only touches the first and passes. Two entries with one start
        // but different sizes are refused as well, which catches a record read under two layouts
        // of different length.
        std::sort(m_ranges.begin(), m_ranges.end());
        m_ranges.erase(std::unique(m_ranges.begin(), m_ranges.end()), m_ranges.end());
        uint64_t end = 0;
        for (const auto& [start, size] : m_ranges) {
            if (start < end) return Fail("records", "lie across one another");
            end = start + size;
        }
        return true;
    }

    template <class T>
    bool Array(const T* p, int64_t count, const char* what) {
        // The sign is tested before the cast below, which would turn -1 into an enormous size.
        // With a count of 0 the pointer is not looked at and may be null.
        if (count < 0) return Fail(what, "has a negative count");
        return count == 0 || Range(p, uint64_t(count) * 4, what);
    }

    bool Keyframes(const KeyframeSetList* list) {
        if (!list) return true;
        // Only the four bytes of the count are tested at first; the count then gives the full
        // size, 12 bytes for two sets, which Record tests before any slot is read.
        if (!Range(list, 4, "keyframe set list")) return false;
        if (list->count < 0) return Fail("keyframe set list", "has a negative count");
        if (!Record(list, 4 + 4 * uint64_t(list->count), "keyframe set list")) return false;
        for (int32_t s = 0; s < list->count; ++s) {
            // An empty set slot refuses the list, whereas an empty track slot within a set just
            // means that the set has no track of that kind.
            const KeyframeSet* set = list->sets[s];
            if (!Record(set, sizeof(KeyframeSet), "keyframe set")) return false;
            for (int k = 0; k < TRACK_KINDS; ++k) {
                const KeyTrack* track = set->tracks[k];
                if (!track) continue;
                if (!Range(track, sizeof(KeyTrack), "keyframe track")) return false;
                // The slot's position decides the key size: three keys take 4 + 3 * 24 = 76 bytes
                // in the colour slot but 4 + 3 * 8 = 28 in the sound slot. A track with keys that
                // is shared by those two slots therefore yields two sizes, and Disjoint refuses
                // it.
                if (!Record(track, sizeof(KeyTrack) + uint64_t(track->keyCount) * UI_KeySize(k), "keyframe track"))
                    return false;
            }
        }
        return true;
    }

    // A style is optional, so null passes; the keyframes are read only once the style record
    // itself has been tested.
    bool Style(const UITextStyle* style) {
        if (!style) return true;
        return Record(style, sizeof(UITextStyle), "text style") && Keyframes(style->keyframes);
    }

    bool ElementStyle(const UIElementStyle* style) {
        if (!style) return true;
        return Record(style, sizeof(UIElementStyle), "element style") && Keyframes(style->keyframes);
    }

    // A record whose counted part follows its fixed part: the count is read
    // from inside the fixed part and the whole must lie inside the data.
    template <class Size>
    bool Counted(const uint8_t* p, uint64_t fixed, int64_t count, Size size, const char* what) {
        if (!Range(p, fixed, what)) return false;
        if (count < 0) return Fail(what, "has a negative count");
        // The size function is handed the count only after the sign test, so it need not deal with
        // negative counts.
        return Record(p, size(count), what);
    }

    // Only a warning: the element is drawn, and nobody sees it. The quads
    // of a drawn element have their corners scaled by their depth, the
    // screen's draw-depth offset added first; the top screen's offset is 0,
    // so a depth that is not above 0 puts the element at the eye.
    void Depth(const void* record, float depth, const char* what) {
        // Written as "not above 0", so a NaN depth is reported too. The set takes in a record on
        // its first report, so one reached along several paths gives a single warning.
        if (depth > 0.0f || !m_unseen.insert(record).second) return;
        char line[256];
        snprintf(line, sizeof line, "WARNING: UI object %s: a %s at depth %g cannot be seen\n", m_name, what,
                 double(depth));
        HOST_DebugOutput(line);
    }

    bool ScrollBar(const UIScrollBar* bar) {
        if (!Record(bar, sizeof(UIScrollBar), "scroll bar")) return false;
        Depth(bar, bar->depth, "scroll bar");
        return true;
    }

    // The records an element of the textured, variable and list kinds
    // reaches besides its children.
    bool Parts(const uint8_t* p, int16_t cls) {
        // Fixed sends the classes it has no case for here. Each case tests the record itself
        // before following its pointers, because those pointers are read from inside it.
        switch (cls) {
            case ELEM_PICTURE: {
                const UIPictureRecord* r = reinterpret_cast<const UIPictureRecord*>(p);
                if (!Counted(p, offsetof(UIPictureRecord, alternatives), int64_t(r->alternativeCount),
                             UI_PictureRecordSize, "picture"))
                    return false;
                Depth(p, r->depth, "picture");
                return Keyframes(r->keyframes);
            }
            case ELEM_IMAGE: {
                const UIImageRecord* r = reinterpret_cast<const UIImageRecord*>(p);
                if (!Counted(p, offsetof(UIImageRecord, frames), int64_t(r->frameCount), UI_ImageRecordSize, "image"))
                    return false;
                Depth(p, r->depth, "image");
                return ElementStyle(r->style);
            }
            case ELEM_PANEL: {
                if (!Record(p, sizeof(UIPanelRecord), "panel")) return false;
                const UIPanelRecord* r = reinterpret_cast<const UIPanelRecord*>(p);
                Depth(p, r->depth, "panel");
                return ElementStyle(r->style);
            }
            case ELEM_FRAME: {
                if (!Record(p, sizeof(UIFrameRecord), "frame")) return false;
                const UIFrameRecord* r = reinterpret_cast<const UIFrameRecord*>(p);
                Depth(p, r->depth, "frame");
                return ElementStyle(r->style);
            }
            case ELEM_MODEL:
                return Record(p, sizeof(UIModelRecord), "model preview") &&
                       ElementStyle(reinterpret_cast<const UIModelRecord*>(p)->style);
            case ELEM_BAR: {
                const UIBarRecord* r = reinterpret_cast<const UIBarRecord*>(p);
                if (!Counted(p, offsetof(UIBarRecord, thresholds), int64_t(r->thresholdCount), UI_BarRecordSize,
                             "bar"))
                    return false;
                Depth(p, r->depth, "bar");
                // The peak and the threshold slots are optional: null is skipped, but a pointer
                // that is set must lead to a whole record.
                if (r->peak && !Record(r->peak.Get(), sizeof(UIBarPeak), "bar peak")) return false;
                for (int32_t i = 0; i < r->thresholdCount; ++i)
                    if (r->thresholds[i] && !Record(r->thresholds[i].Get(), sizeof(UIBarThreshold), "bar threshold"))
                        return false;
                return true;
            }
            case ELEM_OPTION: {
                const UIOptionRecord* r = reinterpret_cast<const UIOptionRecord*>(p);
                if (!Counted(p, offsetof(UIOptionRecord, rows), int64_t(r->rowCount), UI_OptionRecordSize,
                             "option selector"))
                    return false;
                // The row slots lie in the part Counted has just tested, so indexing up to
                // rowCount stays inside the data.
                for (int32_t i = 0; i < r->rowCount; ++i)
                    if (r->rows[i] && !Record(r->rows[i].Get(), sizeof(UIOptionRow), "option row")) return false;
                return true;
            }
            case ELEM_SCROLL_LIST: {
                const UIScrollListRecord* r = reinterpret_cast<const UIScrollListRecord*>(p);
                if (!Counted(p, offsetof(UIScrollListRecord, entries), int64_t(r->entryCount),
                             UI_ScrollListRecordSize, "scrolling list"))
                    return false;
                // The list's own style and those of its entries go through Style, which accepts
                // null, so an entry without a style does not refuse the list.
                if (!Style(r->style)) return false;
                if (r->scrollBar && !ScrollBar(r->scrollBar.Get())) return false;
                for (int32_t i = 0; i < r->entryCount; ++i)
                    if (!Style(r->entries[i].style)) return false;
                return true;
            }
            // A class with no case here or in Fixed is held only to the eight-byte header that
            // elements share.
            default:
                return Record(p, sizeof(UIElementHeader), "element");
        }
    }

    // Records of the layout the class reads, its children with it.
    bool Element(UIElement* element, int16_t cls, int32_t depth) {
        if (depth > kUIMaxElementDepth) return Fail("element tree", "is nested too deeply");
        if (!Range(element, sizeof(UIElementHeader), "element")) return false;
        // Resolved before the maps are used, so that an element bound by its type and one bound by
        // an explicit class compare equal when they are read the same way.
        if (cls == kUIClassByType) cls = UI_ClassOfType(reinterpret_cast<const UIElementHeader*>(element)->type);
        // A record seen at this depth or above had its subtree checked with
        // at least this much room; a group reached from itself ends here too.
        const uint64_t key = (uint64_t(reinterpret_cast<uintptr_t>(element)) << 5) | uint64_t(cls);
        auto seen = m_seen.find(key);
        if (seen != m_seen.end() && seen->second <= depth) return true;
        // Stored before the children are visited. A loop in the data comes back to this record at
        // a greater depth, finds the entry and ends instead of recursing on.
        m_seen[key] = depth;
        // One record is read one way: a record read as two classes would be
        // written through both layouts.
        auto [known, added] = m_classes.emplace(element, cls);
        // emplace leaves an existing entry alone, so known holds the class of the first reading. A
        // second reading under the same class is fine, which allows shared elements.
        if (!added && known->second != cls) return Fail("element", "is read as two kinds of element");
        // Must pass before the child walk below, which reads counts and slots from the record that
        // is tested here.
        if (!Fixed(element, cls)) return false;
        bool ok = true;
        UI_ForEachChildSlot(element, cls, [&](UIElement* child, int16_t childClass) {
            // The callback has no way to end the walk, so after one child fails the remaining
            // calls do nothing and the false result is kept.
            if (ok) ok = Element(child, childClass, depth + 1);
        });
        return ok;
    }

    // Tests the element's own record and the records it holds outside the child walk; Element
    // descends into the children afterwards. For the counted kinds the fixed part is tested first,
    // because the count that gives the full size is read from it.
    bool Fixed(UIElement* element, int16_t cls) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(element);
        switch (cls) {
            case ELEM_GROUP: {
                const UIGroupRecord* group = reinterpret_cast<const UIGroupRecord*>(p);
                if (!Range(p, offsetof(UIGroupRecord, children), "group")) return false;
                if (group->childCount < 0) return Fail("group", "has a negative child count");
                // The children array is declared with one entry but counted from its offset: a
                // group with three children needs 36 + 4 * 3 = 48 bytes, and an empty one just 36.
                return Record(p, offsetof(UIGroupRecord, children) + 4 * uint64_t(group->childCount), "group");
            }
            case ELEM_VALUE_SWITCH: {
                const UIValueSwitchRecord* s = reinterpret_cast<const UIValueSwitchRecord*>(p);
                if (!Range(p, offsetof(UIValueSwitchRecord, children), "value switch")) return false;
                // The count is an unsigned 16-bit field, so it needs no sign test. Three children
                // make 28 + 12 = 40 bytes.
                if (!Record(p, offsetof(UIValueSwitchRecord, children) + 4 * uint64_t(s->childCount), "value switch"))
                    return false;
                // The slots point at small records that pair a key with an element. An empty slot
                // is allowed; a filled one must hold the whole eight-byte pair before its element
                // slot can be read.
                for (uint32_t i = 0; i < s->childCount; ++i)
                    if (s->children[i] && !Record(s->children[i].Get(), sizeof(UIValueChild), "value switch child"))
                        return false;
                return true;
            }
            case ELEM_PLAYER_SWITCH: {
                const UIPlayerSwitchRecord* s = reinterpret_cast<const UIPlayerSwitchRecord*>(p);
                if (!Range(p, offsetof(UIPlayerSwitchRecord, children), "player-state switch")) return false;
                if (!Record(p, offsetof(UIPlayerSwitchRecord, children) + 4 * uint64_t(s->childCount),
                           "player-state switch"))
                    return false;
                for (uint32_t i = 0; i < s->childCount; ++i)
                    if (s->children[i] &&
                        !Record(s->children[i].Get(), sizeof(UIPlayerChild), "player-state switch child"))
                        return false;
                return true;
            }
            case ELEM_KNOB: {
                if (!Record(p, sizeof(UIKnobRecord), "knob")) return false;
                // The knob's place along its track divides by the range.
                const UIKnobRecord* knob = reinterpret_cast<const UIKnobRecord*>(p);
                const float range = knob->maximum - knob->minimum;
                // Refuses equal limits, such as 5 and 5, and a difference that is infinite or NaN.
                // NaN passes the comparison with 0, so isfinite is needed to catch it. A maximum
                // below the minimum gives a negative range, which is accepted.
                if (!(range != 0.0f && std::isfinite(range))) return Fail("knob", "has no range to move over");
                return true;
            }
            case ELEM_TEXT:
                return Record(p, sizeof(UITextRecord), "text") && Style(reinterpret_cast<const UITextRecord*>(p)->style);
            case ELEM_FORMAT_STRING:
                // Both formatted kinds begin with a UITextRecord, so the style is read through
                // that layout while the size tested is that of the longer record.
                return Record(p, sizeof(UIFormatStringRecord), "formatted text") &&
                       Style(reinterpret_cast<const UITextRecord*>(p)->style);
            case ELEM_FORMAT_NUMBER:
                return Record(p, sizeof(UIFormatNumberRecord), "formatted number") &&
                       Style(reinterpret_cast<const UITextRecord*>(p)->style);
            default:
                return Parts(p, cls);
        }
    }

    // The picture name runs on to its terminator, which must lie inside the
    // data.
    bool Timed(const UITimedAction* timed) {
        if (!timed) return true;
        if (!Range(timed, UITimedAction::kFixedSize, "timed action")) return false;
        const char* name = timed->picture;
        // Limits the search to the bytes left in the data, so a name without a terminator is
        // reported rather than followed past the end.
        const uint64_t room = SECTION_BytesFrom(name, m_file);
        const void* end = memchr(name, 0, size_t(room));
        if (!end) return Fail("timed action", "has a picture name without an end");
        // Counts the terminator too: the name "cat" adds 4 bytes to the fixed part.
        const uint64_t length = uint64_t(static_cast<const char*>(end) - name) + 1;
        return Record(timed, UITimedAction::kFixedSize + length, "timed action");
    }

    bool DebugHook(const UIDebugHook* hook) {
        if (!hook) return true;
        if (!Record(hook, sizeof(UIDebugHook), "debug-menu hook")) return false;
        // The fill number must lie from 0 to kDebugMenuFillSlots - 1.
        if (hook->fill < 0 || hook->fill >= kDebugMenuFillSlots) return Fail("debug-menu hook", "names no fill function");
        return true;
    }

    bool Screen(UIScreen* screen) {
        if (!Record(screen, kUIScreenRecordSize, "screen")) return false;
        // Collected before the screen's parts are checked, which does no harm because nothing is
        // cleared unless the whole table passes.
        m_screens.push_back(screen);
        if (!Timed(screen->timed.Get()) || !DebugHook(screen->debugHook.Get())) return false;
        if (!Keyframes(SlotAt<KeyframeSetList>(screen, kUIScreenKeyframesOffset))) return false;
        UIElement* root = SlotAt<UIElement>(screen, kUIScreenRootOffset);
        // The root is read as a group whatever its own type field says. A screen may also have no
        // root at all.
        return !root || Element(root, ELEM_GROUP, 0);
    }

    bool Page(UIPage* page) {
        if (!Range(page, kUIPageFixedSize, "page")) return false;
        int32_t items;
        // The item count is the last field of the 56-byte fixed part tested above, so it can be
        // read before the full size is known. Three items make a page record of 68 bytes.
        memcpy(&items, reinterpret_cast<const uint8_t*>(page) + kUIPageItemCountOffset, sizeof items);
        if (items < 0) return Fail("page", "has a negative item count");
        if (!Record(page, kUIPageFixedSize + 4 * uint64_t(items), "page")) return false;
        m_pages.push_back(page);
        if (const void* settings = SlotAt<const void>(page, kPageSettingsOffset)) {
            if (!Record(settings, kPageSettingsSize, "page settings")) return false;
            if (!Keyframes(SlotAt<KeyframeSetList>(settings, kPageSettingsKeyframes))) return false;
        }
        for (uint32_t offset : kPageElementOffsets)
            if (UIElement* element = SlotAt<UIElement>(page, offset); element && !Top(element)) return false;
        for (int32_t i = 0; i < items; ++i) {
            // Item pointers follow the fixed part, so item 2 is read at byte 64. An empty slot is
            // passed over, as it is when the run-time slots are cleared.
            const void* item = SlotAt<const void>(page, kUIPageFixedSize + 4 * uint32_t(i));
            if (!item) continue;
            if (!Record(item, kItemSize, "page item")) return false;
            for (const ItemElement& slot : kItemElements) {
                UIElement* element = SlotAt<UIElement>(item, slot.offset);
                if (!element) continue;
                // A negative class means that the element's own type decides the layout; any other
                // value would force that class.
                if (slot.cls < 0 ? !Top(element) : !Element(element, slot.cls, 0)) return false;
            }
            if (UIDynamicList* list = SlotAt<UIDynamicList>(item, kItemListOffset); list && !List(list)) return false;
        }
        return true;
    }

    // An element bound by its type.
    bool Top(UIElement* element) { return Element(element, kUIClassByType, 0); }

    // A dynamic list: its own elements, its scroll bar, the text-row
    // template (whose elements rows copy, so each must stand alone) and the
    // row templates with their texts and table numbers.
    bool List(UIDynamicList* list) {
        if (!Range(list, kDynamicListFixedSize, "dynamic list")) return false;
        if (list->templateCount < 0) return Fail("dynamic list", "has a negative template count");
        // Covers the row template slots as well, so the loops over templateCount, here and in
        // ClearRunTimeSlots, read inside the data.
        if (!Record(list, UI_DynamicListRecordSize(list->templateCount), "dynamic list")) return false;
        if (list->filler >= kMenuListFillerCount) return Fail("dynamic list", "names no list filler");
        for (UIElement* element : {list->header.Get(), list->empty.Get(), list->background.Get()})
            if (element && !Top(element)) return false;
        if (list->scrollBar && !ScrollBar(list->scrollBar.Get())) return false;
        if (const UITextRowTemplate* row = list->textRow.Get()) {
            if (!Range(row, 4, "text-row template")) return false;
            if (row->elementCount < 0 || row->subElementCount < 0)
                return Fail("text-row template", "has a negative count");
            if (!Record(row, UI_TextRowTemplateSize(row->elementCount, row->subElementCount), "text-row template"))
                return false;
            // Sub-elements follow the elements in one array: with 2 elements and 3 sub-elements
            // the loop covers slots 0 to 4.
            for (int32_t i = 0; i < row->elementCount + row->subElementCount; ++i) {
                UIElement* element = row->elements[i];
                if (!element) return Fail("text-row template", "has an empty element slot");
                if (!Top(element)) return false;
                // A size of 0 marks an element that cannot be copied. The question is asked after
                // Top, once the element is known to lie in the data.
                if (UI_CopyableElementSize(element) == 0)
                    return Fail("text-row template", "names an element a row cannot copy");
            }
        }
        for (int32_t i = 0; i < list->templateCount; ++i) {
            UIListRowTemplate* row = list->templates[i];
            if (!row) continue;
            if (!Range(row, kListRowTemplateFixedSize, "row template")) return false;
            // The text is measured like a timed action's picture name: the search stops at the end
            // of the data, and the terminator counts towards the record's size.
            const uint64_t room = SECTION_BytesFrom(row->text, m_file);
            const void* end = memchr(row->text, 0, size_t(room));
            if (!end) return Fail("row template", "has a text without an end");
            const uint64_t length = uint64_t(static_cast<const char*>(end) - row->text) + 1;
            if (!Record(row, kListRowTemplateFixedSize + length, "row template")) return false;
            // Action and special must each be at least 0 and below their count; both are read only
            // after the whole template has passed Record.
            if (row->action < 0 || row->action >= kMenuActionCount) return Fail("row template", "names no action");
            if (row->special < 0 || row->special >= kMenuSpecialCount) return Fail("row template", "names no special");
            for (UIElement* element : {row->main.Get(), row->second.Get(), row->highlight.Get()})
                if (element && !Top(element)) return false;
        }
        // Reached only when all of the list's parts have passed. A list shared by two items is
        // entered twice, which merely repeats the same resets.
        m_lists.push_back(list);
        return true;
    }

    const SectionFile* m_file;
    const char* m_name;
    // Shallowest depth at which each pair of address and class was visited.
    std::unordered_map<uint64_t, int32_t> m_seen;
    // The one class each element is read as; also the work list for clearing element slots.
    std::unordered_map<UIElement*, int16_t> m_classes;
    std::unordered_set<const void*> m_unseen;
    // Start and size of each noted record, with duplicates until Disjoint sorts them out.
    std::vector<std::pair<uintptr_t, uint64_t>> m_ranges;
    std::vector<UIScreen*> m_screens;
    std::vector<UIPage*> m_pages;
    std::vector<UIDynamicList*> m_lists;
};

}  // namespace

// Resets what the running UI writes into one element. The class picks the layout that is written
// through, so it must be the resolved class and the record must be at least that long; a wrong
// class would overwrite other fields.
void UI_ClearElementRunTime(UIElement* element, int16_t cls) {
    UIElementHeader* header = reinterpret_cast<UIElementHeader*>(element);
    header->operations = 0;
    switch (cls) {
        case ELEM_TEXT:
        case ELEM_FORMAT_STRING:
        case ELEM_FORMAT_NUMBER: {
            // The three text kinds share the leading UITextRecord, so its state is cleared for
            // them all before the slots that only the formatted kinds have.
            reinterpret_cast<UITextRecord*>(element)->state = nullptr;
            if (cls == ELEM_FORMAT_STRING) {
                UIFormatStringRecord* f = reinterpret_cast<UIFormatStringRecord*>(element);
                f->shown = nullptr;
                f->sizeFromData = 0;
            } else if (cls == ELEM_FORMAT_NUMBER) {
                UIFormatNumberRecord* f = reinterpret_cast<UIFormatNumberRecord*>(element);
                f->buffer = nullptr;
                f->bufferSize = 0;
            }
            break;
        }
        case ELEM_VALUE_SWITCH:
            reinterpret_cast<UIValueSwitchRecord*>(element)->current = nullptr;
            break;
        case ELEM_PICTURE: {
            UIPictureRecord* picture = reinterpret_cast<UIPictureRecord*>(element);
            picture->picture = nullptr;
            picture->tracks = nullptr;
            break;
        }
        case ELEM_IMAGE:
            reinterpret_cast<UIImageRecord*>(element)->state = nullptr;
            break;
        case ELEM_PANEL:
            reinterpret_cast<UIPanelRecord*>(element)->state = nullptr;
            break;
        case ELEM_FRAME:
            reinterpret_cast<UIFrameRecord*>(element)->state = nullptr;
            break;
        case ELEM_MODEL:
            reinterpret_cast<UIModelRecord*>(element)->state = nullptr;
            break;
        case ELEM_SCROLL_LIST: {
            UIScrollListRecord* list = reinterpret_cast<UIScrollListRecord*>(element);
            // The timer goes back to 0 together with the three pointers, so that no time from an
            // earlier run is left beside empty slots.
            list->timer = 0.0f;
            list->past = nullptr;
            list->visible = nullptr;
            list->coming = nullptr;
            break;
        }
        // For the remaining kinds the operation slot cleared above is the only one reset here.
        default:
            break;
    }
}

bool UI_CheckTable(const UITable* table, const SectionFile* file, const char* name, const void* object,
                   uint32_t objectSize) {
    Checker checker(file, name);
    // Entered before the walk because Table ends with the overlap test, which has to see the
    // object's own range too.
    checker.KeepObject(object, objectSize);
    // A refused table returns before any slot is written, so its data stays as it was loaded.
    if (!checker.Table(table)) return false;
    checker.ClearRunTimeSlots();
    return true;
}

// Finds the first number on the page that names nothing. The variable what doubles as the flag:
// once it is set the item loop ends, and the pair of what and number goes into the message. The
// page's item slots are read directly, so its record must already be known to be whole.
bool UI_CheckPageNumbers(const UIPage* page) {
    const char* what = nullptr;
    int32_t number = 0;
    if (!MENU_GetPageHandler(page->handler)) what = "input handler", number = page->handler;
    for (int32_t i = 0; !what && i < page->itemCount; ++i) {
        const UIPageItem* item = page->Item(i);
        // An empty item slot names nothing, so it cannot make the page fail.
        if (!item) continue;
        if (item->action < 0 || item->action >= kMenuActionCount)
            what = "action", number = item->action;
        else if (item->special < 0 || item->special >= kMenuSpecialCount)
            what = "special", number = item->special;
        else if (item->greyCondition >= kMenuConditionCount)
            what = "condition", number = item->greyCondition;
        else if (item->visibleCondition >= kMenuConditionCount)
            what = "condition", number = item->visibleCondition;
    }
    if (!what) return true;
    char line[160];
    snprintf(line, sizeof line, "WARNING: UI page %d not opened: it names %s %d, which does not exist\n", page->id, what,
             number);
    HOST_DebugOutput(line);
    return false;
}
