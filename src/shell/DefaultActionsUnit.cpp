/*
 * Runs the behaviour that windows share when they are created, shown, hidden, activated, closed or
 * given a key, and the sorting, check-on-click, column width and preset handling of their
 * controls. Qt events enter through TDefaultForm, whose virtual handlers by default call the
 * d-prefixed routines, and these look up optional hooks by the window's class name. Placement,
 * column widths and sort order are written through the shared settings object on hide or on a
 * header click, and read back on the next show. The last shown window and last tool window are
 * kept in global variables, which the activation routine also uses. FormCreated must run once a
 * window's controls exist, because it attaches the key filter to the list boxes found then.
 */
#include "DefaultActionsUnit.h"

#include "AnsiText.h"
#include "CoreUnit.h"
#include "FileApi.h"
#include "FileToolsUnit.h"
#include "GeneralFunctions.h"
#include "HostFileIo.h"
#include "ListViewSorter.h"
#include "MessagePump.h"
#include "MessagingManagerUnit.h"
#include "QtText.h"
#include "StringToolsUnit.h"
#include "SuperListView.h"
#include "SystemFacts.h"
#include "TransHandlerUnit.h"
#include "UserMessageHook.h"
#include "xForms2.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>

#include <cstdio>
#include <map>
#include <set>

