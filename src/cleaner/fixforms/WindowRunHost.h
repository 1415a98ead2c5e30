#pragma once
// The questions and messages of a cleaner run, answered by the windows of
// the shell over one window: backup question, description prompt, errors and
// the summary as info boxes. GUI thread only.
#include "CleanerResults.h"
#include "CoreUnit.h"
#include "GeneralUseRoutines.h"
#include "MessagingManagerUnit.h"
#include "TransHandlerUnit.h"

#include <QCoreApplication>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

// The translator's text of a slot ("Error Messages.60"); empty without one.
inline std::string ShellSlotText(std::string_view slot) {
    return AppObjects.Translator ? AppObjects.Translator->LookupString(slot) : std::string();
}

template <class Base> class TWindowRunHost : public Base {
  public:
    explicit TWindowRunHost(QWidget* window) : window_(window) {}

    int AskBackupMode() override { return ::AskBackupMode(kIdNo); }
    std::optional<std::string> AskBackupDescription(const std::string& caption) override {
        TBackupDescription description;
        MakeBackupDescriptionFromText(caption, description);
        if (description.Cancelled) return std::nullopt;
        return description.Text;
    }
    void ShowInputErrors(const std::vector<std::string>& errors) override {
        if (!AppObjects.Messaging) return;
        std::vector<TErrorListEntry> entries;
        for (const std::string& e : errors)
            entries.push_back(TErrorListEntry{e});
        AppObjects.Messaging->ShowErrorList(window_, Translation(lng::InsufficientInput, 1),
                                            entries);
    }
    void ShowError(const std::string& text) override {
        if (AppObjects.Messaging) AppObjects.Messaging->ShowError(window_, text);
    }
    void ShowSummary(const std::string& text) override {
        if (AppObjects.Messaging) AppObjects.Messaging->ShowWarning(window_, text);
    }
    void Progress(int position, int max) override {
        if (OnProgress) OnProgress(position, max);
    }
    void KeepAlive() override { QCoreApplication::processEvents(); }

    // The window shows a run's progress.
    std::function<void(int position, int max)> OnProgress;

  private:
    QWidget* window_;
};
