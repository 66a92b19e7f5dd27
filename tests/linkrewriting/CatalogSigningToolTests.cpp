// The maintainer's signing tool, run as a program: a catalog written by hand,
// signed with a key made now, and the published files accepted as the
// programs accept them.
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ScourletCore/config/AppConfiguration.h"
#include "ScourletCore/linkrewriting/PrivacyCatalogManifest.h"
#include "ScourletCore/linkrewriting/PrivacyServicesCatalog.h"
#include "ScourletCore/platform/Json.h"
#include "support/FixtureSigner.h"
#include "support/FolderSnapshot.h"
#include "support/HeldProgram.h"
#include "support/ProgramRun.h"
#include "support/RefusedRun.h"
#include "support/TempDir.h"

namespace scourlet {
namespace {

using testing::FixtureCatalog;
using testing::FixtureKey;
using testing::FixtureService;
using testing::kFixtureGenerated;
using testing::kFixtureHost;
using testing::kFixtureReviewed;

// Builds one shell command line from the tool's path and `arguments`, sending both standard output
// and standard error into `output`. The shell splits `arguments` into words, so each test writes
// its words unquoted and paths without spaces. The result is the tool's exit status, or -1 when
// the shell did not exit normally.
int run(const std::string& arguments, const std::filesystem::path& output) {
    const std::string command =
        std::string(SCOURLET_SIGN_TOOL) + " " + arguments + " >" + output.string() + " 2>&1";
    // std::system returns a wait status, not an exit code. WIFEXITED is false when the process
    // ended by a signal, so such a run gives -1 and is never mistaken for status 0.
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The key file the tool reads: the base64 text of the key's 32-byte seed,
// the first half of libsodium's secret key, readable by its owner alone
// unless `permissions` says otherwise.
void writeKeyFile(const std::filesystem::path& path, const FixtureKey& key,
                  std::filesystem::perms permissions = std::filesystem::perms::owner_read |
                                                       std::filesystem::perms::owner_write) {
    // A libsodium secret key is 64 bytes, seed first, so substr(0, 32) keeps only the seed. The
    // trailing line feed is part of the file the tool is expected to read.
    testing::writeFile(path, testing::base64Text(key.secretKey.substr(0, 32)) + "\n");
    // The mode is set after the file is written, and std::filesystem::permissions replaces the
    // whole mode by default. The file ends with exactly `permissions`, for example 0600 by default
    // or 0644 for the shared key below.
    std::filesystem::permissions(path, permissions);
}

// The files in `folder` whose names begin with ".": what a run that did not
// finish leaves beside the files it was writing.
std::vector<std::string> hiddenFiles(const std::filesystem::path& folder) {
    // Lists only the top level of `folder`, in the directory's own order. The callers compare the
    // result with an empty vector, so the order never matters.
    std::vector<std::string> hidden;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(".")) {
            hidden.push_back(name);
        }
    }
    return hidden;
}

// What a run that signed with the key catalog-2027 warns, the keyset it
// names being `keyset`: the programs built from the source tree refuse what
// it signed.
std::string untrustedKey(const std::filesystem::path& keyset) {
    // SCOURLET_SOURCE_DIR is a string literal, so it joins the literals beside it at compile time.
    // Only `+ keyset.string()` builds a std::string at run time. The text must match the tool's
    // warning character for character, because callers compare whole log prefixes.
    return "scourlet-sign-catalog: warning: the programs do not trust the key \"catalog-2027\": "
           "the catalog's keyset that they carry, " SCOURLET_SOURCE_DIR
           "/ScourletCore/Resources/privacy-services-keys.json, which they check catalogs with, "
           "does not hold it; signed as --allow-untrusted-key asks, for programs that carry the "
           "keyset " +
           keyset.string() + ": only those accept it\n";
}

// Version 12 with two services whose ids, "nitter-one" then "nitter-two", are already in ascending
// order, as the tool requires. Tests copy this catalog and change its version or services from
// here.
FixtureCatalog smallCatalog() {
    FixtureCatalog catalog;
    catalog.generated = kFixtureGenerated;
    catalog.version = 12;
    catalog.services = {FixtureService::nitter("nitter-one", kFixtureReviewed),
                        FixtureService::nitter("nitter-two", kFixtureReviewed)};
    return catalog;
}

// The whole path of a good run: the tool signs with a key made for this test, and the core's own
// verify and parse routines then accept what it wrote.
TEST(CatalogSigningToolTest, SignsACatalogAndItsManifestThatTheProgramsAccept) {
    const testing::TempDir dir;
    const FixtureKey key = FixtureKey::generate("catalog-2027");
    writeKeyFile(dir / "catalog.key", key);
    // The same keyset text is written for the tool and passed to verify, so both sides trust
    // exactly one key, the one the tool signs with.
    const std::string keyset = testing::keysetText({&key});
    testing::writeFile(dir / "keys.json", keyset);
    const FixtureCatalog catalog = smallCatalog();
    testing::writeFile(dir / "catalog.json", catalog.text());

    // --allow-untrusted-key is needed because the key made here is not in the keyset the programs
    // built from the source tree carry. Without it the run is refused, as a later test shows.
    // --maker-host gives the host whose addresses the manifest holds.
    const std::string common = "--key " + (dir / "catalog.key").string() + " --keyset " +
                               (dir / "keys.json").string() + " --allow-untrusted-key" +
                               " --maker-host " + std::string(kFixtureHost);
    // --manifest asks for current.json beside the catalog and its signature. The log is printed
    // only when the status is not 0.
    ASSERT_EQ(run("sign " + common + " --key-id catalog-2027 --manifest --out " +
                      (dir / "out").string() + " " + (dir / "catalog.json").string(),
                  dir / "log.txt"),
              0)
        << testing::readFile(dir / "log.txt");

    const std::string payload = testing::readFile(dir / "out/privacy-services.json");
    const std::string envelope = testing::readFile(dir / "out/privacy-services.sig");
    const std::string manifestText = testing::readFile(dir / "out/current.json");

    // The catalog is published as written (it is canonical already), and its
    // signature is the core's to accept.
    EXPECT_EQ(payload, catalog.text());
    // The tool's output is checked by the core's verify routine, not by the tool itself, so a
    // signature the tool accepts but the programs refuse would fail here.
    const auto verified = PrivacyServicesCatalog::verify(payload, envelope, keyset, std::nullopt);
    ASSERT_TRUE(verified.ok()) << verified.error().message;
    // 12 and two services come from smallCatalog, so the verified catalog is the one that was
    // written.
    EXPECT_EQ(verified->catalog().version, 12u);
    EXPECT_EQ(verified->catalog().services.size(), 2u);

    // The manifest names both files with their sizes, digests and the
    // addresses of the given host, in canonical form.
    const auto manifest = PrivacyCatalogManifest::parse(manifestText, kFixtureHost);
    ASSERT_TRUE(manifest.ok()) << manifestText;
    // The manifest must equal, byte for byte, the one FixtureManifest describes from the same
    // payload, envelope, version, time and host. Any difference in key order or spacing fails, not
    // only wrong values.
    EXPECT_EQ(manifestText, testing::FixtureManifest::describing(payload, envelope, 12,
                                                                 kFixtureGenerated, kFixtureHost)
                                .text());
    // The digest and size are also checked field by field, so a failure points at the field that
    // is wrong.
    EXPECT_EQ(manifest->payload.sha256, testing::sha256HexOf(payload));
    EXPECT_EQ(manifest->signature.bytes, static_cast<std::int64_t>(envelope.size()));
}

// Each case below gives the tool one wrong input. The tool must exit non-zero, its first line must
// name the cause, and no output folder may appear.
TEST(CatalogSigningToolTest, RefusesWhatTheProgramsWouldRefuseAndWritesNothing) {
    const testing::TempDir dir;
    const FixtureKey key = FixtureKey::generate("catalog-2027");
    // Same key id as `key` but another key pair. The keyset holds only `key`, so signing with this
    // seed under "catalog-2027" must be refused as a key that does not match the keyset.
    const FixtureKey stranger = FixtureKey::generate("catalog-2027");
    writeKeyFile(dir / "catalog.key", key);
    writeKeyFile(dir / "stranger.key", stranger);
    // Keys that others may read, or that the group may change.
    using std::filesystem::perms;
    // Mode 0644 gives group and others read, which is the "mode 0644" the expected message names.
    // The next key is 0620, group may write.
    writeKeyFile(dir / "shared.key", key,
                 perms::owner_read | perms::owner_write | perms::group_read | perms::others_read);
    writeKeyFile(dir / "group-writable.key", key,
                 perms::owner_read | perms::owner_write | perms::group_write);
    testing::writeFile(dir / "keys.json", testing::keysetText({&key}));
    const std::string text = smallCatalog().text();
    testing::writeFile(dir / "catalog.json", text);
    // A field the catalog format does not know would be dropped from what is signed.
    testing::writeFile(dir / "extra.json", "{\"extra\":1," + text.substr(1));
    // Half of the catalog text is not complete JSON, so this file fails at decoding, before any
    // catalog rule is checked.
    testing::writeFile(dir / "broken.json", text.substr(0, text.size() / 2));
    // Services that do not decode, or hold what the format does not know,
    // named by id, or by position when they have no id.
    const auto withService = [&](const std::string& name, std::size_t index,
                                 const std::function<void(Json&)>& change) {
        Json catalog = Json::parse(text);
        change(catalog["services"][index]);
        testing::writeFile(dir / name, catalog.dump());
    };
    withService("service-extra.json", 1, [](Json& s) { s["colour"] = "red"; });
    withService("service-null.json", 0, [](Json& s) { s["displayName"] = nullptr; });
    withService("no-reviewed.json", 1, [](Json& s) { s.erase("reviewed"); });
    withService("text-reviewed.json", 0, [](Json& s) { s["reviewed"] = "yesterday"; });
    // With both "id" and "reviewed" gone, the expected message ends right after the missing "id".
    // The service is named by its position alone, as it has no id.
    withService("no-id.json", 1, [](Json& s) {
        s.erase("id");
        s.erase("reviewed");
    });
    withService("accented-id.json", 0, [](Json& s) { s["id"] = "caf\u00e9-\u65e5\u672c"; });
    // A service added at the end, as one adds it by hand, out of id order.
    FixtureCatalog appended = smallCatalog();
    appended.services.push_back(FixtureService::nitter("another-nitter", kFixtureReviewed));
    testing::writeFile(dir / "appended.json", appended.text());

    // Keysets that hold the right key but are laid out as an ordinary jq
    // writes them, or in the wrong order.
    const FixtureKey other = FixtureKey::generate("catalog-2026");
    // substr(1) drops the opening brace, leaving `"catalog-2027":…}`. The whole object for
    // catalog-2026 is kept separately, so the two can be joined in either order.
    const std::string entry = testing::keysetText({&key}).substr(1);
    const std::string otherEntry = testing::keysetText({&other});
    // catalog-2026's object without its closing brace, a comma, then catalog-2027's member and
    // brace. The result is one object with ids in ascending order, which differs from a good
    // keyset only in the ways each file below adds.
    const std::string sorted = otherEntry.substr(0, otherEntry.size() - 1) + "," + entry;
    testing::writeFile(dir / "line-feed.json", sorted + "\n");
    testing::writeFile(dir / "spaced.json", "{ " + sorted.substr(1));
    // The same two members reversed, catalog-2027 first. The text is compact with no line feed, so
    // only the order is wrong.
    testing::writeFile(dir / "unsorted.json",
                       "{" + entry.substr(0, entry.size() - 1) + "," + otherEntry.substr(1));

    // Pieces joined into each case's arguments. `keyset` and `catalogFile` begin with a space so
    // they can be appended directly.
    const std::string keyFile = (dir / "catalog.key").string();
    const std::string keyset = " --keyset " + (dir / "keys.json").string();
    const std::string signKey = "--key " + keyFile + " --key-id catalog-2027";
    const std::string catalogFile = " " + (dir / "catalog.json").string();
    // `says` is the start of the tool's first line after its "scourlet-sign-catalog: " prefix.
    // Where it ends in "\n", the whole line must match; otherwise only its beginning.
    const struct {
        const char* name;
        std::string arguments;
        std::string says;
    } cases[] = {
        {"key id not in the keyset",
         "--key " + keyFile + " --key-id other-key" + keyset + catalogFile,
         "the keyset " + (dir / "keys.json").string() +
             " holds no key id \"other-key\" (it holds catalog-2027); add the key with: "
             "scourlet-sign-catalog add-key --key " +
             keyFile + " --key-id other-key" + keyset},
        {"another key under the trusted id",
         "--key " + (dir / "stranger.key").string() + " --key-id catalog-2027" + keyset +
             catalogFile,
         "the key \"catalog-2027\" in the keyset " + (dir / "keys.json").string() +
             " is not the public key of " + (dir / "stranger.key").string()},
        {"keyset ending in a line feed",
         signKey + " --keyset " + (dir / "line-feed.json").string() + catalogFile,
         "the keyset " + (dir / "line-feed.json").string() +
             " is refused: it ends with a line break;"},
        {"keyset with spaces",
         signKey + " --keyset " + (dir / "spaced.json").string() + catalogFile,
         "the keyset " + (dir / "spaced.json").string() + " is refused: it holds spaces;"},
        {"keyset out of order",
         signKey + " --keyset " + (dir / "unsorted.json").string() + catalogFile,
         "the keyset " + (dir / "unsorted.json").string() +
             " is refused: its key ids are not in ascending order (\"catalog-2026\" comes after "
             "\"catalog-2027\"; jq -S sorts them)"},
        {"no keyset", signKey + " --keyset " + (dir / "none.json").string() + catalogFile,
         "could not read the keyset " + (dir / "none.json").string() + ": " +
             std::strerror(ENOENT)},
        {"no catalog", signKey + keyset + " " + (dir / "none.json").string(),
         "could not read the catalog " + (dir / "none.json").string() + ": " +
             std::strerror(ENOENT)},
        {"no key",
         "--key " + (dir / "none.key").string() + " --key-id catalog-2027" + keyset + catalogFile,
         "could not read the secret key " + (dir / "none.key").string()},
        {"key others may read",
         "--key " + (dir / "shared.key").string() + " --key-id catalog-2027" + keyset + catalogFile,
         "the secret key " + (dir / "shared.key").string() +
             " has mode 0644, so others may read or change it; make it private with: chmod 600 " +
             (dir / "shared.key").string() + "\n"},
        {"key the group may change",
         "--key " + (dir / "group-writable.key").string() + " --key-id catalog-2027" + keyset +
             catalogFile,
         "the secret key " + (dir / "group-writable.key").string() + " has mode 0620,"},
        {"unknown field", signKey + keyset + " " + (dir / "extra.json").string(),
         "the catalog " + (dir / "extra.json").string() +
             " holds keys or null values that the catalog format does not know: \"extra\"\n"},
        {"unknown field in a service",
         signKey + keyset + " " + (dir / "service-extra.json").string(),
         "the catalog " + (dir / "service-extra.json").string() +
             " holds keys or null values that the catalog format does not know in service "
             "\"nitter-two\" (number 2 in \"services\"): \"colour\"\n"},
        {"null in a service", signKey + keyset + " " + (dir / "service-null.json").string(),
         "the catalog " + (dir / "service-null.json").string() +
             " holds keys or null values that the catalog format does not know in service "
             "\"nitter-one\" (number 1 in \"services\"): \"displayName\"\n"},
        {"a service without its review time",
         signKey + keyset + " " + (dir / "no-reviewed.json").string(),
         "the catalog " + (dir / "no-reviewed.json").string() +
             " does not decode: service \"nitter-two\" (number 2 in \"services\"): "
             "\"reviewed\": required key is missing\n"},
        {"a review time that is no number",
         signKey + keyset + " " + (dir / "text-reviewed.json").string(),
         "the catalog " + (dir / "text-reviewed.json").string() +
             " does not decode: service \"nitter-one\" (number 1 in \"services\"): "
             "\"reviewed\": expected an unsigned integer\n"},
        {"a service without an id", signKey + keyset + " " + (dir / "no-id.json").string(),
         "the catalog " + (dir / "no-id.json").string() +
             " does not decode: service number 2 in \"services\": \"id\": required key is "
             "missing\n"},
        // Named as written, not as JSON escapes.
        {"an id that is not ASCII", signKey + keyset + " " + (dir / "accented-id.json").string(),
         "the catalog " + (dir / "accented-id.json").string() +
             " would be refused: service \"caf\u00e9-\u65e5\u672c\" (number 1 in \"services\"): "
             "\"id\" must have 1 to 64 characters from a-z, 0-9 and \"-\"\n"},
        {"not JSON", signKey + keyset + " " + (dir / "broken.json").string(),
         "the catalog " + (dir / "broken.json").string() + " does not decode"},
        {"a service rule", signKey + keyset + " " + (dir / "appended.json").string(),
         "the catalog " + (dir / "appended.json").string() +
             " would be refused: service \"another-nitter\" (number 3 in \"services\"): service "
             "ids "
             "must be unique and in ascending order, and \"another-nitter\" comes after "
             "\"nitter-two\"; sort the services by \"id\"\n"},
    };
    // Every case gets the same leading options, so only `arguments` differ. All cases write into
    // the same dir/out, which no case is allowed to create.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(run("sign --manifest --allow-untrusted-key --out " + (dir / "out").string() +
                          " " + c.arguments,
                      dir / "log.txt"),
                  0);
        // Refused for what it is, not for how it was asked, naming the file.
        const std::string log = testing::readFile(dir / "log.txt");
        // rfind(x, 0) == 0 is a prefix check: it finds x only at position 0.
        EXPECT_EQ(log.rfind("scourlet-sign-catalog: " + c.says, 0), 0u) << log;
        // Checked after every case. If a refusal made the folder, this case and every later one
        // would fail, since nothing removes it.
        EXPECT_FALSE(std::filesystem::exists(dir / "out"));
    }
}

