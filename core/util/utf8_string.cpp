/*
 * Keeps a zero-terminated UTF-8 text together with a cached character count. The byte array counts
 * the terminator, so it is never empty and the text ends at Count() - 1, which the scans rely on.
 * Edits given in characters first walk the text through StepChars to find byte offsets. Each
 * change of the bytes must be followed by an update of m_charCount, by adding, subtracting,
 * copying or recounting.
 */
#include "core/util/utf8_string.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/util/utf8.h"

namespace {

constexpr uint32_t kMaxCodePoint = 0x10FFFF;
constexpr uint32_t kReplacementChar = 0xFFFD;

}  // namespace

Utf8String::Utf8String() : m_charCount(0) {
    m_bytes.Resize(1, 0);
}

Utf8String::Utf8String(const char* text) : m_charCount(0) {
    const uint32_t bytes = uint32_t(strlen(text)) + 1;
    m_bytes.Reserve(bytes);
    memcpy(Text(), text, bytes);
    m_bytes.SetCount(bytes);
    CountChars();
}

Utf8String::Utf8String(const char16_t* text) : m_charCount(0) {
    // The first pass only measures, terminator included; the second fills a block of that size.
    const uint32_t bytes = UTF8_FromUtf16(nullptr, 0, text);
    m_bytes.Reserve(bytes);
    UTF8_FromUtf16(Text(), bytes, text);
    m_bytes.SetCount(bytes);
    CountChars();
}

Utf8String::Utf8String(const Utf8String& other) : m_charCount(0) {
    Assign(other);
}

Utf8String& Utf8String::operator=(const Utf8String& other) {
    Assign(other);
    return *this;
}

int32_t Utf8String::ToWide(char16_t* buffer, int32_t capacity) const {
    // A negative capacity would turn into a huge unsigned one.
    if (capacity < 0) capacity = 0;
    const uint32_t needed = UTF8_ToUtf16(buffer, uint32_t(capacity), CStr());
    // Even an empty text needs 1 unit, so 0 can only mean that the text did not fit.
    return needed <= uint32_t(capacity) ? int32_t(needed) : 0;
}

// Returns the bytes taken by up to n characters from byte offset from, which must be the start of
// a character. It stops at the end of the text, and steppedChars tells how many characters were
// really passed.
uint32_t Utf8String::StepChars(uint32_t from, uint32_t n, uint32_t* steppedChars) const {
    const uint8_t* bytes = m_bytes.Data();
    const uint32_t textEnd = m_bytes.Count() - 1;
    uint32_t at = from;
    uint32_t chars = 0;
    while (chars < n && at < textEnd && bytes[at] != 0) {
        int length;
        if (!UTF8_GetSequenceLength(&length, bytes[at])) length = 1;
        // A sequence that promises more bytes than are left is held at the terminator: with
        // textEnd 4, a three-byte lead at 3 moves to 4, not 6.
        at = at + uint32_t(length) < textEnd ? at + uint32_t(length) : textEnd;
        ++chars;
    }
    if (steppedChars) *steppedChars = chars;
    return at - from;
}

bool Utf8String::CountChars() {
    const uint8_t* bytes = m_bytes.Data();
    const uint32_t textEnd = m_bytes.Count() - 1;
    uint32_t at = 0;
    uint32_t chars = 0;
    bool valid = true;
    while (at < textEnd && bytes[at] != 0) {
        int length;
        if (!UTF8_GetSequenceLength(&length, bytes[at])) {
            valid = false;
            break;
        }
        at = at + uint32_t(length) < textEnd ? at + uint32_t(length) : textEnd;
        ++chars;
    }
    m_charCount = chars;
    return valid;
}

uint32_t Utf8String::ByteLengthOfChars(const char** cursor, uint32_t n) const {
    const uint32_t bytes = StepChars(0, n, nullptr);
    if (cursor) *cursor = CStr() + bytes;
    return bytes;
}

void Utf8String::Erase(uint32_t first, uint32_t count) {
    const uint32_t start = StepChars(0, first, nullptr);
    uint32_t removedChars;
    // Limited to the text that is left, so a count that is too large erases up to the terminator
    // but not the terminator itself.
    const uint32_t removedBytes = StepChars(start, count, &removedChars);
    uint8_t* at = m_bytes.Data() + start;
    m_bytes.EraseRange(at, at + removedBytes);
    m_charCount -= removedChars;
}

void Utf8String::AppendChars(const Utf8String& source, uint32_t n) {
    uint32_t chars;
    // Measured before the resize, so a string appended to itself adds only its old text.
    const uint32_t bytes = source.StepChars(0, n, &chars);
    const uint32_t oldCount = m_bytes.Count();
    m_bytes.Resize(oldCount + bytes, 0);
    // Read the source only now: when it is this string its bytes may have moved.
    memmove(Text() + oldCount - 1, source.CStr(), bytes);
    Text()[oldCount - 1 + bytes] = 0;
    m_charCount += chars;
}

void Utf8String::AppendChar(uint32_t codePoint) {
    if (codePoint > kMaxCodePoint) codePoint = kReplacementChar;
    const int length = codePoint < 0x80 ? 1 : codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4;
    const uint32_t oldCount = m_bytes.Count();
    m_bytes.Resize(oldCount + uint32_t(length), 0);
    // The new character starts on the old terminator: "ab" has a count of 3, so it goes to offset
    // 2.
    UTF8_EncodeChar(Text() + oldCount - 1, codePoint, length);
    Text()[oldCount - 1 + uint32_t(length)] = 0;
    ++m_charCount;
}

int32_t Utf8String::AppendFormat(int32_t maxBytes, const char* format, ...) {
    if (maxBytes < 1) return 0;
    const uint32_t room = uint32_t(maxBytes);
    const uint32_t oldCount = m_bytes.Count();
    if (m_bytes.Capacity() - oldCount < room) m_bytes.Resize(oldCount + room, 0);
    // Either way there are room + 1 bytes from the old terminator on: the text
    // may fill all room bytes and still be followed by a zero.
    va_list args;
    va_start(args, format);
    const int full = vsnprintf(Text() + oldCount - 1, room + 1, format, args);
    va_end(args);
    // vsnprintf returns the length the whole text needs, so more than room means it was cut; that
    // and a formatting error both give -1.
    const int32_t result = full < 0 || uint32_t(full) > room ? -1 : full;
    if (result >= 0 && uint32_t(result) < room)
        m_bytes.SetCount(oldCount + uint32_t(result));
    else
        Text()[m_bytes.Count() - 1] = 0;
    // vsnprintf reports bytes, not characters, so the characters are counted afresh.
    CountChars();
    return result;
}

void Utf8String::Assign(const Utf8String& other) {
    if (&other == this) return;
    m_bytes.Assign(other.m_bytes);
    m_charCount = other.m_charCount;
}

void UTF8_Concat(Utf8String* out, const Utf8String& a, const Utf8String& b) {
    // Built aside first, since out may be one of the sources.
    Utf8String joined;
    // Both byte counts include a terminator and the result keeps one: "ab" and "cd" need 3 + 3 - 1
    // = 5 bytes.
    joined.m_bytes.Reserve(a.ByteCount() + b.ByteCount() - 1);
    memcpy(joined.Text(), a.CStr(), a.ByteCount() - 1);
    // Copied with b's terminator, which ends the joined text.
    memcpy(joined.Text() + a.ByteCount() - 1, b.CStr(), b.ByteCount());
    joined.m_bytes.SetCount(a.ByteCount() + b.ByteCount() - 1);
    joined.m_charCount = a.m_charCount + b.m_charCount;
    out->Assign(joined);
}
