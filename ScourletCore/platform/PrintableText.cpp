/*
 * Makes outside text fit to show in a message and cuts long values down, reading UTF-8 one scalar
 * at a time through the shared codec. printable() escapes invalid bytes and ASCII controls itself,
 * and asks isHiddenInMessage() about every other scalar; that function reads utf8proc's category
 * and ignorable flag. The excerpt functions step by whole characters from either end, so no
 * sequence is split.
 */
#include "ScourletCore/platform/PrintableText.h"

#include <utf8proc.h>

#include "ScourletCore/platform/internal/Utf8Codec.h"

namespace scourlet {

bool isHiddenInMessage(char32_t c) {
    const utf8proc_property_t* property = utf8proc_get_property(static_cast<utf8proc_int32_t>(c));
    switch (property->category) {
        case UTF8PROC_CATEGORY_CC:
        case UTF8PROC_CATEGORY_CF:
        case UTF8PROC_CATEGORY_ZL:
        case UTF8PROC_CATEGORY_ZP:
        case UTF8PROC_CATEGORY_CN:
            return true;
        default:
            // Default_Ignorable_Code_Point: the fillers, joiners and selectors
            // that are drawn as nothing although their category says otherwise.
            return property->ignorable != 0;
    }
}

std::string printable(std::string_view input) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string shown;
    shown.reserve(input.size());
    for (std::size_t i = 0; i < input.size();) {
        const internal::DecodedScalar decoded = internal::decodeUtf8At(input, i);
        const char32_t c = decoded.scalar;
        // Only input[i] is escaped before i advances by the decoder's size; controls below 0x20
        // and DEL are one byte each.
        if (c == internal::kInvalidScalar || c < 0x20 || c == 0x7F) {
            const auto byte = static_cast<unsigned char>(input[i]);
            switch (byte) {
                case '\n':
                    shown.append("\\n");
                    break;
                case '\r':
                    shown.append("\\r");
                    break;
                case '\t':
                    shown.append("\\t");
                    break;
                case 0x1B:
                    shown.append("\\e");
                    break;
                default:
                    // Byte 0x9C gives \x9C: high nibble 9, low nibble C.
                    shown.append("\\x").push_back(kHex[byte >> 4]);
                    shown.push_back(kHex[byte & 0xF]);
            }
        } else if (isHiddenInMessage(c)) {
            shown.append("\\u{");
            // Starting at 12 gives at least four digits; shift grows while more than one digit
            // lies above it, so U+E0041 stops at 16 and prints E0041.
            int shift = 12;
            while ((c >> shift) > 0xF) {
                shift += 4;
            }
            for (; shift >= 0; shift -= 4) {
                shown.push_back(kHex[(c >> shift) & 0xF]);
            }
            shown.push_back('}');
        } else {
            shown.append(input.substr(i, decoded.size));
        }
        i += decoded.size;
    }
    return shown;
}

namespace {
constexpr std::string_view kEllipsis = "\u2026";
}  // namespace

std::string messageExcerpt(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) {
        return std::string(text);
    }
    std::size_t end = 0;
    while (end < text.size()) {
        // With limit 4 and "ab€" (1+1+3 bytes), end stops at 2, giving "ab…"; the ellipsis's three
        // bytes come on top of limit.
        const std::size_t next = end + internal::decodeUtf8At(text, end).size;
        if (next > limit) {
            break;
        }
        end = next;
    }
    return std::string(text.substr(0, end)).append(kEllipsis);
}

std::string messageExcerptOfEnd(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) {
        return std::string(text);
    }
    std::size_t start = text.size();
    while (start > 0) {
        // With the same text from the end, start moves 5, 2, 1 and stops there, since five bytes
        // exceed 4, giving "…b€".
        const std::size_t previous = start - internal::decodeUtf8Before(text, start).size;
        if (text.size() - previous > limit) {
            break;
        }
        start = previous;
    }
    return std::string(kEllipsis).append(text.substr(start));
}

}  // namespace scourlet
