/*
 * Provides a folder browser whose browsing changes the process's current directory.
 * DirectoryListBox shows the chain of folders from the root down to the current one, then its
 * subfolders. Opening an entry enters that folder and rebuilds the list from QDir::currentPath.
 * TForm5 pairs the list with a box of mounted volumes and remembers the last folder shown on each
 * volume. It reports the chosen folder with native separators, and on closing goes back to the
 * start directory from the settings.
 */
#include "ui/folder_chooser.h"

#include "platform/file_error.h"
#include "platform/system.h"
#include "ui/controls.h"
#include "ui/guard.h"
#include "ui/text_bridge.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QPushButton>
#include <QStorageInfo>
#include <QStyle>
#include <QStyledItemDelegate>

namespace vornik::ui {

namespace {

// Item data roles: kDepthRole holds an entry's indent level and kPathRole its full path. kIndent
// is the number of pixels per level.
constexpr int kDepthRole = Qt::UserRole;
constexpr int kPathRole = Qt::UserRole + 1;
constexpr int kIndent = 8;

// Indents every entry by its depth below the volume's root.
class IndentDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem indented = option;
        // Moving the left edge of the rect indents icon and text together; at depth 3 that is 24
        // pixels.
        indented.rect.setLeft(option.rect.left() + index.data(kDepthRole).toInt() * kIndent);
        QStyledItemDelegate::paint(painter, indented, index);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // Widens the hint by the indent so names are not clipped, and fixes every row at 16
        // pixels.
        return {size.width() + index.data(kDepthRole).toInt() * kIndent, 16};
    }
};

// QFile::encodeName gives the path in the encoding the system uses for file names.
std::string Native(const QString& path) { return QFile::encodeName(path).toStdString(); }

// Enters a folder of the system's; a failure names the folder as the user sees it (the error box shows
// Windows-1250 text, the system's path is in its own encoding).
void Enter(const std::string& nativePath) {
    try {
        platform::SetCurrentDir(nativePath);
    } catch (const platform::FileError& error) {
        throw platform::FileError(error.kind(), ToStore(QFile::decodeName(nativePath.c_str())), error.systemError());
    }
}

}  // namespace

DirectoryListBox::DirectoryListBox(QWidget* parent) : QListWidget(parent) {
    setItemDelegate(new IndentDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setIconSize(QSize(14, 14));
    connect(this, &QListWidget::itemDoubleClicked, this, &DirectoryListBox::OpenItem);
}

void DirectoryListBox::Show(const QString& path) {
    directory_ = QDir::cleanPath(path);
    clear();
    const QIcon openIcon = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closedIcon = style()->standardIcon(QStyle::SP_DirClosedIcon);

    QStringList trail;
    // Walks up with cdUp, prepending each absolute path, so the trail runs from the root down: for
    // /home/u it is /, /home, /home/u. It stops at the root or when cdUp fails.
    for (QDir dir(directory_);; ) {
        trail.prepend(dir.absolutePath());
        if (dir.isRoot() || !dir.cdUp()) break;
    }
    int depth = 0;
    for (const QString& folder : trail) {
        // A root has no folder name of its own, so its path is shown instead.
        const QString name = QDir(folder).isRoot() ? folder : QDir(folder).dirName();
        auto* item = new QListWidgetItem(openIcon, name, this);
        item->setData(kDepthRole, depth++);
        item->setData(kPathRole, folder);
    }
    // Hidden folders are listed too, sorted by name regardless of case, one level deeper than the
    // current folder.
    const QStringList subfolders =
        QDir(directory_).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : subfolders) {
        auto* item = new QListWidgetItem(closedIcon, name, this);
        item->setData(kDepthRole, depth);
        item->setData(kPathRole, QDir(directory_).filePath(name));
    }
    // Selects the current folder, which is the last entry of the trail.
    setCurrentRow(static_cast<int>(trail.size()) - 1);
}

bool DirectoryListBox::Open(const QString& path) {
    // The list is rebuilt only after a successful entry, and from the directory the system now
    // reports rather than from `path`. After a failure the list still shows the folder the process
    // is in.
    const bool entered = Guarded(this, [&] { Enter(Native(path)); });
    if (entered) Show(QDir::currentPath());
    return entered;
}

