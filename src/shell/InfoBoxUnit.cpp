/*
 * Keeps a list of messages in a host window that docks under an owner window and follows it. Each
 * message becomes one text block and one entry of items_, so the block number, the items_ index
 * and the key in links_ agree. A double-click goes from the event filter through FocusLine to
 * FocusControl, which brings the linked control into view. The event filter also drives the
 * docking. Hiding the host empties the list, so messages have to be saved or copied before that.
 */
#include "InfoBoxUnit.h"

#include "HostFileIo.h"
#include "InfoToolsUnit.h"
#include "MessagePump.h"
#include "QtText.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDateTime>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPrintDialog>
#include <QPrinter>
#include <QRadioButton>
#include <QSizeGrip>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kStripWidth = 19;
const QColor kLinkColor(0, 0, 255);
const QColor kErrorListColor(0, 128, 128);

// The walk goes up through the parents and past window borders, so a dialog whose parent is the
// window counts as part of it.
bool IsOrHolds(const QWidget* window, const QWidget* other) {
    for (const QWidget* w = other; w; w = w->parentWidget())
        if (w == window) return true;
    return false;
}

} // namespace

// Probes four points five pixels inside the frame corners, so an overlap of the middle alone does
// not count. Nor does a point where no window is found, or a disabled window. The pointer must not
// be null.
bool IsWindowCovered(const QWidget* window) {
    const QRect r = window->frameGeometry();
    const QPoint corners[] = {r.topLeft() + QPoint(5, 5), r.topRight() + QPoint(-5, 5),
                              r.bottomLeft() + QPoint(5, -5), r.bottomRight() + QPoint(-5, -5)};
    for (const QPoint& p : corners) {
        QWidget* top = QApplication::topLevelAt(p);
        if (top && !IsOrHolds(window, top) && top->isEnabled()) return true;
    }
    return false;
}

// Top plus height is the first row below the frame: an owner at (100, 50) of 400 by 300 and a host
// height of 120 give (100, 350), 400 by 120.
QRect HostPlacementUnder(const QRect& ownerFrame, int hostHeight) {
    return QRect(ownerFrame.left(), ownerFrame.top() + ownerFrame.height(), ownerFrame.width(),
                 hostHeight);
}

// The widgets come first, because the menu is a child of memo_ and setting its captions also sets
// the close button's tooltip.
TInfoBox::TInfoBox(QWidget* owner, QWidget* host, const TInfoBoxLanguage& texts)
    : owner_(owner), host_(host), texts_(texts) {
    BuildWidgets();
    BuildMenu();
    if (owner_) {
        owner_->installEventFilter(this);
        lastOwnerFrame_ = owner_->frameGeometry();
    }
    host_->installEventFilter(this);
}

TInfoBox::~TInfoBox() {
    if (owner_) owner_->removeEventFilter(this);
    if (host_) host_->removeEventFilter(this);
}

