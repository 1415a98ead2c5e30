// Starting programs with stand-ins for wine, wineserver, wineboot and
// xdg-open that record how they were called.
#include "Programs.h"

#include "DriveMap.h"
#include "Environment.h"
#include "FileApi.h"
#include "FixturePrefix.h"
#include "Registry.h"
#include "TestSupport.h"
#include "WindowsSystem.h"

#include <gtest/gtest.h>

#include <functional>

#include <cstdlib>
#include <sys/stat.h>
#include <sys/wait.h>

using namespace win;
namespace fs = std::filesystem;

namespace {

// Each tool appends "name|WINEPREFIX|arg|arg..." and a line break to calls.txt.
void WriteTool(const fs::path& dir, const std::string& name, int exitCode) {
    // The script must keep to what the shell has built in, as PATH holds only the tools' own
    // folder while the tests run. Writing a tool again replaces it, which lets a test change its
    // exit code midway.
    const fs::path file = dir / name;
    qstest::WriteFileBytes(file,
                           "#!/bin/sh\n"
                           "{ printf '%s|%s' \"" +
                               name +
                               "\" \"$WINEPREFIX\"; "
                               "for a in \"$@\"; do printf '|%s' \"$a\"; done; echo; } >> \"" +
                               (dir / "calls.txt").string() +
                               "\"\n"
                               "exit " +
                               std::to_string(exitCode) + "\n");
    ::chmod(file.c_str(), 0755);
}

// Reaps a program that was started without waiting. The tests call this before reading calls.txt,
// because until the tool has ended its line may not be there yet. The exit status is dropped.
void WaitForExit(const TRunResult& r) {
    int status = 0;
    waitpid(r.ProcessId, &status, 0);
}

// Gives each test its own prefix with empty hives, installed as the current system and drive map,
// and a PATH that leads only to an empty bin folder. A test adds with WriteTool the programs it
// wants found, runs something, and compares the log from Calls with the exact calls expected.
class ProgramsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        prefix_ = dir_.Path() / "prefix";
        bin_ = dir_.Path() / "bin";
        fs::create_directories(bin_);
        qstest::MakeMiniPrefix(prefix_);
        qstest::AddDriveCFile(prefix_, "Program Files/My App/app.exe");
        qstest::AddDriveCFile(prefix_, "docs/read me.txt", "hello");
        qstest::AddDriveCFile(prefix_, "docs/setup.bat", "@echo off\r\n");
        qstest::WriteHives(prefix_, "", "");
        InstallSystem(TWindowsSystem::Open(prefix_));
        drives_ = DriveMap::Load(prefix_);
        SetCurrentDriveMap(drives_.get());
        const char* path = std::getenv("PATH");
        // The text is copied at once because the setenv below may invalidate the pointer from
        // getenv.
        oldPath_ = path ? path : "";
        setenv("PATH", bin_.c_str(), 1); // only the stand-ins
    }
    void TearDown() override {
        setenv("PATH", oldPath_.c_str(), 1);
        // The current drive map was set from a plain pointer into drives_, so it is cleared before
        // that member is destroyed.
        SetCurrentDriveMap(nullptr);
        InstallSystem(nullptr);
        RefreshEnvironment();
    }
    // Returns the whole log since it was last removed. Several tests expect "" when no tool has
    // run, so a log that does not exist has to read as empty.
    std::string Calls() { return qstest::ReadFileBytes(bin_ / "calls.txt"); }

    // Declared first and so destroyed last: the folder outlives the drive map that was loaded from
    // it.
    qstest::TempDir dir_;
    fs::path prefix_, bin_;
    std::unique_ptr<DriveMap> drives_;
    std::string oldPath_;
};

} // namespace

