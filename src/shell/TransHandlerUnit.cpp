/*
 * Puts the user interface into another language, from an INI-style language file or the English
 * text compiled into the program. A value comes in through TTranslator::ReadValue, which cleans
 * it, and ends up either in a widget, by way of the getter and setter kControlKinds holds for its
 * class, or in a numbered slot of a TTranslation table. Load a language first and call
 * RegisterAllSlots once, then TranslateForm with no form: it walks the top-level windows and fills
 * the slots. TranslatedForms remembers the windows already done, and loading a language empties it
 * so that they are done again.
 */
#include "TransHandlerUnit.h"

#include "AnsiText.h"
#include "InfoToolsUnit.h"
#include "QtText.h"
#include "StringToolsUnit.h"
#include "UserMessageHook.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeView>
#include <QTreeWidget>

#include <cassert>
#include <cstdio>

TTranslation Translation;

// The English language file, compiled in (BuiltInEnglish.cpp is generated).
extern "C" const unsigned char kBuiltInEnglish[];
extern "C" const unsigned long kBuiltInEnglishSize;

namespace {

// The lookups return references, so a failed one needs a string that outlives the call.
const std::string kEmpty;

} // namespace

// --- The string table ------------------------------------------------------

int TSlotSection::SlotOf(int key) const {
    // Sections with text keys have no numeric range; they are searched by the string_view overload
    // of TTranslation's call operator.
    if (Keys) return -1;
    const int i = key - FirstKey;
    if (i < 0 || i >= Count) return -1;
    // With FirstSlot 10, FirstKey 1 and Count 3, key 1 gives slot 10, or slot 12 when Reversed.
    // SlotKey and RegisterAllSlots mirror the index the same way, and the three must stay in step.
    return Reversed ? FirstSlot + Count - 1 - i : FirstSlot + i;
}

std::string TSlotSection::KeyText(int i) const {
    if (Keys) return std::string(Keys[i]);
    return std::to_string(FirstKey + i);
}

// The sections SlotKey searches. The size is fixed, so removing an entry without lowering the 40
// leaves a null pointer at the end, which the loops over this array would dereference. The same
// holds for kSlotRegistrationOrder.
const std::array<const TSlotSection*, 40> kSlotSections = {
    &lng::Misc0,
    &lng::Age,
    &lng::Size,
    &lng::RegistryData,
    &lng::Selection,
    &lng::RegistryChanges,
    &lng::PreferenceSaving,
    &lng::BackupFeedback,
    &lng::StartmenuFixer,
    &lng::TaskStartupTypes,
    &lng::HistoryCleanerForm,
    &lng::PreferenceSavingToolTips,
    &lng::MainTools,
    &lng::MainToolInfo,
    &lng::InsufficientInput,
    &lng::ErrorMessages,
    &lng::Confirmations,
    &lng::InformationMessages,
    &lng::Tips,
    &lng::Speed,
    &lng::AdvancedMessages,
    &lng::StartMenuFixerMisc,
    &lng::AutoToolForm2Misc,
    &lng::BackupTypes,
    &lng::Misc,
    &lng::Attributes,
    &lng::Columns,
    &lng::ProblemSeverity,
    &lng::RegistryCleanerMisc,
    &lng::SaveListAs,
    &lng::Tools1,
    &lng::SelectionCount,
    &lng::MessageWindows,
    &lng::ScanReport,
    &lng::CustomFixing,
    &lng::DiskDefragmenter,
    &lng::Priority,
    &lng::TickedOptions,
    &lng::Languages,
    &lng::RegCleanerResults,
};

