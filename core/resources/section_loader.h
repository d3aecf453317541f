#pragma once
#include <cstdint>

#include "core/files/file_system.h"
#include "core/resources/section_file.h"
#include "core/resources/section_format.h"

class SectionResolver;

// The receiver of one resource-file load. It parses the header as soon as it
// arrives, creates every section's resource, streams each section's bytes to
// its resolver and patches the section's words through its relocation table.
// Only the headers, the handles and one relocation table are held; section
// data goes straight from the reader to the resolvers. Deletes itself when
// the request finishes or is cancelled.
class SectionLoader final : public FileReceiver {
public:
    // A first load: the callback, the user values and out as given to
    // SECTION_RequestLoad.
    SectionLoader(SectionFile* file, SectionLoadCallback callback, uint32_t user1, uint32_t user2, void** out);
    // A reload after a language change; takes over the file's old resources,
    // which it keeps, hands over or releases.
    SectionLoader(SectionFile* file, SectionResourceList* oldResources, uint32_t oldMask);
    ~SectionLoader() override;

    // The request the loader releases when it finishes.
    void SetRequest(FileRequest* request) { m_request = request; }
    // The file is gone: nothing is written to it or to the out pointer any
    // more, and the remaining bytes are passed over until the reader reports
    // the cancellation.
    void Detach();

    uint32_t Receive(const void* data, uint32_t length, uint32_t position) override;
    void Begin(FileRequest* request, uint32_t size) override;
    void Cancelled(FileRequest* request) override;
    void Done(FileRequest* request) override;

private:
    enum State {
        STATE_HEADER = 0,
        STATE_SKIP = 1,
        STATE_RELOC_COUNT = 2,
        STATE_RELOCATIONS = 3,
        STATE_DATA = 5,
        STATE_FILE_DONE = 7,
    };

    uint32_t ReadHeader(const uint8_t* bytes, uint32_t length);
    void CheckSections(uint32_t headerBytes) const;
    void SetUpResources(uint32_t languageMask);
    void SetUpReload(uint32_t languageMask);
    SectionResolver* ResolverOf(uint32_t section) const;
    void* DataOf(uint32_t section) const;
    void CompleteSection();
    void ApplyRelocation(uint32_t index, const SectionRelocation& relocation, uint8_t* base) const;
    void NextSection();
    void FreeRelocations();
    [[noreturn]] void BadRelocation(uint32_t index, const char* format, ...) const
        __attribute__((format(printf, 3, 4)));

    SectionFile* m_file;
    FileRequest* m_request = nullptr;
    const char* m_name;  // the file's, while it lives
    bool m_reload;
    bool m_detached = false;
    State m_state = STATE_HEADER;
    uint32_t m_fileSize = 0;
    uint32_t m_sectionCount = 0;
    SectionHeader* m_headers = nullptr;
    uint32_t* m_handles = nullptr;
    SectionResourceList* m_newResources = nullptr;
    uint32_t m_current = 0;
    uint32_t m_dataExpected = 0;
    uint32_t m_relocationsExpected = 0;
    uint32_t m_relocationsWritten = 0;
    uint8_t* m_relocations = nullptr;  // a count word, then the entries
    // Reload mode.
    SectionResourceList* m_oldResources = nullptr;
    uint32_t m_oldMask = 0;
    // Normal mode.
    SectionLoadCallback m_callback = nullptr;
    uint32_t m_user1 = 0;
    uint32_t m_user2 = 0;
    void** m_out = nullptr;
};
