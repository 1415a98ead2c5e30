/*
 * Carries messages, error lists and questions from the program to the user, either into an info
 * box docked under a window or into a modal box. The four Show routines for one kind funnel into
 * ShowUserMessage, which finds or creates the window's box through FindInfoBox, adds the line,
 * makes room for the box and places it. Each entry ties together an owner window, the box and the
 * host window that carries it. When an owner hides, fresh messages are copied to another window's
 * box before its own is closed. The flags Muted, Quiet, ShowNotices and UseInfoBoxes are read at
 * each call, so a change takes effect with the next message.
 */
#include "MessagingManagerUnit.h"

#include "AnsiText.h"
#include "InfoToolsUnit.h"
#include "MessagePump.h"
#include "QtText.h"

#include <QApplication>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QRandomGenerator>
#include <QScreen>
#include <QTimer>

// --- Modal boxes -----------------------------------------------------------------

void TMessageBoxes::ShowMessage(QWidget* owner, std::string_view text, TMessageKind kind) {
    const QString title = ToQString(ApplicationTitle);
    const QString body = ToQString(text);
    switch (kind) {
    case TMessageKind::Warning:
        QMessageBox::warning(owner, title, body);
        break;
    case TMessageKind::Error:
        QMessageBox::critical(owner, title, body);
        break;
    default:
        QMessageBox::information(owner, title, body);
        break;
    }
}

int TMessageBoxes::Ask(QWidget* owner, std::string_view text, bool withCancel) {
    QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No;
    if (withCancel) buttons |= QMessageBox::Cancel;
    switch (QMessageBox::question(owner, ToQString(ApplicationTitle), ToQString(text), buttons)) {
    case QMessageBox::Yes:
        return kIdYes;
    case QMessageBox::No:
        return kIdNo;
    // Reached by Cancel and by any other result. A caller that did not ask for Cancel gets kIdNo,
    // so it need not handle a third answer.
    default:
        return withCancel ? kIdCancel : kIdNo;
    }
}

std::optional<std::string> TMessageBoxes::AskText(QWidget* owner, std::string_view prompt,
                                                  std::string_view defaultText) {
    bool ok = false;
    const QString text =
        QInputDialog::getText(owner, ToQString(ApplicationTitle), ToQString(prompt),
                              QLineEdit::Normal, ToQString(defaultText), &ok);
    // An empty text confirmed with OK is a real answer; only the flag tells it from a cancelled
    // prompt.
    if (!ok) return std::nullopt;
    return FromQString(text);
}

