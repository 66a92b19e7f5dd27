/*
 * Checks and canonicalizes settings values and converts a whole store between its in-memory map
 * and file text. normalize() decides what may be stored and folds integers and byte strings into
 * one form. The encoder walks values recursively into indented text, turning dates, data and
 * marker-shaped objects into marker objects. The decoder parses text, undoes those markers and
 * passes every scalar back through normalize(). defaultsDateSeconds() is the one test that tells a
 * date from data, on both the storing and the writing side, and strictlyEqual() lets a store
 * decide whether a write changed anything.
 */
#include "ScourletCore/platform/internal/DefaultsValueCoding.h"

#include "ScourletCore/platform/Text.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include <sodium.h>

namespace scourlet::internal {

namespace {

// The one key of a marker object. On reading, an object counts as a marker only when this is its
// sole member, so {"$data": "x", "a": 1} stays an ordinary object.
constexpr std::string_view kDataMarker = "$data";
constexpr std::string_view kDateMarker = "$date";
constexpr std::string_view kDictMarker = "$dict";

// The subtype that marks a byte string as a date; any other is data.
constexpr std::uint64_t kDateSubtype = 0xD7;

// Settings never nest deeply; the limit keeps a hostile file from exhausting
// the stack in the recursive walks below.
constexpr int kMaxDepth = 64;

// Keys are unique already (they come from a std::map or from another object),
// so they are appended without ordered_map's linear search for duplicates.
void appendMember(Json& object, const std::string& key, Json value) {
    // The qualified name reaches the underlying vector's emplace_back, so members stay in arrival
    // order and no lookup runs; a caller must not pass a key twice.
    object.get_ref<Json::object_t&>().Json::object_t::Container::emplace_back(key,
                                                                              std::move(value));
}

// Decides which stored objects the encoder wraps in "$dict": without the wrapper a user object
// {"$date": 5} would read back as a date.
bool isMarkerObject(const Json& value) {
    if (!value.is_object() || value.size() != 1) {
        return false;
    }
    const std::string& key = value.begin().key();
    return key == kDataMarker || key == kDateMarker || key == kDictMarker;
}

// Standard base64 with padding, as sodium_base64_VARIANT_ORIGINAL writes it.
// Written here because sodium's encoder runs in constant time, which settings
// do not need and which made it the slowest part of every write.
void appendBase64(std::string& out, const Json::binary_t& bytes) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Four output characters per started group of three bytes: 4 bytes need (4 + 2) / 3 * 4 = 8
    // characters.
    const std::size_t start = out.size();
    out.resize(start + (bytes.size() + 2) / 3 * 4);
    char* o = out.data() + start;
    const std::uint8_t* in = bytes.data();
    std::size_t left = bytes.size();
    // Each full group of three bytes forms 24 bits, cut into four 6-bit indices, high bits first.
    for (; left >= 3; left -= 3, in += 3) {
        const std::uint32_t group =
            (std::uint32_t{in[0]} << 16) | (std::uint32_t{in[1]} << 8) | in[2];
        *o++ = kAlphabet[group >> 18];
        *o++ = kAlphabet[(group >> 12) & 0x3F];
        *o++ = kAlphabet[(group >> 6) & 0x3F];
        *o++ = kAlphabet[group & 0x3F];
    }
    // One leftover byte gives two characters and "=="; two give three characters and "=". For the
    // single byte 0x4D the group is 0x4D0000, indices 19 and 16, so "TQ==".
    if (left > 0) {
        const std::uint32_t group =
            (std::uint32_t{in[0]} << 16) | (left == 2 ? std::uint32_t{in[1]} << 8 : 0);
        *o++ = kAlphabet[group >> 18];
        *o++ = kAlphabet[(group >> 12) & 0x3F];
        *o++ = left == 2 ? kAlphabet[(group >> 6) & 0x3F] : '=';
        *o++ = '=';
    }
}

bool fromBase64(const std::string& text, std::vector<std::uint8_t>& out) {
    out.clear();
    // Empty text is empty data, without calling sodium.
    if (text.empty()) {
        return true;
    }
    // Room for any input: each four characters decode to at most three bytes, and the extra three
    // cover a final partial group.
    out.resize(text.size() / 4 * 3 + 3);
    std::size_t decodedLength = 0;
    const char* end = nullptr;
    // With no characters to ignore, white space is refused; checking `end` refuses text that
    // decoding stopped short of, such as characters after valid base64.
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &decodedLength,
                          &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size()) {
        return false;
    }
    // Shrinks the buffer to what was really decoded, padding removed.
    out.resize(decodedLength);
    return true;
}

