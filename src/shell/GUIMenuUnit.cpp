/*
 * Shows the button grid with Qt labels and turns mouse events into highlights and clicks. The
 * constructor makes the labels for all records at once; adding a button or setting its texts goes
 * to layout_ first, and the index there picks the labels to update. Relayout copies the computed
 * rectangles to the labels and the size limits to the parent window. One event filter watches the
 * panel, the background and the labels, and reads the record's index from a property. The
 * highlight lives in the labels themselves, so ClearHover has to run before a new one is set.
 */
#include "GUIMenuUnit.h"

#include "QtText.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSvgRenderer>
#include <QWidget>

#include <algorithm>

namespace {

constexpr int kToolCount = 22;
constexpr char kTag[] = "Tag";

// A missing property would read as 0, which is a valid index, so the panel and the background
// carry an explicit -1.
int TagOf(const QObject* object) {
    return object ? object->property(kTag).toInt() : -1;
}

void PutAt(QWidget* widget, const TGUIRect& rect) {
    widget->setGeometry(rect.Left, rect.Top, std::max(rect.Width, 1), std::max(rect.Height, 1));
}

} // namespace

// Outside any namespace, as the resource macro needs.
static void InitToolImages() {
    Q_INIT_RESOURCE(ToolImages);
}

TGUIImageList LoadToolImages(int size, double devicePixelRatio) {
    // Resources in a static library are not registered by themselves, so this has to come before
    // the first ":/images" path is opened.
    InitToolImages();
    TGUIImageList images;
    // Drawn in device pixels: size 32 at a ratio of 1.5 gives 48. The ratio is set on the image
    // after painting; set earlier, it would change the painter's coordinates.
    const int pixels = static_cast<int>(size * devicePixelRatio + 0.5);
    for (int code = 1; code <= kToolCount; ++code) {
        QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QSvgRenderer renderer(QStringLiteral(":/images/tool%1.svg").arg(code, 2, 10, QChar('0')));
        // An image that fails to load stays transparent but is still added, so tool05 keeps index
        // 4 whatever happens to the ones before it.
        if (renderer.isValid()) {
            QPainter painter(&image);
            renderer.render(&painter);
        }
        image.setDevicePixelRatio(devicePixelRatio);
        images.push_back(QPixmap::fromImage(image));
    }
    return images;
}

// The result is 10 pixels larger both ways, with the icon moved in by 5. Green gains 10 and blue
// 15, capped at 255: (200, 250, 245) becomes (200, 255, 255). Red and alpha are kept.
QImage MakeHotImage(const QImage& icon) {
    const QImage source = icon.convertToFormat(QImage::Format_ARGB32);
    QImage hot(source.width() + 10, source.height() + 10, QImage::Format_ARGB32);
    hot.fill(Qt::transparent);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x) {
            const QRgb p = source.pixel(x, y);
            // Our icons lie on a transparent ground: what is not drawn stays out.
            if (qAlpha(p) == 0 ||
                (qAlpha(p) == 255 && (p & 0xFFFFFF) == 0xFFFFFF && !source.hasAlphaChannel()))
                continue;
            hot.setPixel(x + 5, y + 5,
                         qRgba(qRed(p), std::min(255, qGreen(p) + 10), std::min(255, qBlue(p) + 15),
                               qAlpha(p)));
        }
    hot.setDevicePixelRatio(icon.devicePixelRatio());
    return hot;
}

