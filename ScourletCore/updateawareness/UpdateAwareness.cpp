#include "ScourletCore/updateawareness/UpdateAwareness.h"

#include <cassert>
#include <type_traits>
#include <utility>

#include "ScourletCore/platform/UnixTime.h"

namespace scourlet {

namespace {

// The state a stored value holds; the default when there is none or it does
// not decode.
UpdateAwarenessState stateOf(const std::optional<DefaultsValue>& stored) {
    if (!stored || !stored->is_binary()) {
        return {};
    }
    const auto& bytes = stored->get_binary();
    auto decoded = UpdateAwarenessState::decode(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return decoded ? std::move(*decoded) : UpdateAwarenessState{};
}

UpdateAwarenessState storedState(const UserDefaults& defaults) {
    const auto data = defaults.dataForKey(UpdateAwareness::kStorageKey);
    return data ? stateOf(DefaultsValue::binary(*data)) : UpdateAwarenessState{};
}

DefaultsValue storedValue(const UpdateAwarenessState& state) {
    const std::string text = state.encoded();
    return DefaultsValue::binary(DefaultsData(text.begin(), text.end()));
}

}  // namespace

UpdateAwareness::UpdateAwareness(std::shared_ptr<UserDefaults> defaults,
                                 std::shared_ptr<const Clock> clock)
    : defaults_(std::move(defaults)),
      clock_(std::move(clock)),
      state_(*this, storedState(*defaults_)) {
    assert(defaults_ && clock_);
    // Its own changes store what it holds already: only another's publish.
    storedStateObserver_ = defaults_->observe(std::string(kStorageKey), [this] {
        if (UpdateAwarenessState stored = storedState(*defaults_); stored != state_.get()) {
            state_.set(std::move(stored));
        }
    });
}

void UpdateAwareness::save() const {
    defaults_->set(kStorageKey, storedValue(state_.get()));
}

double UpdateAwareness::now() const {
    return unixSeconds(clock_->now());
}

// Applies `apply` to the state as stored now (another process's change
// included), publishes it, stores it by applying `apply` to the stored state
// in one step of the store, and hands back what `apply` returned. `apply`
// owns what it uses: the store may apply it again later, when it writes.
template <class Change>
auto UpdateAwareness::change(Change apply) {
    UpdateAwarenessState next = storedState(*defaults_);
    const auto store = [&] {
        state_.set(std::move(next));
        defaults_->update(kStorageKey, [apply](std::optional<DefaultsValue> stored) {
            UpdateAwarenessState state = stateOf(stored);
            (void)apply(state);
            return std::optional<DefaultsValue>(storedValue(state));
        });
    };
    if constexpr (std::is_void_v<decltype(apply(next))>) {
        apply(next);
        store();
    } else {
        auto result = apply(next);
        store();
        return result;
    }
}

void UpdateAwareness::setAutomaticChecks(bool enabled) {
    change([enabled](UpdateAwarenessState& state) { state.automaticChecks = enabled; });
}

void UpdateAwareness::installed(UpdateClass cls, std::string_view version,
                                std::optional<std::int64_t> build) {
    change([cls, version = std::string(version), build](UpdateAwarenessState& state) {
        state.reconcile(cls, version, build);
    });
}

void UpdateAwareness::success(UpdateClass cls, std::string_view version,
                              std::optional<std::int64_t> build) {
    const double time = now();
    change([cls, version = std::string(version), build, time](UpdateAwarenessState& state) {
        state.recordSuccess(cls, version, build, time);
    });
}

bool UpdateAwareness::reserve(UpdateClass cls) {
    const double time = now();
    return change(
        [cls, time](UpdateAwarenessState& state) { return state.beginAutomatic(cls, time); });
}

void UpdateAwareness::clearRuleChannel() {
    change([](UpdateAwarenessState& state) { state.clearRuleChannel(); });
}

}  // namespace scourlet