bool normalize(Json& value, int depth) {
    // Depth counts from 0 at the top value; members and elements sit one level deeper.
    if (depth > kMaxDepth) {
        return false;
    }
    switch (value.type()) {
        case Json::value_t::null:
            // Null removes a key, so it is allowed only as the whole value, never inside an array
            // or object.
            return depth == 0;
        case Json::value_t::boolean:
        case Json::value_t::number_integer:
            return true;
        // nlohmann keeps parsed non-negative integers, and values built from unsigned types, as
        // unsigned; making them signed gives 5 one kind whichever way it arrived, which
        // strictlyEqual() depends on. 2^63 is refused.
        case Json::value_t::number_unsigned: {
            const auto unsignedValue = value.get<std::uint64_t>();
            if (unsignedValue >
                static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                return false;
            }
            value = static_cast<std::int64_t>(unsignedValue);
            return true;
        }
        case Json::value_t::number_float:
            return std::isfinite(value.get<double>());
        case Json::value_t::string:
            return isValidUTF8(value.get_ref<const std::string&>());
        case Json::value_t::binary:
            // Only a well-formed date keeps its subtype; any other byte string drops it, so data
            // compares equal whatever subtype it came with.
            if (!defaultsDateSeconds(value)) {
                value.get_binary().clear_subtype();
            }
            return true;
        case Json::value_t::array:
            for (Json& element : value) {
                if (!normalize(element, depth + 1)) {
                    return false;
                }
            }
            return true;
        case Json::value_t::object:
            for (auto& [key, member] : value.items()) {
                if (!isValidUTF8(key) || !normalize(member, depth + 1)) {
                    return false;
                }
            }
            return true;
        case Json::value_t::discarded:
            break;
    }
    return false;
}

// The file is written as text directly, laid out exactly as nlohmann's dump(2)
// lays out the document of marker objects it stands for: members and elements
// on lines of their own, two more spaces per level. Data, the bulk of a typical
// store, then goes out as base64 in one piece instead of through the JSON
// string escaper byte by byte. Scalars, strings and keys are still written by
// nlohmann (strictly: text that is not UTF-8 throws).
constexpr int kIndentStep = 2;

void appendIndent(std::string& out, int depth) {
    out.append(static_cast<std::size_t>(depth * kIndentStep), ' ');
}

void appendKey(std::string& out, std::string_view key, int depth) {
    appendIndent(out, depth);
    // The strict handler makes dump throw on a key that is not UTF-8; encodeDefaultsFile catches
    // it.
    out.append(Json(key).dump(-1, ' ', false, Json::error_handler_t::strict));
    out.append(": ");
}

// Declared ahead because arrays and objects recurse through appendMembers back into it.
void appendEncoded(std::string& out, const Json& value, int depth);

// An object of one member whose value `appendValue` writes.
template <class AppendValue>
void appendOneMemberObject(std::string& out, std::string_view key, int depth,
                           AppendValue appendValue) {
    // The marker key goes one level deeper than the braces, as the object's only member.
    out.append("{\n");
    appendKey(out, key, depth + 1);
    appendValue();
    out.push_back('\n');
    appendIndent(out, depth);
    out.push_back('}');
}

void appendMembers(std::string& out, const Json& object, int depth) {
    // An empty object is "{}" on one line, as dump(2) writes it.
    if (object.empty()) {
        out.append("{}");
        return;
    }
    out.append("{\n");
    bool first = true;
    // Members go out in the object's own order, each at depth + 1, separated by ",\n" with no
    // trailing comma.
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!first) {
            out.append(",\n");
        }
        first = false;
        appendKey(out, it.key(), depth + 1);
        appendEncoded(out, it.value(), depth + 1);
    }
    out.push_back('\n');
    appendIndent(out, depth);
    out.push_back('}');
}

