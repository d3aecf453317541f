#pragma once
#include <cstdint>

#include "ui/screens/ui_data.h"

// The loaded UI data: the general table (from "uigeneral") and, while the
// front end runs, the front-end table (from "uifrontend", screen and page ids
// 1000 to 1999). Loading prepares the screen arena too.
constexpr uint32_t kUIArenaInGame = 20480;
constexpr uint32_t kUIArenaFrontEnd = 40960;

class UIScreenSet {
public:
    virtual ~UIScreenSet();
    virtual void LoadGeneral(uint32_t arenaSize);
    virtual void LoadGeneralAndFrontEnd(uint32_t arenaSize);
    // Ids 1000 to 1999 are looked for in the front-end table, others in the
    // general one; null when the table is absent or holds no such id.
    virtual UIScreen* FindScreen(int32_t id);
    // Id 0 gives null.
    virtual UIPage* FindPage(int32_t id);
    // While the front end is loaded: clears (true) or sets (false) bit 15 of
    // the front-end object's first data word.
    virtual void EnableFrontEnd(bool enable);

    UITable* GetGeneralTable() const { return m_general; }
    UITable* GetFrontEndTable() const { return m_frontEnd; }

private:
    UITable* m_general = nullptr;
    UITable* m_frontEnd = nullptr;
};

extern UIScreenSet* g_uiScreenSet;

// Created at engine start-up, destroyed at shut-down (the loaded objects and
// the arena stay).
void UI_CreateScreenSet();
void UI_DestroyScreenSet();

struct ObjectTrackerEntry;
// The UI table of a loaded UI object, checked when it was freshly loaded
// (or never checked); null (with a warning naming the object) when the
// object is not loaded or its data is damaged.
UITable* UI_TakeLoadedTable(const ObjectTrackerEntry* entry, const char* name, bool fresh);
