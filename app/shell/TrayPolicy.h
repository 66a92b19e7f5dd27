// TrayPolicy: every decision about the tray icon over the application's
// whole life, as a pure function of what happened and when.
//
// Qt chooses the tray protocol once per process, at its first tray call: a
// StatusNotifierItem when a StatusNotifierHost is registered with the
// session's watcher at that moment, XEmbed otherwise, and it never looks
// again. So the icon is made only once a tray is there to take it:
// - a host that is still registered when asked again once a settle time after
//   its registration is over (a panel that crashes at start registers and is
//   gone within it, and a host still reading the watcher's items may show an
//   item that registers meanwhile twice);
// - or an XEmbed tray (the owner of _NET_SYSTEM_TRAY_S<screen>) while no host
//   is registered, once the first seconds are over when a watcher without a
//   host is there (its panel often registers a moment later).
// Once Qt has made a StatusNotifierItem, the watcher is asked whether it
// lists it a moment after the icon is made and after the watcher appears or a
// host registers, since a watcher that restarts, or that took its name before
// it served its object, may have missed Qt's one registration; a missing item
// is registered again. An XEmbed icon needs none of this: Qt docks it in each
// XEmbed tray that comes, and the bus is asked nothing more.
//
// The watcher is asked only while its name has an owner, and asked again only
// on a reason to: its name appearing, a host registering or leaving, the
// settle time ending, or a failed ask (retried a bounded number of times,
// less and less often). An answer to an ask made before the watcher changed
// owner is dropped.
//
// An icon is up when Qt made a StatusNotifierItem that the watcher lists
// while a host is registered, or an XEmbed icon while an XEmbed tray is
// there. The no-tray notice is posted when the grace period after the start
// is over with no icon up and none on its way (a host being confirmed, an
// item being registered); it is withdrawn when an icon comes up, or at quit.
// An icon that was up once owes no notice when its tray restarts.
//
// The driver hands in each event with the time it happened, carries out the
// returned actions in order (after makeIcon, it tells which protocol Qt took
// with iconMade), and hands in timePassed when nextWake() comes.
//
//   TrayPolicy policy({.statusNotifier = true, .xembed = true});
//   for (const TrayAction& action : policy.handle({TrayEvent::Kind::started}, clock.now())) ...
//   if (const auto wake = policy.nextWake()) wakeAt(*wake);
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace scourlet::app {

enum class TrayProtocol { statusNotifier, xembed };

struct TrayEvent {
    enum class Kind {
        started,           // the application starts watching for a tray
        watcherAppeared,   // the watcher's name has an owner (at start, or a new one)
        watcherVanished,   // the watcher's name lost its owner
        hostRegistered,    // the watcher's StatusNotifierHostRegistered signal
        hostUnregistered,  // the watcher's StatusNotifierHostUnregistered signal
        hostAnswered,      // the answer to askHost `ask`: yes when a host is registered
        itemsAnswered,     // the answer to checkItems `ask`: yes when all items are listed
        xembedAnnounced,   // an XEmbed tray owns the tray selection
        xembedGone,        // the selection has no owner any more
        iconMade,          // Qt made the icon, with `protocol`
        timePassed,        // nextWake() came
        quit,              // the application is quitting
    };
    enum class Answer { yes, no, failed };

    Kind kind;
    std::uint64_t ask = 0;                         // hostAnswered, itemsAnswered
    Answer answer = Answer::failed;                // hostAnswered, itemsAnswered
    TrayProtocol protocol = TrayProtocol::xembed;  // iconMade
};

struct TrayAction {
    enum class Kind {
        askHost,         // ask the watcher whether a host is registered; answer with `ask`
        checkItems,      // ask the watcher whether it lists this process's items; answer with `ask`
        registerItems,   // register the items the last checkItems answer did not list
        makeIcon,        // make Qt's icon now
        postNotice,      // tell the user that no tray shows the icon
        withdrawNotice,  // an icon is up: take the notice back and say so
        withdrawNoticeAtQuit,  // take the notice back before the application ends
    };

    Kind kind;
    std::uint64_t ask = 0;  // askHost, checkItems
    bool operator==(const TrayAction&) const = default;
};

class TrayPolicy {
public:
    using Time = std::chrono::steady_clock::time_point;

    // What the platform lets the application watch: the session bus for a
    // StatusNotifierItem tray, the X display for an XEmbed tray. With
    // neither, the icon is made at start and counts as up.
    struct Watched {
        bool statusNotifier = false;
        bool xembed = false;
    };

    // How long a host is given between registering and being asked again.
    static constexpr std::chrono::milliseconds kHostSettle{500};
    // How long at start a host that registers late is preferred to an
    // XEmbed tray that is already there, while a watcher is there.
    static constexpr std::chrono::milliseconds kPreferStatusNotifier{2000};
    static constexpr std::chrono::milliseconds kNoticeGrace{5000};
    // Qt registers its item as it makes it, and again when the watcher's
    // name appears: it goes first, and the watcher is asked this much later.
    static constexpr std::chrono::milliseconds kItemCheckDelay{250};
    // A failed ask, or an item found missing, is tried again after the first
    // of these, then twice as long each time up to the longest, at most
    // kRetries times in a row.
    static constexpr std::chrono::milliseconds kFirstRetry{250};
    static constexpr std::chrono::milliseconds kLongestRetry{4000};
    static constexpr int kRetries = 10;

    explicit TrayPolicy(Watched watched) : watched_(watched) {}

    // Takes `event`, which happened at `now` (never earlier than the last
    // event's time); returns what is to be done now, in order. After quit,
    // nothing.
    [[nodiscard]] std::vector<TrayAction> handle(const TrayEvent& event, Time now);
    // When timePassed is next due; nothing while only events can change
    // anything.
    std::optional<Time> nextWake() const;

private:
    // One question put to the watcher: whether an answer is wanted, and
    // since when; the ask awaiting its answer; the retries after failures.
    struct Question {
        std::optional<Time> wantedSince;  // an answer to an ask made then or later is wanted
        std::uint64_t inFlight = 0;       // 0 when no ask awaits its answer
        Time sentAt{};
        int failures = 0;
        std::optional<Time> retryAt;

        void want(Time since);
        bool due(Time now) const;
        // When an ask is next due, as far as time alone goes.
        std::optional<Time> dueAt() const;
        // Whether an answer is still to come or to be asked for.
        bool open() const { return wantedSince.has_value() && failures <= kRetries; }
        // Takes the answer to `ask`; false when no ask in flight is answered.
        // An answer to try again after counts as a failure.
        bool take(std::uint64_t ask, bool tryAgain, Time now);
    };

    enum class Icon { none, requested, statusNotifier, xembed };
    enum class Notice { owed, posted, settled };

    void decide(Time now, std::vector<TrayAction>& actions);
    bool iconUp() const;
    void lostWatcher();
    // Whether a tray is about to take the icon: a host being confirmed, the
    // icon being made, or an item being registered with a host there.
    bool trayComing() const;

    Watched watched_;
    bool started_ = false;
    bool quitting_ = false;
    Time start_{};
    Time now_{};
    bool watcher_ = false;
    bool host_ = false;
    Time hostSince_{};
    bool hostConfirmed_ = false;
    bool xembed_ = false;
    Icon icon_ = Icon::none;
    bool itemsListed_ = false;
    Question hostQuestion_;
    Question itemsQuestion_;
    std::uint64_t lastAsk_ = 0;
    Notice notice_ = Notice::owed;
};

}  // namespace scourlet::app
