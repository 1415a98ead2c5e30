#pragma once
// The application object of the program: an exception that escapes an event
// handler stops there, is logged, and the user sees a short message instead
// of the program ending or the error vanishing. GUI thread only.
#include <QApplication>

class TGuardedApplication : public QApplication {
  public:
    TGuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}
    bool notify(QObject* receiver, QEvent* event) override;
};
