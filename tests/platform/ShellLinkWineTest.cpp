// Links between our code and Wine's shell, both ways: a link that Wine's
// scripting host makes is read by us, and a link we write is started by Wine.
#include "ShellLink.h"

#include "AnsiCodePage.h"
#include "TestSupport.h"
#include "WineSupport.h"

#include <gtest/gtest.h>

using namespace win;
namespace fs = std::filesystem;

namespace {

// Makes a double-quoted script literal: C:\a becomes "C:\\a". Only backslashes and double quotes
// are escaped, so a line break in the text would break the script.
std::string JsString(const std::string& s) {
    std::string out = "\"";
    for (char c : s)
        out += c == '\\' || c == '"' ? std::string{'\\', c} : std::string(1, c);
    return out + "\"";
}

} // namespace

TEST(ShellLinkWine, ReadsALinkWineMakes) {
    QS_REQUIRE_WINE_PREFIX();
    qstest::TempDir dir;
    const fs::path lnk = dir.Path() / "Made by Wine.lnk";
    const fs::path script = dir.Path() / "make.js";
    // The text passes through two languages: four backslashes here are two in the script and one
    // in the path. The script's own strings use single quotes, so the double quotes inside
    // Arguments need no escaping there.
    qstest::WriteFileBytes(script, "var sh = WScript.CreateObject('WScript.Shell');\n"
                                   "var l = sh.CreateShortcut(" +
                                       JsString(qstest::WinePathOf(lnk)) +
                                       ");\n"
                                       "l.TargetPath = 'C:\\\\windows\\\\regedit.exe';\n"
                                       "l.Arguments = '/s \"C:\\\\some file.reg\"';\n"
                                       "l.WorkingDirectory = 'C:\\\\users\\\\Public';\n"
                                       "l.Description = 'Registry editor';\n"
                                       "l.IconLocation = 'C:\\\\windows\\\\regedit.exe,1';\n"
                                       "l.WindowStyle = 7;\n"
                                       "l.Save();\n");
    const fs::path prefix = qstest::PrivateWinePrefix(dir.Path());
    qstest::RunWine(prefix, {"wine", "cscript", qstest::WinePathOf(script)});
    // Waits for Wine to finish before looking at the result. Success is then judged by the link
    // file and not by an exit code.
    qstest::WaitForWineServer(prefix);
    ASSERT_TRUE(fs::exists(lnk)) << "Wine's scripting host made no link";

    auto link = ReadShellLinkFile(lnk);
    ASSERT_TRUE(link);
    EXPECT_EQ(Utf16ToAnsi(link->TargetPath()), "C:\\windows\\regedit.exe");
    EXPECT_EQ(Utf16ToAnsi(link->IdListPath), "C:\\windows\\regedit.exe");
    EXPECT_EQ(Utf16ToAnsi(link->Arguments), "/s \"C:\\some file.reg\"");
    EXPECT_EQ(Utf16ToAnsi(link->WorkingDirectory), "C:\\users\\Public");
    EXPECT_EQ(Utf16ToAnsi(link->Description), "Registry editor");
    // The script gave "regedit.exe,1" as one text; the link holds the path and the index apart.
    EXPECT_EQ(Utf16ToAnsi(link->IconLocation), "C:\\windows\\regedit.exe");
    EXPECT_EQ(link->IconIndex, 1);
    // WindowStyle 7 in the script is the value of SW_SHOWMINNOACTIVE.
    EXPECT_EQ(link->ShowCommand, SW_SHOWMINNOACTIVE);
}

TEST(ShellLinkWine, WineStartsALinkWeWrite) {
    QS_REQUIRE_WINE_PREFIX();
    qstest::TempDir dir;
    const fs::path work = dir.Path() / "work folder";
    // The folder must exist before the start, since it becomes the current directory of cmd. The
    // space in its name checks that such a path comes through whole.
    fs::create_directory(work);
    const fs::path out = dir.Path() / "out.txt";
    TShellLink link;
    link.LocalPath = u"C:\\windows\\system32\\cmd.exe";
    // Without an argument, cd prints the current directory, so the output file shows at once that
    // target, arguments and working folder all arrived. The quotes protect a path with spaces.
    link.Arguments = AnsiToUtf16("/c cd > \"" + qstest::WinePathOf(out) + "\"");
    link.WorkingDirectory = AnsiToUtf16(qstest::WinePathOf(work));
    link.Description = u"Where am I";
    const fs::path lnk = dir.Path() / "Where am I.lnk";
    ASSERT_EQ(SaveShellLinkFile(lnk, link), ERROR_SUCCESS);

    const fs::path prefix = qstest::PrivateWinePrefix(dir.Path());
    // With /wait, start returns only after cmd has ended; otherwise the output could be read
    // before it is written.
    qstest::RunWine(prefix, {"wine", "start", "/wait", qstest::WinePathOf(lnk)});
    qstest::WaitForWineServer(prefix);
    std::string said = qstest::ReadFileBytes(out);
    // cmd ends its line with CR and LF, which the expected path does not have.
    while (!said.empty() && (said.back() == '\n' || said.back() == '\r' || said.back() == ' '))
        said.pop_back();
    // cmd ran (target and arguments) in the working folder of the link.
    EXPECT_EQ(said, qstest::WinePathOf(work));
}
