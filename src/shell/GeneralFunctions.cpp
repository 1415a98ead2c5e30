/*
 * Wraps services of the Windows system and chores on Qt widgets behind small calls, most of which
 * answer with a plain result or do nothing when they can't act. Program starts go through
 * win::ShellExecute, and RunAndWait compares process counts from before and after the start while
 * it keeps messages flowing. The widget helpers accept null pointers and look at a control's state
 * before they touch it. SelectListItems ends in SafeFocus, which brings the right tab page forward
 * first. No state is kept between calls.
 */
#include "GeneralFunctions.h"

#include "AnsiText.h"
#include "CommandLine.h"
#include "DriveMap.h"
#include "FastRegistry.h"
#include "HttpClient.h"
#include "InfoToolsUnit.h"
#include "MessagePump.h"
#include "Processes.h"
#include "Programs.h"
#include "StringToolsUnit.h"
#include "SuperListView.h"
#include "SystemFacts.h"
#include "WindowsSystem.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPainter>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeView>

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

namespace {

void Sleep(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Takes a fresh process list at each call, so two results can be compared to see whether copies
// have come or gone.
int CountRunning(std::string_view fileName) {
    const TStringList running = ListProcesses(true);
    return CountMatchingLines(&running, fileName, 1);
}

// The tab widget whose page `w` is, or null.
QTabWidget* TabWidgetOfPage(QWidget* w) {
    // A QTabWidget keeps its pages in an inner QStackedWidget, so the tab widget is the page's
    // grandparent, not its parent.
    QWidget* stack = w ? w->parentWidget() : nullptr;
    if (!qobject_cast<QStackedWidget*>(stack)) return nullptr;
    auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget());
    return tabs && tabs->indexOf(w) >= 0 ? tabs : nullptr;
}

} // namespace

