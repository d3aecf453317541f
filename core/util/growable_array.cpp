/*
 * The self-check comes first because Free would destroy a source that is this array.
 */
#include "core/util/growable_array.h"

void ByteArray::Assign(const ByteArray& other) {
    if (&other == this) return;
    Free();
    if (other.m_count == 0) return;
    Reserve(other.m_count);
    memcpy(Data(), other.Data(), other.m_count);
    m_count = other.m_count;
}
