// vornik-standin killed (SIGKILL, no chance to tidy up) at random moments while it works through the outbox,
// and started again each time, as a power cut or an OOM kill would leave it. Whatever moment the kill hits,
// each message must end up in the journal exactly once with its own number and text, every journal line must
// stay one whole JSON record of valid UTF-8, and nothing may be set aside as failed: the kills damage nothing
// that a restart cannot mend.
//
// The random moments come from a seed that each failure prints; VORNIK_CRASH_SEED=<seed> repeats a run.
#include "process.h"
#include "store/cp1250.h"
#include "support/start_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vornik::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// ---------------------------------------------------------------------------------------------------------
// A JSON check of our own (RFC 8259), so that the journal is judged by the grammar and not by the stand-in's
// own writer: a record cut by a kill, two records run together, a stray byte or a broken UTF-8 sequence all
// make a line that is no JSON text.

class JsonRecordReader {
public:
    explicit JsonRecordReader(std::string_view text) : text_(text) {}

    // Why the text is not one JSON object of valid UTF-8, or empty when it is. The object's members whose
    // values are strings are given decoded (UTF-8) in `strings`.
    std::string Read(std::map<std::string, std::string>& strings) {
        strings_ = &strings;
        SkipSpace();
        if (!Peek('{')) return "not an object" + Where();
        if (!Value(0)) return problem_;
        SkipSpace();
        if (at_ != text_.size()) return "more after the object" + Where();
        return {};
    }

private:
    static constexpr int kDeepest = 64;

    bool Fail(const std::string& why) {
        if (problem_.empty()) problem_ = why + Where();
        return false;
    }
    std::string Where() const { return " at byte " + std::to_string(at_); }
    bool Peek(char c) const { return at_ < text_.size() && text_[at_] == c; }
    void SkipSpace() {
        while (at_ < text_.size() &&
               (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
            ++at_;
        }
    }

    bool Value(int depth) {
        if (depth > kDeepest) return Fail("nested too deep");
        SkipSpace();
        if (at_ >= text_.size()) return Fail("a value is missing");
        std::string ignored;
        switch (text_[at_]) {
            case '{': return Object(depth);
            case '[': return Array(depth);
            case '"': return String(ignored);
            case 't': return Word("true");
            case 'f': return Word("false");
            case 'n': return Word("null");
            default: return Number();
        }
    }

    bool Object(int depth) {
        ++at_;
        SkipSpace();
        if (Peek('}')) return ++at_, true;
        for (;;) {
            SkipSpace();
            if (!Peek('"')) return Fail("a member name is missing");
            std::string name;
            if (!String(name)) return false;
            SkipSpace();
            if (!Peek(':')) return Fail("no ':' after a member name");
            ++at_;
            SkipSpace();
            if (depth == 0 && Peek('"')) {
                std::string value;
                if (!String(value)) return false;
                if (!strings_->emplace(name, value).second) return Fail("the member \"" + name + "\" twice");
            } else if (!Value(depth + 1)) {
                return false;
            }
            SkipSpace();
            if (Peek(',')) {
                ++at_;
                continue;
            }
            if (Peek('}')) return ++at_, true;
            return Fail("no ',' or '}' after a member");
        }
    }

    bool Array(int depth) {
        ++at_;
        SkipSpace();
        if (Peek(']')) return ++at_, true;
        for (;;) {
            if (!Value(depth + 1)) return false;
            SkipSpace();
            if (Peek(',')) {
                ++at_;
                continue;
            }
            if (Peek(']')) return ++at_, true;
            return Fail("no ',' or ']' after an element");
        }
    }

    bool Word(std::string_view word) {
        if (text_.substr(at_, word.size()) != word) return Fail("not a value");
        at_ += word.size();
        return true;
    }

    bool Digits() {
        const std::size_t start = at_;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
        return at_ > start;
    }

    bool Number() {
        if (Peek('-')) ++at_;
        if (Peek('0')) {
            ++at_;
        } else if (!Digits()) {
            return Fail("not a value");
        }
        if (Peek('.')) {
            ++at_;
            if (!Digits()) return Fail("no digit after a decimal point");
        }
        if (Peek('e') || Peek('E')) {
            ++at_;
            if (Peek('+') || Peek('-')) ++at_;
            if (!Digits()) return Fail("no digit in an exponent");
        }
        return true;
    }

    static void AppendUtf8(std::string& out, char32_t c) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }

