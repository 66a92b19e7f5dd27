/*
 * Reads, writes and judges keysets: one-line JSON objects that map key ids to base64 Ed25519
 * public keys. Files are parsed by PrivacyServicesCatalog::parseKeyset(). When it refuses one,
 * keysetRuleBroken() works out the broken rule again so the message can name it. add-key loads the
 * secret key, reads or starts the keyset, adds the public key and replaces the file atomically.
 * judgement() checks the signing key against both keysets carried in the source tree and the
 * --keyset given, and answers either the keyset text to verify with or one refusal listing every
 * cause. keyNotHeld() and keysetProblem() answer narrower questions about a signature's key id and
 * the given keyset.
 */
#include "Keyset.h"

#include <algorithm>
#include <iostream>
#include <string_view>

#include "CommandArguments.h"
#include "CommandLine.h"
#include "ScourletCore/linkrewriting/PrivacyServicesCatalog.h"
#include "ScourletCore/linkrewriting/SigningChecks.h"
#include "ScourletCore/platform/AtomicFileWrite.h"
#include "ScourletCore/platform/PrintableText.h"
#include "SigningFiles.h"

namespace scourlet::signtool {

namespace fs = std::filesystem;

namespace {

// The keyset text of `keys`: "{}" or "id":"key" entries in id order, joined
// by commas, on one line without spaces or a line break, as the programs
// require.
std::string keysetText(const PrivacyServicesCatalog::Keyset& keys) {
    // The comma goes before every entry except the first, judged by whether the text holds more
    // than "{". An empty keyset gives "{}", and {a: K1, b: K2} gives {"a":"K1","b":"K2"}.
    std::string text = "{";
    for (const auto& [id, key] : keys) {
        text.append(text.size() > 1 ? "," : "").append("\"" + id + "\":\"" + key + "\"");
    }
    return text + "}";
}

// Which keyset rule `text` breaks, for a keyset that parseKeyset() refuses.
std::string keysetRuleBroken(std::string_view text) {
    // Size is tested before anything else, so an oversized file is named for that alone.
    if (text.size() > PrivacyServicesCatalog::kMaxKeysetBytes) {
        return "it is larger than 4096 bytes";
    }
    // How it is laid out, all at once: jq's output breaks several of these.
    std::string_view body = text;
    std::vector<std::string> layout;
    // Trailing line breaks are cut from `body` only, so a text ending in "\n" is called just that
    // and not also spread over several lines; a break inside it still counts.
    if (!body.empty() && (body.back() == '\n' || body.back() == '\r')) {
        layout.emplace_back("ends with a line break");
        while (!body.empty() && (body.back() == '\n' || body.back() == '\r')) {
            body.remove_suffix(1);
        }
    }
    if (body.find_first_of("\n\r") != std::string_view::npos) {
        layout.emplace_back("is spread over several lines");
    }
    if (body.find_first_of(" \t") != std::string_view::npos) {
        layout.emplace_back("holds spaces");
    }
    if (!layout.empty()) {
        std::string what = "it";
        for (std::size_t i = 0; i < layout.size(); ++i) {
            // Joined like the other lists: "it ends with a line break and holds spaces".
            what.append(i == 0 ? " " : i + 1 == layout.size() ? " and " : ", ").append(layout[i]);
        }
        return what +
               "; a keyset is one line without spaces or a final line break "
               "(jq -cS . FILE | tr -d '\\n' writes one)";
    }
    // This uses the whole `text`, not the trimmed `body`.
    if (containsNonPrintableASCII(text)) {
        return "it holds a byte that is not printable ASCII";
    }
    if (text.size() < 2 || text.front() != '{' || text.back() != '}') {
        return "it is not one JSON object {...}";
    }
    const std::string_view inner = text.substr(1, text.size() - 2);
    // n commas mean n+1 entries, so a comma count at or above the maximum means too many entries.
    // An object without commas passes this test.
    if (static_cast<std::size_t>(std::count(inner.begin(), inner.end(), ',')) >=
        PrivacyServicesCatalog::kMaxKeysetEntries) {
        return "it holds more than 16 keys";
    }
    std::string previous;
    std::size_t start = 0;
    // `start <= inner.size()` lets the entry after the last comma, or the whole of `inner` when
    // there is none, be read once. find() then gives npos, which is clamped to the size, and start
    // passes the size, ending the loop.
    for (int number = 1; start <= inner.size(); ++number) {
        const std::size_t end = std::min(inner.find(',', start), inner.size());
        const std::string_view entry = inner.substr(start, end - start);
        start = end + 1;
        const std::size_t separator = entry.find("\":\"");
        const std::string label = "entry " + std::to_string(number) + " (" + printable(entry) + ")";
        // Traced for `"k1":"xyz"` (10 characters): the separator is at 3, the id is substr(1, 2) =
        // "k1" and the key is substr(6, 10-3-4 = 3) = "xyz". The first `":"` found splits them.
        if (entry.size() < 5 || entry.front() != '"' || entry.back() != '"' ||
            separator == std::string_view::npos) {
            return label + " is not \"key-id\":\"base64 key\"";
        }
        const std::string id(entry.substr(1, separator - 1));
        const std::string_view key = entry.substr(separator + 3, entry.size() - separator - 4);
        if (!validKeyID(id)) {
            return label + " has a key id that is not 1 to 64 characters from a-z, 0-9 and \"-\"";
        }
        // A strict `<` refuses a repeated id as well as one out of order.
        if (!(previous < id)) {
            return "its key ids are not in ascending order (\"" + id + "\" comes after \"" +
                   previous + "\"; jq -S sorts them)";
        }
        previous = id;
        unsigned char bytes[crypto_sign_PUBLICKEYBYTES];
        std::size_t length = 0;
        const char* parsedEnd = nullptr;
        // The key must decode with the original alphabet to exactly the public-key length, with
        // nothing left unparsed. It must also encode back to the very same text, which refuses any
        // other spelling of the same bytes, and be a point that isAcceptedEd25519Point() accepts.
        if (sodium_base642bin(bytes, sizeof bytes, key.data(), key.size(), nullptr, &length,
                              &parsedEnd, sodium_base64_VARIANT_ORIGINAL) != 0 ||
            length != sizeof bytes || parsedEnd != key.data() + key.size() ||
            base64(bytes, sizeof bytes) != key ||
            !isAcceptedEd25519Point(
                std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes))) {
            return "the key of \"" + id +
                   "\" is not the base64 text of an accepted 32-byte Ed25519 public key";
        }
    }
    // Reached when every rule tested here holds yet parseKeyset() refused, so the message stays
    // general.
    return "it breaks a keyset rule";
}

// The keyset read from `path`, or why it is refused, naming the rule it breaks.
std::optional<PrivacyServicesCatalog::Keyset> readKeyset(const fs::path& path, std::string& error) {
    // On a read failure, `error` is left as readFile() set it; on a parse failure it is replaced
    // with the rule broken.
    const auto text = readFile(path, "the keyset", error);
    if (!text) {
        return std::nullopt;
    }
    auto keys = PrivacyServicesCatalog::parseKeyset(*text);
    if (!keys) {
        error = "the keyset " + pathText(path) + " is refused: " + keysetRuleBroken(*text);
        return std::nullopt;
    }
    return std::move(*keys);
}

// Adds the public key of `keyFile` to the keyset at `keysetFile` under
// `keyID`, writing the keyset anew as the programs require. A keyset file
// that does not exist yet is made.
int addKey(const fs::path& keyFile, const std::string& keyID, const fs::path& keysetFile) {
    KeyPair pair;
    // The secret key is loaded first, so a bad key file fails before the keyset is touched.
    if (auto error = loadSecretKey(keyFile, pair)) {
        return fail(*error);
    }
    PrivacyServicesCatalog::Keyset keys;
    const auto there = look(keysetFile, "the keyset");
    if (!there) {
        return fail(there.error());
    }
    // Only an absent file starts from an empty keyset. A file of any other kind must read and
    // parse, so a keyset that cannot be parsed is refused, not overwritten.
    if (*there != FileKind::absent) {
        std::string error;
        auto read = readKeyset(keysetFile, error);
        if (!read) {
            return fail(error);
        }
        keys = std::move(*read);
    }
    const std::string publicKey = base64(pair.publicKey, sizeof pair.publicKey);
    // The same id with the same key succeeds with no write, so running add-key again changes
    // nothing. The same id with a different key is refused.
    if (const auto found = keys.find(keyID); found != keys.end()) {
        if (found->second != publicKey) {
            return fail("the keyset " + pathText(keysetFile) + " holds another key as \"" + keyID +
                        "\"; a key id names one key for good");
        }
        std::cout << "the keyset " << pathText(keysetFile) << " already holds \"" << keyID
                  << "\"\n";
        return kSuccess;
    }
    // Checked before adding, so a full keyset is never grown past the maximum.
    if (keys.size() >= PrivacyServicesCatalog::kMaxKeysetEntries) {
        return fail("the keyset " + pathText(keysetFile) + " holds 16 keys, the most it may");
    }
    keys.emplace(keyID, publicKey);
    const std::string text = keysetText(keys);
    // The new text goes through parseKeyset() before it is written, so a keyset it refuses is
    // never written; the cause is then traced with keysetRuleBroken().
    if (!PrivacyServicesCatalog::parseKeyset(text)) {
        return fail("the keyset would be refused: " + keysetRuleBroken(text));
    }
    // Written beside it and moved over it, so that a failed write leaves the old one.
    if (auto written = writeFileAtomically(keysetFile, text); !written) {
        return fail("could not replace the keyset " + pathText(keysetFile) + ": " +
                    printable(written.error().message));
    }
    // One key is counted as "1 key)", any other number as "n keys)".
    std::cout << "added \"" << keyID << "\" to " << pathText(keysetFile) << " (" << keys.size()
              << (keys.size() == 1 ? " key)\n" : " keys)\n");
    return kSuccess;
}

// Whose a keyset of `kind` is, and what it is called, in messages.
std::string owner(KeysetKind kind) {
    // Message fragments: every kind except rules reads as the catalog's.
    return kind == KeysetKind::rules ? "the rule feed's" : "the catalog's";
}

std::string keysetName(KeysetKind kind) {
    return owner(kind) + " keyset";
}

std::string_view checked(KeysetKind kind) {
    return kind == KeysetKind::rules ? "rules releases" : "catalogs";
}

// {"a", "b", "c"} gives "a", "b" and "c", each id in quotes.
std::string quotedIDs(const std::vector<std::string>& ids) {
    std::string text;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        text.append(i == 0                ? ""
                    : i + 1 == ids.size() ? " and "
                                          : ", ")
            .append("\"" + ids[i] + "\"");
    }
    return text;
}

