/*
 * Makes and removes scratch folders, finds the run's prefix and fixtures through environment
 * variables, and reads, writes and encodes the bytes tests work on. Utf16Data and Utf16File both
 * build on Utf16Bytes, so the byte order is settled in one place.
 */
#include "TestSupport.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace qstest {

TempDir::TempDir() {
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = std::filesystem::temp_directory_path() /
                         ("qstest-" + std::to_string(rd()) + std::to_string(attempt));
        // False means the name is already taken, so the next attempt draws another; other errors
        // throw.
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("TempDir: cannot make a scratch folder");
}

TempDir::~TempDir() {
    // With an error code passed, a failed removal does not throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path WinePrefix() {
    const char* p = std::getenv("QS_TEST_WINEPREFIX");
    return p ? std::filesystem::path(p) : std::filesystem::path();
}

std::filesystem::path FixtureDir() {
    const char* p = std::getenv("QS_TEST_DATA");
    return p ? std::filesystem::path(p) : std::filesystem::path(QS_SOURCE_DIR "/tests/fixtures");
}

std::string ReadFileBytes(const std::filesystem::path& file) {
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFileBytes(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Utf16Bytes(std::u16string_view text, bool terminate) {
    std::string out;
    for (char16_t c : text) {
        // Low byte first: U+20AC becomes AC 20. Characters beyond U+FFFF are already two units
        // here.
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    if (terminate) out.append(2, '\0');
    return out;
}

std::vector<unsigned char> Utf16Data(std::u16string_view text, bool terminate) {
    const std::string bytes = Utf16Bytes(text, terminate);
    return {bytes.begin(), bytes.end()};
}

std::string Utf16File(std::u16string_view text) {
    return "\xFF\xFE" + Utf16Bytes(text);
}

} // namespace qstest
