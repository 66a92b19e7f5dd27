#include "safari-extension/NativeMessagingChannel.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "ScourletCore/platform/Diagnostics.h"
#include "safari-extension/internal/SigpipeSuppression.h"

namespace scourlet::nativehost {
namespace {

// The code unit of the escape "\uXXXX" at `at` of `text`; nothing when none
// starts there.
std::optional<unsigned> escapedUnitAt(std::string_view text, std::size_t at) {
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') {
        return std::nullopt;
    }
    unsigned unit = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
        const char c = text[i];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) {
            return std::nullopt;
        }
        unit = unit * 16 + static_cast<unsigned>(digit);
    }
    return unit;
}

// Reads the string that opens with the quote at `open` in `text`, writing
// each escaped surrogate that is not half of a pair ("\ud800") as "\uFFFD",
// which is as long; sets `lone` when it wrote one. Returns the offset of the
// closing quote, or text.size() when there is none.
std::size_t readString(std::string& text, std::size_t open, bool& lone) {
    std::size_t i = open + 1;
    while (i < text.size() && text[i] != '"') {
        if (text[i] != '\\') {
            ++i;
            continue;
        }
        const std::optional<unsigned> unit = escapedUnitAt(text, i);
        if (!unit) {
            i += 2;  // "\"", "\\\\" and the like; a broken escape is the parser's to refuse
            continue;
        }
        if (*unit >= 0xD800 && *unit <= 0xDBFF) {
            const std::optional<unsigned> next = escapedUnitAt(text, i + 6);
            if (next && *next >= 0xDC00 && *next <= 0xDFFF) {
                i += 12;
                continue;
            }
        }
        if (*unit >= 0xD800 && *unit <= 0xDFFF) {
            text.replace(i + 2, 4, "FFFD");
            lone = true;
        }
        i += 6;
    }
    return std::min(i, text.size());
}

// One member of a message's top-level object, as it stands in the text.
struct MemberText {
    std::string_view key;  // with its quotes
    std::string_view value;
    bool keyReadable = true;
    bool valueReadable = true;
};

// What one pass over a message's text finds, without parsing it. Right for
// any JSON text; for any other the parser refuses the text anyway.
struct MessageLayout {
    // The text, each lone surrogate escape in it written "\uFFFD".
    std::string text;
    bool isObject = false;
    // The top-level object's members, in order, as views into `text`.
    std::vector<MemberText> members;
    bool allReadable = true;
};

// A value nested deeper than `maxNesting` (the top-level object counting as
// one level) or holding a lone surrogate is unreadable; so is a key holding
// a lone surrogate.
MessageLayout layOut(std::string_view body, int maxNesting) {
    MessageLayout layout;
    layout.text.assign(body);
    std::string& text = layout.text;
    const std::size_t first = text.find_first_not_of(" \t\n\r");
    layout.isObject = first != std::string::npos && text[first] == '{';

    int depth = 0;
    // Between a member's ":" and the "," or "}" that ends its value.
    bool inValue = false;
    std::size_t valueStart = 0;
    int deepest = 0;
    bool valueLone = false;
    auto endValue = [&](std::size_t end) {
        MemberText& member = layout.members.back();
        member.value = std::string_view(text).substr(valueStart, end - valueStart);
        member.valueReadable = !valueLone && deepest <= maxNesting;
        layout.allReadable = layout.allReadable && member.valueReadable;
        inValue = false;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool inTopObject = layout.isObject && depth == 1;
        if (c == '"') {
            const std::size_t open = i;
            bool lone = false;
            i = readString(text, open, lone);
            if (inTopObject && !inValue) {
                const std::size_t end = std::min(i + 1, text.size());
                layout.members.push_back(
                    MemberText{std::string_view(text).substr(open, end - open), {}, !lone, true});
                layout.allReadable = layout.allReadable && !lone;
            } else {
                valueLone = valueLone || lone;
            }
        } else if (c == '{' || c == '[') {
            deepest = std::max(deepest, ++depth);
        } else if (c == '}' || c == ']') {
            if (inTopObject && inValue) {
                endValue(i);
            }
            --depth;
        } else if (inTopObject && c == ':' && !inValue && !layout.members.empty()) {
            inValue = true;
            valueStart = i + 1;
            deepest = depth;
            valueLone = false;
        } else if (inTopObject && c == ',' && inValue) {
            endValue(i);
        }
    }
    return layout;
}

