// libFuzzer target for the version-resource reader; not part of the build.
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -I src/platform \
//     tests/fuzz/PeVersionReaderFuzz.cpp src/platform/PeVersionReader.cpp -o pe-fuzz
//   ./pe-fuzz -max_len=65536 CORPUS_DIR   (seed it with a few small .dll files)
#include "PeVersionReader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (auto info = win::ReadVersionInfo(bytes, 0x0407))
        for (const auto& table : info->StringTables)
            info->FindString(table.Key, u"FileVersion");
    return 0;
}
