#pragma once

#include <QTimer>

#include <unistd.h>

namespace vornik::bench {

// Ends the process once the event loop has gone round twice with nothing left to do: the window is shown
// and painted, and the program would now wait for its user. Nothing is torn down, as the start is what is
// measured.
inline void EndWhenIdle() {
    QTimer::singleShot(0, [] { QTimer::singleShot(0, [] { ::_exit(0); }); });
}

}  // namespace vornik::bench