    bool Hex4(char32_t& unit) {
        if (at_ + 4 > text_.size()) return Fail("a cut \\u escape");
        unit = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[at_++];
            unit <<= 4;
            if (c >= '0' && c <= '9') unit |= static_cast<char32_t>(c - '0');
            else if (c >= 'a' && c <= 'f') unit |= static_cast<char32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') unit |= static_cast<char32_t>(c - 'A' + 10);
            else return Fail("a \\u escape that is not hexadecimal");
        }
        return true;
    }

    // One well-formed UTF-8 sequence (Unicode, table 3-7): no overlong forms, no surrogates, nothing above
    // U+10FFFF. Copied to `out` as it stands.
    bool Utf8Sequence(std::string& out) {
        const auto lead = static_cast<unsigned char>(text_[at_]);
        int more = 0;
        unsigned char low = 0x80, high = 0xBF;  // the bounds of the first continuation byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            more = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            more = 2;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            more = 3;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return Fail("a byte that starts no UTF-8 character");
        }
        if (at_ + static_cast<std::size_t>(more) >= text_.size()) return Fail("a cut UTF-8 character");
        for (int i = 1; i <= more; ++i) {
            const auto c = static_cast<unsigned char>(text_[at_ + static_cast<std::size_t>(i)]);
            if (c < (i == 1 ? low : 0x80) || c > (i == 1 ? high : 0xBF)) return Fail("a broken UTF-8 character");
        }
        out.append(text_.substr(at_, static_cast<std::size_t>(more) + 1));
        at_ += static_cast<std::size_t>(more) + 1;
        return true;
    }

    bool String(std::string& out) {
        ++at_;
        for (;;) {
            if (at_ >= text_.size()) return Fail("a string without its closing quote");
            const auto c = static_cast<unsigned char>(text_[at_]);
            if (c == '"') return ++at_, true;
            if (c < 0x20) return Fail("a control character not escaped");
            if (c >= 0x80) {
                if (!Utf8Sequence(out)) return false;
                continue;
            }
            ++at_;
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            if (at_ >= text_.size()) return Fail("a cut escape");
            const char escaped = text_[at_++];
            switch (escaped) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    char32_t unit = 0;
                    if (!Hex4(unit)) return false;
                    if (unit >= 0xDC00 && unit <= 0xDFFF) return Fail("a low surrogate on its own");
                    if (unit >= 0xD800 && unit <= 0xDBFF) {
                        // Only a pair of surrogates stands for a character; either half alone is no text.
                        char32_t second = 0;
                        if (text_.substr(at_, 2) != "\\u") return Fail("a high surrogate on its own");
                        at_ += 2;
                        if (!Hex4(second)) return false;
                        if (second < 0xDC00 || second > 0xDFFF) return Fail("a high surrogate on its own");
                        unit = 0x10000 + ((unit - 0xD800) << 10) + (second - 0xDC00);
                    }
                    AppendUtf8(out, unit);
                    break;
                }
                default: return Fail(std::string("the escape \\") + escaped);
            }
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
    std::string problem_;
    std::map<std::string, std::string>* strings_ = nullptr;
};

std::string ReadJsonRecord(std::string_view line, std::map<std::string, std::string>& strings) {
    return JsonRecordReader(line).Read(strings);
}

// ---------------------------------------------------------------------------------------------------------

