/*
 * Lays out user-interface records in an object's section and links them by offset. Tracks, styles
 * and elements are placed first, and their offsets are then given to the groups, items, pages and
 * screens that point at them. Screen and Page also note their own offsets in the builder, and
 * Finish writes two lists and the table from these notes. UIKIT_Object wraps the whole run in a
 * callback that places the records, finishes the table and links it to the object's own record.
 */
#include "tools/ui/ui_writer.h"

#include <algorithm>
#include <cstring>

#include "tools/units/section_builder.h"
#include "world/units/object_format.h"

namespace {
// Item writes its last field, a word, at byte 100, which ends the record at 104.
constexpr uint32_t kItemSize = 104;
}  // namespace

// size may differ from sizeof(T), as a record ending in a child array grows with its children.
// Copying the smaller of the two neither reads past the record nor writes past the block.
template <class T>
uint32_t UIKitBuilder::Put(const T& record, uint32_t size) {
    const uint32_t at = m_b->Reserve(size, 4);
    memcpy(m_b->At(at), &record, std::min<uint32_t>(sizeof(T), size));
    return at;
}

// Offset 0 has to become a plain zero word; passed on, it would make a pointer to the object's own
// record.
void UIKitBuilder::Point(uint32_t at, uint32_t target) {
    if (target)
        m_b->Point(at, target);
    else
        m_b->PutWord(at, 0);
}

void UIKitBuilder::PutWord(uint32_t at, uint32_t value) {
    m_b->PutWord(at, value);
}

// The loop mark, 0xFFFF or 0, and the count are stored as halves, so count has to fit 16 bits. The
// keys follow the KeyTrack header.
uint32_t UIKitBuilder::Track(const void* keys, uint32_t count, uint32_t keySize, bool loop) {
    const uint32_t at = m_b->Reserve(sizeof(KeyTrack) + count * keySize, 4);
    m_b->PutHalf(at, loop ? 0xFFFF : 0);
    m_b->PutHalf(at + 2, uint16_t(count));
    if (count) memcpy(m_b->At(at + sizeof(KeyTrack)), keys, count * keySize);
    return at;
}

uint32_t UIKitBuilder::Keyframes(const std::vector<UIKitSet>& sets) {
    std::vector<uint32_t> placed;
    for (const UIKitSet& set : sets) {
        // Kinds without a track keep 0 here and come out as null pointers.
        uint32_t tracks[TRACK_KINDS] = {};
        // UI_KeySize has to equal the size of the key type stored for that kind, as Track copies
        // count * keySize raw bytes.
        auto put = [&](int kind, const auto& keys) {
            if (keys) tracks[kind] = Track(keys->data(), uint32_t(keys->size()), UI_KeySize(kind), set.loop[kind]);
        };
        put(TRACK_COLOUR, set.colour);
        put(TRACK_POSITION, set.position);
        put(TRACK_SCALE, set.scale);
        put(TRACK_SOUND, set.sound);
        put(TRACK_FOURTH, set.fourth);
        const uint32_t at = m_b->Reserve(sizeof(KeyframeSet), 4);
        m_b->PutHalf(at, uint16_t(set.kind));
        for (int k = 0; k < TRACK_KINDS; ++k) Point(at + offsetof(KeyframeSet, tracks) + 4 * uint32_t(k), tracks[k]);
        placed.push_back(at);
    }
    // Two sets make a 12-byte list: the count 2, then pointers at bytes 4 and 8.
    const uint32_t list = m_b->Reserve(4 + 4 * uint32_t(placed.size()), 4);
    m_b->PutWord(list, uint32_t(placed.size()));
    for (size_t i = 0; i < placed.size(); ++i) Point(list + 4 + 4 * uint32_t(i), placed[i]);
    return list;
}

uint32_t UIKitBuilder::Style(UITextStyle style, uint32_t keyframes) {
    // Clears the pointer the caller's style may hold; the real one is written once the record has
    // its place.
    style.keyframes.SetRaw(0);
    const uint32_t at = Put(style, sizeof style);
    Point(at + offsetof(UITextStyle, keyframes), keyframes);
    return at;
}

uint32_t UIKitBuilder::Base(int16_t type, uint16_t flags) {
    return Put(UIElementHeader{flags, type, 0}, sizeof(UIElementHeader));
}

uint32_t UIKitBuilder::Group(const UIGroupRecord& head, const std::vector<uint32_t>& children) {
    UIGroupRecord record = head;
    // The count is taken from the vector and replaces the one in head, so the two cannot disagree.
    record.childCount = int32_t(children.size());
    const uint32_t at = Put(record, offsetof(UIGroupRecord, children) + 4 * uint32_t(children.size()));
    for (size_t i = 0; i < children.size(); ++i)
        Point(at + offsetof(UIGroupRecord, children) + 4 * uint32_t(i), children[i]);
    return at;
}

uint32_t UIKitBuilder::ValueSwitch(const UIValueSwitchRecord& head,
                                   const std::vector<std::pair<uint32_t, float>>& children) {
    UIValueSwitchRecord record = head;
    record.childCount = uint16_t(children.size());
    record.current.SetRaw(0);
    const uint32_t at = Put(record, offsetof(UIValueSwitchRecord, children) + 4 * uint32_t(children.size()));
    for (size_t i = 0; i < children.size(); ++i) {
        // Each child gets a record of its own, the element's pointer and then the value, and the
        // switch's slot points at that record instead of the element.
        const uint32_t child = m_b->Reserve(sizeof(UIValueChild), 4);
        Point(child, children[i].first);
        m_b->PutFloat(child + 4, children[i].second);
        Point(at + offsetof(UIValueSwitchRecord, children) + 4 * uint32_t(i), child);
    }
    return at;
}