// The keyset of `kind` that the programs carry, read and parsed; why not.
Result<PrivacyServicesCatalog::Keyset, std::string> carriedKeyset(KeysetKind kind) {
    std::string error;
    auto keys = readKeyset(carriedKeysetFile(kind), error);
    if (!keys) {
        // The error is prefixed so that it names the carried keyset, not the --keyset given.
        return keysetName(kind) + " that the programs carry cannot be used: " + error;
    }
    return std::move(*keys);
}

}  // namespace

// SCOURLET_SOURCE_DIR is fixed when the tool is built, so at run time it reads the keysets of that
// source tree. The rules kind maps to rule-feed-keys.json and the other kind to
// privacy-services-keys.json.
fs::path carriedKeysetFile(KeysetKind kind) {
    return fs::path(SCOURLET_SOURCE_DIR) / "ScourletCore" / "Resources" /
           (kind == KeysetKind::rules ? "rule-feed-keys.json" : "privacy-services-keys.json");
}

// Causes come in two parts: first why the key itself is not trusted for `kind`, then whether
// `given` looks like the other kind's keyset. An empty answer means the carried keyset holds
// exactly this id with this key and `given` shows no sign of being the other kind's.
std::vector<std::string> untrustedBecause(KeysetKind kind, const NamedKeyset& carried,
                                          const NamedKeyset& other, const NamedKeyset& given,
                                          const std::string& keyID, const std::string& publicKey) {
    const KeysetKind otherKind =
        kind == KeysetKind::rules ? KeysetKind::catalog : KeysetKind::rules;
    const auto holds = [](const NamedKeyset& keyset, const std::string& id,
                          const std::string& key) {
        const auto found = keyset.keys.find(id);
        return found != keyset.keys.end() && found->second == key;
    };
    std::vector<std::string> causes;
    // There are three cases: the id names another key, the other kind's keyset holds this exact id
    // and key, or neither keyset holds it.
    if (!holds(carried, keyID, publicKey)) {
        if (carried.keys.contains(keyID)) {
            causes.push_back(keysetName(kind) + " that the programs carry, " + carried.shown +
                             ", holds another key as \"" + keyID + "\"");
        } else if (holds(other, keyID, publicKey)) {
            causes.push_back("the key \"" + keyID + "\" is " + owner(otherKind) +
                             ": the programs trust it for " + std::string(checked(otherKind)) +
                             " (" + keysetName(otherKind) + " " + other.shown +
                             " holds it), not for " + std::string(checked(kind)) +
                             ", which they check with " + keysetName(kind) + " " + carried.shown +
                             " alone");
        } else {
            causes.push_back("the programs do not trust the key \"" + keyID +
                             "\": " + keysetName(kind) + " that they carry, " + carried.shown +
                             ", which they check " + std::string(checked(kind)) +
                             " with, does not hold it");
        }
    }
    std::vector<std::string> othersKeys;
    for (const auto& [id, key] : given.keys) {
        // An entry counts only when the other keyset holds it and the carried one does not, so
        // keys shared by both kinds prove nothing.
        if (holds(other, id, key) && !holds(carried, id, key)) {
            othersKeys.push_back(id);
        }
    }
    // Shown names are compared as text. judgement() shows a --keyset that is the other kind's file
    // by that file's carried path, so the file is caught here by whatever path it was given.
    if (given.shown == other.shown) {
        causes.push_back("the keyset " + given.shown + " is " + keysetName(otherKind) +
                         " that the programs carry, not " + keysetName(kind));
    } else if (!othersKeys.empty()) {
        causes.push_back("the keyset " + given.shown + " is a copy of " + keysetName(otherKind) +
                         ", not of " + keysetName(kind) + ": it holds " + quotedIDs(othersKeys) +
                         " of " + other.shown);
    }
    return causes;
}

