/*
 * Checks trayReadiness, which says whether to show the icon now or to wait, against eight desktop
 * states, each given as a TraySeen of four flags.
 */
#include "app/shell/TrayReadiness.h"

#include <gtest/gtest.h>

namespace scourlet::app {
namespace {

TEST(TrayReadinessTest, ShowsOnlyWhereATrayWouldTakeTheIcon) {
    using enum TrayReadiness;
    // The two rows with an XEmbed tray beside a hostless watcher differ only in the last flag, and
    // that flag alone turns wait into showNow.
    const struct {
        const char* name;
        TraySeen seen;
        TrayReadiness expected;
    } cases[] = {
        {"nothing at all", {}, wait},
        {"a watcher whose host has not registered yet", {false, true, false, false}, wait},
        {"a watcher with its host", {true, true, false, false}, showNow},
        {"a host while an XEmbed tray is there too", {true, true, true, true}, showNow},
        {"an XEmbed tray alone", {false, false, true, true}, showNow},
        {"an XEmbed tray beside a hostless watcher, early", {false, true, true, true}, wait},
        {"an XEmbed tray beside a hostless watcher, later", {false, true, true, false}, showNow},
        {"a hostless watcher later, no XEmbed tray", {false, true, false, false}, wait},
    };
    // The row name is printed with any mismatch.
    for (const auto& c : cases) {
        EXPECT_EQ(trayReadiness(c.seen), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace scourlet::app
