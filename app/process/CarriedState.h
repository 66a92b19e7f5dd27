// CarriedState: what the tray application carries over when it starts itself
// again in place (InPlaceRestart.h), besides its single-instance lock: what a
// quit would lose and the user would miss. It travels as JSON text, read back
// with limits, as any outside data is.
//
//   CarriedState state{.cleaningOff = true, .windows = {"settings"}};
//   std::optional<CarriedState> back = CarriedState::decode(state.encode());
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ScourletCore/rules/LastCleanRecord.h"
#include "app/shell/WindowIds.h"

namespace scourlet::app {

struct CarriedState {
    // The most the text may take (the clipboard text escaped at worst, and
    // the rest); longer text is not read.
    static constexpr std::size_t kMostBytes = 1024 * 1024;
    // The windows that are shown again when they were open.
    static constexpr std::string_view kWindows[] = {kSettingsWindowId, kWelcomeWindowId,
                                                    kReportWindowId};

    // Automatic cleaning was switched off (it is on at each start otherwise).
    bool cleaningOff = false;
    // The last clean, which "Copy Original URL" undoes.
    std::optional<LastCleanRecord> lastClean;
    // What the application had put on the clipboard, while it still owned it;
    // at most as long as the clipboard monitor reads.
    std::optional<std::string> clipboardText;
    // The ids of the windows that were open, each once, among kWindows.
    std::vector<std::string> windows;

    bool operator==(const CarriedState&) const = default;

    std::string encode() const;
    // Nothing for text that is not such a state or breaks its limits.
    static std::optional<CarriedState> decode(std::string_view text);
};

}  // namespace scourlet::app
