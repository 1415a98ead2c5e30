#include "GuiDispatcher.h"

#include "Thread.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <thread>

void InstallGuiDispatcher() {
    win::SetGuiDispatcher(
        [](const std::function<void()>& call) {
            QCoreApplication* app = QCoreApplication::instance();
            if (!app) {
                call();
                return;
            }
            QMetaObject::invokeMethod(
                app, [&call] { call(); }, Qt::BlockingQueuedConnection);
        },
        std::this_thread::get_id());
}

void RemoveGuiDispatcher() {
    win::SetGuiDispatcher({}, {});
}