// The arguments that sign `file` in `dir` into `dir`/out with its manifest,
// with a key made now and trusted by dir/keys.json, for programs that carry
// that keyset (the programs built from the source tree do not trust it).
struct CatalogSigning {
    // Members are built in declaration order (dir, key, keyset) before this body runs. That is why
    // `keyset` may use `key` in its initializer, and why the body can write both files; reordering
    // the fields would break this.
    explicit CatalogSigning(const testing::TempDir& dir) : dir(dir) {
        writeKeyFile(dir / "catalog.key", key);
        testing::writeFile(dir / "keys.json", keyset);
    }

    // Extra options in `more` go after the catalog file, so the tool must accept options after its
    // positional argument.
    std::vector<std::string> operator()(const std::string& file,
                                        std::vector<std::string> more = {}) const {
        std::vector<std::string> arguments = {"sign",
                                              "--key",
                                              (dir / "catalog.key").string(),
                                              "--key-id",
                                              "catalog-2027",
                                              "--keyset",
                                              (dir / "keys.json").string(),
                                              "--allow-untrusted-key",
                                              "--maker-host",
                                              std::string(kFixtureHost),
                                              "--manifest",
                                              "--out",
                                              (dir / "out").string(),
                                              (dir / file).string()};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return arguments;
    }

