/*
 * Connects the backup engine to the program's shell: texts, formats, progress and the feedback
 * upload are served from the global objects, and the backup windows get their common frame here.
 * Texts come from the loaded language first and from built-in English when that has nothing. The
 * frame is built by StartBackupWindowFrame and then FinishBackupWindowFrame, since the layout
 * stacks widgets in the order they are added. Window texts are looked up under the window's object
 * name, so that name must be set before the frame is started.
 */
#include "BackupFormServices.h"

#include "AnsiText.h"
#include "BigIni.h"
#include "CoreUnit.h"
#include "DefaultActionsUnit.h"
#include "GeneralUseRoutines.h"
#include "MessagingManagerUnit.h"
#include "QtText.h"
#include "SettingsManagerUnit.h"
#include "SuperListView.h"
#include "TransHandlerUnit.h"
#include "WebService.h"

#include <QAction>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>

// A group with the right name that does not know the number passes the search on to the next
// group. The first one that does know it ends the search, even when its translation is empty, and
// the base class then answers.
std::string TShellBackupTexts::Slot(std::string_view section, int number) const {
    for (const TSlotSection* group : kSlotSections) {
        if (!AnsiSameText(group->Name, section)) continue;
        const int slot = group->SlotOf(number);
        if (slot < 0) continue;
        if (const std::string& text = Translation.BySlot(slot); !text.empty()) return text;
        break;
    }
    // Before a language is loaded (start-up, tests) the English text stands.
    return TBackupWindowTexts::Slot(section, number);
}

std::string TShellBackupTexts::FormatDate(TDateTime value) const {
    return FormatDateTimeSetting(value);
}

std::string TShellBackupTexts::FormatSize(std::int64_t bytes) const {
    return FormatByteSize(bytes, 0);
}

std::string TShellBackupTexts::ErrorText(long code) const {
    return RegistryErrorText(static_cast<win::LONG>(code));
}

bool TShellFeedbackService::Configured() const {
    return AppObjects.Settings && !ReadServiceConfig(*AppObjects.Settings).Address.empty();
}

// Without settings nothing is sent and the default-built answer goes back. Any service status but
// Ok and ServerError reaches the engine as Failed, so a new status needs its own case here to be
// told apart.
TBackupFeedbackService::TAnswer TShellFeedbackService::SendEntry(std::string_view entry) {
    TAnswer answer;
    if (!AppObjects.Settings) return answer;
    const TServiceAnswer sent =
        SendBackupFeedback(ReadServiceConfig(*AppObjects.Settings), ProductInfo.ProgVersion, entry);
    answer.Text = sent.Text;
    answer.Status = sent.Status == TServiceStatus::Ok            ? TStatus::Ok
                    : sent.Status == TServiceStatus::ServerError ? TStatus::ServerError
                                                                 : TStatus::Failed;
    return answer;
}

int TProgressBarProgress::Max() const {
    return bar_->maximum();
}

void TProgressBarProgress::SetMax(int max) {
    // A maximum of 0 would turn the bar into a busy indicator.
    bar_->setMaximum(std::max(max, 1));
}

// QProgressBar ignores a value outside its range, so an overshoot is clamped: at 95 of 100, a step
// of 10 ends at 100 instead of leaving the bar at 95. The repaint draws at once, without waiting
// for the event loop.
void TProgressBarProgress::SetPosition(int position) {
    bar_->setValue(std::clamp(position, bar_->minimum(), bar_->maximum()));
    bar_->repaint();
}

void TProgressBarProgress::StepBy(int delta) {
    SetPosition(bar_->value() + delta);
}

TBackupPlaces ShellBackupPlaces() {
    TBackupPlaces places;
    places.BackupDir = Environment.BackupDir;
    places.TempDir = Environment.TempDir;
    places.ConfigDir = Environment.ConfigDir;
    places.ProductName = ProductInfo.ProductName;
    places.ProgramVersion = ProductInfo.ProgVersion;
    return places;
}

// The section is the object name, trimmed and in lower case: "BackupToolForm" with key "0" asks
// the translator for "backuptoolform.0". The built-in English text is parsed once, when it is
// first needed, and then kept.
std::string WindowText(const QWidget* window, std::string_view key) {
    const std::string section = LowerCase(Trim(FromQString(window->objectName())));
    std::string text;
    if (AppObjects.Translator)
        text = AppObjects.Translator->LookupString(section + "." + std::string(key));
    if (!text.empty()) return text;
    static const TBigIniFile english = [] {
        TBigIniFile ini;
        ini.SetText(BuiltInEnglishText());
        return ini;
    }();
    return CleanLanguageValue(english.ReadString(section, key, ""));
}

std::vector<std::string> WindowTextList(const QWidget* window, std::string_view key) {
    return SplitLanguageList(WindowText(window, key), true);
}