Result<Judgement, std::string> judgement(KeysetKind kind, const SigningOptions& options,
                                         const KeyPair& pair) {
    const KeysetKind otherKind =
        kind == KeysetKind::rules ? KeysetKind::catalog : KeysetKind::rules;
    // Both carried keysets must read and parse before the given one is looked at; whichever of the
    // three fails first ends the call with its error.
    const auto carried = carriedKeyset(kind);
    if (!carried) {
        return carried.error();
    }
    const auto other = carriedKeyset(otherKind);
    if (!other) {
        return other.error();
    }
    std::string error;
    const auto text = readFile(options.keysetFile, "the keyset", error);
    // The raw text is kept because, under --allow-untrusted-key, the given file's own text becomes
    // the keyset to verify with; readKeyset() then reads the file again to parse it.
    const auto given = text ? readKeyset(options.keysetFile, error) : std::nullopt;
    if (!given) {
        return error;
    }
    const NamedKeyset programs{pathText(carriedKeysetFile(kind)), *carried};
    // The other kind's keyset itself, by whatever path it was named, is
    // named as the programs' own.
    std::error_code ec;
    // The error_code form answers false instead of throwing, for example when a path does not
    // exist.
    const bool othersItself = fs::equivalent(options.keysetFile, carriedKeysetFile(otherKind), ec);
    const NamedKeyset named{
        pathText(othersItself ? carriedKeysetFile(otherKind) : options.keysetFile), *given};
    const std::vector<std::string> causes =
        untrustedBecause(kind, programs, {pathText(carriedKeysetFile(otherKind)), *other}, named,
                         options.keyID, base64(pair.publicKey, sizeof pair.publicKey));
    if (causes.empty()) {
        // With no cause, verification uses the carried keyset written out by keysetText(), not the
        // given file's text.
        return Judgement{keysetText(*carried), carriedKeysetFile(kind), std::nullopt};
    }
    const std::string why = joinedCauses(causes);
    if (options.allowUntrustedKey) {
        // With the flag, the joined causes go out in the Judgement's last member, and the run goes
        // on with the given keyset.
        return Judgement{*text, options.keysetFile,
                         why +
                             "; signed as --allow-untrusted-key asks, for programs that carry "
                             "the keyset " +
                             named.shown + ": only those accept it"};
    }
    return why + "; the programs built from " + pathText(SCOURLET_SOURCE_DIR) +
           " would refuse what this run signs, so it changed nothing. A key reaches the programs "
           "when it is added to " +
           programs.shown +
           " and programs built with it are released; until then sign with a key that keyset "
           "holds, or pass --allow-untrusted-key to sign for programs that carry " +
           named.shown + " instead";
}