void TInfoBox::BuildWidgets() {
    memo_ = new QTextEdit(host_);
    memo_->setObjectName("InfoMemo");
    memo_->setReadOnly(true);
    memo_->setLineWrapMode(QTextEdit::WidgetWidth);
    memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    memo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo_->viewport()->setCursor(Qt::ArrowCursor);
    memo_->setContextMenuPolicy(Qt::CustomContextMenu);
    // Mouse events of a text edit arrive at its viewport, so the double-click filter has to sit
    // there and not on memo_.
    memo_->viewport()->installEventFilter(this);

    auto* strip = new QWidget(host_);
    strip->setFixedWidth(kStripWidth);
    closeButton_ = new QToolButton(strip);
    closeButton_->setObjectName("InfoCloseBtn");
    closeButton_->setText(QString(QChar(0x00D7)));
    closeButton_->setFixedSize(12, 12);
    closeButton_->setAutoRaise(true);
    grip_ = new QSizeGrip(strip);
    grip_->setFixedHeight(kStripWidth);
    // Dragging the host's width resizes the owner too, so the grip is hidden when equal minimum
    // and maximum sizes fix the owner.
    grip_->setVisible(!owner_ || owner_->minimumSize() != owner_->maximumSize());

    auto* stripLayout = new QVBoxLayout(strip);
    stripLayout->setContentsMargins(2, 2, 2, 0);
    stripLayout->addWidget(closeButton_, 0, Qt::AlignTop | Qt::AlignHCenter);
    stripLayout->addStretch();
    stripLayout->addWidget(grip_, 0, Qt::AlignBottom | Qt::AlignRight);

    auto* layout = new QHBoxLayout(host_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(memo_);
    layout->addWidget(strip);

    connect(closeButton_, &QToolButton::clicked, this, &TInfoBox::ClearAndClose);
}

void TInfoBox::BuildMenu() {
    menu_ = new QMenu(memo_);
    menu_->setObjectName("InfoBoxMenu");
    struct TCommand {
        const char* Name;
        void (TInfoBox::*Run)();
    };
    // An entry without a name is a separator. Copy and print are const members, which do not fit
    // the type of Run, so lambdas connect them below.
    const TCommand commands[] = {{"InfoSave", &TInfoBox::SaveWithDialog},
                                 {"InfoCopy", nullptr},
                                 {"InfoPrint", nullptr},
                                 {"InfoClear", &TInfoBox::Clear},
                                 {nullptr, nullptr},
                                 {"InfoClose", &TInfoBox::ClearAndClose}};
    for (const TCommand& c : commands) {
        if (!c.Name) {
            menu_->addSeparator();
            continue;
        }
        QAction* action = menu_->addAction(QString());
        // SetLanguage finds the action by this name; the caption stays empty until then.
        action->setObjectName(c.Name);
        if (c.Run) connect(action, &QAction::triggered, this, c.Run);
    }
    connect(menu_->findChild<QAction*>("InfoCopy"), &QAction::triggered, this,
            [this] { CopyToClipboard(); });
    connect(menu_->findChild<QAction*>("InfoPrint"), &QAction::triggered, this,
            [this] { Print(); });
    connect(memo_, &QTextEdit::customContextMenuRequested, this,
            [this](const QPoint& p) { menu_->popup(memo_->viewport()->mapToGlobal(p)); });
    SetLanguage(texts_);
}

void TInfoBox::SetLanguage(const TInfoBoxLanguage& texts) {
    texts_ = texts;
    const std::pair<const char*, const std::string*> captions[] = {
        {"InfoSave", &texts_.SaveItem},   {"InfoCopy", &texts_.CopyItem},
        {"InfoPrint", &texts_.PrintItem}, {"InfoClear", &texts_.ClearItem},
        {"InfoClose", &texts_.CloseItem},
    };
    for (const auto& [name, text] : captions)
        if (QAction* a = menu_->findChild<QAction*>(name)) a->setText(ToQString(*text));
    closeButton_->setToolTip(ToQString(texts_.CloseItem));
}

// Must run before the message joins items_: an empty items_ means that the document's first block
// is still free. Only boldPart takes the colour.
void TInfoBox::AppendLine(const std::string& boldPart, const std::string& rest, const QColor& color,
                          bool linked) {
    QTextCursor cursor(memo_->document());
    cursor.movePosition(QTextCursor::End);
    // One message is one block, so that a block number names its message.
    if (!items_.empty()) cursor.insertBlock();
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    bold.setForeground(color);
    QTextCharFormat plain;
    if (linked) {
        plain.setForeground(kLinkColor);
        plain.setFontUnderline(true);
    }
    // A newline given to insertText would start a new block and shift the numbers of later
    // messages; a line separator breaks the line inside the block. The pair \r\n is replaced first
    // so that no \r is left over.
    auto asBlockText = [](const std::string& text) {
        QString q = ToQString(text);
        q.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
        q.replace(QChar('\n'), QChar::LineSeparator);
        return q;
    };
    cursor.insertText(asBlockText(boldPart), bold);
    cursor.insertText(asBlockText(rest), plain);
    memo_->setTextCursor(cursor);
    memo_->ensureCursorVisible();
}

// The label "Scan" at 14:05:09 gives the stamp "[14:05:09 - Scan]: "; an empty label gives none.
void TInfoBox::AddMessage(std::string_view text, std::string_view label, const QColor& color) {
    std::string stamp;
    if (!label.empty())
        stamp = "[" + FromQString(QTime::currentTime().toString("HH:mm:ss")) + " - " +
                std::string(label) + "]: ";
    AppendLine(stamp, std::string(text), color, false);
    items_.push_back({std::string(text), stamp, nullptr, color});
    lastMessageTick_ = win::GetTickCount();
}

void TInfoBox::AddLinkedLine(std::string_view text, std::string_view prefix, QWidget* control,
                             const QColor& color) {
    AppendLine(std::string(prefix), std::string(text), color, control != nullptr);
    // Taken before the push, the size is the index of this line: with two messages present, the
    // third is stored under 2.
    if (control) links_.emplace_back(static_cast<int>(items_.size()), control);
    items_.push_back({std::string(text), std::string(prefix), control, color});
    lastMessageTick_ = win::GetTickCount();
}

// With a control the star is the bold prefix and the text becomes the link; without one, both form
// a single plain line.
void TInfoBox::AddErrorListEntry(std::string_view text, QWidget* control) {
    if (control)
        AddLinkedLine(text, " * ", control, kErrorListColor);
    else
        AddLinkedLine(std::string(" * ") + std::string(text), "", nullptr, kErrorListColor);
}

// Copies keep their old stamps and get new link numbers after the lines already here. The other
// box must not be this one, because items_ grows during the loop.
void TInfoBox::CopyMessagesFrom(const TInfoBox& other) {
    for (const TNewInfoBoxItem& item : other.items_)
        AddLinkedLine(item.Text, item.Stamp, item.Control, item.Color);
}

// The three are emptied together, or old links would point at new messages.
void TInfoBox::Clear() {
    items_.clear();
    links_.clear();
    memo_->clear();
}

void TInfoBox::ClearAndClose() {
    Clear();
    if (host_ && host_->isVisible()) host_->close();
}

QWidget* TInfoBox::LinkedControl(int line) const {
    for (const auto& [at, control] : links_)
        if (at == line) return control;
    return nullptr;
}

void TInfoBox::FocusLine(int line) {
    if (QWidget* control = LinkedControl(line)) FocusControl(control);
}

void TInfoBox::FocusControl(QWidget* control) {
    if (!control) return;
    // Bring every tab page that holds the control to the front, outermost last.
    for (QWidget* w = control; w; w = w->parentWidget()) {
        // A tab widget keeps its pages in an inner stacked widget, so w is a page when its parent
        // is that stack.
        auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget());
        auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
        if (tabs) tabs->setCurrentWidget(w);
    }
    QWidget* window = control->window();
    // Tested after the tabs are switched, since a control on a back page is not visible to its
    // window. Radio buttons and check boxes are brought into view but not focused.
    const bool canFocus = control->focusPolicy() != Qt::NoFocus && control->isEnabled() &&
                          control->isVisibleTo(window) && !qobject_cast<QRadioButton*>(control) &&
                          !qobject_cast<QCheckBox*>(control) &&
                          (!window->isVisible() || window->isEnabled());
    if (canFocus) control->setFocus(Qt::OtherFocusReason);
}

