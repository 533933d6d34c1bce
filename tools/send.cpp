// vornik-send: sends a message from a script, through the same working files as the program's windows.
#include "dispatch/outbox.h"
#include "platform/file_error.h"
#include "platform/system.h"
#include "store/cp1250.h"
#include "store/text_rules.h"

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace vornik;

// Exit codes: one per outcome, so that a script can tell them apart.
enum ExitCode {
    kSent = 0,
    kServerNotReady = 2,
    kFieldEmpty = 3,
    kOutboxNotWritable = 4,
    kGroupNotFound = 5,
    kFileFailure = 6,
    kPlacedButFailed = 7,
    kUsage = 64,
    kUnsendableText = 65,
};

constexpr const char* kUsageText = R"(Usage: vornik-send [--dir STARTDIR] --to NUMBER TEXT
       vornik-send [--dir STARTDIR] --contact "NAME;NUMBER" TEXT
       vornik-send [--dir STARTDIR] --group NAME TEXT

Sends TEXT (read from standard input when it is "-") as the program's windows do, with the working files of
STARTDIR (default: the current directory): "sendcfg.txt" gives the outbox and the counter, the message files go
into the outbox, and the day's sent log gets its line. --contact sends to the number after the first ";" and
logs the whole contact; --group sends to every member of the group.

TEXT holds at most 160 characters, a line break counting two, and no NUL; the number, contact and group hold
no line break or other control character. Anything else is refused as wrong usage, with nothing written.

Exit status:
   0  sent
   2  the SMS server is not ready
   3  a number, group or text is empty
   4  the outbox cannot be written (for a group, it says so when messages for earlier members were placed:
      those will be sent)
   5  no such group
   6  a working file failed; nothing was placed in the outbox
   7  the message (or some of the group's) was placed in the outbox and will be sent, but storing the
      counter or writing the sent log failed afterwards: do not send it again
  64  wrong usage
  65  a character that cannot be sent
)";

constexpr std::size_t kMaxTextLength = 160;

int Usage(const char* problem) {
    if (problem != nullptr) std::fprintf(stderr, "vornik-send: %s\n", problem);
    std::fputs(kUsageText, stderr);
    return kUsage;
}

// Terminal text (UTF-8) as the store's Windows-1250; nothing when a character cannot be held.
std::optional<std::string> ForStore(const std::string& utf8, const char* what) {
    char32_t bad = 0;
    auto bytes = store::Cp1250FromUtf8(utf8, &bad);
    if (bytes) return bytes;
    if (bad == 0xFFFD) {
        std::fprintf(stderr, "vornik-send: the %s is not valid UTF-8; nothing was sent\n", what);
    } else {
        std::string character;
        // The character itself, as the terminal shows it.
        for (std::size_t i = 0; i < utf8.size();) {
            std::size_t length = 1;
            unsigned char lead = static_cast<unsigned char>(utf8[i]);
            if (lead >= 0xF0) length = 4;
            else if (lead >= 0xE0) length = 3;
            else if (lead >= 0xC0) length = 2;
            std::string piece = utf8.substr(i, length);
            char32_t cp = 0;
            if (!store::Cp1250FromUtf8(piece, &cp)) {
                character = piece;
                break;
            }
            i += length;
        }
        std::fprintf(stderr,
                     "vornik-send: the %s holds \"%s\" (U+%04X), which an SMS of this system cannot carry "
                     "(Windows-1250); nothing was sent\n",
                     what, character.c_str(), static_cast<unsigned>(bad));
    }
    return std::nullopt;
}

// The first control character of a Windows-1250 text, or nothing.
std::optional<unsigned char> ControlCharacter(const std::string& bytes) {
    for (char c : bytes) {
        if (store::IsControlCharacter(static_cast<unsigned char>(c))) return static_cast<unsigned char>(c);
    }
    return std::nullopt;
}