    // A reference: a CatalogSigning must not outlive the TempDir it was given.
    const testing::TempDir& dir;
    // A fresh key for each CatalogSigning, so every test that builds one signs with its own key.
    const FixtureKey key = FixtureKey::generate("catalog-2027");
    const std::string keyset = testing::keysetText({&key});
};

// A run interrupted at any of its renames (the catalog, its signature, the
// update manifest), killed or failing there, is named by the next run when
// it left files that the programs refuse, and the next run that completes
// leaves files that agree and none of the temporaries.
TEST(CatalogSigningToolTest, ARunInterruptedAtAnyRenameIsMendedByTheNextOne) {
    // Each case first signs version 12 cleanly. It then interrupts a version 13 run at one rename
    // and runs version 13 again, which must mend the folder.
    const testing::TempDir dir;
    const CatalogSigning signing(dir);
    const std::string& keyset = signing.keyset;
    FixtureCatalog catalog = smallCatalog();
    testing::writeFile(dir / "v12.json", catalog.text());
    catalog.version = 13;
    testing::writeFile(dir / "v13.json", catalog.text());
    const auto out = dir / "out";
    const auto warning = [&](const std::string& what) {
        return "scourlet-sign-catalog: warning: " + what + "\n";
    };
    const std::string json = (out / "privacy-services.json").string();
    const std::string sig = (out / "privacy-services.sig").string();
    // The trailing underscore is there because `unsigned` is a keyword.
    const std::string unsigned_ =
        warning("the signature " + sig + " does not verify the catalog " + json + " beside it");
    const std::string unnamed =
        warning("the update manifest " + (out / "current.json").string() +
                " does not name the catalog " + json + " and the signature " + sig + " beside it");
    // Renames count from 1 in the interrupted run: catalog, signature, manifest. Killed at 2, the
    // new catalog sits beside the old signature (`unsigned_`). Killed at 3, both are new but the
    // manifest still names version 12 (`unnamed`). Killed at 1, nothing has moved yet. A failed
    // rename makes the tool exit 1 with nothing left that the next run warns about.
    const struct {
        int rename;
        const char* how;
        std::string warning;  // what the next run says first
    } cases[] = {
        {1, "kill", ""}, {2, "kill", unsigned_}, {3, "kill", unnamed},
        {1, "fail", ""}, {2, "fail", ""},        {3, "fail", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rename) + ":" + c.how);
        // Each case starts from an empty folder, so one case's leftovers cannot reach the next.
        std::filesystem::remove_all(out);
        ASSERT_EQ(testing::runProgram(SCOURLET_SIGN_TOOL, signing("v12.json"), dir / "log.txt"), 0)
            << testing::readFile(dir / "log.txt");
        {
            // The environment is confined by its block to the one interrupted run. The runs before
            // and after it rename normally.
            const testing::RenameFaultEnvironment environment(
                SCOURLET_RENAME_FAULT_LIBRARY, std::to_string(c.rename) + ":" + c.how);
            // A run killed with SIGKILL is expected to report -1, and a rename failing with EIO to
            // give status 1.
            EXPECT_EQ(testing::runProgram(SCOURLET_SIGN_TOOL, signing("v13.json"), dir / "log.txt"),
                      std::string_view(c.how) == "kill" ? -1 : 1)
                << testing::readFile(dir / "log.txt");
        }
        ASSERT_EQ(testing::runProgram(SCOURLET_SIGN_TOOL, signing("v13.json"), dir / "log.txt"), 0)
            << testing::readFile(dir / "log.txt");
        const std::string log = testing::readFile(dir / "log.txt");
        // Everything before "signed version" is the warning about the leftover state, if any,
        // followed by the untrusted-key warning every run with this key gives.
        EXPECT_EQ(log.substr(0, log.find("signed version")),
                  c.warning + untrustedKey(dir / "keys.json"));

        const std::string payload = testing::readFile(out / "privacy-services.json");
        const std::string envelope = testing::readFile(out / "privacy-services.sig");
        // The final files must verify together and carry version 13, whatever the interruption
        // left.
        const auto verified = PrivacyServicesCatalog::verify(payload, envelope, keyset, {});
        ASSERT_TRUE(verified.ok());
        EXPECT_EQ(verified->catalog().version, 13u);
        const auto manifest =
            PrivacyCatalogManifest::parse(testing::readFile(out / "current.json"), kFixtureHost);
        ASSERT_TRUE(manifest.ok());
        EXPECT_EQ(manifest->payload.sha256, testing::sha256HexOf(payload));
        EXPECT_EQ(manifest->signature.sha256, testing::sha256HexOf(envelope));
        // Temporaries are the dot-files hiddenFiles lists. None may remain once a complete run has
        // tidied up.
        EXPECT_EQ(hiddenFiles(out), std::vector<std::string>{});
    }
}

