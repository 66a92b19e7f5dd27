// The clock that the regular-expression time limits read (each search's own
// limit and RegexTimeBudget's), replaceable on one thread for a scope.
//
// A test holds a ManualMonotonicClock still to learn what the step, memory
// and stack limits alone do to a search, whatever the load of the machine,
// or moves it to run out a time limit without sleeping:
//
//   ManualMonotonicClock clock;
//   const internal::ScopedRegexClock held(clock);
//   EXPECT_TRUE(regex.matches(clipboardSizedText));  // no time limit can cut it
#pragma once

#include "ScourletCore/platform/MonotonicClock.h"

namespace scourlet::internal {

class ScopedRegexClock {
public:
    // `clock` must outlive this object. Scopes nest; each puts back the clock
    // that was in force before it.
    explicit ScopedRegexClock(const MonotonicClock& clock);
    ~ScopedRegexClock();
    ScopedRegexClock(const ScopedRegexClock&) = delete;
    ScopedRegexClock& operator=(const ScopedRegexClock&) = delete;

private:
    const MonotonicClock* previous_;
};

}  // namespace scourlet::internal