// The same sections in the order RegisterAllSlots takes them. A section absent here gets no
// registered slots, so FillStringTable never writes its texts. The order decides which slots are
// dropped once kMaxRegisteredSlots is reached.
const std::array<const TSlotSection*, 40> kSlotRegistrationOrder = {
    &lng::PreferenceSavingToolTips,
    &lng::Age,
    &lng::Size,
    &lng::PreferenceSaving,
    &lng::AutoToolForm2Misc,
    &lng::MainTools,
    &lng::MainToolInfo,
    &lng::ScanReport,
    &lng::ProblemSeverity,
    &lng::Tips,
    &lng::AdvancedMessages,
    &lng::StartMenuFixerMisc,
    &lng::RegCleanerResults,
    &lng::DiskDefragmenter,
    &lng::Speed,
    &lng::RegistryCleanerMisc,
    &lng::SaveListAs,
    &lng::Tools1,
    &lng::Priority,
    &lng::CustomFixing,
    &lng::TickedOptions,
    &lng::Languages,
    &lng::SelectionCount,
    &lng::MessageWindows,
    &lng::Misc0,
    &lng::RegistryData,
    &lng::StartmenuFixer,
    &lng::BackupFeedback,
    &lng::RegistryChanges,
    &lng::TaskStartupTypes,
    &lng::HistoryCleanerForm,
    &lng::Selection,
    &lng::InformationMessages,
    &lng::Misc,
    &lng::Attributes,
    &lng::Columns,
    &lng::BackupTypes,
    &lng::ErrorMessages,
    &lng::InsufficientInput,
    &lng::Confirmations,
};

// The reverse of SlotOf: finds the section whose slot range holds the slot and returns its
// language file key, or an empty string when no section covers it.
std::string SlotKey(int slot) {
    for (const TSlotSection* s : kSlotSections)
        if (slot >= s->FirstSlot && slot < s->FirstSlot + s->Count) {
            const int i = slot - s->FirstSlot;
            return s->SlotKey(s->Reversed ? s->Count - 1 - i : i);
        }
    return {};
}

const std::string& TTranslation::operator()(const TSlotSection& section, int key) const {
    const int slot = section.SlotOf(key);
    assert(slot >= 0 && "no such key in the string table");
    // With asserts compiled out, an unknown key yields the empty string instead of reading before
    // the table.
    return slot < 0 ? kEmpty : slots_[slot];
}

const std::string& TTranslation::operator()(const TSlotSection& section,
                                            std::string_view key) const {
    // The Keys test in the loop condition ends the search at once for a section with numeric keys,
    // which then counts as a failed lookup.
    for (int i = 0; section.Keys && i < section.Count; ++i)
        if (section.Keys[i] == key) return slots_[section.FirstSlot + i];
    assert(false && "no such key in the string table");
    return kEmpty;
}

const std::string& TTranslation::BySlot(int slot) const {
    return slot >= 0 && slot < kTranslationSlots ? slots_[slot] : kEmpty;
}

void TTranslation::Set(int slot, std::string text) {
    // A slot outside the table is ignored silently, just as BySlot answers it with an empty
    // string.
    if (slot >= 0 && slot < kTranslationSlots) slots_[slot] = std::move(text);
}

void TTranslation::Clear() {
    for (std::string& s : slots_)
        s.clear();
}

// A view of the compiled-in bytes, not a copy. It stays valid for the whole run, and its length
// comes from the size constant, so no terminating zero is needed.
std::string_view BuiltInEnglishText() {
    return {reinterpret_cast<const char*>(kBuiltInEnglish), kBuiltInEnglishSize};
}

// Sets bit n - 1 for each placeholder {n} with n from 1 to 8: "{1} of {3}" gives binary 101, that
// is 5. Order and repetition leave no trace, so a translation may move or repeat a placeholder and
// still match the English mask.
unsigned PlaceholderMask(std::string_view text) {
    unsigned mask = 0;
    for (std::size_t i = 0; i + 2 < text.size(); ++i)
        if (text[i] == '{' && text[i + 1] >= '1' && text[i + 1] <= '8' && text[i + 2] == '}')
            mask |= 1u << (text[i + 1] - '1');
    return mask;
}

// --- Values ------------------------------------------------------------------

