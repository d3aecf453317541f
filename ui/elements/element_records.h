#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/ptr32.h"
#include "ui/screens/ui_data.h"

// The loaded records of the picture, image, panel, frame, bar, option
// selector, model preview and scrolling text list elements, and their
// run-time records. Sizes above 1.4 are pixels of the 512 by 448 screen,
// otherwise fractions of it.

struct Picture;
struct Instance;

// Colour and keyframe set list shared by images, panels, frames and
// previews.
struct UIElementStyle {
    uint32_t colour;
    Ptr32<KeyframeSetList> keyframes;
};
static_assert(sizeof(UIElementStyle) == 8);

// --- Picture (type 7) --------------------------------------------------------

constexpr uint16_t kPictureLoadAtDraw = 1u << 13;
constexpr uint16_t kPicturePortScale = 1u << 14;
constexpr uint16_t kPictureFullCall = 1u << 15;
constexpr uint32_t kPictureNameSize = 32;

struct UIPictureAlternative {
    char name[kPictureNameSize];
    char wideName[kPictureNameSize];
};
static_assert(sizeof(UIPictureAlternative) == 64);

struct UIPictureTracks;

struct UIPictureRecord {
    UIElementHeader header;
    uint8_t alignX;
    uint8_t alignY;
    uint16_t pictureFlags;
    float x, y, depth;
    float width, height;  // 0: from the picture
    uint32_t colours[4];
    char name[kPictureNameSize];
    char wideName[kPictureNameSize];  // "none": the 4:3 name
    uint32_t unused112;
    Ptr32<Picture> picture;  // run-time
    Ptr32<KeyframeSetList> keyframes;
    Ptr32<UIPictureTracks> tracks;  // run-time
    int16_t current;                // -1: none
    int16_t alternativeCount;
    UIPictureAlternative alternatives[1];
};
static_assert(offsetof(UIPictureRecord, pictureFlags) == 10);
static_assert(offsetof(UIPictureRecord, colours) == 32);
static_assert(offsetof(UIPictureRecord, name) == 48);
static_assert(offsetof(UIPictureRecord, wideName) == 80);
static_assert(offsetof(UIPictureRecord, picture) == 116);
static_assert(offsetof(UIPictureRecord, tracks) == 124);
static_assert(offsetof(UIPictureRecord, current) == 128);
static_assert(offsetof(UIPictureRecord, alternatives) == 132);

// --- Image (type 8), rounded panel (type 13), rounded frame (type 14) ----------

constexpr uint16_t kImageNoWidescreen = 1u << 15;
constexpr uint16_t kImageKeepPosition = 1u << 14;
constexpr uint16_t kImageSlotMovesY = 1u << 13;  // bit 5 of the flags' high byte
constexpr uint16_t kPanelSquareBottom = 1u << 12;
constexpr int32_t kPanelMaxSegments = 12;

struct UIImageState;

struct UIImageRecord {
    UIElementHeader header;
    uint8_t alignX;
    uint8_t alignY;
    int8_t slot;  // text slot whose float extends the height; -1 none
    int8_t frameCount;
    int8_t currentFrame;
    uint8_t fadeGroupA;
    uint8_t fadeGroupB;  // 0: none
    uint8_t unused15;
    uint16_t wideFlags;
    int16_t depth;
    uint16_t condition;
    uint16_t specialArgument;
    int32_t defaultArgument;
    float x, y;
    float extraX;
    float width, height;
    float texture[4];  // left, top, right, bottom
    uint32_t textureId;
    Ptr32<UIElementStyle> style;
    Ptr32<UIImageState> state;  // run-time
    float frameTime;            // seconds per frame; 0: no animation
    uint32_t frames[1];         // frameCount texture ids
};
static_assert(offsetof(UIImageRecord, wideFlags) == 16);
static_assert(offsetof(UIImageRecord, condition) == 20);
static_assert(offsetof(UIImageRecord, x) == 28);
static_assert(offsetof(UIImageRecord, width) == 40);
static_assert(offsetof(UIImageRecord, texture) == 48);
static_assert(offsetof(UIImageRecord, textureId) == 64);
static_assert(offsetof(UIImageRecord, state) == 72);
static_assert(offsetof(UIImageRecord, frames) == 80);

