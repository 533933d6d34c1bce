// The sent list with a large day's log: reading the day (LoadSentDay) beside a bare C loop that reads the
// file and splits it into lines, and opening the sent list window on the day until the event loop is idle
// with the list painted, beside a window with an empty list view shown the same way.
#include "bare_io.h"
#include "compare.h"
#include "fixtures.h"
#include "dispatch/sent_log.h"
#include "platform/clock.h"
#include "store/cp1250.h"
#include "ui/message_boxes.h"
#include "ui/sent_list_window.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QListView>
#include <QStringListModel>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace vornik;

constexpr platform::DateTime kDay{2026, 12, 16, 12, 0, 0};

class SilentBoxes : public ui::MessageBoxes {
    void ShowMessage(QWidget*, const QString&) override {}
    bool Confirm(QWidget*, const QString&) override { return true; }
    void ShowError(QWidget*, const QString& text) override {
        std::fprintf(stderr, "unexpected error: %s\n", text.toLocal8Bit().constData());
        std::exit(1);
    }
};

// A day's log of `count` records as the program writes them: time, recipient (a contact's name and number),
// and a message of 60 to 160 characters with accents, in Windows-1250.
void WriteLog(const std::string& name, std::size_t count) {
    static const char* const words[] = {"holnap", "kilenckor", "megbeszélés", "a", "nagy", "tárgyalóban", "kérem",
                                        "hozzák", "negyedéves", "számokat", "üdvözlettel", "értekezlet", "elmarad",
                                        "köszönöm", "időpont", "módosult", "tűzoltó", "gyakorlat", "őrház", "fűtés"};
    std::vector<std::string> stored;
    for (const char* word : words) stored.push_back(*store::Cp1250FromUtf8(word));
    std::mt19937 random(7);
    std::vector<std::string> lines = bench::ContactLines(count);
    char time[16];
    for (std::string& line : lines) {
        std::snprintf(time, sizeof time, "%d:%02d:%02d; ", static_cast<int>(random() % 24),
                      static_cast<int>(random() % 60), static_cast<int>(random() % 60));
        std::string message;
        const std::size_t length = 60 + random() % 101;
        while (message.size() < length) {
            if (!message.empty()) message += ' ';
            message += stored[random() % stored.size()];
        }
        message.resize(length);
        line = time + line + "; " + message;
    }
    bench::WriteLines(name, lines);
}

// The least a program can do to have a file's lines: a whole-file read, and where each line lies.
struct Span {
    std::size_t Start;
    std::size_t Length;
};
std::size_t BareLoad(const char* path) {
    bench::ReadBuffer bytes;
    const std::size_t size = bench::ReadWhole(path, bytes);
    std::vector<Span> lines;
    bench::ForEachLine(bytes.data(), size, [&](std::string_view line) {
        lines.push_back({static_cast<std::size_t>(line.data() - bytes.data()), line.size()});
    });
    return lines.size();
}

volatile std::size_t sink;

// Lets the event loop run until it has nothing left to do (every posted event handled and every due timer
// fired, twice round) and `painted`, when given, has been painted.
void RunUntilIdle(QWidget* painted = nullptr) {
    struct PaintWatch : QObject {
        bool seen = false;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) seen = true;
            return false;
        }
    } watch;
    watch.seen = painted == nullptr;
    if (painted != nullptr) painted->installEventFilter(&watch);
    bool idle = false;
    auto arm = [&] { QTimer::singleShot(0, [&] { QTimer::singleShot(0, [&] { idle = true; }); }); };
    arm();
    QElapsedTimer patience;
    patience.start();
    for (;;) {
        QApplication::processEvents();
        if (idle && watch.seen) break;
        if (idle) {
            idle = false;
            arm();
        }
        if (patience.elapsed() > 20000) {
            std::fprintf(stderr, "the window was never painted\n");
            std::exit(1);
        }
    }
    if (painted != nullptr) painted->removeEventFilter(&watch);
}

void CompareLoading() {
    for (int count : {1000, 100000, 1000000}) {
        const std::string path = dispatch::SentLogName(kDay);
        WriteLog(path, static_cast<std::size_t>(count));
        bench::Compare({
            .Operation = "LoadSentDay",
            .Size = std::to_string(count) + " lines",
            .Prepare = {},
            .Ours = [] { sink = dispatch::LoadSentDay(kDay)->ItemCount(); },
            .Bare = [&] { sink = BareLoad(path.c_str()); },
            .Goal = 1.3,
            .Rounds = count >= 1000000 ? 11 : 21,
        });
    }
}

// An empty list view in a window of the sent list's size, shown the same way: what any window with a list
// costs to show and paint.
struct EmptyListWindow {
    QDialog window;
    QStringListModel model;
    QListView* list;
    EmptyListWindow() {
        window.resize(587, 341);
        list = new QListView(&window);
        list->setModel(&model);
        list->setGeometry(8, 8, 569, 281);
        window.setWindowModality(Qt::ApplicationModal);
    }
};

void CompareOpening() {
    constexpr double kGoalMs = 100;
    for (int count : {100000, 1000000}) {
        WriteLog(dispatch::SentLogName(kDay), static_cast<std::size_t>(count));
        ui::TForm3 sentList(nullptr);
        auto* list = sentList.findChild<QListView*>(QStringLiteral("ListBox1"));
        EmptyListWindow empty;
        const std::string size = std::to_string(count) + " lines";
        // The time itself is the goal: kept aside from the comparison's, the warm-up round left out.
        std::vector<double> times;
        bench::Compare({
            .Operation = "sent list open (goal <= 100 ms), against an empty list",
            .Size = size,
            .Prepare =
                [&] {
                    sentList.close();
                    empty.window.close();
                    RunUntilIdle();
                },
            .Ours =
                [&] {
                    times.push_back(bench::Seconds([&] {
                        sentList.ShowModal();
                        RunUntilIdle(list->viewport());
                    }));
                    if (list->model()->rowCount() != 2 * count) {
                        std::fprintf(stderr, "the list shows %d items, not %d\n", list->model()->rowCount(), 2 * count);
                        std::exit(1);
                    }
                },
            .Bare =
                [&] {
                    empty.window.show();
                    RunUntilIdle(empty.list->viewport());
                },
            .Goal = 0,
            .Rounds = 15,
        });
        times.erase(times.begin());
        const double ms = bench::Median(times) * 1e3;
        std::printf("  sent list open, %s: %.1f ms until idle with the list shown; goal <= %.0f ms at 100000 lines%s\n",
                    size.c_str(), ms, kGoalMs,
                    count != 100000 ? "" : ms <= kGoalMs ? ": GOAL MET" : ": GOAL MISSED");
        std::fflush(stdout);
        sentList.close();
        RunUntilIdle();
    }
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const bench::ScratchStartDir scratch("vornik-sent-bench");
    platform::SetClockForTesting([] { return kDay; });
    SilentBoxes boxes;
    ui::SetMessageBoxesForTesting(&boxes);

    CompareLoading();
    CompareOpening();
    return 0;
}
