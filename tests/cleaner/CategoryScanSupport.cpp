/*
 * Builds a small Windows system in a temporary folder and turns the results of category scans into
 * sorted text that tests can compare. TCategorySystem must be alive while a scan runs, since the
 * scans read the system it opened. CategoryFindings shortens the result to whole keys and the
 * values outside them, while CategoryGroups keeps the groups apart.
 */
#include "CategoryScanSupport.h"

#include "FixturePrefix.h"
#include "ScanTestSupport.h"

#include "StringToolsUnit.h"

#include <algorithm>

namespace qstest {

TCategorySystem::TCategorySystem(const std::string& systemBlocks, const std::string& userBlocks,
                                 std::initializer_list<const char*> files) {
    MakeMiniPrefix(dir_.Path());
    for (const char* file : files) {
        const std::string_view relative = file;
        // A name ending in a slash, such as "windows/temp/", makes a folder; other names make a
        // file with the content "MZ".
        if (relative.ends_with('/'))
            std::filesystem::create_directories(dir_.Path() / "drive_c" / relative);
        else
            AddDriveCFile(dir_.Path(), file, "MZ");
    }
    WriteHives(dir_.Path(), systemBlocks, userBlocks);
    // Opened last, when the files and hives are in place.
    system_.Open(dir_.Path());
}

TScanOptions CategoryOptions(std::int32_t category) {
    TScanOptions options;
    options.CategoryId = category;
    options.IsNT5OrLater = false;
    options.NormalMode = true;
    return options;
}

std::vector<std::string> CategoryFindings(std::int32_t category) {
    return CategoryFindings(CategoryOptions(category));
}

std::vector<std::string> CategoryFindings(const TScanOptions& options) {
    const TScanRecord record = RunScan(options, CategoryScans());
    std::vector<std::string> lines;
    for (const TFoundGroup& found : record.Groups) {
        std::vector<TRegCleanerDataItem> items;
        for (int i = 0; i < found.Group->Count(); ++i) {
            TRegCleanerDataItem item;
            found.Group->Get(i, item);
            if (!item.Deleted) items.push_back(std::move(item));
        }
        // Below a whole key, its own listing.
        auto underWholeKey = [&](const std::string& key, bool strictly) {
            // The added backslash keeps neighbours apart: "A\B" covers "A\B\C" but not "A\BC".
            // With strictly set, an equal key does not count, or each whole key would hide itself.
            return std::any_of(items.begin(), items.end(), [&](const TRegCleanerDataItem& whole) {
                if (!whole.KeyOnly) return false;
                if (!strictly && TextEquals(whole.Key, key)) return true;
                return key.size() > whole.Key.size() &&
                       TextEquals(std::string_view(key).substr(0, whole.Key.size() + 1),
                                  whole.Key + "\\");
            });
        };
        for (const TRegCleanerDataItem& item : items) {
            if (underWholeKey(item.Key, item.KeyOnly)) continue;
            lines.push_back(item.KeyOnly ? item.Key + "|*" : item.Key + "|" + item.ValueName);
        }
    }
    std::sort(lines.begin(), lines.end());
    // unique drops only neighbouring duplicates, so the sort must come first.
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    return lines;
}

std::vector<std::string> CategoryGroups(const TScanOptions& options) {
    return GroupBlocks(RunScan(options, CategoryScans()));
}

} // namespace qstest
