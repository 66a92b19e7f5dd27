// Copies text from a stream with every web link in it cleaned and everything
// else byte for byte, holding at most a few hundred kilobytes whatever the
// input's size.
//
// A text of at most 64 KiB the link finder takes is cleaned as one block, as
// the clipboard would clean it; any other text line by line. No link spans a
// line break, and each line is searched knowing whether anything but white
// space came before it in the text (after which a link without query or
// fragment that ends in "." is no link), so a line comes out as the clipboard
// would clean it within the whole text, whatever the input's size and
// whatever the other lines hold. A line longer than the finder takes is
// cleaned in pieces cut just before a link stopper (white space, "<", ">",
// quotes). No link spans a stopper, and each piece is searched knowing what
// came before it (prose, and the runs of "_" still open on its line), so
// cleaning the pieces gives what cleaning the whole line at once would. A run
// without any stopper longer than a piece passes as it is, up to the next
// stopper: any link in it would run to its end, and cutting one would change
// what it says.
// A line or piece the finder refuses (a control, zero-width or bidirectional
// control character) is kept as it is, and counted when it holds a web link.
// A UTF-8 byte-order mark at the very start is written back as it came, and
// the text is taken to start after it.
//
//   streamCleanedLinks(std::cin,
//       [&](std::string_view url, std::string& out) { out += clean(url); },
//       [&](std::string_view text) { return write(text); });
#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

namespace scourlet::cli {

// Appends to `out` what replaces the link `url`; called once per link, in text order.
using CleanLink = std::function<void(std::string_view url, std::string& out)>;
// Takes the next stretch of the output; false when the output failed, which
// ends the copy.
using WriteText = std::function<bool(std::string_view text)>;

// What a copy left as written, links and all.
struct LeftAsWritten {
    // Candidates that could not be read as links (a raw non-ASCII character,
    // no host).
    std::size_t unreadableLinks = 0;
    // Lines holding a web link that the finder refused whole for a
    // zero-width character or bidirectional control (U+200B to U+200F,
    // U+202A to U+202E, U+2066 to U+2069) in them.
    std::size_t linesWithInvisibleCharacters = 0;
    // The same for lines refused for a control character alone (below
    // U+0020 other than tab, line feed and carriage return, or DEL).
    std::size_t linesWithControlCharacters = 0;
};

// A long line counts once, however many of its pieces were refused.
LeftAsWritten streamCleanedLinks(std::istream& in, const CleanLink& clean, const WriteText& write);

}  // namespace scourlet::cli
