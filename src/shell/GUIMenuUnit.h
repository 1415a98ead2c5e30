#pragma once
// The main window's icon grid: a white panel of pictures with captions that
// reflow with the window's width (TGUIMenuLayout computes where), light up
// under the pointer and call back with the button's id. GUI thread.
#include "GUIMenuLayout.h"

#include <QImage>
#include <QObject>
#include <QPixmap>

#include <array>
#include <functional>
#include <string_view>
#include <vector>

class QFrame;
class QLabel;
class QMenu;
class QWidget;

// Pictures by index; index = tool code - 1 for the tool icons.
using TGUIImageList = std::vector<QPixmap>;

// The tool icons of codes 1 to 22, drawn for the given device pixel ratio.
TGUIImageList LoadToolImages(int size = 32, double devicePixelRatio = 1.0);
// The lit-up picture: 10 pixels wider and higher, every drawn pixel moved 5
// right and down with green raised by 10 and blue by 15.
QImage MakeHotImage(const QImage& icon);

class TGUIMenu : public QObject {
    Q_OBJECT
  public:
    using TClick = std::function<void(int id)>;

    // Builds the panel and the controls of all records on `parentForm`;
    // nothing usable when either window is missing.
    TGUIMenu(QWidget* owner, QWidget* parentForm);
    ~TGUIMenu() override;

    void BeginUpdate() { layout_.BeginUpdate(); }
    void EndUpdate();
    void SetImageList(const TGUIImageList* images);
    void SetPopupMenu(QMenu* menu);
    void SetPosition(int left, int top);
    void Resize(int clientHeight, int clientWidth);
    void AddButton(int id, int imageIndex, bool layoutNow);
    void SetCaption(int id, std::string_view text);
    void SetHint(int id, std::string_view text);
    void SetOnClick(int id, TClick callback);
    void ShowAll();
    int IndexOfId(int id) const { return layout_.IndexOfId(id); }
    TGUIButton GetButton(int id) const { return layout_.GetButton(id); }
    TStringList VisibleIds() const { return layout_.VisibleIds(); }
    TStringList AllIds() const { return layout_.AllIds(); }
    int PreferredHeight() const { return layout_.PreferredHeight(); }
    // The hourglass makes the grid busy: no clicks, no highlights.
    void SetCursor(const QCursor& cursor);
    bool Busy() const { return layout_.Busy; }
    QFrame* Panel() const { return panel_; }
    void ClearHover();
    void ResetHover() { ClearHover(); }
    void Relayout();
    int HoverId() const { return layout_.HoverId; }
    const TGUIMenuLayout& Layout() const { return layout_; }
    // The controls of a record (tests and screenshots find them by name too).
    QLabel* PictureOf(int index) const;
    QLabel* CaptionOf(int index) const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct TControls {
        QLabel* Picture = nullptr;
        QLabel* HotPicture = nullptr;
        QLabel* Caption = nullptr;
        QLabel* Bar = nullptr;
        TClick OnClick;
    };
    void ItemMouseMove(QObject* target, QPoint position);
    void ItemClick(int index);
    void MakeHotPicture(int index);
    void Place(const TGUIButton& button, const TControls& controls);
    bool ParentActive() const;

    QWidget* owner_ = nullptr;
    QWidget* parentForm_ = nullptr;
    QFrame* panel_ = nullptr;
    QLabel* background_ = nullptr;
    QMenu* popupMenu_ = nullptr;
    const TGUIImageList* images_ = nullptr;
    TGUIMenuLayout layout_;
    std::array<TControls, TGUIMenuLayout::kRecords> controls_{};
};
