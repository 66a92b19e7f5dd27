// What the signing tool decides from what it found in a tree: the rollback
// floor, which hidden files are leftovers, and which folders a run locks.
#include "SigningDecisions.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace scourlet::signtool {
namespace {

// kStable and kFolder hold the same version with different descriptions, so a case can tell which
// of two equal holdings the floor reports. kBeta's serial 10 against kOlderFolder's 9 checks that
// serials compare as numbers, because as strings "10" sorts before "9".
const Held kStable{{2027, 1, 15, 1}, "2027.01.15.1", "named by the stable channel's manifest"};
const Held kFolder{{2027, 1, 15, 1}, "2027.01.15.1", "in the folder out/2027.01.15.1"};
const Held kBeta{{2027, 1, 15, 10}, "2027.01.15.10", "named by the beta channel's manifest"};
const Held kOlderFolder{{2027, 1, 15, 9}, "2027.01.15.9", "in the folder out/2027.01.15.9"};
// From the cases below, an unreadable folder, given in the second slot of Holdings, always makes
// the floor unknown. A damaged manifest, given in the third slot, does so only when nothing is
// held.
const std::string kUnread = "could not open the folder out/2027.02.01.1: Permission denied";
const std::string kDamaged = "the manifest out/manifest.json names no version the programs read";

TEST(SigningDecisions, TheFloorIsEveryReleaseHeldAndUnknownWhileAnyCouldNotBeRead) {
    // Each case gives the holdings, the highest held release expected, and the reasons expected to
    // leave the floor unknown. The highest release is still reported while the floor is unknown.
    const struct {
        const char* name;
        Holdings holdings;
        std::optional<Held> highest;
        std::vector<std::string> unknownBecause;
    } cases[] = {
        {"an empty tree", {}, std::nullopt, {}},
        {"one release named and held: the first given names it",
         {{kStable, kFolder}, {}, {}},
         kStable,
         {}},
        {"the other channel's higher release", {{kStable, kFolder, kBeta}, {}, {}}, kBeta, {}},
        {"serials compare as numbers", {{kOlderFolder, kBeta, kStable}, {}, {}}, kBeta, {}},
        {"catalog versions compare as numbers",
         {{{{5}, "5", "of the catalog"}, {{12}, "12", "that current.json announces"}}, {}, {}},
         Held{{12}, "12", "that current.json announces"},
         {}},
        {"a folder that could not be opened beside those read",
         {{kStable, kBeta}, {kUnread}, {}},
         kBeta,
         {kUnread}},
        {"a damaged manifest beside the releases held", {{kFolder}, {}, {kDamaged}}, kFolder, {}},
        {"a damaged manifest and nothing else", {{}, {}, {kDamaged}}, std::nullopt, {kDamaged}},
        {"an unreadable folder and a damaged manifest, nothing held",
         {{}, {kUnread}, {kDamaged}},
         std::nullopt,
         {kUnread, kDamaged}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Floor floor = rollbackFloor(c.holdings);
        EXPECT_EQ(floor.highest, c.highest);
        EXPECT_EQ(floor.unknownBecause, c.unknownBecause);
        // known() must be true exactly when no reason is expected.
        EXPECT_EQ(floor.known(), c.unknownBecause.empty());
    }
}

TEST(SigningDecisions, OnlyAVersionBelowAKnownFloorIsBelowIt) {
    // Both floors have kBeta (2027.01.15.10) as their highest release; only the unreadable folder
    // tells them apart.
    const Floor known = rollbackFloor({{kBeta}, {}, {}});
    const Floor unknown = rollbackFloor({{kBeta}, {kUnread}, {}});
    const struct {
        Version version;
        const Floor& floor;
        // With the known floor, the serial 9 is below it, 10 (equal) and 11 are not, and
        // 2026.12.31.99 is below it because the year decides before the serial. An unknown floor
        // and the empty Floor{} put nothing below.
        bool below;
    } cases[] = {
        {{2027, 1, 15, 9}, known, true},    {{2027, 1, 15, 10}, known, false},
        {{2027, 1, 15, 11}, known, false},  {{2026, 12, 31, 99}, known, true},
        {{2027, 1, 15, 9}, unknown, false},  // unknown: refused for that, not as below
        {{2027, 1, 15, 1}, Floor{}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.version));
        EXPECT_EQ(isBelow(c.version, c.floor), c.below);
    }
}

TEST(SigningDecisions, OnlyATemporaryNoRunHoldsIsALeftoverToRemove) {
    // The base names a run writes. A leftover must be "." plus one of these plus "." plus six
    // letters or digits.
    const std::vector<std::string_view> names = {"manifest.sig", "manifest.json"};
    using enum LeftoverFate;
    const struct {
        std::string_view name;
        bool regularFile;
        bool besideBrokenChannel;
        LockTry lock;
        // For a leftover: lock taken means remove; lock held means keepInUse, even beside a broken
        // channel; lock failed means keepUnknown. Beside a broken channel, taken or failed becomes
        // keepForMending.
        LeftoverFate fate;
    } cases[] = {
        {".manifest.json.a1B2c3", true, false, LockTry::taken, remove},
        {".manifest.sig.ZZZZZZ", true, false, LockTry::taken, remove},
        {".manifest.json.a1B2c3", true, false, LockTry::held, keepInUse},
        {".manifest.json.a1B2c3", true, false, LockTry::failed, keepUnknown},
        {".manifest.json.a1B2c3", true, true, LockTry::taken, keepForMending},
        {".manifest.json.a1B2c3", true, true, LockTry::failed, keepForMending},
        {".manifest.json.a1B2c3", true, true, LockTry::held, keepInUse},
        // Not what a run makes there: never touched, whatever its lock.
        {".manifest.json.a1B2c3", false, false, LockTry::taken, notALeftover},
        {".manifest.json.a1B2c", true, false, LockTry::taken, notALeftover},
        {".manifest.json.a1B2c3d", true, false, LockTry::taken, notALeftover},
        {".manifest.json.a1B-c3", true, false, LockTry::taken, notALeftover},
        {"manifest.json.a1B2c3", true, false, LockTry::taken, notALeftover},
        {".data.min.json.a1B2c3", true, false, LockTry::taken, notALeftover},
        {".notes", true, false, LockTry::taken, notALeftover},
        {"manifest.json", true, false, LockTry::taken, notALeftover},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        EXPECT_EQ(leftoverFate(c.name, names, c.regularFile, c.besideBrokenChannel, c.lock),
                  c.fate);
    }
}

// Accepts any 12-character name beginning with "2027.", such as "2027.01.15.1". The file
// "2027.01.17.1" matches too, so only its being a file keeps it out of the plan.
bool isVersion(std::string_view name) {
    return name.size() == 12 && name.starts_with("2027.");
}

TEST(SigningDecisions, ARunLocksWhatItWritesFirstAndTheOtherVersionFoldersOneByOne) {
    const std::vector<std::string> channels = {"", "beta"};
    const struct {
        const char* name;
        std::vector<TopEntry> top;
        std::vector<std::string> written;
        // From the cases, the plan has three lists. The first holds folders that exist now and are
        // locked first: the root "" always, plus existing channel and written folders, in name
        // order. The second holds written folders still to be made. The third holds the other
        // existing version folders that are not written.
        LockPlan plan;
    } cases[] = {
        {"a new tree", {}, {"", "2027.01.15.1"}, {{""}, {"2027.01.15.1"}, {}}},
        {"the beta channel first signed",
         {{"2027.01.15.1", true}},
         {"beta", "2027.01.16.1"},
         {{""}, {"beta", "2027.01.16.1"}, {"2027.01.15.1"}}},
        {"a release signed again, beside others, in name order, and nothing else",
         {{"beta", true},
          {"2027.01.16.1", true},
          {"notes", true},
          {"2027.01.15.1", true},
          {"2027.01.17.1", false},
          {"manifest.json", false}},
         {"", "2027.01.16.1"},
         {{"", "2027.01.16.1", "beta"}, {}, {"2027.01.15.1"}}},
        {"a file where a written folder goes is made, and refused there",
         {{"beta", false}},
         {"beta", "2027.01.15.1"},
         {{""}, {"beta", "2027.01.15.1"}, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // In the third case, the folder "notes", which is neither a channel nor a version, and the
        // plain files are left out. In the fourth case, a plain file named "beta" counts as
        // absent, so beta lands among the folders to be made.
        EXPECT_EQ(foldersToLock(c.top, channels, isVersion, c.written), c.plan);
    }
}

}  // namespace
}  // namespace scourlet::signtool