namespace {

// Replaces every occurrence of `what` (ASCII case folded) by `with`.
std::string ReplaceFolded(std::string text, std::string_view what, std::string_view with) {
    // Expects a non-empty search text, as both callers pass; an empty one would match at every
    // position and the loop would not end.
    std::size_t from = 0;
    const std::string upper = UpperCase(what);
    while (from + what.size() <= text.size()) {
        std::size_t at = std::string::npos;
        for (std::size_t i = from; i + what.size() <= text.size(); ++i)
            if (SameText(std::string_view(text).substr(i, what.size()), upper)) {
                at = i;
                break;
            }
        if (at == std::string::npos) break;
        text.replace(at, what.size(), with);
        // Continues behind the inserted text, so a replacement that contains the searched text is
        // not replaced again.
        from = at + with.size();
    }
    return text;
}

} // namespace

// Turns a raw file value into display text: "Open<br>file // note" becomes "Open", a line break
// and "file".
std::string CleanLanguageValue(std::string_view text) {
    std::string value = Trim(text);
    // Everything from the first "//" on is a remark, so a value can't contain "//" itself. The cut
    // comes before {APPNAME} is filled in, which keeps the title out of its reach.
    if (const std::size_t c = value.find("//"); c != std::string::npos)
        value = Trim(std::string_view(value).substr(0, c));
    // Done after the trimming, so a line break written at the start or end of a value survives.
    value = ReplaceFolded(std::move(value), "<br>", "\r\n");
    return ReplaceFolded(std::move(value), "{APPNAME}", ApplicationTitle);
}

// Builds the name part of a control's key. The language file stores these results, so any change
// to the arithmetic orphans its entries. "AB" starts at its length 2, becomes (2 + 65) ^ 3 = 64,
// then (64 + 66) ^ 6 = 132, which is "0084" with four digits. Letter case counts.
std::string ComponentNameHash(std::string_view name, int digits) {
    std::uint32_t h = static_cast<std::uint32_t>(name.size());
    for (std::size_t i = 0; i < name.size(); ++i)
        h = (h + static_cast<unsigned char>(name[i])) ^ static_cast<std::uint32_t>((i + 1) * 3);
    char hex[16];
    std::snprintf(hex, sizeof hex, "%0*X", digits, static_cast<unsigned>(h));
    // The format only sets a minimum width. A longer number keeps its leading digits: 12345 hex
    // cut to four digits is "1234".
    return std::string(hex).substr(0, static_cast<std::size_t>(digits));
}

// Splits at kLangListSeparator and stops after kMaxLangListItems items. Empty items are dropped,
// which absorbs the outer separators JoinLanguageList writes, but also means that a blank entry
// doesn't hold its place: the items behind it move up.
std::vector<std::string> SplitLanguageList(std::string_view value, bool trimItems) {
    std::vector<std::string> items;
    std::size_t from = 0;
    while (from <= value.size() && static_cast<int>(items.size()) < kMaxLangListItems) {
        std::size_t at = value.find(kLangListSeparator, from);
        if (at == std::string_view::npos) at = value.size();
        std::string item(value.substr(from, at - from));
        if (trimItems) item = Trim(item);
        if (!item.empty()) items.push_back(std::move(item));
        // When the last item ends at the end of the value, this step goes past it and ends the
        // loop.
        from = at + kLangListSeparator.size();
    }
    return items;
}

// Puts a separator before, between and after the items; an empty list gives one lone separator.
// TranslateComponent compares this form with the file's value, so the outer separators matter
// there.
std::string JoinLanguageList(const std::vector<std::string>& items) {
    std::string joined(kLangListSeparator);
    for (const std::string& item : items) {
        joined += item;
        joined += kLangListSeparator;
    }
    return joined;
}

// --- Controls ------------------------------------------------------------------