// Every line break (CR LF, LF or CR alone) as the CR LF that the program's message field writes.
std::string WithCrLfBreaks(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            out += "\r\n";
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Why the windows could never have sent this, or nothing when they could.
std::optional<std::string> Unsendable(const std::string& recipient, const std::string& message, const char* what) {
    char problem[160];
    if (auto control = ControlCharacter(recipient)) {
        std::snprintf(problem, sizeof problem, "the %s holds a control character (U+%04X)", what,
                      static_cast<unsigned>(store::UnicodeOfCp1250(*control)));
        return problem;
    }
    if (message.find('\0') != std::string::npos) return "the text holds a NUL character";
    if (message.size() > kMaxTextLength) {
        std::snprintf(problem, sizeof problem, "the text has %zu characters (a line break counts two); at most %zu fit",
                      message.size(), kMaxTextLength);
        return problem;
    }
    return std::nullopt;
}

int ExitCodeOf(dispatch::SendOutcome outcome) {
    switch (outcome) {
        case dispatch::SendOutcome::Sent: return kSent;
        case dispatch::SendOutcome::ServerNotReady: return kServerNotReady;
        case dispatch::SendOutcome::FieldEmpty: return kFieldEmpty;
        case dispatch::SendOutcome::OutboxNotWritable: return kOutboxNotWritable;
        case dispatch::SendOutcome::GroupNotFound: return kGroupNotFound;
    }
    return kFileFailure;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string dir;
    std::string mode;
    std::string target;
    std::optional<std::string> text;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsageText, stdout);
            return 0;
        }
        if ((arg == "--dir" || arg == "--to" || arg == "--contact" || arg == "--group") && i + 1 < args.size()) {
            if (arg == "--dir") {
                dir = args[++i];
            } else if (!mode.empty()) {
                return Usage("give one of --to, --contact and --group");
            } else {
                mode = arg;
                target = args[++i];
            }
        } else if (!text && (arg == "-" || arg.rfind("--", 0) != 0)) {
            text = arg;
        } else {
            return Usage(("unexpected argument '" + arg + "'").c_str());
        }
    }
    if (mode.empty() || !text) return Usage(nullptr);

    if (*text == "-") {
        text = std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
        // A line read from a pipe ends in a line break that is not part of the message.
        if (!text->empty() && text->back() == '\n') text->pop_back();
        if (!text->empty() && text->back() == '\r') text->pop_back();
    }
    const char* what = mode == "--group" ? "group name" : "recipient";
    const auto message = ForStore(WithCrLfBreaks(*text), "text");
    const auto recipient = ForStore(target, what);
    if (!message || !recipient) return kUnsendableText;
    if (auto problem = Unsendable(*recipient, *message, what)) {
        std::fprintf(stderr, "vornik-send: %s; nothing was sent\n", problem->c_str());
        return kUsage;
    }

    dispatch::DispatchSettings settings;
    bool loaded = false;
    std::int32_t before = 0;
    // Whether messages went into the outbox since the settings were loaded: they will be sent whatever happens
    // after. (The counter also moves past names that were taken, so it does not tell how many.)
    auto placed = [&] { return loaded && settings.MessageCounter != before; };
    try {
        if (!dir.empty()) platform::SetCurrentDir(dir);
        dispatch::LoadDispatchSettings(settings);
        loaded = true;
        before = settings.MessageCounter;
        dispatch::SendOutcome outcome;
        dispatch::SendMode sendMode = dispatch::SendMode::ToNumber;
        if (mode == "--to") {
            outcome = dispatch::SendToNumber(settings, *recipient, "", *message);
        } else if (mode == "--contact") {
            const std::string phone = store::RemoveSpacesAndDashes(store::PhoneOfContact(*recipient));
            outcome = dispatch::SendToNumber(settings, phone, *recipient, *message);
        } else {
            sendMode = dispatch::SendMode::ToGroup;
            outcome = dispatch::SendToGroup(settings, *recipient, *message);
        }
        const std::string said = dispatch::OutcomeMessage(outcome, sendMode);
        if (outcome == dispatch::SendOutcome::GroupNotFound) {
            std::fprintf(stderr, "vornik-send: no such group: %s\n", target.c_str());
        } else {
            std::fprintf(outcome == dispatch::SendOutcome::Sent ? stdout : stderr, "%s\n",
                         store::Utf8FromCp1250(said).c_str());
        }
        if (outcome == dispatch::SendOutcome::OutboxNotWritable && placed()) {
            std::fprintf(stderr, "vornik-send: messages for the members before this were placed and will be sent\n");
        }
        return ExitCodeOf(outcome);
    } catch (const platform::FileError& error) {
        std::fprintf(stderr, "vornik-send: %s\n", store::Utf8FromCp1250(error.what()).c_str());
        if (!placed()) return kFileFailure;
        std::fprintf(stderr, "vornik-send: %s placed in the outbox before this and will be sent; do not send again\n",
                     mode == "--group" ? "messages of this send were" : "the message was");
        return kPlacedButFailed;
    }
}