void DirectoryListBox::OpenItem(QListWidgetItem* item) {
    if (item != nullptr) Open(item->data(kPathRole).toString());
}

void DirectoryListBox::keyPressEvent(QKeyEvent* event) {
    // Return or Enter opens the selected entry. Button1 has autoDefault off, so these keys do not
    // press it.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OpenItem(currentItem());
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

TForm5::TForm5(QWidget* owner, const dispatch::DispatchSettings& settings)
    : Form(owner, QStringLiteral("Form5"), QStringLiteral("Select Dir"), QSize(162, 188),
           Placement::OwnerFormCenter),
      settings_(settings) {
    DriveComboBox1 = Place(new QComboBox(this), "DriveComboBox1", 8, 8, 145, 19);
    DirectoryListBox1 = Place(new DirectoryListBox(this), "DirectoryListBox1", 8, 40, 145, 97);
    Button1 = Place(new QPushButton(QStringLiteral("OK"), this), "Button1", 8, 152, 146, 25);
    Button1->setAutoDefault(false);

    SetTabOrder({DriveComboBox1, DirectoryListBox1, Button1});
    SetFirstControl(DriveComboBox1);

    // The list starts on the current directory, the drive box on its volume.
    FillDrives();
    DirectoryListBox1->Show(QDir::currentPath());
    // DriveOf gives -1 when no listed volume contains the folder, which leaves the box with
    // nothing selected.
    DriveComboBox1->setCurrentIndex(DriveOf(DirectoryListBox1->Directory()));

    connect(DriveComboBox1, qOverload<int>(&QComboBox::activated), this, [this] { DriveComboBox1Change(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
}

void TForm5::FillDrives() {
    QStringList roots;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        // Only valid and ready volumes are listed. removeDuplicates drops the same root mounted
        // more than once. Each root is kept as item data, which is what DriveOf compares against.
        if (volume.isValid() && volume.isReady()) roots << QDir::cleanPath(volume.rootPath());
    }
    roots.removeDuplicates();
    // The root first, then the others by name.
    std::sort(roots.begin(), roots.end(), [](const QString& a, const QString& b) {
        // Roots come first, then the others in plain string order.
        if (QDir(a).isRoot() != QDir(b).isRoot()) return QDir(a).isRoot();
        return a < b;
    });
    DriveComboBox1->clear();
    const QIcon icon = style()->standardIcon(QStyle::SP_DriveHDIcon);
    for (const QString& root : roots) DriveComboBox1->addItem(icon, root, root);
}

// The longest root wins among those that equal the path or prefix it up to a separator. With
// volumes / and /home, /home/u matches both and /home is chosen; /homework matches only /. Gives
// -1 when none matches.
int TForm5::DriveOf(const QString& path) const {
    int best = -1;
    qsizetype bestLength = -1;
    for (int i = 0; i < DriveComboBox1->count(); ++i) {
        const QString root = DriveComboBox1->itemData(i).toString();
        const bool contains = path == root || path.startsWith(root.endsWith('/') ? root : root + '/');
        if (contains && root.size() > bestLength) {
            best = i;
            bestLength = root.size();
        }
    }
    return best;
}

void TForm5::DriveComboBox1Change() {
    const QString previous = DirectoryListBox1->Directory();
    const int previousDrive = DriveOf(previous);
    // Stores the folder being left under its volume before switching. The new volume then opens at
    // its last stored folder, or at its root.
    if (previousDrive >= 0) folderOnDrive_[DriveComboBox1->itemData(previousDrive).toString()] = previous;
    const QString root = DriveComboBox1->currentData().toString();
    if (!DirectoryListBox1->Open(folderOnDrive_.value(root, root))) {
        // When the folder cannot be entered, the box goes back to the previous volume. The list
        // still shows that volume's folder, because Show runs only after a successful entry.
        DriveComboBox1->setCurrentIndex(previousDrive);
    }
}

void TForm5::Button1Click() {
    // The folder is reported with native separators before the dialog closes.
    emit FolderChosen(QDir::toNativeSeparators(DirectoryListBox1->Directory()));
    close();
}

bool TForm5::FormClose() {
    // The browsing moved the current directory; every working file lies in the start directory.
    Guarded(this, [this] { Enter(settings_.StartDir); });
    return true;
}

}  // namespace vornik::ui
