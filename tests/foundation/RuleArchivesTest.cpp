/*
 * Checks the enciphered rule archives from the build tool to the programs' readers.
 * TDataArchiveManager deciphers a file into lines and looks up archive, section and key in them.
 * CheckRuleArchive and CheckArchiveText list what readers could not use, and LoadRuleArchive turns
 * a failed load into an empty archive with one log line. Loading with a wrong password is not an
 * error for the manager itself, so the check of the contents has to catch it.
 */
#include "RuleArchives.h"
#include "DataArchiveManagerUnit.h"
#include "DebugLog.h"
#include "ScratchDrive.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

const std::string Built = QS_FIXTURE_ARCHIVES;

// Returns the built-in password of an archive kind as a string of its own, ready to pass to the
// load functions.
std::string Password(TRuleArchiveKind kind) {
    return std::string(RuleArchiveInfo(kind).Password.Default);
}

TEST(RuleArchivesTest, DefaultPasswordsAndFileNames) {
    const auto& meta = RuleArchiveInfo(TRuleArchiveKind::MetaDb);
    const auto& history = RuleArchiveInfo(TRuleArchiveKind::HistoryCleaner);
    EXPECT_EQ(meta.FileName, "MetaDB.xdat");
    EXPECT_EQ(history.FileName, "HistoryCleaner.xdat");
    // The passwords hold bytes outside plain text, so their lengths are checked to show that none
    // was cut or changed. This has to be an ASSERT, because the next line reads index 27.
    ASSERT_EQ(meta.Password.Default.size(), 34u);
    EXPECT_EQ(meta.Password.Default[27], '\xA4');
    ASSERT_EQ(history.Password.Default.size(), 30u);
    EXPECT_EQ(history.Password.Default.find('\x19'), 27u);
    EXPECT_NE(meta.Password.Key, history.Password.Key);
}

// The fixtures as the build's tool enciphered them, read the way each
// reader reads them.
TEST(RuleArchivesTest, BuiltFixturesServeTheirReaders) {
    TDataArchiveManager meta;
    ASSERT_TRUE(meta.LoadFromHostFile(Built + "/MetaDB.xdat", Password(TRuleArchiveKind::MetaDb)));
    const std::string source =
        qstest::ReadFileBytes(qstest::FixtureDir() / "archives" / "MetaDB.txt");
    // The file on disk must differ from its source text while the loaded lines equal it, which
    // shows that the fixture really is enciphered.
    EXPECT_NE(qstest::ReadFileBytes(Built + "/MetaDB.xdat"), source);
    EXPECT_EQ(meta.Lines.Text(), source);
    const auto names = meta.GetArchiveNames();
    // The names are copied into a vector so that both their order and their number are compared.
    EXPECT_EQ(std::vector<std::string>(names->begin(), names->end()),
              (std::vector<std::string>{"Example Notes", "Sample Player"}));
    // The trace scan's layout and the software list's layout side by side.
    EXPECT_EQ(meta.ReadValue("Example Notes", "H", "Software"), "Example Notes");
    EXPECT_EQ(meta.ReadValue("Example Notes", "k", "1"),
              "%bk01%\\Example Vendor\\Example Notes\\Recent");
    EXPECT_EQ(meta.ReadValue("Example Notes", "e0", "e"), "NotesPath");
    EXPECT_EQ(meta.ReadValue("Sample Player", "Header", "Software"), "Sample Player");
    EXPECT_EQ(meta.ReadValue("Sample Player", "Keys", "0"),
              "HKEY_CURRENT_USER\\Software\\Sample\\Player");
    EXPECT_TRUE(CheckRuleArchive(meta, TRuleArchiveKind::MetaDb).empty());

    TDataArchiveManager history;
    ASSERT_TRUE(history.LoadFromHostFile(Built + "/HistoryCleaner.xdat",
                                         Password(TRuleArchiveKind::HistoryCleaner)));
    EXPECT_EQ(history.ReadValue("Example Notes", "Header", "Software"), "Example Notes");
    // A rule is read in two steps: the whole section is fetched as text, then GetEntryValue picks
    // keys from that text and returns its last argument for a key that is absent.
    const std::string rule = history.GetSectionEntries("Example Notes", "Reg_4F1A2C3B")->Text();
    EXPECT_EQ(GetEntryValue("Key", rule, ""),
              "Software\\Example Vendor\\Example Notes\\Recent Files");
    EXPECT_EQ(GetEntryValue("AllValues", rule, ""), "True");
    EXPECT_EQ(GetEntryValue("ListingValue", rule, "-1"), "-1");

    // Each archive opens with its own password only.
    TDataArchiveManager swapped;
    // Loading succeeds even with the other archive's password, since the manager does not judge
    // the text it gets. The mismatch shows only in the lookups, which find no archive.
    ASSERT_TRUE(swapped.LoadFromHostFile(Built + "/MetaDB.xdat",
                                         Password(TRuleArchiveKind::HistoryCleaner)));
    EXPECT_EQ(swapped.ReadValue("Example Notes", "H", "Software"), "");
    EXPECT_EQ(swapped.IndexOfArchive("Example Notes"), -1);
}

