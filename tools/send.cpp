// vornik-send: sends a message from a script, through the same working files as the program's windows.
#include "dispatch/outbox.h"
#include "dispatch/sms_count.h"
#include "platform/file_error.h"
#include "platform/system.h"
#include "store/cp1250.h"
#include "store/groups.h"
#include "store/text_file.h"
#include "store/text_rules.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

#include <getopt.h>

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

constexpr const char* kSynopsis = R"(Usage: vornik-send [--dir STARTDIR] --to NUMBER [--] TEXT
       vornik-send [--dir STARTDIR] --contact "NAME;NUMBER" [--] TEXT
       vornik-send [--dir STARTDIR] --group NAME [--] TEXT
       vornik-send [--dir STARTDIR] [--group NAME] --count [--] TEXT
       vornik-send --help | --version
)";

constexpr const char* kDetails = R"(
Sends TEXT as the program's windows do, with the working files of STARTDIR
(default: the current directory): "sendcfg.txt" gives the outbox and the
counter, the message files go into the outbox, and the day's sent log gets its
line. Give exactly one of --to, --contact and --group.

Options (a value may also follow an "=", as in --to=NUMBER):
      --dir STARTDIR   the start directory: an existing folder
      --to NUMBER      send to this phone number
      --contact "NAME;NUMBER"
                       send to the number after the first ";" and log the
                       whole contact
      --group NAME     send to every member of the group
      --count          send nothing; print what TEXT will cost: its characters
                       and SMS parts (GSM 7-bit, or Unicode with the letters
                       that forced it), and with --group the whole group send
  -h, --help           show this help and exit
      --version        show the version and exit
      --               what follows is TEXT, even when it starts with "-"
  TEXT                 the message; "-" reads it from standard input, without
                       the line break that ends the input

TEXT holds at most 160 characters, a line break counting two, and no NUL; the
number, contact and group hold no line break or other control character.
Anything else is refused as wrong usage, with nothing written.

Exit status:
   0  sent
   2  the SMS server is not ready; the start directory and the outbox looked
      at are named
   3  a number, group or text is empty
   4  the outbox cannot be written (for a group, it says so when messages for
      earlier members were placed: those will be sent)
   5  no such group
   6  a working file failed; nothing was placed in the outbox
   7  the message (or some of the group's) was placed in the outbox and will
      be sent, but storing the counter or writing the sent log failed
      afterwards: do not send it again
  64  wrong usage (a STARTDIR that is no folder too); nothing was written
  65  a character that cannot be sent
)";

constexpr std::size_t kMaxTextLength = 160;

int Usage(const std::string& problem) {
    std::fprintf(stderr, "vornik-send: %s\n", problem.c_str());
    std::fputs(kSynopsis, stderr);
    std::fputs("Try 'vornik-send --help' for more.\n", stderr);
    return kUsage;
}

struct Arguments {
    std::optional<std::string> dir;
    // "--to", "--contact" or "--group".
    std::string mode;
    std::string target;
    std::optional<std::string> text;
    bool count = false;
};

// Codes of the long options without a short form, beyond every character.
enum OptionCode { kOptionVersion = 256, kOptionDir, kOptionTo, kOptionContact, kOptionGroup, kOptionCount };

constexpr option kOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kOptionVersion},
    {"dir", required_argument, nullptr, kOptionDir},
    {"to", required_argument, nullptr, kOptionTo},
    {"contact", required_argument, nullptr, kOptionContact},
    {"group", required_argument, nullptr, kOptionGroup},
    {"count", no_argument, nullptr, kOptionCount},
    {nullptr, 0, nullptr, 0},
};

// The option's full name, also when it was given abbreviated.
std::string NameOf(int code) {
    for (const option& o : kOptions) {
        if (o.name != nullptr && o.val == code) return std::string("--") + o.name;
    }
    return "?";
}

std::optional<int> TakeText(Arguments& args, const char* arg) {
    if (args.text) return Usage(std::string("unexpected argument '") + arg + "'; TEXT is one argument (quote it)");
    args.text = arg;
    return std::nullopt;
}

// A STARTDIR that is not there is a mistake on the command line, told before anything is read.
std::optional<int> CheckStartDir(const std::string& dir) {
    std::error_code ignored;
    const auto type = std::filesystem::status(dir, ignored).type();
    if (type == std::filesystem::file_type::not_found) return Usage("--dir '" + dir + "': no such folder");
    // An error in the looking (no permission) is left to the change of directory, which names it.
    if (type != std::filesystem::file_type::none && type != std::filesystem::file_type::directory) {
        return Usage("--dir '" + dir + "': not a folder");
    }
    return std::nullopt;
}

