#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/ptr32.h"
#include "ui/screens/ui_data.h"

struct DrawStateStack;
struct KeyframeSetList;
struct TrackPlayer;

// A screen of the loaded UI data: a page by id, one root element, and
// optionally a timed action, a debug-menu hook and keyframe tracks. The stack
// drives every screen through open, show, update, draw, deactivate, begin
// close and close; the run-time slots are written while it is open.

// Screen flags.
constexpr uint32_t kScreenClosing = 1u << 0;
constexpr uint32_t kScreenOpening = 1u << 1;
constexpr uint32_t kScreenCloseStopsStream = 1u << 18;
constexpr uint32_t kScreenFlag20 = 1u << 20;  // the game's screen overlays stay hidden under it
constexpr uint32_t kScreenMessage = 1u << 21;  // runs and pops the top message record
constexpr uint32_t kScreenSnapshotsOptions = 1u << 26;
constexpr uint32_t kScreenHidesWorld = 1u << 27;
constexpr uint32_t kScreenSeeThrough = 1u << 28;
constexpr uint32_t kScreenResumesWhenLast = 1u << 29;
constexpr uint32_t kScreenShowStopsStream = 1u << 30;
constexpr uint32_t kScreenIgnoresPadLoss = 1u << 31;

// An action the screen calls every period seconds while it takes input; a
// handled call installs the special. The picture name runs on to its
// terminator past the record's fixed part.
struct UITimedAction {
    int16_t special;
    int16_t action;
    float period;      // seconds; 0 or less: no timer
    int32_t value[2];  // the second while the tracker's selector byte is set
    float countdown;   // frames, run-time
    char stream[32];   // the front-end stream to start when shown; empty: none
    char picture[4];   // empty or "NULL": none

    static constexpr uint32_t kFixedSize = 52;
};
static_assert(offsetof(UITimedAction, countdown) == 16);
static_assert(offsetof(UITimedAction, picture) == UITimedAction::kFixedSize);

struct UIDebugHook {
    uint8_t unused[16];
    uint8_t openAfresh;  // zero: push a level
    uint8_t unused17;
    int16_t fill;  // the fill function's slot
};
static_assert(sizeof(UIDebugHook) == 20);

struct UIScreen {
    int16_t id;
    int16_t pageId;
    uint32_t flags;
    Ptr32<UIPage> page;  // run-time
    Ptr32<UIElement> root;
    Ptr32<UITimedAction> timed;
    Ptr32<UIDebugHook> debugHook;
    Ptr32<TrackPlayer> player;  // run-time
    Ptr32<KeyframeSetList> keyframes;

    bool Open();
    void Show();
    void Update(bool input);
    void Draw();
    void Deactivate(int32_t flag);
    void PlayEvent(int32_t event, bool deep);
    bool IsEventDone(int32_t event, bool deep);
    void BeginClose();
    bool IsCloseDone();
    void Close();

    bool Has(uint32_t flag) const { return (flags & flag) != 0; }
};
static_assert(sizeof(UIScreen) == kUIScreenRecordSize);
static_assert(offsetof(UIScreen, root) == kUIScreenRootOffset);
static_assert(offsetof(UIScreen, keyframes) == kUIScreenKeyframesOffset);
constexpr uint32_t kUIScreenTimedOffset = offsetof(UIScreen, timed);
constexpr uint32_t kUIScreenDebugHookOffset = offsetof(UIScreen, debugHook);