TEST(RuleArchivesTest, ChecksNameWhatReadersWouldMiss) {
    struct Case {
        TRuleArchiveKind Kind;
        std::string Text;
        std::vector<std::string> Problems;
    };
    // The problems are compared in order and word for word, and an empty list means that the
    // archive is usable. In the first case "k" starts at 1 and so lacks "0", and "e0" has "k" but
    // no "e". For the history kind, any section with "reg" in its name in either case is a rule,
    // so "[xregx]" counts.
    const Case cases[] = {
        {TRuleArchiveKind::MetaDb,
         "[[A]]\r\n[H]\r\nSoftware=A\r\n[k]\r\n1=x\r\n[e0]\r\nk=K\r\n",
         {"archive 'A': section \"k\" has no key \"0\"",
          "archive 'A': section \"e0\" needs \"k\" and \"e\""}},
        {TRuleArchiveKind::MetaDb,
         "[[A]]\r\n[Other]\r\nx=1\r\n",
         {"archive 'A': neither the \"H\"/\"k\" nor the \"Header\"/\"Keys\" sections"}},
        {TRuleArchiveKind::MetaDb,
         "[[A]]\r\n[Header]\r\nSoftware=A\r\n[Keys]\r\n0=HKCU\\A\r\n",
         {}},
        // The trace scan trims the name and skips an archive without one.
        {TRuleArchiveKind::MetaDb,
         "[[A]]\r\n[H]\r\nSoftware= \t\r\n[k]\r\n0=HKCU\\A\r\n",
         {"archive 'A': section \"H\" has no \"Software\""}},
        {TRuleArchiveKind::HistoryCleaner,
         "[[A]]\r\n[Header]\r\nAuthor=x\r\n[Reg1]\r\nAllValues=True\r\n",
         {"archive 'A': section \"Header\" has no \"Software\"",
          "archive 'A': rule section \"Reg1\" has no \"Key\""}},
        {TRuleArchiveKind::HistoryCleaner,
         "[[A]]\r\n[Header]\r\nSoftware=A\r\n",
         {"archive 'A': no rule section (a name containing \"Reg\")"}},
        {TRuleArchiveKind::HistoryCleaner,
         "[[A]]\r\n[Header]\r\nSoftware=A\r\n[xregx]\r\nKey=S\\A\r\n",
         {}},
    };
    for (const Case& c : cases) {
        TDataArchiveManager m;
        m.Lines.SetText(c.Text);
        EXPECT_EQ(CheckRuleArchive(m, c.Kind), c.Problems) << c.Text;
    }

    TDataArchiveManager text;
    text.Lines.SetText("x=1\r\n[[A]]\r\ny=2\r\n[S]\r\nplain words\r\n[[B\r\n[T\r\n");
    EXPECT_EQ(CheckArchiveText(text),
              (std::vector<std::string>{"line 1: entry outside a section",
                                        "line 3: entry outside a section",
                                        "line 5: neither a header nor name=value",
                                        "line 6: an archive header is \"[[name]]\"",
                                        "line 7: a section header is \"[name]\""}));
}

