#include "ScourletCore/platform/PrintableText.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "ScourletCore/platform/Text.h"
#include "ScourletCore/platform/internal/Utf8Codec.h"

namespace scourlet {
namespace {

TEST(PrintableTextTest, EscapesWhatATerminalActsOnOrHides) {
    const struct {
        std::string raw;
        std::string shown;
    } cases[] = {
        {"a\nb\r\tc", "a\\nb\\r\\tc"},
        {"\x1B[31m\x1B]0;x\x07", "\\e[31m\\e]0;x\\x07"},
        {std::string("\0\x01\x1F\x7F", 4), "\\x00\\x01\\x1F\\x7F"},
        // Bytes that are no UTF-8: a stray continuation, a cut sequence, an
        // overlong form, an encoded surrogate, a byte that never leads.
        {"\x80 \xE2\x80 \xC0\xAF \xED\xA0\x80 \xF5",
         "\\x80 \\xE2\\x80 \\xC0\\xAF \\xED\\xA0\\x80 \\xF5"},
        {"\u0085\u009B[2J", "\\u{0085}\\u{009B}[2J"},
        {"pay\u00ADpal \u061C\u180E", "pay\\u{00AD}pal \\u{061C}\\u{180E}"},
        {"\u200B\u200C\u200D\u200E\u200F", "\\u{200B}\\u{200C}\\u{200D}\\u{200E}\\u{200F}"},
        {"\u202A\u202E\u2066\u2069", "\\u{202A}\\u{202E}\\u{2066}\\u{2069}"},
        {"\u2028\u2029\u2060\u2065\uFEFF", "\\u{2028}\\u{2029}\\u{2060}\\u{2065}\\u{FEFF}"},
        {"\U000E0001\U000E0041\U000E007F", "\\u{E0001}\\u{E0041}\\u{E007F}"},
        // Format characters that are not default-ignorable, and code points
        // Unicode does not assign (a noncharacter among them).
        {"\uFFF9\uFFFA\uFFFB\u0600\U000110BD", "\\u{FFF9}\\u{FFFA}\\u{FFFB}\\u{0600}\\u{110BD}"},
        {"\u0378\uFDD0\U0010FFFF", "\\u{0378}\\u{FDD0}\\u{10FFFF}"},
        // Their neighbours and everything else visible stay, a backslash too,
        // and private-use characters, which a font may draw.
        {"caf\u00E9 \u00A0\u00AE\u4E2D\u2070\u2027\u202F\U0001F600\uE000",
         "caf\u00E9 \u00A0\u00AE\u4E2D\u2070\u2027\u202F\U0001F600\uE000"},
        {"\u115E\u1161\u3163\u3165\uFE10\uFF9F\uFFA1\u17B3\u17B6\u180A\u0350",
         "\u115E\u1161\u3163\u3165\uFE10\uFF9F\uFFA1\u17B3\u17B6\u180A\u0350"},
        {"C:\\x41 \\e", "C:\\x41 \\e"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(printable(c.raw), c.shown) << c.shown;
    }
}

// Unicode's Default_Ignorable_Code_Point (DerivedCoreProperties.txt, Unicode
// 15), reserved code points included: drawn as nothing, so each is escaped.
TEST(PrintableTextTest, EscapesEveryDefaultIgnorableCodePoint) {
    const struct {
        char32_t first;
        char32_t last;
    } ranges[] = {
        {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x061C, 0x061C},   {0x115F, 0x1160},
        {0x17B4, 0x17B5},   {0x180B, 0x180F},   {0x200B, 0x200F},   {0x202A, 0x202E},
        {0x2060, 0x206F},   {0x3164, 0x3164},   {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},
        {0xFFA0, 0xFFA0},   {0xFFF0, 0xFFF8},   {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A},
        {0xE0000, 0xE0FFF},
    };
    std::size_t checked = 0;
    for (const auto& range : ranges) {
        for (char32_t c = range.first; c <= range.last; ++c, ++checked) {
            std::string raw;
            internal::appendUtf8(raw, c);
            char expected[16];
            std::snprintf(expected, sizeof expected, "<\\u{%04X}>", static_cast<unsigned>(c));
            EXPECT_EQ(printable("<" + raw + ">"), expected);
        }
    }
    EXPECT_EQ(checked, 4174u);  // the property's size in Unicode 15
}

// Excerpts end (or begin) between characters, never inside one.
TEST(PrintableTextTest, ExcerptsCutBetweenCharacters) {
    const struct {
        std::string text;
        std::size_t limit;
        std::string head;
        std::string tail;
    } cases[] = {
        {"ab\u65E5", 5, "ab\u65E5", "ab\u65E5"},
        {"ab\u65E5", 4, "ab\u2026", "\u2026b\u65E5"},
        {"\u65E5\u65E5x", 5, "\u65E5\u2026", "\u2026\u65E5x"},
        {"a\xE6\x97\xFF" "b", 3, "a\xE6\x97\u2026", "\u2026\x97\xFF" "b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(messageExcerpt(c.text, c.limit), c.head) << c.text;
        EXPECT_EQ(messageExcerptOfEnd(c.text, c.limit), c.tail) << c.text;
    }
}

TEST(PrintableTextTest, AnyBytesGiveOneLineOfValidUtf8) {
    std::string every;
    for (int byte = 0; byte < 256; ++byte) {
        every.push_back(static_cast<char>(byte));
    }
    every += "\U000E0020\u202E";
    const std::string shown = printable(every);
    EXPECT_TRUE(isValidUTF8(shown));
    for (const char c : shown) {
        const auto byte = static_cast<unsigned char>(c);
        EXPECT_TRUE(byte >= 0x20 && byte != 0x7F) << static_cast<int>(byte);
    }
}

}  // namespace
}  // namespace scourlet
