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
// is registered again. An XEmbed icon needs none of this while an XEmbed tray
// is there: Qt docks it in each XEmbed tray that comes.
//
// Qt's choice is not the end: where the kind of tray Qt chose is not there
// and the other kind is, the application starts itself again in place
// (startAgain, where it can), so that Qt chooses anew, in either direction:
// - Qt made an XEmbed icon, no XEmbed tray is there, and a host is confirmed
//   as above. Only a host that Qt itself found missing when it had just been
//   confirmed does not count, until the watcher or its hosts change: Qt may
//   never take it, and one start must not follow another.
// - Qt made a StatusNotifierItem, an XEmbed tray is there, and the item has
//   been without a host for kHostGoneSettle: the watcher went, or it said
//   that no host is registered after a host left (the watcher's signal, or
//   the host's bus name losing its owner), after it appeared, after an
//   XEmbed tray came (not every watcher says that a host left) or once a
//   host that registered while an XEmbed tray was there had had its settle
//   time. A host that registers meanwhile keeps the item until it is found
//   gone, and the next change that lasts is waited for again, so a panel
//   that flaps gives at most one start per change that lasts. The XEmbed
//   tray needs no settle time: a tray that owns the selection docks icons at
//   once, and one that goes again leaves the new process's icon waiting for
//   the next tray, with no start.
// A process that is such a start makes its icon as soon as a tray is there,
// without the preference for a late host at start: the previous process has
// waited for it already.
// A StatusNotifierItem whose host went while no XEmbed tray is there is left
// as it is: the next host takes it.
//
// No question is closed while its answer is wanted: a failed ask, or an item
// found missing, is asked again less and less often, up to kLongestRetry
// apart, for as long as it takes; the watcher's name appearing or a host
// registering or leaving asks again at once. The watcher is asked only while
// its name has an owner, and only on a reason to: its name appearing, a host
// registering or leaving, the settle time ending, an XEmbed tray coming or
// going where that decides, or a failed ask. An answer to an ask made before
// the watcher changed owner is dropped.
//
// An icon is up when Qt made a StatusNotifierItem that the watcher lists
// while a host is registered, or an XEmbed icon while an XEmbed tray is
// there. The no-tray notice is posted when no icon is up and none is on its
// way (a host registered, Qt making the icon, a start again for the other
// kind of tray) once the grace period after the start is over, or later,
// once one that was on its way is not; it is withdrawn when an icon comes up,
// or at quit. An icon that was up once owes no notice when its tray restarts,
// but does when a tray of the other kind is there for it and no start again
// can come (Restarts::unavailable, or a host that Qt turned down).
//
// The driver hands in each event with the time it happened, carries out the
// returned actions in order (after makeIcon, it tells which protocol Qt took
// with iconMade), and hands in timePassed when nextWake() comes.
//
//   TrayPolicy policy({.statusNotifier = true, .xembed = true}, TrayPolicy::Restarts::available);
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
        hostUnregistered,  // the watcher's StatusNotifierHostUnregistered signal, or a
                           // host's bus name lost its owner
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
        startAgain,      // start the application again in place, so that Qt chooses anew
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
    // How long Qt's StatusNotifierItem is left without a host, while an
    // XEmbed tray is there, before the application starts again for that
    // tray: a panel that restarts at once is back within it, and the icon is
    // in the XEmbed tray well within two seconds of the host's departure.
    static constexpr std::chrono::milliseconds kHostGoneSettle{500};
    // How long at start a host that registers late is preferred to an
    // XEmbed tray that is already there, while a watcher is there (not in a
    // process that is a start again).
    static constexpr std::chrono::milliseconds kPreferStatusNotifier{2000};
    static constexpr std::chrono::milliseconds kNoticeGrace{5000};
    // Qt registers its item as it makes it, and again when the watcher's
    // name appears: it goes first, and the watcher is asked this much later.
    static constexpr std::chrono::milliseconds kItemCheckDelay{250};
    // A failed ask, or an item found missing, is tried again after the first
    // of these, then twice as long each time up to the longest, for as long
    // as the answer is wanted.
    static constexpr std::chrono::milliseconds kFirstRetry{250};
    static constexpr std::chrono::milliseconds kLongestRetry{30000};

    // Whether the application can start itself again in place (startAgain),
    // and whether this process is such a start: the host found registered
    // first then counts as settled (it had been confirmed), and an XEmbed
    // tray takes the icon at once.
    enum class Restarts { unavailable, available, thisIsOne };

    explicit TrayPolicy(Watched watched, Restarts restarts = Restarts::unavailable)
        : watched_(watched),
          restarts_(restarts),
          hostSettledBefore_(restarts == Restarts::thisIsOne) {}

    // Takes `event`, which happened at `now` (never earlier than the last
    // event's time); returns what is to be done now, in order. After
    // startAgain, nothing but what quit asks for; after quit, nothing.
    [[nodiscard]] std::vector<TrayAction> handle(const TrayEvent& event, Time now);
    // When timePassed is next due; nothing while only events can change
    // anything.
    std::optional<Time> nextWake() const;
    // Whether an icon is up now, as far as the events tell.
    bool iconUp() const;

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
        // Forgets the failures: a change on the bus makes them no reason to
        // wait before the next ask.
        void retryNow();
        bool due(Time now) const;
        // When an ask is next due, as far as time alone goes.
        std::optional<Time> dueAt() const;
        // Whether an answer is still wanted or awaited.
        bool open() const { return wantedSince.has_value() || inFlight != 0; }
        // Takes the answer to `ask`; false when no ask in flight is answered.
        // An answer to try again after counts as a failure.
        bool take(std::uint64_t ask, bool tryAgain, Time now);
    };

    enum class Icon { none, requested, statusNotifier, xembed };
    enum class Notice { owed, posted, settled };
    enum class Life { running, startingAgain, quitting };

    void decide(Time now, std::vector<TrayAction>& actions);
    void lostWatcher(Time now);
    // Whether the host's answer is still to be confirmed once its settle
    // time is over: for making the icon, for starting again, for keeping
    // Qt's StatusNotifierItem from an XEmbed tray, or for saying that no tray
    // shows the icon where the application cannot start again.
    bool confirmingHost() const;
    // Whether Qt's XEmbed icon has no tray while a host Qt did not turn down
    // is registered.
    bool hostForXembedIcon() const;
    // Whether the application starts again for that host once it is
    // confirmed.
    bool startAgainForHost() const;
    // Whether Qt's StatusNotifierItem is known to have no host while an
    // XEmbed tray is there; it counts once kHostGoneSettle has passed since
    // hostlessSince_.
    bool xembedForItem() const;
    bool startAgainForXembed(Time now) const;
    // Whether Qt's icon has no tray of its kind while a tray of the other
    // kind is there for it, and no start again can come.
    bool stranded(Time now) const;
    // Whether the host question may be asked now.
    bool mayAskHost() const;
    // Whether a tray is about to take the icon: a host registered (being
    // confirmed, or its item being registered), the icon being made, or a
    // start again for the other kind of tray.
    bool trayComing() const;

    Watched watched_;
    Restarts restarts_;
    Life life_ = Life::running;
    bool started_ = false;
    Time start_{};
    Time now_{};
    bool watcher_ = false;
    bool host_ = false;
    Time hostSince_{};
    bool hostConfirmed_ = false;
    // The first host found registered counts as settled (see the constructor).
    bool hostSettledBefore_ = false;
    // Counts the watcher's owner changes and its hosts' registrations and
    // departures; the count when Qt took XEmbed although a host was
    // confirmed, when it did.
    std::uint64_t hostChanges_ = 0;
    std::optional<std::uint64_t> hostTurnedDownAt_;
    bool xembed_ = false;
    // Since when Qt's StatusNotifierItem may have had no host: the watcher's
    // last change of owner or a host's last departure, unless a host was
    // found registered since (or Qt found one as it made the item).
    std::optional<Time> hostlessSince_;
    Icon icon_ = Icon::none;
    bool itemsListed_ = false;
    Question hostQuestion_;
    Question itemsQuestion_;
    std::uint64_t lastAsk_ = 0;
    Notice notice_ = Notice::owed;
};

}  // namespace scourlet::app
