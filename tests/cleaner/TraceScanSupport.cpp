/*
 * Builds the options of a single category, gives a scanner the shell's folders, runs it to its end
 * and turns the record into text; it also writes rule archives and opens the demo system. The
 * folders are those of the opened system, so a test opens a prefix before it calls RunCategory.
 */
#include "TraceScanSupport.h"

#include "DataArchiveManagerUnit.h"
#include "InfoToolsUnit.h"
#include "SpecialFolders.h"
#include "WindowsSystem.h"

#include <gtest/gtest.h>

namespace qstest {

TStringList ShellSearchFolders() {
    TStringList folders = FindTempFolders(true, true);
    for (int csidl : {win::CSIDL_DESKTOPDIRECTORY, win::CSIDL_STARTMENU, win::CSIDL_PERSONAL,
                      win::CSIDL_WINDOWS, win::CSIDL_SYSTEM}) {
        std::string path;
        // A folder the system cannot name is left out of the list and does not fail the test.
        if (win::SHGetSpecialFolderPath(path, csidl)) folders.Add(path);
    }
    return folders;
}

TScanRecord RunCategory(const TScanOptions& options) {
    TScanRecord record;
    TRegCleaner scanner(options);
    scanner.SetSearchFolders(ShellSearchFolders());
    // No lock is passed: the record is read only after Join, when the scan's thread has ended. It
    // is declared before the scanner and so outlives it.
    scanner.SetEvents(RecordingEvents(record));
    scanner.Start();
    scanner.Join();
    return record;
}

TScanOptions RuleScanOptions(std::int32_t category, std::string settingsDir) {
    TScanOptions options;
    options.CategoryId = category;
    options.IsNT5OrLater = false;
    options.SettingsDir = std::move(settingsDir);
    return options;
}

void DemoSystemScan::SetUp() {
    if (!std::filesystem::exists(win::DemoPrefix() / ".quillstone-demo"))
        GTEST_SKIP() << "the demo system is made by the build (target demo-system)";
    win::OpenOptions options;
    options.readOnly = true;
    System.Open(win::DemoPrefix(), options);
}

TScanRecord DemoSystemScan::Scan(std::int32_t category) {
    // The shipped archives, reached through the demo system's drive Z:.
    return RunCategory(
        RuleScanOptions(category, *System.Drives().ToWindowsPath(QS_BUILT_DATA) + "\\"));
}

void WriteRuleArchive(const std::filesystem::path& folder, TRuleArchiveKind kind,
                      const std::string& text, const std::string& password) {
    std::filesystem::create_directories(folder);
    TDataArchiveManager archive;
    archive.Lines.SetText(text);
    // ASSERT_TRUE returns from this function alone, which is why the function has to be void.
    ASSERT_TRUE(
        archive.SaveToHostFile(folder / std::string(RuleArchiveInfo(kind).FileName), password));
}

std::string RecordText(const TScanRecord& record) {
    std::string text;
    for (const TFoundGroup& found : record.Groups)
        text += GroupLines(*found.Group) + "--\n";
    return text;
}

} // namespace qstest