// No tool is written here, so the search of PATH comes up empty for Wine and xdg-open alike.
TEST_F(ProgramsTest, WithoutWineOrXdgOpenTheCallFailsWithAClearMessage) {
    TRunResult r = RunAndWait("Notepad.exe");
    EXPECT_EQ(r.Error, ERROR_FILE_NOT_FOUND);
    EXPECT_NE(r.Message.find("Wine is not installed"), std::string::npos) << r.Message;
    r = ExitWindowsEx(EWX_SHUTDOWN);
    EXPECT_NE(r.Message.find("Wine is not installed"), std::string::npos) << r.Message;
    r = OpenOnHost("https://example.org/");
    EXPECT_EQ(r.Error, ERROR_NO_ASSOCIATION);
    EXPECT_NE(r.Message.find("xdg-open"), std::string::npos) << r.Message;
}

TEST_F(ProgramsTest, CommandLinesRunUnderWineForThePrefix) {
    WriteTool(bin_, "wine", 3);
    WriteTool(bin_, "wineserver", 0);
    // A value written here must reach the hive file before Wine starts.
    HKEY key = 0;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Flushed", 0, KEY_ALL_ACCESS, &key), 0);
    // The size 2 counts the character and its closing null.
    ASSERT_EQ(RegSetValueEx(key, "v", REG_SZ, reinterpret_cast<const BYTE*>("1"), 2), 0);
    RegCloseKey(key);

    // The program path has blanks but no quotes and no extension. The log below must still show it
    // as one argument ending in app.exe, with /S and the quoted file as separate arguments.
    TRunResult r = RunAndWait("C:\\Program Files\\My App\\app /S \"C:\\a b\\x.txt\"");
    ASSERT_TRUE(r.Ok()) << r.Message;
    EXPECT_EQ(r.ExitCode, 3u);
    EXPECT_NE(qstest::ReadFileBytes(prefix_ / "user.reg").find("Flushed"), std::string::npos);
    // The second field is the WINEPREFIX the tool saw. The call of wineserver with -w comes after
    // the program and waits for the prefix's server to end.
    EXPECT_EQ(Calls(), "wine|" + prefix_.string() +
                           "|C:\\Program Files\\My App\\app.exe|/S|C:\\a b\\x.txt\n"
                           "wineserver|" +
                           prefix_.string() + "|-w\n");

    // Removing the log lets the next comparison start from nothing; otherwise the earlier calls
    // would have to be repeated in the expected text.
    fs::remove(bin_ / "calls.txt");
    EXPECT_TRUE(RunAndWait("RegEdit.exe /e \"C:\\x.reg\"").Ok()); // only imports are ours
    TRunResult started = ShellExecute("open", "C:\\docs\\setup.bat", "/q", "C:\\docs");
    ASSERT_TRUE(started.Ok()) << started.Message;
    WaitForExit(started); // ShellExecute does not wait
    // Only the program that was waited for is followed by a wineserver line; the batch file
    // started through ShellExecute has none.
    EXPECT_EQ(Calls(), "wine|" + prefix_.string() +
                           "|RegEdit.exe|/e|C:\\x.reg\n"
                           "wineserver|" +
                           prefix_.string() +
                           "|-w\n"
                           "wine|" +
                           prefix_.string() + "|C:\\docs\\setup.bat|/q\n");

    for (const char* missing : {"C:\\docs\\none.bat", "C:\\docs\\none.msi", "C:\\docs\\none.lnk"})
        EXPECT_EQ(ShellExecute("open", missing, "").Error, ERROR_FILE_NOT_FOUND) << missing;
    r = RunAndWait("C:\\Missing Dir\\x.exe");
    EXPECT_EQ(r.Error, ERROR_FILE_NOT_FOUND);
    // Without quotes the name could end at either blank or at the end, so only the part before the
    // first blank is asked for.
    EXPECT_NE(r.Message.find("C:\\Missing"), std::string::npos);
    EXPECT_EQ(ShellExecute("properties", "C:\\docs", "").Error, ERROR_NO_ASSOCIATION);

    // The shell expands variables in the file, not in its parameters.
    fs::remove(bin_ / "calls.txt");
    started = ShellExecute("open", "%ProgramFiles%\\My App\\app.exe", "%TEMP%");
    ASSERT_TRUE(started.Ok()) << started.Message;
    WaitForExit(started);
    EXPECT_EQ(Calls(), "wine|" + prefix_.string() + "|C:\\Program Files\\My App\\app.exe|%TEMP%\n");
}

