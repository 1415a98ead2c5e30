/*
 * Keeps pending hive replacements in a text record in the prefix, a line per hive with three
 * tab-separated paths: the hive, its staged replacement and the backup name. RecordHiveSwap stages
 * the new file before it writes the line. CarryOutHiveSwaps reads the lines back, parses each
 * staged file again, keeps the old hive under the backup name and renames the staged one over it.
 * The record is removed last, so a run cut short can start again from it.
 */
#include "HiveSwap.h"

#include "AtomicFile.h"
#include "HiveFile.h"
#include "WineRegistryFile.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <sstream>
#include <unistd.h>

namespace win {
namespace {

const char kSwapRecordName[] = "registry-replace.pending";

} // namespace

LONG RecordHiveSwap(const std::filesystem::path& prefix, const std::filesystem::path& hiveFile,
                    const std::filesystem::path& newFile, const std::filesystem::path& oldFile,
                    std::string_view text) {
    // The new file moves beside the hive at once (as Windows takes it over);
    // the swap itself waits for the next open.
    std::filesystem::path staged = hiveFile;
    staged += ".replace-new";
    if (::rename(newFile.c_str(), staged.c_str()) != 0) {
        // rename cannot cross file systems (EXDEV). The text is then written beside the hive
        // instead, and the source file is removed only once that has succeeded.
        if (errno != EXDEV) return HiveFileError(errno);
        if (LONG r = HiveFileError(ReplaceHostFileAtomically(staged, text))) return r;
        ::unlink(newFile.c_str());
    }
    std::filesystem::path record = prefix / kSwapRecordName;
    std::string lines, kept;
    ReadWholeHostFile(record, lines);
    std::istringstream in(lines);
    // Drops an earlier line for the same hive, so the latest request wins; the other hives' lines
    // are kept as they are.
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line.substr(0, line.find('\t')) != hiveFile.string())
            kept += line + '\n';
    kept += hiveFile.string() + '\t' + staged.string() + '\t' + oldFile.string() + '\n';
    return HiveFileError(ReplaceHostFileAtomically(record, kept));
}

std::string CarryOutHiveSwaps(const std::filesystem::path& prefix) {
    std::filesystem::path record = prefix / kSwapRecordName;
    std::string lines;
    if (!ReadWholeHostFile(record, lines)) return "";
    std::string notes;
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);) {
        auto a = line.find('\t'), b = line.find('\t', a == std::string::npos ? a : a + 1);
        if (a == std::string::npos || b == std::string::npos) continue;
        std::filesystem::path hive = line.substr(0, a), staged = line.substr(a + 1, b - a - 1),
                              old = line.substr(b + 1);
        if (!IdentityOf(staged).exists) continue; // carried out before an interruption
        auto text = std::make_shared<std::string>();
        TRegFileImage image;
        TRegFileError error;
        if (!ReadWholeHostFile(staged, *text) || !ParseWineRegistry(text, image, error)) {
            notes += staged.string() + " does not parse; " + hive.string() + " was kept. ";
            continue;
        }
        // Keep the old hive under its backup name, then move the new one in:
        // the hive file exists at every moment.
        TFileIdentity oldId = IdentityOf(old), hiveId = IdentityOf(hive);
        // When both names already share device and inode, an earlier run made the link and stopped
        // before the rename, so only the rename is left. Any other existing backup file is never
        // overwritten.
        if (hiveId.exists &&
            !(oldId.exists && oldId.inode == hiveId.inode && oldId.device == hiveId.device)) {
            if (oldId.exists) {
                notes += old.string() + " exists already; " + hive.string() + " was kept. ";
                continue;
            }
            // A hard link gives the old hive its second name without copying. Where linking fails,
            // the bytes are copied to the backup name instead.
            if (::link(hive.c_str(), old.c_str()) != 0) {
                std::string bytes;
                if (!ReadWholeHostFile(hive, bytes) || CreateHostFileAtomically(old, bytes)) {
                    notes += "cannot keep " + hive.string() + " as " + old.string() + ". ";
                    continue;
                }
            }
        }
        if (::rename(staged.c_str(), hive.c_str()) != 0)
            notes += "cannot move " + staged.string() + " to " + hive.string() + ". ";
        SyncFolderOf(hive);
    }
    ::unlink(record.c_str());
    while (!notes.empty() && notes.back() == ' ')
        notes.pop_back();
    return notes.empty() ? "" : "A hive replacement was not carried out: " + notes;
}

} // namespace win