// The problems a check found, kept a few at a time: one broken run can break thousands of records alike.
class Problems {
public:
    void Add(std::string what) {
        if (items_.size() < 10) items_.push_back(std::move(what));
        ++count_;
    }
    bool Empty() const { return count_ == 0; }
    friend std::ostream& operator<<(std::ostream& out, const Problems& problems) {
        out << problems.count_ << " problem(s)";
        for (const auto& item : problems.items_) out << "\n  " << item;
        return out;
    }

private:
    std::vector<std::string> items_;
    std::size_t count_ = 0;
};

// Bytes shown in a failure message, line ends and bytes beyond ASCII visible.
std::string Shown(const std::string& bytes) {
    std::string shown;
    for (unsigned char c : bytes.substr(0, 120)) {
        if (c == '\r') shown += "\\r";
        else if (c == '\n') shown += "\\n";
        else if (c < 0x20 || c >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            shown += hex;
        } else shown += static_cast<char>(c);
    }
    return "\"" + shown + (bytes.size() > 120 ? "...\"" : "\"") + " (" + std::to_string(bytes.size()) + " bytes)";
}

// The checker must refuse what is broken, or every journal would pass.
TEST(JsonRecordCheck, TakesWholeRecordsAndRefusesBrokenOnes) {
    std::map<std::string, std::string> fields;
    EXPECT_EQ(ReadJsonRecord(R"({"time":"t","file":"PC011.txt","size":12,"sum":null,"x":[1,-2.5e+3,{"a":true}],)"
                             R"("text":"\u00c1rv\u00edz \"q\" \\ \/ \n\ud83d\ude00 \u00e9 árvíz ő 😀"})",
                             fields),
              "");
    EXPECT_EQ(fields["file"], "PC011.txt");
    EXPECT_EQ(fields["text"], "Árvíz \"q\" \\ / \n😀 é árvíz ő 😀");
    EXPECT_EQ(fields.count("size"), 0u);

    const char* broken[] = {
        "",
        R"({"file":"PC011.txt","text":"cut by a ki)",
        R"({"file":"a"}{"file":"b"})",
        R"({"file":"a",})",
        R"({"file":"a","file":"b"})",
        R"(["file"])",
        R"({"n":01})",
        R"({"n":1.})",
        R"({"n":tru})",
        "{\"text\":\"tab\tinside\"}",
        R"({"text":"\x"})",
        R"({"text":"\u12G4"})",
        R"({"text":"\ud83d"})",
        R"({"text":"\ude00\ud83d"})",
        "{\"text\":\"\xE9kezet\"}",        // Windows-1250, not UTF-8
        "{\"text\":\"\xC3\"}",             // a cut two-byte character
        "{\"text\":\"\xC0\xAF\"}",         // an overlong '/'
        "{\"text\":\"\xE0\x80\xAF\"}",     // an overlong '/' in three bytes
        "{\"text\":\"\xED\xA0\x80\"}",     // a surrogate in UTF-8
        "{\"text\":\"\xF4\x90\x80\x80\"}", // above U+10FFFF
        "{\"text\":\"\x80\"}",             // a continuation byte alone
        "{\"text\":\"a\"}\xC3\xA9",        // a character outside the object
    };
    for (const char* line : broken) {
        std::map<std::string, std::string> ignored;
        EXPECT_NE(ReadJsonRecord(line, ignored), "") << "taken as a whole record: " << Shown(line);
    }
    // A NUL right after the object, which a C string above could not hold.
    std::map<std::string, std::string> ignored;
    EXPECT_NE(ReadJsonRecord(std::string("{\"file\":\"a\"}\0", 13), ignored), "");
}

std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The end of a log: enough to see how a run ended without burying the failure.
std::string Tail(const std::string& path) {
    const std::string bytes = Bytes(path);
    return bytes.size() <= 2000 ? bytes : "..." + bytes.substr(bytes.size() - 2000);
}

bool IsMessageName(const std::string& name) {
    if (name.size() <= 4) return false;
    std::string extension = name.substr(name.size() - 4);
    for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return extension == ".txt";
}

// A message of the test: the file it is in, and what the journal must say of it.
struct Message {
    std::string File;
    std::string Number;  // the file's first line, also its UTF-8
    std::string Text;    // UTF-8, line breaks as LF
};

