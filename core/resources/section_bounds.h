#pragma once
#include <cstdint>
#include <vector>

#include "core/resources/section_file.h"

// A checked record or array, for the overlap check.
struct SectionRange {
    uintptr_t start;
    uint64_t size;
    uint32_t element;  // the size of one record
    const char* field;
};

// Checks records of a loaded resource file before they are followed: each
// record or array must lie, whole and aligned, inside one section of the
// file. A record that does not ends the program with a message naming the
// file's owner ("unit ma01", "object door") and the field.
class SectionBounds {
public:
    SectionBounds(const SectionFile* file, const char* kind, const char* name)
        : m_file(file), m_kind(kind), m_name(name) {}
    // Also keeps every checked range in the ledger for CheckDisjoint.
    SectionBounds(const SectionFile* file, const char* kind, const char* name, std::vector<SectionRange>* ledger)
        : m_file(file), m_kind(kind), m_name(name), m_ledger(ledger) {}

    // count records of T at p. Nothing is checked for a count of 0; a
    // negative count or a missing array is a fault.
    template <class T>
    T* Array(T* p, int64_t count, const char* field) const {
        if (count < 0) Fail(field, "has a negative count");
        if (count == 0) return p;
        Check(p, uint64_t(count) * sizeof(T), alignof(T), field);
        Keep(p, uint64_t(count) * sizeof(T), sizeof(T), field);
        return p;
    }
    // One record; null is allowed when the field is optional.
    template <class T>
    T* Record(T* p, const char* field, bool optional) const {
        if (!p) {
            if (!optional) Fail(field, "is missing");
            return p;
        }
        return Array(p, 1, field);
    }
    // One record of `size` bytes that no type describes (a header with its
    // keys, say), checked and kept whole.
    void Bytes(const void* p, uint64_t size, uint32_t alignment, const char* field) const {
        Check(p, size, alignment, field);
        Keep(p, size, uint32_t(size), field);
    }
    // A list of T ending with a zero entry; answers the entries before it.
    // A null list has none.
    template <class T>
    uint32_t Terminated(const T* p, const char* field) const {
        if (!p) return 0;
        CheckStart(p, alignof(T), field);
        const uint32_t room = SECTION_BytesFrom(p, m_file) / sizeof(T);
        for (uint32_t i = 0; i < room; ++i) {
            if (p[i] == T(0)) {
                Keep(p, uint64_t(i + 1) * sizeof(T), sizeof(T), field);
                return i;
            }
        }
        Fail(field, "runs past the end of its section");
    }
    // The records kept in the ledger may share bytes only where one record
    // of an array is also reached on its own (same record size, at a record
    // boundary) or where both are views of one field: the engine writes into
    // records it has loaded, and a record lying across another's fields
    // would change them after their check.
    void CheckDisjoint() const;
    // The same checks without the ledger, for places that point at a field
    // of another record (a value the engine rewrites, say).
    SectionBounds Unrecorded() const { return SectionBounds(m_file, m_kind, m_name); }

    [[noreturn]] void Fail(const char* field, const char* problem) const;

private:
    void CheckStart(const void* p, uint32_t alignment, const char* field) const;
    void Check(const void* p, uint64_t size, uint32_t alignment, const char* field) const;
    void Keep(const void* p, uint64_t size, uint32_t element, const char* field) const;

    const SectionFile* m_file;
    const char* m_kind;
    const char* m_name;
    std::vector<SectionRange>* m_ledger = nullptr;
};
