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

} // namespace qstest