// Accented text (Windows-1250 in the file, UTF-8 in the journal), characters JSON must escape, and now and
// then a second line: every message's text differs, so a record can only match its own message.
Message MessageOf(const std::string& station, int n) {
    std::string text = "Üzenet " + std::to_string(n) + ": árvíztűrő tükörfúrógép, \"idézet\" \\ / 100%";
    if (n % 5 == 0) text += "\nmásodik sor\tŐŰ";
    return {station + std::to_string(n) + ".txt", "+3630" + std::to_string(1000000 + n), text};
}

std::string FileBytes(const Message& message) {
    std::string text = message.Text;
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2)) {
        text.replace(at, 1, "\r\n");
    }
    return message.Number + "\r\n" + store::Cp1250FromUtf8(text).value() + "\r\n";
}

// Writes a message under a private name and renames it in: the outbox only ever holds whole messages, as
// the client's own writes leave it.
bool Place(const std::string& outbox, const Message& message) {
    const std::string bytes = FileBytes(message);
    const std::string temporary = outbox + "/" + message.File.substr(0, message.File.size() - 4) + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    return ::close(fd) == 0 && written && ::rename(temporary.c_str(), (outbox + "/" + message.File).c_str()) == 0;
}

std::size_t MessageFilesIn(const std::string& dir, std::vector<std::string>* names = nullptr) {
    std::size_t count = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        if (!IsMessageName(name)) continue;
        ++count;
        if (names && names->size() < 10) names->push_back(name);
    }
    return count;
}

// True when process `pid` holds a flock() on `file`. Read from /proc/locks, so that looking takes no lock
// that the stand-in could find taken and stop on.
bool HoldsFlock(pid_t pid, const std::string& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return false;
    std::ifstream locks("/proc/locks");
    // "1: FLOCK  ADVISORY  WRITE 1234 fd:01:5678 0 EOF": the owner's pid, then device:inode.
    for (std::string line; std::getline(locks, line);) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, owner, where;
        fields >> number >> kind >> mode >> access >> owner >> where;
        if (kind == "FLOCK" && owner == std::to_string(pid) &&
            where.size() > std::to_string(info.st_ino).size() &&
            where.ends_with(":" + std::to_string(info.st_ino))) {
            return true;
        }
    }
    return false;
}

std::uintmax_t SizeOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<std::uintmax_t>(info.st_size) : 0;
}

// One stand-in run that the test can kill outright. Its argv is made before the fork, as the test may have
// a writer thread of its own running.
class StandInRun {
public:
    StandInRun(std::vector<std::string> argv, const std::string& outputFile) : output_(outputFile) {
        std::vector<char*> args;
        for (auto& arg : argv) args.push_back(arg.data());
        args.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            const int out = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            ::dup2(out, 1);
            ::dup2(out, 2);
            const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            ::dup2(in, 0);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
    }
    ~StandInRun() {
        if (pid_ > 0) Kill();
    }
    StandInRun(const StandInRun&) = delete;
    StandInRun& operator=(const StandInRun&) = delete;

    // True while it runs; once it ended by itself, `Ended` tells how.
    bool Running() {
        if (pid_ <= 0) return false;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
        ended_ = Describe(status);
        pid_ = -1;
        return false;
    }
    const std::string& Ended() const { return ended_; }

    // SIGKILL: no handler runs, no buffer is flushed, the marker stays behind.
    void Kill() {
        ::kill(pid_, SIGKILL);
        Reap();
    }
    // SIGTERM, the clean stop; gives the exit status, or -1 when it did not exit.
    int Stop() {
        ::kill(pid_, SIGTERM);
        const int status = Reap();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    const std::string& Output() const { return output_; }
    pid_t Pid() const { return pid_; }

private:
    int Reap() {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        ended_ = Describe(status);
        pid_ = -1;
        return status;
    }
    static std::string Describe(int status) {
        if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
        return "exited with status " + std::to_string(WEXITSTATUS(status));
    }

    pid_t pid_ = -1;
    std::string output_;
    std::string ended_;
};

class StandInCrashTest : public test::StartDirTest {
protected:
    void SetUp() override {
        StartDirTest::SetUp();
        fs::create_directory("out");
        outbox_ = dir_ + "/out";
        journal_ = dir_ + "/journal.jsonl";
        if (const char* fixed = std::getenv("VORNIK_CRASH_SEED")) {
            seed_ = static_cast<unsigned>(std::strtoul(fixed, nullptr, 10));
        } else {
            seed_ = std::random_device{}();
        }
        random_.seed(seed_);
    }

