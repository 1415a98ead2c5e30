#pragma once
// The only way messages reach the user: notices, warnings, errors and
// information written as time-stamped lines into an info box docked under
// their window, error lists whose lines focus the control they name, and
// yes/no questions and text prompts in modal boxes. GUI thread only; worker
// threads reach it through their Synchronize.
#include "InfoBoxUnit.h"

#include <QObject>
#include <QPointer>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QTimer;

enum class TMessageKind { Notice = 1, Warning = 2, Error = 3, Information = 4 };

// The buttons of a question.
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;
inline constexpr int kIdCancel = 2;

// One line of an error list: its text and the control it is about.
struct TErrorListEntry {
    std::string Text;
    QWidget* Control = nullptr;
};

struct TAskTextResult {
    std::string Text;
    bool Cancelled = false;
};

// The modal boxes. The program shows Qt's; tests put in their own, so that
// nothing waits for a click.
class TMessageBoxes {
  public:
    virtual ~TMessageBoxes() = default;
    // A box with the application title and the kind's icon.
    virtual void ShowMessage(QWidget* owner, std::string_view text, TMessageKind kind);
    // kIdYes, kIdNo or kIdCancel.
    virtual int Ask(QWidget* owner, std::string_view text, bool withCancel);
    // Nothing when cancelled.
    virtual std::optional<std::string> AskText(QWidget* owner, std::string_view prompt,
                                               std::string_view defaultText);
};

// The boxes in use; never null. Setting null puts Qt's boxes back.
TMessageBoxes& MessageBoxes();
void SetMessageBoxes(std::unique_ptr<TMessageBoxes> boxes);

class TMessagingManager : public QObject {
    Q_OBJECT
  public:
    TMessagingManager();
    // Closes every info-box host.
    ~TMessagingManager() override;

    std::uint8_t UseInfoBoxes = 1; // 0: messages go to message boxes
    std::uint8_t ShowNotices = 1;
    std::uint8_t Quiet = 0; // no modal boxes; questions take the caller's quiet answer
    std::uint8_t Muted = 0; // no messages at all

    // A null window means the active window.
    void ShowNotice(QWidget* window, std::string_view text);
    void ShowWarning(QWidget* window, std::string_view text);
    void ShowError(QWidget* window, std::string_view text);
    void ShowInfo(QWidget* window, std::string_view text);
    void ShowUserMessage(QWidget* window, std::string_view text, TMessageKind kind);
    void ShowErrorList(QWidget* window, std::string_view text,
                       const std::vector<TErrorListEntry>& entries);

    // kIdYes, kIdNo or kIdCancel. While Quiet or Muted nothing is shown and
    // quietAnswer is returned: pass kIdNo for every consent and removal.
    int AskQuestion(QWidget* window, std::string_view text, bool withCancel, int quietAnswer);
    // The text entered; empty when cancelled, and at once while Quiet or Muted.
    std::string AskText(QWidget* window, std::string_view prompt, std::string_view defaultText);
    // While Quiet or Muted the default, not cancelled.
    TAskTextResult AskTextEx(std::string_view prompt, std::string_view defaultText);

    void MoveMessages(QWidget* from, QWidget* to);
    // Places every host under its owner; closes those of hidden owners.
    void FollowForms();
    void HideAll(bool close);
    void SetLanguage(const TInfoBoxLanguage& texts);
    const TInfoBoxLanguage& Texts() const { return texts_; }
    // The box of a window (not of a host); created when asked.
    TInfoBox* FindInfoBox(QWidget* window, bool create);
    int EntryCount() const { return static_cast<int>(entries_.size()); }

  private:
    struct TEntry {
        QPointer<QWidget> Host;
        std::unique_ptr<TInfoBox> Box;
        QPointer<QWidget> Owner;
    };
    TEntry* EntryOf(const QWidget* owner);
    void MakeRoomBelow(QWidget* window, QWidget* host);
    void OwnerHidden(TInfoBox* box, unsigned millisecondsSinceMessage);
    void ServeFrontQueue();
    void QueueForFront(QWidget* host);

    std::vector<TEntry> entries_;
    std::vector<QPointer<QWidget>> frontQueue_;
    QTimer* frontTimer_ = nullptr;
    TInfoBoxLanguage texts_;
};

// The window that messages of a hidden window move to: the application's
// main window. Set by the window that becomes it.
void SetApplicationMainWindow(QWidget* window);
QWidget* ApplicationMainWindow();
