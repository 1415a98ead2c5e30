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

#include <QCoreApplication>
#include <QHeaderView>
#include <QProgressBar>

#include <algorithm>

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
