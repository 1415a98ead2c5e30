#pragma once
// What the backup windows take from the shell: the translator's texts by
// slot and the window's own language section, the settings' date and size
// formats, the web service as the feedback upload, a progress bar as the
// engine's progress, and the places of the opened system. GUI thread only.
#include "BackupToolActions.h"

#include <cstdint>
#include <string>
#include <string_view>

class QAction;
class QBoxLayout;
class QMenuBar;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTabBar;
class QVBoxLayout;
class QObject;
class QWidget;
class TSuperListView;

// The shell's string table, formats and error texts.
class TShellBackupTexts : public TBackupWindowTexts {
  public:
    std::string Slot(std::string_view section, int number) const override;
    std::string FormatDate(TDateTime value) const override;
    std::string FormatSize(std::int64_t bytes) const override;
    std::string ErrorText(long code) const override;
};

// The backup feedback request of the maker's web service.
class TShellFeedbackService : public TBackupFeedbackService {
  public:
    bool Configured() const override;
    TAnswer SendEntry(std::string_view entry) override;
};

// The engine's progress shown on a bar; a move repaints it.
class TProgressBarProgress : public TBackupProgress {
  public:
    explicit TProgressBarProgress(QProgressBar* bar) : bar_(bar) {}
    int Max() const override;
    void SetMax(int max) override;
    void SetPosition(int position) override;
    void StepBy(int delta) override;

  private:
    QProgressBar* bar_;
};

// The program's folders of the opened system, with the product's name.
TBackupPlaces ShellBackupPlaces();

// A text of a window's own language section ("backuptoolform", key); the
// built-in English one when the language file has none.
std::string WindowText(const QWidget* window, std::string_view key);
// The items of a list text of a window's section ("C_..." columns).
std::vector<std::string> WindowTextList(const QWidget* window, std::string_view key);

// Restores the stored column widths of a list; while none are stored, the
// given widths, with the last column filling the list.
void LoadColumnsOr(TSuperListView* list, const std::vector<int>& widths);

// The messages of an outcome, or its error list, shown on the window.
void ShowOutcome(QWidget* window, QWidget* listControl, const TBackupOutcome& outcome);

// The frame both windows share, named as the language file knows it: the
// main menu and the tab row above the list, the button row ("RemoveBtn",
// "RestoreBtn", "CloseBtn" on "suiImagePanel2" inside `rowName`) and the
// status bar below it.
struct TBackupWindowFrame {
    QVBoxLayout* Layout = nullptr;
    QMenuBar* MainMenu = nullptr;
    QTabBar* TabControl = nullptr;
    TSuperListView* ListView = nullptr;
    QPushButton* RemoveBtn = nullptr;
    QPushButton* RestoreBtn = nullptr;
    QPushButton* CloseBtn = nullptr;
    QStatusBar* StatusBar = nullptr;
};
// Builds the frame up to the list; `FinishBackupWindowFrame` adds what
// stands below the list's place in the layout.
TBackupWindowFrame StartBackupWindowFrame(QWidget* window, bool checkBoxes);
void FinishBackupWindowFrame(QWidget* window, const char* rowName, TBackupWindowFrame& frame);
// A button whose text is the window's own.
QPushButton* AddWindowButton(QWidget* window, QWidget* parent, QBoxLayout* row, const char* name);

// List rows carry the index of what they show.
inline void* RowData(std::size_t index) {
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(index + 1));
}
inline long RowIndexOf(const void* data) {
    return static_cast<long>(reinterpret_cast<std::uintptr_t>(data)) - 1;
}
QAction* ActionNamed(QObject* owner, const char* name);