TEST_F(ProgramsTest, TheRegistryEditorsSilentImportIsDoneHereAtOnce) {
    // The tool is there so that a wrong call of Wine would show up in the log, which must stay
    // empty.
    WriteTool(bin_, "wine", 0);
    qstest::AddDriveCFile(prefix_, "Backups/0001F4/Entries.reg",
                          "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Restored]\r\n"
                          "\"v\"=\"back\"\r\n\"bad\"=dword:x\r\n");
    qstest::AddDriveCFile(prefix_, "Backups/other.reg",
                          "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Other]\r\n@=\"1\"\r\n");
    // The second file is given by its host path, so both kinds of path are tried in one command.
    const std::string host = (prefix_ / "drive_c" / "Backups" / "other.reg").string();
    TRunResult r = ShellExecute("", "RegEdit.exe",
                                " -s \"C:\\Backups\\0001F4\\Entries.reg\" \"" + host + "\"");
    ASSERT_TRUE(r.Ok()) << r.Message;
    ASSERT_EQ(r.ImportProblems.size(), 1u);
    // Lines count from 1, blank ones included: the header is 1, the key 3, "v" 4 and the bad dword
    // 5. One bad value is reported but does not fail the import, and the rest of the file is still
    // taken in.
    EXPECT_EQ(r.ImportProblems[0].Line, 5);
    HKEY key = 0;
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Restored", 0, KEY_READ, &key), 0);
    RegCloseKey(key);
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Other", 0, KEY_READ, &key), 0);
    RegCloseKey(key);
    EXPECT_EQ(Calls(), ""); // Wine was not asked

    r = RunWindowsCommand("C:\\windows\\regedit.exe /s C:\\Backups\\none.reg");
    EXPECT_EQ(r.Error, ERROR_FILE_NOT_FOUND);
    EXPECT_NE(r.Message.find("none.reg"), std::string::npos) << r.Message;
}

TEST_F(ProgramsTest, DocumentsFoldersAndAddressesOpenOnTheHost) {
    WriteTool(bin_, "xdg-open", 0);
    // One at a time: the stand-in tool appends to one log file.
    const std::function<TRunResult()> opens[] = {
        [] { return ShellExecute("", "c:\\DOCS\\Read Me.txt", ""); },
        [] { return ShellExecute("explore", "C:\\docs", ""); },
        [] { return OpenOnHost("https://example.org/a?b=c"); }};
    // The array holds functions, not results, so each program starts only after the one before it
    // has been reaped.
    for (const auto& open : opens) {
        TRunResult r = open();
        ASSERT_TRUE(r.Ok()) << r.Message;
        WaitForExit(r);
    }
    EXPECT_EQ(OpenOnHost("C:\\docs\\none.txt").Error, ERROR_FILE_NOT_FOUND);
    const std::string calls = Calls();
    // The request was spelled c:\DOCS\Read Me.txt, but the host tells upper and lower case apart,
    // so xdg-open must get the names as they stand on disk.
    EXPECT_NE(calls.find("|" + (prefix_ / "drive_c" / "docs" / "read me.txt").string() + "\n"),
              std::string::npos)
        << calls;
    EXPECT_NE(calls.find("|https://example.org/a?b=c\n"), std::string::npos) << calls;
    // Three lines for three successful opens: the missing file above must not have reached
    // xdg-open.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), '\n'), 3) << calls;
}

