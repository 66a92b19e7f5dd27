// Outside text in a message: every program writes a name, a path, an option
// or a link it repeats through printable(), so that text from anywhere can
// neither drive the terminal (an escape sequence, a line break) nor hide or
// reorder what the message says (a zero-width or bidirectional control), and
// the message stays valid UTF-8. The same characters decide which copied
// texts the link finder refuses to search.
//
//   std::cerr << "scourlet: unknown option " << printable(argument) << "\n";
//   // "--\x1B]0;x" -> "--\e]0;x", "a\u202Eb" -> "a\u{202E}b"
//   if (isZeroWidthOrBidiControl(scalar)) refuse();
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace scourlet {

// The zero-width characters U+200B to U+200F and the bidirectional controls
// U+202A to U+202E and U+2066 to U+2069: a text holding one may read otherwise
// than it is, so the link finder leaves it alone. All of them are encoded in
// UTF-8 as E2 80 xx or E2 81 xx.
constexpr bool isZeroWidthOrBidiControl(char32_t c) {
    return (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

// True for the characters a message shows as an escape besides the controls
// below U+0020 and DEL, as Unicode's tables (utf8proc's) class them: the C1
// controls U+0080 to U+009F, the format characters (the soft hyphen, the
// zero-width and bidirectional controls, the byte-order mark, the tag
// characters, U+FFF9 to U+FFFB and the like), every default-ignorable code
// point (variation selectors, Hangul fillers, U+034F, U+180B to U+180F, ...),
// the line and paragraph separators U+2028 and U+2029, and the code points
// those tables do not assign (the reserved default-ignorable ones among them,
// and whatever a later Unicode may make of them). Each is either unseen or
// acted on by a terminal, or may be.
bool isHiddenInMessage(char32_t c);

// `input` as a message may show it. Line feed, carriage return and tab are
// written \n, \r and \t, ESC \e, the other controls below U+0020, DEL and
// every byte that is not part of well-formed UTF-8 \x01 to \xFF; the
// characters of isHiddenInMessage() \u{202E}, \u{E0041} and the like (at
// least four hex digits, upper case). Everything else, a backslash included,
// stays as it is, so a name without such characters reads unchanged. Never
// fails; the result is valid UTF-8.
std::string printable(std::string_view input);

// The most of one value (a name, a pattern, a piece of a file's text) that a
// message repeats, in bytes, so that a message stays one readable line
// whatever a file holds.
inline constexpr std::size_t kMessageValueBytes = 200;

// `text` when it has at most `limit` bytes; otherwise as many of its first
// characters as fit in `limit` bytes, then "…". No UTF-8 character is cut in
// two (a byte that is not part of one counts as a character). The result is
// outside text still: it goes through printable() as the whole would.
std::string messageExcerpt(std::string_view text, std::size_t limit = kMessageValueBytes);
// The same from the end: "…", then as many of its last characters as fit, for
// a text whose end says where something went wrong (a parser's last read).
std::string messageExcerptOfEnd(std::string_view text, std::size_t limit = kMessageValueBytes);

}  // namespace scourlet
