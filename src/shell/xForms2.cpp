/*
 * Keeps the program's windows by numeric id and creates, shows, dresses and closes them. A factory
 * must first be stored with RegisterFormClass; ShowFormById then creates the window on demand
 * through CreateFormById, which adds the standard menus and aligns the buttons, and goes on to
 * apply the look, centre and show it. All of this shares one map of factories and guarded window
 * pointers, so a window destroyed elsewhere simply reads as absent. Creating and showing run the
 * event loop, so code here looks windows up by id again instead of keeping pointers across such
 * calls. While the program is closing, no window is created or shown.
 */
#include "xForms2.h"

#include "AnsiText.h"
#include "CoreUnit.h"
#include "DebugLog.h"
#include "DefaultActionsUnit.h"
#include "MessagingManagerUnit.h"
#include "QtText.h"
#include "SettingsManagerUnit.h"
#include "SuperListView.h"
#include "TransHandlerUnit.h"
#include "UserMessageHook.h"
#include "ViewFormFunctionsUnit.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>

#include <algorithm>
#include <map>

// Tested at each click, not when the menus are built, so it may be set later; while it is empty,
// clicks do nothing.
std::function<void(QAction* item)> MainMenuClickHandler;

namespace {

struct TFormEntry {
    int Id;
    std::string_view ClassName;
};

// This table decides which ids exist: RegisterFormClass ignores an id that is not listed here, and
// FormById reports it to developers.
constexpr TFormEntry kFormTable[] = {
    {formid::MainForm, "TMainForm"},
    {formid::RegManager, "TRegManagerForm"},
    {formid::RegCleaner, "TRegCleanerForm"},
    {formid::RegView, "TRegViewForm"},
    {formid::Search, "TSearchForm"},
    {formid::About, "TAboutForm"},
    {formid::BackupTool, "TBackupToolForm"},
    {formid::CustRestore, "TCustRestoreForm"},
    {formid::ScanReport, "TScanReportForm"},
    {formid::CustFix, "TCustFixForm"},
    {formid::InternetUpdate, "TInternetUpdateForm"},
    {formid::StartupManager, "TStartupManagerForm"},
    {formid::NewStartup, "TNewStartupForm"},
    {formid::SoftwareManager, "TSoftwareManagerForm"},
    {formid::CustRemove, "TCustRemoveForm"},
    {formid::RegCompact, "TRegCompactForm"},
    {formid::Tutorial, "TTutorialForm"},
    {formid::RegCleanerResults, "TRegCleanerResultsForm"},
    {formid::CustFix2, "TCustFixForm2"},
};

struct TRegistered {
    TFormFactory Create;
    // Turns null by itself when the window is destroyed, so the same factory can then create the
    // form anew.
    QPointer<QWidget> Window;
};

// The map is built on first use, so a registration made during static initialisation in another
// file finds it ready.
std::map<int, TRegistered>& Registry() {
    static std::map<int, TRegistered> registry;
    return registry;
}

bool Closing() {
    return Environment.RunMode == 1;
}

// Runs whatever handlers are waiting, which may close or destroy windows; do not rely on a raw
// window pointer after it.
void Pump() {
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

void DeveloperMessage(const std::string& text) {
    if (Environment.DeveloperMode) ShowUserMessage(text);
}

// --- The standard menus.

struct TMenuItemDef {
    // A caption of "-" makes a separator, which gets neither Tag nor click handler.
    std::string_view Caption;
    std::string_view Shortcut;
    // Added to the form's MenuTagBase to give the entry's Tag.
    int Offset;
    std::string_view Name;
};

enum class TMenuKind { File, Select, SelectShort, Tools, ToolsResults, Help };

struct TMenuDef {
    std::string_view Name, Caption;
    // Set on the menu's own action as it stands, without the form's base.
    int Tag;
    std::vector<TMenuItemDef> Items;
};

// Offsets are fixed per entry, so leaving one out shifts none: Close keeps 3 in the results
// window, which has no Print. They repeat between menus, though: with base 200, SaveAs1, All1 and
// Search1 all get 201, so a handler needs the object name or the menu's own Tag to tell them
// apart.
TMenuDef MenuOf(TMenuKind kind, int formId) {
    switch (kind) {
    case TMenuKind::File: {
        TMenuDef d{"File1", "File", 1, {{"Save list as ...", "Ctrl+S", 1, "SaveAs1"}}};
        if (formId != formid::RegCleanerResults)
            d.Items.push_back({"Print", "Ctrl+P", 2, "Print1"});
        d.Items.push_back({"Close", "Ctrl+Q", 3, "Close1"});
        return d;
    }
    case TMenuKind::Select:
    case TMenuKind::SelectShort: {
        TMenuDef d{"Select1",
                   "Select",
                   2,
                   {{"All", "Ctrl+A", 1, "All1"},
                    {"None", "Ctrl+N", 2, "None1"},
                    {"Inverse", "Ctrl+I", 3, "Inverse1"}}};
        if (formId != formid::BackupTool && formId != formid::RegCleanerResults)
            d.Items.push_back({"Highlighted", "Ctrl+M", 4, "Highlighted1"});
        if (kind == TMenuKind::Select) {
            d.Items.push_back({"Most frequent column data", "", 5, "MostFcData1"});
            d.Items.push_back({"Similarities in column data", "", 6, "SimcData1"});
        }
        return d;
    }
    case TMenuKind::Tools:
    case TMenuKind::ToolsResults:
        return {"Tools1",
                "Tools",
                kind == TMenuKind::Tools ? 9 : 15,
                {{"Search", "Ctrl+F", 1, "Search1"},
                 {"Main window", "Ctrl+F1", 2, "MainWindow1"},
                 {"Settings", "Ctrl+F2", 3, "Settings1"},
                 {"Backups", "Ctrl+F3", 4, "Backups1"}}};
    case TMenuKind::Help:
        break;
    }
    // Help is returned after the switch, so a path that leaves the switch still yields a menu.
    return {"Help1",
            "Help",
            3,
            {{"Contents", "F1", 2, "Contents1"},
             {"Visit forums", "F2", 3, "VisitForums1"},
             {"Search the web", "F3", 4, "SearchWeb1"},
             {"-", "", 0, "N1"},
             {"License Agreement ...", "F9", 7, "LigAgreement1"},
             {"Homepage ...", "F10", 8, "Homepage1"},
             {"Check for updates", "F11", 9, "InternetUpdate1"},
             {"About ...", "F12", 10, "About1"}}};
}

// Stored as a dynamic property, which MenuTag reads back.
void SetTag(QObject* o, int tag) {
    o->setProperty("Tag", tag);
}

// A menu of the same name already in the bar is reused, and the entries are appended to what it
// holds. Otherwise a new one is inserted at `position`, or at the end when the bar has too few
// menus: Tools asks for 4 and lands last in a bar that holds just File and Select.
void AddMenu(QWidget* window, QMenuBar* bar, TMenuKind kind, int position, int formId, int base) {
    const TMenuDef def = MenuOf(kind, formId);
    QMenu* menu = nullptr;
    for (QAction* a : bar->actions())
        if (a->menu() && a->menu()->objectName() == ToQString(def.Name)) menu = a->menu();
    if (!menu) {
        menu = new QMenu(bar);
        menu->setObjectName(ToQString(def.Name));
        const QList<QAction*> tops = bar->actions();
        if (kind == TMenuKind::Help || position < 0 || position >= tops.size())
            bar->addMenu(menu);
        else
            bar->insertMenu(tops[position], menu);
    }
    menu->setTitle(ToQString(def.Caption));
    menu->menuAction()->setObjectName(ToQString(def.Name));
    SetTag(menu->menuAction(), def.Tag);
    for (const TMenuItemDef& item : def.Items) {
        if (item.Caption == "-") {
            menu->addSeparator()->setObjectName(ToQString(item.Name));
            continue;
        }
        auto* action = new QAction(ToQString(item.Caption), menu);
        action->setObjectName(ToQString(item.Name));
        if (!item.Shortcut.empty()) action->setShortcut(QKeySequence(ToQString(item.Shortcut)));
        int tag = base + item.Offset;
        // The value -998 marks an entry that this form does not offer; it is still created but
        // hidden below.
        if (item.Name == "Settings1" || (item.Name == "Backups1" && formId == formid::BackupTool))
            tag = -998;
        SetTag(action, tag);
        action->setVisible(tag != -998 && tag != -999);
        if (item.Name == "MostFcData1" || item.Name == "SimcData1") {
            // Filled from the list's column values when the menu opens.
            auto* choices = new QMenu(menu);
            choices->setObjectName(ToQString(std::string(item.Name) + "Choices"));
            choices->addAction(QString())->setVisible(false);
            action->setMenu(choices);
            const int mode = item.Name == "MostFcData1" ? kFrequentValues : kSimilarValues;
            // The list is looked up when the submenu opens, not captured here, so the entry works
            // on the list the form has at that moment. With `choices` as context the connection
            // ends with the submenu.
            QObject::connect(choices, &QMenu::aboutToShow, choices, [mode, formId, choices] {
                BuildColumnValueMenu(mode, ListViewOfForm(formId), choices);
            });
        }
        QObject::connect(action, &QAction::triggered, window, [action] {
            if (MainMenuClickHandler) MainMenuClickHandler(action);
        });
        menu->addAction(action);
    }
}

// --- Button snapping.

struct TSnapper {
    // A reference: moves change the caller's boxes in place, and later steps see the earlier
    // results.
    std::vector<TButtonBox>& B;
    // Nesting of MoveLeft and MoveTop. Neighbours may point at each other in a ring; the limit of
    // the number of boxes ends such a chain.
    int depth = 0;

    // The tolerance is inclusive: tops of 100 and 108 share a row, 100 and 109 do not.
    static bool SameRow(const TButtonBox& a, const TButtonBox& b) {
        return std::abs(a.Top - b.Top) <= 8;
    }
    static bool SameColumn(const TButtonBox& a, const TButtonBox& b) {
        return std::abs(a.Left - b.Left) <= 8;
    }
    // 0 left, 1 right, 2 upper, 3 lower neighbour of i; -1 none.
    int Neighbour(std::size_t i, int kind) const {
        // Returns the first match in list order, not the nearest. With Left 10 and Width 80 the
        // right edge is 90, so a box starting anywhere from 82 to 98 in the same row is the right
        // neighbour. Boxes of other parents are skipped because their coordinates have another
        // origin.
        const TButtonBox& x = B[i];
        for (std::size_t j = 0; j < B.size(); ++j) {
            const TButtonBox& y = B[j];
            if (j == i || y.Parent != x.Parent) continue;
            const bool match =
                kind == 0   ? SameRow(x, y) && std::abs(y.Left + y.Width - x.Left) <= 8
                : kind == 1 ? SameRow(x, y) && std::abs(x.Left + x.Width - y.Left) <= 8
                : kind == 2 ? SameColumn(x, y) && std::abs(y.Top + y.Height - x.Top) <= 8
                            : SameColumn(x, y) && std::abs(x.Top + x.Height - y.Top) <= 8;
            if (match) return static_cast<int>(j);
        }
        return -1;
    }
    int FirstOf(std::size_t i, int k1, int k2) const {
        const int n = Neighbour(i, k1);
        return n >= 0 ? n : Neighbour(i, k2);
    }
    // A target outside the parent leaves the box where it is. On a move to the left, the right
    // neighbour is pulled along first, and its own neighbour through the recursion; this must
    // precede the change of x.Left, from which Neighbour finds it. With Width 80, a target of 10
    // sends the neighbour to 88. On a move to the right nothing follows.
    void MoveLeft(std::size_t i, int target) {
        TButtonBox& x = B[i];
        if (target < 0 || target + x.Width > x.ParentWidth || depth > static_cast<int>(B.size()))
            return;
        if (target < x.Left) {
            const int right = Neighbour(i, 1);
            if (right >= 0) {
                ++depth;
                MoveLeft(static_cast<std::size_t>(right), target + x.Width - 2);
                --depth;
            }
        }
        x.Left = target;
    }
    // The vertical twin of MoveLeft, pulling the lower neighbour on a move upwards. The lower
    // limit is tested after that pull, so the neighbour may have moved even when this box stays.
    void MoveTop(std::size_t i, int target) {
        TButtonBox& x = B[i];
        if (target < 0 || depth > static_cast<int>(B.size())) return;
        if (target < x.Top) {
            const int lower = Neighbour(i, 3);
            if (lower >= 0) {
                ++depth;
                MoveTop(static_cast<std::size_t>(lower), target + x.Height - 2);
                --depth;
            }
        }
        if (target + x.Height > x.ParentHeight) return;
        x.Top = target;
    }
    // Lining up with a box above or below wins over closing up to one beside it, so columns keep a
    // common left edge; the vertical pass likewise puts a common top first. A box without
    // neighbours stays put.
    void SnapOne(std::size_t i, bool horizontal) {
        const TButtonBox& x = B[i];
        if (horizontal) {
            const int v = FirstOf(i, 2, 3);
            if (v >= 0) return MoveLeft(i, B[static_cast<std::size_t>(v)].Left);
            const int h = FirstOf(i, 0, 1);
            if (h < 0) return;
            const TButtonBox& n = B[static_cast<std::size_t>(h)];
            MoveLeft(i, x.Left < n.Left ? n.Left - x.Width - 2 : n.Left + n.Width - 2);
        } else {
            const int h = FirstOf(i, 0, 1);
            if (h >= 0) return MoveTop(i, B[static_cast<std::size_t>(h)].Top);
            const int v = FirstOf(i, 2, 3);
            if (v < 0) return;
            const TButtonBox& n = B[static_cast<std::size_t>(v)];
            MoveTop(i, x.Top < n.Top ? n.Top - x.Height - 2 : n.Top + n.Height - 2);
        }
    }
    // Expects a to be the left or upper box. Example with room in the parent and no boxes above or
    // below: a at 10 with Width 80 and b at 93 leave a gap of 3. SnapOne moves a to 93 - 80 - 2 =
    // 11, then b, seeing the new a, to 11 + 80 - 2 = 89. A gap of 0 or of more than 5 either way
    // is taken as intended and kept.
    void SnapPair(std::size_t a, std::size_t b, bool horizontal) {
        const TButtonBox& x = B[a];
        const TButtonBox& y = B[b];
        const int gap = horizontal ? y.Left - (x.Left + x.Width) : y.Top - (x.Top + x.Height);
        if (gap == 0 || std::abs(gap) > 5) return;
        SnapOne(a, horizontal);
        SnapOne(b, horizontal);
    }
};

// Searches nested panels too, but takes push buttons alone: check boxes and radio buttons are
// abstract buttons as well and must not be snapped.
std::vector<QAbstractButton*> ButtonsOf(QWidget* window) {
    std::vector<QAbstractButton*> out;
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
        if (qobject_cast<QPushButton*>(b)) out.push_back(b);
    return out;
}

} // namespace

// An empty result doubles as the test for an unknown id.
std::string_view FormClassName(int formId) {
    for (const TFormEntry& e : kFormTable)
        if (e.Id == formId) return e.ClassName;
    return {};
}

const std::vector<int>& KnownFormIds() {
    static const std::vector<int> ids = [] {
        std::vector<int> v;
        for (const TFormEntry& e : kFormTable)
            v.push_back(e.Id);
        // Sorted, so the result does not depend on the order of the table.
        std::sort(v.begin(), v.end());
        return v;
    }();
    return ids;
}

// Registering an id again replaces the factory and leaves a window that already exists untouched.
void RegisterFormClass(int formId, TFormFactory create) {
    if (FormClassName(formId).empty()) return;
    Registry()[formId].Create = std::move(create);
}

bool FormClassRegistered(int formId) {
    const auto it = Registry().find(formId);
    return it != Registry().end() && it->second.Create;
}

// Clearing the pointer makes FormById treat the window as gone at once, though it lives until the
// event loop deletes it. The factories stay registered.
void FreeAllForms() {
    // Shut-down may run inside a window's own close handler: each window
    // goes once its handlers have returned.
    for (auto& [id, entry] : Registry())
        if (entry.Window) {
            entry.Window->hide();
            entry.Window->deleteLater();
            entry.Window = nullptr;
        }
}

// Deletes at once, unlike FreeAllForms, so it must not run inside a handler of one of these
// windows. The factories go too: afterwards CreateFormById does nothing until the classes are
// registered again.
void ClearFormRegistry() {
    for (auto& [id, entry] : Registry())
        delete entry.Window.data();
    Registry().clear();
}

// Null means an unknown id, a form not yet created or a window already destroyed; the message to
// developers comes for the first case alone.
QWidget* FormById(int formId) {
    const auto it = Registry().find(formId);
    if (FormClassName(formId).empty())
        DeveloperMessage("Internal error xF-01: " + std::to_string(formId));
    return it == Registry().end() ? nullptr : it->second.Window.data();
}

bool FormExistsById(int formId) {
    return FormById(formId) != nullptr;
}

bool FormVisibleById(int formId) {
    QWidget* w = FormById(formId);
    return w && w->isVisible();
}

std::string FormCaptionById(int formId) {
    QWidget* w = FormById(formId);
    return w ? FromQString(w->windowTitle()) : std::string();
}

int FormIdOf(const QWidget* window) {
    // Needed because entries without a window hold null and would match a null argument.
    if (!window) return 0;
    for (const auto& [id, entry] : Registry())
        if (entry.Window.data() == window) return id;
    return 0;
}

// Takes the first list found among the window's children at any depth; on a form with several
// lists the others are not reached this way.
TSuperListView* ListViewOfForm(int formId) {
    QWidget* w = FormById(formId);
    return w ? w->findChild<TSuperListView*>() : nullptr;
}

void CreateFormById(int formId) {
    if (Closing() || FormExistsById(formId) || !FormClassRegistered(formId)) return;
    CoreLog("xForms2: CreateFormById " + std::to_string(formId));
    QWidget* window = Registry()[formId].Create();
    if (!window) return;
    // Stored before the events run, so handlers can find the window by id and a nested call for
    // the same form returns instead of creating a second one.
    Registry()[formId].Window = window;
    Pump();
    Pump();
    // An id listed here also needs a base in MenuTagBase and a menu bar in its window, or
    // BuildStandardMenus stops with a message.
    static constexpr int kWithMenus[] = {1, 2, 8, 23, 27, 95, 101, 102, 105, 112};
    if (std::find(std::begin(kWithMenus), std::end(kWithMenus), formId) != std::end(kWithMenus))
        BuildStandardMenus(formId);
    AlignButtonRows(formId);
}

// A negative otherId means no centring. With the other window at 100 and 800 wide, a window 400
// wide goes to 100 + 400 - 200 = 300.
void CentreOnForm(int formId, int otherId) {
    if (otherId < 0) return;
    QWidget* w = FormById(formId);
    QWidget* other = FormById(otherId);
    if (!w || !other || !other->isVisible() || w->isMaximized()) return;
    const QRect o = other->frameGeometry();
    w->move(o.left() + o.width() / 2 - w->width() / 2, o.top() + o.height() / 2 - w->height() / 2);
}

bool ShowFormById(int formId, int centreOnId) {
    if (Closing()) return false;
    if (!FormExistsById(formId)) CreateFormById(formId);
    QWidget* w = FormById(formId);
    if (!w) return false;
    // Runs at each showing, so changed settings take effect then; it also returns tab controls to
    // their first page.
    ApplyWindowLook(w);
    CentreOnForm(formId, centreOnId);
    const bool wasVisible = w->isVisible();
    w->show();
    // A visible window gets no show event from show(): run its show hook.
    if (wasVisible) {
        QShowEvent again;
        QCoreApplication::sendEvent(w, &again);
    }
    // Repeated because showing may change the window's size, on which the centred position
    // depends.
    CentreOnForm(formId, centreOnId);
    Pump();
    return true;
}

void CloseFormById(int formId) {
    QWidget* w = FormById(formId);
    if (w && w->isVisible()) w->close();
}

// Returns a button when exactly one visible and enabled candidate exists; with two, none is
// chosen, so a key press cannot start the wrong action.
QAbstractButton* FindDefaultButton(QWidget* window) {
    if (!window) return nullptr;
    static constexpr std::string_view kNames[] = {"StartBtn", "BtnStart", "OKBtn", "SimulateBtn",
                                                  "CompactBtn"};
    std::vector<QAbstractButton*> found;
    for (QAbstractButton* b : ButtonsOf(window)) {
        if (!b->isVisible() || !b->isEnabled()) continue;
        const std::string name = FromQString(b->objectName());
        for (std::string_view n : kNames)
            if (SameText(name, n)) found.push_back(b);
    }
    if (found.size() == 1) return found.front();
    if (found.size() > 1 && Environment.DebugMode)
        ShowUserMessage("Internal Error - xf2-gsb : " + FromQString(window->objectName()));
    return nullptr;
}

bool IsWorkingPanel(const QObject* component) {
    if (!component) return false;
    const std::string name = UpperCase(FromQString(component->objectName()));
    for (std::string_view p : {"WORKINGPANEL", "WORKINGABORTPANEL", "WORKINGPROGRESSPANEL"})
        if (name.rfind(p, 0) == 0) return true;
    return false;
}

void ApplyWindowLook(QWidget* window) {
    TSettingsManager* settings = AppObjects.Settings.get();
    if (!window || !settings) return;
    const TFontInfo font = settings->ReadFont("Interface", "Font");
    QFont f = window->font();
    if (!font.Name.empty() && font.Name != "MS Sans Serif") f.setFamily(ToQString(font.Name));
    // Computed from the stored size, not the current one, so repeated calls do not let the font
    // grow: a stored 8 gives 9 points each time.
    if (font.Size > 0) f.setPointSize(font.Size + 1);
    // Style is a set of bits: 1 is bold, 2 italic, 3 both.
    f.setBold(font.Style & 1);
    f.setItalic(font.Style & 2);
    window->setFont(f);
    settings->ReadBool("Interface", "Settings", "ScreenSnap", false);
    const bool isDialog = qobject_cast<QDialog*>(window) != nullptr;
    if (FormIdOf(window) != formid::MainForm && !isDialog)
        window->setMinimumSize(window->windowType() == Qt::Tool ? QSize(380, 300)
                                                                : QSize(420, 300));
    // A stored figure of 250 or more would make every window invisible: the
    // windows stay at least a fifth opaque.
    const int percent =
        std::clamp(settings->ReadInteger("Interface", "Settings", "TransPerCent", 0), 0, 200);
    const int on = settings->ReadInteger("Interface", "Settings", "Trans", 0);
    const int alpha = 250 - percent;
    // A setting of 50 gives 200 / 255, about 0.78; the cap of 200 leaves 50 / 255, about 0.2. With
    // 0, or Trans other than 1, the window is opaque.
    window->setWindowOpacity(percent > 0 && on == 1 ? alpha / 255.0 : 1.0);
    const bool gridLines = settings->ReadBool("Interface", "Settings", "GridLines", true);
    settings->ReadBool("Interface", "Settings", "FlatSBars", false);
    int n = 0;
    for (QObject* child : window->findChildren<QObject*>()) {
        if (++n % 10 == 0) KeepAlivePump();
        if (auto* list = qobject_cast<TSuperListView*>(child)) {
            list->setShowGrid(gridLines);
            list->setSelectionBehavior(QAbstractItemView::SelectRows);
            list->setEditTriggers(QAbstractItemView::NoEditTriggers);
            LoadListColumns(list);
        } else if (auto* pages = qobject_cast<QTabWidget*>(child)) {
            if (pages->count() > 0) pages->setCurrentIndex(0);
        } else if (auto* combo = qobject_cast<QComboBox*>(child)) {
            combo->setCompleter(nullptr);
            // A combo box with entries but no choice gets its first one, so code reading the
            // choice finds a valid index.
            if (combo->currentIndex() < 0 && combo->count() > 0) combo->setCurrentIndex(0);
        } else if (auto* memo = qobject_cast<QPlainTextEdit*>(child)) {
            if (FormIdOf(window) != formid::InternetUpdate) {
                memo->setLineWrapMode(QPlainTextEdit::NoWrap);
                memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
            }
        } else if (auto* panel = qobject_cast<QWidget*>(child); panel && IsWorkingPanel(panel)) {
            // Reached last because lists, tab controls, combo boxes and memos are widgets too and
            // must meet their own branches first. Raising puts the panel above its siblings.
            panel->setEnabled(true);
            panel->raise();
        }
    }
}

// The bases lie at least 100 apart and the offsets end at 10, so Tags of different forms cannot
// meet. A form without standard menus gives -1.
int MenuTagBase(int formId) {
    static constexpr std::pair<int, int> kBases[] = {
        {formid::RegManager, 100},  {formid::RegView, 200},
        {formid::BackupTool, 600},  {formid::CustRestore, 800},
        {formid::MainForm, 900},    {formid::SoftwareManager, 1000},
        {formid::CustRemove, 1100}, {formid::StartupManager, 1200},
        {formid::RegCompact, 1400}, {formid::RegCleanerResults, 1800}};
    for (const auto& [id, base] : kBases)
        if (id == formId) return base;
    return -1;
}

// Gives 0 for null and for an action without a Tag.
int MenuTag(const QAction* item) {
    return item ? item->property("Tag").toInt() : 0;
}

// The window must already be in the registry and have its own menu bar. The menus are added from
// left to right because each position counts those inserted before it; the main window gets Help
// alone.
void BuildStandardMenus(int formId) {
    QWidget* window = FormById(formId);
    if (!window) return;
    QMenuBar* bar = window->findChild<QMenuBar*>();
    if (!bar) {
        DeveloperMessage("Internal error xf2-1g");
        return;
    }
    const int base = MenuTagBase(formId);
    if (base < 0) {
        ShowUserMessage("Internal Error xf-smm-am");
        return;
    }
    if (formId != formid::MainForm) {
        const bool shortSelect = formId == formid::RegCompact || formId == formid::BackupTool ||
                                 formId == formid::RegCleanerResults;
        AddMenu(window, bar, TMenuKind::File, 0, formId, base);
        AddMenu(window, bar, shortSelect ? TMenuKind::SelectShort : TMenuKind::Select, 1, formId,
                base);
        AddMenu(window, bar,
                formId == formid::RegCleanerResults ? TMenuKind::ToolsResults : TMenuKind::Tools, 4,
                formId, base);
    }
    AddMenu(window, bar, TMenuKind::Help, -1, formId, base);
    // Comes last, so the captions set above exist when the window is translated.
    if (AppObjects.Translator) AppObjects.Translator->TranslateForm(window, true);
}

// Heights from 29 to 34 are first levelled to 32, except on the small "...", "<<" and ">>"
// buttons, so that edges in a row agree. Then the whole horizontal pass runs before the vertical
// one.
void SnapButtonRows(std::vector<TButtonBox>& buttons) {
    for (TButtonBox& b : buttons)
        if (b.Caption != "..." && b.Caption != "<<" && b.Caption != ">>" && b.Height >= 29 &&
            b.Height <= 34)
            b.Height = 32;
    if (buttons.size() < 2) return;
    TSnapper s{buttons};
    for (bool horizontal : {true, false})
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            const int j = horizontal ? s.FirstOf(i, 0, 1) : s.FirstOf(i, 2, 3);
            if (j < 0) continue;
            std::size_t a = i, b = static_cast<std::size_t>(j);
            // Puts the left or upper box first, as SnapPair measures the gap from a to b. Boxes at
            // (10, 40) and (93, 40) have the sums 50 and 133, so the first becomes a.
            if (buttons[b].Left + buttons[b].Top < buttons[a].Left + buttons[a].Top)
                std::swap(a, b);
            s.SnapPair(a, b, horizontal);
        }
}

void AlignButtonRows(int formId) {
    QWidget* window = FormById(formId);
    if (!window) return;
    const std::vector<QAbstractButton*> buttons = ButtonsOf(window);
    std::vector<TButtonBox> boxes;
    for (QAbstractButton* b : buttons) {
        QWidget* parent = b->parentWidget();
        boxes.push_back({b->x(), b->y(), b->width(), b->height(), parent,
                         parent ? parent->width() : 0, parent ? parent->height() : 0,
                         FromQString(b->text())});
        // A click then leaves the keyboard focus where it was, and Tab passes the buttons by.
        b->setFocusPolicy(Qt::NoFocus);
    }
    SnapButtonRows(boxes);
    // Boxes and buttons match by index; SnapButtonRows changes values but must not reorder, add or
    // remove boxes.
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        QAbstractButton* b = buttons[i];
        if (boxes[i].Height == 32 && b->height() != 32) b->setMinimumHeight(32);
        // Buttons in a layout are placed by it; only free ones are moved.
        const QWidget* parent = b->parentWidget();
        if (parent && !parent->layout()) b->move(boxes[i].Left, boxes[i].Top);
    }
}
