// The reader against the real PE files of a Wine prefix, checked with what
// Wine's own version functions report (through the scripting host).
#include "PeVersionReader.h"

#include "AnsiCodePage.h"
#include "BinaryFormatSupport.h"
#include "TestSupport.h"
#include "WineSupport.h"

#include <gtest/gtest.h>

#include <map>

using namespace win;
namespace fs = std::filesystem;

namespace {

fs::path System32() {
    const fs::path prefix = qstest::WinePrefix();
    return prefix.empty() ? fs::path() : prefix / "drive_c/windows/system32";
}

// File name (lower case) -> "a.b.c.d", or "-" where Wine finds no version,
// for every file of a folder of drive C: ("windows\\system32").
std::map<std::string, std::string> VersionsByWine(const std::string& folder) {
    qstest::TempDir dir;
    const fs::path script = dir.Path() / "versions.vbs";
    qstest::WriteFileBytes(script, "Set fso = CreateObject(\"Scripting.FileSystemObject\")\r\n"
                                   "For Each f In fso.GetFolder(\"C:\\" +
                                       folder +
                                       "\").Files\r\n"
                                       "  v = \"-\"\r\n"
                                       "  On Error Resume Next\r\n"
                                       "  v = fso.GetFileVersion(f.Path)\r\n"
                                       "  If Err.Number <> 0 Or v = \"\" Then v = \"-\"\r\n"
                                       "  Err.Clear\r\n"
                                       "  WScript.Echo LCase(f.Name) & \"=\" & v\r\n"
                                       "Next\r\n");
    const fs::path prefix = qstest::PrivateWinePrefix(dir.Path());
    const std::string out =
        qstest::RunWine(prefix, {"wine", "cscript", qstest::WinePathOf(script)});
    qstest::WaitForWineServer(prefix);
    return qstest::NameValueLines(out);
}

} // namespace

TEST(PeVersionReaderWine, KnownFilesOfThePrefix) {
    QS_REQUIRE_WINE_PREFIX();
    auto kernel = ReadFileVersionInfo(System32() / "kernel32.dll");
    ASSERT_TRUE(kernel);
    ASSERT_FALSE(kernel->Translations.empty());
    const std::u16string key = TranslationKey(kernel->Translations[0]);
    EXPECT_EQ(key, u"040904B0");
    auto text = [&](const char16_t* name) {
        const std::u16string* v = kernel->FindString(key, name);
        return v ? Utf16ToAnsi(*v) : std::string("<none>");
    };
    EXPECT_EQ(text(u"CompanyName"), "Microsoft Corporation");
    EXPECT_EQ(text(u"FileDescription"), "Wine kernel DLL");
    EXPECT_EQ(text(u"OriginalFilename"), "kernel32.dll");
    EXPECT_EQ(text(u"FileVersion"),
              FormatVersion(kernel->Fixed.FileVersionMS, kernel->Fixed.FileVersionLS));
    // kernel32 carries its resource in several languages; the English one is read.
    EXPECT_EQ(kernel->ResourceLanguage, 0x0409);

    // Notepad and cmd have no version resource at all.
    EXPECT_FALSE(ReadFileVersionInfo(System32() / "notepad.exe"));
    EXPECT_FALSE(ReadFileVersionInfo(System32() / "cmd.exe"));
}

TEST(PeVersionReaderWine, EveryFileAgreesWithWine) {
    QS_REQUIRE_WINE_PREFIX();
    int withVersion = 0;
    const std::pair<const char*, const char*> folders[] = {
        {"windows", "drive_c/windows"}, {"windows\\system32", "drive_c/windows/system32"}};
    for (const auto& [folder, hostFolder] : folders) {
        const auto wine = VersionsByWine(folder);
        ASSERT_GT(wine.size(), 3u) << "the scripting host gave no list of " << folder;
        const fs::path host = qstest::WinePrefix() / hostFolder;
        for (const auto& [name, expected] : wine) {
            const fs::path file = host / name;
            if (!fs::is_regular_file(file)) continue;
            auto info = ReadFileVersionInfo(file);
            const std::string ours =
                info && info->HasFixedInfo
                    ? FormatVersion(info->Fixed.FileVersionMS, info->Fixed.FileVersionLS)
                    : "-";
            EXPECT_EQ(ours, expected) << file;
            if (!info) continue;
            ++withVersion;
            // Every string read stands in the file as UTF-16, name and value.
            const std::string bytes = qstest::ReadFileBytes(file);
            for (const auto& table : info->StringTables)
                for (const auto& [n, v] : table.Strings) {
                    EXPECT_NE(bytes.find(qstest::Utf16Bytes(n + u'\0')), std::string::npos) << file;
                    EXPECT_NE(bytes.find(qstest::Utf16Bytes(v)), std::string::npos) << file;
                }
        }
    }
    EXPECT_GT(withVersion, 100);
}

TEST(PeVersionReaderWine, SurvivesMutationsOfARealFile) {
    QS_REQUIRE_WINE_PREFIX();
    // The smallest file that has a version resource keeps the loop quick.
    fs::path smallest;
    std::uintmax_t size = UINTMAX_MAX;
    for (const auto& e : fs::directory_iterator(System32())) {
        if (!e.is_regular_file() || e.file_size() >= size || e.path().extension() != ".dll")
            continue;
        if (ReadFileVersionInfo(e.path())) smallest = e.path(), size = e.file_size();
    }
    ASSERT_FALSE(smallest.empty());
    const std::string good = qstest::ReadFileBytes(smallest);
    // Hot spots: the headers, the resource section (found by its name in the
    // section table) and the version block itself.
    std::vector<std::pair<std::size_t, std::size_t>> hot = {{0, 1024}};
    const std::size_t rsrc = good.find(std::string(".rsrc\0\0\0", 8));
    if (rsrc != std::string::npos && rsrc + 24 <= good.size()) {
        const auto raw = static_cast<unsigned char>(good[rsrc + 20]) |
                         static_cast<unsigned char>(good[rsrc + 21]) << 8 |
                         static_cast<unsigned char>(good[rsrc + 22]) << 16;
        hot.emplace_back(raw, raw + 512);
    }
    const std::size_t vs = good.find(qstest::Utf16Bytes(u"VS_VERSION_INFO"));
    ASSERT_NE(vs, std::string::npos);
    hot.emplace_back(vs - 6, vs + 1024);

    std::mt19937 rng(1160);
    int read = 0;
    for (int i = 0; i < 3000; ++i) {
        std::string bytes = good;
        qstest::Mutate(bytes, rng, hot);
        if (ReadVersionInfo(bytes)) ++read;
    }
    EXPECT_GT(read, 0);
    EXPECT_LT(read, 3000);
}
