#pragma once
#include <cstddef>
#include <cstdint>

struct StreamUnit;

// What the header parse finds of a module image. The image's size (the
// bytes its unit's section holds from the image on) bounds every read and
// write the loader makes.
struct ModuleImageInfo {
    uint8_t* nt;
    uint8_t* sections;
    int32_t unrelocated;
    uint8_t* image;
    uint32_t size;
    uint32_t sectionCount;
};

// File offset of a relative address by the section table (the upper end of a
// section is inclusive), 0 when it lies in no section.
uint32_t EVENTMODULE_RvaToFileOffset(const ModuleImageInfo& info, uint32_t address);
// 0, 3 (not a 32-bit DLL, or headers outside the image) or -1 (a section
// whose virtual size exceeds its raw size).
int32_t EVENTMODULE_ParseHeaders(uint8_t* image, uint32_t size, ModuleImageInfo* info);
// Points every import at the routine that ends the game: modules reach the
// engine only through the services table.
void EVENTMODULE_NeutraliseImports(const ModuleImageInfo& info);
// Relocates the image in place by delta; 0 or the error code. Nothing is
// written unless the imports and every relocation block check out.
int32_t EVENTMODULE_ApplyRelocations(uint8_t* image, uint32_t size, uint32_t delta);
// Relocates (fatal on error) and runs the module's EventRelocate (delta).
void EVENTMODULE_Relocate(uint8_t* image, uint32_t size, uint32_t delta, const char* name);
// Guest address of an export, 0 when missing; fatal for an image not yet
// relocated.
uint32_t EVENTMODULE_GetExport(uint8_t* image, uint32_t size, const char* name);
uint32_t EVENTMODULE_FindEventMain(uint8_t* image, uint32_t size);
uint32_t EVENTMODULE_FindCallTrigger(uint8_t* image, uint32_t size);
uint32_t EVENTMODULE_FindIsTriggerActive(uint8_t* image, uint32_t size);
// The guest address every import is pointed at.
uint32_t EVENTMODULE_UnresolvedImportAddress();

// A module's image in level code's heap: a copy of bytes, relocated where it
// lies with its EventRelocate run, level code granted its image (code
// read-only, writable sections read-write). Fatal when the heap has no room
// or the image does not relocate; image is set before the module's code
// first runs, so that its owner gives it back whatever happens then.
void EVENTMODULE_LoadImage(const uint8_t* bytes, uint32_t size, const char* name, uint8_t*& image);
// Gives the image back to the heap; its code can no longer run. Null is
// ignored.
void EVENTMODULE_FreeImage(uint8_t* image);
// Whether the bytes lie in the plain data of a loaded unit (the records
// level code is granted to read and services may change for it).
bool EVENTMODULE_InUnitData(const void* address, size_t size);
// The image a slot's level code runs from, or null, and its size in bytes.
uint8_t* EVENTMODULE_UnitImage(const StreamUnit* slot);
uint32_t EVENTMODULE_UnitImageSize(const StreamUnit* slot);

// The unit-loaded step: relocates a copy of the unit's module and caches its
// exports in the slot (nothing for a unit without one).
void EVENTMODULE_LoadUnitModule(StreamUnit* slot);
// Prints the statistics of level code's heap on the debug output, once a
// unit's module is loaded.
void EVENTMODULE_ReportHeap(const char* unit);
// The unit-dumped step: its module's code can no longer run.
void EVENTMODULE_UnloadUnitModule(StreamUnit* slot);

// The per-frame run of the level code of every loaded unit, in slot order.
void EVENT_RunUnitEventCode();
// Writes the unit's difficulty defaults into the event variables.
void EVENT_ApplyDifficultyDefaults(StreamUnit* slot);
// Numbered triggers of a loaded unit's module; 0 without the unit or export.
int32_t EVENT_CallUnitTrigger(int32_t unitId, int32_t trigger);
int32_t EVENT_IsUnitTriggerActive(int32_t unitId, int32_t trigger);
// Resets the level event services (engine start and end of play).
int32_t EVENT_ResetLevelState();

// The player switch that level code can set; cleared at every unit request.
void EVENT_ClearPlayerSwitch();