    std::unique_ptr<StandInRun> Start() {
        ++runs_;
        return std::make_unique<StandInRun>(std::vector<std::string>{VORNIK_STANDIN, outbox_, "--journal", journal_},
                                            dir_ + "/standin" + std::to_string(runs_) + ".log");
    }

    int Between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

    // Waits until the run is at work: it wrote to the journal, or it removed message files (those that an
    // earlier run recorded but was killed before removing need no new record). False when it ended first or
    // `limit` passed.
    bool UntilAtWork(StandInRun& run, std::uintmax_t journalFrom, std::size_t filesFrom,
                     std::chrono::milliseconds limit) {
        const auto deadline = Clock::now() + limit;
        struct stat looked {};
        ::stat(outbox_.c_str(), &looked);
        while (Clock::now() < deadline) {
            if (SizeOf(journal_) > journalFrom) return true;
            // The outbox's listing is read only when the folder changed: reading thousands of names every
            // half millisecond would slow the stand-in down.
            struct stat now {};
            if (::stat(outbox_.c_str(), &now) == 0 && (now.st_mtim.tv_sec != looked.st_mtim.tv_sec ||
                                                        now.st_mtim.tv_nsec != looked.st_mtim.tv_nsec)) {
                looked = now;
                if (MessageFilesIn(outbox_) < filesFrom) return true;
            }
            if (!run.Running()) return false;
            std::this_thread::sleep_for(500us);
        }
        return false;
    }

    // Kills the run; a run that ended before its kill is a problem, told with its log. Gives whether the
    // kill met it running.
    bool KillRun(StandInRun& run, Problems& problems) {
        if (!run.Running()) {
            problems.Add("run " + std::to_string(runs_) + " " + run.Ended() + " before its kill: " +
                         Tail(run.Output()));
            return false;
        }
        run.Kill();
        ++kills_;
        return true;
    }

    // The last run, left to finish: every message delivered, then the clean stop.
    void Finish(Problems& problems) {
        auto run = Start();
        // Only a run that holds the marker has its signal handlers, and only then is SIGTERM a clean stop.
        if (!test::WaitFor([&] { return !run->Running() || HoldsFlock(run->Pid(), outbox_ + "/outbox.$$$"); }, 10s)) {
            problems.Add("the last run did not take the outbox's marker in 10 s: " + Tail(run->Output()));
        }
        const bool emptied = test::WaitFor([this] { return MessageFilesIn(outbox_) == 0; }, 40s);
        if (!emptied) {
            std::vector<std::string> left;
            const std::size_t count = MessageFilesIn(outbox_, &left);
            std::string names;
            for (const auto& name : left) names += " " + name;
            problems.Add("the last run left " + std::to_string(count) + " message file(s) in the outbox:" + names +
                         "\n" + Tail(run->Output()));
        }
        if (fs::exists(outbox_ + "/errorlog.$$$")) {
            problems.Add("the outbox is in error: " + Shown(Bytes(outbox_ + "/errorlog.$$$")));
        }
        if (!run->Running()) {
            problems.Add("the last run " + run->Ended() + ": " + Tail(run->Output()));
            return;
        }
        const int status = run->Stop();
        if (status != 0) problems.Add("the last run's clean stop gave " + std::to_string(status));
        if (fs::exists(outbox_ + "/outbox.$$$")) problems.Add("the clean stop left the marker behind");
    }

