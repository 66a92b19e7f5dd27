/*
 * Builds the two decoding errors for a string that should name an enum's raw value, passing each
 * to throwDecoding.
 */
#include "ScourletCore/platform/RawValueEnum.h"

#include "ScourletCore/platform/PrintableText.h"

namespace scourlet::internal {

void throwNotRawValueString(std::string_view context, std::string_view name) {
    std::string what = "expected a string naming the ";
    what.append(name);
    throwDecoding(context, what);
}

void throwUnknownRawValue(std::string_view context, std::string_view name, std::string_view raw) {
    std::string what = "unknown ";
    // messageExcerpt shortens the unknown value, ending it in "…" past 200 bytes.
    what.append(name).append(" \"").append(messageExcerpt(raw)).append("\"");
    throwDecoding(context, what);
}

}  // namespace scourlet::internal
