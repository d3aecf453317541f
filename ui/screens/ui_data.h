#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/ptr32.h"

// The records of the user-interface data objects "uigeneral" and
// "uifrontend", used in place where the resource loader relocated them.
// Pointers are 32-bit slots; the run-time slots point into the UI arenas.

struct UIScreen;
struct UIPage;
struct UIElement;

// The object's data holds its UI table at this byte.
constexpr uint32_t kUITableOffset = 68;

struct UITable {
    int32_t screenCount;
    Ptr32<Ptr32<UIScreen>> screens;
    int32_t pageCount;
    Ptr32<Ptr32<UIPage>> pages;
};
static_assert(sizeof(UITable) == 16);

// Screens and pages begin with their signed 16-bit id.
inline int16_t UI_RecordId(const void* record) {
    return *static_cast<const int16_t*>(record);
}

// A screen record: id, page id, flags, run-time page, root element, timed
// action, debug-menu hook, run-time track player, keyframe set list.
constexpr uint32_t kUIScreenRecordSize = 32;
constexpr uint32_t kUIScreenRootOffset = 12;
constexpr uint32_t kUIScreenKeyframesOffset = 28;
// A page record: its fixed part, then the signed item count at 52 and the
// item pointers from 56.
constexpr uint32_t kUIPageFixedSize = 56;
constexpr uint32_t kUIPageItemCountOffset = 52;

// --- Keyframe tracks ---------------------------------------------------------

// Key modes; -1 in a draw-state level means not set.
constexpr int16_t kKeyMultiply = 0;
constexpr int16_t kKeyAdd = 1;
constexpr int16_t kKeyReplace = 2;
constexpr int16_t kKeyUnset = -1;

struct KeyTrack {
    int16_t loop;  // negative: the track loops
    uint16_t keyCount;
};
static_assert(sizeof(KeyTrack) == 4);

struct ColourKey {
    int16_t mode;
    uint16_t reserved;
    float time;
    float values[4];  // alpha, red, green, blue
};
static_assert(sizeof(ColourKey) == 24);

// Position, scale and fourth-value keys; the fourth track hands out the byte.
struct UIVectorKey {
    int16_t mode;
    uint8_t byte;
    uint8_t reserved;
    float time;
    float values[3];
};
static_assert(sizeof(UIVectorKey) == 20);

struct SoundKey {
    int32_t soundId;
    float time;
};
static_assert(sizeof(SoundKey) == 8);

enum KeyTrackKind { TRACK_COLOUR, TRACK_POSITION, TRACK_SCALE, TRACK_SOUND, TRACK_FOURTH, TRACK_KINDS };

struct KeyframeSet {
    int16_t kind;
    uint16_t unused;
    Ptr32<KeyTrack> tracks[TRACK_KINDS];
};
static_assert(sizeof(KeyframeSet) == 24);

struct KeyframeSetList {
    int32_t count;
    Ptr32<KeyframeSet> sets[1];  // count entries

    // The first set of the kind, or null.
    const KeyframeSet* Find(int32_t kind) const;
    // Overwrite the values of key `key` of the set of that kind's position
    // or fourth-value track; false when the set, track or key does not
    // exist.
    bool SetPositionKey(int32_t kind, int32_t key, float x, float y, float z);
    bool SetFourthKey(int32_t kind, int32_t key, float a, float b, float c);
    // The largest sound-key count over the sets.
    int32_t MaxSoundKeys() const;
};

// The key size of a track kind.
constexpr uint32_t UI_KeySize(int kind) {
    return kind == TRACK_COLOUR ? sizeof(ColourKey) : kind == TRACK_SOUND ? sizeof(SoundKey) : sizeof(UIVectorKey);
}

// --- Elements ----------------------------------------------------------------

// Element flags.
constexpr uint16_t kElemHidden = 1u << 15;
constexpr uint16_t kElemFixedColour = 1u << 14;
constexpr uint16_t kElemNoInput = 1u << 13;
constexpr uint16_t kElemRelative = 1u << 12;
constexpr uint16_t kElemStack = 1u << 11;
constexpr uint16_t kElemInvertCondition = 1u << 10;
constexpr uint16_t kElemNoColourLevels = 1u << 9;
constexpr uint16_t kElemNoPositionLevels = 1u << 8;
constexpr uint16_t kElemNoScaleLevels = 1u << 7;
constexpr uint16_t kElemFlowOn = 1u << 6;
constexpr uint16_t kElemNoBaseOffset = 1u << 5;

enum UIElementType : int16_t {
    ELEM_BASE = 0,
    ELEM_GROUP = 1,
    ELEM_TEXT = 2,
    ELEM_FORMAT_STRING = 3,
    ELEM_OPTION = 4,
    ELEM_FORMAT_NUMBER = 5,
    ELEM_MODEL = 6,
    ELEM_PICTURE = 7,
    ELEM_IMAGE = 8,
    ELEM_BAR = 9,
    ELEM_VALUE_SWITCH = 10,
    ELEM_PLAYER_SWITCH = 11,
    ELEM_KNOB = 12,
    ELEM_PANEL = 13,
    ELEM_FRAME = 14,
    ELEM_SCROLL_LIST = 15,
    ELEM_TYPES = 16,
};

