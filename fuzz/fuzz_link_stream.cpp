// The tool's text on standard input: a line comes out the same, with the
// same links handed to the cleaner and the same lines counted as left whole,
// whatever the input's size and whatever the other lines hold. The input,
// taken whole as the clipboard would take it, is compared with itself
// followed by padding past what the link finder takes at once, by a line the
// finder refuses, or by a line longer than it takes, and preceded by blank
// lines; each of these is cleaned line by line.
#include <istream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "cli/LinkStream.h"

namespace {

using namespace scourlet;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// Past the most the link finder takes as one text.
constexpr std::size_t kPastOneText = 70 * 1024;

struct Streamed {
    std::string out;
    std::vector<std::string> links;
    cli::LeftAsWritten left;
};

Streamed streamed(const std::string& text) {
    Streamed result;
    std::istringstream in(text);
    result.left = cli::streamCleanedLinks(
        in,
        [&](std::string_view url, std::string& out) {
            result.links.emplace_back(url);
            out.append("<").append(url).append(">");
        },
        [&](std::string_view written) {
            result.out.append(written);
            return true;
        });
    return result;
}

std::string repeated(std::string_view line, std::size_t atLeast) {
    std::string text;
    while (text.size() < atLeast) {
        text.append(line);
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    std::string text(fuzz::asText(data, size));
    if (!text.empty() && !text.ends_with('\n')) {
        text.push_back('\n');
    }
    const Streamed alone = streamed(text);
    // A byte-order mark opens the text wherever the text starts.
    const std::size_t opening = text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
    // Long padding lines keep each input quick to stream.
    static const std::string padding = repeated(std::string(8 * 1024, 'p') + "\n", kPastOneText);
    static const std::string longLine = std::string(kPastOneText, 'y') + "\n";
    static const std::string blankLines =
        "\n\t\n" + repeated(std::string(8 * 1024, ' ') + "\n", kPastOneText);
    const struct {
        std::string_view before;
        std::string_view after;
    } surroundings[] = {
        {"", padding},
        {"", "\x01\n"},
        {"", longLine},
        {blankLines, ""},
    };
    // `inner` with `before` after its byte-order mark and `after` at its end.
    auto around = [opening](std::string_view inner, std::string_view before,
                            std::string_view after) {
        std::string whole(inner.substr(0, opening));
        whole.append(before).append(inner.substr(opening)).append(after);
        return whole;
    };
    for (const auto& s : surroundings) {
        const Streamed got = streamed(around(text, s.before, s.after));
        FUZZ_CHECK(got.out == around(alone.out, s.before, s.after));
        FUZZ_CHECK(got.links == alone.links);
        FUZZ_CHECK(got.left.unreadableLinks == alone.left.unreadableLinks);
        FUZZ_CHECK(got.left.linesWithInvisibleCharacters ==
                   alone.left.linesWithInvisibleCharacters);
        FUZZ_CHECK(got.left.linesWithControlCharacters == alone.left.linesWithControlCharacters);
    }
    return 0;
}