namespace {

std::unique_ptr<TMessageBoxes>& Boxes() {
    static std::unique_ptr<TMessageBoxes> boxes = std::make_unique<TMessageBoxes>();
    return boxes;
}

// The QPointer turns null when the window is destroyed, so a main window that is gone reads as
// none.
QPointer<QWidget>& MainWindowRef() {
    static QPointer<QWidget> window;
    return window;
}

struct TKindLook {
    std::string TInfoBoxLanguage::*Label;
    QColor Color;
};

TKindLook LookOf(TMessageKind kind) {
    switch (kind) {
    case TMessageKind::Notice:
        return {&TInfoBoxLanguage::NoticeLabel, QColor(128, 0, 128)};
    case TMessageKind::Warning:
        return {&TInfoBoxLanguage::WarningLabel, QColor(134, 140, 9)};
    case TMessageKind::Error:
        return {&TInfoBoxLanguage::ErrorLabel, QColor(170, 0, 0)};
    case TMessageKind::Information:
        break;
    }
    // Information ends here, as would a value outside the enumeration, so the caller gets a usable
    // label in any case.
    return {&TInfoBoxLanguage::InformationLabel, QColor(1, 58, 163)};
}

// Recognizes hosts by the object name that FindInfoBox gives them. Renaming them there without
// changing this test would let a host get an info box of its own.
bool IsHostName(const QWidget* window) {
    return window && window->objectName().contains(QLatin1String("tempform"), Qt::CaseInsensitive);
}

QRect ScreenOf(const QWidget* window) {
    QScreen* screen =
        window && window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

} // namespace

TMessageBoxes& MessageBoxes() {
    return *Boxes();
}

// Destroys the boxes used so far, so a reference kept from an earlier MessageBoxes call must not
// be used afterwards.
void SetMessageBoxes(std::unique_ptr<TMessageBoxes> boxes) {
    Boxes() = boxes ? std::move(boxes) : std::make_unique<TMessageBoxes>();
}

void SetApplicationMainWindow(QWidget* window) {
    MainWindowRef() = window;
}

QWidget* ApplicationMainWindow() {
    return MainWindowRef();
}

// --- The manager ---------------------------------------------------------------------

TMessagingManager::TMessagingManager() {
    frontTimer_ = new QTimer(this);
    frontTimer_->setInterval(1000);
    connect(frontTimer_, &QTimer::timeout, this, &TMessagingManager::ServeFrontQueue);
    frontTimer_->start();
}

TMessagingManager::~TMessagingManager() {
    for (TEntry& entry : entries_) {
        // The box goes before the host it was built on. The host pointer is already null when the
        // owner window, its Qt parent, was destroyed first.
        entry.Box.reset();
        if (entry.Host) {
            entry.Host->close();
            delete entry.Host.data();
        }
    }
}

void TMessagingManager::ShowNotice(QWidget* window, std::string_view text) {
    ShowUserMessage(window, text, TMessageKind::Notice);
}
void TMessagingManager::ShowWarning(QWidget* window, std::string_view text) {
    ShowUserMessage(window, text, TMessageKind::Warning);
}
void TMessagingManager::ShowError(QWidget* window, std::string_view text) {
    ShowUserMessage(window, text, TMessageKind::Error);
}
void TMessagingManager::ShowInfo(QWidget* window, std::string_view text) {
    ShowUserMessage(window, text, TMessageKind::Information);
}

// The result points into entries_, so it holds only until an entry is added or dropped. A null
// owner finds the entry made for messages without a window.
TMessagingManager::TEntry* TMessagingManager::EntryOf(const QWidget* owner) {
    // Entries whose host went with its owner are dropped.
    std::erase_if(entries_, [](const TEntry& e) { return !e.Host; });
    for (TEntry& entry : entries_)
        if (entry.Owner == owner) return &entry;
    return nullptr;
}

// Returns null for a host, and for a window without a box when create is false. The box itself
// lives on the heap, so its pointer survives growth of entries_, which MoveMessages relies on when
// it fetches two boxes in a row.
TInfoBox* TMessagingManager::FindInfoBox(QWidget* window, bool create) {
    if (IsHostName(window)) return nullptr;
    if (TEntry* entry = EntryOf(window)) return entry->Box.get();
    if (!create) return nullptr;
    auto* host = new QWidget(window, Qt::Window | Qt::FramelessWindowHint | Qt::Tool);
    // With two entries and the digits 4, 0 and 7 the name is TempForm2407. The fixed beginning is
    // what IsHostName looks for.
    QString name = QString("TempForm%1").arg(entries_.size());
    for (int i = 0; i < 3; ++i)
        name += QChar('0' + QRandomGenerator::global()->bounded(10));
    host->setObjectName(name);
    // Keeps the keyboard focus in the window the user is typing in when a message appears.
    host->setAttribute(Qt::WA_ShowWithoutActivating);
    if (window) {
        const QRect frame = window->frameGeometry();
        int minHeight = window->minimumHeight();
        // The cap keeps a tall owner from forcing a tall host: an owner minimum of 300 gives 100,
        // one of 60 stays 60, and 0 is raised to 100 further down.
        if (minHeight > 100) minHeight = 100;
        host->setMinimumSize(window->minimumWidth(), minHeight);
        host->setGeometry(HostPlacementUnder(frame, 150));
    } else {
        const QRect screen = ScreenOf(nullptr);
        host->setGeometry(QRect(screen.center().x() - 250, screen.center().y() - 75, 500, 150));
    }
    if (host->minimumHeight() == 0) host->setMinimumHeight(100);
    if (host->minimumWidth() == 0) host->setMinimumWidth(200);
    host->resize(host->width(), 150);
    host->show();
    auto box = std::make_unique<TInfoBox>(window, host, texts_);
    connect(box.get(), &TInfoBox::BringToFrontRequested, this, &TMessagingManager::QueueForFront);
    connect(box.get(), &TInfoBox::OwnerHidden, this, &TMessagingManager::OwnerHidden);
    // The entry owns the box but not the host. The host belongs to its parent window or, without
    // one, is deleted by the manager's destructor.
    entries_.push_back({host, std::move(box), window});
    return entries_.back().Box.get();
}

// Moves or shrinks the owner so that the host fits below it with 30 pixels to spare. The window
// must not be null.
void TMessagingManager::MakeRoomBelow(QWidget* window, QWidget* host) {
    const QRect screen = ScreenOf(window);
    const int hostHeight = host->frameGeometry().height();
    if (window->isMaximized()) {
        // Taken before showNormal, which brings back the old geometry. On a screen 1040 high, with
        // the frame at top 0 and a host of 150, the new height is 1040 - 150 - 0 - 30 = 860.
        const QRect frame = window->frameGeometry();
        window->showNormal();
        window->setGeometry(frame.left(), frame.top(), frame.width(),
                            screen.height() - hostHeight - frame.top() - 30);
    }
    const QRect frame = window->frameGeometry();
    // On a screen 1040 high that starts at 0, a frame from 200 to 950 with a host of 150 reaches
    // 1100, past 1010, so it moves up to 50. From top 100 it would land at -50, so it is resized
    // instead: 1040 - 100 - 150 - 30 = 760, less the title bar and borders, because resize takes
    // the inner height.
    if (frame.bottom() + hostHeight > screen.height() - 30) {
        if (frame.top() - hostHeight >= screen.top())
            window->move(frame.left(), frame.top() - hostHeight);
        else
            window->resize(window->width(), screen.height() - frame.top() - hostHeight - 30 -
                                                (frame.height() - window->height()));
    }
}

void TMessagingManager::ShowUserMessage(QWidget* window, std::string_view text, TMessageKind kind) {
    if (Muted || text.empty()) return;
    if (kind == TMessageKind::Notice && !ShowNotices) return;
    if (!UseInfoBoxes) {
        // A notice is not worth a modal box and is dropped here. Quiet holds back modal boxes
        // only; with info boxes on, messages are still written.
        if (!Quiet && kind != TMessageKind::Notice) MessageBoxes().ShowMessage(window, text, kind);
        return;
    }
    if (!window) window = QApplication::activeWindow();
    // A host's parent is its owner, so a message sent while a host is active lands in the box of
    // the window it is docked to.
    if (IsHostName(window)) window = window->parentWidget();
    TInfoBox* box = FindInfoBox(window, true);
    if (!box) return;
    const TKindLook look = LookOf(kind);
    box->AddMessage(text, texts_.*look.Label, look.Color);
    if (window && window->isVisible()) MakeRoomBelow(window, box->Host());
    // The line was already added to the hidden window's own box; from there it is copied to the
    // visible main window and the own box is closed. Without a visible main window the own box is
    // shown after all.
    if (!window || !window->isVisible()) {
        QWidget* main = ApplicationMainWindow();
        if (main && main != window && main->isVisible()) {
            MoveMessages(window, main);
            box->ClearAndClose();
            return;
        }
    }
    box->PlaceAndShow();
}

void TMessagingManager::ShowErrorList(QWidget* window, std::string_view text,
                                      const std::vector<TErrorListEntry>& entries) {
    if (Quiet) return;
    if (UseInfoBoxes) {
        ShowError(window, text);
        // ShowError wrote nothing while muted, so the entries must not be added to a box left from
        // an earlier message.
        if (Muted) return;
        if (!window) window = QApplication::activeWindow();
        TInfoBox* box = FindInfoBox(window, false);
        if (!box) return;
        for (const TErrorListEntry& entry : entries)
            if (!entry.Text.empty()) box->AddErrorListEntry(entry.Text, entry.Control);
        return;
    }
    // A modal box has no lines to click, so the entries become one bulleted text and their
    // controls are not used.
    std::string all(text);
    all += "\r\n\r\n";
    for (const TErrorListEntry& entry : entries)
        all += " * " + Trim(entry.Text) + "\r\n";
    ShowError(window, all);
}

int TMessagingManager::AskQuestion(QWidget* window, std::string_view text, bool withCancel,
                                   int quietAnswer) {
    if (Quiet || Muted) return quietAnswer;
    return MessageBoxes().Ask(window, text, withCancel);
}

std::string TMessagingManager::AskText(QWidget* window, std::string_view prompt,
                                       std::string_view defaultText) {
    if (Quiet || Muted) return {};
    return MessageBoxes().AskText(window, prompt, defaultText).value_or(std::string());
}

// Unlike AskText, this tells a cancelled prompt from an empty answer: both give an empty Text, but
// only the first sets Cancelled.
TAskTextResult TMessagingManager::AskTextEx(std::string_view prompt, std::string_view defaultText) {
    if (Quiet || Muted) return {std::string(defaultText), false};
    std::optional<std::string> answer =
        MessageBoxes().AskText(QApplication::activeWindow(), prompt, defaultText);
    if (!answer) return {std::string(), true};
    return {*answer, false};
}

// Copies the lines and leaves the source as it is; the callers here clear and close it afterwards.
// Nothing happens when the source has no messages or both windows share one box.
void TMessagingManager::MoveMessages(QWidget* from, QWidget* to) {
    if (!to || IsHostName(to)) return;
    TInfoBox* source = FindInfoBox(from, false);
    if (!source || source->IsEmpty()) return;
    TInfoBox* target = FindInfoBox(to, true);
    if (!target || target == source) return;
    target->CopyMessagesFrom(*source);
    target->PlaceAndShow();
}

void TMessagingManager::OwnerHidden(TInfoBox* box, unsigned millisecondsSinceMessage) {
    // A message older than 700 ms goes away with its window; a younger one, such as an error shown
    // just before a dialog closes, is carried to another window.
    if (box->IsEmpty() || millisecondsSinceMessage > 700) {
        box->ClearAndClose();
        return;
    }
    QWidget* owner = box->Owner();
    QWidget* target = ApplicationMainWindow();
    if (!target || target == owner || !target->isVisible() || !target->isEnabled()) {
        // Without a usable main window the first visible, enabled top-level window is taken. Menus
        // and hosts are passed over, and if none is left the messages are dropped.
        target = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != owner && w->isVisible() && w->isEnabled() && !IsHostName(w) &&
                !qobject_cast<QMenu*>(w)) {
                target = w;
                break;
            }
    }
    if (target) MoveMessages(owner, target);
    box->ClearAndClose();
}

