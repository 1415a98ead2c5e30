#pragma once
// An info box: the time-stamped message lines of one window, in a borderless
// host window docked under it that follows it when it moves or is resized.
// Lines of error lists are linked to a control; a double click on such a
// line brings the control's tab to the front and focuses it. GUI thread only.
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QMenu;
class QTextEdit;
class QToolButton;

// The labels of the four kinds and the captions of the box's commands.
struct TInfoBoxLanguage {
    std::string InformationLabel;
    std::string WarningLabel;
    std::string ErrorLabel;
    std::string NoticeLabel;
    std::string SaveItem;
    std::string PrintItem;
    std::string ClearItem;
    std::string CloseItem;
    std::string CopyItem;
};

struct TNewInfoBoxItem {
    std::string Text;
    std::string Stamp;
    QPointer<QWidget> Control;
    QColor Color;
};

// Where the host goes: under the owner, as wide as it.
QRect HostPlacementUnder(const QRect& ownerFrame, int hostHeight);
// Another enabled window lies over one of the window's corners.
bool IsWindowCovered(const QWidget* window);

class TInfoBox : public QObject {
    Q_OBJECT
  public:
    TInfoBox(QWidget* owner, QWidget* host, const TInfoBoxLanguage& texts);
    ~TInfoBox() override;

    QWidget* Owner() const { return owner_; }
    QWidget* Host() const { return host_; }
    const std::vector<TNewInfoBoxItem>& Items() const { return items_; }
    QTextEdit* Memo() const { return memo_; }
    unsigned LastMessageTick() const { return lastMessageTick_; }

    // With a label the line gets the stamp "[HH:MM:SS - label]: ".
    void AddMessage(std::string_view text, std::string_view label, const QColor& color);
    void AddLinkedLine(std::string_view text, std::string_view prefix, QWidget* control,
                       const QColor& color);
    void AddErrorListEntry(std::string_view text, QWidget* control);
    void CopyMessagesFrom(const TInfoBox& other);
    bool IsEmpty() const { return items_.empty(); }
    void Clear();
    void ClearAndClose();
    void FollowOwner();
    void PlaceAndShow();
    // The control linked to a memo line (0-based), or null.
    QWidget* LinkedControl(int line) const;
    void FocusLine(int line);
    static void FocusControl(QWidget* control);
    void SetLanguage(const TInfoBoxLanguage& texts);

    // The box's commands.
    void SaveTo(const std::string& hostFile) const;
    void CopyToClipboard() const;
    void Print() const;

  signals:
    void BringToFrontRequested(QWidget* host);
    void OwnerHidden(TInfoBox* box, unsigned millisecondsSinceMessage);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void BuildWidgets();
    void BuildMenu();
    void AppendLine(const std::string& boldPart, const std::string& rest, const QColor& color,
                    bool linked);
    void OwnerMoved();
    void SaveWithDialog();

    QPointer<QWidget> owner_;
    QPointer<QWidget> host_;
    QTextEdit* memo_ = nullptr;
    QToolButton* closeButton_ = nullptr;
    QWidget* grip_ = nullptr;
    QMenu* menu_ = nullptr;
    TInfoBoxLanguage texts_;
    std::vector<TNewInfoBoxItem> items_;
    std::vector<std::pair<int, QPointer<QWidget>>> links_;
    unsigned lastMessageTick_ = 0;
    QRect lastOwnerFrame_;
    unsigned lastFrontTick_ = 0;
    std::string lastSaveFolder_;
};
