/*
 * Runs an event handler and shows any file error it throws in the error box over the parent
 * window.
 */
#include "ui/guard.h"

#include "platform/file_error.h"
#include "ui/message_boxes.h"
#include "ui/text_bridge.h"

namespace vornik::ui {

bool Guarded(QWidget* parent, const std::function<void()>& handler) {
    try {
        handler();
        return true;
    } catch (const platform::FileError& error) {
        Boxes().ShowError(parent, ToUi(error.what()));
        return false;
    }
}

}  // namespace vornik::ui
