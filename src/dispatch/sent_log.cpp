#include "dispatch/sent_log.h"

#include "dispatch/outbox.h"
#include "platform/system.h"
#include "store/text_file.h"
#include "store/text_rules.h"

namespace vornik::dispatch {

using namespace vornik::store;

std::string SentLogName(const platform::DateTime& date) {
    const auto formats = platform::UserLocaleFormats();
    std::string day = RemoveDots(platform::FormatPicture(formats.ShortDateFormat, date, formats));
    for (char& c : day) {
        if (c == '/' || c == '\\' || c == ':') c = '-';
    }
    return "sent" + day + ".txt";
}

void AppendSentRecord(const std::string& recipientPart, const std::string& messageText) {
    const platform::DateTime now = platform::Now();
    const std::string name = SentLogName(now);
    const auto formats = platform::UserLocaleFormats();
    std::string record = platform::FormatPicture(formats.LongTimeFormat, now, formats);
    record += "; ";
    record += recipientPart;
    record += BreaksToSpaces(messageText);

    // Senders on one start directory write their records one at a time. The whole record goes in one write;
    // when that fails (a full disk may take part of it), the log is cut back to where it was, so that no half
    // record is left for the next one to continue on the same line, and no other sender's record went in
    // since.
    OperationLock lock(kLockFile);
    const std::uintmax_t before = FileSize(name);
    try {
        TextFile log = TextFile::OpenForAdding(name);
        log.WriteLine(record);
        log.Close();
    } catch (const FileError&) {
        if (FileExists(name)) platform::TruncateFile(SystemPath(name), before);
        throw;
    }
}

std::optional<SentDay> LoadSentDay(const platform::DateTime& date) {
    FileLines lines;
    if (!ReadFileLinesIfPresent(SentLogName(date), lines)) return std::nullopt;
    return SentDay(std::move(lines));
}

}  // namespace vornik::dispatch
