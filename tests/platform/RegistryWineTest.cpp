// The registry store against files that Wine itself wrote, and Wine reading
// what the store wrote. Needs the shared prefix of the test run.
#include "Registry.h"
#include "RegistryStore.h"
#include "TestSupport.h"
#include "WindowsSystem.h"
#include "WineRegistryFile.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace win;
namespace fs = std::filesystem;

namespace {

const char* const kHiveFiles[] = {"system.reg", "user.reg", "userdef.reg"};

fs::path SharedPrefix() {
    fs::path p = qstest::WinePrefix();
    return p;
}

#define REQUIRE_PREFIX()                                                                           \
    if (SharedPrefix().empty()) GTEST_SKIP() << "QS_TEST_WINEPREFIX is not set"

// The three hive files of the shared prefix, copied to a scratch prefix.
[[maybe_unused]] void CopyHives(const fs::path& to) {
    for (const char* f : kHiveFiles)
        fs::copy_file(SharedPrefix() / f, to / f);
}

} // namespace

TEST(RegistryWine, EveryHiveFileWrittenAfreshIsIdenticalToWhatWineWrote) {
    REQUIRE_PREFIX();
    for (const char* f : kHiveFiles) {
        SCOPED_TRACE(f);
        auto text = std::make_shared<const std::string>(qstest::ReadFileBytes(SharedPrefix() / f));
        TRegFileImage image;
        TRegFileError error;
        ASSERT_TRUE(ParseWineRegistry(text, image, error)) << error.line << ": " << error.message;
        for (bool reuse : {true, false}) {
            TRegFileOutput out;
            SerializeWineRegistry(*image.root, image.header, reuse, out);
            ASSERT_EQ(out.text.size(), text->size()) << "reuse " << reuse;
            EXPECT_TRUE(out.text == *text) << "reuse " << reuse;
        }
    }
}
