/*
 * Follows a translation from the language file to the screen. Object names and types become keys,
 * raw values are cleaned, and TTranslator puts the texts into a TTranslation table and onto the
 * widgets of a window. The order is to load a file, register the slots if table texts are wanted,
 * then call TranslateForm. The last tests hold the shipped English file against the slot table,
 * the placeholders that callers fill and the keys that windows ask for.
 */
#include "TransHandlerUnit.h"

#include "CoreUnit.h"
#include "GeneralUseRoutines.h"
#include "QtText.h"
#include "ScratchDrive.h"
#include "ShellTestSupport.h"
#include "TestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>

namespace {

using qstest::ReadFileBytes;

// Held as a std::string so that the tests can build list values with plus signs.
const std::string kSep(kLangListSeparator);

// The smallest header a language file needs here. It ends with a line break, so a test can append
// its sections directly.
std::string Header(std::string_view version = "3.0") {
    return "[Header]\r\nLanguage=Test\r\nLangVersion=" + std::string(version) +
           "\r\nProgVersion=1.7\r\nProgDef=kw38/QSPro/QS\r\n";
}

TEST(TransHandlerUnit, NameHashAndTypeCodes) {
    // A hash is three upper-case hex digits, padded with zeros: "a" has the character code 61 in
    // hex and gives "061", and an empty name gives "000".
    const std::pair<const char*, const char*> hashes[] = {
        {"ab", "0C4"}, {"", "000"}, {"a", "061"}, {"StartBtn", "354"}, {"CheckListBox1", "4DC"}};
    for (const auto& [name, hash] : hashes) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ComponentNameHash(name), hash);
    }
    QWidget window;
    // The code is the first part of a widget's key in the file, as in "1_" plus the hash for a
    // push button. A plain QWidget has no text of its own and gets the number 0, not the character
    // '0'. The window owns all these objects.
    const std::pair<QObject*, char> codes[] = {
        {new QPushButton(&window), '1'}, {new QLabel(&window), '2'},
        {new QCheckBox(&window), '3'},   {new QToolButton(&window), '7'},
        {new QStatusBar(&window), 'A'},  {new QTreeWidget(&window), 'C'},
        {new QComboBox(&window), 'E'},   {new QTabWidget(&window), 'F'},
        {new QListWidget(&window), 'G'}, {new QAction(&window), '6'},
        {new QWidget(&window), 0}};
    for (const auto& [object, code] : codes) {
        SCOPED_TRACE(object->metaObject()->className());
        EXPECT_EQ(ComponentTypeCode(object), code);
    }
}

TEST(TransHandlerUnit, ValuesAreCleaned) {
    // Cleaning cuts a remark from "//" on, trims blanks, turns <BR> into a line break and fills in
    // the program name. A value that is nothing but a remark becomes empty and so counts as
    // missing.
    const std::pair<const char*, const char*> cases[] = {
        {"  OK // the button", "OK"},
        {"one<BR>two", "one\r\ntwo"},
        {"About {appname}", "About Quillstone Pro"},
        {"//only a remark", ""},
    };
    for (const auto& [raw, clean] : cases) {
        SCOPED_TRACE(raw);
        EXPECT_EQ(CleanLanguageValue(raw), clean);
    }
    // With true, parts are trimmed and the empty ones dropped: the outer separators and the
    // doubled one in the middle leave no entries behind.
    EXPECT_EQ(SplitLanguageList(kSep + " a " + kSep + kSep + "b" + kSep, true),
              (std::vector<std::string>{"a", "b"}));
    // Joining also puts a separator at both ends, the form in which lists stand in the file.
    EXPECT_EQ(JoinLanguageList({"a", "b"}), kSep + "a" + kSep + "b" + kSep);
}