    // Every message once in the journal, with its own file name, number and text; every line a whole JSON
    // record; the outbox without message files; nothing set aside.
    void CheckDelivered(const std::vector<Message>& messages) {
        std::map<std::string, const Message*> byNumber;
        for (const auto& message : messages) byNumber[message.Number] = &message;

        Problems lines;
        Problems records;
        std::map<std::string, int> times;
        const std::string journal = Bytes(journal_);
        std::size_t start = 0;
        int lineNumber = 0;
        for (std::size_t end; start < journal.size(); start = end + 1) {
            end = journal.find('\n', start);
            ++lineNumber;
            if (end == std::string::npos) {
                lines.Add("the journal ends in a cut line " + std::to_string(lineNumber) + ": " +
                          Shown(journal.substr(start)));
                break;
            }
            const std::string line = journal.substr(start, end - start);
            std::map<std::string, std::string> fields;
            if (const std::string problem = ReadJsonRecord(line, fields); !problem.empty()) {
                lines.Add("line " + std::to_string(lineNumber) + " is no JSON record (" + problem + "): " + Shown(line));
                continue;
            }
            const auto message = byNumber.find(fields["number"]);
            if (message == byNumber.end()) {
                records.Add("line " + std::to_string(lineNumber) + " is the record of no message of the test: " +
                            Shown(line));
                continue;
            }
            ++times[message->first];
            const Message& expected = *message->second;
            if (fields["text"] != expected.Text || fields["file"] != expected.File) {
                records.Add("line " + std::to_string(lineNumber) + " has the number of " + expected.File +
                            " with another file name or text: " + Shown(line));
            }
        }
        int lost = 0;
        int repeated = 0;
        for (const auto& message : messages) {
            const int count = times[message.Number];
            if (count == 1) continue;
            (count == 0 ? lost : repeated) += 1;
            records.Add(message.File + " (" + message.Number + ") is in the journal " + std::to_string(count) +
                        " time(s)");
        }
        EXPECT_TRUE(lines.Empty()) << lines;
        EXPECT_TRUE(records.Empty()) << lost << " message(s) lost, " << repeated
                                     << " delivered more than once, of " << messages.size() << "; " << records;

        std::vector<std::string> left;
        EXPECT_EQ(MessageFilesIn(outbox_, &left), 0u) << "first of them: " << ::testing::PrintToString(left);
        std::vector<std::string> failed;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(dir_ + "/failed", ec)) {
            const std::string name = entry.path().filename().string();
            if (failed.size() < 10) {
                failed.push_back(name + (name.size() > 7 && name.ends_with(".reason")
                                             ? ": " + Shown(Bytes(entry.path().string()))
                                             : ""));
            }
        }
        EXPECT_TRUE(failed.empty()) << "set aside: " << ::testing::PrintToString(failed);
    }

    std::string outbox_;
    std::string journal_;
    unsigned seed_ = 0;
    std::mt19937 random_;
    int runs_ = 0;
    int kills_ = 0;
};

