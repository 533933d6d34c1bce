#pragma once

#include "platform/clock.h"
#include "store/text_file.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// The daily sent log: one line per successful send in the day's file "sent<date>.txt".
namespace vornik::dispatch {

// "sent", the date in the user's short date format without its dots, ".txt". A "/", "\" or ":" of the
// format, which cannot stand in a file name, becomes "-".
std::string SentLogName(const platform::DateTime& date);

// Appends "<time>; <recipient part><message with line breaks as blanks>" to today's log, in one write.
void AppendSentRecord(const std::string& recipientPart, const std::string& messageText);

// A day's log as the sent list shows it: every line followed by a separator item " ". The lines stay in the
// file's buffer and the separators are implied, so that a day of a million sends costs one read and one span
// per line, and nothing per item until an item is looked at.
class SentDay {
public:
    SentDay() = default;
    explicit SentDay(store::FileLines lines) : lines_(std::move(lines)) {}

    std::size_t ItemCount() const noexcept { return lines_.Lines.size() * 2; }
    // Valid while the day lives; `index` < ItemCount().
    std::string_view Item(std::size_t index) const noexcept {
        if (index % 2 != 0) return kSeparator;
        const store::LineSpan& line = lines_.Lines[index / 2];
        return {lines_.Bytes.Data() + line.Start, line.Length};
    }

    static constexpr std::string_view kSeparator = " ";

private:
    store::FileLines lines_;
};

// The day's log; nothing when the day has no log.
std::optional<SentDay> LoadSentDay(const platform::DateTime& date);

}  // namespace vornik::dispatch
