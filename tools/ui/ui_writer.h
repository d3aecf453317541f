#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tools/units/object_writer.h"
#include "ui/screens/ui_data.h"

class SectionBuilder;

// Builds the user-interface data objects ("uigeneral", "uifrontend"): their
// data record holds the UI table at byte 68, and screens, pages, items,
// elements, text styles and keyframe sets are records of the object's
// section joined by relocated pointers. Records are placed by the builder's
// calls and named by their offset in the section; offset 0 (the object's own
// record) stands for null.

struct UIKitSet {
    int16_t kind = 0;
    // A track is written when it is given, even without keys; loop makes it
    // loop.
    std::optional<std::vector<ColourKey>> colour;
    std::optional<std::vector<UIVectorKey>> position;
    std::optional<std::vector<UIVectorKey>> scale;
    std::optional<std::vector<SoundKey>> sound;
    std::optional<std::vector<UIVectorKey>> fourth;
    bool loop[TRACK_KINDS] = {};
};

struct UIKitItem {
    uint32_t label = 0, second = 0, selection = 0, option = 0;
    int16_t subPage = 0;
    int16_t action = 0;
    uint32_t flags = 0;
    uint32_t list = 0;  // a dynamic list
};

class UIKitBuilder {
public:
    explicit UIKitBuilder(SectionBuilder* section) : m_b(section) {}

    uint32_t Keyframes(const std::vector<UIKitSet>& sets);
    uint32_t Style(UITextStyle style, uint32_t keyframes = 0);
    uint32_t Base(int16_t type, uint16_t flags = 0);
    // The record's pointer slots are written from the offsets given beside it.
    uint32_t Group(const UIGroupRecord& head, const std::vector<uint32_t>& children);
    uint32_t ValueSwitch(const UIValueSwitchRecord& head, const std::vector<std::pair<uint32_t, float>>& children);
    struct PlayerChild {
        int16_t keyA, keyB;
        uint32_t element;
    };
    uint32_t PlayerSwitch(const UIPlayerSwitchRecord& head, const std::vector<PlayerChild>& children);
    uint32_t Knob(const UIKnobRecord& head, uint32_t knob);
    uint32_t Text(const UITextRecord& head, uint32_t style);
    uint32_t FormatString(const UIFormatStringRecord& head, uint32_t style);
    uint32_t FormatNumber(const UIFormatNumberRecord& head, uint32_t style);
    uint32_t Item(const UIKitItem& item);

    uint32_t Screen(int16_t id, int16_t page, uint32_t flags, uint32_t root, uint32_t keyframes = 0);
    uint32_t Page(int16_t id, const std::vector<uint32_t>& items, uint16_t flags = 0);

    // The word at `at` points at target (a relocated pointer), or holds a
    // raw value (for damaged data).
    void Point(uint32_t at, uint32_t target);
    void PutWord(uint32_t at, uint32_t value);
    SectionBuilder& Section() { return *m_b; }

    // Lays out the table and its lists once; answers the table's offset.
    uint32_t Finish();

private:
    template <class T>
    uint32_t Put(const T& record, uint32_t size);
    uint32_t Track(const void* keys, uint32_t count, uint32_t keySize, bool loop);

    SectionBuilder* m_b;
    std::vector<uint32_t> m_screens;
    std::vector<uint32_t> m_pages;
    uint32_t m_table = 0;
};

// An object description of a UI object with that name and id, persistent as
// the game keeps them; build places its records.
ObjectDesc UIKIT_Object(const std::string& name, int32_t id, std::function<void(UIKitBuilder&)> build);