namespace {

using TTextGetter = std::string (*)(QObject*);
using TTextSetter = void (*)(QObject*, const std::string&);

// The cast is unchecked. These helpers may only get an object that KindOf matched to the row
// naming them, since that proves the class.
template <class W, auto Get> std::string TextOf(QObject* o) {
    return FromQString((static_cast<W*>(o)->*Get)());
}
template <class W, auto Set> void SetTextOf(QObject* o, const std::string& v) {
    (static_cast<W*>(o)->*Set)(ToQString(v));
}
// Menu captions are compared without their "&".
template <class W, auto Get> std::string CaptionOf(QObject* o) {
    return RemoveAmpersands(TextOf<W, Get>(o));
}
std::string StatusText(QObject* o) {
    return FromQString(static_cast<QStatusBar*>(o)->currentMessage());
}
void SetStatusText(QObject* o, const std::string& v) {
    // Shown without a timeout, so the message stays until another one replaces or clears it.
    static_cast<QStatusBar*>(o)->showMessage(ToQString(v));
}

// The joined texts of a control's items (tabs, pages, combo-box items).
template <class W, auto ItemText> std::string JoinedTextOf(QObject* o) {
    auto* w = static_cast<W*>(o);
    std::vector<std::string> items;
    for (int i = 0; i < w->count(); ++i)
        items.push_back(FromQString((w->*ItemText)(i)));
    return JoinLanguageList(items);
}

void SetTabsText(QObject* o, const std::string& v) {
    auto* bar = static_cast<QTabBar*>(o);
    const std::vector<std::string> items = SplitLanguageList(v, true);
    // A bare tab bar owns no pages, so its tabs can follow the list: surplus ones go from the end,
    // missing ones are added below.
    while (bar->count() > static_cast<int>(items.size()))
        bar->removeTab(bar->count() - 1);
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (static_cast<int>(i) < bar->count())
            bar->setTabText(static_cast<int>(i), ToQString(items[i]));
        else
            bar->addTab(ToQString(items[i]));
    }
}

void SetPagesText(QObject* o, const std::string& v) {
    auto* pages = static_cast<QTabWidget*>(o);
    const std::vector<std::string> items = SplitLanguageList(v, true);
    // Only captions change here. The tabs of a QTabWidget carry page widgets, so surplus texts are
    // ignored and surplus pages keep their captions.
    for (int i = 0; i < pages->count() && i < static_cast<int>(items.size()); ++i)
        pages->setTabText(i, ToQString(items[static_cast<std::size_t>(i)]));
}

std::string ColumnsText(QObject* o) {
    // A view that implements TColumnCaptions manages its own captions and takes precedence over
    // the model's header, here and in SetColumnsText.
    if (auto* target = dynamic_cast<TColumnCaptions*>(o))
        return JoinLanguageList(target->ColumnCaptions());
    auto* view = static_cast<QTreeView*>(o);
    std::vector<std::string> items;
    if (QAbstractItemModel* model = view->model())
        for (int c = 0; c < model->columnCount(); ++c)
            items.push_back(FromQString(model->headerData(c, Qt::Horizontal).toString()));
    return JoinLanguageList(items);
}
void SetColumnsText(QObject* o, const std::string& v) {
    const std::vector<std::string> items = SplitLanguageList(v, true);
    if (auto* target = dynamic_cast<TColumnCaptions*>(o)) {
        target->SetColumnCaptions(items);
        return;
    }
    QStringList captions;
    for (const std::string& item : items)
        captions << ToQString(item);
    // QTreeWidget has an internal model that is no QStandardItemModel, so it needs its own branch.
    // In both branches the column count follows the list, and a shorter list removes columns.
    if (auto* tree = qobject_cast<QTreeWidget*>(o)) {
        tree->setColumnCount(static_cast<int>(captions.size()));
        tree->setHeaderLabels(captions);
    } else if (auto* model =
                   qobject_cast<QStandardItemModel*>(static_cast<QTreeView*>(o)->model())) {
        model->setColumnCount(static_cast<int>(captions.size()));
        model->setHorizontalHeaderLabels(captions);
    } else {
        // With another kind of model, or none, there is no general way to set captions, so the
        // header stays as it is.
        return;
    }
    static_cast<QTreeView*>(o)->header()->setSectionResizeMode(QHeaderView::Interactive);
}

