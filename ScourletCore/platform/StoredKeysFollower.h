// StoredKeysFollower: tells an object that keeps settings in memory when one
// of its keys changed in the settings store by another hand than its own:
// another object of the process, or (for a store kept in a file, see
// FileUserDefaults::refresh()) another process sharing the file, or a person
// editing it. The object's own writes go through ownWrites(), so that the
// observer calls they make at once, on the writing thread, are let pass: an
// object does not reload what it has just written, nor write again from a
// reload.
//
//   StoredKeysFollower follower(*defaults, {"a", "b"}, [this](std::string_view) { reload(); });
//   follower.ownWrites([&] { defaults->setBool("a", true); });   // reload() not called
//
// `changed` runs on the thread of the change (another writer's: the thread
// that calls refresh(), the main thread in the application); it may read
// and write the store, its writes counting as the object's own. The
// object's writes and `changed` must run on one thread at a time, as they
// do in the objects of the main thread that use this. Destroying the
// follower stops the calls.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ScourletCore/platform/Observable.h"
#include "ScourletCore/platform/UserDefaults.h"

namespace scourlet {

class StoredKeysFollower {
public:
    using Changed = std::function<void(std::string_view key)>;

    StoredKeysFollower(UserDefaults& defaults, const std::vector<std::string>& keys,
                       Changed changed);
    StoredKeysFollower(const StoredKeysFollower&) = delete;
    StoredKeysFollower& operator=(const StoredKeysFollower&) = delete;

    // Runs `write`; the changes it makes to the followed keys are not passed on.
    template <class Write>
    decltype(auto) ownWrites(Write&& write) {
        const Own own(*this);
        return std::forward<Write>(write)();
    }

private:
    struct Own {
        explicit Own(StoredKeysFollower& follower) : follower(follower) { ++follower.ownDepth_; }
        ~Own() { --follower.ownDepth_; }
        Own(const Own&) = delete;
        Own& operator=(const Own&) = delete;
        StoredKeysFollower& follower;
    };

    void observed(std::string_view key);

    Changed changed_;
    int ownDepth_ = 0;
    std::vector<Connection> connections_;
};

}  // namespace scourlet
