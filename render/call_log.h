#pragma once
#include <cstdint>

// What the recording renderer was handed since it was last cleared, in call
// order, so tests compare what was drawn. Entries past the capacity are
// dropped. Zero-initialised, so a log in static storage needs no
// constructor at start-up.
template <class T, int32_t Capacity>
class CallLog {
public:
    // The next entry to fill; null when the log is full.
    T* Add() { return m_count < Capacity ? &m_entries[m_count++] : nullptr; }
    int32_t Count() const { return m_count; }
    // Null outside the entries logged.
    const T* At(int32_t index) const { return index >= 0 && index < m_count ? &m_entries[index] : nullptr; }
    void Clear() { m_count = 0; }

private:
    T m_entries[Capacity]{};
    int32_t m_count = 0;
};
