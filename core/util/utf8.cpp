/*
 * Converts between UTF-8, code points and UTF-16 at two levels of strictness. The single-character
 * routines go by the lead byte and take the bytes behind it as they are, while UTF8_ToUtf16 checks
 * each sequence through DecodeStrict. Both whole-text converters go on measuring after the output
 * is full, so a call with capacity 0 gives the size to allocate for a second call.
 */
#include "core/util/utf8.h"

namespace {

constexpr uint32_t kReplacementChar = 0xFFFD;

// 0xC0 and 0xC1 could only start overlong forms of values below 0x80; bytes from 0xF5 up would
// lead past 0x10FFFF or are no lead at all.
bool NeverInUtf8(uint8_t byte) {
    return byte == 0xC0 || byte == 0xC1 || byte >= 0xF5;
}

// One character of well-formed UTF-8. An ill-formed sequence gives U+FFFD
// and consumes its longest well-formed prefix, at least one byte; the
// terminating zero is never consumed as part of a sequence.
uint32_t DecodeStrict(const uint8_t* p, int* consumed) {
    const uint8_t lead = p[0];
    if (lead < 0x80) {
        *consumed = 1;
        return lead;
    }
    int trailing;
    uint32_t codePoint;
    // Range of the first continuation byte; narrower after the leads whose
    // short forms would be overlong, surrogates or beyond 0x10FFFF.
    uint8_t low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        trailing = 1;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        trailing = 2;
        codePoint = lead & 0x0F;
        // 0xE0 with a second byte below 0xA0 would give a value under 0x800, which fits two bytes;
        // 0xED with one above 0x9F would give a surrogate, 0xD800 to 0xDFFF.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trailing = 3;
        codePoint = lead & 0x07;
        // Below 0x90 the value would stay under 0x10000; after 0xF4, anything above 0x8F would
        // pass 0x10FFFF.
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        *consumed = 1;
        return kReplacementChar;
    }
    for (int i = 1; i <= trailing; ++i) {
        // The terminating zero is below low, so a cut sequence ends here before anything behind it
        // is read. E2 82 41 fails at i = 2: two bytes are consumed and 41 is decoded next on its
        // own.
        if (p[i] < low || p[i] > high) {
            *consumed = i;
            return kReplacementChar;
        }
        // For E2 82 AC the value goes from 2 to 0x82 to 0x20AC.
        codePoint = codePoint << 6 | (p[i] & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    *consumed = trailing + 1;
    return codePoint;
}

int EncodedLength(uint32_t codePoint) {
    return codePoint < 0x80 ? 1 : codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4;
}

}  // namespace

bool UTF8_GetSequenceLength(int* length, uint8_t lead) {
    if (lead < 0x80) {
        *length = 1;
    } else if (lead >= 0xC0 && lead <= 0xDF) {
        *length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        *length = 3;
    } else if (lead >= 0xF0 && lead <= 0xF7) {
        *length = 4;
    } else {
        return false;
    }
    return true;
}

void UTF8_DecodeChar(int32_t* out, const char* bytes, int length) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(bytes);
    switch (length) {
        case 1:
            *out = b[0];
            break;
        case 2:
            *out = (b[0] & 0x1F) << 6 | (b[1] & 0x3F);
            break;
        case 3:
            *out = (b[0] & 0x0F) << 12 | (b[1] & 0x3F) << 6 | (b[2] & 0x3F);
            break;
        case 4:
            *out = (b[0] & 0x07) << 18 | (b[1] & 0x3F) << 12 | (b[2] & 0x3F) << 6 | (b[3] & 0x3F);
            break;
        default:
            *out = -1;
            break;
    }
}

