/*
 * Passes each event to Qt inside a catch-all; whatever escapes is reported and the event is
 * answered as not handled.
 */
#include "GuardedApplication.h"

#include "DefaultActionsUnit.h"

#include <exception>

bool TGuardedApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ReportWindowError(nullptr, "an event handler", e.what());
    } catch (...) {
        ReportWindowError(nullptr, "an event handler", nullptr);
    }
    return false;
}
