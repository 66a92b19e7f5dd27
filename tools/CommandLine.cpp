/*
 * Shared command-line pieces for the signing commands: the usage text, the writers that print a
 * cause to standard error and return the exit status, the rule for refusing a version, and the
 * reading of the key, keyset, output folder and host options into SigningOptions. A command adds
 * its own options to signingArguments() and reads its arguments with them. It then calls
 * takeSigningOptions() and turns any cause into usageError(). Later failures go through fail(),
 * and a version refusal goes through refuse(), whose empty answer means the run carries on.
 * validHostName() and hostOf() check and extract host names for those options.
 */
#include "CommandLine.h"

#include <iostream>
#include <vector>

#include "ScourletCore/platform/PrintableText.h"
#include "SecretKey.h"

namespace scourlet::signtool {

// Printed whole by usage(), so it follows the cause line of every usage error and goes out with
// every status 2.
const std::string_view kUsage =
    "usage:\n"
    "  scourlet-sign-catalog generate-key <secret-key-file> <key-id>\n"
    "  scourlet-sign-catalog add-key --key <secret-key-file> --key-id <id>\n"
    "      --keyset <keyset.json>\n"
    "  scourlet-sign-catalog sign --key <secret-key-file> --key-id <id>\n"
    "      --keyset <keyset.json> --out <folder> [--manifest] [--maker-host <host>]\n"
    "      [--allow-old-version] [--allow-untrusted-key] <catalog.json>\n"
    "  scourlet-sign-catalog sign-rules --key <secret-key-file> --key-id <id>\n"
    "      --keyset <rule-feed-keys.json> --version <yyyy.mm.dd.n> --out <folder>\n"
    "      [--channel stable|beta] [--maker-host <host>] [--min-app-version <v>]\n"
    "      [--note <text>]... [--published-at <yyyy-mm-ddThh:mm:ssZ>]\n"
    "      [--allow-old-version] [--allow-untrusted-key]\n"
    "      <data.min.json> <scourlet-supplementary.json>\n"
    "  scourlet-sign-catalog -h, --help | -V, --version\n"
    "\n"
    "generate-key makes a key (and its folder, mode 0700) and prints its keyset\n"
    "entry; add-key adds the public key of a secret key file to a keyset, written\n"
    "as the programs require (one line, no spaces, key ids in order).\n"
    "\n"
    "The programs check rules releases with the rule feed's keyset they carry\n"
    "(ScourletCore/Resources/rule-feed-keys.json of the source tree this tool was\n"
    "built from) and catalogs with the catalog's (privacy-services-keys.json\n"
    "there); sign and sign-rules judge what they sign, and the tree they sign\n"
    "into, with that keyset. A key it does not hold, or a --keyset of the other\n"
    "kind, is refused, naming both keysets; --allow-untrusted-key signs anyway,\n"
    "with a warning, for programs that carry the --keyset given. --maker-host\n"
    "(default: the host this tool was built with) is the host whose programs\n"
    "fetch the files.\n"
    "\n"
    "Versions only rise. sign-rules refuses a version below the shipped rules'\n"
    "version, and one below any release the --out tree holds (named by either\n"
    "channel's manifest, or in a version folder with both rule files); sign\n"
    "refuses a catalog version below the highest one in --out (that of\n"
    "current.json or of the catalog there). When something there that may hold a\n"
    "release cannot be read, or a damaged file is all that names one, which\n"
    "releases --out holds is not known: every version is refused, naming it.\n"
    "To publish the same files all the same, sign them as a version above the\n"
    "highest release, which every program takes; --allow-old-version signs the\n"
    "lower version anyway. The same version again is signed only with the same\n"
    "files (how a run that did not finish is completed, or a channel whose files\n"
    "went is mended); with other files it is refused, as the programs refuse\n"
    "it: sign them as a new version.\n"
    "\n"
    "sign and sign-rules lock each folder they write into or tidy (--out, its\n"
    "channel folders and version folders), by whatever path it is reached; no\n"
    "lock file is made. A run that finds a folder it would write held by another\n"
    "run does not wait: it changes nothing and ends with status 1. A folder they\n"
    "make inside one that its group may write (and others may not) is the\n"
    "group's too, whatever the umask: group read, write and search, and setgid.\n"
    "\n"
    "sign-rules says to publish --out only when every channel in it verifies as\n"
    "the programs verify it; otherwise it names the channel that does not and\n"
    "why, leaves what a run left there to mend it, and ends with status 1 (the\n"
    "release it signed stays in place).\n"
    "\n"
    "Exit status: 0 when the command did its work; 1 when the work failed or was\n"
    "refused, or left a tree that must not be published (the message says why; a\n"
    "signing that fails leaves the files it would replace as they were); 2 for a\n"
    "command line it cannot use (an unknown command or option, a missing, empty\n"
    "or malformed argument), having read and written nothing. A file named on\n"
    "the command line that is not there or cannot be read is status 1.\n";

std::string pathText(const std::filesystem::path& path) {
    return printable(path.string());
}

// The separator goes in before every text except the first, judged by whether `all` is still
// empty: {"a", "b"} gives "a; b". A leading empty text leaves `all` empty, so {"", "b"} gives "b"
// with no separator.
std::string joinedCauses(const std::vector<std::string>& texts) {
    std::string all;
    for (const std::string& text : texts) {
        all.append(all.empty() ? "" : "; ").append(text);
    }
    return all;
}

// Returns kUsageError so that a command can end with `return usage();`.
int usage() {
    std::cerr << kUsage;
    return kUsageError;
}

// The cause comes first and then the whole usage text, so the reason stays above the long help.
int usageError(const std::string& cause) {
    std::cerr << "scourlet-sign-catalog: " << cause << "\n";
    return usage();
}

int fail(const std::string& message) {
    std::cerr << "scourlet-sign-catalog: " << message << "\n";
    return kFailed;
}

void warn(const std::string& message) {
    std::cerr << "scourlet-sign-catalog: warning: " << message << "\n";
}

// There are three outcomes. A refusal the flag cannot lift fails at once with only `why`. A
// liftable one without the flag fails naming `instead`, when set, and the flag: why "version 3 is
// below 5" and instead "sign it as 6" give "version 3 is below 5; sign it as 6, which every
// program takes, or pass --allow-old-version to sign it anyway". With the flag it only warns and
// answers nothing.
std::optional<int> refuse(const Refusal& refusal, bool allowOldVersion) {
    if (!refusal.allowed) {
        return fail(refusal.why);
    }
    if (!allowOldVersion) {
        return fail(
            refusal.why + "; " +
            (refusal.instead.empty() ? "" : refusal.instead + ", which every program takes, or ") +
            "pass --allow-old-version to sign it anyway");
    }
    warn(refusal.why);
    return std::nullopt;
}

// Appends to the caller's own lists instead of replacing them, so a command's extra options stay
// known. --allow-old-version is not among these and must come in `more`.
CommandArguments::Known signingArguments(CommandArguments::Known more) {
    more.valued.insert(more.valued.end(),
                       {"--key", "--key-id", "--keyset", "--out", "--maker-host"});
    more.flags.push_back("--allow-untrusted-key");
    return more;
}

std::optional<std::string> takeSigningOptions(const CommandArguments& arguments,
                                              std::string_view command, SigningOptions& options) {
    // Only "add-key" counts as not signing; any other command name must also give --out and may
    // give the host and untrusted-key options.
    const bool signs = command != "add-key";
    struct Needed {
        std::string_view option;
        std::string_view shape;
    };
    // Every missing option is gathered before refusing, so one message names them all.
    std::vector<Needed> needed = {
        {"--key", "<secret-key-file>"}, {"--key-id", "<id>"}, {"--keyset", "<keyset.json>"}};
    if (signs) {
        needed.push_back({"--out", "<folder>"});
    }
    std::vector<std::string> missing;
    for (const Needed& each : needed) {
        if (!arguments.value(each.option)) {
            missing.push_back(std::string(each.option) + " " + std::string(each.shape));
        }
    }
    if (!missing.empty()) {
        std::string list;
        for (std::size_t i = 0; i < missing.size(); ++i) {
            // Joins as "a", "a and b" or "a, b and c", for example "sign needs --key
            // <secret-key-file> and --out <folder>".
            list.append(i == 0 ? "" : i + 1 == missing.size() ? " and " : ", ").append(missing[i]);
        }
        return std::string(command) + " needs " + list;
    }
    // Each value is present here, because the check above returned if any was missing.
    options.keyFile = *arguments.value("--key");
    options.keyID = *arguments.value("--key-id");
    options.keysetFile = *arguments.value("--keyset");
    // The key id is judged only once all the options are known to be there, so a missing option is
    // reported ahead of a bad id.
    if (!validKeyID(options.keyID)) {
        return "--key-id \"" + printable(options.keyID) +
               "\" is no key id: a key id has 1 to 64 characters from a-z, 0-9 and \"-\"";
    }
    if (signs) {
        options.outFolder = *arguments.value("--out");
        // Without --maker-host, makerHost keeps the build's default from SigningOptions.
        if (auto host = arguments.value("--maker-host")) {
            if (!validHostName(*host)) {
                return "--maker-host \"" + printable(*host) +
                       "\" is no host name: give a lower-case host name such as "
                       "updates.example.com, without a scheme, port, path or spaces";
            }
            options.makerHost = *host;
        }
        // For add-key this stays false, since only signing commands read the flag.
        options.allowUntrustedKey = arguments.has("--allow-untrusted-key");
    }
    return std::nullopt;
}

// afterSeparator starts true, so a leading "." or "-" fails, and the final test refuses a trailing
// one or an empty host. "a-b.c" passes, while "a..b", "-a", "a." and "" fail, as do upper-case
// letters, "_" and ":".
bool validHostName(std::string_view host) {
    bool afterSeparator = true;  // a label must come first
    for (const char c : host) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            afterSeparator = false;
        } else if ((c == '.' || c == '-') && !afterSeparator) {
            afterSeparator = true;
        } else {
            return false;
        }
    }
    return !afterSeparator;
}

std::string hostOf(std::string_view url) {
    constexpr std::string_view scheme = "https://";
    if (!url.starts_with(scheme)) {
        return {};
    }
    url.remove_prefix(scheme.size());
    return std::string(url.substr(0, url.find('/')));
}

}  // namespace scourlet::signtool
