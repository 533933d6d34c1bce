#pragma once

#include <QString>

#include <string>
#include <string_view>

// The one crossing between the windows' Unicode text and the Windows-1250 bytes of the store.
namespace vornik::ui {

// Store bytes as window text.
QString ToUi(std::string_view bytes);

// Window text as store bytes. The fields never hold a character that Windows-1250 cannot hold (see
// `Representable`), so nothing is lost here; should one slip through, it becomes "?" as the field shows it.
std::string ToStore(const QString& text);

// `text` with every character that Windows-1250 cannot hold replaced by "?", so that a field shows exactly
// what will be stored and sent.
QString Representable(const QString& text);

// A multi-line field's text (line breaks as LF) as the store's text (line breaks as CR LF).
std::string MultiLineToStore(const QString& text);

// How many characters a multi-line text counts for: a line break counts as two (CR LF).
int StoredLength(const QString& text);

}  // namespace vornik::ui