TEST(TransHandlerUnit, TheTableHas613SlotsRegisteredOnce) {
    int next = 0;
    for (const TSlotSection* section : kSlotSections) {
        // Sections must follow each other without gap or overlap: each one starts at the sum of
        // the counts before it. Changing the size of one section moves the first slot of all later
        // ones.
        EXPECT_EQ(section->FirstSlot, next) << section->Name;
        next += section->Count;
    }
    EXPECT_EQ(next, kTranslationSlots);
    TTranslation table;
    TTranslator translator(table);
    translator.RegisterAllSlots();
    EXPECT_EQ(translator.SlotCount(), kTranslationSlots);
    EXPECT_EQ(SlotKey(0), "Misc.1");
    // Slots 0 and 413 share one key, so a single text in the file fills both of them.
    EXPECT_EQ(SlotKey(413), "Misc.1");
    // Key numbers need not rise with the slot numbers: slot 1 reads "Age.2" and slot 2 reads
    // "Age.1".
    EXPECT_EQ(SlotKey(1), "Age.2");
    EXPECT_EQ(SlotKey(2), "Age.1");
    EXPECT_EQ(SlotKey(31), "HistoryCleanerForm.CommonUtils");
    EXPECT_EQ(SlotKey(612), "RegCleaner Results.32");
    // SlotOf turns the number of a text within its section into the slot number in the whole
    // table.
    EXPECT_EQ(lng::ErrorMessages.SlotOf(39), 177);
    EXPECT_EQ(lng::Tools1.SlotOf(0), 526);
}

TEST(TransHandlerUnit, ARegistrationBeyond700IsRefused) {
    qstest::BoxRecorder boxes;
    TTranslation table;
    TTranslator translator(table);
    // The limit is on registrations, not on different slots: slot 0 is registered again and again,
    // 700 calls are taken, and the last one is dropped with a single message.
    for (int i = 0; i < 701; ++i)
        translator.RegisterString(0, "Misc.1");
    EXPECT_EQ(translator.SlotCount(), 700);
    EXPECT_EQ(boxes.Boxes().Shown,
              std::vector<std::string>{"Translator : Internal error 02 - Data overflow!"});
}

// Gives each test a scratch drive C: for its language files, with an empty table and a translator
// working on it. The table is declared before the translator because the translator is constructed
// from it.
class TranslatorFileTest : public ::testing::Test {
  protected:
    void Write(const std::string& name, const std::string& text) {
        const auto file = drive.Host("C:\\Lang\\" + name);
        // C:\Lang does not exist on a new scratch drive, so the first write has to create it.
        std::filesystem::create_directories(file.parent_path());
        qstest::WriteFileBytes(file, text);
    }
    qstest::ScratchDrive drive;
    TTranslation table;
    TTranslator translator{table};
};

TEST_F(TranslatorFileTest, OnlyTheExpectedVersionLoads) {
    // Versions are compared as trimmed text, not as numbers: "3.0 " is accepted for "3.0" while
    // "3.00" is not.
    Write("blank.lng", Header("3.0 "));
    Write("other.lng", Header("3.00"));
    EXPECT_FALSE(translator.LoadLanguageFile("C:\\Lang\\missing.lng", "3.0"));
    EXPECT_FALSE(translator.LoadLanguageFile("C:\\Lang\\other.lng", "3.0"));
    // A refused file leaves no trace, so the failing loads come first, while the current file is
    // still empty.
    EXPECT_EQ(translator.CurrentFile(), "");
    EXPECT_TRUE(translator.LoadLanguageFile("C:\\Lang\\blank.lng", "3.0"));
    EXPECT_EQ(translator.CurrentFile(), "C:\\Lang\\blank.lng");
}

// A text that is missing, or whose placeholders are not the ones its callers
// fill, shows the English text; the others show the file's.
TEST_F(TranslatorFileTest, MissingAndMisplacedTextsFallBackToEnglish) {
    // Text 20 has the placeholder its callers fill. Text 39 has {2} where they fill {1}, and text
    // 41 has none where they fill {1}, so both of these are replaced by the English text.
    Write("x.lng", Header() +
                       "[Misc]\r\n1=n/v\r\n[Error Messages]\r\n"
                       "20=Ordner {1} fehlt\r\n39=Datei {2} ist alt\r\n41=kein Platzhalter\r\n");
    ASSERT_TRUE(translator.LoadLanguageFile("C:\\Lang\\x.lng", "3.0"));
    translator.RegisterAllSlots();
    // Without a window this call still fills the table, for the slots registered just before.
    translator.TranslateForm(nullptr, false);
    EXPECT_EQ(table(lng::Misc0, 1), "n/v");
    // Misc0 and Misc are two sections of the table that read the same key of the file.
    EXPECT_EQ(table(lng::Misc, 1), "n/v");
    EXPECT_EQ(table(lng::ErrorMessages, 20), "Ordner {1} fehlt");
    EXPECT_EQ(table(lng::ErrorMessages, 39),
              "The file \"{1}\" is for another version of this program, it might not work in "
              "this version.");
    EXPECT_NE(table(lng::ErrorMessages, 41).find("{1}"), std::string::npos);
    // The file has no section for this text at all, which also gives the English one.
    EXPECT_EQ(table(lng::Size, 3), "MB");
}

