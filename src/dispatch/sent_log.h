#pragma once

#include "platform/clock.h"

#include <optional>
#include <string>
#include <vector>

// The daily sent log: one line per successful send in the day's file "sent<date>.txt".
namespace vornik::dispatch {

// "sent", the date in the user's short date format without its dots, ".txt". A "/", "\" or ":" of the
// format, which cannot stand in a file name, becomes "-".
std::string SentLogName(const platform::DateTime& date);

// Appends "<time>; <recipient part><message with line breaks as blanks>" to today's log, in one write.
void AppendSentRecord(const std::string& recipientPart, const std::string& messageText);

// The day's log lines, each followed by a separator item " "; nothing when the day has no log.
std::optional<std::vector<std::string>> LoadSentDay(const platform::DateTime& date);

}  // namespace vornik::dispatch
