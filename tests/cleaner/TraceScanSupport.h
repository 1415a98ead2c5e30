#pragma once
// Helpers of the trace and history scan tests: one category run with the
// search folders the shell would give, rule archives written into a
// prefix, and the demo system opened with the archives the build made.
#include "OpenedSystem.h"
#include "RuleArchives.h"
#include "ScanTestSupport.h"

#include <filesystem>
#include <string>

namespace qstest {

// The temporary folders and the Desktop, Start Menu, Personal, Windows and
// System folders of the opened system, as the shell lists them for a scan.
TStringList ShellSearchFolders();

// Runs one category of the program on its thread, with the shell's search
// folders, and waits for its end.
TScanRecord RunCategory(const TScanOptions& options);

// Where the scan tests' fixture prefixes keep their rule archives.
inline constexpr const char* kFixtureSettingsDir = "C:\\qs\\Settings\\";

// A category's options without dates, reading the rule archives from
// `settingsDir`.
TScanOptions RuleScanOptions(std::int32_t category, std::string settingsDir = kFixtureSettingsDir);

// The demo system opened read-only, scanned with the archives the build made.
class DemoSystemScan : public ::testing::Test {
  protected:
    void SetUp() override;
    TScanRecord Scan(std::int32_t category);
    OpenedSystem System;
};

// Writes the archive text (lines joined by "\n") enciphered with `password`
// into `folder`, a host folder; made when missing.
void WriteRuleArchive(const std::filesystem::path& folder, TRuleArchiveKind kind,
                      const std::string& text, const std::string& password);

// "Key|*" and "Key|Value : Data" lines of every group, one block per group,
// each block sorted and the blocks in the order they were delivered.
std::string RecordText(const TScanRecord& record);

} // namespace qstest
