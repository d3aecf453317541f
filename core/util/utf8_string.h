#pragma once
#include <cstdint>

#include "core/util/growable_array.h"

// Growable UTF-8 text: the character count, then the bytes with their
// terminating zero (so the byte count is at least 1). Every growth reserves
// exactly the bytes needed. Walks over the text step by lead bytes and never
// past the terminator, even where a sequence is cut short.
class Utf8String {
public:
    // Empty text: no characters, one zero byte.
    Utf8String();
    explicit Utf8String(const char* text);
    // From UTF-16; unpaired surrogates become U+FFFD.
    explicit Utf8String(const char16_t* text);
    Utf8String(const Utf8String& other);
    Utf8String& operator=(const Utf8String& other);
    ~Utf8String() = default;

    const char* CStr() const { return reinterpret_cast<const char*>(m_bytes.Data()); }
    uint32_t CharCount() const { return m_charCount; }
    // Bytes including the terminating zero.
    uint32_t ByteCount() const { return m_bytes.Count(); }
    uint32_t Capacity() const { return m_bytes.Capacity(); }

    // Converts to zero-terminated UTF-16 in at most capacity units; returns
    // the units written including the zero, or 0 when the text did not fit
    // (the buffer then holds as many whole characters as fit, terminated).
    int32_t ToWide(char16_t* buffer, int32_t capacity) const;

    // Recounts the characters by lead bytes; false at the first byte that
    // cannot start a sequence (the count then stops there).
    bool CountChars();
    // Byte length of the first n characters (fewer when the text is shorter);
    // cursor (may be null) receives the address after them.
    uint32_t ByteLengthOfChars(const char** cursor, uint32_t n) const;

    // Removes count characters from character index first; characters past
    // the end are not there to remove.
    void Erase(uint32_t first, uint32_t count);
    // Appends the first n characters of source (which may be this string).
    void AppendChars(const Utf8String& source, uint32_t n);
    // Code points above 0x10FFFF append U+FFFD.
    void AppendChar(uint32_t codePoint);
    // printf-style append of at most maxBytes bytes. When fewer than maxBytes
    // bytes are free the text first grows by maxBytes zero bytes. The result
    // is the formatted length, maxBytes when it exactly filled the room, or -1
    // when it was longer; in the last two cases a grown text keeps what was
    // written and an ungrown one keeps its old text. maxBytes below 1 appends
    // nothing and gives 0.
    int32_t AppendFormat(int32_t maxBytes, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // Copies the bytes and the character count; nothing when other is this.
    void Assign(const Utf8String& other);

private:
    friend void UTF8_Concat(Utf8String* out, const Utf8String& a, const Utf8String& b);

    char* Text() { return reinterpret_cast<char*>(m_bytes.Data()); }
    // Steps over up to n characters from byte offset `from`; returns the bytes
    // stepped and stores the characters stepped.
    uint32_t StepChars(uint32_t from, uint32_t n, uint32_t* steppedChars) const;

    uint32_t m_charCount;
    ByteArray m_bytes;
};
static_assert(sizeof(Utf8String) == 16);

// out = a's text followed by b's; out may be a or b.
void UTF8_Concat(Utf8String* out, const Utf8String& a, const Utf8String& b);