void TMessagingManager::FollowForms() {
    EntryOf(nullptr); // drops entries whose windows are gone
    for (TEntry& entry : entries_) {
        // A box without an owner has no window to follow and keeps its place.
        if (!entry.Owner) continue;
        if (entry.Owner->isVisible()) {
            if (!entry.Host->isVisible()) continue;
            entry.Box->FollowOwner();
            // The owner is in view but another window covers its host. The host is raised last so
            // that it ends up above the owner.
            if (!IsWindowCovered(entry.Owner) && IsWindowCovered(entry.Host)) {
                entry.Owner->raise();
                entry.Host->raise();
            }
        } else {
            entry.Box->ClearAndClose();
        }
    }
}

// The entries stay in the list, so a later message to the same window reuses its box.
void TMessagingManager::HideAll(bool close) {
    for (TEntry& entry : entries_) {
        if (entry.Box) entry.Box->Clear();
        if (close && entry.Host) entry.Host->close();
    }
}

void TMessagingManager::SetLanguage(const TInfoBoxLanguage& texts) {
    texts_ = texts;
    for (TEntry& entry : entries_)
        if (entry.Box) entry.Box->SetLanguage(texts);
}

// A host waits here for the next timer tick, at most about a second, and is listed once however
// often its box asks.
void TMessagingManager::QueueForFront(QWidget* host) {
    for (const QPointer<QWidget>& queued : frontQueue_)
        if (queued == host) return;
    frontQueue_.emplace_back(host);
}

void TMessagingManager::ServeFrontQueue() {
    int visible = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) ++visible;
    // Hosts are top-level windows and count too, so one window with its host makes two and needs
    // no raising. The queue is emptied either way; requests are not kept for a later tick.
    if (visible > 2)
        for (const QPointer<QWidget>& host : frontQueue_)
            if (host && host->isVisible()) host->raise();
    frontQueue_.clear();
}
