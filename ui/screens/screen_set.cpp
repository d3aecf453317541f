/*
 * Brings in the UI data objects by name and answers screen and page lookups from the tables found
 * in them. A load requests the object, readies the arena, waits for the files and then takes the
 * table, whose check result is remembered for later requests. Lookups choose between the two
 * tables by the id's range alone, so they give null while the matching table is absent.
 */
#include "ui/screens/screen_set.h"

#include <cstdio>

#include "core/files/file_system.h"
#include "core/resources/section_file.h"
#include "core/trace/call_record.h"
#include "platform/host/host.h"
#include "ui/screens/screen_stack.h"
#include "ui/screens/ui_arena.h"
#include "ui/screens/ui_data_check.h"
#include "world/units/object_format.h"
#include "world/units/object_tracker.h"

UIScreenSet* g_uiScreenSet;

namespace {

constexpr char kGeneralObject[] = "uigeneral";
constexpr char kFrontEndObject[] = "uifrontend";

// Both ends belong to the range: 1000 and 1999 go to the front-end table, 999 and 2000 to the
// general one.
bool IsFrontEndId(int32_t id) {
    return id >= 1000 && id <= 1999;
}

// Keeps the arena when its size is unchanged, only rewinding its marks.
void PrepareArena(uint32_t size) {
    UI_SelectArena(1);
    if (size == UI_GetArenaSize()) {
        UI_ReleaseArenaMarks();
        return;
    }
    UI_FreeArena();
    UI_CreateArena(size);
}

// Waits for the object's load, pumping the file system while it has work.
UITable* Load(const char* name, uint32_t arenaSize) {
    ObjectTrackerEntry* entry = OBJECT_RequestByName(name);
    // Read before the wait, since afterwards the state no longer tells a new load from data that
    // was there all along.
    const bool fresh = entry->state != OBJSTATE_LOADED;
    PrepareArena(arenaSize);
    FileSystem* fileSystem = FILE_GetFileSystem();
    while (entry->state != OBJSTATE_LOADED && fileSystem->Busy()) fileSystem->Pump();
    // The loop also ends when the file system runs out of work, so the object can still be
    // unloaded here; UI_TakeLoadedTable tests for that.
    fileSystem->WaitAll();
    return UI_TakeLoadedTable(entry, name, fresh);
}

template <class Record>
Record* FindById(int32_t count, const Ptr32<Record>* records, int32_t id) {
    // Null records are skipped and the first match wins; the id is cut to 16 bits before it is
    // compared.
    for (int32_t i = 0; i < count; ++i)
        if (records[i] && UI_RecordId(records[i]) == int16_t(id)) return records[i];
    return nullptr;
}

}  // namespace

namespace {

// The objects checked last: asking again for data that stayed loaded (every
// return to the front end) reuses the verdict and leaves open screens'
// records alone; data that had to be loaded is checked.
struct CheckedObject {
    const SectionFile* file;
    const ObjectData* data;
    UITable* table;
};
CheckedObject s_checked[4];
int32_t s_nextChecked;

}  // namespace

UITable* UI_TakeLoadedTable(const ObjectTrackerEntry* entry, const char* name, bool fresh) {
    if (entry->state != OBJSTATE_LOADED || !entry->data) {
        char line[160];
        snprintf(line, sizeof line, "WARNING: UI object %s did not load; its screens do not open\n", name);
        HOST_DebugOutput(line);
        return nullptr;
    }
    for (CheckedObject& checked : s_checked) {
        if (checked.data != entry->data || checked.file != entry->file) continue;
        if (!fresh) return checked.table;
        // New data can sit at the same addresses as old data, so the old verdict is dropped and
        // the check below runs again.
        checked = CheckedObject{};
    }
    uint8_t* data = reinterpret_cast<uint8_t*>(entry->data);
    UITable* table = reinterpret_cast<Ptr32<UITable>*>(data + kUITableOffset)->Get();
    if (!UI_CheckTable(table, entry->file, name, data, sizeof(ObjectData))) table = nullptr;
    // A failed check is stored too, as a null table, so the next request for the same data gets
    // null without another check. Slots are reused in turn: 0, 1, 2, 3, then 0 again.
    s_checked[s_nextChecked] = CheckedObject{entry->file, entry->data, table};
    s_nextChecked = (s_nextChecked + 1) % 4;
    return table;
}

UIScreenSet::~UIScreenSet() {
    m_general = nullptr;
    m_frontEnd = nullptr;
}

void UIScreenSet::LoadGeneral(uint32_t arenaSize) {
    TRACE_NoteCall("UIScreenSet::LoadGeneral");
    m_general = Load(kGeneralObject, arenaSize);
    // Ids 1000 to 1999 find nothing from here until the front end is loaded again.
    m_frontEnd = nullptr;
}

void UIScreenSet::LoadGeneralAndFrontEnd(uint32_t arenaSize) {
    TRACE_NoteCall("UIScreenSet::LoadGeneralAndFrontEnd");
    m_general = Load(kGeneralObject, arenaSize);
    m_frontEnd = Load(kFrontEndObject, arenaSize);
}

UIScreen* UIScreenSet::FindScreen(int32_t id) {
    const UITable* table = IsFrontEndId(id) ? m_frontEnd : m_general;
    return table ? FindById(table->screenCount, table->screens.Get(), id) : nullptr;
}

UIPage* UIScreenSet::FindPage(int32_t id) {
    if (id == 0) return nullptr;
    const UITable* table = IsFrontEndId(id) ? m_frontEnd : m_general;
    return table ? FindById(table->pageCount, table->pages.Get(), id) : nullptr;
}

void UIScreenSet::EnableFrontEnd(bool enable) {
    if (!m_frontEnd) return;
    ObjectTrackerEntry* entry = OBJECT_RequestByName(kFrontEndObject);
    if (!entry->data) return;
    // The sense is inverted: enabling clears the persistent flag, disabling sets it.
    if (enable)
        entry->data->flags &= ~kObjectPersistent;
    else
        entry->data->flags |= kObjectPersistent;
}

void UI_CreateScreenSet() {
    TRACE_NoteCall("UI_CreateScreenSet");
    g_uiScreenSet = new UIScreenSet;
}

void UI_DestroyScreenSet() {
    TRACE_NoteCall("UI_DestroyScreenSet");
    if (g_uiScreenSet) UI_CloseAllScreens();
    delete g_uiScreenSet;
    g_uiScreenSet = nullptr;
}
