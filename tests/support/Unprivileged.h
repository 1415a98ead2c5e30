#pragma once
// Root reads every file, so a test of what the program does with a file it
// cannot read shows nothing when run as root (as CI runs). These run such a
// test body as a plain user either way.
#include <filesystem>
#include <functional>

namespace qstest {

// Runs `body` under a user the file permissions bind. A plain user runs it
// here; root runs it in a forked child that first hands the folder `scratch`
// (and all below it) to "nobody" (65534) and drops to that user. Failures
// of the body fail the calling test in both cases.
void RunUnprivileged(const std::filesystem::path& scratch, const std::function<void()>& body);

} // namespace qstest
