/*
 * Makes and loads Ed25519 signing keys with libsodium and signs messages with them. generate-key
 * checks its two arguments, draws a key pair and stores only the seed, as one line of base64, in a
 * new file of mode 0600 whose missing folders get mode 0700. It then prints the id and public key
 * as a quoted pair. loadSecretKey refuses a key inside the source tree or open to others, decodes
 * the seed and rebuilds the pair from it. signedEnvelope signs with that pair and wraps the
 * signature and key id in the catalog's canonical envelope.
 */
#include "SecretKey.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "CommandArguments.h"
#include "CommandLine.h"
#include "ScourletCore/linkrewriting/PrivacyServicesCatalog.h"
#include "ScourletCore/linkrewriting/SigningChecks.h"
#include "ScourletCore/platform/PrintableText.h"
#include "SigningFiles.h"

namespace scourlet::signtool {

namespace fs = std::filesystem;

namespace {

// Makes the missing folders of `folder`, each with mode 0700: what holds a
// secret key is nobody else's to list. Why one could not be made, if so.
std::optional<std::string> makePrivateFolders(const fs::path& folder) {
    // An empty path ends the climb: the parent of a single relative name such as "keys" is empty.
    if (folder.empty()) {
        return std::nullopt;
    }
    const auto found = look(folder, "the folder");
    if (!found) {
        return found.error();
    }
    if (*found == FileKind::folder) {
        return std::nullopt;
    }
    if (*found != FileKind::absent) {
        return "could not make the folder " + pathText(folder) + ": a file stands where it goes";
    }
    // Parents are made before the folder itself, recursing up to the first one that exists.
    if (auto error = makePrivateFolders(folder.parent_path())) {
        return error;
    }
    // EEXIST is let through, so a folder that appeared after the look above counts as made.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return "could not make the folder " + pathText(folder) + ": " + std::strerror(errno);
    }
    return std::nullopt;
}

int generateKey(const fs::path& keyFile, const std::string& keyID) {
    if (isInsideSourceTree(keyFile)) {
        return fail("refusing to write a secret key inside the source tree: " + pathText(keyFile));
    }
    KeyPair pair;
    // Draw until the public key passes the strict point test (almost always the first).
    do {
        crypto_sign_keypair(pair.publicKey, pair.secretKey);
    } while (!isAcceptedEd25519Point(
        std::string_view(reinterpret_cast<const char*>(pair.publicKey), sizeof pair.publicKey)));
    // The seed is the first crypto_sign_SEEDBYTES bytes of libsodium's secret key, and it is all
    // loadSecretKey needs to rebuild the pair; the newline is stripped again there.
    const std::string seed = base64(pair.secretKey, crypto_sign_SEEDBYTES) + "\n";
    if (auto error = makePrivateFolders(keyFile.parent_path())) {
        return fail(*error);
    }
    // O_EXCL makes the open fail on any existing file, so nothing is replaced; mode 0600 leaves
    // the key to its owner alone.
    const int fd = ::open(keyFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return fail("could not create " + pathText(keyFile) + ": " +
                    (errno == EEXIST ? "it exists already, and a key is never overwritten"
                                     : std::strerror(errno)));
    }
    // A short write counts as a failure, like a failed one.
    const bool written = ::write(fd, seed.data(), seed.size()) == static_cast<ssize_t>(seed.size());
    ::close(fd);
    if (!written) {
        return fail("could not write " + pathText(keyFile));
    }
    std::cout << "\"" << keyID << "\":\"" << base64(pair.publicKey, sizeof pair.publicKey)
              << "\"\n";
    return kSuccess;
}

}  // namespace

std::string base64(const unsigned char* bytes, std::size_t size) {
    // The encoded length counts a closing NUL, which pop_back drops: 32 bytes give 44 characters
    // plus the NUL, 45 in all.
    std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
    out.pop_back();
    return out;
}

bool validKeyID(std::string_view id) {
    // The length must be 1 to 64; containsNonKeyIDCharacter judges the characters.
    return !id.empty() && id.size() <= 64 && !containsNonKeyIDCharacter(id);
}

int generateKeyCommand(const std::vector<std::string>& args) {
    const auto arguments = CommandArguments::read(args, {});
    if (!arguments) {
        return usageError(arguments.error());
    }
    // Exactly two plain arguments: the key file first, then the id.
    if (arguments->plain().size() != 2) {
        return usageError("generate-key takes a secret key file and a key id; it was given " +
                          std::to_string(arguments->plain().size()) + " argument" +
                          (arguments->plain().size() == 1 ? "" : "s"));
    }
    const std::string& keyID = arguments->plain()[1];
    if (!validKeyID(keyID)) {
        return usageError(
            "\"" + printable(keyID) +
            "\" is no key id: a key id has 1 to 64 characters from a-z, 0-9 and \"-\"");
    }
    return generateKey(arguments->plain()[0], keyID);
}

std::optional<std::string> loadSecretKey(const fs::path& keyFile, KeyPair& pair) {
    if (isInsideSourceTree(keyFile)) {
        return "refusing to read a secret key inside the source tree: " + pathText(keyFile);
    }
    // As ssh does: a key that others may read is no longer secret, and one
    // they may write is no longer the maintainer's.
    struct stat info {};
    // Any group or other bit refuses the key: mode 0644 leaves 044 under the mask. If stat fails,
    // readFile below reports why.
    if (::stat(keyFile.c_str(), &info) == 0 && (info.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
        return "the secret key " + pathText(keyFile) + " has mode " + mode +
               ", so others may read or change it; make it private with: chmod 600 " +
               pathText(keyFile);
    }
    std::string error;
    auto text = readFile(keyFile, "the secret key", error);
    if (!text) {
        return error;
    }
    // Trailing CR and LF go, so the "\n" generateKey writes, or a CRLF ending, still decodes.
    while (!text->empty() && (text->back() == '\n' || text->back() == '\r')) {
        text->pop_back();
    }
    unsigned char seed[crypto_sign_SEEDBYTES];
    std::size_t length = 0;
    // Text that decodes to fewer than 32 bytes fails the length test; text for more does not fit
    // the buffer and fails the decode.
    if (sodium_base642bin(seed, sizeof seed, text->data(), text->size(), nullptr, &length, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        length != sizeof seed) {
        // The seed is wiped on failure and after use alike.
        sodium_memzero(seed, sizeof seed);
        return pathText(keyFile) + " does not hold the base64 text of a 32-byte seed";
    }
    crypto_sign_seed_keypair(pair.publicKey, pair.secretKey, seed);
    sodium_memzero(seed, sizeof seed);
    return std::nullopt;
}

std::string signedEnvelope(std::string_view message, const KeyPair& pair,
                           const std::string& keyID) {
    unsigned char signature[crypto_sign_BYTES];
    // A detached signature of crypto_sign_BYTES bytes, over the message exactly as given.
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                         message.size(), pair.secretKey);
    return PrivacyServicesCatalog::canonical(
        PrivacyServicesCatalog::Envelope{"Ed25519", keyID, base64(signature, sizeof signature)});
}

}  // namespace scourlet::signtool
