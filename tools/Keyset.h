// Keysets: the files of trusted public keys the programs check signatures
// with, one line of "key-id":"base64 key" entries in id order; and which of
// them the programs carry, by which a signing is judged.
//
//   if (auto problem = keysetProblem(keysetFile, keyID, keyFile, pair)) return fail(*problem);
//   const auto judged = judgement(KeysetKind::rules, options, pair);
//   if (!judged) return fail(judged.error());       // a key the programs do not trust
//   verify(release, judged->keyset);                  // as the programs will
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CommandLine.h"
#include "ScourletCore/linkrewriting/PrivacyServicesCatalog.h"
#include "ScourletCore/platform/Result.h"
#include "SecretKey.h"

namespace scourlet::signtool {

// The two keysets the programs carry: the rule feed's, which they check
// rules releases with, and the catalog's. Each trusts its own kind only.
enum class KeysetKind { rules, catalog };

// Where the programs built from the source tree the tool was built from
// carry the keyset of `kind` (ScourletCore/Resources/rule-feed-keys.json or
// privacy-services-keys.json there).
std::filesystem::path carriedKeysetFile(KeysetKind kind);

// A keyset as messages name it (its path, through pathText()), and the
// keys it holds.
struct NamedKeyset {
    std::string shown;
    PrivacyServicesCatalog::Keyset keys;
};

// Why the programs that carry `carried` for `kind` (and `other` for the
// other kind) refuse what the key `keyID`, whose public key is `publicKey`
// (base64), signs as `kind`, and why `given`, the keyset the maintainer
// named, is the wrong one: a cause for the key (not held; held as another
// key; the other kind's key) and one for a `given` that is `other` itself
// (named as it, `shown` alike) or holds keys of `other` that `carried`
// lacks. Empty when the programs trust the key and `given` is of the right
// kind.
std::vector<std::string> untrustedBecause(KeysetKind kind, const NamedKeyset& carried,
                                          const NamedKeyset& other, const NamedKeyset& given,
                                          const std::string& keyID, const std::string& publicKey);

// The keyset a signing is judged with, as the programs that will load it
// judge it.
struct Judgement {
    std::string keyset;          // its text
    std::filesystem::path file;  // where it is
    // Why the programs built from the source tree would refuse what is
    // signed, when it is signed all the same for programs that carry the
    // keyset `file` (--allow-untrusted-key): the warning to give with the
    // outcome. Nothing when they trust it.
    std::optional<std::string> untrusted;
};

// What a signing of `kind` with the key `options.keyID` (`pair`, checked by
// keysetProblem() against `options.keysetFile`) is judged with. The keyset
// of that kind that the programs carry, when it holds that key and the
// keyset given is not one of the other kind; otherwise, with
// options.allowUntrustedKey, the keyset given, and why the programs refuse;
// otherwise why they refuse, naming both keysets, how a key reaches the
// programs and how to sign anyway. Fails too when a keyset the programs carry
// cannot be read.
Result<Judgement, std::string> judgement(KeysetKind kind, const SigningOptions& options,
                                         const KeyPair& pair);

// The key id that the signature file `signature` names when `keyset` does
// not hold that key: a signature that those who carry `keyset` refuse for
// its key alone, whatever it signs. Nothing when the keyset holds the key, or
// `signature` is no signature file the programs read.
std::optional<std::string> keyNotHeld(std::string_view signature, std::string_view keyset);

// Why the keyset at `keysetFile` cannot check signatures that `pair` (read
// from `keyFile`) makes under `keyID`, naming the keyset rule it breaks or
// how to add the key; nothing when it can.
std::optional<std::string> keysetProblem(const std::filesystem::path& keysetFile,
                                         const std::string& keyID,
                                         const std::filesystem::path& keyFile, const KeyPair& pair);

// add-key --key <file> --key-id <id> --keyset <file>: adds the public key of
// a secret key file to a keyset (made when missing), written anew as the
// programs require. `args` starts with the command's name; returns the exit
// status.
int addKeyCommand(const std::vector<std::string>& args);

}  // namespace scourlet::signtool