TEST_F(TranslatorFileTest, AWindowIsTranslatedByItsObjectNames) {
    QDialog form;
    form.setObjectName("TestForm");
    auto* ok = new QPushButton("Old", &form);
    ok->setObjectName("OkBtn");
    auto* moved = new QLabel("Old", &form); // its text is stored under the button's code
    moved->setObjectName("NoteLbl");
    auto* list = new QTreeWidget(&form);
    list->setObjectName("ListView");
    // Five columns against four names in the file: the list is cut down to the names given.
    list->setHeaderLabels({"1", "2", "3", "4", "5"});
    auto* pages = new QTabWidget(&form);
    pages->setObjectName("Pages");
    // The file names three pages for these two; the surplus name is ignored.
    pages->addTab(new QWidget, "p1");
    pages->addTab(new QWidget, "p2");
    auto* bar = new QMenuBar(&form);
    QMenu* file = bar->addMenu("File");
    file->setObjectName("File1");
    QAction* open = file->addAction("Open");
    open->setObjectName("Open1");
    file->addSeparator();
    // The tag -999 exempts an action from translation, so "Quit" must keep its text.
    file->addAction("Quit")->setProperty("Tag", -999);
    auto* popup = new QMenu(&form);
    popup->setObjectName("PopupMenu");
    popup->addAction("a");
    popup->addAction("b");
    // A shared menu: its texts come from "[.Tools1]", a section without a window name, so several
    // windows can use one set.
    auto* shared = popup->addMenu("Tools");
    shared->setObjectName("Tools1");
    shared->addAction("t");

    // A label's own code is 2, yet its text is stored here under code 1. The translator has to
    // find it under the other code too.
    const std::string noteKey = "1_" + ComponentNameHash("NoteLbl");
    // The window's section is its object name in lower case. Key 0 is the window title; the others
    // are type code and hash, such as "1_1F2" for OkBtn. In the menu bar's File1, 0 is the menu
    // title and 1 its first action, while in PopupMenu and Tools1 the count starts with the first
    // action.
    Write("t.lng", Header() + "[testform]\r\n0=Test window\r\n1_" + ComponentNameHash("OkBtn") +
                       "=OK // the button\r\n" + noteKey + "=A note\r\nC_" +
                       ComponentNameHash("ListView") + "=" + kSep + "Key" + kSep + "Entry" + kSep +
                       "Value" + kSep + "Age" + kSep + "\r\nF_" + ComponentNameHash("Pages") + "=" +
                       kSep + "One" + kSep + "Two" + kSep + "Three" + kSep +
                       "\r\n[testform.File1]\r\n0=&Datei\r\n1=Offnen\r\n"
                       "[testform.PopupMenu]\r\n0=Erstens\r\n1=Zweitens\r\n"
                       "[.Tools1]\r\n0=Werkzeug\r\n");
    ASSERT_TRUE(translator.LoadLanguageFile("C:\\Lang\\t.lng", "3.0"));
    translator.TranslateForm(&form, false);

    EXPECT_EQ(form.windowTitle(), "Test window");
    EXPECT_EQ(ok->text(), "OK");
    EXPECT_EQ(moved->text(), "A note");
    ASSERT_EQ(list->columnCount(), 4);
    EXPECT_EQ(list->headerItem()->text(3), "Age");
    EXPECT_EQ(pages->tabText(0), "One");
    EXPECT_EQ(pages->tabText(1), "Two");
    EXPECT_EQ(file->title(), "&Datei");
    EXPECT_EQ(open->text(), "Offnen");
    EXPECT_EQ(file->actions().last()->text(), "Quit"); // tagged -999
    EXPECT_EQ(popup->actions()[0]->text(), "Erstens");
    EXPECT_EQ(popup->actions()[1]->text(), "Zweitens");
    EXPECT_EQ(shared->actions()[0]->text(), "Werkzeug");

    // A changed text shows whether a call touches the window: with false a window already
    // translated from this file is left alone, with true it is done again.
    ok->setText("Changed");
    translator.TranslateForm(&form, false); // translated once per file
    EXPECT_EQ(ok->text(), "Changed");
    translator.TranslateForm(&form, true);
    EXPECT_EQ(ok->text(), "OK");
}

