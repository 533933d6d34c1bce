#include "dispatch/outbox.h"

#include "dispatch/sent_log.h"
#include "platform/system.h"
#include "store/cp1250.h"
#include "store/groups.h"
#include "store/text_file.h"
#include "store/text_rules.h"

#include <limits>
#include <optional>
#include <string_view>

namespace vornik::dispatch {

using namespace vornik::store;

namespace {

std::string OutboxDirFrom(std::string_view text) {
    std::string dir = TrimBlanks(text);
    if (dir.empty()) dir = ".\\";
    if (dir.back() != '\\') dir += '\\';
    return dir;
}

std::int32_t NextNumber(std::int32_t number) {
    return number == std::numeric_limits<std::int32_t>::max() ? 1 : number + 1;
}

// The counter that "sendcfg.txt" holds after its path line (0 when there is none); nothing without the file.
std::optional<std::int32_t> StoredCounter() {
    std::optional<TextFile> file = TextFile::OpenForReadingIfPresent(kSettingsFile);
    if (!file) return std::nullopt;
    if (!file->AtEnd()) file->ReadLineView();
    const std::int32_t counter = file->ReadNumber();
    file->Close();
    return counter;
}

void WriteSettingsFile(const DispatchSettings& settings) {
    ReplaceFileLines(kSettingsFile, {settings.OutboxDir, std::to_string(settings.MessageCounter)});
}

std::string Cp1250(const char* utf8) { return Cp1250FromUtf8(utf8).value_or(utf8); }

// Stores the counter a send reached when it stops part-way, so that the next start never hands out a
// number that may still wait in the outbox; the failure that stopped the send is the one reported.
class CounterGuard {
public:
    explicit CounterGuard(const DispatchSettings& settings) : settings_(settings), start_(settings.MessageCounter) {}
    ~CounterGuard() {
        if (stored_ || settings_.MessageCounter == start_) return;
        try {
            SaveDispatchSettings(settings_);
        } catch (...) {
            // Runs while the send's own failure unwinds: anything escaping here would end the program
            // instead of reporting that failure, and a bad_alloc is as possible as a FileError.
        }
    }
    void Stored() { stored_ = true; }

private:
    const DispatchSettings& settings_;
    std::int32_t start_;
    bool stored_ = false;
};

}  // namespace

std::string OutcomeMessage(SendOutcome outcome, SendMode mode) {
    switch (outcome) {
        case SendOutcome::Sent:
            return mode == SendMode::ToNumber ? Cp1250("SMS bekerült az Outboxba")
                                              : Cp1250("Üzenetek bekerültek az Outboxba");
        case SendOutcome::ServerNotReady:
            return Cp1250(
                "Hiba! SMS kiszolgáló program nem működik, vagy az Outbox útvonal rossz, vagy nincs hálózat!");
        case SendOutcome::FieldEmpty:
            return mode == SendMode::ToNumber ? Cp1250("Telefonszám, vagy SMS szöveg üres!")
                                              : Cp1250("Címzett mező, vagy SMS szöveg üres!");
        case SendOutcome::OutboxNotWritable:
            return Cp1250("Az Outbox nem elérhető, vagy nincs írási jogosultsága!");
        case SendOutcome::GroupNotFound:
            return {};
    }
    return {};
}

void LoadDispatchSettings(DispatchSettings& settings) {
    settings.OutboxDir = ".\\";
    settings.MessageCounter = 0;
    std::optional<FileError> failure;
    if (std::optional<TextFile> file = TextFile::OpenForReadingIfPresent(kSettingsFile)) {
        // The path line is read before the counter, so a counter that is not a number leaves the stored
        // outbox in force; its failure is reported once the rest of the settings are in place, so that
        // the station's file names and the way back to the start directory stay right.
        settings.OutboxDir = OutboxDirFrom(file->AtEnd() ? std::string_view() : file->ReadLineView());
        try {
            settings.MessageCounter = file->ReadNumber();
            file->Close();
        } catch (const FileError& error) {
            failure = error;
        }
    }
    settings.StationName = platform::ComputerName();
    settings.StartDir = platform::CurrentDir();
    if (failure) throw *failure;
}

void SaveDispatchSettings(const DispatchSettings& settings) {
    OperationLock lock(kLockFile);
    WriteSettingsFile(settings);
}

void SetOutboxDir(DispatchSettings& settings, const std::string& pathText) {
    // The stored counter is read and written back as one step, so another sender's store cannot fall between.
    OperationLock lock(kLockFile);
    if (const auto counter = StoredCounter()) settings.MessageCounter = *counter;
    settings.OutboxDir = OutboxDirFrom(pathText);
    WriteSettingsFile(settings);
}

bool ServerReady(const DispatchSettings& settings) {
    return FileExists(settings.OutboxDir + kServerMarker) && !FileExists(settings.OutboxDir + kErrorMarker);
}

std::string MessageFileName(const DispatchSettings& settings, std::int32_t number) {
    return settings.OutboxDir + settings.StationName + std::to_string(number) + std::string(kMessageFileSuffix);
}

bool PlaceMessageFile(DispatchSettings& settings, const std::string& phoneText, const std::string& messageText) {
    std::string content = MessageFileContent(RemoveSpacesAndDashes(phoneText), messageText);
    const std::int32_t before = settings.MessageCounter;
    // The message is written whole under a temporary name first, so the server never finds it half-written,
    // and published under the first free number: a file that still waits in the outbox is never replaced.
    std::int32_t number = NextNumber(before);
    std::string name = MessageFileName(settings, number);
    auto pending = PendingFile::Write(settings.OutboxDir, settings.StationName, std::move(content), name);
    if (!pending) return false;
    // Every number taken: the counter has gone all the way round.
    for (; number != before; number = NextNumber(number), name = MessageFileName(settings, number)) {
        settings.MessageCounter = number;
        const Publication published = pending->PublishAs(name);
        if (published == Publication::Published) return true;
        if (published == Publication::Refused) break;
    }
    settings.MessageCounter = before;
    return false;
}

SendOutcome SendToNumber(DispatchSettings& settings, const std::string& phoneText,
                         const std::string& recipientText, const std::string& messageText) {
    if (!ServerReady(settings)) return SendOutcome::ServerNotReady;
    if (phoneText.empty() || messageText.empty()) return SendOutcome::FieldEmpty;
    CounterGuard guard(settings);
    if (!PlaceMessageFile(settings, phoneText, messageText)) return SendOutcome::OutboxNotWritable;
    SaveDispatchSettings(settings);
    guard.Stored();
    const std::string recipientPart =
        recipientText.empty() ? ";" + RemoveSpacesAndDashes(phoneText) + "; " : recipientText + "; ";
    AppendSentRecord(recipientPart, messageText);
    return SendOutcome::Sent;
}

SendOutcome SendToGroup(DispatchSettings& settings, const std::string& groupText, const std::string& messageText) {
    if (!ServerReady(settings)) return SendOutcome::ServerNotReady;
    if (groupText.empty() || messageText.empty()) return SendOutcome::FieldEmpty;
    const std::string key = GroupKey(groupText);
    if (key.empty()) return SendOutcome::GroupNotFound;
    const GroupFiles files(key);
    if (!files.Usable()) return SendOutcome::GroupNotFound;
    std::optional<TextFile> members = TextFile::OpenForReadingIfPresent(files.MemberFile());
    if (!members) return SendOutcome::GroupNotFound;

    CounterGuard guard(settings);
    bool ok = true;
    while (ok && !members->AtEnd()) {
        // The number's blanks need no trimming: placing the file drops every blank of it.
        ok = PlaceMessageFile(settings, PhoneOfContact(members->ReadLineView()), messageText);
    }
    members->Close();
    if (!ok) return SendOutcome::OutboxNotWritable;
    SaveDispatchSettings(settings);
    guard.Stored();
    AppendSentRecord(groupText + "; ; ", messageText);
    return SendOutcome::Sent;
}

}  // namespace vornik::dispatch
