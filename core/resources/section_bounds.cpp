/*
 * Tests ranges against the section that holds them, then compares the kept ranges with one
 * another. The ledger belongs to the caller; without one, Keep and CheckDisjoint do nothing.
 * CheckDisjoint sees just the ranges kept before it runs, and it reorders the ledger.
 */
#include "core/resources/section_bounds.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/pc/fatal_error.h"

void SectionBounds::Fail(const char* field, const char* problem) const {
    PC_FatalError("Bad data in %s %s: %s %s\n", m_kind, m_name, field, problem);
}

void SectionBounds::CheckStart(const void* p, uint32_t alignment, const char* field) const {
    if (!p) Fail(field, "is missing");
    if (reinterpret_cast<uintptr_t>(p) % alignment != 0) Fail(field, "is misaligned");
}

void SectionBounds::Check(const void* p, uint64_t size, uint32_t alignment, const char* field) const {
    // Goes first so that a null or misaligned pointer is reported as such before its room is
    // measured.
    CheckStart(p, alignment, field);
    if (size > SECTION_BytesFrom(p, m_file)) Fail(field, "lies outside the file's sections");
}

void SectionBounds::Keep(const void* p, uint64_t size, uint32_t element, const char* field) const {
    if (m_ledger) m_ledger->push_back({reinterpret_cast<uintptr_t>(p), size, element, field});
}

void SectionBounds::CheckDisjoint() const {
    if (!m_ledger || m_ledger->empty()) return;
    std::vector<SectionRange>& ranges = *m_ledger;
    // At equal starts the longer range comes first, so an array becomes the cover before its own
    // first record is compared with it.
    std::sort(ranges.begin(), ranges.end(), [](const SectionRange& a, const SectionRange& b) {
        return a.start != b.start ? a.start < b.start : a.size > b.size;
    });
    // The range reaching furthest so far covers whatever starts before its end.
    const SectionRange* cover = &ranges[0];
    for (size_t i = 1; i < ranges.size(); ++i) {
        const SectionRange& range = ranges[i];
        if (range.start < cover->start + cover->size) {
            // With 16-byte records from 0x1000, a 16-byte record at 0x1020 is 32 bytes in and
            // passes; one at 0x1028 is 40 in, leaves remainder 8, and fails unless both carry the
            // same field name.
            const bool sameArray = range.element == cover->element && (range.start - cover->start) % range.element == 0;
            if (!sameArray && strcmp(range.field, cover->field) != 0) {
                char problem[160];
                snprintf(problem, sizeof problem, "overlaps the %s", cover->field);
                Fail(range.field, problem);
            }
        }
        if (range.start + range.size > cover->start + cover->size) cover = &range;
    }
}