void TInfoBox::FollowOwner() {
    if (!owner_ || !host_) return;
    const QRect frame = owner_->frameGeometry();
    // QRect::bottom() is top plus height minus one, so the added one gives the row
    // HostPlacementUnder uses.
    if (frame == lastOwnerFrame_ && host_->geometry().top() == frame.bottom() + 1) return;
    lastOwnerFrame_ = frame;
    host_->setGeometry(HostPlacementUnder(frame, host_->height()));
}

void TInfoBox::PlaceAndShow() {
    if (!host_) return;
    if (owner_) {
        lastOwnerFrame_ = owner_->frameGeometry();
        host_->setGeometry(HostPlacementUnder(lastOwnerFrame_, host_->height()));
    }
    host_->show();
    host_->raise();
}

void TInfoBox::OwnerMoved() {
    FollowOwner();
    const unsigned now = win::GetTickCount();
    // The host follows each move, but the cover test waits 300 ms: after a test at tick 1000, a
    // move at 1200 stops here and one at 1350 goes on.
    if (now - lastFrontTick_ < 300) return;
    lastFrontTick_ = now;
    // Asked for only while the owner itself is in view, so the host does not rise over a window
    // that covers both.
    if (host_ && host_->isVisible() && !IsWindowCovered(owner_) && IsWindowCovered(host_))
        emit BringToFrontRequested(host_);
}

