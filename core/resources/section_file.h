#pragma once
#include <cstdint>

class FileRequest;
class SectionLoader;

// One resource of a loaded file: the resolver's handle and the section type
// that names the resolver.
struct SectionResource {
    uint32_t handle;
    uint16_t type;
    uint32_t size = 0;  // of the section's data as stored
};

// The resources a file produced, one for each section that applies in the
// language it was loaded in, in section order.
struct SectionResourceList {
    uint32_t count;
    SectionResource* entries;
};

// A requested resource file. It stays behind once loaded so that the file can
// be unloaded as a whole, or reloaded when the language changes.
struct SectionFile {
    FileRequest* request;            // while loading; null once loaded
    SectionLoader* loader;           // while loading
    SectionResourceList* resources;  // null until loaded
    SectionFile* next;               // on the list of files, newest first
    uint32_t commonLanguageMask;     // AND of every section's mask; all ones without sections
    char* name;
};

// A list with room for count entries, and its release (null is ignored);
// freeing a list does not release its resources.
SectionResourceList* SECTION_CreateResourceList(uint32_t count);
void SECTION_FreeResourceList(SectionResourceList* list);

// Called when a file is complete with the data of its section 0.
using SectionLoadCallback = void (*)(void* section0, uint32_t user1, uint32_t user2, SectionFile* file);

// Starts loading a resource file (a full data path) through the current file
// system. The callback, when given, runs once the file is complete; out, when
// given, receives the data of section 0 as soon as the header has been read,
// before any section data arrives. Files put a section that applies in every
// language first. The first call builds the resolver registry.
SectionFile* SECTION_RequestLoad(const char* name, SectionLoadCallback callback, uint32_t user1, uint32_t user2,
                                 void** out);
// True for null and for a file whose load is complete.
bool SECTION_IsLoaded(const SectionFile* file);
// For a file still loading: stops the load (its resources go once the reader
// has let go of the request), deletes the file and clears the holder. A file
// that is complete already is unloaded.
void SECTION_CancelLoad(SectionFile** holder);
// For a loaded file: releases its resources, deletes it and clears the
// holder. A file being reloaded for a language change is cancelled as by
// SECTION_CancelLoad. Nothing for an empty holder.
void SECTION_Unload(SectionFile** holder);
// Releases every entry (type 1 and entries without a resource excepted) and
// frees the list. Null is ignored.
void SECTION_ReleaseResources(SectionResourceList* list);
// Whether the address lies in the data of one of the file's resources.
bool SECTION_ContainsPointer(const void* address, const SectionFile* file);
// The bytes of section data from the address to the end of the file's
// section that holds it; 0 when no section of the file holds it. Readers of
// loaded data check their records against it before following them.
uint32_t SECTION_BytesFrom(const void* address, const SectionFile* file);
// Reloads every file that holds sections of a language bit that changed
// between the masks: sections that still apply are kept and passed over,
// those that no longer apply are released or handed over to their
// replacement, and the new language's sections are streamed in.
void SECTION_ReloadForLanguage(uint32_t oldMask, uint32_t newMask);
// The newest file; follow `next` for the others.
SectionFile* SECTION_FirstFile();
