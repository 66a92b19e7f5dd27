#include "SigningDecisions.h"

#include <algorithm>
#include <cctype>

namespace scourlet::signtool {

Floor rollbackFloor(const Holdings& holdings) {
    Floor floor;
    for (const Held& held : holdings.held) {
        if (!floor.highest || floor.highest->version < held.version) {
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
    const bool temporary = std::any_of(names.begin(), names.end(), [&](std::string_view made) {
        const std::string prefix = "." + std::string(made) + ".";
        return name.starts_with(prefix) && isTemporarySuffix(name.substr(prefix.size()));
    });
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
    LockPlan plan;
    plan.lockFirst.push_back("");
    std::vector<std::string> inside;
    for (const TopEntry& entry : top) {
        const bool channel = std::find(channelFolders.begin(), channelFolders.end(),
                                       entry.name) != channelFolders.end();
        if (entry.folder && !entry.name.empty() && (channel || isVersion(entry.name))) {
            inside.push_back(entry.name);
        }
    }
    std::sort(inside.begin(), inside.end());
    inside.erase(std::unique(inside.begin(), inside.end()), inside.end());
    plan.lockFirst.insert(plan.lockFirst.end(), inside.begin(), inside.end());
    for (const std::string& folder : written) {
        const bool there = folder.empty() || std::find(inside.begin(), inside.end(), folder) !=
                                                 inside.end();
        if (!there && std::find(plan.make.begin(), plan.make.end(), folder) == plan.make.end()) {
            plan.make.push_back(folder);
        }
    }
    return plan;
}

}  // namespace scourlet::signtool