TGUIMenu::TGUIMenu(QWidget* owner, QWidget* parentForm)
    : QObject(owner), owner_(owner), parentForm_(parentForm) {
    // Without an owner or a window no controls are made. AddButton then refuses too, so the button
    // count stays 0 and the loops over it do nothing.
    if (!owner || !parentForm) return;
    const QScreen* screen = parentForm->screen();
    layout_.SetPixelsPerInch(screen ? screen->logicalDotsPerInch() : 96);
    panel_ = new QFrame(parentForm);
    panel_->setObjectName("IconGridPanel");
    panel_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel_->setAutoFillBackground(true);
    QPalette palette = panel_->palette();
    palette.setColor(QPalette::Window, Qt::white);
    panel_->setPalette(palette);
    panel_->setProperty(kTag, -1);
    // Without tracking, Qt reports moves just while a mouse button is held, and hovering would go
    // unnoticed.
    panel_->setMouseTracking(true);
    panel_->installEventFilter(this);
    background_ = new QLabel(panel_);
    background_->setObjectName("IconGridBackground");
    background_->setProperty(kTag, -1);
    background_->setMouseTracking(true);
    background_->installEventFilter(this);
    // All records get their labels now, so an index from layout_ is also an index into controls_.
    // The four labels share one tag: whichever the mouse meets leads to the same button.
    for (int i = 0; i < TGUIMenuLayout::kRecords; ++i) {
        TControls& c = controls_[static_cast<std::size_t>(i)];
        c.Picture = new QLabel(panel_);
        c.HotPicture = new QLabel(panel_);
        c.Caption = new QLabel(panel_);
        c.Bar = new QLabel(panel_);
        c.Picture->setObjectName(QStringLiteral("IconGridPicture%1").arg(i));
        c.Caption->setObjectName(QStringLiteral("IconGridCaption%1").arg(i));
        c.Caption->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        c.Caption->setWordWrap(false);
        for (QLabel* label : {c.Picture, c.HotPicture, c.Caption, c.Bar}) {
            label->setProperty(kTag, i);
            label->setCursor(Qt::PointingHandCursor);
            label->setMouseTracking(true);
            label->installEventFilter(this);
            label->move(-1000, -1000);
            label->hide();
        }
    }
}

TGUIMenu::~TGUIMenu() {
    // The controls belong to the panel; the panel goes with its window unless
    // the grid is freed first.
    if (panel_) {
        panel_->removeEventFilter(this);
        delete panel_;
    }
}

void TGUIMenu::EndUpdate() {
    if (layout_.EndUpdate()) Relayout();
}

// The pointer is kept, not a copy of the list, so the list has to outlive the AddButton calls that
// read it.
void TGUIMenu::SetImageList(const TGUIImageList* images) {
    if (images) images_ = images;
}

void TGUIMenu::SetPopupMenu(QMenu* menu) {
    if (menu) popupMenu_ = menu;
}

void TGUIMenu::SetPosition(int left, int top) {
    if (!panel_) return;
    panel_->move(left, top);
    background_->move(1, 1);
}

// Gives the panel what remains of the client area right of and below its position, so a later
// SetPosition needs another Resize. The background is 2 pixels smaller and sits at (1, 1), which
// leaves an edge of one pixel.
void TGUIMenu::Resize(int clientHeight, int clientWidth) {
    if (!panel_ || clientHeight < 0 || clientWidth < 0) return;
    const int height = std::max(0, clientHeight - panel_->y());
    const int width = std::max(0, clientWidth - panel_->x());
    panel_->resize(width, height);
    background_->resize(std::max(0, width - 2), std::max(0, height - 2));
    Relayout();
}

void TGUIMenu::AddButton(int id, int imageIndex, bool layoutNow) {
    if (!panel_) return;
    QPixmap picture;
    if (images_ && imageIndex >= 0 && imageIndex < static_cast<int>(images_->size()))
        picture = (*images_)[static_cast<std::size_t>(imageIndex)];
    const QSize size = picture.isNull() ? QSize(32, 32) : picture.deviceIndependentSize().toSize();
    const int index = layout_.Count();
    // `index` was read before the add and is the new button's record. A full layout refuses, and
    // the labels stay untouched.
    if (!layout_.AddButton(id, imageIndex, size.width(), size.height())) return;
    TControls& c = controls_[static_cast<std::size_t>(index)];
    c.Picture->setPixmap(picture);
    c.HotPicture->setPixmap(picture);
    if (layoutNow) Relayout();
}

