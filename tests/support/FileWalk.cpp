/*
 * Walks a folder tree depth first: a subfolder is finished before its parent's listing goes on.
 */
#include "FileWalk.h"

#include "FileApi.h"

namespace qstest {

void ForEachFileBelow(const std::string& folder,
                      const std::function<void(const std::string& path)>& onFile) {
    win::WIN32_FIND_DATA fd;
    win::HFIND h = win::FindFirstFile(folder + "*.*", &fd);
    // A folder that cannot be listed adds no files and raises no error.
    if (h == win::INVALID_FIND_HANDLE) return;
    do {
        if (fd.cFileName == "." || fd.cFileName == "..") continue;
        const std::string path = folder + fd.cFileName;
        if (fd.dwFileAttributes & win::FILE_ATTRIBUTE_DIRECTORY) {
            // A link back to a parent folder would otherwise make the recursion endless.
            if (!(fd.dwFileAttributes & win::FILE_ATTRIBUTE_REPARSE_POINT))
                ForEachFileBelow(path + "\\", onFile);
        } else {
            onFile(path);
        }
    } while (win::FindNextFile(h, &fd));
    win::FindClose(h);
}

} // namespace qstest
