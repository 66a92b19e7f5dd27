/*
 * Plays scripted timelines through TrayPolicy, which decides when to ask the status-notifier
 * watcher about its host and items, make the icon, register items, post or withdraw a notice, or
 * start the application again, and compares a transcript of its actions with the expected one.
 * Each Case lists timed TrayEvents and Answerers that give the watcher's own replies. play() feeds
 * the steps and the wake-ups in between in time order, and turns ask and makeIcon actions into
 * answer and iconMade events at the same instant. The transcript also records a notice standing
 * while the icon is up, and any wake-up still asked for after the run's end; either makes the
 * comparison fail.
 */
#include "app/tray/TrayPolicy.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace scourlet::app {
namespace {

using std::chrono::milliseconds;
using Kind = TrayEvent::Kind;
using Answer = TrayEvent::Answer;

// One step of a case: `event` happens `ms` after the start.
struct Step {
    // Steps are fed in list order, and each table lists them in time order.
    int ms;
    TrayEvent event;
};

// hostSays and itemsSay carry the number of the ask they answer, matching the numbers in the
// transcript; that number is how an answer to an ask the policy no longer awaits can be told
// apart.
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

// What the watcher answers, by itself, to an ask made `ms` after the start;
// nothing: the steps answer.
using Answerer = std::function<std::optional<Answer>(int ms)>;

// The same answer to every ask, whatever its time.
Answerer always(Answer answer) {
    return [answer](int) { return answer; };
}
// `first` to the first `times` asks, then `then`.
Answerer firstTimes(int times, Answer first, Answer then) {
    // asked lives in this lambda and mutable lets it grow: with times 12, asks 1 to 12 get first
    // and ask 13 on gets then.
    return [times, first, then, asked = 0](int) mutable {
        return ++asked <= times ? first : then;
    };
}
// `before` to asks made before `ms`, then `then`.
Answerer until(int ms, Answer before, Answer then) {
    // By the time of the ask: with ms 200000, an ask at 199999 gets before and one at 200000 gets
    // then.
    return [ms, before, then](int at) { return at < ms ? before : then; };
}
// The answer of the last change made at or before the ask.
Answerer changes(std::vector<std::pair<int, Answer>> from) {
    // The list must be in time order, since a later due entry overwrites an earlier one. With {{0,
    // yes}, {10000, no}, {10300, yes}}, an ask at 10200 gets no and one at 10800 gets yes. An ask
    // before the first change gets nothing, so it stays unanswered.
    return [from = std::move(from)](int at) {
        std::optional<Answer> answer;
        for (const auto& [ms, then] : from) {
            if (ms <= at) {
                answer = then;
            }
        }
        return answer;
    };
}

// One scripted run. The defaults are a desktop watched for both tray kinds, where the application
// can start again, Qt takes a status-notifier host, and only the steps answer.
struct Case {
    const char* name;
    std::vector<Step> steps;
    // What the policy asked for, "<ms after start> <action>", in order, until
    // a minute after the last step.
    const char* expected;
    // Null: an askHost is answered only if a step answers its number.
    Answerer hostAnswers = nullptr;
    // Null: a checkItems is answered only if a step answers its number.
    Answerer itemsAnswers = nullptr;
    // What Qt takes when the icon is made.
    TrayProtocol qtTakes = TrayProtocol::statusNotifier;
    // An empty Watched, as in the last row of the first table, gives the icon at once and never a
    // notice.
    TrayPolicy::Watched watched = {.statusNotifier = true, .xembed = true};
    TrayPolicy::Restarts restarts = TrayPolicy::Restarts::available;
};

// The ask actions show their number, so the transcript tells which ask the policy was on.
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
        case A::startAgain:
            return "startAgain";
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
// each wake-up in between, Qt's icon made when asked for. A notice standing
// while the policy counts an icon as up is written into the transcript, and
// so is a wake-up still asked for a minute after the last step: nothing is
// awaited then, and no timer may run.
std::string play(const Case& c) {
    // A new policy per case, so no retry pacing or ask counter carries over from an earlier row.
    TrayPolicy policy(c.watched, c.restarts);
    // Copied out of the Case, so a firstTimes counter counts only this play's asks and the table
    // row stays unchanged.
    Answerer hostAnswers = c.hostAnswers;
    Answerer itemsAnswers = c.itemsAnswers;
    // An hour past the clock's zero; transcript times are milliseconds from here.
    const TrayPolicy::Time start = TrayPolicy::Time{} + std::chrono::hours(1);
    std::string transcript;
    // Set by postNotice and cleared by either withdraw action, as the desktop would see the
    // notice.
    bool noticeStands = false;
    // Handles one event at time at, then every event its actions cause, all at that same instant.
    // An answer from an answerer therefore lands at the ask's own millisecond: in the first row,
    // ask 1 at 0 is answered yes at 0.
    const auto feed = [&](const TrayEvent& first, TrayPolicy::Time at) {
        const int ms = static_cast<int>(duration_cast<milliseconds>(at - start).count());
        const auto write = [&](const std::string& line) {
            transcript += (transcript.empty() ? "" : ", ") + std::to_string(ms) + " " + line;
        };
        // A queue rather than recursion: all actions of the current event are written before the
        // policy sees any event they caused.
        std::deque<TrayEvent> events{first};
        for (; !events.empty(); events.pop_front()) {
            for (const TrayAction& action : policy.handle(events.front(), at)) {
                write(actionName(action));
                std::optional<Answer> answer;
                // The assignment in the condition keeps the answer. A null answerer or an empty
                // optional leaves the ask open, and a later step can then answer it by number.
                if (action.kind == TrayAction::Kind::askHost && hostAnswers &&
                    (answer = hostAnswers(ms))) {
                    events.push_back(hostSays(action.ask, *answer));
                } else if (action.kind == TrayAction::Kind::checkItems && itemsAnswers &&
                           (answer = itemsAnswers(ms))) {
                    events.push_back(itemsSay(action.ask, *answer));
                } else if (action.kind == TrayAction::Kind::makeIcon) {
                    // The iconMade event carries c.qtTakes, so a case can have Qt take XEmbed
                    // where the policy confirmed a host, as in the rows where Qt finds no host.
                    events.push_back({Kind::iconMade, 0, Answer::failed, c.qtTakes});
                } else if (action.kind == TrayAction::Kind::postNotice) {
                    noticeStands = true;
                } else if (action.kind == TrayAction::Kind::withdrawNotice ||
                           action.kind == TrayAction::Kind::withdrawNoticeAtQuit) {
                    noticeStands = false;
                }
            }
            // Checked after all actions of each event, so a notice posted and withdrawn by the
            // same event is never flagged.
            if (noticeStands && policy.iconUp()) {
                write("NOTICE STANDS WITH THE ICON UP");
            }
        }
    };
    // nextWake is read again after each wake-up, because handling timePassed can move or clear it.
    // A wake-up due exactly at a step's time runs before that step.
    const auto until = [&](TrayPolicy::Time end) {
        for (auto wake = policy.nextWake(); wake && *wake <= end; wake = policy.nextWake()) {
            feed({Kind::timePassed}, *wake);
        }
    };
    // The started event opens every case at 0 ms, before any step.
    feed({Kind::started}, start);
    // Stays 0 for a case with no steps, so such a run ends a minute after the start.
    int last = 0;
    for (const Step& step : c.steps) {
        until(start + milliseconds(step.ms));
        feed(step.event, start + milliseconds(step.ms));
        last = step.ms;
    }
    // The run ends a minute after the last step, with every wake-up up to then played.
    const TrayPolicy::Time end = start + milliseconds(last + 60000);
    until(end);
    // Nothing may be pending by then. A pending wake-up is appended with its distance past end,
    // and no expected string contains that text.
    if (const auto wake = policy.nextWake()) {
        transcript += ", then a wake-up " +
                      std::to_string(duration_cast<milliseconds>(*wake - end).count()) +
                      " ms later";
    }
    return transcript;
}

// Timings the table expects: a host found registered is asked again 500 ms later and only then
// gets the icon, and items are checked 250 ms after the icon. If no icon is up 5000 ms after the
// start, the notice is posted. Asks that fail or are refused repeat after 250, 500, 1000 ms and so
// on, doubling up to 30000: host asks at 0, 250, 750, 1750, 3750, 7750, 15750, 31750, 61750,
// 91750.
TEST(TrayPolicyTest, IconNoticeAndAsksFollowTheTray) {
    constexpr Answer yes = Answer::yes;
    constexpr Answer no = Answer::no;
    constexpr Answer failed = Answer::failed;
    constexpr TrayProtocol xembed = TrayProtocol::xembed;
    // A bare timePassed step placed at 200000 ms: it carries the run past the stall, and the
    // minute after it is where the final asks show.
    const TrayEvent later{Kind::timePassed};
    const TrayEvent hostGone{Kind::hostUnregistered};
    // Each row gives the name, the steps, the expected transcript, and then only as many Case
    // fields, in declaration order, as differ from the defaults.
    const Case cases[] = {
        {"a watcher with its host: the icon once the host is confirmed, then the item is checked",
         {{0, watcherUp()}},
         "0 askHost 1, 500 askHost 2, 500 makeIcon, 750 checkItems 3",
         always(yes),
         always(yes)},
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
         nullptr,
         nullptr,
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
         nullptr,
         nullptr,
         xembed},
        {"an XEmbed icon in its tray: no asks at all, even when a watcher and a host come",
         {{0, xembedUp()}, {10000, watcherUp()}, {10000, hostSignal()}, {20000, watcherDown()}},
         "0 makeIcon",
         always(yes),
         always(yes),
         xembed},
        {"an XEmbed tray beside a hostless watcher waits for the host the first seconds",
         {{0, watcherUp()}, {0, xembedUp()}, {5, hostSays(1, no)}},
         "0 askHost 1, 2000 makeIcon",
         nullptr,
         nullptr,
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
         nullptr,
         nullptr,
         xembed},
        {"an XEmbed tray gone before the icon was made owes the notice",
         {{0, watcherUp()}, {0, xembedUp()}, {5, hostSays(1, no)}, {1000, xembedDown()}},
         "0 askHost 1, 5000 postNotice"},
        {"Qt finds no host where one was confirmed: the notice stands until an XEmbed tray comes",
         {{0, watcherUp()}, {9000, xembedUp()}},
         "0 askHost 1, 500 askHost 2, 500 makeIcon, 5000 postNotice, 9000 withdrawNotice",
         always(yes),
         always(yes),
         xembed},
        {"Qt turns down a confirmed host that stays: no start after start, but the next host "
         "that registers, once confirmed, starts the application again",
         {{0, watcherUp()}, {20000, hostSignal()}, {21000, quit()}},
         "0 askHost 1, 500 askHost 2, 500 makeIcon, 5000 postNotice, 20500 askHost 3, "
         "20500 startAgain, 21000 withdrawNoticeAtQuit",
         always(yes),
         always(yes),
         xembed},
        {"a host gone between the confirmation and Qt's look, then a host for good: the "
         "application starts again once that host is confirmed",
         {{0, watcherUp()},
          {5, hostSays(1, yes)},
          {510, hostSays(2, yes)},
          {520, hostGone},
          {525, hostSays(3, no)},
          {9000, hostSignal()},
          {9505, hostSays(4, yes)},
          {9600, quit()}},
         "0 askHost 1, 505 askHost 2, 510 makeIcon, 520 askHost 3, 5000 postNotice, "
         "9500 askHost 4, 9505 startAgain, 9600 withdrawNoticeAtQuit",
         nullptr,
         nullptr,
         xembed},
        {"an XEmbed tray that goes while a host is registered: the application starts again",
         {{0, xembedUp()}, {1000, watcherUp()}, {1000, hostSignal()}, {10000, xembedDown()}},
         "0 makeIcon, 10000 askHost 1, 10000 startAgain",
         always(yes),
         always(yes),
         xembed},
        {"started again for a host: the first host found registered is settled already",
         {{0, watcherUp()}},
         "0 askHost 1, 0 makeIcon, 250 checkItems 2",
         always(yes),
         always(yes),
         TrayProtocol::statusNotifier,
         {.statusNotifier = true, .xembed = true},
         TrayPolicy::Restarts::thisIsOne},
        {"where the application cannot start again, an XEmbed icon waits for an XEmbed tray "
         "and the bus is asked nothing more",
         {{0, watcherUp()}, {20000, hostSignal()}, {30000, xembedUp()}},
         "0 askHost 1, 500 askHost 2, 500 makeIcon, 5000 postNotice, 30000 withdrawNotice",
         always(yes),
         always(yes),
         xembed,
         {.statusNotifier = true, .xembed = true},
         TrayPolicy::Restarts::unavailable},
        {"a watcher that stalls longer than any fixed limit is asked less and less often, at "
         "most 30 s apart, until it answers",
         {{0, watcherUp()}, {200000, later}},
         "0 askHost 1, 250 askHost 2, 750 askHost 3, 1750 askHost 4, 3750 askHost 5, "
         "5000 postNotice, 7750 askHost 6, 15750 askHost 7, 31750 askHost 8, 61750 askHost 9, "
         "91750 askHost 10, 121750 askHost 11, 151750 askHost 12, 181750 askHost 13, "
         "211750 askHost 14, 212250 askHost 15, 212250 makeIcon, 212500 checkItems 16, "
         "212500 withdrawNotice",
         until(200000, failed, yes),
         always(yes)},
        {"an item refused beyond any count is registered again, at most 30 s apart, and no "
         "notice is given while the host is there",
         {{0, watcherUp()}, {200000, later}},
         "0 askHost 1, 500 askHost 2, 500 makeIcon, 750 checkItems 3, 750 registerItems, "
         "1000 checkItems 4, 1000 registerItems, 1500 checkItems 5, 1500 registerItems, "
         "2500 checkItems 6, 2500 registerItems, 4500 checkItems 7, 4500 registerItems, "
         "8500 checkItems 8, 8500 registerItems, 16500 checkItems 9, 16500 registerItems, "
         "32500 checkItems 10, 32500 registerItems, 62500 checkItems 11, 62500 registerItems, "
         "92500 checkItems 12, 92500 registerItems, 122500 checkItems 13, 122500 registerItems, "
         "152500 checkItems 14, 152500 registerItems, 182500 checkItems 15",
         always(yes),
         firstTimes(12, no, yes)},
        {"a host that registers while an item is refused: checked again at once",
         {{0, watcherUp()}, {40000, hostSignal()}},
         "0 askHost 1, 500 askHost 2, 500 makeIcon, 750 checkItems 3, 750 registerItems, "
         "1000 checkItems 4, 1000 registerItems, 1500 checkItems 5, 1500 registerItems, "
         "2500 checkItems 6, 2500 registerItems, 4500 checkItems 7, 4500 registerItems, "
         "8500 checkItems 8, 8500 registerItems, 16500 checkItems 9, 16500 registerItems, "
         "32500 checkItems 10, 32500 registerItems, 40250 checkItems 11, 40250 registerItems, "
         "40500 checkItems 12",
         always(yes),
         firstTimes(9, no, yes)},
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
        {"nothing to watch (another platform): the icon at once, and no notice",
         {},
         "0 makeIcon",
         nullptr,
         nullptr,
         xembed,
         {}},
    };
    // Each row is played on its own, and its name is printed on a mismatch.
    for (const Case& c : cases) {
        EXPECT_EQ(play(c), c.expected) << c.name;
    }
}