namespace {

// The map is a function-local static, so it is built on first use and can be filled by a
// registration that runs before main.
std::map<std::string, TFormHooks>& Hooks() {
    static std::map<std::string, TFormHooks> hooks;
    return hooks;
}

// The result points into the map. It stays good while other classes are registered, since std::map
// does not move its entries, but ClearFormHooks ends it, so fetch it anew for each use instead of
// storing it.
const TFormHooks* HooksOf(const QWidget* window) {
    const auto it = Hooks().find(FormClassOf(window));
    return it == Hooks().end() ? nullptr : &it->second;
}

std::string NameOf(const QWidget* w) {
    return w ? FromQString(w->objectName()) : std::string();
}

bool IsNillForm(const QWidget* w) {
    return FormClassOf(w) == "TNillForm";
}

void Pump() {
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

void FlushSettings() {
    if (AppObjects.Settings) AppObjects.Settings->Flush();
}

// Windows whose close or hide routine runs now: it processes messages, and
// a second close of the same window must not start it again.
std::set<const QWidget*>& Busy(int routine) {
    // Slot 0 is for the close routine and slot 1 for the hide routine. They are separate because
    // closing the main window may hide it from within the close routine, and that nested hide must
    // still do its work.
    static std::set<const QWidget*> busy[2];
    return busy[routine];
}

class TReentryGuard {
  public:
    TReentryGuard(int routine, const QWidget* w) : set_(Busy(routine)), w_(w) {
        entered_ = set_.insert(w).second;
    }
    ~TReentryGuard() {
        // Only the guard that made the entry removes it. If a nested guard erased it too, the
        // outer routine would lose its mark while still running.
        if (entered_) set_.erase(w_);
    }
    bool Entered() const { return entered_; }

  private:
    std::set<const QWidget*>& set_;
    const QWidget* w_;
    bool entered_;
};

// Measures text in the list's own font, so that the column routines of the settings manager can
// work with pixel widths without knowing Qt.
class TQtCanvas : public TTextCanvas {
  public:
    explicit TQtCanvas(const QFont& font) : metrics_(font) {}
    int TextWidth(std::string_view text) override {
        return metrics_.horizontalAdvance(ToQString(text));
    }

  private:
    QFontMetrics metrics_;
};

TFormBorderStyle BorderStyleOf(const QWidget* w) {
    const Qt::WindowFlags f = w->windowFlags();
    // The frameless hint is tested first and wins over the window type. The types are then
    // compared whole, not bit by bit, because Qt's type values share bits: a tool window also
    // contains the dialog bits.
    if (f & Qt::FramelessWindowHint) return TFormBorderStyle::bsNone;
    if (w->windowType() == Qt::Tool) return TFormBorderStyle::bsToolWindow;
    if (w->windowType() == Qt::Dialog) return TFormBorderStyle::bsDialog;
    return TFormBorderStyle::bsSizeable;
}

QRect AvailableScreens() {
    QRect all;
    for (QScreen* s : QGuiApplication::screens())
        all = all.united(s->availableGeometry());
    // Without any screen a nominal rectangle is returned, so callers do not have to handle an
    // empty area.
    return all.isEmpty() ? QRect(0, 0, 1024, 768) : all;
}

// A stored placement may come from other screens: the window, its frame
// included, is kept on the screens there are now and no larger than they are.
QRect ClampToScreens(QRect r, QSize frame) {
    // The size is limited before the position, so that the upper bound of each clamp does not fall
    // below its lower one. With a screen from 0 to 1919 and a frame 16 wide, a stored width of
    // 2500 becomes 1904. A window 400 wide stored at left 1800 has an outer width of 416 and moves
    // to 1504. The "+ 1" is there because QRect's right and bottom are the last pixel inside, not
    // the one after it.
    const QRect screens = AvailableScreens();
    r.setWidth(std::max(1, std::min(r.width(), screens.width() - frame.width())));
    r.setHeight(std::max(1, std::min(r.height(), screens.height() - frame.height())));
    const int outerWidth = r.width() + frame.width(), outerHeight = r.height() + frame.height();
    r.moveLeft(std::clamp(r.left(), screens.left(), screens.right() + 1 - outerWidth));
    r.moveTop(std::clamp(r.top(), screens.top(), screens.bottom() + 1 - outerHeight));
    return r;
}

void LoadPlacement(QWidget* w) {
    TSettingsManager* settings = AppObjects.Settings.get();
    // The object name identifies the stored record, so a window without one is neither restored
    // nor saved.
    if (!settings || NameOf(w).empty()) return;
    TFormPlacement p{NameOf(w),   w->x(),           w->y(),          w->width(),
                     w->height(), w->isMaximized(), BorderStyleOf(w)};
    const QRect screens = AvailableScreens();
    bool noSize = false;
    const TPlacementApplied applied =
        settings->LoadWindowPlacement(p, {screens.width(), screens.height()}, noSize);
    if (applied == TPlacementApplied::None) return;
    // With anything short of a full placement, only the position is taken from the record and the
    // window keeps its present size.
    QRect r = applied == TPlacementApplied::Full ? QRect(p.Left, p.Top, p.Width, p.Height)
                                                 : QRect(p.Left, p.Top, w->width(), w->height());
    // Left and top are the frame's, as they were stored.
    r = ClampToScreens(r, w->frameGeometry().size() - w->size());
    // For a window, resize sets the area inside the frame while move places the frame itself,
    // which is why the clamping needs the frame's extent as a separate value.
    w->resize(r.size());
    w->move(r.topLeft());
    if (p.Maximized) w->setWindowState(w->windowState() | Qt::WindowMaximized);
}

void SavePlacement(QWidget* w) {
    TSettingsManager* settings = AppObjects.Settings.get();
    if (!settings || NameOf(w).empty()) return;
    settings->SaveWindowPlacement(
        {NameOf(w), w->x(), w->y(), w->width(), w->height(), w->isMaximized(), BorderStyleOf(w)});
}

// One checkable item is enough, so an empty list does not count as a check list. A null widget
// gives false as well, and dFormKeyDown relies on both that and the type test before it casts the
// focused widget.
bool IsCheckListBox(const QWidget* w) {
    const auto* list = qobject_cast<const QListWidget*>(w);
    if (!list) return false;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->flags() & Qt::ItemIsUserCheckable) return true;
    return false;
}

} // namespace

// Registering a class a second time replaces its whole set of hooks; the two sets are not merged.
void RegisterFormHooks(std::string className, TFormHooks hooks) {
    Hooks()[std::move(className)] = std::move(hooks);
}

void ClearFormHooks() {
    Hooks().clear();
}

std::string FormClassOf(const QWidget* window) {
    if (!window) return {};
    if (const int id = FormIdOf(window)) return std::string(FormClassName(id));
    return window->metaObject()->className();
}

void SetApplicationMainForm(QWidget* window) {
    CoreLog("SAMF1");
    if (!window) return;
    CoreLog("SAMF2 " + NameOf(window));
    SetApplicationMainWindow(window);
}

