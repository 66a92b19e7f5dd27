/*
 * Reads, writes and chooses among the signed rule records kept in the store's state file.
 * decodeRecord and encodeRecord map one record to JSON with base64 byte strings, and State::decode
 * and State::encoded apply them to the whole file. bestOf picks the record to use: it checks
 * signatures first, then runs the full check from the highest version down. bestVerifiedRecord and
 * bestRecord load the state and hand it to bestOf. install takes the lock file, checks the new
 * record against the floor and the stored records, and writes {new record, record in use}
 * atomically.
 */
#include "ScourletCore/ruleupdates/SignedRuleStore.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "ScourletCore/platform/AtomicFileWrite.h"
#include "ScourletCore/platform/BoundedFileRead.h"
#include "ScourletCore/platform/Crypto.h"
#include "ScourletCore/platform/FileLock.h"

namespace scourlet {

namespace {

using Record = SignedRuleFeed::Record;
using State = SignedRuleFeed::State;

// Reads the required string member `key` and base64-decodes it; bytes that are not valid base64
// throw a decoding error naming the key.
std::string bytesMember(const JsonObjectReader& o, std::string_view key) {
    auto bytes = base64Decode(o.required<std::string>(key));
    if (!bytes) {
        throwDecoding(key, "not base64");
    }
    return std::move(*bytes);
}

Record decodeRecord(const Json& json) {
    const JsonObjectReader o(json, "record");
    const Json* proofJson = o.find("proof");
    // A null proof is treated like a missing one, so both fail with the same message.
    if (proofJson == nullptr || proofJson->is_null()) {
        throwDecoding("proof", "required key is missing");
    }
    const JsonObjectReader proof(*proofJson, "proof");
    Record record;
    record.proof.manifest = bytesMember(proof, "manifest");
    record.proof.signature = bytesMember(proof, "signature");
    record.clear = bytesMember(o, "clear");
    record.supplementary = bytesMember(o, "supplementary");
    return record;
}

Json encodeRecord(const Record& record) {
    Json json = Json::object();
    json["proof"] = Json{{"manifest", base64Encode(record.proof.manifest)},
                         {"signature", base64Encode(record.proof.signature)}};
    json["clear"] = base64Encode(record.clear);
    json["supplementary"] = base64Encode(record.supplementary);
    return json;
}

// The components of a feed version.
using Components = std::vector<std::uint64_t>;

// The records `state` holds, `active` first.
std::vector<const Record*> storedRecords(const State& state) {
    // Active always comes first, and the stable sort in bestOf relies on that order to prefer
    // active on a tie.
    std::vector<const Record*> stored{&state.active};
    if (state.previous) {
        stored.push_back(&*state.previous);
    }
    return stored;
}

// The record of `state` to use with the version floor `floor` (see
// Store::bestRecord).
std::optional<SignedRuleFeed::Store::VerifiedRecord> bestOf(const SignedRuleFeed::Store& store,
                                                            const State& state,
                                                            const Components& floor) {
    // The signatures are checked first, which is cheap and tells the version
    // each candidate claims; the full check (digests and a trial compile of
    // the rules) then runs from the highest claim down and stops at the first
    // that passes. That is the same choice as checking every candidate in
    // full, with one compile instead of two in the usual case.
    struct Candidate {
        const Record* record;
        Components version;
    };
    std::vector<Candidate> candidates;
    for (const Record* record : storedRecords(state)) {
        const auto manifest = SignedRuleFeed::verify(record->proof.manifest, record->proof.signature,
                                                     store.trust, store.host, store.appVersion);
        // A record whose signature fails is skipped here, before any full check, so it costs no
        // digest or compile.
        if (!manifest) {
            continue;
        }
        auto version = SignedRuleFeed::versionComponents(manifest->currentVersion);
        // Versions are compared component by component: with a floor of {3,0}, a claim of {2,9} is
        // dropped and {3,0} is kept.
        if (!version || SignedRuleFeed::compareComponents(*version, floor) < 0) {
            continue;
        }
        candidates.push_back({record, std::move(*version)});
    }
    // Stable: on equal versions `active` stays first.
    std::stable_sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
        return SignedRuleFeed::compareComponents(a.version, b.version) > 0;
    });
    for (const Candidate& candidate : candidates) {
        // If the highest candidate fails the full check, for example because its rule bytes no
        // longer match the manifest digests, the next one down is tried.
        if (auto manifest =
                SignedRuleFeed::verify(*candidate.record, store.trust, store.host, store.appVersion)) {
            return SignedRuleFeed::Store::VerifiedRecord{*candidate.record,
                                                         std::move(manifest).value()};
        }
    }
    return std::nullopt;
}

}  // namespace

Result<State, DecodingError> State::decode(std::string_view bytes) {
    return decodeJson(bytes, [](const Json& json) {
        const JsonObjectReader o(json, "state");
        const Json* active = o.find("active");
        // A missing or null "active" fails the decode, while a missing or null "previous" just
        // leaves it absent.
        if (active == nullptr || active->is_null()) {
            throwDecoding("active", "required key is missing");
        }
        State state;
        state.active = decodeRecord(*active);
        if (const Json* previous = o.find("previous");
            previous != nullptr && !previous->is_null()) {
            state.previous = decodeRecord(*previous);
        }
        return state;
    });
}

