/*
 * Exercises Utf8String, which tracks characters and bytes separately: CharCount leaves out the
 * terminating zero, while ByteCount includes it. Most cases therefore check the text and both
 * counts after an edit. Offsets and lengths passed to Erase, AppendChars and ByteLengthOfChars are
 * in characters, and requests past the end stop there. The later tests convert to and from UTF-16
 * and feed in broken sequences.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/util/utf8_string.h"

namespace {

std::string Bytes(const Utf8String& s) {
    // The terminating zero is part of the result, so the expected strings below add '\0'.
    // Comparing it this way also proves the text is still terminated.
    return std::string(s.CStr(), s.ByteCount());
}

// "a", "é", "€", "😀": one character of each length.
const char* const kMixed = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";

TEST(Utf8String, Construction) {
    Utf8String empty;
    EXPECT_EQ(empty.CharCount(), 0u);
    // The one byte is the terminating zero, so even an empty string has a capacity of 1.
    EXPECT_EQ(empty.ByteCount(), 1u);
    EXPECT_EQ(empty.Capacity(), 1u);
    EXPECT_STREQ(empty.CStr(), "");

    struct Case {
        const char* text;
        uint32_t chars;
    };
    const Case cases[] = {{"", 0}, {"plain", 5}, {kMixed, 4}};
    for (const Case& c : cases) {
        Utf8String s(c.text);
        EXPECT_EQ(s.CharCount(), c.chars) << c.text;
        EXPECT_EQ(s.ByteCount(), strlen(c.text) + 1) << c.text;
        EXPECT_EQ(s.Capacity(), s.ByteCount()) << c.text;
        EXPECT_STREQ(s.CStr(), c.text);
    }
}

TEST(Utf8String, AppendCharEncodesByValue) {
    struct Case {
        uint32_t codePoint;
        std::string bytes;
    };
    // The code points sit at the edges of the encoded lengths: 0x7FF is the last to take two
    // bytes, 0xFFFF the last to take three and 0x10FFFF the last of all.
    const Case cases[] = {
        {0x41, "A"},
        {0x7FF, "\xDF\xBF"},
        {0x20AC, "\xE2\x82\xAC"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x1F600, "\xF0\x9F\x98\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
        {0x110000, "\xEF\xBF\xBD"},  // beyond Unicode: the replacement character
        {0xFFFFFFFF, "\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        Utf8String s("x");
        s.AppendChar(c.codePoint);
        EXPECT_EQ(Bytes(s), "x" + c.bytes + '\0') << std::hex << c.codePoint;
        EXPECT_EQ(s.CharCount(), 2u);
        EXPECT_EQ(s.Capacity(), s.ByteCount());
    }
}

TEST(Utf8String, ByteLengthOfChars) {
    const Utf8String s(kMixed);
    struct Case {
        uint32_t n;
        uint32_t bytes;
    };
    // The lengths add up as 1, 1 + 2 = 3, 3 + 3 = 6 and 6 + 4 = 10. Asking for more than four
    // characters stays at 10, in front of the terminating zero.
    const Case cases[] = {{0, 0}, {1, 1}, {2, 3}, {3, 6}, {4, 10}, {5, 10}, {100, 10}};
    for (const Case& c : cases) {
        const char* cursor = nullptr;
        EXPECT_EQ(s.ByteLengthOfChars(&cursor, c.n), c.bytes) << c.n;
        // The cursor is an output: it starts null and ends just behind the characters counted.
        EXPECT_EQ(cursor, s.CStr() + c.bytes) << c.n;
    }
}

TEST(Utf8String, Erase) {
    struct Case {
        uint32_t first, count;
        const char* expected;
        uint32_t chars;
    };
    // Positions count characters, not bytes: {1, 2} removes five bytes, the two of "é" and the
    // three of "€".
    const Case cases[] = {
        {0, 1, "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 3},
        {1, 2, "a\xF0\x9F\x98\x80", 2},
        {3, 1, "a\xC3\xA9\xE2\x82\xAC", 3},
        {0, 4, "", 0},
        {2, 0, kMixed, 4},
        // Characters beyond the end are not there to remove.
        {2, 10, "a\xC3\xA9", 2},
        {4, 1, kMixed, 4},
        {9, 1, kMixed, 4},
    };
    for (const Case& c : cases) {
        Utf8String s(kMixed);
        s.Erase(c.first, c.count);
        EXPECT_EQ(Bytes(s), std::string(c.expected) + '\0') << c.first << "," << c.count;
        EXPECT_EQ(s.CharCount(), c.chars) << c.first << "," << c.count;
    }
}

TEST(Utf8String, AppendChars) {
    const Utf8String source(kMixed);
    struct Case {
        uint32_t n;
        const char* expected;
        uint32_t chars;
    };
    const Case cases[] = {
        {0, "z", 1},
        {2, "za\xC3\xA9", 3},
        {4,
         "z"
         "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
         5},
        {9,
         "z"
         "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
         5},
    };
    for (const Case& c : cases) {
        Utf8String s("z");
        s.AppendChars(source, c.n);
        EXPECT_EQ(Bytes(s), std::string(c.expected) + '\0') << c.n;
        EXPECT_EQ(s.CharCount(), c.chars) << c.n;
        EXPECT_EQ(s.Capacity(), s.ByteCount()) << c.n;
    }
    // From itself: the source's bytes move while the text grows.
    Utf8String self(kMixed);
    // The first three characters are 6 bytes long. They must be found again if growing moves the
    // block, because source and target are one object.
    self.AppendChars(self, 3);
    EXPECT_EQ(Bytes(self), std::string(kMixed) + "a\xC3\xA9\xE2\x82\xAC" + '\0');
    EXPECT_EQ(self.CharCount(), 7u);
}

TEST(Utf8String, AppendFormat) {
    struct Case {
        const char* start;
        int32_t reserveExtra;  // free bytes before the append
        int32_t maxBytes;
        const char* argument;
        int32_t result;
        const char* text;
        uint32_t byteCount;
        uint32_t chars;
    };
    // The room is counted in two ways. A full "n=" has capacity 3 and grows by 4 to 7, so "1234"
    // fits beside the zero already counted. With room already there, maxBytes has to hold the zero
    // as well: "123" is added, but "1234" leaves the text as it was while the result is still 4.
    const Case cases[] = {
        // Grows by maxBytes first, then keeps only what was written.
        {"n=", 0, 16, "42", 2, "n=42", 5, 4},
        {"", 0, 16, "\xE2\x82\xAC", 3, "\xE2\x82\xAC", 4, 1},
        // Did not fit after growing: the grown text keeps maxBytes bytes.
        {"n=", 0, 4, "12345678", -1, "n=1234", 7, 6},
        {"n=", 0, 4, "1234", 4, "n=1234", 7, 6},
        // Did not fit into room it already had: the old text stays.
        {"n=", 8, 4, "12345678", -1, "n=", 3, 2},
        {"n=", 8, 4, "1234", 4, "n=", 3, 2},
        {"n=", 8, 4, "123", 3, "n=123", 6, 5},
        // Nothing at all below one byte.
        {"n=", 0, 0, "42", 0, "n=", 3, 2},
        {"n=", 0, -5, "42", 0, "n=", 3, 2},
    };
    for (const Case& c : cases) {
        Utf8String s(c.start);
        // Appending and then erasing leaves free room behind the text, since Erase keeps the
        // capacity. With 8 extra characters "n=" ends up with 11 bytes of capacity. The start
        // texts used with extra room are plain ASCII, so strlen gives the character position too.
        for (int32_t i = 0; i < c.reserveExtra; ++i) s.AppendChar('#');
        s.Erase(uint32_t(strlen(c.start)), uint32_t(c.reserveExtra));
        const uint32_t capacityBefore = s.Capacity();
        EXPECT_EQ(s.AppendFormat(c.maxBytes, "%s", c.argument), c.result) << c.argument << " " << c.maxBytes;
        EXPECT_STREQ(s.CStr(), c.text) << c.argument << " " << c.maxBytes;
        EXPECT_EQ(s.ByteCount(), c.byteCount) << c.argument << " " << c.maxBytes;
        EXPECT_EQ(s.CharCount(), c.chars) << c.argument << " " << c.maxBytes;
        // Rows with spare room must not grow the block.
        if (c.reserveExtra) {
            EXPECT_EQ(s.Capacity(), capacityBefore);
        }
    }
}

TEST(Utf8String, AssignAndCopy) {
    Utf8String target("old text");
    const Utf8String source(kMixed);
    target.Assign(source);
    EXPECT_EQ(Bytes(target), Bytes(source));
    EXPECT_EQ(target.CharCount(), 4u);
    EXPECT_EQ(target.Capacity(), target.ByteCount());
    // Assigning a string to itself must leave the text whole.
    target.Assign(target);
    EXPECT_EQ(Bytes(target), Bytes(source));
    Utf8String copy(source);
    EXPECT_EQ(Bytes(copy), Bytes(source));
    // The copy has its own block, so changing one string cannot change the other.
    EXPECT_NE(copy.CStr(), source.CStr());
}

TEST(Utf8String, Concat) {
    const Utf8String a("ab\xC3\xA9");
    const Utf8String b("\xF0\x9F\x98\x80!");
    Utf8String out("x");
    // The old "x" is replaced, not added to.
    UTF8_Concat(&out, a, b);
    EXPECT_EQ(Bytes(out), std::string("ab\xC3\xA9\xF0\x9F\x98\x80!") + '\0');
    EXPECT_EQ(out.CharCount(), 5u);
    // The output may be one of the sources.
    Utf8String s("12");
    // Output and both sources are one object here, so the sources have to be read before the
    // output is overwritten.
    UTF8_Concat(&s, s, s);
    EXPECT_EQ(Bytes(s), std::string("1212") + '\0');
    EXPECT_EQ(s.CharCount(), 4u);
    Utf8String empty;
    UTF8_Concat(&empty, empty, empty);
    EXPECT_EQ(empty.ByteCount(), 1u);
}

TEST(Utf8String, WideRoundTrip) {
    struct Case {
        std::u16string wide;
        const char* utf8;
        uint32_t chars;
        std::u16string back;  // ToWide of the result
    };
    const Case cases[] = {
        {u"", "", 0, u""},
        {u"plain", "plain", 5, u"plain"},
        {u"a\u00E9\u20AC\U0001F600", kMixed, 4, u"a\u00E9\u20AC\U0001F600"},
        {u"\U0010FFFF\U00010000", "\xF4\x8F\xBF\xBF\xF0\x90\x80\x80", 2, u"\U0010FFFF\U00010000"},
        {std::u16string{0xDC00, u'b'},
         "\xEF\xBF\xBD"
         "b",
         2, u"\uFFFDb"},
    };
    for (const Case& c : cases) {
        const Utf8String s(c.wide.c_str());
        EXPECT_EQ(Bytes(s), std::string(c.utf8) + '\0');
        EXPECT_EQ(s.CharCount(), c.chars);
        EXPECT_EQ(s.Capacity(), s.ByteCount());
        char16_t wide[16];
        // The result counts UTF-16 units and the zero: kMixed gives 3 single units, a pair for the
        // last character and the zero, 6 in all.
        EXPECT_EQ(s.ToWide(wide, 16), int32_t(c.back.size() + 1));
        EXPECT_EQ(std::u16string(wide), c.back);
    }
}

TEST(Utf8String, ToWideTooSmallIsTerminatedAndReportsZero) {
    const Utf8String s(kMixed);  // 5 UTF-16 units and the zero
    char16_t wide[8];
    EXPECT_EQ(s.ToWide(wide, 6), 6);
    // The filler shows how far the next call writes.
    for (char16_t& unit : wide) unit = u'#';
    // After three units only two places are left, and the pair needs both with none for the zero.
    // The text therefore ends before the pair, and 0 reports that it was cut.
    EXPECT_EQ(s.ToWide(wide, 5), 0);
    EXPECT_EQ(std::u16string(wide), u"a\u00E9\u20AC");  // the pair is not split
    EXPECT_EQ(wide[5], u'#');
    EXPECT_EQ(s.ToWide(wide, 0), 0);
}

TEST(Utf8String, CutSequencesNeverReadPastTheText) {
    // Lead bytes that promise more bytes than the text holds.
    struct Case {
        const char* text;
        uint32_t chars;
    };
    // A cut sequence counts as one character: "ab" and the two bytes left of a three-byte sequence
    // make 3.
    const Case cases[] = {{"\xF0", 1}, {"ab\xE2\x82", 3}, {"\xC3", 1}};
    for (const Case& c : cases) {
        Utf8String s(c.text);
        EXPECT_TRUE(s.CountChars());
        EXPECT_EQ(s.CharCount(), c.chars) << c.text;
        // A null cursor is allowed when only the length is wanted.
        EXPECT_EQ(s.ByteLengthOfChars(nullptr, 10), strlen(c.text));
        Utf8String appended("<");
        appended.AppendChars(s, 10);
        // The two extra bytes are the "<" and the terminating zero.
        EXPECT_EQ(appended.ByteCount(), strlen(c.text) + 2);
        s.Erase(0, 10);
        EXPECT_EQ(Bytes(s), std::string(1, '\0'));
        EXPECT_EQ(s.CharCount(), 0u);
    }
    // A continuation byte with no lead byte is an error, unlike a cut sequence at the end.
    // Counting fails there, and the count stays at the two characters before it.
    Utf8String bad("ab\x80z");
    EXPECT_FALSE(bad.CountChars());
    EXPECT_EQ(bad.CharCount(), 2u);
}

}  // namespace
