#include "ScourletCore/platform/PrintableText.h"

#include "ScourletCore/platform/internal/Utf8Codec.h"

namespace scourlet {

bool isHiddenInMessage(char32_t c) {
    return (c >= 0x80 && c <= 0x9F) || c == 0x00AD || c == 0x061C || c == 0x180E ||
           isZeroWidthOrBidiControl(c) || c == 0x2028 || c == 0x2029 ||
           (c >= 0x2060 && c <= 0x2065) || c == 0xFEFF || (c >= 0xE0000 && c <= 0xE007F);
}

std::string printable(std::string_view input) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string shown;
    shown.reserve(input.size());
    for (std::size_t i = 0; i < input.size();) {
        const internal::DecodedScalar decoded = internal::decodeUtf8At(input, i);
        const char32_t c = decoded.scalar;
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
                    shown.append("\\x").push_back(kHex[byte >> 4]);
                    shown.push_back(kHex[byte & 0xF]);
            }
        } else if (isHiddenInMessage(c)) {
            shown.append("\\u{");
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

}  // namespace scourlet