TEST_F(StandInCrashTest, ABacklogKilledAtRandomMomentsIsDeliveredExactlyOnce) {
    SCOPED_TRACE("seed " + std::to_string(seed_) + " (VORNIK_CRASH_SEED=" + std::to_string(seed_) + " repeats it)");
    constexpr int kBacklog = 3000;
    constexpr int kRefill = 1000;
    constexpr int kKillsWhileDelivering = 32;
    constexpr int kMostRuns = 70;
    std::vector<Message> messages;
    auto place = [&](int count) {
        for (int i = 0; i < count; ++i) {
            messages.push_back(MessageOf("PC01", static_cast<int>(messages.size()) + 1));
            if (!Place(outbox_, messages.back())) return false;
        }
        return true;
    };
    ASSERT_TRUE(place(kBacklog)) << messages.back().File << ": " << std::strerror(errno);

    Problems runs;
    int whileDelivering = 0;
    int longestPause = 15000;  // microseconds from setting to work to the kill
    for (int k = 0; whileDelivering < kKillsWhileDelivering && k < kMostRuns && runs.Empty(); ++k) {
        const bool early = k % 5 == 0;
        if (!early && MessageFilesIn(outbox_) == 0) {
            // A stand-in quicker than these kills has emptied the backlog: a new one, so that each kill
            // still meets a run with work in hand.
            ASSERT_TRUE(place(kRefill)) << messages.back().File << ": " << std::strerror(errno);
        }
        const std::uintmax_t journalBefore = SizeOf(journal_);
        const std::size_t waiting = MessageFilesIn(outbox_);
        auto run = Start();
        if (early) {
            // While it starts: taking over the marker of the killed run, reading and mending the journal,
            // listing the outbox.
            std::this_thread::sleep_for(std::chrono::milliseconds(Between(0, 60)));
            KillRun(*run, runs);
            continue;
        }
        // While it delivers: soon after it set to work, so that the kills are spread over the backlog, and
        // now and then later into the run.
        if (!UntilAtWork(*run, journalBefore, waiting, 15s)) {
            if (run->Running()) {
                runs.Add("run " + std::to_string(runs_) + " did nothing in 15 s while " + std::to_string(waiting) +
                         " message file(s) waited: " + Tail(run->Output()));
            }
            KillRun(*run, runs);
            break;
        }
        const int longest = Between(0, 9) == 0 ? 7 * longestPause : longestPause;
        std::this_thread::sleep_for(std::chrono::microseconds(Between(0, longest)));
        if (!KillRun(*run, runs)) break;
        if (MessageFilesIn(outbox_) > 0) {
            ++whileDelivering;
        } else {
            // The run emptied the outbox before its kill: this stand-in is quick, and the pauses shorten.
            longestPause = std::max(1000, longestPause / 2);
        }
    }
    Finish(runs);
    std::printf("%d runs, %d killed, %d of them while delivering with messages still waiting; %zu messages\n",
                runs_, kills_, whileDelivering, messages.size());
    EXPECT_TRUE(runs.Empty()) << runs;
    EXPECT_GE(whileDelivering, kKillsWhileDelivering) << "kills that met a run delivering with messages left";
    CheckDelivered(messages);
}

TEST_F(StandInCrashTest, MessagesArrivingWhileItIsKilledAreDeliveredExactlyOnce) {
    SCOPED_TRACE("seed " + std::to_string(seed_) + " (VORNIK_CRASH_SEED=" + std::to_string(seed_) + " repeats it)");
    constexpr int kMessages = 1000;
    constexpr int kLeastKills = 20;
    std::vector<Message> messages;
    for (int n = 1; n <= kMessages; ++n) messages.push_back(MessageOf("PC02", n));

    // Messages arrive as clients put them in: whole, by rename, in bursts (a group send) with pauses between,
    // whether a stand-in runs at that moment or not. The bursts keep a run busy for much of its short life,
    // so that many kills meet it delivering.
    std::atomic<bool> writing{true};
    std::atomic<int> unplaced{0};
    std::thread writer([&, seed = seed_ + 1] {
        std::mt19937 pace(seed);
        auto between = [&pace](int low, int high) { return std::uniform_int_distribution<int>(low, high)(pace); };
        for (std::size_t next = 0; next < messages.size();) {
            for (int burst = between(1, 40); burst > 0 && next < messages.size(); --burst) {
                if (!Place(outbox_, messages[next++])) ++unplaced;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(between(0, 250)));
        }
        writing = false;
    });

    Problems runs;
    while ((writing || kills_ < kLeastKills) && runs.Empty()) {
        auto run = Start();
        std::this_thread::sleep_for(std::chrono::milliseconds(Between(0, 400)));
        KillRun(*run, runs);
    }
    writer.join();
    ASSERT_EQ(unplaced, 0);
    Finish(runs);
    std::printf("%d runs, %d killed; %d messages\n", runs_, kills_, kMessages);
    EXPECT_TRUE(runs.Empty()) << runs;
    CheckDelivered(messages);
}

}  // namespace
}  // namespace vornik::test