// The log and stderr get the full line with the window's name and the exception text, while the
// user sees only the short code and the routine's name. The plain message is the fallback for when
// the messaging object does not exist.
void ReportWindowError(const QWidget* window, std::string_view where, const char* what) {
    const std::string line = "DefActions: error in " + std::string(where) + " of " +
                             NameOf(window) + ": " + (what ? what : "unknown");
    CoreLog(line);
    std::fprintf(stderr, "%s\n", line.c_str());
    const std::string text = "Internal error - dfa01 (" + std::string(where) + ")";
    if (AppObjects.Messaging)
        AppObjects.Messaging->ShowError(const_cast<QWidget*>(window), text);
    else
        ShowUserMessage(text);
}

// --- Column widths

TListViewInfo ListViewInfoOf(TSuperListView* list) {
    TListViewInfo info;
    if (!list) return info;
    // FlushAll comes before any count or width is read. Building this description is therefore not
    // a pure read of the list, even when a caller only wants its section name.
    list->FlushAll();
    info.Name = NameOf(list);
    info.FormName = list->window() != list ? NameOf(list->window()) : std::string();
    info.HasOwner = list->parentWidget() != nullptr;
    info.HasParent = list->parentWidget() != nullptr;
    // Qt puts a tab page inside a stacked widget that belongs to the tab widget, so the tab widget
    // is the page's grandparent. The climb stops at the innermost tab widget; a list outside any
    // tab keeps the default tab index.
    for (QWidget* p = list->parentWidget(); p; p = p->parentWidget())
        if (auto* tabs = qobject_cast<QTabWidget*>(
                p->parentWidget() ? p->parentWidget()->parentWidget() : nullptr)) {
            if (tabs->indexOf(p) >= 0) info.TabIndex = tabs->indexOf(p);
            break;
        }
    info.Width = list->viewport()->width();
    info.CheckBoxes = list->CheckBoxes();
    const auto& captions = list->Model().Captions();
    for (int c = 0; c < static_cast<int>(captions.size()); ++c)
        info.Columns.push_back({captions[static_cast<std::size_t>(c)], list->columnWidth(c)});
    info.ItemCount = list->Model().Count();
    // The function holds the bare list pointer, so the description must not be used after the list
    // is destroyed.
    info.ItemText = [list](int item, int column) { return list->Model().Row(item).Text(column); };
    return info;
}

// Returns true only when stored widths were applied; in the other cases the columns stay as they
// were.
bool LoadListColumns(TSuperListView* list) {
    TSettingsManager* settings = AppObjects.Settings.get();
    if (!list || !settings) return false;
    TListViewInfo info = ListViewInfoOf(list);
    // One column with no stored width: nothing is stored, and the column
    // keeps sizing itself to the list.
    if (info.Columns.size() == 1 &&
        settings->ReadRawString("Columns", TSettingsManager::ColumnSectionName(info), "0", "")
            .empty())
        return false;
    // The description keeps only the address of this local canvas, so both must stay within this
    // call.
    TQtCanvas canvas(list->font());
    info.Canvas = &canvas;
    if (!settings->LoadColumns(info)) return false;
    for (int c = 0; c < static_cast<int>(info.Columns.size()); ++c)
        list->setColumnWidth(c, std::max(info.Columns[static_cast<std::size_t>(c)].Width, 0));
    // A stretched last section would fill the remaining space and override the width just restored
    // for it.
    list->horizontalHeader()->setStretchLastSection(false);
    return true;
}

void SaveListColumns(TSuperListView* list) {
    if (list && AppObjects.Settings) AppObjects.Settings->SaveColumns(ListViewInfoOf(list));
}

// --- The window routines

void dFormCreate(QWidget* window) {
    if (Environment.RunMode == 1 || !window) return;
    CoreLog("DefActions:dFormCreate1 " + NameOf(window));
    try {
        // An exception from the hook is reported and goes no further, so the constructor that
        // called FormCreated can still finish.
        if (const TFormHooks* h = HooksOf(window); h && h->OnCreate) h->OnCreate(window);
    } catch (const std::exception& e) {
        ReportWindowError(window, "dFormCreate", e.what());
        return;
    }
    CoreLog("DefActions:dFormCreate2");
}

// Decides whether the program still has a window the user can work with. Popups and tool windows
// do not count, nor do windows whose name contains "TempForm", so the close routine treats a
// window as the last one even while such helpers are open.
bool AnotherFormVisible(const QWidget* window) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w == window || !w->isVisible()) continue;
        if (w->windowType() != Qt::Window && w->windowType() != Qt::Dialog) continue;
        if (NameOf(w).find("TempForm") != std::string::npos) continue;
        return true;
    }
    return false;
}

