/*
 * Subscribes one observer per followed key and forwards each change to `changed`, except changes
 * made while the object's own writes are marked.
 */
#include "ScourletCore/platform/StoredKeysFollower.h"

namespace scourlet {

StoredKeysFollower::StoredKeysFollower(UserDefaults& defaults, const std::vector<std::string>& keys,
                                       Changed changed)
    : changed_(std::move(changed)) {
    for (const std::string& key : keys) {
        connections_.push_back(defaults.observe(key, [this, key] { observed(key); }));
    }
}

void StoredKeysFollower::observed(std::string_view key) {
    // Nonzero while ownWrites() or `changed` itself is running.
    if (ownDepth_ > 0) {
        return;
    }
    // What `changed` writes in turn is the object's own.
    const Own own(*this);
    changed_(key);
}

}  // namespace scourlet