// The panel keeps the image's places for its common fields; the corner
// radii take the image's size fields and the size follows the state slot.
struct UIPanelRecord {
    UIElementHeader header;
    uint8_t alignX;
    uint8_t alignY;
    uint8_t fadeGroupA;
    uint8_t fadeGroupB;
    int8_t slot;
    int8_t segments;  // per corner, at most kPanelMaxSegments drawn
    uint16_t wideFlags;
    uint16_t unused16;
    int16_t depth;
    uint16_t condition;
    uint16_t specialArgument;
    int32_t defaultArgument;
    float x, y;
    float extraX;
    float radiusX, radiusY;
    float texture[4];
    uint32_t textureId;
    Ptr32<UIElementStyle> style;
    Ptr32<UIImageState> state;  // run-time
    float width, height;
};
static_assert(offsetof(UIPanelRecord, wideFlags) == 14);
static_assert(offsetof(UIPanelRecord, depth) == 18);
static_assert(offsetof(UIPanelRecord, radiusX) == 40);
static_assert(offsetof(UIPanelRecord, texture) == 48);
static_assert(offsetof(UIPanelRecord, state) == 72);
static_assert(sizeof(UIPanelRecord) == 84);

struct UIFrameRecord {
    UIElementHeader header;
    uint8_t alignX;
    uint8_t alignY;
    uint8_t fadeGroupA;
    uint8_t fadeGroupB;
    int8_t slot;
    int8_t segments;
    uint16_t wideFlags;
    uint16_t unused16;
    int16_t depth;
    float x, y;
    float extraX;
    float width, height;
    float radiusX;
    float thickness;
    float radiusY;
    float texture[4];
    uint32_t textureId;
    Ptr32<UIElementStyle> style;
    Ptr32<UIImageState> state;  // run-time
};
static_assert(offsetof(UIFrameRecord, extraX) == 28);
static_assert(offsetof(UIFrameRecord, width) == 32);
static_assert(offsetof(UIFrameRecord, thickness) == 44);
static_assert(offsetof(UIFrameRecord, texture) == 52);
static_assert(offsetof(UIFrameRecord, textureId) == 68);
static_assert(offsetof(UIFrameRecord, state) == 76);
static_assert(sizeof(UIFrameRecord) == 80);

// --- Bar (type 9) and option selector (type 4) ---------------------------------

constexpr uint16_t kBarVertical = 1u << 15;
constexpr uint16_t kBarReversed = 1u << 13;
constexpr uint16_t kBarNoWidescreen = 1u << 11;
constexpr uint16_t kBarKeepPosition = 1u << 10;
constexpr uint16_t kBarChainNeedsFill = 1u << 9;
// Header flags the bar reads besides the common ones.
constexpr uint16_t kElemBarFromFarEnd = 1u << 6;
constexpr uint16_t kElemBarFillFar = 1u << 5;
constexpr uint16_t kElemBarSwapTexture = 1u << 4;

struct UIBarPeak {
    uint32_t colour;
    float shown;
    float target;
    float holdTimer;
    float fallRate;    // per second
    float holdSame;    // when the shown value equals the old target
    float holdDiffer;  // when it differs
};
static_assert(sizeof(UIBarPeak) == 28);

struct UIBarThreshold {
    int16_t fadeGroup;  // 0: none
    uint16_t unused;
    float percent;
    float second;  // compared with the weight x 10000
    uint32_t flashColour;
    float flashPeriod;
    float flashTimer;
};
static_assert(sizeof(UIBarThreshold) == 24);

struct UIBarRecord {
    UIElementHeader header;
    uint8_t fadeGroup;
    uint8_t unused9;
    uint16_t barFlags;
    int16_t variable;
    int16_t maximumVariable;  // 0: the fixed maximum
    int16_t weightVariable;
    int16_t depth;
    float x, y;
    float length, thickness;
    float textureWidth, textureHeight;
    float extraPosition;
    float step;
    float minimum, maximum;
    uint32_t textureId;
    uint32_t colour;
    uint32_t blendColour;
    uint32_t baseColour;  // run-time
    Ptr32<UIElement> chained;
    int32_t sound;
    Ptr32<UIBarPeak> peak;
    int32_t thresholdCount;
    Ptr32<UIBarThreshold> thresholds[1];
};
static_assert(offsetof(UIBarRecord, variable) == 12);
static_assert(offsetof(UIBarRecord, x) == 20);
static_assert(offsetof(UIBarRecord, maximum) == 56);
static_assert(offsetof(UIBarRecord, textureId) == 60);
static_assert(offsetof(UIBarRecord, chained) == 76);
static_assert(offsetof(UIBarRecord, thresholdCount) == 88);
static_assert(offsetof(UIBarRecord, thresholds) == 92);

constexpr uint16_t kOptionFixed = 1u << 15;

struct UIOptionRow {
    Ptr32<UIElement> label;
    Ptr32<UIElement> valueText;
    float value;
    int16_t reward;  // 0: always available
    uint16_t unused;
};
static_assert(sizeof(UIOptionRow) == 16);

