/*
 * Creates, tracks and deletes resource files, which sit on one linked list headed by g_files.
 * Loading pairs a file with a SectionLoader; when the loader finishes, it stores the resource list
 * in the file and clears the request. A non-null request therefore means that a loader is at work,
 * and both ways of letting a file go test it first. Resources are reached through the resolver of
 * their type.
 */
#include "core/resources/section_file.h"

#include <algorithm>
#include <cstring>

#include "core/files/file_system.h"
#include "core/resources/section_loader.h"
#include "core/resources/section_resolver.h"

namespace {

SectionFile* g_files;

void Unlink(SectionFile* file) {
    // The walk holds the address of the pointer that leads to each file, so the head and later
    // files are unlinked by the same assignment.
    for (SectionFile** link = &g_files; *link; link = &(*link)->next) {
        if (*link == file) {
            *link = file->next;
            return;
        }
    }
}

void DeleteFile(SectionFile* file) {
    Unlink(file);
    delete[] file->name;
    delete file;
}

void StartRequest(SectionFile* file, SectionLoader* loader) {
    file->loader = loader;
    FileRequest* request = FILE_GetFileSystem()->OpenRequest(loader, file->name, 0);
    loader->SetRequest(request);
    file->request = request;
    // Started last: on completion the loader releases its request and clears the file's fields, so
    // both must already be stored in case the request completes inside Start.
    request->Start(kFilePriorityNormal);
}

}  // namespace

// Only size starts out defined; handle and type are indeterminate until the caller fills them, so
// each entry must be written before the list goes to SECTION_ReleaseResources.
SectionResourceList* SECTION_CreateResourceList(uint32_t count) {
    return new SectionResourceList{count, new SectionResource[count]};
}

void SECTION_FreeResourceList(SectionResourceList* list) {
    if (!list) return;
    delete[] list->entries;
    delete list;
}

SectionFile* SECTION_RequestLoad(const char* name, SectionLoadCallback callback, uint32_t user1, uint32_t user2,
                                 void** out) {
    SECTION_InitResolvers();
    SectionFile* file = new SectionFile{};
    const size_t length = strlen(name);
    file->name = new char[length + 1];
    memcpy(file->name, name, length + 1);
    // All ones leaves no bit for SECTION_ReloadForLanguage to find, so a file whose header is
    // still unread is not reloaded; its loader takes the language mask current when the header
    // arrives.
    file->commonLanguageMask = 0xFFFFFFFFu;
    file->next = g_files;
    g_files = file;
    StartRequest(file, new SectionLoader(file, callback, user1, user2, out));
    return file;
}

bool SECTION_IsLoaded(const SectionFile* file) {
    return !file || !file->request;
}

void SECTION_CancelLoad(SectionFile** holder) {
    SectionFile* file = *holder;
    if (!file) return;
    if (file->request) {
        // The reader may still offer bytes before it reports the
        // cancellation; the loader must not reach the file any more.
        file->request->Cancel();
        file->loader->Detach();
    } else {
        SECTION_ReleaseResources(file->resources);
    }
    DeleteFile(file);
    *holder = nullptr;
}

void SECTION_Unload(SectionFile** holder) {
    SectionFile* file = *holder;
    if (!file) return;
    // A language change may be reloading the file: its loader holds the
    // resources and must be stopped before the file goes.
    if (file->request) {
        SECTION_CancelLoad(holder);
        return;
    }
    SECTION_ReleaseResources(file->resources);
    DeleteFile(file);
    *holder = nullptr;
}

void SECTION_ReleaseResources(SectionResourceList* list) {
    if (!list) return;
    for (uint32_t i = 0; i < list->count; ++i) {
        const SectionResource& entry = list->entries[i];
        if (entry.type != SECTIONTYPE_EMPTY && entry.handle != kSectionNoHandle)
            SECTION_GetResolver(entry.type)->Release(entry.handle);
    }
    SECTION_FreeResourceList(list);
}

bool SECTION_ContainsPointer(const void* address, const SectionFile* file) {
    if (!file || !file->resources) return false;
    const uintptr_t at = reinterpret_cast<uintptr_t>(address);
    const SectionResourceList* list = file->resources;
    for (uint32_t i = 0; i < list->count; ++i) {
        const SectionResource& entry = list->entries[i];
        if (entry.handle == kSectionNoHandle) continue;
        SectionResolver* resolver = SECTION_GetResolver(entry.type);
        const uintptr_t data = reinterpret_cast<uintptr_t>(resolver->GetData(entry.handle));
        if (data && at >= data && at - data < resolver->GetSize(entry.handle)) return true;
    }
    return false;
}

uint32_t SECTION_BytesFrom(const void* address, const SectionFile* file) {
    if (!file || !file->resources) return 0;
    const uintptr_t at = reinterpret_cast<uintptr_t>(address);
    const SectionResourceList* list = file->resources;
    for (uint32_t i = 0; i < list->count; ++i) {
        const SectionResource& entry = list->entries[i];
        if (entry.handle == kSectionNoHandle || entry.type == SECTIONTYPE_EMPTY) continue;
        SectionResolver* resolver = SECTION_GetResolver(entry.type);
        const uintptr_t data = reinterpret_cast<uintptr_t>(resolver->GetData(entry.handle));
        // A resolver may keep less than the stored bytes, never more.
        const uint32_t size = std::min(entry.size, resolver->GetSize(entry.handle));
        // The first byte past the data does not count. With data at 0x1000, size 64 and address
        // 0x1010, the offset is 16 and 48 bytes remain.
        if (data && at >= data && at - data < size) return uint32_t(size - (at - data));
    }
    return 0;
}

void SECTION_ReloadForLanguage(uint32_t oldMask, uint32_t newMask) {
    if (oldMask == newMask) return;
    const uint32_t changed = oldMask ^ newMask;
    for (SectionFile* file = g_files; file; file = file->next) {
        // Bits of the common mask are set in every section, so a change confined to them alters
        // nothing. Going from mask 2 to 4 changes bits 6: a common mask of 7 leaves 0 and the file
        // stays, one of 3 leaves 4 and it is reloaded.
        if ((changed & ~file->commonLanguageMask) == 0) continue;
        SectionResourceList* old = file->resources;
        // The old list now belongs to the loader; until it finishes, the address queries find
        // nothing in this file.
        file->resources = nullptr;
        StartRequest(file, new SectionLoader(file, old, oldMask));
    }
}

SectionFile* SECTION_FirstFile() {
    return g_files;
}
