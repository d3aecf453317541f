#pragma once
#include <cstdint>

// UTF-8 is the program's text encoding; UTF-16 appears only where text meets
// outside interfaces. The character routines below trust their input: run
// UTF8_IsValid over text from data first.

// Length of the sequence a lead byte starts: 4 for 0xF0-0xF7, 3 for
// 0xE0-0xEF, 2 for 0xC0-0xDF, 1 below 0x80. False, length not written, for
// 0x80-0xBF and 0xF8-0xFF.
bool UTF8_GetSequenceLength(int* length, uint8_t lead);

// Code point of a sequence of the given length (1 to 4); -1 for any other
// length. Continuation bytes are not checked.
void UTF8_DecodeChar(int32_t* out, const char* bytes, int length);

// Writes the length bytes of a code point; lengths other than 1 to 3 write
// the 4-byte form.
void UTF8_EncodeChar(char* out, uint32_t codePoint, int length);

// Structural check of zero-terminated text: false when a byte is one that
// never occurs in UTF-8 (0xC0, 0xC1, 0xF5-0xFF), a lead byte has no valid
// length, or a continuation byte has its top bit clear (which includes a
// sequence cut short by the terminator). It does not look for overlong
// three- and four-byte forms or encoded surrogates. count (may be null)
// receives the characters seen.
bool UTF8_IsValid(const char* text, int32_t* count);

// Advances the cursor over one character and returns its byte length; a byte
// that cannot start a sequence counts as a character of one byte.
int UTF8_NextChar(const char** cursor);

// Code point of the character at the cursor; -1 at a byte that cannot start
// a sequence.
int32_t UTF8_DecodeAt(const char* cursor);

// Converts zero-terminated UTF-8 to zero-terminated UTF-16. Ill-formed input
// (overlong forms, encoded surrogates, values above 0x10FFFF, cut sequences,
// stray bytes) becomes U+FFFD, one per maximal ill-formed run. Writes at most
// capacity units including the terminating zero, cutting only between
// characters; returns the units the whole text needs including its zero.
// out may be null when capacity is 0.
uint32_t UTF8_ToUtf16(char16_t* out, uint32_t capacity, const char* text);

// Converts zero-terminated UTF-16 to zero-terminated UTF-8; an unpaired
// surrogate becomes U+FFFD. Capacity and result count bytes as above.
uint32_t UTF8_FromUtf16(char* out, uint32_t capacity, const char16_t* text);