bool TInfoBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == owner_) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowActivate:
        case QEvent::FocusIn:
            OwnerMoved();
            break;
        case QEvent::Hide:
            // Sent before the host is hidden, because that empties the box; a directly connected
            // receiver can still copy the messages.
            emit OwnerHidden(this, win::GetTickCount() - lastMessageTick_);
            if (host_) host_->hide();
            break;
        default:
            break;
        }
    } else if (watched == host_) {
        if (event->type() == QEvent::Hide) {
            Clear();
        } else if (event->type() == QEvent::Resize && owner_ && host_->isVisible() &&
                   owner_->width() != host_->width()) {
            // The host is as wide as the owner's frame, so the side borders come off: a host of
            // 816 and borders of 16 give an owner width of 800. Repeating this with the same width
            // changes nothing, which ends the exchange of resizes.
            owner_->resize(host_->width() - (owner_->frameGeometry().width() - owner_->width()),
                           owner_->height());
        }
    } else if (memo_ && watched == memo_->viewport() &&
               event->type() == QEvent::MouseButtonDblClick) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        FocusLine(memo_->cursorForPosition(mouse->position().toPoint()).blockNumber());
        // Stops the text edit from also selecting the word under the mouse.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

// Written from items_ and not from the memo, so line breaks inside a message stay as they were
// given.
void TInfoBox::SaveTo(const std::string& hostFile) const {
    std::string text;
    for (const TNewInfoBoxItem& item : items_)
        text += item.Stamp + item.Text + "\r\n";
    WriteHostFileAtomically(hostFile, text);
}

void TInfoBox::SaveWithDialog() {
    const QString chosen = QFileDialog::getSaveFileName(
        host_, QString(), ToQString(lastSaveFolder_), "Text files (*.txt);;All files (*)");
    if (chosen.isEmpty()) return;
    std::string file = chosen.toStdString();
    // Other endings are kept and extended: "report.log" becomes "report.log.txt", while "A.TXT"
    // stays.
    if (!chosen.endsWith(".txt", Qt::CaseInsensitive)) file += ".txt";
    lastSaveFolder_ = FromQString(QFileInfo(chosen).absolutePath());
    SaveTo(file);
}

// Without a selection the whole text is copied. A selection marks block ends and inner breaks with
// Unicode separators, which become plain newlines here for other programs.
void TInfoBox::CopyToClipboard() const {
    const QString selected = memo_->textCursor().selectedText();
    QString text = selected.isEmpty() ? memo_->toPlainText() : selected;
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    QApplication::clipboard()->setText(text);
}

void TInfoBox::Print() const {
    QPrinter printer;
    printer.setDocName(ToQString(ApplicationTitle));
    QPrintDialog dialog(&printer, host_);
    if (dialog.exec() == QDialog::Accepted) memo_->print(&printer);
}
