// libFuzzer harness for the reader of Wine's hive text files. Every key
// read keeps its raw text inside the source; reading all of it lets the
// sanitizers see a view that points outside.
#include "WineRegistryFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

std::size_t Walk(const win::TRegKeyNode& key, const std::string& source) {
    std::size_t bytes = key.name.size() + key.className.size();
    if (!key.rawText.empty() &&
        (key.rawText.data() < source.data() ||
         key.rawText.data() + key.rawText.size() > source.data() + source.size()))
        std::abort(); // raw text outside the file it came from
    for (char c : key.rawText)
        bytes += c == '\n';
    for (const auto& value : key.values)
        bytes += value.name.size() + value.data.size();
    for (const auto& sub : key.subKeys) {
        if (!sub || sub->parent != &key) std::abort();
        bytes += Walk(*sub, source);
    }
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto text = std::make_shared<const std::string>(reinterpret_cast<const char*>(data), size);
    win::TRegFileImage image;
    win::TRegFileError error;
    if (win::ParseWineRegistry(text, image, error) && image.root) Walk(*image.root, *text);
    return 0;
}