// Whatever is wrong with an archive file, its reader gets no rules and the
// debug log says why; nothing throws.
TEST(RuleArchivesTest, ABadArchiveFileGivesNoRulesAndALogLine) {
    // The archives go into the program folder of a scratch drive, so LoadRuleArchive finds them
    // through a Windows path as it would in use.
    qstest::ScratchDrive drive;
    const std::string folder = "C:\\Program Files\\Quillstone Pro\\";
    std::filesystem::create_directories(drive.Host(folder));
    auto place = [&](const std::string& name, const std::string& bytes) {
        qstest::WriteFileBytes(drive.Host(folder + name), bytes);
    };
    struct Case {
        const char* What;
        TRuleArchiveKind Kind;
        std::optional<std::string> Bytes; // none: the file is missing
        bool Loads;
        std::string Why;
    };
    const std::string meta = qstest::ReadFileBytes(Built + "/MetaDB.xdat");
    const std::string history = qstest::ReadFileBytes(Built + "/HistoryCleaner.xdat");
    // The third case puts valid MetaDB bytes under the history archive's file name. They decipher
    // to text without usable archives, which gives a different reason from an empty file.
    const Case cases[] = {
        {"missing", TRuleArchiveKind::MetaDb, std::nullopt, false, "is missing"},
        {"good", TRuleArchiveKind::MetaDb, meta, true, ""},
        {"other archive's password", TRuleArchiveKind::HistoryCleaner, meta, false,
         "does not read as a rule archive (wrong password or damaged file)"},
        {"good", TRuleArchiveKind::HistoryCleaner, history, true, ""},
        {"empty", TRuleArchiveKind::HistoryCleaner, "", false, "holds no rules"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const std::string name(RuleArchiveInfo(c.Kind).FileName);
        // Removing the file of the case before keeps its bytes from being read in a case that
        // expects none.
        std::filesystem::remove(drive.Host(folder + name));
        if (c.Bytes) place(name, *c.Bytes);
        // A new log for each case lets the line counts below start at zero. Its two callbacks
        // return fixed values.
        TDebugLog log("log.txt", folder,
                      {[] { return win::DWORD{0}; }, [] { return std::string(); }});
        TDataArchiveManager archive;
        // Old contents are put in first, to show that a failed load clears the archive and does
        // not leave earlier rules in use.
        archive.Lines.SetText("[[Stale]]\r\n");
        EXPECT_EQ(LoadRuleArchive(c.Kind, folder, Password(c.Kind), archive, &log), c.Loads);
        if (c.Loads) {
            EXPECT_GT(archive.GetArchiveNames()->Count(), 0);
            EXPECT_EQ(log.Lines().Count(), 0);
            continue;
        }
        EXPECT_EQ(archive.Lines.Count(), 0);
        // Must be an ASSERT, as the next line reads the first log line.
        ASSERT_EQ(log.Lines().Count(), 1);
        EXPECT_EQ(log.Lines()[0],
                  "RuleArchives: " + folder + name + " " + c.Why + "; no rules loaded");
    }
}

// The tool refuses a source that readers could not use, and writes nothing.
TEST(RuleArchivesTest, ToolRefusesABrokenSource) {
    qstest::TempDir dir;
    // The header has no "Software" and there is no rule section, so the history check finds
    // problems and the tool must end with a failure code.
    qstest::WriteFileBytes(dir.Path() / "bad.txt", "[[A]]\r\n[Header]\r\nAuthor=x\r\n");
    // The paths are quoted for the shell, and the tool's complaints are discarded because the
    // refusal is expected here.
    const std::string command = std::string(QS_MAKE_ARCHIVE) + " --kind history '" +
                                (dir / "bad.txt") + "' '" + (dir / "out.xdat") + "' 2>/dev/null";
    EXPECT_NE(std::system(command.c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "out.xdat"));
}

} // namespace
