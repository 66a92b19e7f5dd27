/*
 * Reads a rules file from disk under a size limit and accepts it only when it decodes as a
 * providers file, then turns the patterns the engine could not compile into warning lines.
 * readRulesFile returns the raw text rather than the decoded file, so the caller compiles from
 * that text. patternWarnings decodes the same text again and compares it with the providers that
 * did compile, so it expects the text readRulesFile returned and the compiled list built from it.
 */
#include "cli/RulesFileLoading.h"

#include <algorithm>
#include <cstdint>

#include "ScourletCore/platform/BoundedFileRead.h"
#include "ScourletCore/platform/PrintableText.h"
#include "ScourletCore/rules/ProvidersFile.h"
#include "ScourletCore/rules/UncompiledPattern.h"

namespace scourlet::cli {

namespace {

// Rules files are a few hundred kilobytes; anything far larger is a mistake.
constexpr std::uintmax_t kMaxRulesFileBytes = 16 * 1024 * 1024;

}  // namespace

Result<std::string, Error> readRulesFile(const std::filesystem::path& path) {
    std::error_code ec;
    // The size is checked before reading, so a file over the limit is refused with a message
    // naming the limit instead of a bare read failure; the read below is given the same limit.
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) {
        return Error{"cannot read rules file " + path.string() + ": " + ec.message()};
    }
    if (size > kMaxRulesFileBytes) {
        return Error{"rules file " + path.string() + " is larger than 16 MiB"};
    }
    auto data = readFileAtMost(path, kMaxRulesFileBytes);
    if (!data) {
        return Error{"cannot read rules file " + path.string()};
    }
    // Decoding here is only a check: the decoded file is dropped and the raw bytes are what the
    // caller gets.
    if (auto decoded = ProvidersFile::decode(*data); !decoded) {
        return Error{path.string() + " is not a providers file: " + decoded.error().message};
    }
    return std::move(*data);
}

std::string patternWarnings(
    const std::filesystem::path& path, std::string_view data,
    std::span<const std::shared_ptr<const RulesEngine::CompiledProvider>> compiled) {
    const auto file = ProvidersFile::decode(data);
    // Text that does not decode yields no warnings; readRulesFile would already have refused it.
    if (!file) {
        return {};
    }
    const std::vector<UncompiledPattern> lost = uncompiledPatterns(*file, compiled);
    // One line per provider, naming each pattern it lost (printable: a
    // pattern may hold a line break or any other control character; cut
    // when long, as a name or pattern of the file may be).
    std::string warnings;
    // Entries of one provider must lie next to each other in `lost`: each pass takes the run
    // sharing the first entry's provider and writes one line for it, so a provider split into two
    // runs would get two lines.
    for (auto each = lost.begin(); each != lost.end();) {
        const auto providerEnd = std::find_if(each, lost.end(), [&](const UncompiledPattern& next) {
            return next.provider != each->provider;
        });
        warnings.append("scourlet: warning: ")
            .append(printable(path.string()))
            .append(": provider \"")
            .append(printable(messageExcerpt(each->provider)))
            .append("\" ");
        // Only the run's first entry is checked: when it is the urlPattern, the line names that
        // pattern alone and the run's other entries are passed over.
        if (each->field == "urlPattern") {
            warnings.append("is left out: its urlPattern \"")
                .append(printable(messageExcerpt(each->pattern)))
                .append("\" does not compile\n");
        } else {
            // With two lost patterns the line ends "lost 2 patterns that do not compile:
            // queryParam \"a\", queryParam \"b\""; with one, "lost 1 pattern that does not
            // compile: ...".
            const auto count = static_cast<std::size_t>(providerEnd - each);
            warnings
                .append(count == 1 ? "lost 1 pattern"
                                   : "lost " + std::to_string(count) + " patterns")
                .append(" that do")
                .append(count == 1 ? "es" : "")
                .append(" not compile:");
            for (auto pattern = each; pattern != providerEnd; ++pattern) {
                warnings.append(pattern == each ? " " : ", ")
                    .append(pattern->field)
                    .append(" \"")
                    .append(printable(messageExcerpt(pattern->pattern)))
                    .append("\"");
            }
            warnings.push_back('\n');
        }
        each = providerEnd;
    }
    return warnings;
}

}  // namespace scourlet::cli
