#include "ui/desktop_start.h"

#include "platform/file_error.h"
#include "platform/system.h"
#include "ui/message_boxes.h"
#include "ui/text_bridge.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace vornik::ui {

namespace fs = std::filesystem;

QIcon ProgramIcon() { return QIcon(QStringLiteral(":/vornik-sender.svg")); }

void SetProgramIcon() {
    QApplication::setWindowIcon(ProgramIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral("vornik-sender"));
}

QString DesktopDataFolder() {
    QString base = QFile::decodeName(qgetenv("XDG_DATA_HOME"));
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(base + QStringLiteral("/vornik-sender"));
}

namespace {

// Creates the folders of `path` that are missing, top down, each readable only by the user as the XDG rules
// ask for folders they create: the working files hold a phonebook.
void MakeFolders(const fs::path& path) {
    std::vector<fs::path> missing;
    std::error_code ec;
    for (fs::path p = path; !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
        missing.push_back(p);
        if (p == p.parent_path()) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (fs::create_directory(*it, ec)) {
            fs::permissions(*it, fs::perms::owner_all, fs::perm_options::replace, ec);
        } else if (ec) {
            platform::FileError::ThrowErrno(ec.value(), it->string());
        }
    }
}

}  // namespace

bool HasDesktopOption(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], kDesktopOption) == 0) return true;
    }
    return false;
}

bool EnterDesktopFolder(int& argc, char** argv) {
    bool wanted = false;
    int kept = argc > 0 ? 1 : 0;
    for (int i = kept; i < argc; ++i) {
        if (std::strcmp(argv[i], kDesktopOption) == 0) {
            wanted = true;
        } else {
            argv[kept++] = argv[i];
        }
    }
    if (!wanted) return true;
    argc = kept;
    argv[kept] = nullptr;

    const QString folder = DesktopDataFolder();
    const QByteArray path = QFile::encodeName(folder);
    try {
        MakeFolders(fs::path(path.toStdString()));
        platform::SetCurrentDir(path.toStdString());
    } catch (const platform::FileError& error) {
        // The box names the folder as the user would type it, like every other file error of the program.
        const platform::FileError shown(error.kind(), ToStore(folder), error.systemError());
        Boxes().ShowError(nullptr, ToUi(shown.what()));
        return false;
    }
    return true;
}

}  // namespace vornik::ui