// Answers an id only when the signature decodes and is already in canonical form, the keyset
// parses, and it lacks the envelope's key id. If either one fails to decode or parse, the answer
// is nothing.
std::optional<std::string> keyNotHeld(std::string_view signature, std::string_view keyset) {
    const auto envelope = PrivacyServicesCatalog::Envelope::decode(signature);
    const auto keys = PrivacyServicesCatalog::parseKeyset(keyset);
    if (!envelope || PrivacyServicesCatalog::canonical(*envelope) != signature || !keys ||
        keys->contains(envelope->keyID)) {
        return std::nullopt;
    }
    return envelope->keyID;
}

std::optional<std::string> keysetProblem(const fs::path& keysetFile, const std::string& keyID,
                                         const fs::path& keyFile, const KeyPair& pair) {
    std::string error;
    const auto keys = readKeyset(keysetFile, error);
    if (!keys) {
        return error;
    }
    const auto found = keys->find(keyID);
    // A missing id lists the ids the keyset holds ("none" when it is empty) and the add-key line
    // that would add the key.
    if (found == keys->end()) {
        std::string held;
        for (const auto& [id, key] : *keys) {
            held.append(held.empty() ? "" : ", ").append(id);
        }
        return "the keyset " + pathText(keysetFile) + " holds no key id \"" + keyID +
               "\" (it holds " + (held.empty() ? "none" : held) +
               "); add the key with: scourlet-sign-catalog add-key --key " + pathText(keyFile) +
               " --key-id " + keyID + " --keyset " + pathText(keysetFile);
    }
    // The id is there but names another key, so this key file does not belong to it.
    if (found->second != base64(pair.publicKey, sizeof pair.publicKey)) {
        return "the key \"" + keyID + "\" in the keyset " + pathText(keysetFile) +
               " is not the public key of " + pathText(keyFile);
    }
    return std::nullopt;
}

int addKeyCommand(const std::vector<std::string>& args) {
    // Only the three valued options are known here, so --out or any flag is an unknown option and
    // a usage error.
    const auto arguments =
        CommandArguments::read(args, {.valued = {"--key", "--key-id", "--keyset"}});
    if (!arguments) {
        return usageError(arguments.error());
    }
    SigningOptions options;
    if (auto cause = takeSigningOptions(*arguments, "add-key", options)) {
        return usageError(*cause);
    }
    // Any plain argument is refused too, before any file is read.
    if (!arguments->plain().empty()) {
        return usageError("add-key takes no file besides its options; \"" +
                          arguments->plain().front() + "\" is one too many");
    }
    return addKey(options.keyFile, options.keyID, options.keysetFile);
}

}  // namespace scourlet::signtool