// Folders that do not exist yet are made private, the key file is private, and the printed keyset
// entry is what add-key writes.
TEST(CatalogSigningToolTest, MakesAKeyInAPrivateFolderAndAddsItToAKeysetTheProgramsAccept) {
    const testing::TempDir dir;
    const auto keyFile = dir / "keys" / "new" / "catalog.key";
    // keys and keys/new do not exist yet, so generate-key must create both. Its standard output,
    // kept in entry.txt, is compared with the keyset text further down.
    ASSERT_EQ(run("generate-key " + keyFile.string() + " catalog-2027", dir / "entry.txt"), 0)
        << testing::readFile(dir / "entry.txt");
    for (const auto& folder : {dir / "keys", dir / "keys" / "new"}) {
        // Masking with perms::all drops set-id and sticky bits, so only the nine permission bits
        // are compared: 0700.
        EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_all);
    }
    // The key itself must be 0600, owner read and write only.
    EXPECT_EQ(std::filesystem::status(keyFile).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // A key is never overwritten.
    EXPECT_EQ(run("generate-key " + keyFile.string() + " catalog-2027", dir / "log.txt"), 1);
    EXPECT_NE(testing::readFile(dir / "log.txt").find("it exists already"), std::string::npos);

    // Added to a keyset that holds another key, after it in id order, and
    // to a keyset that does not exist yet.
    const FixtureKey other = FixtureKey::generate("catalog-2026");
    testing::writeFile(dir / "keys.json", testing::keysetText({&other}));
    const std::string add =
        "add-key --key " + keyFile.string() + " --key-id catalog-2027 --keyset ";
    // Once with a keyset that holds another key, once with a path that does not exist yet.
    for (const auto& keyset : {dir / "keys.json", dir / "fresh.json"}) {
        ASSERT_EQ(run(add + keyset.string(), dir / "log.txt"), 0)
            << testing::readFile(dir / "log.txt");
        const std::string text = testing::readFile(keyset);
        const auto keys = PrivacyServicesCatalog::parseKeyset(text);
        ASSERT_TRUE(keys.ok()) << text;
        // entry.txt ends with a line feed, removed here. The keyset must then end with that exact
        // member text followed by the closing brace.
        std::string entry = testing::readFile(dir / "entry.txt");
        entry.pop_back();
        EXPECT_TRUE(text.ends_with(entry + "}")) << text;
        // keys.json already held catalog-2026, so it now holds 2 keys; fresh.json holds only the
        // new one.
        EXPECT_EQ(keys->size(), keyset == dir / "keys.json" ? 2u : 1u);
        // Adding it again changes nothing.
        EXPECT_EQ(run(add + keyset.string(), dir / "log.txt"), 0);
        // Equal text after a second add-key means the file was left as it was, not rewritten in
        // another layout.
        EXPECT_EQ(testing::readFile(keyset), text);
    }
    testing::writeFile(dir / "catalog.json", smallCatalog().text());
    // Signing with the generated key and the two-key keyset must succeed, so the generated key
    // file and the keyset agree.
    EXPECT_EQ(run("sign --key " + keyFile.string() + " --key-id catalog-2027 --keyset " +
                      (dir / "keys.json").string() + " --allow-untrusted-key --out " +
                      (dir / "out").string() + " " + (dir / "catalog.json").string(),
                  dir / "log.txt"),
              0)
        << testing::readFile(dir / "log.txt");
    // Another key under a name the keyset holds is refused.
    EXPECT_EQ(run("add-key --key " + keyFile.string() + " --key-id catalog-2026 --keyset " +
                      (dir / "keys.json").string(),
                  dir / "log.txt"),
              1);
}