struct UIOptionRecord {
    UIElementHeader header;
    int16_t variable;
    uint16_t optionFlags;
    uint16_t condition;
    uint16_t specialArgument;
    int32_t defaultArgument;
    int32_t rowCount;
    float x, y;
    Ptr32<UIOptionRow> rows[1];
};
static_assert(offsetof(UIOptionRecord, rowCount) == 20);
static_assert(offsetof(UIOptionRecord, rows) == 32);

// --- Model preview (type 6) -----------------------------------------------------

constexpr uint16_t kPreviewQuarterTurn = 1u << 15;
constexpr uint16_t kPreviewCreateAtDraw = 1u << 12;  // bit 4 of the flags' high byte
constexpr uint32_t kPreviewNameSize = 32;

struct UIPreviewState;

struct UIModelRecord {
    UIElementHeader header;
    uint8_t fadeGroup;
    uint8_t placementByte;
    uint16_t previewFlags;
    int16_t animEntry;  // -1: none
    int16_t distance;
    float x, y;
    float scale;
    float depthScale;
    uint8_t rotation[3];  // 255ths of a turn about x, y, z
    uint8_t unused35;
    float turnSpeed;  // degrees per frame-time unit
    char name[kPreviewNameSize];
    Ptr32<UIElementStyle> style;
    Ptr32<UIPreviewState> state;  // run-time
};
static_assert(offsetof(UIModelRecord, animEntry) == 12);
static_assert(offsetof(UIModelRecord, rotation) == 32);
static_assert(offsetof(UIModelRecord, name) == 40);
static_assert(offsetof(UIModelRecord, style) == 72);
static_assert(sizeof(UIModelRecord) == 80);

// --- Scrolling text list (type 15) and scroll bars ---------------------------

constexpr uint16_t kListNoWidescreen = 1u << 15;
constexpr uint16_t kListConfirmKeeps = 1u << 14;

constexpr uint16_t kScrollBarRelative = 1u << 15;
constexpr uint16_t kScrollBarNoWidescreen = 1u << 14;
constexpr uint16_t kScrollBarKeepCorner = 1u << 13;

struct UIScrollBar {
    uint16_t barFlags;
    int16_t depth;
    float left, top, right, bottom;
    uint32_t textureId;
    uint32_t colour;
};
static_assert(sizeof(UIScrollBar) == 28);

struct UIListEntry {
    int16_t textNumber;
    uint16_t unused;
    Ptr32<UITextStyle> style;  // null: the list's
};
static_assert(sizeof(UIListEntry) == 8);

struct UILineNode;

struct UIScrollListRecord {
    UIElementHeader header;
    int16_t filler;
    int16_t visibleLines;
    uint16_t listFlags;
    int16_t depth;
    float x, y;
    float speed;  // lines per second; 0: none
    float timer;  // run-time
    float pause;
    Ptr32<UITextStyle> style;
    Ptr32<UIScrollBar> scrollBar;
    Ptr32<UILineNode> past;     // run-time
    Ptr32<UILineNode> visible;  // run-time
    Ptr32<UILineNode> coming;   // run-time
    int32_t entryCount;
    UIListEntry entries[1];
};
static_assert(offsetof(UIScrollListRecord, x) == 16);
static_assert(offsetof(UIScrollListRecord, timer) == 28);
static_assert(offsetof(UIScrollListRecord, style) == 36);
static_assert(offsetof(UIScrollListRecord, past) == 44);
static_assert(offsetof(UIScrollListRecord, entryCount) == 56);
static_assert(offsetof(UIScrollListRecord, entries) == 60);

// Sizes of the records with their counted parts; the counts must have been
// read from inside the fixed part first.
constexpr uint64_t UI_PictureRecordSize(int64_t alternatives) {
    return offsetof(UIPictureRecord, alternatives) + uint64_t(alternatives) * sizeof(UIPictureAlternative);
}
constexpr uint64_t UI_ImageRecordSize(int64_t frames) {
    return offsetof(UIImageRecord, frames) + uint64_t(frames) * 4;
}
constexpr uint64_t UI_BarRecordSize(int64_t thresholds) {
    return offsetof(UIBarRecord, thresholds) + uint64_t(thresholds) * 4;
}
constexpr uint64_t UI_OptionRecordSize(int64_t rows) {
    return offsetof(UIOptionRecord, rows) + uint64_t(rows) * 4;
}
constexpr uint64_t UI_ScrollListRecordSize(int64_t entries) {
    return offsetof(UIScrollListRecord, entries) + uint64_t(entries) * sizeof(UIListEntry);
}