TEST_F(ProgramsTest, ShutdownEndsWinesSessionNeverTheHost) {
    WriteTool(bin_, "wine", 0);
    WriteTool(bin_, "wineboot", 0);
    WriteTool(bin_, "wineserver", 0);
    EXPECT_TRUE(ExitWindowsEx(EWX_SHUTDOWN).Ok());
    EXPECT_TRUE(ExitWindowsEx(EWX_REBOOT | EWX_FORCE).Ok());
    const std::string p = prefix_.string();
    // The flags become options of wineboot: shutdown gives --shutdown, reboot gives --restart, and
    // force adds --kill. Each call is followed by a wait for the server to end.
    EXPECT_EQ(Calls(), "wineboot|" + p +
                           "|--end-session|--shutdown\n"
                           "wineserver|" +
                           p +
                           "|-w\n"
                           "wineboot|" +
                           p +
                           "|--end-session|--kill|--restart\n"
                           "wineserver|" +
                           p + "|-w\n");

    // The tool now exits with 1, and that failure must come back as an error with a message.
    WriteTool(bin_, "wineboot", 1);
    TRunResult r = ExitWindowsEx(EWX_LOGOFF);
    EXPECT_FALSE(r.Ok());
    EXPECT_FALSE(r.Message.empty());
}

TEST_F(ProgramsTest, AProgramNameNeverBecomesAnOptionOfWine) {
    WriteTool(bin_, "wine", 0);
    WriteTool(bin_, "wineserver", 0);
    // Passed on as the first argument, such a name would be read by Wine as an option of its own.
    // The tools are present, so the error can only come from the search for the program, and the
    // empty log at the end shows that nothing was started.
    for (const char* line : {"--help", "--version /x", "-x.exe"}) {
        TRunResult r = RunAndWait(line);
        EXPECT_EQ(r.Error, ERROR_FILE_NOT_FOUND) << line;
        EXPECT_NE(r.Message.find("was not found"), std::string::npos) << r.Message;
    }
    EXPECT_EQ(ShellExecute("open", "--version.exe", "").Error, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Calls(), "");
}

TEST_F(ProgramsTest, ExploreOpensFoldersOnlyAndAFolderNamedLikeAProgramOpensAsAFolder) {
    WriteTool(bin_, "wine", 0);
    WriteTool(bin_, "xdg-open", 0);
    ASSERT_TRUE(CreateDirectory("C:\\docs\\Tools.exe"));
    for (const char* verb : {"", "open", "explore"}) {
        TRunResult r = ShellExecute(verb, "C:\\docs\\Tools.exe", "");
        ASSERT_TRUE(r.Ok()) << verb << ": " << r.Message;
        WaitForExit(r);
    }
    // Both files exist, so the error comes from the verb and not from a failed search.
    for (const char* file : {"C:\\Program Files\\My App\\app.exe", "C:\\docs\\read me.txt"})
        EXPECT_EQ(ShellExecute("explore", file, "").Error, ERROR_NO_ASSOCIATION) << file;
    // The empty second field means that xdg-open, a host program, runs without a WINEPREFIX.
    const std::string tools =
        "xdg-open||" + (prefix_ / "drive_c" / "docs" / "Tools.exe").string() + "\n";
    EXPECT_EQ(Calls(), tools + tools + tools);
}

TEST_F(ProgramsTest, AWebAddressReachesXdgOpenAsOneAddressWithBlanksQuotesAndControlsEncoded) {
    WriteTool(bin_, "xdg-open", 0);
    TRunResult r = OpenOnHost("https://example.org/a b?q=\"x\"`id`\n$(id)|<y>");
    ASSERT_TRUE(r.Ok()) << r.Message;
    WaitForExit(r);
    // The blank, the quotes, the backticks, the line break, the bar and the angle brackets are
    // encoded, while ?, =, $ and the round brackets stay as they are. A line break left in would
    // split the entry in the log.
    EXPECT_EQ(Calls(), "xdg-open||https://example.org/a%20b?q=%22x%22%60id%60%0A$(id)%7C%3Cy%3E\n");
}