// Fills `args` from the command line; an exit status when the command line is answered here (help,
// version) or wrong.
std::optional<int> Parse(int argc, char** argv, Arguments& args) {
    opterr = 0;
    for (;;) {
        // The argument getopt_long reads next, also while it is inside a cluster of short options.
        const int at = optind;
        // "-": arguments in their order, TEXT as code 1, so that the one that went wrong can be named;
        // ":": a missing value told apart from an unknown option.
        const int code = getopt_long(argc, argv, "-:h", kOptions, nullptr);
        if (code == -1) break;
        const std::string given = argv[at];
        switch (code) {
            case 'h':
                std::fputs(kSynopsis, stdout);
                std::fputs(kDetails, stdout);
                return kSent;
            case kOptionVersion:
                std::puts("vornik-send (VornikSender) " VORNIK_VERSION);
                return kSent;
            case kOptionCount:
                args.count = true;
                break;
            case ':':
                return Usage("option '" + NameOf(optopt) + "' needs a value");
            case '?':
                if (given.rfind("--", 0) == 0 && optopt != 0) {
                    return Usage("option '" + NameOf(optopt) + "' takes no value");
                }
                return Usage("unknown option '" + given + "'; a TEXT that starts with \"-\" goes after \"--\"");
            case 1:
                if (auto status = TakeText(args, optarg)) return status;
                break;
            default: {
                const std::string value = optarg;
                // "--to --group G": the number was left out, and the next option is no number.
                if (given.find('=') == std::string::npos && value.rfind("--", 0) == 0) {
                    return Usage("option '" + NameOf(code) + "' needs a value, not '" + value + "' (" + NameOf(code) +
                                 "=VALUE takes any value)");
                }
                if (code == kOptionDir) {
                    if (args.dir) return Usage("option '--dir' given twice");
                    args.dir = value;
                } else {
                    if (!args.mode.empty()) return Usage("give only one of --to, --contact and --group");
                    args.mode = NameOf(code);
                    args.target = value;
                }
            }
        }
    }
    for (int i = optind; i < argc; ++i) {
        if (auto status = TakeText(args, argv[i])) return status;
    }
    if (args.mode.empty() && !args.count) return Usage("give one of --to, --contact and --group");
    if (!args.text) return Usage("no TEXT given (\"-\" reads it from standard input)");
    if (args.dir) return CheckStartDir(*args.dir);
    return std::nullopt;
}

// Where the outbox was looked for, and what was found there, so that a wrong start directory or outbox
// shows at once.
void SayWhereTheServerWasLookedFor(const dispatch::DispatchSettings& settings) {
    std::string found;
    if (!store::FileExists(settings.OutboxDir + dispatch::kServerMarker)) {
        found = std::string(" (no ") + dispatch::kServerMarker + " there)";
    } else if (store::FileExists(settings.OutboxDir + dispatch::kErrorMarker)) {
        found = std::string(" (") + dispatch::kErrorMarker + " is there)";
    }
    std::fprintf(stderr, "vornik-send: start directory: %s; outbox: %s%s\n", settings.StartDir.c_str(),
                 store::Utf8FromCp1250(settings.OutboxDir).c_str(), found.c_str());
}

// Terminal text (UTF-8) as the store's Windows-1250; nothing when a character cannot be held.
std::optional<std::string> ForStore(const std::string& utf8, const char* what) {
    if (auto bytes = store::Cp1250FromUtf8(utf8)) return bytes;
    const store::Unmappable bad = *store::FirstUnmappable(utf8);
    if (bad.CodePoint == 0xFFFD) {
        std::fprintf(stderr, "vornik-send: the %s is not valid UTF-8; nothing was sent\n", what);
    } else {
        // The character itself, as the terminal shows it.
        const std::string character = utf8.substr(bad.Offset, bad.Length);
        std::fprintf(stderr,
                     "vornik-send: the %s holds \"%s\" (U+%04X), which an SMS of this system cannot carry "
                     "(Windows-1250); nothing was sent\n",
                     what, character.c_str(), static_cast<unsigned>(bad.CodePoint));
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

// What the message will cost, as the main window shows it; for a group, with its member count.
int PrintCount(const Arguments& args, const std::string& recipient, const std::string& message) {
    const dispatch::SmsCount count = dispatch::CountSms(message);
    std::optional<int> members;
    if (args.mode == "--group") {
        try {
            if (args.dir) platform::SetCurrentDir(*args.dir);
            const auto count = store::CountGroupRecipients(recipient);
            if (!count) {
                std::fprintf(stderr, "vornik-send: no such group: %s\n", args.target.c_str());
                return kGroupNotFound;
            }
            members = static_cast<int>(*count);
        } catch (const platform::FileError& error) {
            std::fprintf(stderr, "vornik-send: %s\n", store::Utf8FromCp1250(error.what()).c_str());
            return kFileFailure;
        }
    }
    std::printf("%s\n", store::Utf8FromCp1250(dispatch::SmsCountText(count, members)).c_str());
    if (!count.ForcingUnicode.empty()) {
        std::string letters;
        for (char c : count.ForcingUnicode) letters += (letters.empty() ? "" : ", ") + store::Utf8FromCp1250(std::string(1, c));
        std::printf("Unicode because of: %s\n", letters.c_str());
    }
    if (message.size() > kMaxTextLength) {
        std::printf("Over %zu characters: the windows could not hold it, and a send is refused.\n", kMaxTextLength);
    }
    return kSent;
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
    Arguments args;
    if (const auto status = Parse(argc, argv, args)) return *status;
    const std::string& mode = args.mode;
    const std::string& target = args.target;
    std::optional<std::string>& text = args.text;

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
    if (args.count) return PrintCount(args, *recipient, *message);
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
        if (args.dir) platform::SetCurrentDir(*args.dir);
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
        if (outcome == dispatch::SendOutcome::ServerNotReady) SayWhereTheServerWasLookedFor(settings);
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