void dFormCloseQuery(QWidget* window, bool& canClose) {
    canClose = true;
    if (Environment.RunMode == 1 || !window) return;
    TReentryGuard guard(0, window);
    // A second close that arrives while Pump runs leaves here with canClose still true and repeats
    // none of the work below.
    if (!guard.Entered()) return;
    Pump();
    CoreLog("DefActions:dFormCloseQuery1 " + NameOf(window));
    // Settings and the Age and Comment store are flushed ahead of the branches below, since one of
    // them ends the application and two return early.
    FlushSettings();
    if (const TFormHooks* h = HooksOf(window); h && h->FlushAgeComments)
        h->FlushAgeComments(window);
    CoreLog("DefActions:dFormCloseQuery2");
    CoreLog("DefActions:dFormCloseQuery3");
    QWidget* mainForm = ApplicationMainWindow();
    if (window == mainForm && window->isVisible()) {
        // While other windows are open, closing the main window only hides it, so the program goes
        // on. The hide event runs dFormHide, which stores the placement and column widths.
        if (AnotherFormVisible(window)) {
            CoreLog("DefActions:dFormCloseQuery4-1");
            canClose = false;
            window->hide();
            return;
        }
        TerminateApplication(2);
        return;
    }
    // When the last other window closes, the main window is brought back, focused if it is visible
    // and shown if it was hidden earlier. Otherwise the program could go on running with no window
    // on screen.
    if (!AnotherFormVisible(window)) {
        CoreLog("DefActions:dFormCloseQuery4-2");
        if (mainForm && mainForm != window) {
            if (mainForm->isVisible())
                SafeFocus(mainForm);
            else
                mainForm->show();
        }
    }
    if (AppObjects.Messaging) AppObjects.Messaging->FollowForms();
    CoreLog("DefActions:dFormCloseQuery5");
}

void dFormShow(QWidget* window) {
    if (Environment.RunMode == 1 || !window) return;
    CoreLog("DefActions:dFormShow1 " + NameOf(window));
    if (!IsNillForm(window)) LoadPlacement(window);
    CoreLog("DefActions:dFormShow2");
    GlobalVars.LastShownForm = window;
    // The main window is left out, so this still names the last other window when the main one is
    // activated and dFormActivate looks for a window to keep in front.
    if (FormIdOf(window) != formid::MainForm) GlobalVars.LastToolForm = window;
    if (AppObjects.Translator) AppObjects.Translator->TranslateForm(window, false);
    CoreLog("DefActions:dFormShow3");
    // Only the hook is inside the try block: if it fails, the lists, tabs and buttons below are
    // still set up. Translation has already been done, so the hook can change captions without
    // having them overwritten by it.
    try {
        if (const TFormHooks* h = HooksOf(window); h && h->OnShow) h->OnShow(window);
    } catch (const std::exception& e) {
        ReportWindowError(window, "dFormShow", e.what());
    }
    CoreLog("DefActions:dFormShow4");
    CoreLog("DefActions:dFormShow5");
    // Windows shown during startup skip this pass over their controls; the first activation of a
    // window clears the flag.
    if (!Environment.StartupPhase) {
        for (QObject* child : window->findChildren<QObject*>()) {
            if (auto* list = qobject_cast<TSuperListView*>(child)) {
                AutoSort(list);
                LoadListColumns(list);
                FlushSettings();
                Pump();
            } else if (auto* pages = qobject_cast<QTabWidget*>(child)) {
                if (pages->count() > 0) pages->setCurrentIndex(0);
            } else if (auto* bar = qobject_cast<QProgressBar*>(child)) {
                // Only a bar left full from an earlier run is reset: in a range of 0 to 100, a
                // value of 100 goes back to 0 and 40 stays.
                if (bar->value() == bar->maximum()) bar->setValue(bar->minimum());
            } else if (auto* button = qobject_cast<QPushButton*>(child)) {
                const std::string name = NameOf(button);
                QWidget* parent = button->parentWidget();
                // An abort button that was disabled in an earlier use is enabled again, but only
                // inside a parent whose name contains "AbortPanel". Disabled buttons elsewhere
                // keep their state.
                if (!button->isEnabled() && parent &&
                    NameOf(parent).find("AbortPanel") != std::string::npos &&
                    (SameText(name, "AbortBtn") || SameText(name, "AbortBtn2") ||
                     SameText(name, "AbortBtn3")))
                    button->setEnabled(true);
            }
        }
    }
    CoreLog("DefActions:dFormShow6");
}