TEST(CatalogSigningToolTest, HelpGoesToStandardOutputAndUsageErrorsToStandardError) {
    const testing::TempDir dir;
    // Unlike run(), keeps standard output and standard error in separate files, so each test can
    // check which stream a text went to.
    const auto runApart = [&](const std::string& arguments) {
        const std::string command = std::string(SCOURLET_SIGN_TOOL) + " " + arguments + " >" +
                                    (dir / "out.txt").string() + " 2>" + (dir / "err.txt").string();
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    // Each option is copied into a std::string, since the literals form an initializer list of
    // const char*.
    for (const std::string help : {"--help", "-h", "sign --help"}) {
        EXPECT_EQ(runApart(help), 0);
        EXPECT_EQ(testing::readFile(dir / "out.txt").rfind("usage:\n", 0), 0u);
        EXPECT_EQ(testing::readFile(dir / "err.txt"), "");
    }
    // -V as the other programs take it.
    for (const std::string version : {"--version", "-V"}) {
        EXPECT_EQ(runApart(version), 0);
        // The whole output must be the tool's name, the version from AppConfiguration and one line
        // feed.
        EXPECT_EQ(testing::readFile(dir / "out.txt"),
                  "scourlet-sign-catalog " + std::string(config::kAppVersion) + "\n");
        EXPECT_EQ(testing::readFile(dir / "err.txt"), "");
    }
    // What it refuses is named before the usage.
    EXPECT_EQ(runApart("sign --bogus"), 2);
    EXPECT_EQ(testing::readFile(dir / "out.txt"), "");
    EXPECT_EQ(testing::readFile(dir / "err.txt")
                  .rfind("scourlet-sign-catalog: unknown option \"--bogus\"\nusage:\n", 0),
              0u)
        << testing::readFile(dir / "err.txt");
    EXPECT_EQ(runApart("bogus"), 2);
    EXPECT_EQ(testing::readFile(dir / "out.txt"), "");
    EXPECT_EQ(testing::readFile(dir / "err.txt")
                  .rfind("scourlet-sign-catalog: unknown command \"bogus\"\nusage:\n", 0),
              0u)
        << testing::readFile(dir / "err.txt");
}

// Every command line the tool cannot use, down to a value of the wrong form,
// is refused with its cause, then the usage (status 2); what it can read but
// not use, with the file (status 1).
TEST(CatalogSigningToolTest, EveryRefusalNamesItsCause) {
    // Status 2 cases are refused before any file is opened. The two status 1 cases read files that
    // do not exist.
    const testing::TempDir dir;
    const FixtureKey key = FixtureKey::generate("catalog-2027");
    writeKeyFile(dir / "catalog.key", key);
    testing::writeFile(dir / "keys.json", testing::keysetText({&key}));
    const std::string keyFile = (dir / "catalog.key").string();
    const std::string keyset = (dir / "keys.json").string();
    const std::string none = (dir / "none.json").string();
    using Words = std::vector<std::string>;
    // The options every command that signs needs. The cases add to them or leave some out.
    const Words keyArguments = {"--key", keyFile, "--key-id", "catalog-2027", "--keyset", keyset};
    // `first` is taken by value, so each call returns a new list and the shared lists below are
    // never changed.
    const auto with = [](Words first, const Words& more) {
        first.insert(first.end(), more.begin(), more.end());
        return first;
    };
    // A sign command line that lacks only its catalog file. Adding one file makes it complete, so
    // each case below differs from a valid line by what it adds.
    const Words sign = with(with({"sign"}, keyArguments), {"--out", (dir / "out").string()});
    // --version 2027.01.15.1 is a valid date with serial 1, so sign-rules cases fail only on what
    // they add.
    const Words signRules = with(with({"sign-rules"}, keyArguments),
                                 {"--out", (dir / "out").string(), "--version", "2027.01.15.1"});
    const Words addKey = with({"add-key"}, keyArguments);
    const std::string hostRefused =
        "--maker-host \"evil host/x\" is no host name: give a lower-case host name such as "
        "updates.example.com, without a scheme, port, path or spaces";
    const struct {
        Words arguments;
        int status;
        std::string says;
    } cases[] = {
        {with(sign, {"--bogus", "1", "catalog.json"}), 2, "unknown option \"--bogus\""},
        {with(signRules, {"--bogus", "1", "a.json", "b.json"}), 2, "unknown option \"--bogus\""},
        {with(addKey, {"--out", "x"}), 2, "unknown option \"--out\""},
        {{"generate-key", "--bogus", "x", "y"}, 2, "unknown option \"--bogus\""},
        {with(signRules, {"--channel", "gamma", "a.json", "b.json"}), 2,
         "unknown channel \"gamma\": --channel takes stable or beta"},
        {with(sign, {"catalog.json", "--key"}), 2, "--key needs a value"},
        {{"sign", "--key", "--key-id", "catalog-2027"}, 2, "--key needs a value"},
        {with(sign, {"--key", keyFile, "catalog.json"}), 2, "--key is given twice"},
        {{"sign"},
         2,
         "sign needs --key <secret-key-file>, --key-id <id>, --keyset <keyset.json> and --out "
         "<folder>"},
        {{"sign", "--key", keyFile, "--keyset", keyset, "catalog.json"},
         2,
         "sign needs --key-id <id> and --out <folder>"},
        {sign, 2, "sign needs the catalog file to sign"},
        {with(sign, {"a.json", "b.json"}), 2,
         "sign takes one catalog file; \"b.json\" is one too many"},
        {with(signRules, {"a.json"}), 2,
         "sign-rules takes two rule files, data.min.json and scourlet-supplementary.json in that "
         "order; it was given 1"},
        {with(with({"sign-rules"}, keyArguments), {"--out", "out", "a.json", "b.json"}), 2,
         "sign-rules needs --version <yyyy.mm.dd.n>"},
        {with(signRules, {"--min-app-version", "abc", "a.json", "b.json"}), 2,
         "--min-app-version \"abc\" is no version: give 1 to 6 numbers joined by dots, such as "
         "1.2"},
        {with(signRules, {"--maker-host", "evil host/x", "a.json", "b.json"}), 2, hostRefused},
        {with(sign, {"--maker-host", "evil host/x", "catalog.json"}), 2, hostRefused},
        {with(sign, {"--maker-host", "https://updates.example.com", "catalog.json"}), 2,
         "--maker-host \"https://updates.example.com\" is no host name:"},
        {{"sign", "--key", keyFile, "--key-id", "Catalog_2027", "--keyset", keyset, "--out", "o",
          "c.json"},
         2,
         "--key-id \"Catalog_2027\" is no key id: a key id has 1 to 64 characters from a-z, 0-9 "
         "and \"-\""},
        {{"add-key", "--key", keyFile, "--keyset", keyset}, 2, "add-key needs --key-id <id>"},
        {with(addKey, {"extra.json"}), 2,
         "add-key takes no file besides its options; \"extra.json\" is one too many"},
        {{"generate-key", "only-one"},
         2,
         "generate-key takes a secret key file and a key id; it was given 1 argument"},
        {{"generate-key", (dir / "new.key").string(), "Catalog_2027"},
         2,
         "\"Catalog_2027\" is no key id: a key id has 1 to 64 characters from a-z, 0-9 and \"-\""},
        {with(with({"sign-rules"}, keyArguments),
              {"--out", (dir / "out").string(), "--version", "2027.1.15.1", "a.json", "b.json"}),
         2, "the version must look like 2026.03.01.1 (date and a serial from 1)"},
        {with(with({"sign-rules"}, keyArguments),
              {"--out", (dir / "out").string(), "--version", "2027.02.30.1", "a.json", "b.json"}),
         2, "the version 2027.02.30.1 does not begin with a real date"},
        {with(signRules, {"--published-at", "yesterday", "a.json", "b.json"}), 2,
         "--published-at must look like 2026-03-01T08:00:00Z"},
        {with(signRules, {none, none}), 1,
         "could not read the rule file " + none + ": " + std::strerror(ENOENT)},
        {with(sign, {none}), 1,
         "could not read the catalog " + none + ": " + std::strerror(ENOENT)},
    };
    // Each case gets the same log file. Every log is read right after its own run.
    for (const auto& c : cases) {
        // The words joined with spaces, only to name the case when it fails.
        std::string line;
        for (const std::string& word : c.arguments) {
            line.append(" ").append(word);
        }
        SCOPED_TRACE(line);
        EXPECT_EQ(testing::runProgram(SCOURLET_SIGN_TOOL, c.arguments, dir / "log.txt"), c.status);
        const std::string log = testing::readFile(dir / "log.txt");
        const std::string first = "scourlet-sign-catalog: " + c.says;
        EXPECT_EQ(log.rfind(first, 0), 0u) << log;
        // A usage error must print the usage after its cause. A status 1 refusal must be one line:
        // its only line feed is its last character.
        if (c.status == 2) {
            EXPECT_NE(log.find("\nusage:\n"), std::string::npos) << log;
        } else {
            EXPECT_EQ(log.find('\n'), log.size() - 1) << log;
        }
        // None of the cases may create dir/out, not even the status 1 cases that passed --out.
        EXPECT_FALSE(std::filesystem::exists(dir / "out"));
    }
}

// An empty value, as an unset variable gives, is refused as a value of the
// wrong form, whichever option or file it stands for: never taken as the
// working folder, in which nothing is written.
TEST(CatalogSigningToolTest, AnEmptyValueIsRefusedAndNothingIsWritten) {
    // One value at a time is emptied in an otherwise valid sign command. The tool runs with
    // dir/work as its working folder, where an empty path taken as "." would write.
    const testing::TempDir dir;
    const CatalogSigning signing(dir);
    testing::writeFile(dir / "catalog.json", smallCatalog().text());
    // Starts empty and is checked again after every case.
    std::filesystem::create_directory(dir / "work");
    const struct {
        std::string replaced;  // the word that is left empty
        std::string says;
    } cases[] = {
        {(dir / "out").string(), "--out is given an empty value"},
        {(dir / "catalog.key").string(), "--key is given an empty value"},
        {(dir / "keys.json").string(), "--keyset is given an empty value"},
        {(dir / "catalog.json").string(), "an argument is empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.replaced);
        std::vector<std::string> arguments = signing("catalog.json");
        // Replaces every word equal to `replaced`. Each of these paths occurs once, so exactly one
        // argument becomes "".
        std::replace(arguments.begin(), arguments.end(), c.replaced, std::string());
        // Run in a folder of its own, which must stay empty.
        arguments.insert(arguments.begin(), {"-c", "cd \"$0\" && exec \"$@\"",
                                             (dir / "work").string(), SCOURLET_SIGN_TOOL});
        // Status 2: an empty value is a usage error, refused before anything is opened.
        EXPECT_EQ(testing::runProgram("/bin/sh", arguments, dir / "log.txt"), 2);
        const std::string log = testing::readFile(dir / "log.txt");
        EXPECT_EQ(log.rfind("scourlet-sign-catalog: " + c.says + "\nusage:\n", 0), 0u) << log;
        EXPECT_TRUE(std::filesystem::is_empty(dir / "work"));
        EXPECT_FALSE(std::filesystem::exists(dir / "out"));
    }
}

// A signing that cannot write every file leaves those of the last signing
// as they were, byte for byte.
TEST(CatalogSigningToolTest, AFailedWriteLeavesThePreviouslySignedFilesWhole) {
    // Each case starts from a folder that holds a complete signing of version 12. The run signing
    // version 13 must fail, and the folder must match its snapshot exactly.
    const testing::TempDir dir;
    const FixtureKey key = FixtureKey::generate("catalog-2027");
    writeKeyFile(dir / "catalog.key", key);
    testing::writeFile(dir / "keys.json", testing::keysetText({&key}));
    // A catalog far larger than a disk that fills up after 2 KiB; its
    // signature and manifest would still fit, and so would the message.
    FixtureCatalog catalog = smallCatalog();
    // Ids "nitter-z30" to "nitter-z39" sort after "nitter-two" ('z' follows 't') and among
    // themselves by their two digits, so the catalog keeps ascending order while growing.
    for (int i = 0; i < 10; ++i) {
        catalog.services.push_back(
            FixtureService::nitter("nitter-z" + std::to_string(30 + i), kFixtureReviewed));
    }
    testing::writeFile(dir / "catalog.json", catalog.text());
    catalog.version = 13;
    testing::writeFile(dir / "next.json", catalog.text());
    // More than twice the 2 KiB limit the first case sets, so writing this catalog is sure to pass
    // the limit.
    ASSERT_GT(catalog.text().size(), 2u * 2048);
    const auto out = dir / "out";
    // Like CatalogSigning, but with the output folder as a parameter, which the third case needs.
    const auto signing = [&](const std::filesystem::path& into, const std::string& file) {
        return std::vector<std::string>{"sign",
                                        "--key",
                                        (dir / "catalog.key").string(),
                                        "--key-id",
                                        "catalog-2027",
                                        "--keyset",
                                        (dir / "keys.json").string(),
                                        "--allow-untrusted-key",
                                        "--manifest",
                                        "--out",
                                        into.string(),
                                        (dir / file).string()};
    };
    ASSERT_EQ(
        testing::runProgram(SCOURLET_SIGN_TOOL, signing(out, "catalog.json"), dir / "log.txt"), 0)
        << testing::readFile(dir / "log.txt");

    // `prepare` runs before the snapshot, so its own changes belong to "as it was". The first
    // case's expected message is strerror(EFBIG), the error a write beyond a file size limit
    // returns.
    const struct {
        const char* name;
        std::function<void()> prepare;
        std::filesystem::path into;
        std::optional<std::uint64_t> fileSizeLimit;
        std::string says;
    } cases[] = {
        {"the disk fills up while the catalog is written", [] {}, out, 2048,
         "could not write " + (out / "privacy-services.json").string() + ": " +
             std::strerror(EFBIG) + "; every file is as it was"},
        {"a folder stands where the manifest goes, after the catalog and its signature",
         [&] {
             // Removes the manifest file and puts a folder in its place. A rename of a file onto a
             // folder fails with "Is a directory".
             std::filesystem::remove(out / "current.json");
             std::filesystem::create_directory(out / "current.json");
         },
         out, std::nullopt,
         // What stands there is no manifest: said first.
         "warning: could not read the update manifest " + (out / "current.json").string() +
             ": Is a directory\nscourlet-sign-catalog: could not move " +
             (out / "current.json").string() +
             " into place: Is a directory; every file is as it was"},
        {"a file stands where the output folder goes", [] {}, out / "privacy-services.json",
         std::nullopt,
         "could not make the folder " + (out / "privacy-services.json").string() +
             ": a file stands where it goes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        // Taken after `prepare`, so it holds what the failing run must leave untouched.
        const auto before = testing::folderSnapshot(out);
        EXPECT_EQ(testing::runProgram(SCOURLET_SIGN_TOOL, signing(c.into, "next.json"),
                                      dir / "log.txt", c.fileSizeLimit),
                  1);
        // The whole log must be this one line. Nothing else may be printed, not even a partial
        // success.
        EXPECT_EQ(testing::readFile(dir / "log.txt"), "scourlet-sign-catalog: " + c.says + "\n");
        EXPECT_EQ(testing::folderSnapshot(out), before);
    }
}

// What the programs would make of the files in `out`: the version of the
// catalog that current.json announces, when the signature verifies the
// catalog and current.json names both; otherwise why not.
std::string offeredCatalog(const std::filesystem::path& out, const std::string& keyset) {
    // Checks what the programs check, in their order: signature first, then the manifest's version
    // and both digests. It returns the version, or a text beginning with "refused".
    const std::string payload = testing::readFile(out / "privacy-services.json");
    const std::string envelope = testing::readFile(out / "privacy-services.sig");
    const auto verified = PrivacyServicesCatalog::verify(payload, envelope, keyset, std::nullopt);
    if (!verified) {
        return "refused: the signature does not verify the catalog";
    }
    const auto manifest =
        PrivacyCatalogManifest::parse(testing::readFile(out / "current.json"), kFixtureHost);
    // The manifest must parse for kFixtureHost and name the verified catalog's version and the
    // exact bytes of both files. Any one mismatch is enough to refuse.
    if (!manifest || manifest->version != verified->catalog().version ||
        manifest->payload.sha256 != testing::sha256HexOf(payload) ||
        manifest->signature.sha256 != testing::sha256HexOf(envelope)) {
        return "refused: current.json does not name the catalog and its signature";
    }
    return std::to_string(manifest->version);
}

// Two runs on one folder: while the first is held before any of its renames,
// a second is refused by the folder's lock at once and changes nothing; the
// first then completes, and so does the second when run again. Every run
// that says it signed leaves files that the programs accept.
TEST(CatalogSigningToolTest, ASecondRunOnAFolderInUseIsRefusedAndChangesNothing) {
    // Versions 12, 13 and 14 of one catalog. The first run is held at each of its three renames in
    // turn and meets a second run signing 13 or 14.
    const testing::TempDir dir;
    const CatalogSigning signing(dir);
    FixtureCatalog catalog = smallCatalog();
    testing::writeFile(dir / "v12.json", catalog.text());
    catalog.version = 13;
    testing::writeFile(dir / "v13.json", catalog.text());
    catalog.version = 14;
    testing::writeFile(dir / "v14.json", catalog.text());
    const auto out = dir / "out";
    const std::string refused =
        "scourlet-sign-catalog: another signing run is under way in " + out.string() +
        ", a folder this run would write or tidy; this run changed nothing: run it again once "
        "that one has finished\n";
    // The second run signs the same version 13 as the first run, or the next version, 14. The lock
    // must refuse either.
    const struct {
        const char* name;
        const char* file;
        const char* version;
    } seconds[] = {{"the same catalog", "v13.json", "13"}, {"the next catalog", "v14.json", "14"}};
    // The first run's renames: the catalog, its signature, the manifest.
    for (int rename = 1; rename <= 3; ++rename) {
        for (const auto& second : seconds) {
            SCOPED_TRACE("held before rename " + std::to_string(rename) + ", then " + second.name);
            // Each pairing starts from a clean folder signed with version 12.
            std::filesystem::remove_all(out);
            ASSERT_EQ(testing::runProgram(SCOURLET_SIGN_TOOL, signing("v12.json"), dir / "log.txt"),
                      0)
                << testing::readFile(dir / "log.txt");
            // Started with the rename fault library and the rename number, and expected to stop
            // just before that rename until released.
            testing::HeldProgram first(SCOURLET_SIGN_TOOL, signing("v13.json"), dir / "first.txt",
                                       SCOURLET_RENAME_FAULT_LIBRARY, rename);
            ASSERT_TRUE(first.held()) << testing::readFile(dir / "first.txt");

            // The second run must give exactly `refused` and leave `out` as it found it, while the
            // first run has a partly done rename sequence under way.
            testing::expectRefusedChangingNothing(SCOURLET_SIGN_TOOL, signing(second.file),
                                                  dir / "second.txt", refused, out);

            // Once released, the first run completes and the folder offers 13, so the refused run
            // left nothing behind.
            ASSERT_EQ(first.release(), 0) << testing::readFile(dir / "first.txt");
            EXPECT_EQ(offeredCatalog(out, signing.keyset), "13");
            // Run again after the first has finished, the second run is no longer locked out. It
            // must end with its own version offered and no temporaries left.
            ASSERT_EQ(
                testing::runProgram(SCOURLET_SIGN_TOOL, signing(second.file), dir / "second.txt"),
                0)
                << testing::readFile(dir / "second.txt");
            EXPECT_EQ(offeredCatalog(out, signing.keyset), second.version);
            EXPECT_EQ(hiddenFiles(out), std::vector<std::string>{});
        }
    }
}

// The programs check catalogs with the catalog's keyset they carry: a new
// key added to a copy of the rule feed's keyset is refused before anything
// is written, naming the cause and both keysets. Signed all the same when
// insisted upon, with a warning, over a catalog another key signed, which is
// named for that key, not for a signature that does not verify.
TEST(CatalogSigningToolTest, AKeyOrKeysetThatTheProgramsDoNotTrustForCatalogsIsNamed) {
    const testing::TempDir dir;
    const CatalogSigning signing(dir);
    FixtureCatalog catalog = smallCatalog();
    testing::writeFile(dir / "v12.json", catalog.text());
    catalog.version = 13;
    testing::writeFile(dir / "v13.json", catalog.text());
    const auto out = dir / "out";
    ASSERT_EQ(testing::runProgram(SCOURLET_SIGN_TOOL, signing("v12.json"), dir / "log.txt"), 0)
        << testing::readFile(dir / "log.txt");

    // The keysets the programs built from this source tree carry.
    const std::filesystem::path resources =
        std::filesystem::path(SCOURLET_SOURCE_DIR) / "ScourletCore/Resources";
    const auto ruleFeedKeys = resources / "rule-feed-keys.json";
    const auto copy = dir / "copy.json";
    // A copy of the rule feed's keyset, with a new key added, stands for a keyset taken from the
    // wrong file.
    std::filesystem::copy_file(ruleFeedKeys, copy);
    writeKeyFile(dir / "new.key", FixtureKey::generate("new-2027"));
    ASSERT_EQ(run("add-key --key " + (dir / "new.key").string() + " --key-id new-2027 --keyset " +
                      copy.string(),
                  dir / "log.txt"),
              0)
        << testing::readFile(dir / "log.txt");
    // The valid arguments with the new key, its id and the copied keyset, and without
    // --allow-untrusted-key. std::replace swaps only words equal to the whole path or id.
    auto withNewKey = signing("v13.json");
    withNewKey.erase(std::find(withNewKey.begin(), withNewKey.end(), "--allow-untrusted-key"));
    std::replace(withNewKey.begin(), withNewKey.end(), (dir / "catalog.key").string(),
                 (dir / "new.key").string());
    std::replace(withNewKey.begin(), withNewKey.end(), std::string("catalog-2027"),
                 std::string("new-2027"));
    std::replace(withNewKey.begin(), withNewKey.end(), (dir / "keys.json").string(), copy.string());
    // The first key id in the rule feed's keyset, as Json iterates it. The expected message names
    // this id as the evidence that the copy is the rule feed's keyset.
    const std::string ruleFeedKey =
        Json::parse(testing::readFile(ruleFeedKeys)).items().begin().key();
    // Reused below, in the refusal without the flag and in the warning with it, so both must name
    // the same causes.
    const std::string causes =
        "the programs do not trust the key \"new-2027\": the catalog's keyset that they carry, " +
        (resources / "privacy-services-keys.json").string() +
        ", which they check catalogs with, does not hold it; the keyset " + copy.string() +
        " is a copy of the rule feed's keyset, not of the catalog's keyset: it holds \"" +
        ruleFeedKey + "\" of " + ruleFeedKeys.string();
    testing::expectRefusedChangingNothing(
        SCOURLET_SIGN_TOOL, withNewKey, dir / "log.txt",
        "scourlet-sign-catalog: " + causes +
            "; the programs built from " SCOURLET_SOURCE_DIR
            " would refuse what this run signs, so it changed nothing. A key reaches the programs "
            "when it is added to " +
            (resources / "privacy-services-keys.json").string() +
            " and programs built with it are released; until then sign with a key that keyset "
            "holds, or pass --allow-untrusted-key to sign for programs that carry " +
            copy.string() + " instead\n",
        out);

    // The flag is added after the catalog file, where it must still be taken as an option.
    withNewKey.push_back("--allow-untrusted-key");
    ASSERT_EQ(testing::runProgram(SCOURLET_SIGN_TOOL, withNewKey, dir / "log.txt"), 0)
        << testing::readFile(dir / "log.txt");
    const std::string log = testing::readFile(dir / "log.txt");
    // Compares the log up to the last ": " before " services offered now". The first warning is
    // about the version 12 signature still in `out`, made with catalog-2027, which the copied
    // keyset does not hold.
    EXPECT_EQ(log.substr(0, log.rfind(": ", log.find(" services offered now"))),
              "scourlet-sign-catalog: warning: the signature " +
                  (out / "privacy-services.sig").string() +
                  " is made with the key \"catalog-2027\", which the keyset " + copy.string() +
                  " does not hold: the programs that carry that keyset refuse the catalog beside "
                  "it, and only programs that trust \"catalog-2027\" may take it\n"
                  "scourlet-sign-catalog: warning: " +
                  causes +
                  "; signed as --allow-untrusted-key asks, for programs that carry the "
                  "keyset " +
                  copy.string() + ": only those accept it\nsigned version 13 with key " +
                  "\"new-2027\" for programs that carry the keyset " + copy.string());
    // Programs carrying the copied keyset accept version 13. Those carrying the source tree's
    // catalog keyset refuse it.
    EXPECT_EQ(offeredCatalog(out, testing::readFile(copy)), "13");
    EXPECT_EQ(offeredCatalog(out, testing::readFile(resources / "privacy-services-keys.json"))
                  .rfind("refused", 0),
              0u);
}

// v5.json, v4.json, and other-v5.json: version 5 with another catalog.
void writeFifthCatalogs(const testing::TempDir& dir) {
    // Version 5 with two services, version 4 with the same two, then version 5 again with only
    // "nitter-one" once the last service is popped.
    FixtureCatalog catalog = smallCatalog();
    catalog.version = 5;
    testing::writeFile(dir / "v5.json", catalog.text());
    catalog.version = 4;
    testing::writeFile(dir / "v4.json", catalog.text());
    catalog.version = 5;
    catalog.services.pop_back();
    testing::writeFile(dir / "other-v5.json", catalog.text());
}

// A catalog never silently replaces a newer one: a lower version, or the
// same version with another catalog, is refused and leaves the folder as it
// was, byte for byte; the same catalog again is signed, and a lower version
// is signed when the maintainer insists.
TEST(CatalogSigningToolTest, RefusesToReplaceANewerCatalog) {
    // The folder starts with version 5 signed. Lower versions and another catalog under version 5
    // are refused; the same catalog again, and version 4 with the flag, are signed.
    const testing::TempDir dir;
    const CatalogSigning signing(dir);
    writeFifthCatalogs(dir);
    const auto out = dir / "out";
    // This run sets the version that the manifest in `out` announces, which every later run checks
    // against.
    ASSERT_EQ(testing::runProgram(SCOURLET_SIGN_TOOL, signing("v5.json"), dir / "log.txt"), 0)
        << testing::readFile(dir / "log.txt");

    const std::string manifest = (out / "current.json").string();
    // Both ways on from a rollback: the catalog as a version above the one held, or the flag.
    const std::string higherOrInsist =
        "give this catalog a version above 5 instead (such as 6), which every program takes, or "
        "pass --allow-old-version to sign it anyway";
    const std::string sameVersion =
        "the catalog " + (dir / "other-v5.json").string() +
        " has version 5, the version that the update manifest " + manifest +
        " announces with another catalog; the programs refuse a version published again with "
        "other bytes, so give this catalog a higher version";
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        std::string says;
    } refusals[] = {
        {"a lower version", signing("v4.json"),
         "the catalog " + (dir / "v4.json").string() +
             " has version 4, below 5, the version that the update manifest " + manifest +
             " announces; the programs that have 5 refuse 4 as a rollback; " + higherOrInsist},
        {"a lower version, without --manifest",
         [&] {
             // Without --manifest the tool still reads the manifest already in `out`, so a
             // rollback is refused all the same.
             auto arguments = signing("v4.json");
             arguments.erase(std::find(arguments.begin(), arguments.end(), "--manifest"));
             return arguments;
         }(),
         "the catalog " + (dir / "v4.json").string() +
             " has version 4, below 5, the version that the update manifest " + manifest +
             " announces; the programs that have 5 refuse 4 as a rollback; " + higherOrInsist},
        {"the same version with another catalog", signing("other-v5.json"), sameVersion},
        // No flag makes the programs take it.
        {"the same version with another catalog, insisted upon",
         signing("other-v5.json", {"--allow-old-version"}), sameVersion},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.name);
        testing::expectRefusedChangingNothing(SCOURLET_SIGN_TOOL, c.arguments, dir / "log.txt",
                                              "scourlet-sign-catalog: " + c.says + "\n", out);
    }

    // The same catalog again.
    const auto signed5 = testing::folderSnapshot(out);
    EXPECT_EQ(testing::runProgram(SCOURLET_SIGN_TOOL, signing("v5.json"), dir / "log.txt"), 0)
        << testing::readFile(dir / "log.txt");
    EXPECT_EQ(testing::folderSnapshot(out), signed5);

    // Insisted upon: signed, with the reason it would have been refused.
    EXPECT_EQ(testing::runProgram(SCOURLET_SIGN_TOOL, signing("v4.json", {"--allow-old-version"}),
                                  dir / "log.txt"),
              0);
    const std::string log = testing::readFile(dir / "log.txt");
    EXPECT_EQ(log.rfind("scourlet-sign-catalog: warning: the catalog " +
                            (dir / "v4.json").string() + " has version 4, below 5,",
                        0),
              0u)
        << log;
    EXPECT_EQ(offeredCatalog(out, signing.keyset), "4");
}

// An update manifest that cannot be used (cut, emptied, made for another
// host) does not hide the catalog version the folder holds: a lower one is
// refused all the same, naming the true cause, and the folder is left byte
// for byte.
TEST(CatalogSigningToolTest, ARollbackIsRefusedOverAManifestThatCannotBeUsed) {
    // Each case signs version 4, damages the manifest or signs it for another host, then expects
    // the version 2 run to be refused with a message naming both the manifest's problem and the
    // rollback.
    const testing::TempDir dir;
    const CatalogSigning signing(dir);
    FixtureCatalog catalog = smallCatalog();
    catalog.version = 4;
    testing::writeFile(dir / "v4.json", catalog.text());
    // Version 2 is below 4, so every case is a rollback however the manifest reads.
    catalog.version = 2;
    testing::writeFile(dir / "v2.json", catalog.text());
    const auto out = dir / "out";
    const std::string manifest = (out / "current.json").string();
    const std::string held =
        "the catalog " + (dir / "v2.json").string() + " has version 2, below 4, the version ";
    const std::string rollback =
        "; the programs that have 4 refuse 2 as a rollback; give this catalog a version above 4 "
        "instead (such as 5), which every program takes, or pass --allow-old-version to sign it "
        "anyway\n";
    const struct {
        const char* name;
        // The host given as --maker-host when version 4 is signed.
        std::string host;  // that v4 was signed for
        std::function<void()> damage;
        std::string says;
    } cases[] = {
        {"cut in half", std::string(kFixtureHost),
         [&] {
             const std::string text = testing::readFile(manifest);
             testing::writeFile(manifest, text.substr(0, text.size() / 2));
         },
         "the update manifest " + manifest +
             " is damaged or cut short: it is no update manifest the programs read; " + held +
             "of the catalog " + (out / "privacy-services.json").string() + rollback},
        {"empty", std::string(kFixtureHost), [&] { testing::writeFile(manifest, ""); },
         "the update manifest " + manifest + " is empty; " + held + "of the catalog " +
             (out / "privacy-services.json").string() + rollback},
        {"made for another host", "other.example.com", [] {},
         "the update manifest " + manifest + " was made for the host other.example.com, not for " +
             std::string(kFixtureHost) + ": the programs of " + std::string(kFixtureHost) +
             " refuse it; " + held + "that the update manifest " + manifest + " announces" +
             rollback},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(out);
        auto first = signing("v4.json");
        // Replaces the --maker-host value. Only the third case changes it, to other.example.com.
        std::replace(first.begin(), first.end(), std::string(kFixtureHost), c.host);
        ASSERT_EQ(testing::runProgram(SCOURLET_SIGN_TOOL, first, dir / "log.txt"), 0)
            << testing::readFile(dir / "log.txt");
        c.damage();
        // The version 2 run always uses kFixtureHost. For a damaged manifest the held version
        // comes from the catalog file; for the other host's manifest it comes from what that
        // manifest announces.
        testing::expectRefusedChangingNothing(SCOURLET_SIGN_TOOL, signing("v2.json"),
                                              dir / "log.txt", "scourlet-sign-catalog: " + c.says,
                                              out);
    }
}

// A folder whose catalog and update manifest are both damaged holds a
// catalog version nobody can tell: a version is refused, naming both, even
// the one signed there before with another catalog, until the maintainer
// insists.
TEST(CatalogSigningToolTest, AFolderWhoseCatalogVersionCannotBeToldRefusesUntilInsistedUpon) {
    // Both sources of the held version are damaged: the catalog is not JSON and the manifest is
    // cut in half. Any version is then refused, until the flag is given.
    const testing::TempDir dir;
    const CatalogSigning signing(dir);
    writeFifthCatalogs(dir);
    const auto out = dir / "out";
    ASSERT_EQ(testing::runProgram(SCOURLET_SIGN_TOOL, signing("v5.json"), dir / "log.txt"), 0)
        << testing::readFile(dir / "log.txt");
    testing::writeFile(out / "privacy-services.json", "<html>gone</html>");
    const std::string manifest = testing::readFile(out / "current.json");
    testing::writeFile(out / "current.json", manifest.substr(0, manifest.size() / 2));
    for (const char* file : {"v4.json", "other-v5.json"}) {
        SCOPED_TRACE(file);
        // file[1] is '4' in "v4.json" and 't' in "other-v5.json", so the second file gets "5".
        const std::string version = file[1] == '4' ? "4" : "5";
        const std::string unknown =
            "which catalog versions " + out.string() + " holds is not known (the update manifest " +
            (out / "current.json").string() +
            " names no catalog version the programs read; the catalog " +
            (out / "privacy-services.json").string() + " does not decode), so version " + version +
            " of the catalog " + (dir / file).string() +
            " may be below one of them, which the programs that have it refuse as a rollback";
        // Even version 5, the version signed here before, is refused, since the folder's version
        // cannot be told.
        testing::expectRefusedChangingNothing(
            SCOURLET_SIGN_TOOL, signing(file), dir / "log.txt",
            "scourlet-sign-catalog: " + unknown + "; pass --allow-old-version to sign it anyway\n",
            out);
    }
    // With the flag, the other version 5 catalog is signed over the damaged files, and the folder
    // again offers a version the programs accept.
    EXPECT_EQ(
        testing::runProgram(SCOURLET_SIGN_TOOL, signing("other-v5.json", {"--allow-old-version"}),
                            dir / "log.txt"),
        0)
        << testing::readFile(dir / "log.txt");
    EXPECT_EQ(offeredCatalog(out, signing.keyset), "5");
}

}  // namespace
}  // namespace scourlet
