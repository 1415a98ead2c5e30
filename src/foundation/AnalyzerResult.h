#pragma once
// The outcome of analysing one registry text for a file reference. Declared
// here, below the registry cleaner, because the analysis cache of the
// foundation holds it.
#include <cstdint>
#include <string>

struct TAnalyzerResult {
    // 0 the referenced file is missing; 1 the reference is excluded or
    // ignored; 2 the file exists, or nothing could be checked.
    std::int32_t Status = 0;
    std::uint8_t NotAPath = 0; // 1: the text was not analysed as a path
    std::string Path;          // the path decided on (the text itself when none)
    std::string MatchText;     // the ignore word or text that excluded it

    bool operator==(const TAnalyzerResult&) const = default;
};
