/*
 * Turns plain descriptions of screens, pages, page settings and items into binary records in the
 * builder's section. Each function first places the fixed record, through the builder or by
 * reserving it, then fills the fields by offset and returns the record's offset. Whatever a
 * description names by offset has to be placed first, so that its offset is known by then.
 */
#include "tools/ui/screen_writer.h"

#include <cstring>

#include "tools/units/section_builder.h"
#include "ui/menus/page.h"
#include "ui/screens/screen.h"

namespace {

// room counts the terminator, so 32 keeps at most 31 bytes and cuts a longer text. It must be at
// least 1, because room - 1 is unsigned.
void PutText(SectionBuilder& s, uint32_t at, const std::string& text, uint32_t room) {
    const uint32_t length = uint32_t(std::min<size_t>(text.size(), room - 1));
    memcpy(s.At(at), text.data(), length);
    s.PutByte(at + length, 0);
}

}  // namespace

uint32_t UIKIT_Screen(UIKitBuilder& b, const UIKitScreen& screen) {
    SectionBuilder& s = b.Section();
    const uint32_t at = b.Screen(screen.id, screen.page, screen.flags, screen.root, screen.keyframes);
    if (const auto& t = screen.timed) {
        // The picture follows the fixed part and takes the room it needs: "NULL" makes the block
        // kFixedSize + 5 bytes, its terminator included.
        const uint32_t size = UITimedAction::kFixedSize + uint32_t(t->picture.size()) + 1;
        const uint32_t timed = s.Reserve(size, 4);
        s.PutHalf(timed + offsetof(UITimedAction, special), uint16_t(t->special));
        s.PutHalf(timed + offsetof(UITimedAction, action), uint16_t(t->action));
        s.PutFloat(timed + offsetof(UITimedAction, period), t->period);
        s.PutWord(timed + offsetof(UITimedAction, value), uint32_t(t->value[0]));
        s.PutWord(timed + offsetof(UITimedAction, value) + 4, uint32_t(t->value[1]));
        PutText(s, timed + offsetof(UITimedAction, stream), t->stream, 32);
        PutText(s, timed + UITimedAction::kFixedSize, t->picture, uint32_t(t->picture.size()) + 1);
        b.Point(at + kUIScreenTimedOffset, timed);
    }
    // As with the timed action, an absent hook leaves the screen's slot as the builder made it.
    if (const auto& h = screen.debugHook) {
        const uint32_t hook = s.Reserve(sizeof(UIDebugHook), 4);
        s.PutByte(hook + offsetof(UIDebugHook, openAfresh), h->openAfresh ? 1 : 0);
        s.PutHalf(hook + offsetof(UIDebugHook, fill), uint16_t(h->fill));
        b.Point(at + kUIScreenDebugHookOffset, hook);
    }
    return at;
}

uint32_t UIKIT_PageSettings(UIKitBuilder& b, const UIKitPageSettings& settings) {
    SectionBuilder& s = b.Section();
    const uint32_t at = s.Reserve(sizeof(UIPageSettings), 4);
    s.PutHalf(at + offsetof(UIPageSettings, lineSpacing), uint16_t(settings.lineSpacing));
    s.PutWord(at + offsetof(UIPageSettings, focusColour), settings.focusColour);
    s.PutWord(at + offsetof(UIPageSettings, greyColour), settings.greyColour);
    // The sounds fill consecutive words from moveSound on, in array order, so sounds[3] goes 12
    // bytes after it. Reordering the array would change which sound is which.
    for (size_t i = 0; i < settings.sounds.size(); ++i)
        s.PutWord(at + offsetof(UIPageSettings, moveSound) + 4 * uint32_t(i), uint32_t(settings.sounds[i]));
    b.Point(at + offsetof(UIPageSettings, keyframes), settings.keyframes);
    return at;
}

uint32_t UIKIT_Page(UIKitBuilder& b, const UIKitPage& page) {
    SectionBuilder& s = b.Section();
    const uint32_t at = b.Page(page.id, page.items, page.flags);
    s.PutHalf(at + offsetof(UIPage, handler), uint16_t(page.handler));
    s.PutHalf(at + offsetof(UIPage, focusVariable), uint16_t(page.focusVariable));
    s.PutFloat(at + offsetof(UIPage, x), page.x);
    s.PutFloat(at + offsetof(UIPage, y), page.y);
    s.PutFloat(at + offsetof(UIPage, ringAcross), page.ringAcross);
    s.PutFloat(at + offsetof(UIPage, ringDepth), page.ringDepth);
    s.PutFloat(at + offsetof(UIPage, ringSwing), page.ringSwing);
    // Point turns a zero offset into a null word, so parts the page lacks need no test here.
    b.Point(at + offsetof(UIPage, settings), page.settings);
    b.Point(at + offsetof(UIPage, highlight), page.highlight);
    b.Point(at + offsetof(UIPage, title), page.title);
    b.Point(at + offsetof(UIPage, frame), page.frame);
    return at;
}

uint32_t UIKIT_Item(UIKitBuilder& b, const UIKitFullItem& item) {
    SectionBuilder& s = b.Section();
    // The builder's Item places the record and writes the fields in head; the rest go in below by
    // their UIPageItem offsets. Both must agree on the record's layout, since the builder uses
    // plain byte positions.
    UIKitItem head;
    head.label = item.label;
    head.second = item.second;
    head.selection = item.selection;
    head.option = item.option;
    head.list = item.list;
    head.subPage = item.subPage;
    head.action = item.action;
    head.flags = item.flags;
    const uint32_t at = b.Item(head);
    s.PutHalf(at + offsetof(UIPageItem, id), uint16_t(item.id));
    s.PutHalf(at + offsetof(UIPageItem, visibleCondition), item.visibleCondition);
    s.PutHalf(at + offsetof(UIPageItem, greyCondition), item.greyCondition);
    for (int i = 0; i < 3; ++i) {
        s.PutHalf(at + offsetof(UIPageItem, visibleArgs) + 2 * uint32_t(i), uint16_t(item.visibleArgs[size_t(i)]));
        s.PutHalf(at + offsetof(UIPageItem, greyArgs) + 2 * uint32_t(i), uint16_t(item.greyArgs[size_t(i)]));
    }
    s.PutHalf(at + offsetof(UIPageItem, special), uint16_t(item.special));
    s.PutWord(at + offsetof(UIPageItem, value), uint32_t(item.value));
    s.PutWord(at + offsetof(UIPageItem, visibleArgument), uint32_t(item.visibleArgument));
    s.PutWord(at + offsetof(UIPageItem, greyArgument), uint32_t(item.greyArgument));
    PutText(s, at + offsetof(UIPageItem, text), item.text, 32);
    return at;
}
