/*
 * Computes where the icons, captions and bars of a button grid go, as plain numbers. Buttons fill
 * the first records of a fixed array; setting captions measures their broken lines, and the
 * longest line and the highest line count feed the column and row steps. Relayout turns these, the
 * scale and the panel's width into rectangles and window limits. Captions therefore have to be set
 * before Relayout, and new buttons need ShowAll before they get a place.
 */
#include "GUIMenuLayout.h"

#include "StringToolsUnit.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kBarWidth = 40;
constexpr int kBarHeight = 3;
constexpr int kHotOffset = 5;

int Clamp(int value, int low, int high) {
    return std::max(low, std::min(high, value));
}

// Lines of a caption broken by BreakLines (CR LF between them).
int LongestLine(const std::string& text, int* lines) {
    int longest = 0, count = 0;
    for (std::string_view line : TTextLines(text)) {
        longest = std::max(longest, static_cast<int>(line.size()));
        ++count;
    }
    *lines = std::max(count, 1);
    return longest;
}

} // namespace

int NearestInt(double x) {
    // Banker's rounding, independent of the current rounding mode.
    const double down = std::floor(x);
    // 2.5 lies 0.5 above an even 2 and gives 2; 3.5 lies above an odd 3 and gives 4. For -2.5 the
    // floor is -3, odd, so the result is -2.
    const double diff = x - down;
    if (diff > 0.5) return static_cast<int>(down) + 1;
    if (diff < 0.5) return static_cast<int>(down);
    const int d = static_cast<int>(down);
    return d % 2 == 0 ? d : d + 1;
}

TGUIMenuLayout::TGUIMenuLayout(double pixelsPerInch) {
    SetPixelsPerInch(pixelsPerInch);
    for (int i = 0; i < kRecords; ++i)
        buttons_[static_cast<std::size_t>(i)].Index = i;
}

// 96 pixels per inch is scale 1, 144 is 1.5; zero or less falls back to 1. Captions measured
// earlier keep their label sizes until they are set again.
void TGUIMenuLayout::SetPixelsPerInch(double pixelsPerInch) {
    scale_ = pixelsPerInch > 0 ? pixelsPerInch / 96.0 : 1.0;
}

int TGUIMenuLayout::A() const {
    return NearestInt(scale_ * 6 + 30);
}
int TGUIMenuLayout::B() const {
    return NearestInt(maxCaptionChars_ / 1.7);
}
int TGUIMenuLayout::G() const {
    return NearestInt(scale_ * 2 + 30);
}

// The lock is a flag, not a count, so one call ends any number of BeginUpdate calls.
bool TGUIMenuLayout::EndUpdate() {
    locked_ = false;
    return count_ > 0;
}

// Ids are not checked for duplicates. IndexOfId finds the first, so a second button with the same
// id can't be reached by it.
bool TGUIMenuLayout::AddButton(int id, int imageIndex, int pictureWidth, int pictureHeight) {
    if (count_ >= kMaxButtons) return false;
    TGUIButton& b = buttons_[static_cast<std::size_t>(count_)];
    b.Index = count_;
    b.Id = id;
    b.ImageIndex = imageIndex;
    b.Picture.Width = pictureWidth;
    b.Picture.Height = pictureHeight;
    b.HotPicture.Width = pictureWidth + 2 * kHotOffset;
    b.HotPicture.Height = pictureHeight + 2 * kHotOffset;
    b.BarLabel.Width = kBarWidth;
    b.BarLabel.Height = kBarHeight;
    b.CaptionLabel.Width = 50;
    b.CaptionLabel.Height = 8;
    ++count_;
    return true;
}

int TGUIMenuLayout::IndexOfId(int id) const {
    for (int i = 0; i < kMaxButtons; ++i)
        if (i < count_ && buttons_[static_cast<std::size_t>(i)].Id == id) return i;
    return -1;
}

TGUIButton TGUIMenuLayout::GetButton(int id) const {
    const int i = IndexOfId(id);
    return i < 0 ? TGUIButton{} : buttons_[static_cast<std::size_t>(i)];
}

void TGUIMenuLayout::SetCaption(int id, std::string_view text) {
    // Apart from this reset the two maxima just grow, so a new set of captions has to begin with
    // id 0 for columns and rows to shrink again.
    if (id == 0) maxCaptionChars_ = maxCaptionLines_ = 0;
    const int i = IndexOfId(id);
    if (i < 0) return;
    TGUIButton& b = buttons_[static_cast<std::size_t>(i)];
    const std::string caption = IsAllUpperCase(text) ? CapitalizeText(text) : std::string(text);
    std::string shown = caption.size() <= 30 ? caption : caption.substr(0, 27) + "...";
    shown = BreakLines(shown, NearestInt(14 / scale_));
    int lines = 1;
    const int longest = LongestLine(shown, &lines);
    maxCaptionLines_ = std::max(maxCaptionLines_, lines);
    maxCaptionChars_ = std::max(maxCaptionChars_, longest);
    // At scale 1 a line takes 18 pixels and a character 8: three lines give 54, held to 50; 14
    // characters give a width of 112, while 5 give 40, raised to 50.
    b.CaptionLabel.Height = Clamp(NearestInt((scale_ * 3 + 15) * lines), 8, 50);
    b.CaptionLabel.Width = Clamp(NearestInt(longest * (scale_ * 2 + 6)), 50, 200);
    b.Caption = caption;
    b.DisplayCaption = shown;
}

