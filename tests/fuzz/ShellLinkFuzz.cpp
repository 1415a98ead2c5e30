// libFuzzer harness for the shell-link reader and writer (make fuzz).
// A link that reads must write again (when it has a target we can write) and
// read back with the same fields.
#include "ShellLink.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    win::ReadProgramInformation(input);
    auto link = win::ReadShellLink(input);
    if (!link) return 0;
    link->TargetPath(true);
    if (auto bytes = win::WriteShellLink(*link)) {
        auto back = win::ReadShellLink(*bytes);
        if (!back || back->Arguments != link->Arguments || back->Description != link->Description ||
            back->IconIndex != link->IconIndex || back->HotKey != link->HotKey)
            std::abort();
    }
    return 0;
}