void SetComboText(QObject* o, const std::string& v) {
    auto* combo = static_cast<QComboBox*>(o);
    const int current = combo->currentIndex();
    // Clearing also drops the icons and user data of the old items and resets the current index,
    // which is why the index was saved first.
    combo->clear();
    for (const std::string& item : SplitLanguageList(v, true))
        combo->addItem(ToQString(item));
    // The choice is restored by position, not by text, since the texts have just changed language.
    // An index beyond a shorter list is not restored.
    if (current >= 0 && current < combo->count()) combo->setCurrentIndex(current);
}

std::string CheckListText(QObject* o) {
    auto* list = static_cast<QListWidget*>(o);
    std::vector<std::string> items;
    for (int i = 0; i < list->count(); ++i)
        items.push_back(FromQString(list->item(i)->text()));
    return JoinLanguageList(items);
}
// Items keep their check states; a check list's texts are not trimmed.
void SetCheckListText(QObject* o, const std::string& v) {
    auto* list = static_cast<QListWidget*>(o);
    const std::vector<std::string> items = SplitLanguageList(v, false);
    while (list->count() > static_cast<int>(items.size()))
        delete list->takeItem(list->count() - 1);
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (static_cast<int>(i) < list->count()) {
            list->item(static_cast<int>(i))->setText(ToQString(items[i]));
        } else {
            // Passing the list as parent appends the item. New items start unticked, as there is
            // no earlier state to keep.
            auto* item = new QListWidgetItem(ToQString(items[i]), list);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        }
    }
}

// The type codes of the language file by widget class. A control of several
// listed classes takes the code of the last row it belongs to.
struct TControlKind {
    // The first character of a control's key in the language file, as in "1_" followed by the name
    // hash.
    char Code;
    const char* QtClass;
    TTextGetter Get;
    TTextSetter Set;
};

constexpr TTextGetter kButtonGet = TextOf<QAbstractButton, &QAbstractButton::text>;
constexpr TTextSetter kButtonSet = SetTextOf<QAbstractButton, &QAbstractButton::setText>;

// The order matters only where a class matches several rows, because KindOf keeps the last match.
// Derived classes match too: a QTreeWidget is handled by the QTreeView row.
const TControlKind kControlKinds[] = {
    {'1', "QPushButton", kButtonGet, kButtonSet},
    {'2', "QLabel", TextOf<QLabel, &QLabel::text>, SetTextOf<QLabel, &QLabel::setText>},
    {'3', "QCheckBox", kButtonGet, kButtonSet},
    {'4', "QRadioButton", kButtonGet, kButtonSet},
    {'5', "QGroupBox", TextOf<QGroupBox, &QGroupBox::title>,
     SetTextOf<QGroupBox, &QGroupBox::setTitle>},
    {'6', "QAction", CaptionOf<QAction, &QAction::text>, SetTextOf<QAction, &QAction::setText>},
    {'6', "QMenu", CaptionOf<QMenu, &QMenu::title>, SetTextOf<QMenu, &QMenu::setTitle>},
    {'7', "QToolButton", kButtonGet, kButtonSet},
    {'A', "QStatusBar", StatusText, SetStatusText},
    {'B', "QTabBar", JoinedTextOf<QTabBar, &QTabBar::tabText>, SetTabsText},
    {'C', "QTreeView", ColumnsText, SetColumnsText},
    {'E', "QComboBox", JoinedTextOf<QComboBox, &QComboBox::itemText>, SetComboText},
    {'F', "QTabWidget", JoinedTextOf<QTabWidget, &QTabWidget::tabText>, SetPagesText},
    {'G', "QListWidget", CheckListText, SetCheckListText},
};

const TControlKind* KindOf(const QObject* component) {
    const TControlKind* found = nullptr;
    for (const TControlKind& kind : kControlKinds)
        if (component->inherits(kind.QtClass)) found = &kind;
    return found;
}

