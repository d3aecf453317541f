#pragma once
#include <cstdint>

// The message records of the message and question screens, kept as a
// stack: each holds the two button callbacks, an update callback, and the
// UI text slots 18 to 21 as they were when it was pushed.

using UIButtonCallback = void (*)(int32_t value);
using UIUpdateCallback = bool (*)(int32_t value);

struct UIMessageRecord {
    UIButtonCallback first;
    int32_t firstValue;
    UIButtonCallback second;
    int32_t secondValue;
    UIUpdateCallback update;
    int32_t updateValue;
    const char* savedSlots[4];  // text slots 18 to 21
};

constexpr int32_t kUIMessageFirstSlot = 18;
constexpr int32_t kUIMessageSlotCount = 4;
constexpr int32_t kUIMessageReserve = 8;

// Saves text slots 18 to 21 into a new top record; answers the new count.
// A full stack doubles its room; when no room can be had the record is not
// pushed and the count stays.
int32_t UI_PushMessageRecord(UIButtonCallback first, int32_t firstValue, UIButtonCallback second, int32_t secondValue,
                             UIUpdateCallback update, int32_t updateValue);
// Puts the top record's saved texts back into slots 18 to 21 and removes
// it; answers the new count (0 on an empty stack).
int32_t UI_PopMessageRecord();
// The top record's first or second button; nothing on an empty stack or
// without a callback.
void UI_MessageFirstButton();
void UI_MessageSecondButton();
// Runs the top record's update callback, forgetting it once it answers true.
void UI_MessageUpdate();
// Room for 8 records (start-up).
void UI_ReserveMessageRecords();
int32_t UI_GetMessageRecordCount();
// Empties the stack and gives its room back.
void UI_FreeMessageRecords();
// Puts retarget(text) in place of every saved text.
void UI_RetargetMessageRecords(const char* (*retarget)(const char* text));
