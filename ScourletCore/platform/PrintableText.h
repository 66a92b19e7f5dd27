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
// below U+0020 and DEL: the C1 controls U+0080 to U+009F, the soft hyphen
// U+00AD, U+061C, U+180E, the zero-width and bidirectional controls above,
// the line and paragraph separators U+2028 and U+2029, U+2060 to U+2065, the
// byte-order mark U+FEFF and the tag characters U+E0000 to U+E007F. Each is
// either unseen or acted on by a terminal.
bool isHiddenInMessage(char32_t c);

// `input` as a message may show it. Line feed, carriage return and tab are
// written \n, \r and \t, ESC \e, the other controls below U+0020, DEL and
// every byte that is not part of well-formed UTF-8 \x01 to \xFF; the
// characters of isHiddenInMessage() \u{202E}, \u{E0041} and the like (at
// least four hex digits, upper case). Everything else, a backslash included,
// stays as it is, so a name without such characters reads unchanged. Never
// fails; the result is valid UTF-8.
std::string printable(std::string_view input);

}  // namespace scourlet