void dFormHide(QWidget* window) {
    if (Environment.RunMode == 1 || Environment.RunMode == 2 || !window) return;
    TReentryGuard guard(1, window);
    if (!guard.Entered()) return;
    CoreLog("DefActions:dFormHide1 " + NameOf(window));
    // The whole routine is one try block, unlike dFormShow: when the hook or a save throws, the
    // steps after it are skipped and the error is reported.
    try {
        if (const TFormHooks* h = HooksOf(window); h && h->OnHide) h->OnHide(window);
        CoreLog("DefActions:dFormHide2");
        if (!IsNillForm(window)) {
            SavePlacement(window);
            FlushSettings();
        }
        CoreLog("DefActions:dFormHide3");
        const int id = FormIdOf(window);
        if ((id == formid::RegView || id == formid::RegCleanerResults) && CoreHooks.KillThreads)
            CoreHooks.KillThreads(3);
        for (TSuperListView* list : window->findChildren<TSuperListView*>()) {
            // Widths are saved before the list is cleared, because the description handed to the
            // settings manager includes the item count and the item texts.
            SaveListColumns(list);
            FlushSettings();
            Pump();
            if (list->Model().Count() > 0) list->ClearAll();
        }
    } catch (const std::exception& e) {
        ReportWindowError(window, "dFormHide", e.what());
        return;
    }
    CoreLog("DefActions:dFormHide4");
}

void dFormActivate(QWidget* window) {
    if (Environment.RunMode == 1 || !window) return;
    CoreLog("DefActions:dFormActivate1 " + NameOf(window));
    Environment.StartupPhase = 0;
    const bool isMain = FormIdOf(window) == formid::MainForm;
    // The window is only noted here as pending, not raised. This needs the KeepOnFront setting, a
    // remembered tool window and the main window still being the active one.
    if (isMain && GlobalVars.LastToolForm && AppObjects.Settings &&
        AppObjects.Settings->ReadBool("Interface", "Settings", "KeepOnFront", false) &&
        QApplication::activeWindow() == window)
        GlobalVars.PendingFrontForm = GlobalVars.LastToolForm;
    if (!isMain && !IsNillForm(window)) {
        // Covered at one of the corners (inset by 5) by another window.
        const QRect r = window->frameGeometry().adjusted(5, 5, -5, -5);
        // For a frame at 100,100 of size 400 by 300, the tested corners run from 105,105 to
        // 494,394. A neighbour overlapping the edge by a few pixels is therefore ignored, and so
        // is a small window lying wholly inside this one.
        for (QWidget* other : QApplication::topLevelWidgets()) {
            if (other == window || !other->isVisible() || !other->isEnabled()) continue;
            const QRect o = other->frameGeometry();
            if (o.contains(r.topLeft()) || o.contains(r.topRight()) || o.contains(r.bottomLeft()) ||
                o.contains(r.bottomRight())) {
                GlobalVars.LastToolForm = window;
                break;
            }
        }
    }
}

void dFormKeyDown(QWidget* window, int& key, Qt::KeyboardModifiers shift) {
    if (Environment.RunMode == 1 || !window) return;
    if (key == Qt::Key_Escape) window->close();
    CoreLog("DefActions:dFormKeyDown1 " + NameOf(window) + ", key = " + std::to_string(key));
    // Other flags, such as the one Qt sets for keypad keys, are masked out so that the exact
    // comparison with Ctrl below works. Ctrl+Shift+A still does not match.
    const Qt::KeyboardModifiers mods =
        shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    QWidget* focused = window->focusWidget();
    if (mods == Qt::ControlModifier && IsCheckListBox(focused)) {
        auto* list = static_cast<QListWidget*>(focused);
        for (int i = 0; i < list->count(); ++i) {
            QListWidgetItem* item = list->item(i);
            if (!(item->flags() & Qt::ItemIsUserCheckable)) continue;
            if (key == Qt::Key_A) item->setCheckState(Qt::Checked);
            if (key == Qt::Key_N) item->setCheckState(Qt::Unchecked);
            // A partially checked item counts as not checked and becomes checked.
            if (key == Qt::Key_I)
                item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked
                                                                      : Qt::Checked);
        }
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Plain Enter in a check list does not press the default button, but Ctrl+Enter does. With
        // the focus anywhere else, both press it.
        if ((shift & Qt::ControlModifier) || !IsCheckListBox(focused))
            if (QAbstractButton* button = FindDefaultButton(window)) ClickIfEnabled(button);
    }
    CoreLog("DefActions:dFormKeyDown2");
}