std::string NameOf(const QObject* o) {
    return FromQString(o->objectName());
}

// Qt's own inner widgets (viewports, scroll bars, a tab widget's bar) and
// unnamed objects are no controls of a window layout.
bool IsLayoutControl(const QObject* o) {
    const QString name = o->objectName();
    // The prefix test also keeps the inner bar of a QTabWidget from being translated a second time
    // as a QTabBar.
    return !name.isEmpty() && !name.startsWith(QLatin1String("qt_"));
}

// True for a menu that hangs neither in a menu bar nor in another menu, such as a context menu;
// one without a parent counts too. Null and objects that are no menus give false, which
// TranslateComponent relies on when it passes a menu's parent.
bool IsPopupMenu(const QObject* o) {
    auto* menu = qobject_cast<const QMenu*>(o);
    if (!menu) return false;
    QWidget* parent = menu->parentWidget();
    return !qobject_cast<QMenu*>(parent) && !qobject_cast<QMenuBar*>(parent);
}

QList<QAction*> ItemsOf(QObject* menu) {
    if (auto* m = qobject_cast<QMenu*>(menu)) return m->actions();
    return {};
}

// Accepts 1 to 999 bytes; a longer value is treated as if it were missing.
bool Usable(const std::string& value) {
    return !value.empty() && value.size() < 1000;
}

} // namespace

char ComponentTypeCode(const QObject* component) {
    const TControlKind* kind = component ? KindOf(component) : nullptr;
    return kind ? kind->Code : 0;
}

// Lists the section and key pairs under which a window's texts are looked up: its caption as key 0
// of the lower-cased window name, key 0 of each named menu, and the type code with name hash for
// other known controls.
std::vector<TLanguageKey> LanguageKeysOf(QWidget* window) {
    const std::string section = LowerCase(Trim(NameOf(window)));
    std::vector<TLanguageKey> keys{{section, "0"}};
    for (QObject* child : window->findChildren<QObject*>()) {
        if (!IsLayoutControl(child)) continue;
        // Menu entries take their texts from the numbered keys of their menu.
        if (qobject_cast<QAction*>(child)) continue;
        if (qobject_cast<QMenu*>(child)) {
            keys.push_back({section + "." + NameOf(child), "0"});
        } else if (const TControlKind* kind = KindOf(child)) {
            keys.push_back(
                {section, std::string(1, kind->Code) + "_" + ComponentNameHash(NameOf(child))});
        }
    }
    return keys;
}

// --- The translator --------------------------------------------------------------

TTranslator::TTranslator(TTranslation& table) : table_(table) {}

TTranslator::~TTranslator() = default;

bool TTranslator::LoadLanguageFile(std::string_view file, std::string_view expectedVersion) {
    if (!SafeFileExists(file)) return false;
    // Comes before the first read, as another program may still have the file open.
    WaitForFileAccess(file, 5000);
    const std::string version = CleanLanguageValue(ReadIniValue(file, "Header", "LangVersion"));
    // The version is checked before any member changes, so a refused file leaves the current
    // language in force. The comparison is exact apart from outer blanks.
    if (version != Trim(expectedVersion)) return false;
    FileName = std::string(file);
    Reader.OpenFile(file);
    // Makes the next TranslateForm visit the windows again. The string table keeps its old texts
    // until FillStringTable runs.
    TranslatedForms.clear();
    builtIn_ = false;
    return true;
}

void TTranslator::LoadBuiltInEnglish() {
    builtInIni_ = std::make_unique<TBigIniFile>();
    // The text has to be in place before builtIn_ is set, because from then on ReadValue reads
    // this object without a check.
    builtInIni_->SetText(BuiltInEnglishText());
    FileName.clear();
    TranslatedForms.clear();
    builtIn_ = true;
}