// The texts the callers format, by the placeholders they fill.
struct TPlaceholderUse {
    // Must be spelled as in SlotKey, because section and key are joined with a dot for the lookup.
    const char* Section;
    const char* Key;
    // One digit for each placeholder, without separators: "123" stands for {1}, {2} and {3}.
    const char* Placeholders;
};

// A slot that is not listed must have a text without placeholders. When a caller starts to fill
// one, its row belongs here as well as the placeholder in the English file.
const TPlaceholderUse kPlaceholderUses[] = {
    {"Preference Saving", "3", "1"},
    {"Preference Saving ToolTips", "1", "1"},
    {"InsufficientInput", "43", "12"},
    {"Error Messages", "20", "1"},
    {"Error Messages", "24", "1"},
    {"Error Messages", "26", "1"},
    {"Error Messages", "39", "1"},
    {"Error Messages", "41", "1"},
    {"Error Messages", "42", "1"},
    {"Error Messages", "60", "1"},
    {"Error Messages", "80", "1"},
    {"Error Messages", "82", "1"},
    {"Error Messages", "83", "1"},
    {"Error Messages", "84", "1"},
    {"Error Messages", "90", "1"},
    {"Error Messages", "95", "12"},
    {"Error Messages", "96", "12"},
    {"Error Messages", "97", "12"},
    {"Error Messages", "99", "1"},
    {"Error Messages", "104", "1"},
    {"Confirmations", "31", "1"},
    {"Confirmations", "45", "1"},
    {"Confirmations", "46", "1"},
    {"Confirmations", "47", "1"},
    {"Confirmations", "48", "1"},
    {"InformationMessages", "10", "123"},
    {"InformationMessages", "21", "12"},
    {"InformationMessages", "26", "123"},
    {"InformationMessages", "27", "12345"},
    {"InformationMessages", "32", "123"},
    {"InformationMessages", "33", "1"},
    {"InformationMessages", "36", "1234"},
    {"Tips", "10", "1"},
    {"AdvancedMessages", "1", "123"},
    {"AdvancedMessages", "11", "1"},
    {"Registry Cleaner Misc", "3", "1"},
    {"Selection Count", "1", "12"},
    {"Selection Count", "2", "123"},
    {"Custom Fixing", "1", "1234"},
    {"RegCleaner Results", "1", "1"},
    {"RegCleaner Results", "2", "12"},
    {"RegCleaner Results", "3", "12"},
    {"RegCleaner Results", "31", "1234567"},
    {"RegCleaner Results", "32", "12"},
};

// Sets bit 0 for {1}, bit 1 for {2} and so on, the form PlaceholderMask returns: "12" gives 3 and
// "12345" gives 31. The digits must be 1 to 9, since 0 would shift by a negative amount.
unsigned MaskOf(const char* digits) {
    unsigned mask = 0;
    for (const char* d = digits; *d; ++d)
        mask |= 1u << (*d - '1');
    return mask;
}