TEST_F(ProgramsTest, AProgramGivenByNameAloneIsLookedForAsWindowsDoesAndFailsWhenMissing) {
    WriteTool(bin_, "wine", 0);
    WriteTool(bin_, "wineserver", 0);
    qstest::AddDriveCFile(prefix_, "windows/system32/tool.exe");
    qstest::AddDriveCFile(prefix_, "windows/Notepad.exe");
    qstest::AddDriveCFile(prefix_, "docs/local.exe");
    // The system set up for each test was opened on empty hives. It is taken out, the hives are
    // written anew and the prefix is opened again; the refresh that follows brings in the PATH
    // from the new user hive.
    InstallSystem(nullptr);
    qstest::WriteHives(prefix_,
                       "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App Paths\\\\"
                       "viewer.exe] 0\n@=\"C:\\\\Program Files\\\\My App\\\\app.exe\"\n",
                       "[Environment] 0\n\"PATH\"=\"C:\\\\Program Files\\\\My App\"\n");
    InstallSystem(TWindowsSystem::Open(prefix_));
    RefreshEnvironment();
    SetCurrentDriveMap(drives_.get());

    // Each name is found in a different place: tool in system32, notepad.exe in the windows
    // folder, app through the user's PATH, and viewer.exe through its App Paths key, which leads
    // to app.exe.
    for (const char* line : {"tool /q", "notepad.exe x.txt", "app", "viewer.exe"}) {
        TRunResult r = RunAndWait(line);
        EXPECT_TRUE(r.Ok()) << line << ": " << r.Message;
    }
    TRunOptions inDocs;
    // local.exe lies in docs, which is on no search path, so it is found only through this working
    // folder. The same name without the folder must fail below.
    inDocs.WorkingDir = "C:\\docs";
    inDocs.Wait = true;
    EXPECT_TRUE(RunWindowsCommand("local.exe", inDocs).Ok());
    const std::string before = Calls();
    for (const char* line : {"nosuch.exe /x", "local.exe"}) {
        TRunResult r = RunAndWait(line);
        EXPECT_EQ(r.Error, ERROR_FILE_NOT_FOUND) << line;
        EXPECT_NE(r.Message.find("was not found"), std::string::npos) << r.Message;
    }
    EXPECT_EQ(Calls(), before); // Wine was not asked to start what is not there

    TRunResult shown = ShellExecute("open", "tool.exe", "/q");
    EXPECT_TRUE(shown.Ok()) << shown.Message;
    WaitForExit(shown);
    const std::string withShown = Calls();
    for (const char* file : {"nosuch.exe", "nosuch.bat", "nosuch.msi"})
        EXPECT_EQ(ShellExecute("open", file, "").Error, ERROR_FILE_NOT_FOUND) << file;
    EXPECT_EQ(Calls(), withShown);
    // Makes sure that the successful start was logged, so the unchanged log after the missing
    // files means something.
    EXPECT_NE(withShown, before);

    // A relative name with a folder is looked for in the same folders; Wine,
    // which would only look in its working folder, gets the path found.
    fs::remove(bin_ / "calls.txt");
    TRunResult relative = RunAndWait("system32\\tool /q");
    EXPECT_TRUE(relative.Ok()) << relative.Message;
    EXPECT_EQ(Calls(), "wine|" + prefix_.string() + "|C:\\windows\\system32\\tool.exe|/q\n" +
                           "wineserver|" + prefix_.string() + "|-w\n");
    fs::remove(bin_ / "calls.txt");
    for (auto [file, folder] : {std::pair{"system32\\tool.exe", ""}, {"docs\\local.exe", "C:\\"}}) {
        TRunResult r = ShellExecute("open", file, "", folder);
        ASSERT_TRUE(r.Ok()) << file << ": " << r.Message;
        WaitForExit(r);
    }
    EXPECT_EQ(Calls(), "wine|" + prefix_.string() + "|C:\\windows\\system32\\tool.exe\n" + "wine|" +
                           prefix_.string() + "|C:\\docs\\local.exe\n");

    // And without its ".exe", by name or by path.
    fs::remove(bin_ / "calls.txt");
    for (const char* file : {"tool", "C:\\Program Files\\My App\\app"}) {
        TRunResult r = ShellExecute("open", file, "");
        ASSERT_TRUE(r.Ok()) << file << ": " << r.Message;
        WaitForExit(r);
    }
    EXPECT_EQ(Calls(), "wine|" + prefix_.string() + "|C:\\windows\\system32\\tool.exe\n" + "wine|" +
                           prefix_.string() + "|C:\\Program Files\\My App\\app.exe\n");
}
