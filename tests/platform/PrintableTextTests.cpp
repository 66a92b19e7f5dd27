#include "ScourletCore/platform/PrintableText.h"

#include <gtest/gtest.h>

#include <string>

#include "ScourletCore/platform/Text.h"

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
        // Their neighbours and everything else visible stay, a backslash too.
        {"caf\u00E9 \u00A0\u00AE\u4E2D\u2070\u2027\u202F\U0001F600\U000E0080",
         "caf\u00E9 \u00A0\u00AE\u4E2D\u2070\u2027\u202F\U0001F600\U000E0080"},
        {"C:\\x41 \\e", "C:\\x41 \\e"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(printable(c.raw), c.shown) << c.shown;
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
