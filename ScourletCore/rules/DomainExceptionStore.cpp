/*
 * Keeps the excepted hosts as JSON bytes in the settings store under storageKey_, and mirrors them
 * in an immutable snapshot that is swapped atomically so lookups read it without the lock. Every
 * change goes through modify, which rewrites the stored value in a single update() and then calls
 * refresh(). refresh() decodes the store under lock_ and publishes only when the result differs
 * from the snapshot, so the observer's later call for the same change publishes nothing. publish()
 * notifies objectWillChange and the publisher before swapping the snapshot.
 */
#include "ScourletCore/rules/DomainExceptionStore.h"

#include <algorithm>

#include "ScourletCore/platform/Text.h"
#include "ScourletCore/platform/URLComponents.h"

namespace scourlet {

DomainExceptionStore::DomainExceptionStore(std::shared_ptr<UserDefaults> defaults)
    : defaults_(std::move(defaults)), snapshot_(std::make_shared<const List>()) {
    {
        std::lock_guard guard(lock_);
        // The stored list is published before the observer is registered, so a notification can
        // only follow the initial list, never precede it.
        publish(readStored());
    }
    storedListObserver_ = defaults_->observe(storageKey_, [this] { refresh(); });
}

std::string DomainExceptionStore::normalize(std::string_view host) {
    std::string normalized = lowercased(trimmingWhitespaceAndNewlines(host));
    if (normalized.starts_with("www.")) {
        normalized.erase(0, 4);
    }
    return normalized;
}

std::optional<std::string> DomainExceptionStore::normalizedHost(std::string_view urlString) {
    const std::string_view trimmed = trimmingWhitespaceAndNewlines(urlString);
    if (!trimmed.starts_with("http://") && !trimmed.starts_with("https://")) {
        return std::nullopt;
    }
    const auto components = URLComponents::parseLenient(trimmed);
    if (!components) {
        return std::nullopt;
    }
    const auto host = components->host();
    // A parsed link with an empty host is treated the same as one with no host.
    if (!host || host->empty()) {
        return std::nullopt;
    }
    return normalize(*host);
}

bool DomainExceptionStore::isDisabled(std::string_view host) const {
    const std::string normalized = normalize(host);
    // The snapshot is loaded once, so the whole scan sees one list even if a publish happens
    // during it.
    const auto list = snapshot();
    return std::any_of(list->begin(), list->end(),
                       [&](const DomainException& e) { return e.host == normalized; });
}

bool DomainExceptionStore::isDisabledURL(std::string_view urlString) const {
    const auto host = normalizedHost(urlString);
    return host && isDisabled(*host);
}

namespace {

using List = std::vector<DomainException>;

// The list that a stored value holds; empty when there is none or it does not decode.
List decodeList(const std::optional<DefaultsValue>& stored) {
    // A missing value, or a value that is not binary data, reads as an empty list, the same as
    // bytes that fail to decode.
    if (!stored || !stored->is_binary()) {
        return {};
    }
    const auto& bytes = stored->get_binary();
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    auto decoded = decodeJson(text, [](const Json& json) {
        return JsonValue<List>::decode(json, "disabledDomains");
    });
    return decoded ? std::move(*decoded) : List{};
}

// The list is written as a bare JSON array of each exception's toJson(), stored as binary bytes.
DefaultsValue encodeList(const List& list) {
    Json array = Json::array();
    for (const auto& exception : list) {
        array.push_back(exception.toJson());
    }
    const std::string text = dumpJson(array);
    return DefaultsValue::binary(DefaultsData(text.begin(), text.end()));
}

}  // namespace

// The change is made to the list as stored at the moment of the change, in one
// step of the store, so that a change another process makes at the same time
// is kept (the store makes it again on the file's list when it writes). The
// store's observer publishes it; the look after it finds it published.
template <class Change>
void DomainExceptionStore::modify(Change change) {
    defaults_->update(storageKey_, [change = std::move(change)](
                                       std::optional<DefaultsValue> stored) {
        const List list = decodeList(stored);
        List updated = change(list);
        // An unchanged list hands back the stored value as it was. Disabling a host that is
        // already listed therefore writes nothing, and undecodable stored bytes survive an enable
        // that finds nothing to remove.
        return updated == list ? stored : std::optional<DefaultsValue>(encodeList(updated));
    });
    // This refresh makes the change visible to this store's next isDisabled without waiting for
    // the observer.
    refresh();
}

void DomainExceptionStore::disable(std::string_view host) {
    modify([normalized = normalize(host)](const List& stored) {
        List updated = stored;
        // The host is appended only when absent, so the list keeps insertion order without
        // duplicates.
        if (std::find(stored.begin(), stored.end(), DomainException{normalized}) == stored.end()) {
            updated.push_back(DomainException{normalized});
        }
        return updated;
    });
}

void DomainExceptionStore::enable(std::string_view host) {
    modify([normalized = normalize(host)](const List& stored) {
        List updated;
        // Every entry with this host is dropped, duplicates included. A host that is not listed
        // leaves the list equal, so nothing is written.
        std::copy_if(stored.begin(), stored.end(), std::back_inserter(updated),
                     [&](const DomainException& e) { return e.host != normalized; });
        return updated;
    });
}

std::optional<std::string> DomainExceptionStore::disableURL(std::string_view urlString) {
    // The host is returned even when it was already excepted.
    auto host = normalizedHost(urlString);
    if (host) {
        disable(*host);
    }
    return host;
}

std::optional<std::string> DomainExceptionStore::enableURL(std::string_view urlString) {
    auto host = normalizedHost(urlString);
    if (host) {
        enable(*host);
    }
    return host;
}

void DomainExceptionStore::refresh() {
    // The comparison and the publish happen under one lock, so two concurrent refreshes cannot
    // both publish the same list or publish out of order.
    std::lock_guard guard(lock_);
    List current = readStored();
    if (current != *snapshot()) {
        publish(std::move(current));
    }
}

DomainExceptionStore::List DomainExceptionStore::readStored() const {
    return decodeList(defaults_->object(storageKey_));
}

void DomainExceptionStore::publish(List list) {
    // Callers must hold lock_. Handlers of both signals run before the swap, so a handler that
    // calls disabledDomains() still gets the old list.
    objectWillChange().emit();
    publisher_.emit(list);
    snapshot_.store(std::make_shared<const List>(std::move(list)));
}

}  // namespace scourlet
