// The signing tool's command line: its usage text, how a command refuses,
// and the options every command that uses a key takes.
//
//   auto arguments = CommandArguments::read(args, signingArguments({"--manifest"}));
//   if (!arguments) return usageError(arguments.error());
//   SigningOptions options;
//   if (auto cause = takeSigningOptions(*arguments, "sign", options)) return usageError(*cause);
//   if (failed) return fail("could not read " + path.string());
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CommandArguments.h"
#include "ScourletCore/config/BuildSettings.h"

namespace scourlet::signtool {

// Exit statuses: kFailed when the work failed or was refused, kUsageError
// when the command line cannot be used, before anything is read or written.
constexpr int kSuccess = 0;
constexpr int kFailed = 1;
constexpr int kUsageError = 2;

extern const std::string_view kUsage;

// `path` as the tool's messages name it. Paths, and every other text from
// outside (option values, names from files), go into a message through
// printable(), so that none can drive the terminal or hide or reorder what
// the message says.
std::string pathText(const std::filesystem::path& path);

// `texts` joined by "; ", as a message lists several causes.
std::string joinedCauses(const std::vector<std::string>& texts);

// Writes the usage to standard error; kUsageError.
int usage();

// Writes "scourlet-sign-catalog: <cause>" and then the usage to standard
// error; kUsageError.
int usageError(const std::string& cause);

// Writes "scourlet-sign-catalog: <message>" to standard error; kFailed.
int fail(const std::string& message);

// Writes "scourlet-sign-catalog: warning: <message>" to standard error.
void warn(const std::string& message);

// Why a signing must not go ahead over what is published; `allowed` when
// --allow-old-version lets it go ahead all the same. `instead`: the sound way
// on, when there is one besides the flag ("sign these rule files as a
// version above 2027.01.15.1 (such as 2027.01.15.2)").
struct Refusal {
    std::string why;
    bool allowed;
    std::string instead = {};
};

// Fails (kFailed) for a refusal that --allow-old-version does not allow, or
// that it allows but was not given (then naming every way on: `instead`,
// and the flag); warns of one it allows and was given, and answers nothing:
// the run goes on.
std::optional<int> refuse(const Refusal& refusal, bool allowOldVersion);

// What the commands take: the key, the keyset it must be in, where the signed
// files go and the host that serves them.
struct SigningOptions {
    std::filesystem::path keyFile;
    std::string keyID;
    std::filesystem::path keysetFile;
    std::filesystem::path outFolder;
    std::string makerHost{config::kMakerHost};
    // Sign for programs that carry the keyset given, though those built from
    // the source tree do not trust the key (or the keyset is of the other
    // kind): never without a warning.
    bool allowUntrustedKey = false;
};

// The options of a command that signs (--key, --key-id, --keyset, --out,
// --maker-host and --allow-untrusted-key) and its own `more`.
CommandArguments::Known signingArguments(CommandArguments::Known more);

// Fills `options` from `arguments` for `command`: "add-key" takes only the
// key, its id and the keyset; the signing commands also need --out and may
// name --maker-host and --allow-untrusted-key. Why it cannot, naming each missing option or the
// value at fault (a key id or host name the programs could not use).
std::optional<std::string> takeSigningOptions(const CommandArguments& arguments,
                                              std::string_view command, SigningOptions& options);

// Whether `host` is a lower-case host name as the build takes one: labels of
// a-z and 0-9 joined by single "." or "-", no scheme, port or path.
bool validHostName(std::string_view host);

// The host of the address `url` ("https://<host>/..."); empty when it does
// not begin so.
std::string hostOf(std::string_view url);

}  // namespace scourlet::signtool