// Every element begins so. The operation slot holds a class number (below),
// never an address.
struct UIElementHeader {
    uint16_t flags;
    int16_t type;
    uint32_t operations;
};
static_assert(sizeof(UIElementHeader) == 8);

struct UIGroupRecord {
    UIElementHeader header;
    uint16_t condition;
    uint16_t specialArgument;
    int32_t defaultArgument;
    uint16_t wasHidden;  // run-time
    int16_t reappearEvent;
    float x, y;
    float extraX;
    int32_t childCount;
    Ptr32<UIElement> children[1];  // childCount entries
};
static_assert(offsetof(UIGroupRecord, wasHidden) == 16);
static_assert(offsetof(UIGroupRecord, reappearEvent) == 18);
static_assert(offsetof(UIGroupRecord, x) == 20);
static_assert(offsetof(UIGroupRecord, childCount) == 32);
static_assert(offsetof(UIGroupRecord, children) == 36);

struct UIValueChild {
    Ptr32<UIElement> element;
    float key;
};
static_assert(sizeof(UIValueChild) == 8);

struct UIValueSwitchRecord {
    UIElementHeader header;
    int16_t variable;
    uint16_t childCount;
    float x, y;
    float defaultKey;
    Ptr32<UIValueChild> current;  // run-time
    Ptr32<UIValueChild> children[1];
};
static_assert(offsetof(UIValueSwitchRecord, x) == 12);
static_assert(offsetof(UIValueSwitchRecord, defaultKey) == 20);
static_assert(offsetof(UIValueSwitchRecord, current) == 24);
static_assert(offsetof(UIValueSwitchRecord, children) == 28);

struct UIPlayerChild {
    int16_t keyA;
    int16_t keyB;
    Ptr32<UIElement> element;
};
static_assert(sizeof(UIPlayerChild) == 8);

struct UIPlayerSwitchRecord {
    UIElementHeader header;
    uint16_t modeFlags;  // bit 15: weapon mode
    uint16_t childCount;
    Ptr32<UIPlayerChild> children[1];
};
static_assert(offsetof(UIPlayerSwitchRecord, children) == 12);

struct UIKnobRecord {
    UIElementHeader header;
    int16_t variable;
    uint16_t unused;
    float x0, y0, x1, y1;
    float step, minimum, maximum;
    Ptr32<UIElement> knob;
};
static_assert(offsetof(UIKnobRecord, x0) == 12);
static_assert(offsetof(UIKnobRecord, knob) == 40);
static_assert(sizeof(UIKnobRecord) == 44);

// --- Text elements -----------------------------------------------------------

struct UITextStyle {
    int16_t alignment;  // 0 left, 1 centred, 2 right
    int16_t lineSpacing;
    float wrapWidth;  // a fraction of the screen width; 0: no wrapping
    uint32_t colour;
    float scaleX, scaleY;
    Ptr32<KeyframeSetList> keyframes;
};
static_assert(sizeof(UITextStyle) == 24);

constexpr uint16_t kTextNoWidescreen = 1u << 15;
constexpr uint16_t kTextSlotOffsetsY = 1u << 14;

struct UITextState;

struct UITextRecord {
    UIElementHeader header;
    uint8_t fadeGroupA;
    uint8_t fadeGroupB;
    int16_t textNumber;
    uint16_t textFlags;
    int16_t slot;
    float x, y;
    float extraX;
    Ptr32<UITextStyle> style;
    Ptr32<UITextState> state;  // run-time
};
static_assert(offsetof(UITextRecord, textNumber) == 10);
static_assert(offsetof(UITextRecord, slot) == 14);
static_assert(offsetof(UITextRecord, style) == 28);
static_assert(sizeof(UITextRecord) == 36);

struct UIFormatStringRecord {
    UITextRecord text;
    uint8_t direct;
    uint8_t sizeFromData;  // run-time
    int16_t variable;
    int16_t argumentSlot;
    int16_t bufferSize;
    Ptr32<char> shown;  // run-time
};
static_assert(offsetof(UIFormatStringRecord, direct) == 36);
static_assert(offsetof(UIFormatStringRecord, variable) == 38);
static_assert(offsetof(UIFormatStringRecord, bufferSize) == 42);
static_assert(sizeof(UIFormatStringRecord) == 48);

constexpr uint16_t kNumberHours = 1u << 15;
constexpr uint16_t kNumberMinutes = 1u << 14;
constexpr uint16_t kNumberPercent = 1u << 13;

struct UIFormatNumberRecord {
    UITextRecord text;
    uint16_t formatFlags;
    int16_t variable;
    uint32_t unused;
    float minimum;
    float maximum;
    int32_t bufferSize;  // run-time
    Ptr32<char> buffer;  // run-time
};
static_assert(offsetof(UIFormatNumberRecord, formatFlags) == 36);
static_assert(offsetof(UIFormatNumberRecord, variable) == 38);
static_assert(offsetof(UIFormatNumberRecord, minimum) == 44);
static_assert(offsetof(UIFormatNumberRecord, buffer) == 56);
static_assert(sizeof(UIFormatNumberRecord) == 60);
