#pragma once
// What the window tests share: the service objects of a running program on
// a scratch drive, and a small tool window with a menu bar, a list and a
// button row, registered under a form id.
#include "DefaultActionsUnit.h"
#include "ScratchDrive.h"
#include "ShellTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

class QMenuBar;
class QPushButton;
class TSuperListView;

namespace qstest {

inline TFormHooks ShowHook(std::function<void(QWidget*)> f) {
    TFormHooks h;
    h.OnShow = std::move(f);
    return h;
}
inline TFormHooks HideHook(std::function<void(QWidget*)> f) {
    TFormHooks h;
    h.OnHide = std::move(f);
    return h;
}

class TTestToolForm : public TDefaultForm {
  public:
    // With onTab the list sits on the first page of a tab control.
    TTestToolForm(const std::string& name, int columns, bool onTab);

    QMenuBar* Menu = nullptr;
    TSuperListView* List = nullptr;
    QPushButton* StartBtn = nullptr;
    QPushButton* CloseBtn = nullptr;
    // Refills the list, as a window's show hook does.
    std::function<void()> Refill;
};

// Settings in "C:\Settings\" of a scratch drive, the messaging manager with
// recorded boxes, the English texts and the list sorter; every window and
// hook is gone again at the end.
class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Registers a TTestToolForm under the id; its object name is the class
    // name without "T".
    void RegisterTestForm(int formId, int columns = 2, bool onTab = false);
    TTestToolForm* Form(int formId);

    ScratchDrive drive_;
    BoxRecorder boxes_;
};

// The window's child of that object name; a test failure when there is none.
template <class T> T* Child(QWidget* window, const char* name) {
    T* child = window->findChild<T*>(name);
    EXPECT_NE(child, nullptr) << name;
    return child;
}

} // namespace qstest