// The one way to the values of the current language, so they all arrive cleaned. Before any
// language is loaded the answer is empty.
std::string TTranslator::ReadValue(std::string_view section, std::string_view key) {
    if (builtIn_) return CleanLanguageValue(builtInIni_->ReadString(section, key, ""));
    if (FileName.empty()) return {};
    return CleanLanguageValue(Reader.ReadString(FileName, section, key));
}

std::string TTranslator::LookupString(std::string_view key) {
    // Splits at the last dot because section names may contain dots: "mainform.filemenu.0" is key
    // "0" of section "mainform.filemenu". Without a dot both parts stay empty and the error is
    // reported.
    const std::size_t dot = key.rfind('.');
    const std::string_view section = dot == std::string_view::npos ? "" : key.substr(0, dot);
    const std::string_view name = dot == std::string_view::npos ? "" : key.substr(dot + 1);
    if (section.empty() || name.empty()) {
        ShowUserMessage("Translator : Internal error 01 - Language file (\"" + FileName +
                        "\") is corrupted");
        return {};
    }
    return ReadValue(section, name);
}

void TTranslator::RegisterString(int slot, std::string_view key) {
    if (slots_.size() >= kMaxRegisteredSlots) {
        ShowUserMessage("Translator : Internal error 02 - Data overflow!");
        // The slot is dropped, so FillStringTable will not fill it.
        return;
    }
    slots_.push_back({slot, std::string(key)});
}

// Adds to the slots already registered without looking for duplicates, so a second call would
// enter every slot again.
void TTranslator::RegisterAllSlots() {
    for (const TSlotSection* section : kSlotRegistrationOrder)
        for (int i = 0; i < section->Count; ++i) {
            // Keys are taken in file order while the slots of a Reversed section run backwards:
            // with Count 3, key index 0 fills the third slot.
            const int at = section->Reversed ? section->Count - 1 - i : i;
            RegisterString(section->FirstSlot + at, section->SlotKey(i));
        }
}

std::string TTranslator::ComponentKey(const QObject* component) const {
    const char code = ComponentTypeCode(component);
    if (!code) return {};
    return std::string(1, code) + "_" + ComponentNameHash(NameOf(component));
}

bool TTranslator::IsTranslated(std::string_view formName) const {
    for (const std::string& name : TranslatedForms)
        if (name == formName) return true;
    return false;
}

// Picks the window's own section for a menu or action when its key 0 has a text, otherwise the
// section with an empty window part. ".filemenu" can thus serve several windows.
std::string TTranslator::MenuSectionFor(const std::string& section, const std::string& itemName) {
    const std::string own = section + "." + itemName;
    if (!ReadValue(own, "0").empty()) return own;
    return "." + itemName;
}

void TTranslator::TranslateMenuItems(QObject* menu, const std::string& menuSection, int firstNumber,
                                     bool skipTagged) {
    int number = firstNumber;
    for (QAction* item : ItemsOf(menu)) {
        // Separators use up no number: Open, a separator and Exit numbered from 1 read keys 1 and
        // 2.
        if (item->isSeparator()) continue;
        // An item skipped by its tag keeps its text and uses up no number either.
        if (skipTagged && item->property("Tag").toInt() == -999) continue;
        // The number advances even when the text is missing, so one gap in the file doesn't shift
        // the entries behind it.
        const std::string value = ReadValue(menuSection, std::to_string(number++));
        if (!value.empty()) item->setText(ToQString(value));
    }
}

