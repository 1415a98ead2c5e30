// libFuzzer harness for the reader of ".reg" import files: any bytes give a
// list of changes and problems, each tied to a line of the file.
#include "RegFileParser.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const win::TRegFileParse parse = win::ParseRegFile(bytes);
    // No line can lie past the number of line ends (of either width) + 1.
    const int lines = static_cast<int>(std::count(bytes.begin(), bytes.end(), '\n')) + 1;
    for (const auto& op : parse.Ops)
        if (op.Line < 1 || op.Line > lines || op.Root == 0) std::abort();
    for (const auto& problem : parse.Problems)
        if (problem.Line < 0 || problem.Line > lines || problem.Reason.empty()) std::abort();
    if (!parse.Ops.empty() && !parse.Recognised) std::abort();
    return 0;
}
