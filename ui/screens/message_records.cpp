/*
 * Keeps a growing array of records as a stack whose top one serves the button and update calls. A
 * push saves the texts of the message slots and the matching pop writes them back, so nested
 * messages unwind in reverse order. The array may move when a push grows it, so a record pointer
 * must not be held across a callback.
 */
#include "ui/screens/message_records.h"

#include <cstring>

#include "core/memory/allocator.h"
#include "core/trace/call_record.h"
#include "ui/screens/screen_stack.h"

namespace {

UIMessageRecord* s_records = nullptr;
int32_t s_count = 0;
int32_t s_capacity = 0;

bool Grow(int32_t capacity) {
    if (capacity <= s_capacity) return true;
    void* block = MEM_Alloc(uint32_t(capacity) * sizeof(UIMessageRecord));
    // The old block is still in use here, so a failed allocation leaves the records and the
    // capacity as they were.
    if (!block) return false;
    UIMessageRecord* records = static_cast<UIMessageRecord*>(block);
    if (s_count > 0) memcpy(records, s_records, size_t(s_count) * sizeof(UIMessageRecord));
    if (s_records) MEM_Free(s_records);
    s_records = records;
    s_capacity = capacity;
    return true;
}

UIMessageRecord* Top() {
    return s_count > 0 ? &s_records[s_count - 1] : nullptr;
}

}  // namespace

int32_t UI_PushMessageRecord(UIButtonCallback first, int32_t firstValue, UIButtonCallback second, int32_t secondValue,
                             UIUpdateCallback update, int32_t updateValue) {
    // From nothing the room goes 1, 2, 4; after a reserve of 8 the ninth push makes it 16.
    if (s_count == s_capacity && !Grow(s_capacity ? s_capacity * 2 : 1)) return s_count;
    UIMessageRecord& record = s_records[s_count++];
    record = UIMessageRecord{first, firstValue, second, secondValue, update, updateValue, {}};
    // Only the pointers are saved, so the texts must outlive the record or be replaced through
    // UI_RetargetMessageRecords.
    for (int32_t i = 0; i < kUIMessageSlotCount; ++i)
        record.savedSlots[i] = UI_GetTextSlotText(kUIMessageFirstSlot + i);
    return s_count;
}

int32_t UI_PopMessageRecord() {
    UIMessageRecord* record = Top();
    if (!record) return 0;
    for (int32_t i = 0; i < kUIMessageSlotCount; ++i) UI_SetTextSlot(kUIMessageFirstSlot + i, record->savedSlots[i]);
    return --s_count;
}

void UI_MessageFirstButton() {
    if (UIMessageRecord* record = Top(); record && record->first) record->first(record->firstValue);
}

void UI_MessageSecondButton() {
    if (UIMessageRecord* record = Top(); record && record->second) record->second(record->secondValue);
}

void UI_MessageUpdate() {
    UIMessageRecord* record = Top();
    if (!record || !record->update) return;
    // With 2 records this is 1; a push in the callback makes the top 2, and nothing is cleared.
    const int32_t index = s_count - 1;
    // The callback may push or pop records (and move the block) meanwhile.
    if (record->update(record->updateValue) && s_count - 1 == index) s_records[index].update = nullptr;
}

void UI_RetargetMessageRecords(const char* (*retarget)(const char* text)) {
    for (int32_t r = 0; r < s_count; ++r)
        for (const char*& text : s_records[r].savedSlots) text = retarget(text);
}

void UI_ReserveMessageRecords() {
    Grow(kUIMessageReserve);
}

int32_t UI_GetMessageRecordCount() {
    return s_count;
}

void UI_FreeMessageRecords() {
    TRACE_NoteCall("UI_FreeMessageRecords");
    if (s_records) MEM_Free(s_records);
    s_records = nullptr;
    s_count = 0;
    s_capacity = 0;
}