// Where the kind of tray Qt chose is not there and the other kind is, the
// application starts again, in either direction (the XEmbed-to-host
// direction is in the table above); a panel that flaps gives one start once
// it stays away.
TEST(TrayPolicyTest, StartsAgainForTheKindOfTrayThatIsThere) {
    constexpr Answer yes = Answer::yes;
    constexpr Answer no = Answer::no;
    constexpr TrayProtocol xembed = TrayProtocol::xembed;
    constexpr TrayPolicy::Watched both = {.statusNotifier = true, .xembed = true};
    // The host leaving while its watcher stays, as the watcher reports it.
    const TrayEvent hostGone{Kind::hostUnregistered};
    // A host that leaves and comes back every 400 ms, five times, as the
    // watcher tells it, or with the watcher it runs itself.
    std::vector<Step> flapping{{0, xembedUp()}, {5, watcherUp()}};
    // Copied before the loop, so both timelines start with the XEmbed tray at 0 and the watcher at
    // 5.
    std::vector<Step> flappingWithItsWatcher = flapping;
    // For i from 0 to 4, the host leaves at 10000, 10400, ..., 11600 and registers again 200 ms
    // after each. In the other timeline the watcher goes at those times, comes back 100 ms later,
    // and its host signals 20 ms after that.
    for (int i = 0; i < 5; ++i) {
        flapping.push_back({10000 + 400 * i, hostGone});
        flapping.push_back({10200 + 400 * i, hostSignal()});
        flappingWithItsWatcher.push_back({10000 + 400 * i, watcherDown()});
        flappingWithItsWatcher.push_back({10100 + 400 * i, watcherUp()});
        flappingWithItsWatcher.push_back({10120 + 400 * i, hostSignal()});
    }
    // The last departure: the host leaves at 12000 and stays away, and the single startAgain is
    // expected 500 ms later, at 12500. The watcher timeline's last loss at 11900 gives 12400.
    flapping.push_back({12000, hostGone});
    flappingWithItsWatcher.push_back({11900, watcherDown()});
    // Each startAgain comes 500 ms after the chosen kind is found gone while the other kind is
    // there; for example, a watcher lost at 10000 beside an XEmbed tray gives 10500.
    const Case cases[] = {
        {"an item whose panel and watcher quit, then an XEmbed tray: started again as it comes",
         {{0, watcherUp()}, {10000, watcherDown()}, {20000, xembedUp()}},
         "0 askHost 1, 500 askHost 2, 500 makeIcon, 750 checkItems 3, 20000 startAgain",
         always(yes),
         always(yes)},
        {"both kinds at start: the item; its panel and watcher quit: started again once they "
         "have been gone the settle time",
         {{0, xembedUp()}, {5, watcherUp()}, {10000, watcherDown()}},
         "0 makeIcon, 5 askHost 1, 255 checkItems 2, 505 askHost 3, 10500 startAgain",
         always(yes),
         always(yes)},
        {"both kinds at start; the watcher stays and says that its host left: started again the "
         "settle time after",
         {{0, xembedUp()}, {5, watcherUp()}, {10000, hostGone}},
         "0 makeIcon, 5 askHost 1, 255 checkItems 2, 505 askHost 3, 10000 askHost 4, "
         "10500 startAgain",
         until(10000, yes, no),
         always(yes)},
        {"a watcher that says nothing when its host leaves is asked as an XEmbed tray comes",
         {{0, watcherUp()}, {20000, xembedUp()}},
         "0 askHost 1, 500 askHost 2, 500 makeIcon, 750 checkItems 3, 20000 askHost 4, "
         "20500 startAgain",
         until(10000, yes, no),
         always(yes)},
        {"a host that comes back within the settle time keeps the item, and is confirmed",
         {{0, xembedUp()}, {5, watcherUp()}, {10000, hostGone}, {10300, hostSignal()}},
         "0 makeIcon, 5 askHost 1, 255 checkItems 2, 505 askHost 3, 10000 askHost 4, "
         "10550 checkItems 5, 10800 askHost 6",
         changes({{0, yes}, {10000, no}, {10300, yes}}),
         always(yes)},
        {"a host that registers beside the XEmbed tray and goes without a word is found gone "
         "after its settle time: started again",
         {{0, xembedUp()}, {5, watcherUp()}, {10000, hostGone}, {10200, hostSignal()}},
         "0 makeIcon, 5 askHost 1, 255 checkItems 2, 505 askHost 3, 10000 askHost 4, "
         "10450 checkItems 5, 10700 askHost 6, 11200 startAgain",
         changes({{0, yes}, {10000, no}}),
         always(yes)},
        {"a host that flaps five times beside an XEmbed tray, then stays away: one start", flapping,
         "0 makeIcon, 5 askHost 1, 255 checkItems 2, 505 askHost 3, 10000 askHost 4, "
         "10400 askHost 5, 10450 checkItems 6, 10800 askHost 7, 10850 checkItems 8, "
         "11200 askHost 9, 11250 checkItems 10, 11600 askHost 11, 11650 checkItems 12, "
         "12000 askHost 13, 12050 checkItems 14, 12500 startAgain",
         changes({{0, yes}, {10000, no}}), always(yes)},
        {"a panel with its own watcher that flaps five times beside an XEmbed tray, then stays "
         "away: one start",
         flappingWithItsWatcher,
         "0 makeIcon, 5 askHost 1, 255 checkItems 2, 505 askHost 3, 10100 askHost 4, "
         "10370 checkItems 5, 10500 askHost 6, 10770 checkItems 7, 10900 askHost 8, "
         "11170 checkItems 9, 11300 askHost 10, 11570 checkItems 11, 11700 askHost 12, "
         "12400 startAgain",
         changes({{0, yes}, {10000, no}}), always(yes)},
        {"started again for an XEmbed tray: the icon at once, though a watcher without a host "
         "is there",
         {{0, watcherUp()}, {100, xembedUp()}},
         "0 askHost 1, 100 makeIcon",
         always(no),
         nullptr,
         xembed,
         both,
         TrayPolicy::Restarts::thisIsOne},
        {"where the application cannot start again, an item whose panel went while an XEmbed "
         "tray is there: the notice, withdrawn when a host has the item again",
         {{0, watcherUp()}, {10000, watcherDown()}, {20000, xembedUp()}, {30000, watcherUp()}},
         "0 askHost 1, 500 askHost 2, 500 makeIcon, 750 checkItems 3, 20000 postNotice, "
         "30000 askHost 4, 30250 checkItems 5, 30250 withdrawNotice, 30500 askHost 6",
         always(yes),
         always(yes),
         TrayProtocol::statusNotifier,
         both,
         TrayPolicy::Restarts::unavailable},
        {"where the application cannot start again, an XEmbed icon whose tray went while a "
         "host is there: the notice once the host is confirmed, withdrawn when a tray comes",
         {{0, xembedUp()},
          {10000, watcherUp()},
          {10000, hostSignal()},
          {20000, xembedDown()},
          {30000, xembedUp()}},
         "0 makeIcon, 20000 askHost 1, 20000 postNotice, 30000 withdrawNotice",
         always(yes),
         always(yes),
         xembed,
         both,
         TrayPolicy::Restarts::unavailable},
    };
    // Same check as the first table: each row is played on its own, and its name is printed on a
    // mismatch.
    for (const Case& c : cases) {
        EXPECT_EQ(play(c), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace scourlet::app
