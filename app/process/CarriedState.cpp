/*
 * Checks each part of the carried state against its byte limit, both when writing and when
 * reading, and turns the state into JSON text and back. leaveOutOverLimits() runs before encode().
 * It drops each optional part that fails the same check decode() applies, so one part over its
 * limit costs only that part and not the whole state. encode() writes every key, with null for an
 * absent part. decode() refuses text over kMostBytes before parsing, then reads each part and
 * refuses the whole state at the first part that breaks a limit or the window rules.
 */
#include "app/process/CarriedState.h"

#include <algorithm>
#include <iterator>

#include "ScourletCore/platform/Json.h"

namespace scourlet::app {

namespace {

// Both links are held to the clipboard read limit and the surface to kMostSurfaceBytes (64).
bool lastCleanFits(const LastCleanRecord& clean) {
    return clean.originalURL.size() <= CarriedState::kMostTextBytes &&
           clean.cleanedURL.size() <= CarriedState::kMostTextBytes &&
           clean.surface.size() <= CarriedState::kMostSurfaceBytes;
}

bool textFits(const std::string& text) {
    return text.size() <= CarriedState::kMostTextBytes;
}

// A digest is exactly kDigestBytes (64) characters, each a digit or a lowercase a to f, so one
// upper-case letter or any other length fails.
bool isDigest(const std::string& digest) {
    return digest.size() == CarriedState::kDigestBytes &&
           std::all_of(digest.begin(), digest.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The result is measured as its dumped JSON text, the form it travels in, so the limit applies
// after escaping and not to its fields one by one.
bool reportResultFits(const Json& result) {
    return dumpJson(result).size() <= CarriedState::kMostReportResultBytes;
}

// The note's limit counts bytes, not characters.
bool reportFits(const CarriedState::Report& report) {
    return report.note.size() <= CarriedState::kMostNoteBytes &&
           reportResultFits(report.result.toJson());
}

bool addRuleFits(const AddRuleForm& form) {
    return form.pattern.size() <= AddRuleForm::kMostFieldBytes &&
           form.displayName.size() <= AddRuleForm::kMostFieldBytes;
}

// Leaves `part` out when it is there and does not fit, and names it in `left`.
template <class T, class Fits>
void leaveOut(std::optional<T>& part, Fits fits, std::string_view name,
              std::vector<std::string_view>& left) {
    // An absent part stays absent and is not named; only a present part that fails its check is
    // dropped.
    if (part && !fits(*part)) {
        part.reset();
        left.push_back(name);
    }
}

}  // namespace

// cleaningOff and windows are never left out here. For a state whose only fault is clipboard text
// one byte over kMostTextBytes, the list holds just the clipboard's phrase.
std::vector<std::string_view> CarriedState::leaveOutOverLimits() {
    std::vector<std::string_view> left;
    leaveOut(lastClean, lastCleanFits, "the last clean (Copy Original URL)", left);
    leaveOut(clipboardText, textFits, "the text it had put on the clipboard", left);
    leaveOut(clipboardSeen, isDigest, "what the clipboard held at its last look", left);
    leaveOut(report, reportFits, "the report being written and its note", left);
    leaveOut(addRule, addRuleFits, "what the Add Custom Rule dialog held", left);
    return left;
}

std::string CarriedState::encode() const {
    Json json = Json::object();
    json["cleaningOff"] = cleaningOff;
    // Absent parts are written as null rather than left out, and decode() takes a null part as
    // absent.
    json["lastClean"] = lastClean ? lastClean->toJson() : Json(nullptr);
    json["clipboard"] = clipboardText ? Json(*clipboardText) : Json(nullptr);
    json["clipboardSeen"] = clipboardSeen ? Json(*clipboardSeen) : Json(nullptr);
    json["windows"] = windows;
    if (report) {
        // The result is written through the same toJson() that reportFits() measured.
        json["report"] = {{"result", report->result.toJson()}, {"note", report->note}};
    } else {
        json["report"] = nullptr;
    }
    if (addRule) {
        json["addRule"] = {{"pattern", addRule->pattern},
                           {"displayName", addRule->displayName},
                           {"category", toJson(addRule->category)}};
    } else {
        json["addRule"] = nullptr;
    }
    return dumpJson(json);
}

std::optional<CarriedState> CarriedState::decode(std::string_view text) {
    // Refused before any parsing: no valid state can be longer than kMostBytes.
    if (text.size() > kMostBytes) {
        return std::nullopt;
    }
    auto decoded = decodeJson(text, [](const Json& json) {
        const JsonObjectReader reader(json, "carried state");
        CarriedState state;
        // cleaningOff is required, so text without it is refused.
        state.cleaningOff = reader.required<bool>("cleaningOff");
        if (const Json* last = reader.find("lastClean"); last != nullptr && !last->is_null()) {
            state.lastClean = LastCleanRecord::fromJson(*last);
            // The same check as leaveOutOverLimits(), so a part that was kept on writing passes
            // here.
            if (!lastCleanFits(*state.lastClean)) {
                throwDecoding("lastClean", "longer than a clean is carried");
            }
        }
        state.clipboardText = reader.optional<std::string>("clipboard");
        if (state.clipboardText && !textFits(*state.clipboardText)) {
            throwDecoding("clipboard", "longer than the clipboard is read");
        }
        state.clipboardSeen = reader.optional<std::string>("clipboardSeen");
        if (state.clipboardSeen && !isDigest(*state.clipboardSeen)) {
            throwDecoding("clipboardSeen", "not a digest");
        }
        // Each id must be one of kWindows and appear once. A list naming the same known id twice
        // is refused at its second entry, and an unknown id at once. The order read is kept.
        for (std::string& id : reader.required<std::vector<std::string>>("windows")) {
            const bool known =
                std::find(std::begin(kWindows), std::end(kWindows), id) != std::end(kWindows);
            if (!known || std::find(state.windows.begin(), state.windows.end(), id) !=
                              state.windows.end()) {
                throwDecoding("windows", "not a window of the application, or one named twice");
            }
            state.windows.push_back(std::move(id));
        }
        if (const Json* report = reader.find("report"); report != nullptr && !report->is_null()) {
            const JsonObjectReader fields(*report, "report");
            const Json* result = fields.find("result");
            // The size is checked on the result's JSON before CleanResult::fromJson builds it. A
            // report without a result is refused too.
            if (result == nullptr || !reportResultFits(*result)) {
                throwDecoding("report", "no clean, or one longer than a report's is carried");
            }
            state.report =
                Report{CleanResult::fromJson(*result), fields.required<std::string>("note")};
            // The note is checked only after it is read, against kMostNoteBytes.
            if (state.report->note.size() > kMostNoteBytes) {
                throwDecoding("report", "a note longer than a note is carried");
            }
        }
        if (const Json* form = reader.find("addRule"); form != nullptr && !form->is_null()) {
            const JsonObjectReader fields(*form, "addRule");
            state.addRule = AddRuleForm{fields.required<std::string>("pattern"),
                                        fields.required<std::string>("displayName"),
                                        fields.required<RuleCategoryType>("category")};
            if (!addRuleFits(*state.addRule)) {
                throwDecoding("addRule", "a field longer than the dialog takes");
            }
        }
        return state;
    });
    // Any refusal inside the reader gives nothing here, never a part-filled state.
    if (!decoded) {
        return std::nullopt;
    }
    return std::move(*decoded);
}

}  // namespace scourlet::app
