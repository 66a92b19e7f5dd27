#include "app/shell/TrayPolicy.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace scourlet::app {
namespace {

using std::chrono::milliseconds;
using Kind = TrayEvent::Kind;
using Answer = TrayEvent::Answer;

// One step of a case: `event` happens `ms` after the start.
struct Step {
    int ms;
    TrayEvent event;
};

TrayEvent watcherUp() {
    return {Kind::watcherAppeared};
}
TrayEvent watcherDown() {
    return {Kind::watcherVanished};
}
TrayEvent hostSignal() {
    return {Kind::hostRegistered};
}
TrayEvent hostSays(std::uint64_t ask, Answer answer) {
    return {Kind::hostAnswered, ask, answer};
}
TrayEvent itemsSay(std::uint64_t ask, Answer answer) {
    return {Kind::itemsAnswered, ask, answer};
}
TrayEvent xembedUp() {
    return {Kind::xembedAnnounced};
}
TrayEvent xembedDown() {
    return {Kind::xembedGone};
}
TrayEvent quit() {
    return {Kind::quit};
}

struct Case {
    const char* name;
    std::vector<Step> steps;
    // What the policy asked for, "<ms after start> <action>", in order, until
    // a minute after the last step.
    const char* expected;
    // The watcher answering every ask at once, where set; otherwise the steps
    // answer.
    std::optional<Answer> hostAnswers = std::nullopt;
    std::optional<Answer> itemsAnswers = std::nullopt;
    // What Qt takes when the icon is made.
    TrayProtocol qtTakes = TrayProtocol::statusNotifier;
    TrayPolicy::Watched watched = {.statusNotifier = true, .xembed = true};
};

std::string actionName(const TrayAction& action) {
    using A = TrayAction::Kind;
    switch (action.kind) {
        case A::askHost:
            return "askHost " + std::to_string(action.ask);
        case A::checkItems:
            return "checkItems " + std::to_string(action.ask);
        case A::registerItems:
            return "registerItems";
        case A::makeIcon:
            return "makeIcon";
        case A::postNotice:
            return "postNotice";
        case A::withdrawNotice:
            return "withdrawNotice";
        case A::withdrawNoticeAtQuit:
            return "withdrawNoticeAtQuit";
    }
    return "?";
}

// Plays the case as the driver would: every step at its time, timePassed at
// each wake-up in between, Qt's icon made when asked for.
std::string play(const Case& c) {
    TrayPolicy policy(c.watched);
    const TrayPolicy::Time start = TrayPolicy::Time{} + std::chrono::hours(1);
    std::string transcript;
    const auto feed = [&](const TrayEvent& first, TrayPolicy::Time at) {
        std::deque<TrayEvent> events{first};
        for (; !events.empty(); events.pop_front()) {
            for (const TrayAction& action : policy.handle(events.front(), at)) {
                transcript += (transcript.empty() ? "" : ", ") +
                              std::to_string(duration_cast<milliseconds>(at - start).count()) +
                              " " + actionName(action);
                if (action.kind == TrayAction::Kind::askHost && c.hostAnswers) {
                    events.push_back(hostSays(action.ask, *c.hostAnswers));
                } else if (action.kind == TrayAction::Kind::checkItems && c.itemsAnswers) {
                    events.push_back(itemsSay(action.ask, *c.itemsAnswers));
                } else if (action.kind == TrayAction::Kind::makeIcon) {
                    events.push_back({Kind::iconMade, 0, Answer::failed, c.qtTakes});
                }
            }
        }
    };
    const auto until = [&](TrayPolicy::Time end) {
        for (auto wake = policy.nextWake(); wake && *wake <= end; wake = policy.nextWake()) {
            feed({Kind::timePassed}, *wake);
        }
    };
    feed({Kind::started}, start);
    int last = 0;
    for (const Step& step : c.steps) {
        until(start + milliseconds(step.ms));
        feed(step.event, start + milliseconds(step.ms));
        last = step.ms;
    }
    until(start + milliseconds(last + 60000));
    return transcript;
}

TEST(TrayPolicyTest, IconNoticeAndAsksFollowTheTray) {
    constexpr Answer yes = Answer::yes;
    constexpr Answer no = Answer::no;
    constexpr Answer failed = Answer::failed;
    constexpr TrayProtocol xembed = TrayProtocol::xembed;
    const Case cases[] = {
        {"a watcher with its host: the icon once the host is confirmed, then the item is checked",
         {{0, watcherUp()}},
         "0 askHost 1, 500 askHost 2, 500 makeIcon, 750 checkItems 3",
         yes,
         yes},
        {"a host that registers and leaves within the settle time, then comes back",
         {{0, watcherUp()},
          {5, hostSays(1, no)},
          {4000, hostSignal()},
          {4505, hostSays(2, no)},
          {7500, hostSignal()},
          {8005, hostSays(3, yes)},
          {8260, itemsSay(4, yes)}},
         "0 askHost 1, 4500 askHost 2, 5000 postNotice, 8000 askHost 3, 8005 makeIcon, "
         "8255 checkItems 4, 8260 withdrawNotice"},
        {"a host being confirmed as the grace period ends owes no notice",
         {{0, watcherUp()},
          {5, hostSays(1, no)},
          {4800, hostSignal()},
          {5305, hostSays(2, yes)},
          {5560, itemsSay(3, yes)}},
         "0 askHost 1, 5300 askHost 2, 5305 makeIcon, 5555 checkItems 3"},
        {"a watcher that vanishes before any host: no more asks, the notice, then an XEmbed tray",
         {{0, watcherUp()}, {5, hostSays(1, no)}, {1000, watcherDown()}, {20000, xembedUp()}},
         "0 askHost 1, 5000 postNotice, 20000 makeIcon, 20000 withdrawNotice",
         std::nullopt,
         std::nullopt,
         xembed},
        {"an answer from before the watcher restarted is dropped",
         {{0, watcherUp()},
          {100, watcherDown()},
          {200, watcherUp()},
          {300, hostSays(1, yes)},
          {310, hostSays(2, no)}},
         "0 askHost 1, 200 askHost 2, 5000 postNotice"},
        {"quit with the notice standing: withdrawn, and nothing after",
         {{6000, quit()}, {7000, xembedUp()}},
         "5000 postNotice, 6000 withdrawNoticeAtQuit"},
        {"quit with the icon up: nothing to withdraw",
         {{0, xembedUp()}, {6000, quit()}},
         "0 makeIcon",
         std::nullopt,
         std::nullopt,
         xembed},
        {"an XEmbed icon with no watcher: no asks at all, even when a watcher comes",
         {{0, xembedUp()}, {10000, watcherUp()}, {10000, hostSignal()}, {20000, watcherDown()}},
         "0 makeIcon",
         yes,
         yes,
         xembed},
        {"an XEmbed tray beside a hostless watcher waits for the host the first seconds",
         {{0, watcherUp()}, {0, xembedUp()}, {5, hostSays(1, no)}},
         "0 askHost 1, 2000 makeIcon",
         std::nullopt,
         std::nullopt,
         xembed},
        {"a host that registers within those seconds takes the icon",
         {{0, watcherUp()},
          {0, xembedUp()},
          {5, hostSays(1, no)},
          {1000, hostSignal()},
          {1505, hostSays(2, yes)},
          {1760, itemsSay(3, yes)}},
         "0 askHost 1, 1500 askHost 2, 1505 makeIcon, 1755 checkItems 3"},
        {"a host that cannot be confirmed leaves the icon to the XEmbed tray",
         {{0, watcherUp()},
          {0, xembedUp()},
          {5, hostSays(1, no)},
          {1800, hostSignal()},
          {2305, hostSays(2, failed)}},
         "0 askHost 1, 2300 askHost 2, 2305 makeIcon",
         std::nullopt,
         std::nullopt,
         xembed},
        {"an XEmbed tray gone before the icon was made owes the notice",
         {{0, watcherUp()}, {0, xembedUp()}, {5, hostSays(1, no)}, {1000, xembedDown()}},
         "0 askHost 1, 5000 postNotice"},
        {"Qt takes XEmbed after all (the host left just then): the notice stands until an "
         "XEmbed tray comes",
         {{0, watcherUp()}, {9000, xembedUp()}},
         "0 askHost 1, 500 askHost 2, 500 makeIcon, 5000 postNotice, 9000 withdrawNotice",
         yes,
         yes,
         xembed},
        {"a watcher slow to serve its object is asked less and less often, then left",
         {{0, watcherUp()}},
         "0 askHost 1, 250 askHost 2, 750 askHost 3, 1750 askHost 4, 3750 askHost 5, "
         "5000 postNotice, 7750 askHost 6, 11750 askHost 7, 15750 askHost 8, 19750 askHost 9, "
         "23750 askHost 10, 27750 askHost 11",
         failed},
        {"a tray that restarts: its host and items are asked again, a missing item registered",
         {{0, watcherUp()},
          {5, hostSays(1, yes)},
          {510, hostSays(2, yes)},
          {765, itemsSay(3, yes)},
          {10000, watcherDown()},
          {12000, watcherUp()},
          {12005, hostSays(4, yes)},
          {12255, itemsSay(5, no)},
          {12505, itemsSay(6, yes)}},
         "0 askHost 1, 505 askHost 2, 510 makeIcon, 760 checkItems 3, 12000 askHost 4, "
         "12250 checkItems 5, 12255 registerItems, 12505 checkItems 6"},
        {"an item the watcher never lists is registered a bounded number of times",
         {{0, watcherUp()}},
         "0 askHost 1, 500 askHost 2, 500 makeIcon, 750 checkItems 3, 750 registerItems, "
         "1000 checkItems 4, 1000 registerItems, 1500 checkItems 5, 1500 registerItems, "
         "2500 checkItems 6, 2500 registerItems, 4500 checkItems 7, 4500 registerItems, "
         "8500 checkItems 8, 8500 registerItems, 12500 checkItems 9, 12500 registerItems, "
         "16500 checkItems 10, 16500 registerItems, 20500 checkItems 11, 20500 registerItems, "
         "24500 checkItems 12, 24500 registerItems, 28500 checkItems 13, 28500 registerItems, "
         "28500 postNotice",
         yes,
         no},
        {"nothing to watch (another platform): the icon at once, and no notice",
         {},
         "0 makeIcon",
         std::nullopt,
         std::nullopt,
         xembed,
         {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(play(c), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace scourlet::app
