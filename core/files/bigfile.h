#pragma once
#include <cstdint>

#include "core/files/bigfile_format.h"
#include "core/files/file_system.h"

// An open file of the archive: requests on it read the file's bytes from its
// part. They take the part's size unless the caller sets one.
class BigFileHandle final : public FileHandle {
public:
    BigFileHandle(const BigFileEntry* entry, FileHandle* part, uint32_t offsetInPart)
        : m_entry(entry), m_part(part), m_offsetInPart(offsetInPart) {}
    FileRequest* OpenRequest(FileReceiver* receiver, const char* name, uint32_t offset) override;
    uint32_t Size() override;

private:
    const BigFileEntry* m_entry;
    FileHandle* m_part;
    uint32_t m_offsetInPart;
};

// The archive as a file system over the operating-system one. Files are found
// by the hash of their name and chosen among languages by the current mask;
// the index stays in memory for the whole run.
class BigFile final : public FileSystem {
public:
    explicit BigFile(FileSystem* underlying);
    ~BigFile() override;

    // Reads the index and opens the parts of the archive of that name. Damaged
    // or missing parts are fatal; returns true.
    bool Open(const char* name);

    // A missing name is fatal.
    FileRequest* OpenRequest(FileReceiver* receiver, const char* name, uint32_t offset) override;
    FileHandle* OpenHandle(const char* name) override;
    bool Exists(const char* name) override;
    uint32_t Size(const char* name) override;
    void SetLanguageMask(uint32_t mask) override { m_languageMask = mask; }
    uint32_t GetLanguageMask() override { return m_languageMask; }
    bool Busy() override;
    void Pump() override;
    void WaitAll() override;

    // The entry serving every language of the current mask, or null.
    const BigFileEntry* FindEntry(const char* name) const;
    uint32_t GetPartCount() const { return m_partCount; }
    uint32_t GetEntryCount() const { return m_entryCount; }

private:
    void ReadIndexBytes(FileHandle* part, const char* partName, void* destination, uint32_t size);
    void CheckIndex(const char* partName) const;
    void CheckEntries(const char* stem) const;
    FileHandle* PartOf(const BigFileEntry* entry) const;

    FileSystem* m_underlying;
    uint32_t m_languageMask = 1;
    FileHandle** m_parts = nullptr;
    uint32_t m_partCount = 0;
    uint8_t* m_index = nullptr;  // the count word, the hashes, the entries
    const uint32_t* m_hashes = nullptr;
    const BigFileEntry* m_entries = nullptr;
    uint32_t m_entryCount = 0;
};

// Creates the archive over the operating-system loader, makes it the current
// file system and opens it.
BigFile* BIGFILE_Open(const char* name = kBigFileName);