void UTF8_EncodeChar(char* out, uint32_t codePoint, int length) {
    uint8_t* b = reinterpret_cast<uint8_t*>(out);
    switch (length) {
        case 1:
            b[0] = uint8_t(codePoint);
            break;
        case 2:
            // U+00E9 becomes C3 A9: 0xC0 | 3, then 0x80 | 0x29.
            b[0] = uint8_t(0xC0 | codePoint >> 6);
            b[1] = uint8_t(0x80 | (codePoint & 0x3F));
            break;
        case 3:
            b[0] = uint8_t(0xE0 | codePoint >> 12);
            b[1] = uint8_t(0x80 | (codePoint >> 6 & 0x3F));
            b[2] = uint8_t(0x80 | (codePoint & 0x3F));
            break;
        default:
            b[0] = uint8_t(0xF0 | codePoint >> 18);
            b[1] = uint8_t(0x80 | (codePoint >> 12 & 0x3F));
            b[2] = uint8_t(0x80 | (codePoint >> 6 & 0x3F));
            b[3] = uint8_t(0x80 | (codePoint & 0x3F));
            break;
    }
}

bool UTF8_IsValid(const char* text, int32_t* count) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
    int32_t characters = 0;
    bool valid = true;
    while (*p) {
        int length;
        if (NeverInUtf8(*p) || !UTF8_GetSequenceLength(&length, *p)) {
            valid = false;
            break;
        }
        // Stopping at the first bad byte also keeps the scan inside the text, since the terminator
        // has its top bit clear.
        for (int i = 1; i < length && valid; ++i) valid = (p[i] & 0x80) != 0 && !NeverInUtf8(p[i]);
        if (!valid) break;
        p += length;
        ++characters;
    }
    // After a failure this is the number of characters before the bad one.
    if (count) *count = characters;
    return valid;
}

int UTF8_NextChar(const char** cursor) {
    int length;
    // The cursor must not stand on the terminating zero: that counts as a one-byte character and
    // would be stepped over.
    if (!UTF8_GetSequenceLength(&length, uint8_t(**cursor))) length = 1;
    *cursor += length;
    return length;
}

int32_t UTF8_DecodeAt(const char* cursor) {
    int length;
    if (!UTF8_GetSequenceLength(&length, uint8_t(*cursor))) return -1;
    int32_t codePoint;
    UTF8_DecodeChar(&codePoint, cursor, length);
    return codePoint;
}

uint32_t UTF8_ToUtf16(char16_t* out, uint32_t capacity, const char* text) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
    uint32_t needed = 0;
    uint32_t written = 0;
    bool fits = capacity > 0;
    while (*p) {
        int consumed;
        const uint32_t codePoint = DecodeStrict(p, &consumed);
        p += consumed;
        const uint32_t units = codePoint >= 0x10000 ? 2 : 1;
        needed += units;
        // One unit is always kept back for the terminating zero.
        fits = fits && written + units < capacity;
        // Once false, fits stays false, so a shorter character cannot slip in behind one that was
        // left out; needed still grows.
        if (!fits) continue;
        if (units == 2) {
            // U+1F600 less 0x10000 is 0xF600: its upper bits 0x3D give 0xD83D, its low ten bits
            // 0x200 give 0xDE00.
            out[written++] = char16_t(0xD800 + ((codePoint - 0x10000) >> 10));
            out[written++] = char16_t(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
        } else {
            out[written++] = char16_t(codePoint);
        }
    }
    if (capacity > 0) out[written] = 0;
    return needed + 1;
}

uint32_t UTF8_FromUtf16(char* out, uint32_t capacity, const char16_t* text) {
    uint32_t needed = 0;
    uint32_t written = 0;
    bool fits = capacity > 0;
    for (const char16_t* p = text; *p;) {
        uint32_t codePoint = *p++;
        // After a high surrogate at the end of the text, *p is the terminating zero; it fails this
        // test and is left to end the loop.
        if (codePoint >= 0xD800 && codePoint <= 0xDBFF && *p >= 0xDC00 && *p <= 0xDFFF) {
            codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (*p++ - 0xDC00);
        } else if (codePoint >= 0xD800 && codePoint <= 0xDFFF) {
            codePoint = kReplacementChar;
        }
        const int length = EncodedLength(codePoint);
        needed += uint32_t(length);
        // Strictly less, to keep a byte for the terminating zero: capacity 4 takes one three-byte
        // character, capacity 3 takes none.
        fits = fits && written + uint32_t(length) < capacity;
        if (!fits) continue;
        UTF8_EncodeChar(out + written, codePoint, length);
        written += uint32_t(length);
    }
    if (capacity > 0) out[written] = 0;
    return needed + 1;
}
