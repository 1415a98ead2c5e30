// Our import of ".reg" files gives the registry that Wine's own registry
// editor gives for the same files.
#include "DriveMap.h"
#include "RegFileImport.h"
#include "Registry.h"
#include "TestSupport.h"
#include "WindowsSystem.h"
#include "WineSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

using namespace win;
namespace fs = std::filesystem;

namespace {

// Every key below `path` with its values, one line each. Values are sorted:
// Wine's server keeps them in name order, Windows in the order they came.
void Dump(HKEY root, const std::string& path, std::ostringstream& out) {
    HKEY key = 0;
    // A key that cannot be opened adds nothing to the text, so two prefixes that both lack it
    // compare equal. The test therefore checks separately that the expected dump has content.
    if (RegOpenKeyEx(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    out << "[" << path << "]\n";
    std::string name;
    DWORD type = 0;
    std::vector<BYTE> data;
    std::vector<std::string> lines;
    for (DWORD i = 0; RegEnumValue(key, i, name, &type, &data) == ERROR_SUCCESS; ++i) {
        // Overwrites the type and data from the enumeration with the raw ones, so the dump
        // compares stored bytes.
        RegQueryValueRaw(key, name, &type, &data);
        std::ostringstream line;
        // A DWORD "m" of 1 comes out as "m" 4: 1 0 0 0. The bytes are cast to int below because a
        // BYTE would be streamed as a character.
        line << "\"" << name << "\" " << type << ":";
        for (BYTE b : data)
            line << ' ' << static_cast<int>(b);
        lines.push_back(line.str());
    }
    std::sort(lines.begin(), lines.end());
    for (const std::string& l : lines)
        out << l << "\n";
    // The names are gathered first and the key is closed before the recursion, so no handles pile
    // up with depth. Subkeys are not sorted, so their enumeration order is part of the comparison.
    std::vector<std::string> subKeys;
    for (DWORD i = 0; RegEnumKeyEx(key, i, name) == ERROR_SUCCESS; ++i)
        subKeys.push_back(name);
    RegCloseKey(key);
    for (const std::string& s : subKeys)
        Dump(root, path + "\\" + s, out);
}

// Both prefixes are read through our own registry code, so the dumps differ only where the hives
// do. It replaces whatever system is installed and leaves none behind, so a caller must save its
// own changes first.
std::string DumpPrefix(const fs::path& prefix) {
    InstallSystem(TWindowsSystem::Open(prefix));
    std::ostringstream out;
    Dump(HKEY_CURRENT_USER, "Software\\QsImport", out);
    Dump(HKEY_LOCAL_MACHINE, "Software\\QsImport", out);
    InstallSystem(nullptr);
    return out.str();
}

// Some lines undo earlier ones: "Gone" is set and then deleted, and Tree\Deep is removed with its
// child while Tree\Kept stays. This makes the order of application visible in the dump.
const char16_t kUnicodeFile[] =
    u"Windows Registry Editor Version 5.00\r\n"
    u"\r\n"
    u"[HKEY_CURRENT_USER\\Software\\QsImport\\Unicode]\r\n"
    u"@=\"default \u00E9\u20AC\"\r\n"
    u"\"Escapes\"=\"C:\\\\Program Files\\\\\\\"App\\\"\"\r\n"
    u"\"Dword\"=dword:8000000f\r\n"
    u"\"Binary\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,\\\r\n"
    u"  16,17,18,19,1a,1b,1c\r\n"
    u"\"Expand\"=hex(2):25,00,53,00,79,00,73,00,74,00,65,00,6d,00,52,00,6f,00,6f,00,\\\r\n"
    u"  74,00,25,00,00,00\r\n"
    u"\"Multi\"=hex(7):6f,00,6e,00,65,00,00,00,74,00,77,00,6f,00,00,00,00,00\r\n"
    u"\"Qword\"=hex(b):01,02,03,04,05,06,07,08\r\n"
    u"\"Empty\"=hex:\r\n"
    u"\"EmptyString\"=\"\"\r\n"
    u"\"Lines\"=\"one\\ntwo\\r\\n\"\r\n"
    u"\"Gone\"=\"soon\"\r\n"
    u"\"Gone\"=-\r\n"
    u"\r\n"
    u"[HKEY_CURRENT_USER\\Software\\QsImport\\Tree\\Deep\\Deeper]\r\n"
    u"\"x\"=\"1\"\r\n"
    u"[HKEY_CURRENT_USER\\Software\\QsImport\\Tree\\Kept]\r\n"
    u"[-HKEY_CURRENT_USER\\Software\\QsImport\\Tree\\Deep]\r\n"
    u"[HKEY_LOCAL_MACHINE\\Software\\QsImport\\Machine\\]\r\n"
    u"\"m\"=dword:00000001\r\n";

// "Multi" holds 8-bit strings, "ab" and "c", as a REGEDIT4 file may. The data of "Continued"
// resumes only after a blank line and a comment.
const char kAnsiFile[] = "REGEDIT4\r\n"
                         "\r\n"
                         "[HKEY_CURRENT_USER\\Software\\QsImport\\Ansi]\r\n"
                         "@=\"caf\xE9\"\r\n"
                         "\"Multi\"=hex(7):61,62,00,63,00,00\r\n"
                         "\"Dword\"=dword:0000002a\r\n"
                         "\"Continued\"=hex:01,\\\r\n"
                         "\r\n"
                         "  ; a note\r\n"
                         "  02\r\n";

} // namespace

TEST(RegFileImportWineTest, OurImportEqualsWhatWinesRegistryEditorImports) {
    QS_REQUIRE_WINE_PREFIX();
    qstest::TempDir dir;
    // Both sides start from copies of the same prefix, so a difference in the dumps comes from the
    // imports.
    const fs::path theirs = dir.Path() / "theirs", ours = dir.Path() / "ours";
    qstest::CopyWinePrefix(qstest::WinePrefix(), theirs);
    qstest::CopyWinePrefix(qstest::WinePrefix(), ours);
    const fs::path unicode = dir.Path() / "unicode.reg", ansi = dir.Path() / "ansi.reg";
    qstest::WriteFileBytes(unicode, qstest::Utf16File(kUnicodeFile));
    qstest::WriteFileBytes(ansi, kAnsiFile);

    for (const fs::path& file : {unicode, ansi}) {
        int code = -1;
        // Wine maps drive Z: to the root of the Unix file system by default, so /tmp/ansi.reg is
        // passed as Z:\tmp\ansi.reg.
        std::string z = "Z:" + file.string();
        for (char& c : z)
            if (c == '/') c = '\\';
        qstest::RunWine(theirs, {"wine", "regedit", "/s", z}, &code);
        EXPECT_EQ(code, 0) << file;
    }
    // The Wine server holds the registry in memory and writes the hive files later, so reading
    // them before it has finished could miss the import.
    qstest::WaitForWineServer(theirs);
    const std::string expected = DumpPrefix(theirs);
    // Without this, an import that did nothing on either side would compare equal.
    ASSERT_NE(expected.find("Unicode"), std::string::npos) << "Wine imported nothing";

    InstallSystem(TWindowsSystem::Open(ours));
    for (const fs::path& file : {unicode, ansi}) {
        TRegImportResult r = ImportRegFile(file);
        EXPECT_TRUE(r.Ok()) << file << ": " << (r.Problems.empty() ? "" : r.Problems[0].Reason);
    }
    // DumpPrefix opens the prefix anew, so the changes have to be on disk before this system is
    // dropped.
    CurrentSystem()->Flush();
    InstallSystem(nullptr);
    EXPECT_EQ(DumpPrefix(ours), expected);
}