// The English file carries a text for every slot, with exactly the
// placeholders its callers fill, and is accepted as a language file.
TEST(EnglishLanguageFile, EverySlotHasATextWithItsCallersPlaceholders) {
    std::map<std::string, unsigned> expected;
    for (const TPlaceholderUse& use : kPlaceholderUses)
        expected[std::string(use.Section) + "." + use.Key] = MaskOf(use.Placeholders);
    const std::string bytes = ReadFileBytes(qstest::EnglishLanguageFile());
    // The text built into the program and the shipped file must be the same byte for byte, so an
    // edit to one has to reach the other.
    EXPECT_EQ(bytes, std::string(BuiltInEnglishText()));
    TBigIniFile ini;
    ini.SetText(bytes);
    for (int slot = 0; slot < kTranslationSlots; ++slot) {
        const std::string key = SlotKey(slot);
        SCOPED_TRACE(key);
        // Splits at the last dot, so the key is what follows it and everything before belongs to
        // the section.
        const std::size_t dot = key.rfind('.');
        const std::string text =
            CleanLanguageValue(ini.ReadString(key.substr(0, dot), key.substr(dot + 1), ""));
        EXPECT_FALSE(text.empty());
        // The count is asked first because the index operator of a map would add an entry for each
        // slot that is not listed.
        EXPECT_EQ(PlaceholderMask(text), expected.count(key) ? expected[key] : 0u);
    }

    qstest::ScratchDrive drive;
    std::filesystem::create_directories(drive.Host("C:\\L"));
    qstest::WriteFileBytes(drive.Host("C:\\L\\English.lng"), bytes);
    // The same text cut to 29999 bytes is refused although the expected version has not changed.
    qstest::WriteFileBytes(drive.Host("C:\\L\\Short.lng"), bytes.substr(0, 29999));
    ProductInfo.LangVersion = "3.0";
    EXPECT_TRUE(IsValTrans("C:\\L\\English.lng"));
    EXPECT_FALSE(IsValTrans("C:\\L\\Short.lng"));
    EXPECT_FALSE(IsValTrans(""));
    ProductInfo.LangVersion = "3.1";
    EXPECT_FALSE(IsValTrans("C:\\L\\English.lng"));
    // ProductInfo is shared by the whole test program, so the version is cleared again for the
    // tests that follow.
    ProductInfo.LangVersion.clear();
}

// The windows built so far, each made as the program makes it. Every window
// added to the program is added here, and its texts to "English.lng".
const std::vector<std::function<std::unique_ptr<QWidget>()>> kProgramWindows = {};

TEST(EnglishLanguageFile, EveryWindowFindsItsTexts) {
    TBigIniFile ini;
    ini.SetText(ReadFileBytes(qstest::EnglishLanguageFile()));
    // Lists as "section/key" what a window asks for and the English file does not answer. A text
    // that is empty after cleaning counts as absent.
    auto missing = [&](QWidget* window) {
        std::vector<std::string> absent;
        auto has = [&](const std::string& section, const std::string& key) {
            return !CleanLanguageValue(ini.ReadString(section, key, "")).empty();
        };
        for (const TLanguageKey& k : LanguageKeysOf(window)) {
            // For "probeform.Tools1" the part from the dot on is ".Tools1", and a text under its
            // key 0 is enough. A section without a dot belongs to the window itself and has no
            // such second chance.
            const std::size_t dot = k.Section.find('.'); // a menu may use the shared section
            if (!has(k.Section, k.Key) &&
                (dot == std::string::npos || !has(k.Section.substr(dot), "0")))
                absent.push_back(k.Section + "/" + k.Key);
        }
        return absent;
    };
    for (const auto& make : kProgramWindows) {
        std::unique_ptr<QWidget> window = make();
        SCOPED_TRACE(window->objectName().toStdString());
        EXPECT_EQ(missing(window.get()), std::vector<std::string>{});
    }
    // The check itself: a window of shared menus only needs their sections.
    QWidget probe;
    probe.setObjectName("ProbeForm");
    auto* menu = new QMenu(&probe);
    menu->setObjectName("Tools1");
    auto* button = new QPushButton(&probe);
    button->setObjectName("OkBtn");
    // The title and the button are reported, which shows that the check can fail, while the shared
    // menu adds nothing.
    EXPECT_EQ(missing(&probe), (std::vector<std::string>{"probeform/0", "probeform/1_1F2"}));
}

} // namespace