void TGUIMenu::SetCaption(int id, std::string_view text) {
    // Called even for a missing id, since id 0 resets the caption measures in any case. The
    // label's size and place follow at the next Relayout.
    layout_.SetCaption(id, text);
    const int index = layout_.IndexOfId(id);
    if (index < 0 || !panel_) return;
    controls_[static_cast<std::size_t>(index)].Caption->setText(
        ToQString(layout_.Button(index).DisplayCaption));
}

void TGUIMenu::SetHint(int id, std::string_view text) {
    layout_.SetHint(id, text);
    const int index = layout_.IndexOfId(id);
    if (index < 0 || !panel_) return;
    const QString hint = ToQString(layout_.Button(index).Hint);
    const TControls& c = controls_[static_cast<std::size_t>(index)];
    for (QLabel* label : {c.Picture, c.HotPicture, c.Bar, c.Caption}) {
        label->setToolTip(hint);
        label->setToolTipDuration(10000);
    }
}

void TGUIMenu::SetOnClick(int id, TClick callback) {
    const int index = layout_.IndexOfId(id);
    if (index >= 0) controls_[static_cast<std::size_t>(index)].OnClick = std::move(callback);
}

void TGUIMenu::ShowAll() {
    layout_.ShowAll();
    Relayout();
}

void TGUIMenu::SetCursor(const QCursor& cursor) {
    if (!panel_) return;
    // The wait cursor is what marks the grid busy; setting another shape lets clicks and
    // highlights through again.
    layout_.Busy = cursor.shape() == Qt::WaitCursor;
    for (int i = 0; i < layout_.Count(); ++i) {
        const TControls& c = controls_[static_cast<std::size_t>(i)];
        for (QLabel* label : {c.Picture, c.HotPicture, c.Caption, c.Bar})
            label->setCursor(cursor);
    }
    if (cursor.shape() == Qt::PointingHandCursor)
        panel_->unsetCursor();
    else
        panel_->setCursor(cursor);
}

QLabel* TGUIMenu::PictureOf(int index) const {
    return panel_ ? controls_[static_cast<std::size_t>(index)].Picture : nullptr;
}

QLabel* TGUIMenu::CaptionOf(int index) const {
    return panel_ ? controls_[static_cast<std::size_t>(index)].Caption : nullptr;
}

void TGUIMenu::MakeHotPicture(int index) {
    TGUIButton& button = layout_.Button(index);
    if (button.HotPictureReady) return;
    // Set before the work, so a button without a picture isn't tried again.
    button.HotPictureReady = true;
    const TControls& c = controls_[static_cast<std::size_t>(index)];
    const QPixmap picture = c.Picture->pixmap();
    if (!picture.isNull())
        c.HotPicture->setPixmap(QPixmap::fromImage(MakeHotImage(picture.toImage())));
}

// Takes back a highlight too: the lit-up icon is hidden and the window's font replaces the
// underlined one.
void TGUIMenu::Place(const TGUIButton& button, const TControls& c) {
    PutAt(c.Picture, button.Picture);
    PutAt(c.HotPicture, button.HotPicture);
    PutAt(c.Caption, button.CaptionLabel);
    PutAt(c.Bar, button.BarLabel);
    c.Picture->setVisible(!button.Hidden);
    c.Caption->setVisible(!button.Hidden);
    c.Bar->setVisible(!button.Hidden);
    c.HotPicture->hide();
    c.Caption->setFont(parentForm_->font());
}