void dLwOnMouseUp(TSuperListView* list, Qt::MouseButton button, Qt::KeyboardModifiers, int x, int) {
    if (button != Qt::LeftButton || !list || !list->CheckBoxes()) return;
    const QModelIndex current = list->currentIndex();
    if (!current.isValid()) return;
    QWidget* window = list->window();
    CoreLog("DefActions:dLwOnMouseUp1 " + NameOf(window));
    const std::string cls = FormClassOf(window);
    TSettingsManager* settings = AppObjects.Settings.get();
    bool applied = false;
    const int row = current.row();
    if (settings && cls != "TStartupManagerForm" && cls != "TSoftwareManagerForm") {
        if (settings->ReadBool("Settings", "Selection", "FullRowSelect", false)) {
            // Checking a row returns at once; otherwise the unselect setting below, when it is on
            // as well, would uncheck the same row on the same click.
            if (!list->Model().Row(row).Checked) {
                list->SetItemChecked(row, true);
                list->selectionModel()->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
                return;
            }
            // With only this setting on, a checked row is unchecked by a click at x from 6 to 19,
            // and a click further right leaves it checked. If the unselect setting is on too, a
            // click at 100 unchecks the row in the next block.
            if (x > 5 && x < 20) list->SetItemChecked(row, false);
            applied = true;
        }
        if (settings->ReadBool("Settings", "Selection", "FullRowUnselect", false)) {
            if (list->Model().Row(row).Checked) {
                list->SetItemChecked(row, false);
                list->SetItemSelected(row, false);
            }
            applied = true;
        }
    }
    // NoUpdate drops the current row without touching the selection. A later release that makes no
    // row current then stops at the validity test near the top instead of acting on the old row.
    if (applied && list->currentIndex().isValid())
        list->selectionModel()->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
    CoreLog("DefActions:dLwOnMouseUp2");
}

void dLwColClick(TSuperListView* list, int column) {
    TListViewSorter* sorter = AppObjects.ListSorter.get();
    if (!list || !sorter) {
        if (Environment.DeveloperMode) ShowUserMessage("Internal error lwsort1");
        return;
    }
    CoreLog("DefActions:dLwColClick1 " + NameOf(list->window()) + ", index=" +
            std::to_string(column) + ", items=" + std::to_string(list->Model().Count()));
    sorter->Prepare(list, column, Environment.DebugMode || Environment.DeveloperMode, true);
    // The sorter takes an index one lower than the header's: header column 0 is passed as -1 and
    // column 3 as 2. The settings keep the header's number, and AutoSort makes the same shift when
    // it reads it back.
    sorter->SortView(list, column - 1);
    sorter->ClearDirection();
    if (TSettingsManager* settings = AppObjects.Settings.get()) {
        const std::string id = TSettingsManager::ColumnSectionName(ListViewInfoOf(list));
        settings->WriteInteger("Sort", id, "SortColumn", column);
        settings->WriteInteger("Sort", id, "SortDirection", sorter->GetLastDirection());
        settings->Flush();
    }
    CoreLog("DefActions:dLwColClick2");
}