// The caller has already written any indent or key before the value; only inner lines and the
// closing bracket are indented here, at `depth`.
void appendEncoded(std::string& out, const Json& value, int depth) {
    switch (value.type()) {
        case Json::value_t::binary:
            // Dates are byte strings too, so the date test must come before the data case.
            if (const auto seconds = defaultsDateSeconds(value)) {
                appendOneMemberObject(out, kDateMarker, depth, [&] {
                    out.append(Json(*seconds).dump(-1, ' ', false, Json::error_handler_t::strict));
                });
                return;
            }
            appendOneMemberObject(out, kDataMarker, depth, [&] {
                out.push_back('"');  // the base64 alphabet needs no escapes
                appendBase64(out, value.get_binary());
                out.push_back('"');
            });
            return;
        case Json::value_t::array:
            if (value.empty()) {
                out.append("[]");
                return;
            }
            out.append("[\n");
            for (std::size_t i = 0; i < value.size(); ++i) {
                if (i > 0) {
                    out.append(",\n");
                }
                appendIndent(out, depth + 1);
                appendEncoded(out, value[i], depth + 1);
            }
            out.push_back('\n');
            appendIndent(out, depth);
            out.push_back(']');
            return;
        case Json::value_t::object:
            // A stored object that looks like a marker is nested one level deeper inside "$dict":
            // {"$date": 5} goes out as {"$dict": {"$date": 5}}.
            if (isMarkerObject(value)) {
                appendOneMemberObject(out, kDictMarker, depth,
                                      [&] { appendMembers(out, value, depth + 1); });
            } else {
                appendMembers(out, value, depth);
            }
            return;
        default:
            // Booleans, numbers and strings go through nlohmann; the strict handler throws on a
            // string that is not UTF-8.
            out.append(value.dump(-1, ' ', false, Json::error_handler_t::strict));
            return;
    }
}

bool decodeValue(const Json& in, Json& out, int depth, std::string& why);

// Keys are appended in file order through appendMember, taken from the one parsed object.
bool decodeMembers(const Json& in, Json& out, int depth, std::string& why) {
    out = Json::object();
    for (const auto& [key, member] : in.items()) {
        Json decoded;
        if (!decodeValue(member, decoded, depth + 1, why)) {
            return false;
        }
        appendMember(out, key, std::move(decoded));
    }
    return true;
}

bool decodeValue(const Json& in, Json& out, int depth, std::string& why) {
    // Stops before recursion can go past kMaxDepth, whatever the file holds.
    if (depth > kMaxDepth) {
        why = "values nest too deeply";
        return false;
    }
    switch (in.type()) {
        case Json::value_t::object:
            // A one-member "$data" object must hold a string of padded standard base64; anything
            // else fails the whole file.
            if (in.size() == 1 && in.begin().key() == kDataMarker) {
                const Json& text = in.begin().value();
                std::vector<std::uint8_t> bytes;
                if (!text.is_string() || !fromBase64(text.get_ref<const std::string&>(), bytes)) {
                    why = "malformed \"$data\" value";
                    return false;
                }
                out = Json::binary(std::move(bytes));
                return true;
            }
            if (in.size() == 1 && in.begin().key() == kDateMarker) {
                const Json& seconds = in.begin().value();
                // Any JSON number counts as seconds, integers included; as a double it must be
                // finite.
                if (!seconds.is_number() || !std::isfinite(seconds.get<double>())) {
                    why = "malformed \"$date\" value";
                    return false;
                }
                out = makeDefaultsDate(seconds.get<double>());
                return true;
            }
            if (in.size() == 1 && in.begin().key() == kDictMarker) {
                if (!in.begin().value().is_object()) {
                    why = "malformed \"$dict\" value";
                    return false;
                }
                // The content of "$dict" is read as an ordinary object, so its marker-like key
                // stays a plain member; depth also counts the wrapper's level.
                return decodeMembers(in.begin().value(), out, depth + 1, why);
            }
            // Any other object is decoded member by member at the same depth, since decodeMembers
            // adds the member level itself.
            return decodeMembers(in, out, depth, why);
        case Json::value_t::array:
            out = Json::array();
            out.get_ref<Json::array_t&>().reserve(in.size());
            for (const Json& element : in) {
                Json decoded;
                if (!decodeValue(element, decoded, depth + 1, why)) {
                    return false;
                }
                out.push_back(std::move(decoded));
            }
            return true;
        default:
            out = in;
            // Scalars are checked by normalize() one level down, which refuses null at any depth;
            // an unsigned integer above INT64_MAX, such as 18446744073709551615, fails here.
            if (out.is_null() || out.is_binary() || !normalize(out, depth + 1)) {
                why = "unsupported value";
                return false;
            }
            return true;
    }
}

}  // namespace

Json makeDefaultsDate(double secondsSince1970) {
    // The double's eight bytes are copied in the machine's own byte order; kDateSubtype marks them
    // as a date.
    std::vector<std::uint8_t> bytes(sizeof(double));
    std::memcpy(bytes.data(), &secondsSince1970, sizeof(double));
    return Json::binary(std::move(bytes), kDateSubtype);
}