uint32_t UIKitBuilder::PlayerSwitch(const UIPlayerSwitchRecord& head, const std::vector<PlayerChild>& children) {
    UIPlayerSwitchRecord record = head;
    record.childCount = uint16_t(children.size());
    const uint32_t at = Put(record, offsetof(UIPlayerSwitchRecord, children) + 4 * uint32_t(children.size()));
    for (size_t i = 0; i < children.size(); ++i) {
        const uint32_t child = m_b->Reserve(sizeof(UIPlayerChild), 4);
        m_b->PutHalf(child, uint16_t(children[i].keyA));
        m_b->PutHalf(child + 2, uint16_t(children[i].keyB));
        Point(child + 4, children[i].element);
        Point(at + offsetof(UIPlayerSwitchRecord, children) + 4 * uint32_t(i), child);
    }
    return at;
}

uint32_t UIKitBuilder::Knob(const UIKnobRecord& head, uint32_t knob) {
    const uint32_t at = Put(head, sizeof head);
    Point(at + offsetof(UIKnobRecord, knob), knob);
    return at;
}

uint32_t UIKitBuilder::Text(const UITextRecord& head, uint32_t style) {
    const uint32_t at = Put(head, sizeof head);
    Point(at + offsetof(UITextRecord, style), style);
    PutWord(at + offsetof(UITextRecord, state), 0);
    return at;
}

uint32_t UIKitBuilder::FormatString(const UIFormatStringRecord& head, uint32_t style) {
    const uint32_t at = Put(head, sizeof head);
    // The text fields are reached through UITextRecord offsets, which needs the format record to
    // begin with the same layout.
    Point(at + offsetof(UITextRecord, style), style);
    PutWord(at + offsetof(UITextRecord, state), 0);
    PutWord(at + offsetof(UIFormatStringRecord, shown), 0);
    return at;
}

uint32_t UIKitBuilder::FormatNumber(const UIFormatNumberRecord& head, uint32_t style) {
    const uint32_t at = Put(head, sizeof head);
    Point(at + offsetof(UITextRecord, style), style);
    PutWord(at + offsetof(UITextRecord, state), 0);
    PutWord(at + offsetof(UIFormatNumberRecord, buffer), 0);
    return at;
}

uint32_t UIKitBuilder::Item(const UIKitItem& item) {
    const uint32_t at = m_b->Reserve(kItemSize, 4);
    m_b->PutHalf(at + 2, uint16_t(item.subPage));
    m_b->PutHalf(at + 22, uint16_t(item.action));
    m_b->PutWord(at + 68, item.flags);
    Point(at + 80, item.label);
    Point(at + 84, item.second);
    Point(at + 88, item.selection);
    Point(at + 92, item.option);
    Point(at + 100, item.list);
    return at;
}

uint32_t UIKitBuilder::Screen(int16_t id, int16_t page, uint32_t flags, uint32_t root, uint32_t keyframes) {
    const uint32_t at = m_b->Reserve(kUIScreenRecordSize, 4);
    m_b->PutHalf(at, uint16_t(id));
    m_b->PutHalf(at + 2, uint16_t(page));
    m_b->PutWord(at + 4, flags);
    Point(at + kUIScreenRootOffset, root);
    Point(at + kUIScreenKeyframesOffset, keyframes);
    // Finish lists the screens in the order of these calls; one placed after Finish does not reach
    // the table.
    m_screens.push_back(at);
    return at;
}

uint32_t UIKitBuilder::Page(int16_t id, const std::vector<uint32_t>& items, uint16_t flags) {
    const uint32_t at = m_b->Reserve(kUIPageFixedSize + 4 * uint32_t(items.size()), 4);
    m_b->PutHalf(at, uint16_t(id));
    m_b->PutHalf(at + 4, flags);
    m_b->PutWord(at + kUIPageItemCountOffset, uint32_t(items.size()));
    for (size_t i = 0; i < items.size(); ++i) Point(at + kUIPageFixedSize + 4 * uint32_t(i), items[i]);
    m_pages.push_back(at);
    return at;
}

uint32_t UIKitBuilder::Finish() {
    // 0 can mean "not built yet" because that offset belongs to the object's own record.
    if (m_table) return m_table;
    auto list = [this](const std::vector<uint32_t>& records) {
        // One word more than the records need, so an empty list still gets a block: three records
        // take 16 bytes, none takes 4.
        const uint32_t at = m_b->Reserve(4 * uint32_t(records.size()) + 4, 4);
        for (size_t i = 0; i < records.size(); ++i) Point(at + 4 * uint32_t(i), records[i]);
        return at;
    };
    const uint32_t screens = list(m_screens);
    const uint32_t pages = list(m_pages);
    const uint32_t table = m_b->Reserve(sizeof(UITable), 4);
    m_b->PutWord(table + offsetof(UITable, screenCount), uint32_t(m_screens.size()));
    Point(table + offsetof(UITable, screens), screens);
    m_b->PutWord(table + offsetof(UITable, pageCount), uint32_t(m_pages.size()));
    Point(table + offsetof(UITable, pages), pages);
    m_table = table;
    return table;
}

ObjectDesc UIKIT_Object(const std::string& name, int32_t id, std::function<void(UIKitBuilder&)> build) {
    ObjectDesc desc;
    desc.name = name;
    desc.id = id;
    desc.flags = kObjectPersistent;
    desc.modelCount = 0;
    // The object's own record is the section's first block, at offset 0.
    desc.dataBlock = [build](SectionBuilder& b) {
        // build is captured by value, so the callback can run after UIKIT_Object has returned. An
        // empty build gives a table with both counts 0.
        UIKitBuilder kit(&b);
        if (build) build(kit);
        const uint32_t table = kit.Finish();
        b.Point(kUITableOffset, table);
        return table;
    };
    return desc;
}
