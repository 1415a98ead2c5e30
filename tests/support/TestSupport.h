#pragma once
// Helpers shared by the tests: scratch folders and the Wine prefix of the run.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qstest {

// A fresh folder below the system's temporary folder, removed again when the
// object goes out of scope.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

// The Wine prefix made once per test run (QS_TEST_WINEPREFIX); empty when the
// run has none. Tests that need it call GTEST_SKIP() on empty only when
// running by hand: under CTest the prefix is always made first.
std::filesystem::path WinePrefix();

// Skips the test (from the test body or SetUp) when the run has no prefix.
#define QS_REQUIRE_WINE_PREFIX()                                                                   \
    if (qstest::WinePrefix().empty()) GTEST_SKIP() << "no Wine prefix (QS_TEST_WINEPREFIX)"

// A folder of small fixture files kept in the repository (tests/fixtures).
std::filesystem::path FixtureDir();

std::string ReadFileBytes(const std::filesystem::path& file);
void WriteFileBytes(const std::filesystem::path& file, const std::string& bytes);

// UTF-16LE bytes of `text`; `terminate` adds the two-byte terminator.
std::string Utf16Bytes(std::u16string_view text, bool terminate = false);
// The same as registry value data (REG_SZ and kin, terminated by default).
std::vector<unsigned char> Utf16Data(std::u16string_view text, bool terminate = true);
// A Unicode .reg file: the byte-order mark FF FE, then `text`.
std::string Utf16File(std::u16string_view text);

// The Latin-1 capitals U+00C0..U+00DE and the small letter each folds to as
// Wine folds it (U+00D7, a sign, stays itself).
constexpr std::u16string_view kLatin1Capitals =
    u"\u00C0\u00C1\u00C2\u00C3\u00C4\u00C5\u00C6\u00C7\u00C8\u00C9\u00CA\u00CB\u00CC\u00CD\u00CE"
    u"\u00CF\u00D0\u00D1\u00D2\u00D3\u00D4\u00D5\u00D6\u00D7\u00D8\u00D9\u00DA\u00DB\u00DC\u00DD"
    u"\u00DE";
constexpr std::u16string_view kLatin1Smalls =
    u"\u00E0\u00E1\u00E2\u00E3\u00E4\u00E5\u00E6\u00E7\u00E8\u00E9\u00EA\u00EB\u00EC\u00ED\u00EE"
    u"\u00EF\u00F0\u00F1\u00F2\u00F3\u00F4\u00F5\u00F6\u00D7\u00F8\u00F9\u00FA\u00FB\u00FC\u00FD"
    u"\u00FE";
static_assert(kLatin1Capitals.size() == 0xDE - 0xC0 + 1 && kLatin1Smalls.size() == 0xDE - 0xC0 + 1);

} // namespace qstest
