#pragma once
// The icon grid's logic without widgets: captions and their label sizes,
// the reflow of the buttons into rows by the panel's width and the screen's
// pixels per inch, the parent window's size limits, the hover and busy
// state. TGUIMenu draws what this computes. GUI thread.
#include "StringList.h"

#include <array>
#include <string>
#include <string_view>

struct TGUIRect {
    int Left = -1000, Top = -1000, Width = 0, Height = 0;
    int Right() const { return Left + Width; }
    int Bottom() const { return Top + Height; }
    bool operator==(const TGUIRect&) const = default;
};

struct TGUIButton {
    bool Hidden = true; // until ShowAll
    int Index = 0;
    int Id = 0;
    int ImageIndex = -1;
    std::string Caption;        // as set (capitalised when given in capitals)
    std::string DisplayCaption; // cut and broken into lines
    std::string Hint;
    TGUIRect Picture;    // the normal icon
    TGUIRect HotPicture; // the lit-up icon, 5 pixels up and left
    TGUIRect CaptionLabel;
    TGUIRect BarLabel;
    bool HotPictureReady = false;
};

struct TGUISizeLimits {
    int MinHeight = 0, MaxHeight = 0, MinWidth = 0;
    bool operator==(const TGUISizeLimits&) const = default;
};

// Halves go to the even neighbour.
int NearestInt(double x);

class TGUIMenuLayout {
  public:
    static constexpr int kMaxButtons = 50;
    static constexpr int kRecords = 51;

    explicit TGUIMenuLayout(double pixelsPerInch = 96);
    void SetPixelsPerInch(double pixelsPerInch);
    double Scale() const { return scale_; }

    // A = left margin and column part, B = from the longest caption line,
    // G = top margin and row part.
    int A() const;
    int B() const;
    int G() const;

    void BeginUpdate() { locked_ = true; }
    bool EndUpdate(); // true when a layout is due
    bool Locked() const { return locked_; }

    // Ignored once 50 buttons are used; false then.
    bool AddButton(int id, int imageIndex, int pictureWidth, int pictureHeight);
    // Id 0 resets the caption measures first; a missing id does nothing.
    void SetCaption(int id, std::string_view text);
    void SetHint(int id, std::string_view text);
    void ShowAll();

    int Count() const { return count_; }
    int IndexOfId(int id) const;
    const TGUIButton& Button(int index) const { return buttons_[static_cast<std::size_t>(index)]; }
    TGUIButton& Button(int index) { return buttons_[static_cast<std::size_t>(index)]; }
    // A copy of the button of the id; an empty record when none holds it.
    TGUIButton GetButton(int id) const;
    TStringList VisibleIds() const;
    TStringList AllIds() const;

    int MaxCaptionChars() const { return maxCaptionChars_; }
    int MaxCaptionLines() const { return maxCaptionLines_; }

    // Lays the buttons out on a panel of the width inside a parent window of
    // the width; false while locked or without buttons. The index of the
    // record whose lit-up picture is to be made next comes back in
    // `hotPictureToMake` (-1 when all are made).
    bool Relayout(int panelWidth, int parentWidth, int* hotPictureToMake = nullptr);
    int LastColumn() const { return lastColumn_; } // columns - 1
    TGUISizeLimits Limits() const { return limits_; }
    int PreferredHeight() const;

    // Busy while the grid shows the hourglass: no clicks, no highlights.
    bool Busy = false;
    int HoverId = -1;

  private:
    int Rows(int shownIndex) const;
    std::array<TGUIButton, kRecords> buttons_{};
    int count_ = 0;
    int maxCaptionChars_ = 0;
    int maxCaptionLines_ = 0;
    bool locked_ = false;
    double scale_ = 1;
    int lastColumn_ = 1;
    TGUISizeLimits limits_;
};
