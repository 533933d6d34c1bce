/*
 * Checks that a line is exactly one JSON object by the grammar, and collects that object's
 * top-level members into a map. A Reader walks the text once with the byte offset at_, descending
 * through Value, Object and Array, and stores only members at depth 0: strings decoded, other
 * values as their source text. The first failure is kept in problem_ with its byte offset, and
 * every step returns false up the chain once anything fails. JsonLineProblem, ReadJsonLine and
 * JsonField wrap the Reader in growing convenience, and the last turns any failure into
 * "<missing>".
 */
#include "json_line.h"

#include <cstddef>

namespace vornik::test {
namespace {

class Reader {
public:
    // A Reader serves a single call of Read, because its offset and first problem are never reset.
    explicit Reader(std::string_view text) : text_(text) {}

    // Anything but '{' first is refused, and after the object only whitespace may follow, which
    // catches two records run together. Members stored before a later failure stay in `members`.
    std::string Read(JsonMembers& members) {
        members_ = &members;
        SkipSpace();
        if (!Peek('{')) return "not an object" + Where();
        if (!Value(0)) return problem_;
        SkipSpace();
        if (at_ != text_.size()) return "more after the object" + Where();
        return {};
    }

private:
    // Depth is 0 for the line's own object and rises by one per nested object or array, so nesting
    // deeper than 64 levels fails instead of recursing further.
    static constexpr int kDeepest = 64;

    // Keeps only the first problem, with its byte offset, and always returns false so a caller can
    // return Fail(...) directly.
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

    // Every byte but the listed openers goes to Number, which reports "not a value" for a byte
    // that starts no number. A string's decoded text is dropped here because only Object keeps
    // values.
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
        // `return ++at_, true` steps past the closing brace and reports success in one statement.
        if (Peek('}')) return ++at_, true;
        for (;;) {
            // After a comma the loop expects a name again, so {"a":1,} fails with "a member name
            // is missing".
            SkipSpace();
            if (!Peek('"')) return Fail("a member name is missing");
            std::string name;
            if (!String(name)) return false;
            SkipSpace();
            if (!Peek(':')) return Fail("no ':' after a member name");
            ++at_;
            SkipSpace();
            const std::size_t start = at_;
            // At depth 0 a quoted value is stored decoded, and anything else as its source text
            // from start to at_. For example, {"n": 12.5e3, "o": {"b": 1}} stores 12.5e3 and {"b":
            // 1}. Repeated names are checked only at this depth.
            const bool quoted = Peek('"');
            std::string value;
            if (quoted ? !String(value) : !Value(depth + 1)) return false;
            if (depth == 0) {
                if (!quoted) value = text_.substr(start, at_ - start);
                // Readers differ in which of two members of one name they take: such a line is no record.
                if (!members_->emplace(name, value).second) return Fail("the member \"" + name + "\" twice");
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
            // A trailing comma, as in [1,], reaches Value at ']', which Number rejects as not a
            // value.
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
        // substr stops at the end of the text, so a cut "tru" compares unequal and fails.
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
        // A leading 0 takes no more digits: in "012" only "0" is read, and the object then fails
        // at the "1" with no ',' or '}' after a member.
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

    // Writes 1 to 4 bytes depending on the size of c. String passes only non-surrogate units or a
    // combined pair, which is at most 0x10FFFF.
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
        // Each digit shifts the unit four bits left, so "00e9" gives 0xE9. A bad digit fails after
        // at_ has moved on, which does not matter because the parse ends there.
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
        // Leads E0 and F0 raise the first continuation byte's floor to shut out overlong forms. ED
        // lowers its ceiling to shut out surrogates, and F4 lowers it to stop at U+10FFFF. Leads
        // C0, C1, F5 and above, and stray continuation bytes, fail.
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
        // All `more` continuation bytes must lie inside the text: with at_ 5 and more 2, bytes 5
        // to 7 are read, so the text needs 8 bytes.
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
            // Raw bytes below 0x20 must be escaped, which also keeps a line end inside a string
            // from passing.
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
    JsonMembers* members_ = nullptr;
};

}  // namespace

// Each call builds a fresh Reader, as Read requires.
std::string JsonLineProblem(std::string_view line, JsonMembers& members) { return Reader(line).Read(members); }

std::optional<JsonMembers> ReadJsonLine(std::string_view line) {
    JsonMembers members;
    // The partly filled map of a failed line is dropped.
    if (!JsonLineProblem(line, members).empty()) return std::nullopt;
    return members;
}

std::string JsonField(std::string_view line, const std::string& key) {
    const auto members = ReadJsonLine(line);
    // A missing member and a line that is no valid record both give "<missing>", so an expected
    // value matches neither.
    if (!members || !members->contains(key)) return "<missing>";
    return members->at(key);
}

}  // namespace vornik::test