void TGUIMenuLayout::SetHint(int id, std::string_view text) {
    const int i = IndexOfId(id);
    if (i >= 0) buttons_[static_cast<std::size_t>(i)].Hint = BreakLines(text, 42);
}

void TGUIMenuLayout::ShowAll() {
    for (int i = 0; i < count_; ++i)
        buttons_[static_cast<std::size_t>(i)].Hidden = false;
}

TStringList TGUIMenuLayout::VisibleIds() const {
    TStringList ids;
    for (int i = 0; i < count_; ++i)
        if (!buttons_[static_cast<std::size_t>(i)].Hidden)
            ids.Add(std::to_string(buttons_[static_cast<std::size_t>(i)].Id));
    return ids;
}

TStringList TGUIMenuLayout::AllIds() const {
    TStringList ids;
    for (int i = 0; i < count_; ++i)
        ids.Add(std::to_string(buttons_[static_cast<std::size_t>(i)].Id));
    return ids;
}

bool TGUIMenuLayout::Relayout(int panelWidth, int parentWidth, int* hotPictureToMake) {
    // Answered before the lock test, so the caller gets an index even when nothing is laid out.
    if (hotPictureToMake) {
        *hotPictureToMake = -1;
        for (int i = 0; i < kRecords; ++i)
            if (!buttons_[static_cast<std::size_t>(i)].HotPictureReady) {
                *hotPictureToMake = i;
                break;
            }
    }
    if (count_ == 0 || locked_) return false;
    const int a = A(), b = B(), g = G();
    const int columnStep = a + b + 47;
    // At scale 1 with a longest line of 14, a is 36 and b is 8, so a panel of 600 gives 600 / 89 =
    // 6 columns and last = 5. The lower bound of 1 keeps two columns on a narrow panel.
    int last = std::max(1, panelWidth / (a + b + 45) - 1);
    // A caption in the last column that would stick out of the window takes
    // one column away.
    for (int i = 0, column = 0; i < count_; ++i) {
        const TGUIButton& button = buttons_[static_cast<std::size_t>(i)];
        if (button.Hidden) continue;
        // `column` follows the same order as the placing loop below. The first overhang ends the
        // search, so at most one column is dropped.
        if (column == last) {
            const int left = a + columnStep * last;
            const int captionLeft =
                NearestInt(button.Picture.Width / 2.0 - button.CaptionLabel.Width / 2.0 + left + 2);
            if (captionLeft + button.CaptionLabel.Width > parentWidth) {
                last = std::max(1, last - 1);
                break;
            }
            column = 0;
        } else {
            ++column;
        }
    }
    lastColumn_ = last;
    const int rowStep = g + NearestInt(maxCaptionLines_ * 1.7) + 63;
    int bottom = 0;
    for (int i = 0, shown = 0; i < count_; ++i) {
        TGUIButton& button = buttons_[static_cast<std::size_t>(i)];
        if (button.Hidden) {
            button.Picture.Left = button.Picture.Top = -1000;
            button.HotPicture.Left = button.HotPicture.Top = -1000;
            button.CaptionLabel.Left = button.CaptionLabel.Top = -1000;
            button.BarLabel.Left = button.BarLabel.Top = -1000;
            continue;
        }
        // `shown` counts visible buttons, so hidden ones leave no gap. With last = 5 the eighth
        // visible button (shown = 7) goes to column 1 of row 1, both counted from 0.
        const int column = shown % (last + 1), row = shown / (last + 1);
        ++shown;
        button.Picture.Left = a + columnStep * column;
        button.Picture.Top = g + rowStep * row;
        button.HotPicture.Left = button.Picture.Left - kHotOffset;
        button.HotPicture.Top = button.Picture.Top - kHotOffset;
        button.CaptionLabel.Left = NearestInt(
            button.Picture.Width / 2.0 - button.CaptionLabel.Width / 2.0 + button.Picture.Left + 2);
        button.CaptionLabel.Top = button.Picture.Top + 43;
        button.BarLabel.Left = button.Picture.Left;
        button.BarLabel.Top = button.Picture.Top + 40;
        bottom = std::max(bottom, button.Picture.Top + button.CaptionLabel.Height);
    }
    // `bottom` leaves out the caption's offset of 43 from the picture's top; the added 70 covers
    // it.
    const int h = std::max(200, bottom + g + 70);
    limits_ = {h, h + 200, 400};
    return true;
}

// Relies on the positions of the last Relayout. Before one the tops are -1000, `bottom` stays 0
// and the result is G() + 75.
int TGUIMenuLayout::PreferredHeight() const {
    int bottom = 0;
    for (int i = 0; i < count_; ++i) {
        const TGUIButton& button = buttons_[static_cast<std::size_t>(i)];
        if (!button.Hidden)
            bottom = std::max(bottom, button.Picture.Top + button.CaptionLabel.Height);
    }
    return bottom + G() + 75;
}