std::optional<double> defaultsDateSeconds(const Json& value) {
    if (!value.is_binary()) {
        return std::nullopt;
    }
    const Json::binary_t& bytes = value.get_binary();
    // A date needs the subtype and exactly the size of a double; any other byte string is data.
    if (!bytes.has_subtype() || bytes.subtype() != kDateSubtype || bytes.size() != sizeof(double)) {
        return std::nullopt;
    }
    double seconds = 0;
    std::memcpy(&seconds, bytes.data(), sizeof(double));
    // A non-finite double is not a date, so normalize() strips such a value's subtype and keeps it
    // as data.
    if (!std::isfinite(seconds)) {
        return std::nullopt;
    }
    return seconds;
}

bool normalizeDefaultsValue(Json& value) {
    // Depth 0, so a null here is accepted and means removal.
    return normalize(value, 0);
}

bool strictlyEqual(const Json& a, const Json& b) {
    // Different kinds never match: 1 (integer) and 1.0 (double) differ.
    if (a.type() != b.type()) {
        return false;
    }
    switch (a.type()) {
        case Json::value_t::number_float: {
            const double x = a.get<double>();
            const double y = b.get<double>();
            // == alone makes 0.0 equal -0.0; comparing the sign bit keeps them apart. NaN never
            // gets here, being refused when stored.
            return x == y && std::signbit(x) == std::signbit(y);
        }
        case Json::value_t::array: {
            if (a.size() != b.size()) {
                return false;
            }
            for (std::size_t i = 0; i < a.size(); ++i) {
                if (!strictlyEqual(a[i], b[i])) {
                    return false;
                }
            }
            return true;
        }
        case Json::value_t::object: {
            if (a.size() != b.size()) {
                return false;
            }
            // Members are compared pairwise in their stored order, so equal members in another
            // order count as different.
            for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y) {
                if (x.key() != y.key() || !strictlyEqual(x.value(), y.value())) {
                    return false;
                }
            }
            return true;
        }
        default:
            // Booleans, integers, strings and byte strings use nlohmann's equality, which for byte
            // strings also compares the subtype, so a date and data with the same bytes differ.
            return a == b;
    }
}

Result<std::string, Error> encodeDefaultsFile(const DefaultsMap& values) {
    // Sums the data bytes so the text is reserved once: base64 takes 4/3 of them, plus about 64
    // characters per key. 3000 bytes of data under 10 keys reserve 4000 + 640 + 16 = 4656.
    std::size_t dataBytes = 0;
    for (const auto& [key, value] : values) {
        dataBytes += value.is_binary() ? value.get_binary().size() : 0;
    }
    std::string text;
    text.reserve(dataBytes / 3 * 4 + values.size() * 64 + 16);
    // The strict dumps inside throw on text that is not UTF-8; the exception becomes the returned
    // error, and no partial text is returned.
    try {
        if (values.empty()) {
            text.append("{}");
        } else {
            text.append("{\n");
            bool first = true;
            for (const auto& [key, value] : values) {
                if (!first) {
                    text.append(",\n");
                }
                first = false;
                // Top-level keys sit at depth 1, inside the outer braces.
                appendKey(text, key, 1);
                appendEncoded(text, value, 1);
            }
            text.append("\n}");
        }
    } catch (const Json::exception& e) {
        return Error{e.what()};
    }
    // The text always ends with a line break, also for "{}".
    text.push_back('\n');
    return text;
}

Result<DefaultsMap, DecodingError> decodeDefaultsFile(std::string_view text) {
    auto parsed = parseJson(text);
    if (!parsed) {
        DecodingError error = parsed.error();
        // The parser's message: "[json.exception...] parse error at line 3,
        // column 1: syntax error while parsing ...". The position is kept
        // apart; the words after it say what was found there.
        if (const std::size_t column = error.message.find(", column ");
            error.position && column != std::string::npos) {
            if (const std::size_t words = error.message.find(": ", column);
                words != std::string::npos) {
                error.message.erase(0, words + 2);
            }
        }
        return error;
    }
    // A file holding only an array or a scalar is refused as a whole.
    if (!parsed->is_object()) {
        return DecodingError{"the file does not hold a JSON object"};
    }
    DefaultsMap values;
    std::string why;
    for (auto& [key, encoded] : parsed->items()) {
        Json decoded;
        // Each top-level value starts at depth 0; the first failure ends reading, and its message
        // gets the key in front, as "\"x\": unsupported value".
        if (!decodeValue(encoded, decoded, 0, why)) {
            return DecodingError{"\"" + key + "\": " + why};
        }
        values.insert_or_assign(key, std::move(decoded));
    }
    return values;
}

}  // namespace scourlet::internal
