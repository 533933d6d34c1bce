#pragma once

#include "dispatch/outbox.h"
#include "ui/form.h"

#include <QListWidget>
#include <QMap>

class QComboBox;
class QPushButton;

namespace vornik::ui {

// A directory list: the path from the volume's root down to the open folder, then the open folder's
// subfolders. A double-click or Enter opens the highlighted folder, which becomes the process's current
// directory; a single click only highlights.
class DirectoryListBox : public QListWidget {
    Q_OBJECT
public:
    explicit DirectoryListBox(QWidget* parent = nullptr);

    // The folder open in the list, a full path.
    QString Directory() const { return directory_; }
    // Opens `path`: it becomes the current directory. A failure to enter it is reported and changes nothing.
    bool Open(const QString& path);
    // Shows `path` without changing the current directory.
    void Show(const QString& path);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OpenItem(QListWidgetItem* item);

    QString directory_;
};

// The folder chooser: a drive box and a directory list; OK hands the open folder on (to the outbox window).
class TForm5 : public Form {
    Q_OBJECT
public:
    // The settings give the start directory, which the chooser goes back to whenever it closes.
    TForm5(QWidget* owner, const dispatch::DispatchSettings& settings);

    void DriveComboBox1Change();
    void Button1Click();

signals:
    // The folder open at OK, with the system's separators.
    void FolderChosen(const QString& path);

protected:
    bool FormClose() override;

private:
    void FillDrives();
    // The volume whose root is the longest beginning of `path`.
    int DriveOf(const QString& path) const;

    const dispatch::DispatchSettings& settings_;
    QComboBox* DriveComboBox1;
    DirectoryListBox* DirectoryListBox1;
    QPushButton* Button1;
    // The folder last open on each volume, which the list returns to when that volume is chosen again.
    QMap<QString, QString> folderOnDrive_;
};

}  // namespace vornik::ui