std::string State::encoded() const {
    Json json = Json::object();
    json["active"] = encodeRecord(active);
    if (previous) {
        json["previous"] = encodeRecord(*previous);
    }
    return dumpJson(json);
}

std::optional<std::filesystem::path> SignedRuleFeed::Store::stateFile() const {
    if (!root) {
        return std::nullopt;
    }
    return *root / kStateFileName;
}

std::optional<std::filesystem::path> SignedRuleFeed::Store::lockFile() const {
    if (!root) {
        return std::nullopt;
    }
    return *root / kLockFileName;
}

std::optional<State> SignedRuleFeed::Store::loadState() const {
    const auto file = stateFile();
    if (!file) {
        return std::nullopt;
    }
    // Links, non-regular files and files over kMaxStateBytes read as nothing, so such a state
    // behaves like an empty store.
    const auto bytes = readFileAtMost(*file, kMaxStateBytes, SymlinkPolicy::refuse);
    if (!bytes) {
        return std::nullopt;
    }
    auto state = State::decode(*bytes);
    if (!state) {
        return std::nullopt;
    }
    return std::move(state).value();
}

std::optional<Record> SignedRuleFeed::Store::bestRecord(std::string_view minimumVersion) const {
    auto best = bestVerifiedRecord(minimumVersion);
    if (!best) {
        return std::nullopt;
    }
    return std::move(best->record);
}

std::optional<SignedRuleFeed::Store::VerifiedRecord> SignedRuleFeed::Store::bestVerifiedRecord(
    std::string_view minimumVersion) const {
    const auto floor = versionComponents(minimumVersion);
    // A minimum that does not parse as a feed version selects no record at all.
    if (!floor) {
        return std::nullopt;
    }
    const auto state = loadState();
    if (!state) {
        return std::nullopt;
    }
    return bestOf(*this, *state, *floor);
}

Result<void, RuleUpdateError> SignedRuleFeed::Store::install(
    const Record& record, std::string_view minimumVersion, const std::stop_token& stop,
    std::chrono::steady_clock::duration lockWait) const {
    if (!root) {
        return RuleUpdateError::fileSystem("there is no folder for installed rules");
    }
    std::error_code ec;
    // The root must exist before the lock, because the lock file lives inside it.
    std::filesystem::create_directories(*root, ec);
    if (ec) {
        return RuleUpdateError::fileSystem("could not create " + root->string() + ": " +
                                           ec.message());
    }
    const auto lock =
        FileLock::acquireBefore(*lockFile(), std::chrono::steady_clock::now() + lockWait, stop);
    // A missing result is the feed rejection. A result holding false means the deadline passed or
    // `stop` was requested while another holder kept the lock.
    if (!lock) {
        return rejection();
    }
    if (!*lock) {
        return RuleUpdateError::fileSystem(
            std::string(stop.stop_requested() ? "stopped while waiting" : "waited in vain") +
            " for another install, which holds \"" + lockFile()->string() + "\"");
    }
    // Everything below runs under the lock, so a concurrent install is seen
    // as stored and cannot be rolled back or overwritten.
    auto manifest = verify(record, trust, host, appVersion);
    // The new record is checked in full only after the lock is held, so a record installed
    // concurrently is already on disk and gets compared below.
    if (!manifest) {
        return manifest.error();
    }
    const auto version = versionComponents(manifest->currentVersion);
    const auto floor = versionComponents(minimumVersion);
    if (!version || !floor || compareComponents(*version, *floor) < 0) {
        return rejection();
    }
    const auto state = loadState();
    std::optional<Record> inUse;
    if (state) {
        // Each stored record whose signature still verifies can block the install. Stored 3.2 with
        // new 3.1 is rejected. Stored 3.2 with manifest A and new 3.2 with manifest B is rejected.
        // Identical manifest bytes pass. A record with a failing signature is ignored.
        for (const Record* old : storedRecords(*state)) {
            const auto oldManifest =
                verify(old->proof.manifest, old->proof.signature, trust, host, appVersion);
            if (!oldManifest) {
                continue;
            }
            const auto oldVersion = versionComponents(oldManifest->currentVersion);
            if (!oldVersion || compareComponents(*version, *oldVersion) < 0) {
                return rejection();
            }
            if (oldManifest->currentVersion == manifest->currentVersion &&
                old->proof.manifest != record.proof.manifest) {
                return rejection();
            }
        }
        // The record kept as previous is the one bestOf would use now, not necessarily the stored
        // active record. A record that no longer verifies in full is dropped instead of kept.
        if (auto best = bestOf(*this, *state, *floor)) {
            inUse = std::move(best->record);
        }
    }
    // Reinstalling the record already in use writes nothing, so previous is not replaced by a copy
    // of active.
    if (inUse && inUse->proof.manifest == record.proof.manifest) {
        return {};
    }
    const State next{record, std::move(inUse)};
    const std::string encoded = next.encoded();
    // The size cap matches the one loadState reads with, so a written state can always be read
    // back.
    if (encoded.size() > kMaxStateBytes) {
        return rejection();
    }
    // The atomic write replaces the state file whole, which is why readers need no lock and a
    // failed write leaves the old file in place.
    if (auto written = writeFileAtomically(*stateFile(), encoded); !written) {
        return RuleUpdateError::fileSystem(written.error().message);
    }
    return {};
}

}  // namespace scourlet
