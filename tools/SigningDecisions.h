// What a signing run decides from what it found in its output tree, apart
// from reading and writing it: which releases set the rollback floor, which
// hidden files are what an unfinished run left, and which folders the run
// locks. Each answer depends only on what it is given.
//
//   Holdings holdings;                       // filled from the tree
//   holdings.held.push_back({{2027, 1, 15, 1}, "2027.01.15.1", "in the folder out/2027.01.15.1"});
//   holdings.unreadable.push_back("could not open the folder out/2027.01.16.1: Permission denied");
//   const Floor floor = rollbackFloor(holdings);   // unknown: the second could not be read
//   if (isBelow({2027, 1, 14, 1}, floor)) refuse();
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace scourlet::signtool {

// A release version as numbers compared from the first: the four numbers of
// a rules version, or the one number of a catalog version.
using Version = std::vector<std::uint64_t>;

// A release the tree holds: its version, as numbers and as written, and
// where, as messages name it ("in the folder out/2027.01.15.1", "named by the
// beta channel's manifest out/beta/manifest.json").
struct Held {
    Version version;
    std::string name;
    std::string where;

    bool operator==(const Held&) const = default;
};

// Everything in the tree that may hold a release, as far as it could be read.
struct Holdings {
    std::vector<Held> held;
    // What could not be read, each with the system's reason: any of them may
    // hold a release above every one in `held`.
    std::vector<std::string> unreadable;
    // What was read but names no release (a manifest that does not decode):
    // it held one, which the rest of the tree may or may not hold too.
    std::vector<std::string> damaged;
};

// The version below which a new release would be a rollback for programs
// that have one the tree holds.
struct Floor {
    // The highest release held (of equal ones, the first given); nothing
    // when the tree holds none.
    std::optional<Held> highest;
    // Why the floor is not known, when it is not: what could not be read,
    // and what is damaged when nothing else in the tree names a release.
    // Whatever is named here may hold a release above `highest`.
    std::vector<std::string> unknownBecause;

    bool known() const { return unknownBecause.empty(); }
    bool operator==(const Floor&) const = default;
};

Floor rollbackFloor(const Holdings& holdings);

// Whether `version` is below the highest release of a known floor.
bool isBelow(const Version& version, const Floor& floor);

// What a lock on a hidden file came to: taken (so no run holds it), held by
// another process now, or not tried or not possible (the file could not be
// opened).
enum class LockTry { taken, held, failed };

// What becomes of a file found in a folder that a run tidies.
enum class LeftoverFate {
    notALeftover,    // not a temporary a run makes there: never touched
    remove,          // what a run that is gone left
    keepForMending,  // left beside a broken channel, whose repair it may hold
    keepInUse,       // a run still under way holds it
    keepUnknown,     // whether a run still holds it cannot be told
};

// The fate of the file `name` in a folder where runs write the files `names`:
// a temporary is ".<one of names>.XXXXXX" (six letters or digits, as mkstemp
// makes them) and a regular file. A run holds the lock on each temporary it
// makes until it is moved in or removed, so one that can be locked was left
// by a run that is gone.
LeftoverFate leftoverFate(std::string_view name, const std::vector<std::string_view>& names,
                          bool regularFile, bool besideBrokenChannel, LockTry lock);

// An entry of the output tree's top folder, as the run found it.
struct TopEntry {
    std::string name;
    bool folder = false;
};

// The folders a run locks, and when. First, before it looks further: the top
// folder (""), then those folders of the top folder that are a channel's (of
// `channelFolders`, such as "beta") or that it writes into (of `written`),
// in name order. To make (and then lock) once it writes: those of `written`
// that are not there, in the order given. One at a time, as it tidies them:
// every other folder of the top folder named as a version (as `isVersion`
// says), in name order; a tree holds many, and a run need not hold them all
// at once.
struct LockPlan {
    std::vector<std::string> lockFirst;
    std::vector<std::string> make;
    std::vector<std::string> oneByOne;

    bool operator==(const LockPlan&) const = default;
};

LockPlan foldersToLock(const std::vector<TopEntry>& top,
                       const std::vector<std::string>& channelFolders,
                       bool (*isVersion)(std::string_view name),
                       const std::vector<std::string>& written);

}  // namespace scourlet::signtool
