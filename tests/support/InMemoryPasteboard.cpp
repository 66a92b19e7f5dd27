/*
 * A clipboard fake whose change count starts at 100 and rises with every change of contents.
 * string() counts each call, fails with an injected error if one is set, and then applies the size
 * limit. A queued overtaking copy replaces the next clearAndWrite(), which then reports that it
 * did not take.
 */
#include "support/InMemoryPasteboard.h"

#include <utility>

namespace scourlet::testing {

void InMemoryPasteboard::copy(std::string text) {
    setItems({Item{std::move(text), std::nullopt}});
}

void InMemoryPasteboard::setItems(std::vector<Item> items) {
    items_ = std::move(items);
    // The count rises even when the new items equal the old ones or the list is empty.
    ++changeCount_;
}

void InMemoryPasteboard::failReadsWith(std::optional<ReadError> error) {
    readError_ = error;
}

std::optional<std::string> InMemoryPasteboard::text() const {
    if (items_.empty()) {
        return std::nullopt;
    }
    // An item without a plain-text form also gives nothing here.
    return items_.front().plainText;
}

std::optional<std::string> InMemoryPasteboard::storedForm(std::size_t index,
                                                          StringType type) const {
    if (index >= items_.size()) {
        return std::nullopt;
    }
    return type == StringType::plainText ? items_[index].plainText : items_[index].url;
}

Result<std::optional<std::string>, Pasteboard::ReadError> InMemoryPasteboard::string(
    std::size_t index, StringType type, std::size_t maximumBytes, Deadline /*deadline*/) const {
    // Reads are counted before the injected error is checked, so a failed read counts too.
    ++readCount_;
    if (readError_) {
        return *readError_;
    }
    std::optional<std::string> form = storedForm(index, type);
    // A form of exactly maximumBytes passes the check. A missing form, or an index past the end,
    // is a successful read of nothing rather than an error.
    if (form && form->size() > maximumBytes) {
        return ReadError::tooLarge;
    }
    return form;
}

void InMemoryPasteboard::overtakeNextWriteWith(std::string text) {
    overtakingCopy_ = std::move(text);
}

std::optional<std::int64_t> InMemoryPasteboard::clearAndWrite(std::string_view text) {
    if (overtakingCopy_) {
        // copy() raises the change count but is not recorded in writes_, and the overtaking copy
        // applies only once.
        copy(std::move(*overtakingCopy_));
        overtakingCopy_.reset();
        return std::nullopt;
    }
    writes_.emplace_back(text);
    items_ = {Item{std::string(text), std::nullopt}};
    // The count returned is the one after the write: 101 for a first write on a fresh fake.
    return ++changeCount_;
}

}  // namespace scourlet::testing
