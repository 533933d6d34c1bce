/*
 * Collects the problems a check finds, storing the first ten texts while counting all of them, and
 * renders bytes readably for failure messages.
 */
#include "check_helpers.h"

#include <cstdio>

namespace vornik::test {

void Problems::Add(std::string what) {
    // Past ten only the count grows, so a broken run prints, say, "2500 problem(s)" followed by
    // just ten lines.
    if (items_.size() < 10) items_.push_back(std::move(what));
    ++count_;
}

std::ostream& operator<<(std::ostream& out, const Problems& problems) {
    out << problems.count_ << " problem(s)";
    for (const auto& item : problems.items_) out << "\n  " << item;
    return out;
}

std::string Shown(const std::string& bytes, std::size_t limit) {
    std::string shown;
    for (unsigned char c : bytes.substr(0, limit)) {
        if (c == '\r') {
            shown += "\\r";
        } else if (c == '\n') {
            shown += "\\n";
        } else if (c < 0x20 || c >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            shown += hex;
        } else {
            shown += static_cast<char>(c);
        }
    }
    // With the default limit, 130 bytes show their first 120, then ..." and "(130 bytes)".
    return "\"" + shown + (bytes.size() > limit ? "...\"" : "\"") + " (" + std::to_string(bytes.size()) + " bytes)";
}

}  // namespace vornik::test
