/*
 * Checks UTF-8 length lookup, encoding, decoding, validation and stepping, and the conversion to
 * and from UTF-16, with tables of edge cases. The first tests take single characters, the later
 * ones whole strings. ToUtf16 and FromUtf16 wrap the converters' two-call use: a null buffer of
 * capacity 0 returns the size needed, the zero included, and a second call fills a buffer of that
 * size. The checks are non-fatal, so a failing row is reported and the loop goes on to the next.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/util/utf8.h"

namespace {

TEST(Utf8, SequenceLengthByLeadByte) {
    struct Case {
        uint8_t lead;
        bool valid;
        int length;
    };
    // The rows sit on the edges of each lead-byte range. Only the high bits decide here: 0xC0
    // gives 2 and 0xF7 gives 4, though neither byte occurs in well-formed UTF-8.
    const Case cases[] = {
        {0x00, true, 1}, {0x41, true, 1},  {0x7F, true, 1},  {0x80, false, 0}, {0xBF, false, 0},
        {0xC0, true, 2}, {0xDF, true, 2},  {0xE0, true, 3},  {0xEF, true, 3},  {0xF0, true, 4},
        {0xF7, true, 4}, {0xF8, false, 0}, {0xFF, false, 0},
    };
    for (const Case& c : cases) {
        // No row expects -7, so finding it afterwards shows that a refused lead byte leaves the
        // output untouched.
        int length = -7;
        EXPECT_EQ(UTF8_GetSequenceLength(&length, c.lead), c.valid) << int(c.lead);
        EXPECT_EQ(length, c.valid ? c.length : -7) << int(c.lead);
    }
}

TEST(Utf8, EncodeDecodeRoundTrip) {
    struct Case {
        uint32_t codePoint;
        const char* bytes;
    };
    // The first and last code points of each encoded length, with two everyday ones: 0x7FF still
    // fits two bytes, 0x800 needs three. Zero cannot be a row, because strlen would give it length
    // 0.
    const Case cases[] = {
        {0x41, "A"},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0x20AC, "\xE2\x82\xAC"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x1F600, "\xF0\x9F\x98\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const Case& c : cases) {
        const int length = int(strlen(c.bytes));
        // Four bytes at most plus a zero: the encoder is handed only a length, so the cleared
        // array supplies the terminator that EXPECT_STREQ needs.
        char encoded[5] = {};
        UTF8_EncodeChar(encoded, c.codePoint, length);
        EXPECT_STREQ(encoded, c.bytes) << std::hex << c.codePoint;
        int32_t decoded = 0;
        UTF8_DecodeChar(&decoded, c.bytes, length);
        EXPECT_EQ(uint32_t(decoded), c.codePoint);
        EXPECT_EQ(UTF8_DecodeAt(c.bytes), int32_t(c.codePoint));
    }
    int32_t decoded = 0;
    // The caller's length decides, not the lead byte: "A" is a good character, yet a length of 5
    // has to give -1.
    UTF8_DecodeChar(&decoded, "A", 5);
    EXPECT_EQ(decoded, -1);
    UTF8_DecodeChar(&decoded, "A", 0);
    EXPECT_EQ(decoded, -1);
}

TEST(Utf8, Validity) {
    struct Case {
        const char* text;
        bool valid;
        int32_t count;  // characters before the verdict
    };
    // The literal "a\xE2\x82\xAC" "b..." is split because b is a hex digit and would otherwise be
    // read as part of the escape before it.
    const Case cases[] = {
        {"", true, 0},
        {"abc", true, 3},
        {"a\xE2\x82\xAC"
         "b\xF0\x9F\x98\x80",
         true, 4},
        {"\xC2\x80\xDF\xBF", true, 2},
        // Bytes that never occur, as lead or continuation bytes.
        {"\xC0\x80", false, 0},  // the two-byte overlong forms
        {"\xC1\xBF", false, 0},
        {"a\xE2\xC0\x80", false, 1},
        {"\xF5\x80\x80\x80", false, 0},
        {"\xF4\x8F\xBF\xFF", false, 0},
        // Lead bytes without a length.
        {"ab\x80", false, 2},
        {"\xBF", false, 0},
        {"\xF8\x88\x80\x80\x80", false, 0},
        // Continuation bytes with the top bit clear, the terminator included.
        {"\xE2\x82", false, 0},
        {"x\xF0\x9F\x98", false, 1},
        {"\xC3", false, 0},
        {"\xE2\x41\x42", false, 0},
        // The check is structural: longer overlong forms and encoded surrogates
        // pass it, and the UTF-16 conversion replaces them.
        {"\xE0\x80\x80", true, 1},
        {"\xED\xA0\x80", true, 1},
    };
    for (const Case& c : cases) {
        // Starting from -1 shows that the count is written even when it is 0, as for the empty
        // string or a bad first byte.
        int32_t count = -1;
        EXPECT_EQ(UTF8_IsValid(c.text, &count), c.valid) << testing::PrintToString(c.text);
        EXPECT_EQ(count, c.count) << testing::PrintToString(c.text);
        EXPECT_EQ(UTF8_IsValid(c.text, nullptr), c.valid);
    }
}

TEST(Utf8, NextCharSteps) {
    const char* text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\x80z";
    const char* cursor = text;
    // The stray 0x80 after the four-byte character counts as one step, so a walk over bad text
    // still moves forward and reaches z.
    for (int expected : {1, 2, 3, 4, 1, 1}) EXPECT_EQ(UTF8_NextChar(&cursor), expected);
    EXPECT_EQ(cursor, text + strlen(text));
    EXPECT_EQ(UTF8_DecodeAt("\x80"), -1);
}

std::u16string ToUtf16(const char* text) {
    const uint32_t needed = UTF8_ToUtf16(nullptr, 0, text);
    // Filled with '?' so that a terminator the converter failed to write shows up in the check of
    // the last unit, which is dropped before the comparison.
    std::u16string out(needed, u'?');
    EXPECT_EQ(UTF8_ToUtf16(out.data(), needed, text), needed);
    EXPECT_EQ(out.back(), 0);
    out.pop_back();
    return out;
}

std::string FromUtf16(const char16_t* text) {
    const uint32_t needed = UTF8_FromUtf16(nullptr, 0, text);
    std::string out(needed, '?');
    EXPECT_EQ(UTF8_FromUtf16(out.data(), needed, text), needed);
    EXPECT_EQ(out.back(), 0);
    out.pop_back();
    return out;
}

TEST(Utf8, Utf16RoundTrip) {
    struct Case {
        const char* utf8;
        std::u16string utf16;
    };
    // U+FFFF and U+E000 lie outside the surrogate range and stay single units. U+10000 and
    // U+10FFFF are the first and last characters that need a pair.
    const Case cases[] = {
        {"", u""},
        {"stone", u"stone"},
        {"caf\xC3\xA9 \xE2\x82\xAC", u"caf\u00E9 \u20AC"},
        {"\xEF\xBF\xBF\xEE\x80\x80", u"\uFFFF\uE000"},
        {"\xF0\x90\x80\x80", u"\U00010000"},
        {"a\xF0\x9F\x98\x80z", u"a\U0001F600z"},
        {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToUtf16(c.utf8), c.utf16) << c.utf8;
        EXPECT_EQ(FromUtf16(c.utf16.c_str()), c.utf8) << c.utf8;
    }
}

TEST(Utf8, IllFormedUtf8BecomesReplacement) {
    struct Case {
        const char* utf8;
        std::u16string utf16;
    };
    // A sequence that starts well and is cut short gives one U+FFFD for all its bytes, as E2 82
    // does. Where the second byte can't follow the lead, each byte gives its own: E0 80 AF becomes
    // three.
    const Case cases[] = {
        {"\xC0\xAF", u"\uFFFD\uFFFD"},            // overlong two-byte form
        {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},  // overlong three-byte form
        {"\xF0\x80\x80\xAF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // encoded high surrogate
        {"\xED\xBF\xBF", u"\uFFFD\uFFFD\uFFFD"},            // encoded low surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above 0x10FFFF
        {"a\xE2\x82", u"a\uFFFD"},                          // cut by the terminator
        {"\xE2\x82z", u"\uFFFDz"},                          // cut by a plain character
        {"\xF0\x9F\x98", u"\uFFFD"},
        {"\x80\xBF", u"\uFFFD\uFFFD"},  // stray continuation bytes
        {"\xFF", u"\uFFFD"},
    };
    for (const Case& c : cases) EXPECT_EQ(ToUtf16(c.utf8), c.utf16) << testing::PrintToString(c.utf8);
}

TEST(Utf8, UnpairedSurrogatesBecomeReplacement) {
    struct Case {
        std::u16string utf16;
        const char* utf8;
    };
    // Braces make each string from a list of units, so {0xD800} is one unit. In the last row the
    // first 0xD83D stands alone and the second pairs with 0xDE00.
    const Case cases[] = {
        {std::u16string{0xD800}, "\xEF\xBF\xBD"},
        {std::u16string{0xDC00, u'a'},
         "\xEF\xBF\xBD"
         "a"},
        {std::u16string{0xD83D, u'a'},
         "\xEF\xBF\xBD"
         "a"},
        {std::u16string{0xD83D, 0xD83D, 0xDE00}, "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) EXPECT_EQ(FromUtf16(c.utf16.c_str()), c.utf8);
}

TEST(Utf8, ConversionCutsBetweenCharacters) {
    // "a€😀": 1 + 1 + 2 UTF-16 units and 1 + 3 + 4 bytes, then the zero.
    const char* utf8 = "a\xE2\x82\xAC\xF0\x9F\x98\x80";
    const char16_t* utf16 = u"a\u20AC\U0001F600";
    struct Case {
        uint32_t capacity;
        uint32_t kept;  // units or bytes before the zero
    };
    // The capacity includes the zero. With 4 there is room for three units: a and the euro sign
    // take two, and the pair doesn't fit in the one left, so 2 are kept.
    const Case wideCases[] = {{1, 0}, {2, 1}, {3, 2}, {4, 2}, {5, 4}, {9, 4}};
    for (const Case& c : wideCases) {
        char16_t buffer[10];
        for (char16_t& unit : buffer) unit = u'#';
        // The full size, 1 + 1 + 2 and the zero, is returned however little fits, so a caller can
        // detect a cut by comparing it with the capacity.
        EXPECT_EQ(UTF8_ToUtf16(buffer, c.capacity, utf8), 5u);
        EXPECT_EQ(std::u16string(buffer), std::u16string(utf16, c.kept)) << c.capacity;
        // The unit just past the capacity must keep its '#'. The buffer holds 10 so that this
        // index exists even for capacity 9.
        EXPECT_EQ(buffer[c.capacity], u'#') << c.capacity;
    }
    // Capacity 4 leaves three bytes: after a only two remain, too few for the three-byte euro
    // sign, so 1 is kept.
    const Case narrowCases[] = {{1, 0}, {2, 1}, {4, 1}, {5, 4}, {8, 4}, {9, 8}};
    for (const Case& c : narrowCases) {
        char buffer[12];
        memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(UTF8_FromUtf16(buffer, c.capacity, utf16), 9u);
        EXPECT_EQ(std::string(buffer), std::string(utf8, c.kept)) << c.capacity;
        EXPECT_EQ(buffer[c.capacity], '#') << c.capacity;
    }
}

}  // namespace