// The raw setting is read with an empty default, which tells "nothing stored" from stored widths.
// The given widths also apply when LoadListColumns returns false.
void LoadColumnsOr(TSuperListView* list, const std::vector<int>& widths) {
    TSettingsManager* settings = AppObjects.Settings.get();
    const bool stored =
        settings &&
        !settings
             ->ReadRawString("Columns", TSettingsManager::ColumnSectionName(ListViewInfoOf(list)),
                             "0", "")
             .empty();
    if (stored && LoadListColumns(list)) return;
    for (std::size_t c = 0; c < widths.size(); ++c)
        list->setColumnWidth(static_cast<int>(c), widths[c]);
    list->horizontalHeader()->setStretchLastSection(true);
}

// A refused outcome shows its input errors as one list, each tied to `listControl`, and leaves its
// Messages out. Otherwise the messages appear one by one in their order. Without a messaging
// manager nothing is shown.
void ShowOutcome(QWidget* window, QWidget* listControl, const TBackupOutcome& outcome) {
    TMessagingManager* messaging = AppObjects.Messaging.get();
    if (!messaging) return;
    if (outcome.Refused()) {
        std::vector<TErrorListEntry> entries;
        for (const std::string& error : outcome.InputErrors)
            entries.push_back({error, listControl});
        messaging->ShowErrorList(window, Translation(lng::InsufficientInput, 1), entries);
        return;
    }
    for (const TBackupMessage& message : outcome.Messages) {
        switch (message.Kind) {
        case TBackupMessage::TKind::Error:
            messaging->ShowError(window, message.Text);
            break;
        case TBackupMessage::TKind::Warning:
            messaging->ShowWarning(window, message.Text);
            break;
        case TBackupMessage::TKind::Information:
            messaging->ShowInfo(window, message.Text);
            break;
        }
    }
}

// The widgets belong to the window through Qt's parent links; the frame only points to them. Its
// button and status bar members stay null until FinishBackupWindowFrame fills them.
TBackupWindowFrame StartBackupWindowFrame(QWidget* window, bool checkBoxes) {
    TBackupWindowFrame frame;
    window->setWindowTitle(ToQString(WindowText(window, "0")));
    frame.Layout = new QVBoxLayout(window);
    frame.Layout->setContentsMargins(8, 0, 8, 0);
    frame.MainMenu = new QMenuBar(window);
    frame.MainMenu->setObjectName("MainMenu");
    frame.Layout->setMenuBar(frame.MainMenu);

    frame.TabControl = new QTabBar(window);
    frame.TabControl->setObjectName("TabControl");
    for (const std::string& tab : WindowTextList(window, "B_" + ComponentNameHash("TabControl")))
        frame.TabControl->addTab(ToQString(tab));
    frame.TabControl->setExpanding(false);
    frame.Layout->addWidget(frame.TabControl);

    TSuperListView* list = frame.ListView = new TSuperListView(window);
    list->setObjectName("ListView");
    list->SetCheckBoxes(checkBoxes);
    list->AllowDuplicateLines = false;
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // With this policy the list opens no menu itself but emits customContextMenuRequested, which
    // the window has to connect.
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    list->horizontalHeader()->setSectionsClickable(true);
    list->horizontalHeader()->setStretchLastSection(true);
    QObject::connect(list->horizontalHeader(), &QHeaderView::sectionClicked, list,
                     [list](int column) { dLwColClick(list, column); });
    frame.Layout->addWidget(list, 1);
    return frame;
}

// `window` supplies the language section and `parent` the place in the widget tree. The text key
// contains the hash of `name`, so renaming a button also changes which text it finds.
QPushButton* AddWindowButton(QWidget* window, QWidget* parent, QBoxLayout* row, const char* name) {
    auto* b = new QPushButton(parent);
    b->setObjectName(name);
    b->setText(ToQString(WindowText(window, "1_" + ComponentNameHash(name))));
    b->setMinimumSize(96, 30);
    row->addWidget(b);
    return b;
}

void FinishBackupWindowFrame(QWidget* window, const char* rowName, TBackupWindowFrame& frame) {
    auto* outer = new QWidget(window);
    outer->setObjectName(rowName);
    auto* row = new QHBoxLayout(outer);
    row->setContentsMargins(0, 6, 0, 6);
    // The stretch takes the free width, which keeps the buttons together at the end of the row.
    row->addStretch(1);
    auto* inner = new QWidget(outer);
    inner->setObjectName("suiImagePanel2");
    auto* buttons = new QHBoxLayout(inner);
    buttons->setContentsMargins(0, 0, 0, 0);
    frame.RemoveBtn = AddWindowButton(window, inner, buttons, "RemoveBtn");
    frame.RestoreBtn = AddWindowButton(window, inner, buttons, "RestoreBtn");
    frame.CloseBtn = AddWindowButton(window, inner, buttons, "CloseBtn");
    row->addWidget(inner);
    frame.Layout->addWidget(outer);

    frame.StatusBar = new QStatusBar(window);
    frame.StatusBar->setObjectName("StatusBar");
    frame.StatusBar->setSizeGripEnabled(false);
    frame.Layout->addWidget(frame.StatusBar);
}

// Searches all levels below `owner`, so a submenu's own action is found too, although it is a
// child of that submenu. The type filter skips a QMenu of the same name. Null when no action has
// the name.
QAction* ActionNamed(QObject* owner, const char* name) {
    return owner->findChild<QAction*>(QString::fromLatin1(name));
}
