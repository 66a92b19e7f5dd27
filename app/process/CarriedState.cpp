#include "app/process/CarriedState.h"

#include <algorithm>
#include <iterator>

#include "ScourletCore/clipboard/ClipboardMonitor.h"
#include "ScourletCore/platform/Json.h"

namespace scourlet::app {

std::string CarriedState::encode() const {
    Json json = Json::object();
    json["cleaningOff"] = cleaningOff;
    json["lastClean"] = lastClean ? lastClean->toJson() : Json(nullptr);
    json["clipboard"] = clipboardText ? Json(*clipboardText) : Json(nullptr);
    json["windows"] = windows;
    return dumpJson(json);
}

std::optional<CarriedState> CarriedState::decode(std::string_view text) {
    if (text.size() > kMostBytes) {
        return std::nullopt;
    }
    auto decoded = decodeJson(text, [](const Json& json) {
        const JsonObjectReader reader(json, "carried state");
        CarriedState state;
        state.cleaningOff = reader.required<bool>("cleaningOff");
        if (const Json* last = reader.find("lastClean"); last != nullptr && !last->is_null()) {
            state.lastClean = LastCleanRecord::fromJson(*last);
        }
        state.clipboardText = reader.optional<std::string>("clipboard");
        if (state.clipboardText &&
            state.clipboardText->size() > ClipboardMonitor::maximumStringBytes) {
            throwDecoding("clipboard", "longer than the clipboard is read");
        }
        for (std::string& id : reader.required<std::vector<std::string>>("windows")) {
            const bool known =
                std::find(std::begin(kWindows), std::end(kWindows), id) != std::end(kWindows);
            if (!known || std::find(state.windows.begin(), state.windows.end(), id) !=
                              state.windows.end()) {
                throwDecoding("windows", "not a window of the application, or one named twice");
            }
            state.windows.push_back(std::move(id));
        }
        return state;
    });
    if (!decoded) {
        return std::nullopt;
    }
    return std::move(*decoded);
}

}  // namespace scourlet::app