// Repeats the sort that dLwColClick stored for this list, without writing anything back. A list
// whose header cannot be clicked is left in its own order.
void AutoSort(TSuperListView* list) {
    TListViewSorter* sorter = AppObjects.ListSorter.get();
    TSettingsManager* settings = AppObjects.Settings.get();
    if (!list || !sorter || !settings || !list->horizontalHeader()->sectionsClickable()) return;
    const std::string id = TSettingsManager::ColumnSectionName(ListViewInfoOf(list));
    CoreLog("DAU: AutoSort ID=" + id);
    // Only the part after the first colon is compared. The matching backup list starts on column 4
    // with direction -1 when nothing is stored; other lists start on column 0 with direction 1.
    const std::size_t colon = id.find(':');
    const bool backups =
        colon != std::string::npos && id.substr(colon + 1) == "BackupToolForm.ListView:0";
    int column = settings->ReadInteger("Sort", id, "SortColumn", backups ? 4 : 0);
    int direction = settings->ReadInteger("Sort", id, "SortDirection", backups ? -1 : 1);
    // The stored column may be of a list that had more columns.
    const int columns = static_cast<int>(list->Model().Captions().size());
    // With three columns a stored 7 becomes 2, and a list without columns gives 0.
    column = std::clamp(column, 0, std::max(columns - 1, 0));
    if (direction != 1 && direction != -1) direction = 1;
    CoreLog("DAU: AutoSort col=" + std::to_string(column) + ", dir=" + std::to_string(direction));
    // All lists share this one sorter, so it is reset before the stored direction is set; state
    // left by another list must not carry over.
    sorter->Reset();
    sorter->SetDirection(direction);
    sorter->Prepare(list, column, false, false);
    sorter->SortView(list, column - 1);
    sorter->ClearDirection();
    CoreLog("DAU: AutoSort c=" + std::to_string(list->Model().Count()));
}

// --- Presets

std::string PresetFolder(std::string_view tool) {
    // The path ends in a backslash because callers append the file name directly; dPrefSave strips
    // it again to create the folder.
    return Environment.ConfigDir + "Preferences\\" + std::string(tool) + "\\";
}

// Presets are found by the description inside them, as their file names are only numbers. Each
// .dat file is read in turn, one that cannot be read is passed over, and the first match wins.
std::string FindPresetFile(const std::string& folder, std::string_view description) {
    for (const std::string& file : ListFiles(folder, false, "*.dat", true)) {
        const std::optional<std::string> text = ReadWindowsFile(file);
        if (!text) continue;
        TBigIniFile ini;
        ini.SetText(*text);
        if (SameText(Trim(ini.ReadString("Header", "Description", "")), description)) return file;
    }
    return {};
}

void dPrefSave(QObject*, QComboBox* combo) {
    if (!combo) {
        if (Environment.DebugMode) ShowUserMessage("Internal error, code: dPS-1");
        return;
    }
    QWidget* window = combo->window();
    if (!window || window == combo) {
        if (Environment.DebugMode) ShowUserMessage("Internal error, code: dPS-2");
        return;
    }
    CoreLog("DefActions:dPrefSave1 " + NameOf(window));
    if (!AppObjects.Messaging) return;
    const std::string answer = Trim(AppObjects.Messaging->AskText(
        window, Translation(lng::PreferenceSaving, 2), FromQString(combo->currentText())));
    // An empty or blank answer ends the save without a message.
    if (answer.empty()) return;
    CoreLog("DefActions:dPrefSave2 Desc=" + answer);
    const TFormHooks* hooks = HooksOf(window);
    if (FormClassOf(window) != "TRegCleanerForm" || !hooks || !hooks->SavePreferences) {
        AppObjects.Messaging->ShowError(window, "Internal Error - dps01");
        return;
    }
    const std::string folder = PresetFolder("RegCleaner");
    win::SHCreateDirectoryEx(WithoutTrailingBackslash(folder));
    // A description already in use leads to its existing file, so saving under it replaces that
    // preset instead of adding a second one with the same description.
    std::string file = FindPresetFile(folder, answer);
    if (file.empty()) {
        // The tick count may not move between two draws: count on from it.
        const auto tick = static_cast<std::uint32_t>(
            std::abs(static_cast<std::int64_t>(static_cast<std::int32_t>(win::GetTickCount()))));
        // The empty name forces a first pass, then the number rises until no such file exists:
        // 00001A2B.dat, then 00001A2C.dat. Eight hex digits and the terminator exactly fill the
        // buffer. The tick count was widened to 64 bits before abs, since the lowest 32-bit value
        // has no positive counterpart in 32 bits.
        for (std::uint32_t n = 0; file.empty() || SafeFileExists(file); ++n) {
            char name[9];
            std::snprintf(name, sizeof name, "%08X", tick + n);
            file = folder + name + ".dat";
        }
    }
    CoreLog("DefActions:dPrefSave4 Filename=" + file);
    if (ExtractBareFileName(file).empty()) {
        AppObjects.Messaging->ShowError(window, "Internal Error - dps02");
        return;
    }
    // A freshly numbered file does not exist yet, so the question comes up only when a preset is
    // about to be replaced. Any answer but yes leaves it as it was.
    if (SafeFileExists(file) &&
        AppObjects.Messaging->AskQuestion(
            window, FormatNumbered(Translation(lng::Confirmations, 45), answer), false, kIdNo) !=
            kIdYes)
        return;
    hooks->SavePreferences(window, file, answer);
    bool known = false;
    for (int i = 0; i < combo->count(); ++i)
        known = known || SameText(FromQString(combo->itemText(i)), answer);
    if (!known) combo->addItem(ToQString(answer));
    CoreLog("DefActions:dPrefSave5");
}