std::string frame(std::string_view body) {
    const auto length = static_cast<std::uint32_t>(body.size());
    std::string bytes(sizeof length, '\0');
    std::memcpy(bytes.data(), &length, sizeof length);
    bytes.append(body);
    return bytes;
}

}  // namespace

std::optional<Json> NativeMessagingChannel::decodeMessage(std::string_view body) {
    const MessageLayout layout = layOut(body, kMaxNesting);
    // Checked without building anything, so deep nesting costs no recursion.
    if (!Json::accept(layout.text)) {
        return std::nullopt;
    }
    if (!layout.isObject) {
        return Json::object();
    }
    // Otherwise the same members, an unreadable value as null and an
    // unreadable key left out: a text of valid pieces, shallow enough to parse.
    std::string readable;
    if (!layout.allReadable) {
        readable = "{";
        for (const MemberText& member : layout.members) {
            if (member.keyReadable) {
                readable.append(readable.size() > 1 ? "," : "")
                    .append(member.key)
                    .append(":")
                    .append(member.valueReadable ? member.value : std::string_view("null"));
            }
        }
        readable.append("}");
    }
    auto parsed = parseJson(layout.allReadable ? layout.text : readable);
    if (!parsed) {
        return std::nullopt;
    }
    return std::move(*parsed);
}

std::string NativeMessagingChannel::encodeReply(const Json& reply) {
    const std::string body = dumpJson(reply);
    if (body.size() > kMaxReplyBytes) {
        return frame(dumpJson(Json{{"error", std::string(kReplyTooLarge)}}));
    }
    return frame(body);
}

NativeMessagingChannel::ReadOutcome NativeMessagingChannel::readExactly(char* buffer,
                                                                        std::size_t size,
                                                                        bool atMessageStart) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = read(inputFd_, buffer + done, size - done);
        if (got > 0) {
            done += static_cast<std::size_t>(got);
        } else if (got == 0) {
            if (atMessageStart && done == 0) {
                return ReadOutcome::endOfInput;
            }
            printDiagnostic("Warning: The browser closed the connection inside a message");
            return ReadOutcome::failed;
        } else if (errno != EINTR) {
            printDiagnostic(std::string("Warning: Could not read a message: ") +
                            std::strerror(errno));
            return ReadOutcome::failed;
        }
    }
    return ReadOutcome::complete;
}

bool NativeMessagingChannel::discard(std::uint32_t size) {
    char chunk[16 * 1024];
    while (size > 0) {
        const std::size_t part = std::min<std::size_t>(size, sizeof chunk);
        if (readExactly(chunk, part, false) != ReadOutcome::complete) {
            return false;
        }
        size -= static_cast<std::uint32_t>(part);
    }
    return true;
}

bool NativeMessagingChannel::writeAll(std::string_view bytes) {
    internal::SigpipeSuppression noSigpipe;
    while (!bytes.empty()) {
        const ssize_t written = write(outputFd_, bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
        } else if (written < 0 && errno != EINTR) {
            printDiagnostic(std::string("Warning: Could not write a reply: ") +
                            std::strerror(errno));
            return false;
        }
    }
    return true;
}

int NativeMessagingChannel::serve(const Handler& handler) {
    std::vector<char> body;
    for (;;) {
        std::uint32_t length = 0;
        char header[sizeof length];
        switch (readExactly(header, sizeof header, true)) {
            case ReadOutcome::endOfInput:
                return 0;
            case ReadOutcome::failed:
                return 1;
            case ReadOutcome::complete:
                break;
        }
        std::memcpy(&length, header, sizeof length);

        std::string reply;
        if (length > kMaxMessageBytes) {
            if (!discard(length)) {
                return 1;
            }
            reply = encodeReply(Json{{"error", std::string(kMessageTooLarge)}});
        } else {
            body.resize(length);
            if (readExactly(body.data(), length, false) != ReadOutcome::complete) {
                return 1;
            }
            const std::optional<Json> message =
                decodeMessage(std::string_view(body.data(), length));
            reply = encodeReply(message ? handler(*message)
                                        : Json{{"error", std::string(kMessageNotJson)}});
        }
        if (!writeAll(reply)) {
            return 1;
        }
    }
}

}  // namespace scourlet::nativehost
