/*
 * Makes the sign-rules decisions from facts the caller gathered: the rollback floor from the
 * releases held, what becomes of each temporary leftover, and which folders to lock and in what
 * order. None of it touches the file system.
 */
#include "SigningDecisions.h"

#include <algorithm>
#include <cctype>

namespace scourlet::signtool {

// The floor is the highest held version. Unreadable entries always make it unknown, and damaged
// ones do too, but only when nothing at all is held.
Floor rollbackFloor(const Holdings& holdings) {
    Floor floor;
    for (const Held& held : holdings.held) {
        if (!floor.highest || floor.highest->version < held.version) {
            // The comparison is strict, so of equal versions the first held is kept.
            floor.highest = held;
        }
    }
    floor.unknownBecause = holdings.unreadable;
    if (holdings.held.empty()) {
        floor.unknownBecause.insert(floor.unknownBecause.end(), holdings.damaged.begin(),
                                    holdings.damaged.end());
    }
    return floor;
}

bool isBelow(const Version& version, const Floor& floor) {
    // A version is never below an unknown floor, nor below a tree that holds no release.
    return floor.known() && floor.highest && version < floor.highest->version;
}

LeftoverFate leftoverFate(std::string_view name, const std::vector<std::string_view>& names,
                          bool regularFile, bool besideBrokenChannel, LockTry lock) {
    // The six characters mkstemp puts in place of "XXXXXX".
    const auto isTemporarySuffix = [](std::string_view suffix) {
        return suffix.size() == 6 && std::all_of(suffix.begin(), suffix.end(), [](char c) {
                   return std::isalnum(static_cast<unsigned char>(c)) != 0;
               });
    };
    // A leftover is named "." plus a made name plus "." plus six letters or digits, e.g.
    // ".data.min.json.a1B2c3" for "data.min.json".
    const bool temporary = std::any_of(names.begin(), names.end(), [&](std::string_view made) {
        const std::string prefix = "." + std::string(made) + ".";
        return name.starts_with(prefix) && isTemporarySuffix(name.substr(prefix.size()));
    });
    // The order matters. Anything else is left alone, and so is a leftover whose lock is held. One
    // beside a broken channel is kept even when its lock was taken. Any other is removed only if
    // its lock was taken, and kept when that is unknown.
    if (!temporary || !regularFile) {
        return LeftoverFate::notALeftover;
    }
    if (lock == LockTry::held) {
        return LeftoverFate::keepInUse;
    }
    if (besideBrokenChannel) {
        return LeftoverFate::keepForMending;
    }
    return lock == LockTry::taken ? LeftoverFate::remove : LeftoverFate::keepUnknown;
}

LockPlan foldersToLock(const std::vector<TopEntry>& top,
                       const std::vector<std::string>& channelFolders,
                       bool (*isVersion)(std::string_view name),
                       const std::vector<std::string>& written) {
    const auto among = [](const std::vector<std::string>& names, const std::string& name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    std::vector<std::string> first;
    std::vector<std::string> later;
    for (const TopEntry& entry : top) {
        // Only folder entries with a name are planned.
        if (!entry.folder || entry.name.empty()) {
            continue;
        }
        if (among(channelFolders, entry.name) || among(written, entry.name)) {
            first.push_back(entry.name);
        } else if (isVersion(entry.name)) {
            later.push_back(entry.name);
        }
    }
    // Each list is sorted and cleared of repeats.
    for (std::vector<std::string>* names : {&first, &later}) {
        std::sort(names->begin(), names->end());
        names->erase(std::unique(names->begin(), names->end()), names->end());
    }
    LockPlan plan;
    // The empty name heads lockFirst, ahead of the sorted channel and written folders.
    plan.lockFirst.push_back("");
    plan.lockFirst.insert(plan.lockFirst.end(), first.begin(), first.end());
    plan.oneByOne = later;
    // Written folders not found among the top folders are to be made, once each; e.g. "beta" with
    // no such folder yet.
    for (const std::string& folder : written) {
        if (!folder.empty() && !among(first, folder) && !among(plan.make, folder)) {
            plan.make.push_back(folder);
        }
    }
    return plan;
}

}  // namespace scourlet::signtool
