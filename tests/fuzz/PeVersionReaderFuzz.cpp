// libFuzzer harness for the version-resource reader (make fuzz).
#include "PeVersionReader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // Each table the reader reports is searched by its own key, so the lookup also runs on parsed
    // data taken from arbitrary input.
    if (auto info = win::ReadVersionInfo(bytes, 0x0407))
        for (const auto& table : info->StringTables)
            info->FindString(table.Key, u"FileVersion");
    return 0;
}