void TTranslator::TranslateComponent(QObject* component, const std::string& section) {
    // A QMenu counts as a window to Qt, so it is excluded here and handled by the menu branch
    // below.
    if (auto* window = qobject_cast<QWidget*>(component);
        window && window->isWindow() && !qobject_cast<QMenu*>(window)) {
        const std::string caption = ReadValue(section, "0");
        if (!caption.empty()) window->setWindowTitle(ToQString(caption));
        return;
    }
    if (auto* menu = qobject_cast<QMenu*>(component)) {
        if (IsPopupMenu(menu)) {
            const std::string menuSection = section + "." + NameOf(menu);
            // A popup menu shows no caption, so its entries are numbered from 0. Key 0 also tells
            // whether the section exists: without it no entry is touched.
            if (!menu->actions().isEmpty() && !ReadValue(menuSection, "0").empty())
                TranslateMenuItems(menu, menuSection, 0, false);
            return;
        }
        const std::string menuSection = MenuSectionFor(section, NameOf(menu));
        // A menu directly inside a popup menu follows the same numbering from 0, though its
        // section may be the shared one.
        if (IsPopupMenu(menu->parentWidget())) {
            if (!ReadValue(menuSection, "0").empty())
                TranslateMenuItems(menu, menuSection, 0, false);
            return;
        }
        const std::string caption = ReadValue(menuSection, "0");
        if (!caption.empty()) menu->setTitle(ToQString(caption));
        // In other menus key 0 is the title, so the entries start at 1, and key 1 decides whether
        // they are translated at all.
        if (!menu->actions().isEmpty() && !ReadValue(menuSection, "1").empty())
            TranslateMenuItems(menu, menuSection, 1, true);
        return;
    }
    if (auto* action = qobject_cast<QAction*>(component)) {
        const std::string caption = ReadValue(MenuSectionFor(section, NameOf(action)), "0");
        if (!caption.empty()) action->setText(ToQString(caption));
        return;
    }
    const TControlKind* kind = KindOf(component);
    if (!kind) return;
    std::string key = ComponentKey(component);
    std::string value = ReadValue(section, key);
    // A control whose kind changed still finds the text of its old kind.
    for (char code = '1'; !Usable(value) && code <= '9'; ++code) {
        // Only the type code changes, the name hash stays: a text stored as "1_" plus hash is
        // still found after a push button became a tool button with code 7. Codes beyond 9 are not
        // tried.
        key[0] = code;
        value = ReadValue(section, key);
    }
    // Setting an unchanged text is avoided because some setters do more than that: the combo box
    // one rebuilds its items.
    if (Usable(value) && value != kind->Get(component)) kind->Set(component, value);
}

// Rewrites every registered slot from the current language. With no language loaded, each lookup
// is empty and the slots get English.
void TTranslator::FillStringTable() {
    const bool english = builtIn_;
    TBigIniFile reference;
    reference.SetText(BuiltInEnglishText());
    for (const TSlotEntry& entry : slots_) {
        std::string text = LookupString(entry.Key);
        // A missing text, or one whose placeholders are not those the callers
        // fill, takes the English text instead.
        if (!english) {
            const std::size_t dot = entry.Key.rfind('.');
            const std::string fallback = CleanLanguageValue(
                reference.ReadString(entry.Key.substr(0, dot), entry.Key.substr(dot + 1), ""));
            // If English has "{1} of {2}" (mask 3) and the translation only "{1}" (mask 1), the
            // English text is used.
            if (text.empty() || PlaceholderMask(text) != PlaceholderMask(fallback)) text = fallback;
        }
        table_.Set(entry.Slot, std::move(text));
    }
}

// With a form, translates just that window and leaves the string table alone. Without one, takes
// the top-level windows and then the table. Windows are remembered by lower-cased name, so a
// second window of the same name is skipped unless force is set.
void TTranslator::TranslateForm(QWidget* form, bool force) {
    auto translateOne = [&](QWidget* window) {
        const std::string section = LowerCase(Trim(NameOf(window)));
        if (section.empty()) return;
        if (!force && IsTranslated(section)) return;
        // The second test keeps a forced run from entering a name twice.
        if (!IsTranslated(section)) TranslatedForms.push_back(section);
        TranslateComponent(window, section);
        for (QObject* child : window->findChildren<QObject*>())
            if (IsLayoutControl(child)) TranslateComponent(child, section);
    };
    if (form) {
        translateOne(form);
    } else {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (!qobject_cast<QMenu*>(window)) translateOne(window);
        FillStringTable();
    }
    // Lets the new texts be painted at once. Pending events run inside this call, so handlers may
    // execute before TranslateForm returns.
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}
