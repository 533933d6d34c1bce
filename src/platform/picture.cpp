/*
 * Cuts a picture into tokens in one left-to-right pass. A quoted stretch becomes text, and a run
 * of one repeated character becomes a field of that width when the character is a field letter,
 * else text. Text joins the text token before it.
 */
#include "platform/picture.h"

#include <algorithm>
#include <string_view>

namespace vornik::platform {

namespace {

constexpr std::string_view kFields = "dMyHhmst";

}  // namespace

std::vector<PictureToken> TokenizePicture(const std::string& picture) {
    std::vector<PictureToken> tokens;
    auto addText = [&](std::string_view text) {
        if (text.empty()) return;
        if (tokens.empty() || tokens.back().field != 0) tokens.push_back(PictureToken{});
        tokens.back().text += text;
    };
    std::size_t i = 0;
    while (i < picture.size()) {
        const char c = picture[i];
        if (c == '\'' || c == '"') {
            std::string quoted;
            std::size_t j = i + 1;
            for (; j < picture.size(); ++j) {
                if (picture[j] != c) {
                    quoted += picture[j];
                } else if (j + 1 < picture.size() && picture[j + 1] == c) {
                    quoted += c;
                    ++j;
                } else {
                    break;
                }
            }
            addText(quoted);
            // An unclosed quote leaves j at the end, so i passes the end and the loop stops.
            i = j + 1;
            continue;
        }
        std::size_t run = 1;
        while (i + run < picture.size() && picture[i + run] == c) ++run;
        if (kFields.find(c) != std::string_view::npos) {
            tokens.push_back(PictureToken{c, run, {}});
        } else {
            addText(std::string_view(picture).substr(i, run));
        }
        i += run;
    }
    return tokens;
}

bool HasDayHalf(const std::vector<PictureToken>& tokens) {
    return std::any_of(tokens.begin(), tokens.end(), [](const PictureToken& t) { return t.field == 't'; });
}

}  // namespace vornik::platform
