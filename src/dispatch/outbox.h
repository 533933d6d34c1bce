#pragma once

#include "dispatch/outbox_contract.h"

#include <cstdint>
#include <string>

// Handing messages to the SMS server: one file per recipient in the server's outbox directory, named after
// this computer and a counter, written only while the server's markers say it takes messages.
namespace vornik::dispatch {

inline constexpr const char* kSettingsFile = "sendcfg.txt";
// Several senders on one start directory (the windows, scripts) store the counter and write the day's log
// one at a time, under a lock on this file.
inline constexpr const char* kLockFile = "sendcfg.lck";

struct DispatchSettings {
    // Ends in "\" once loaded; ".\" (the current directory) when nothing is stored.
    std::string OutboxDir;
    // The number of the last message file written.
    std::int32_t MessageCounter = 0;
    std::string StationName;
    // The current directory at start-up.
    std::string StartDir;
};

enum class SendOutcome { Sent, ServerNotReady, FieldEmpty, OutboxNotWritable, GroupNotFound };

enum class SendMode { ToNumber, ToGroup };

// The message the user sees for an outcome, in Windows-1250; empty for an outcome that shows nothing.
std::string OutcomeMessage(SendOutcome outcome, SendMode mode);

// Reads "sendcfg.txt" (when it exists), the computer name and the current directory.
void LoadDispatchSettings(DispatchSettings& settings);
// Rewrites "sendcfg.txt" from the outbox directory and the counter.
void SaveDispatchSettings(const DispatchSettings& settings);
// Takes the stored counter back, sets the outbox directory from `pathText` and stores both.
void SetOutboxDir(DispatchSettings& settings, const std::string& pathText);

// True when the server's marker is in the outbox and its error marker is not.
bool ServerReady(const DispatchSettings& settings);
std::string MessageFileName(const DispatchSettings& settings, std::int32_t number);
// Writes one message file under the next free number. False, with the counter as it was, when the file
// cannot be created.
bool PlaceMessageFile(DispatchSettings& settings, const std::string& phoneText, const std::string& messageText);

SendOutcome SendToNumber(DispatchSettings& settings, const std::string& phoneText,
                         const std::string& recipientText, const std::string& messageText);
SendOutcome SendToGroup(DispatchSettings& settings, const std::string& groupText, const std::string& messageText);

}  // namespace vornik::dispatch