void TGUIMenu::Relayout() {
    if (!panel_) return;
    int hotToMake = -1;
    const bool laidOut = layout_.Relayout(panel_->width(), parentForm_->width(), &hotToMake);
    // At most one lit-up picture is made per pass, which spreads the pixel work; ItemMouseMove
    // makes one that is needed sooner.
    if (hotToMake >= 0) {
        if (hotToMake < layout_.Count())
            MakeHotPicture(hotToMake);
        else
            layout_.Button(hotToMake).HotPictureReady = true;
    }
    if (!laidOut) return;
    for (int i = 0; i < layout_.Count(); ++i)
        Place(layout_.Button(i), controls_[static_cast<std::size_t>(i)]);
    const TGUISizeLimits limits = layout_.Limits();
    parentForm_->setMinimumHeight(limits.MinHeight);
    parentForm_->setMaximumHeight(limits.MaxHeight);
    parentForm_->setMinimumWidth(limits.MinWidth);
}

bool TGUIMenu::ParentActive() const {
    return parentForm_ && parentForm_->isActiveWindow();
}

void TGUIMenu::ClearHover() {
    for (int i = 0; i < layout_.Count(); ++i) {
        const TGUIButton& button = layout_.Button(i);
        const TControls& c = controls_[static_cast<std::size_t>(i)];
        if (c.HotPicture->isVisible()) {
            c.HotPicture->hide();
            c.Picture->show();
        }
        if (!button.Hidden && !c.Picture->isVisible() && !c.HotPicture->isVisible())
            c.Picture->show();
        // The underline serves as the mark of a lit caption, so font and style sheet are left
        // alone on the others.
        QFont font = c.Caption->font();
        if (font.underline()) {
            font.setUnderline(false);
            c.Caption->setFont(font);
            c.Caption->setStyleSheet({});
        }
    }
    layout_.HoverId = -1;
}

void TGUIMenu::ItemMouseMove(QObject* target, QPoint position) {
    if ((!ParentActive() || layout_.Busy) && position.x() >= 1 && position.y() >= 1) {
        ClearHover();
        return;
    }
    const int tag = TagOf(target);
    if (tag < 0 || tag >= layout_.Count()) {
        layout_.HoverId = -1;
        ClearHover();
        return;
    }
    // This also resets the button under the mouse, so its normal picture is back for the
    // visibility test below, and at most one button stays lit.
    ClearHover();
    const TControls& c = controls_[static_cast<std::size_t>(tag)];
    if (ParentActive() && !layout_.Busy && c.Picture->isVisible()) {
        MakeHotPicture(tag);
        c.Picture->hide();
        c.HotPicture->show();
        c.HotPicture->raise();
        QFont font = c.Caption->font();
        font.setUnderline(true);
        c.Caption->setFont(font);
        c.Caption->setStyleSheet(QStringLiteral("color: blue"));
    }
    layout_.HoverId = layout_.Button(tag).Id;
}

// The highlight goes first, even when the grid is busy and the click is dropped. The callback gets
// the button's id, not its index.
void TGUIMenu::ItemClick(int index) {
    ClearHover();
    if (layout_.Busy || index < 0 || index >= layout_.Count()) return;
    const TControls& c = controls_[static_cast<std::size_t>(index)];
    if (c.OnClick) c.OnClick(layout_.Button(index).Id);
}

// Returning true swallows the event, as after a click or an opened menu; the rest, moves included,
// goes on to the widget's own handling.
bool TGUIMenu::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseMove:
        ItemMouseMove(watched, static_cast<QMouseEvent*>(event)->position().toPoint());
        break;
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const int tag = TagOf(watched);
        if (mouse->button() == Qt::LeftButton && tag >= 0 && watched != panel_ &&
            watched != background_) {
            ItemClick(tag);
            return true;
        }
        break;
    }
    case QEvent::MouseButtonPress: {
        // buttons() is the set of buttons held, so another one held along with the right fails the
        // comparison. popup() returns at once and doesn't block the filter.
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Exactly the right button, no key held.
        if ((watched == panel_ || watched == background_) && popupMenu_ &&
            mouse->buttons() == Qt::RightButton && mouse->modifiers() == Qt::NoModifier) {
            popupMenu_->popup(mouse->globalPosition().toPoint());
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
