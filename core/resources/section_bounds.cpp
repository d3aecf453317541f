#include "core/resources/section_bounds.h"

#include "platform/pc/fatal_error.h"

void SectionBounds::Fail(const char* field, const char* problem) const {
    PC_FatalError("Bad data in %s %s: %s %s\n", m_kind, m_name, field, problem);
}

void SectionBounds::CheckStart(const void* p, uint32_t alignment, const char* field) const {
    if (!p) Fail(field, "is missing");
    if (reinterpret_cast<uintptr_t>(p) % alignment != 0) Fail(field, "is misaligned");
}

void SectionBounds::Check(const void* p, uint64_t size, uint32_t alignment, const char* field) const {
    CheckStart(p, alignment, field);
    if (size > SECTION_BytesFrom(p, m_file)) Fail(field, "lies outside the file's sections");
}