std::string FileNameOfPath(std::string_view path) {
    // The last separator of either kind counts: "C:\\a/b.exe" gives "b.exe". A text without one
    // comes back whole, and a path ending in one gives an empty name.
    const std::size_t slash = path.find_last_of("\\/");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool SetPrivilege(std::string_view name, int mode) {
    if (!win::IsWindowsNT()) return true;
    // Any mode other than 1 disables the privilege.
    return win::SetPrivilege(name, mode == 1) != 0;
}

bool HttpGetText(std::string_view url, std::string& text) {
    // Emptied before the request, so a failed call can't leave an earlier answer behind.
    text.clear();
    win::THttpResult r = win::HttpGet(url);
    if (!r.Ok) return false;
    // Read as text, block by block: each 1024-byte block ends at its first
    // zero byte.
    for (std::size_t at = 0; at < r.Body.size(); at += 1024) {
        // A body of 1500 bytes with a zero at offset 10 gives 10 bytes from the first block and
        // all 476 of the second. Without a zero, find returns npos and substr keeps the whole
        // block.
        std::string_view block = std::string_view(r.Body).substr(at, 1024);
        text.append(block.substr(0, block.find('\0')));
    }
    return true;
}

bool TerminateProcessByName(std::string_view name) {
    // May be null; the process list is then asked for with an empty prefix and no drive map.
    win::TWindowsSystem* system = win::CurrentSystem();
    bool ended = false;
    try {
        for (const win::TProcessEntry& p :
             win::ListRunningProcesses(system ? system->Prefix() : std::filesystem::path(),
                                       system ? &system->Drives() : nullptr)) {
            if (AnsiSameText(p.ExeName, name) || (!p.Path.empty() && AnsiSameText(p.Path, name))) {
                // The search stops at the first match even when ending it fails, and the result
                // then stays false.
                ended = win::TerminateProcessById(p.ProcessId) == win::ERROR_SUCCESS;
                break;
            }
        }
    } catch (...) {
    }
    win::ProcessMessages();
    return ended;
}

bool ExecuteFile(std::string_view file, std::string_view parameters) {
    try {
        return win::ShellExecute("", file, parameters).Ok();
    } catch (...) {
        return false;
    }
}

bool ShellOpen(std::string_view target) {
    try {
        return win::ShellExecute("open", target, "").Ok();
    } catch (...) {
        return false;
    }
}

bool RunAndWait(std::string_view programPath, std::uint32_t maxWaitMs) {
    const std::string fileName = FileNameOfPath(programPath);
    // Counted before the start; taken later, the new copy could be part of the baseline and the
    // wait would end too early.
    const int before = CountRunning(fileName);
    win::TRunResult started = win::ShellExecute("", programPath, "");
    if (!started.Ok()) return false;
    // The windows stay alive meanwhile: messages every 100 ms, and the
    // process list looked at every 4 s.
    const std::uint64_t start = win::GetTickCount64();
    // Without a process id there is no child to wait for, and the count of running copies alone
    // decides.
    bool childEnded = started.ProcessId == 0;
    for (;;) {
        for (int round = 0; round < 40; ++round) {
            win::ProcessMessages();
            if (!childEnded) {
                int status = 0;
                // WNOHANG makes this return 0 at once while the child runs. A finished child is
                // also reaped here. An error, such as a process that is no child of ours, counts
                // as ended, which leaves the decision to the process list.
                const pid_t r = waitpid(started.ProcessId, &status, WNOHANG);
                childEnded = r == started.ProcessId || r < 0;
            }
            // The process list is costly, so only rounds 0, 10, 20 and 30 read it, about once a
            // second with the 100 ms sleeps. Other programs of the same name that ran before are
            // allowed for by the baseline.
            if (childEnded && round % 10 == 0 && CountRunning(fileName) <= before) return true;
            // Tested after the success check. Giving up only stops the waiting; the program itself
            // keeps running.
            if (win::GetTickCount64() - start > maxWaitMs) return false;
            Sleep(100);
        }
    }
}

bool ShutDownWindows(win::UINT flags) {
    const win::TOSVersionInfo v = win::GetVersionEx();
    // The outcome is not looked at, because ExitWindowsEx reports the failure if the privilege was
    // needed and is missing.
    if (win::IsWindowsNT() && v.MajorVersion >= 5) SetPrivilege("SeShutdownPrivilege", 1);
    return win::ExitWindowsEx(flags).Ok();
}

bool WriteRegistryString(win::HKEY root, std::string_view key, std::string_view name,
                         std::string_view text) {
    try {
        TFastRegistry reg;
        reg.SetRootKey(root);
        // The write is reached only when the key is open.
        return reg.OpenKey(key, true) && reg.WriteString(name, text) == win::ERROR_SUCCESS;
    } catch (...) {
        return false;
    }
}

void ClickIfEnabled(QAbstractButton* button) {
    // isVisible is also false when a parent is hidden, so a button on a tab page behind another is
    // not clicked.
    if (!button || !button->isEnabled() || !button->isVisible()) return;
    if (button->parentWidget() && !button->parentWidget()->isEnabled()) return;
    button->click();
}

void ClickMenuItemIfEnabled(QAction* item) {
    if (!item || !item->isEnabled() || !item->isVisible()) return;
    // An action whose parent is a menu also depends on that menu: a greyed-out submenu blocks its
    // entries even if they are enabled themselves.
    if (auto* menu = qobject_cast<QMenu*>(item->parent());
        menu && menu->menuAction() && !menu->menuAction()->isEnabled())
        return;
    item->trigger();
}

void SafeFocus(QWidget* control) {
    if (!control) return;
    // The page has to be switched before the visibility test below, since controls on a page
    // behind another are not visible and would be refused the focus. First the page holding the
    // control is tried, then the control as a page itself.
    if (QTabWidget* tabs = TabWidgetOfPage(control->parentWidget()))
        tabs->setCurrentWidget(control->parentWidget());
    if (QTabWidget* tabs = TabWidgetOfPage(control)) tabs->setCurrentWidget(control);
    if (qobject_cast<QRadioButton*>(control) || qobject_cast<QCheckBox*>(control)) return;
    for (QWidget* w = control; w; w = w->parentWidget())
        if (!w->isEnabled() || !w->isVisible()) return;
    if (control->focusPolicy() == Qt::NoFocus) return;
    control->setFocus();
}

void SelectListItems(TSuperListView* list, int command) {
    if (!list) return;
    list->setUpdatesEnabled(false);
    TSuperListModel& model = list->Model();
    const bool boxes = list->CheckBoxes();
    switch (command) {
    case scAll:
        list->SelectAll();
        break;
    case scNone:
        list->SelectNone();
        // NoUpdate moves the current index away without touching the selection.
        list->selectionModel()->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
        break;
    case scInvert:
    case scHighlighted:
        list->FlushAll();
        for (int i = 0; i < model.Count(); ++i) {
            // Both states are read before either is changed, so a side effect of one setter can't
            // alter what the other is given.
            const bool checked = model.Row(i).Checked, selected = list->ItemSelected(i);
            // With check boxes the mark leads and the selection follows: a checked but unselected
            // row ends up unchecked and unselected.
            if (command == scInvert && boxes) {
                list->SetItemChecked(i, !checked);
                list->SetItemSelected(i, !checked);
            } else if (command == scInvert) {
                list->SetItemSelected(i, !selected);
            } else if (boxes) {
                // Brings marks and selection together by adding only: a row that has either one
                // gets both. Without check boxes nothing changes.
                if (selected) list->SetItemChecked(i, true);
                if (checked) list->SetItemSelected(i, true);
            }
        }
        break;
    case scImage4:
    case scImage3:
    case scImage2: {
        list->FlushAll();
        // Turns the command back into a picture index: scImage4 (4) gives 4, scImage3 (5) gives 3
        // and scImage2 (6) gives 2. Matching rows are added to what is already marked.
        const int image = 4 - (command - scImage4);
        for (int i = 0; i < model.Count(); ++i)
            if (model.Row(i).ImageIndex == image) {
                list->SetItemChecked(i, true);
                list->SetItemSelected(i, true);
            }
        break;
    }
    default:
        break;
    }
    list->setUpdatesEnabled(true);
    list->RecountSelection(true);
    SafeFocus(list);
}

void SelectTreeNodes(QTreeView* tree, int command, bool grouped) {
    if (!tree || !tree->model() || !tree->selectionModel()) return;
    QAbstractItemModel* model = tree->model();
    QItemSelectionModel* selection = tree->selectionModel();
    QItemSelection collected;
    int visited = 0;
    // Every node below the top level, depth first.
    std::function<void(const QModelIndex&, int)> walk = [&](const QModelIndex& parent, int level) {
        for (int r = 0; r < model->rowCount(parent); ++r) {
            const QModelIndex node = model->index(r, 0, parent);
            const bool hasChildren = model->rowCount(node) > 0;
            // Level 0 is the top and is never taken. When grouped, a childless node at level 1 is
            // passed over, while its siblings with children and everything deeper still count.
            bool take = level >= 1 && !(grouped && level == 1 && !hasChildren);
            // The walk only fills `collected`, so the selection model still holds the old state
            // that is being inverted.
            if (take && command == scInvert) take = !selection->isSelected(node);
            if (take) {
                tree->expand(node);
                tree->expand(parent);
                collected.select(node, node);
                if (++visited % 100 == 0) win::ProcessMessages();
            }
            if (hasChildren) walk(node, level + 1);
        }
    };
    tree->setUpdatesEnabled(false);
    if (command == scAll || command == scInvert) walk({}, 0);
    // Replaces the old selection in one step. For commands that skip the walk `collected` is
    // empty, so this clears the tree.
    selection->select(collected, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    tree->setUpdatesEnabled(true);
}

void DrawGradient(QPainter& painter, const QRect& rect, bool horizontal,
                  const std::vector<QColor>& colours) {
    if (colours.size() < 2) return;
    const QPen oldPen = painter.pen();
    const int extent = horizontal ? rect.width() : rect.height();
    const int segments = static_cast<int>(colours.size()) - 1;
    // Rounded, so the segments need not add up to the extent; the last one takes up the
    // difference.
    const int length = static_cast<int>(std::nearbyint(static_cast<double>(extent) / segments));
    for (int s = 0; s < segments; ++s) {
        const int first = s * length;
        // For 101 pixels and three colours, length is 50: the first segment draws 0 to 50 and the
        // last 50 to 100. The shared line gets the same colour from both.
        const int segLength = s == segments - 1 ? extent - 1 - first : length;
        const QColor& a = colours[static_cast<std::size_t>(s)];
        const QColor& b = colours[static_cast<std::size_t>(s) + 1];
        for (int p = 0; p <= segLength; ++p) {
            // A segment of length 0 draws one line in its first colour instead of dividing by
            // zero.
            const double t = segLength > 0 ? static_cast<double>(p) / segLength : 0.0;
            auto blend = [t](int x, int y) { return static_cast<int>(x + (y - x) * t); };
            painter.setPen(QPen(QColor(blend(a.red(), b.red()), blend(a.green(), b.green()),
                                       blend(a.blue(), b.blue())),
                                1));
            const int at = first + p;
            if (horizontal)
                painter.drawLine(rect.left() + at, rect.top(), rect.left() + at, rect.bottom());
            else
                painter.drawLine(rect.left(), rect.top() + at, rect.right(), rect.top() + at);
        }
    }
    painter.setPen(oldPen);
}

int CheckedRadioIndex(const std::vector<QAbstractButton*>& options) {
    int index = -1;
    // Only the first eight entries are looked at.
    for (std::size_t i = 0; i < options.size() && i < 8; ++i)
        if (options[i] && options[i]->isChecked()) index = static_cast<int>(i);
    return index;
}

void SetCheckedByIndex(int index, const std::vector<QAbstractButton*>& boxes) {
    if (index >= 0 && index < static_cast<int>(boxes.size()) && boxes[index])
        boxes[static_cast<std::size_t>(index)]->setChecked(true);
}

QWidget* FindParentForm(QWidget* a, QWidget* b) {
    // Both chains climb one parent per round, so the window fewer steps away wins, and a wins a
    // tie. Null comes back once both chains have run out.
    while (a || b) {
        if (a && a->isWindow()) return a;
        if (b && b->isWindow()) return b;
        a = a ? a->parentWidget() : nullptr;
        b = b ? b->parentWidget() : nullptr;
    }
    return nullptr;
}

void SetCursorAll(QWidget* window, const QCursor& cursor) {
    if (!window) return;
    // Deeper widgets without a cursor of their own inherit it from these children. The window's
    // own cursor stays as it is.
    for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->setCursor(cursor);
}

int MaxControlWidth(const std::vector<QWidget*>& controls) {
    int widest = 0;
    for (QWidget* c : controls)
        if (c) widest = std::max(widest, c->width());
    return widest;
}

void SetControlsLeft(const std::vector<QWidget*>& controls, int left) {
    for (QWidget* c : controls)
        if (c) c->move(left, c->y());
}

int TabHeaderHeight(const QTabBar* tabs) {
    if (!tabs || tabs->count() == 0) return 0;
    // QRect::bottom() is the last row inside the rectangle, hence the + 1. Tab rows at 0 to 23 and
    // 24 to 47 give 48.
    int top = tabs->tabRect(0).top(), bottom = tabs->tabRect(0).bottom() + 1;
    for (int i = 1; i < tabs->count(); ++i) {
        top = std::min(top, tabs->tabRect(i).top());
        bottom = std::max(bottom, tabs->tabRect(i).bottom() + 1);
    }
    return bottom - top;
}

int TabHeaderHeight(const QTabWidget* tabs) {
    if (!tabs || tabs->count() == 0) return 0;
    // Whatever height the first page does not take up is counted as the header.
    return tabs->height() - tabs->widget(0)->height();
}