void dPrefLoad(QObject*, QComboBox* combo) {
    if (!combo) {
        if (Environment.DebugMode) ShowUserMessage("Internal error, code: dPL-1");
        return;
    }
    // Neither "nothing selected" (-1) nor the first entry (0) loads a preset.
    if (combo->currentIndex() <= 0) return;
    QWidget* window = combo->window();
    if (!window || window == combo) {
        if (Environment.DebugMode) ShowUserMessage("Internal error, code: dPL-2");
        return;
    }
    CoreLog("DefActions:dPrefLoad1 " + NameOf(window));
    const TFormHooks* hooks = HooksOf(window);
    if (FormClassOf(window) != "TRegCleanerForm" || !hooks || !hooks->LoadPreferences) {
        if (AppObjects.Messaging) AppObjects.Messaging->ShowError(window, "Internal Error - dps03");
        return;
    }
    CoreLog("DefActions:dPrefLoad2 FormName=RegCleaner");
    const std::string folder = PresetFolder("RegCleaner");
    const std::string file = FindPresetFile(folder, FromQString(combo->currentText()));
    if (file.empty() || !SafeFileExists(file)) return;
    CoreLog("DefActions:dPrefLoad3 Filename=" + file);
    hooks->LoadPreferences(window, file);
    CoreLog("DefActions:dPrefLoad4");
}

// --- TDefaultForm

namespace {

// An event handler's error stops in the handler that met it.
template <typename F> void Guarded(QWidget* window, const char* where, F&& handler) {
    // Qt does not support exceptions passing through its event loop, so they are stopped here.
    // This also covers errors from overridden handlers, which the try blocks around the hooks do
    // not see.
    try {
        handler();
    } catch (const std::exception& e) {
        ReportWindowError(window, where, e.what());
    }
}

} // namespace

TDefaultForm::TDefaultForm(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags) {}

void TDefaultForm::FormCreated() {
    for (QListWidget* box : findChildren<QListWidget*>())
        box->installEventFilter(this);
    dFormCreate(this);
}

bool TDefaultForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    auto* keyEvent = static_cast<QKeyEvent*>(event);
    const int key = keyEvent->key();
    const Qt::KeyboardModifiers mods =
        keyEvent->modifiers() &
        (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (mods != Qt::ControlModifier || (key != Qt::Key_A && key != Qt::Key_I && key != Qt::Key_N) ||
        !IsCheckListBox(qobject_cast<QWidget*>(watched)))
        return QWidget::eventFilter(watched, event);
    int handled = key;
    Guarded(this, "FormKeyDown", [&] { FormKeyDown(handled, keyEvent->modifiers()); });
    // Returning true keeps the key from the box. It also does not travel on to keyPressEvent, so
    // the handler runs once for it.
    return true;
}

void TDefaultForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    Guarded(this, "FormShow", [this] { FormShow(); });
}

void TDefaultForm::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    Guarded(this, "FormHide", [this] { FormHide(); });
}

void TDefaultForm::closeEvent(QCloseEvent* event) {
    // Starting from true means that a handler failing before it decides does not keep the window
    // open.
    bool canClose = true;
    Guarded(this, "FormCloseQuery", [&] { FormCloseQuery(canClose); });
    if (canClose)
        event->accept();
    else
        event->ignore();
}

void TDefaultForm::keyPressEvent(QKeyEvent* event) {
    int key = event->key();
    Guarded(this, "FormKeyDown", [&] { FormKeyDown(key, event->modifiers()); });
    // A handler marks a key as used by setting it to 0; any other value passes the event on to
    // Qt's default handling.
    if (key == 0)
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

void TDefaultForm::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Qt sends this event both when a window gains and when it loses activation, so the second
    // test keeps only the gain.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        Guarded(this, "FormActivate", [this] { FormActivate(); });
}
