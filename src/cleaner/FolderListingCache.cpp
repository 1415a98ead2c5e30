/*
 * Answers attribute queries for drive paths from folder listings held in memory. GetFileAttributes
 * walks the path name by name, looking each one up in the listing of the folder reached so far;
 * Listing reads a folder on first use and keeps it in folders_. Path forms a listing cannot answer
 * reliably go to Direct, which asks the system. A kept listing is not read again, so later changes
 * on disk do not show in it.
 */
#include "FolderListingCache.h"

#include "AnsiText.h"
#include "FileApi.h"

namespace {

// Names the listing answers alike to the system: no "." or "..", no
// wildcard, no trailing dot or space (the system drops those of the last
// name, which the caller has taken off).
bool IsPlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.back() != '.' &&
           name.back() != ' ' && name.find_first_of("*?/") == std::string_view::npos;
}

} // namespace

win::DWORD TFolderListingCache::Direct(std::string_view path) {
    ++direct_;
    return win::GetFileAttributes(path);
}

const TFolderListingCache::TFolder* TFolderListingCache::Listing(const std::string& folder) {
    const std::string key = AnsiUpperCase(folder);
    // The upper-case key lets different spellings of a folder share one listing. A null entry is
    // an answer too: the folder could not be listed.
    if (const auto known = folders_.find(key); known != folders_.end()) return known->second.get();
    ++listings_;
    std::unique_ptr<TFolder> listing;
    win::WIN32_FIND_DATA entry;
    win::HFIND find = win::FindFirstFile(folder + "\\*", &entry);
    if (find != win::INVALID_FIND_HANDLE) {
        listing = std::make_unique<TFolder>();
        do {
            if (entry.cFileName == "." || entry.cFileName == "..") continue;
            listing->Names.emplace(AnsiUpperCase(entry.cFileName), entry.dwFileAttributes);
            // Short names are entered as well, so that "C:\PROGRA~1" is found like the long name.
            if (!entry.cAlternateFileName.empty())
                listing->Names.emplace(AnsiUpperCase(entry.cAlternateFileName),
                                       entry.dwFileAttributes);
        } while (win::FindNextFile(find, &entry));
        win::FindClose(find);
    } else if (win::GetLastError() == win::ERROR_FILE_NOT_FOUND) {
        listing = std::make_unique<TFolder>(); // an empty folder
    }
    // A failed listing is stored as null, so the folder is not asked again. The pointer stays
    // valid as the map grows, since the map owns the listing through a unique_ptr.
    return folders_.emplace(key, std::move(listing)).first->second.get();
}

win::DWORD TFolderListingCache::GetFileAttributes(std::string_view path) {
    const bool drivePath = path.size() > 3 && path[1] == ':' && path[2] == '\\' &&
                           AsciiUpperChar(path[0]) >= 'A' && AsciiUpperChar(path[0]) <= 'Z';
    if (!drivePath) return Direct(path);
    // "C:\dir\" names the folder; "C:\file." and "C:\file " name the file.
    const bool folderOnly = path.back() == '\\';
    std::string_view named = path;
    if (folderOnly) named.remove_suffix(1);
    // Not done for a folder path: "C:\a.\" keeps its dot, fails IsPlainName and goes to Direct.
    while (named.size() > 3 && (named.back() == '.' || named.back() == ' ') && !folderOnly)
        named.remove_suffix(1);
    if (named.size() <= 3) return Direct(path);

    std::string folder(path.substr(0, 2));
    win::DWORD attributes = win::INVALID_FILE_ATTRIBUTES;
    std::string_view rest = named.substr(3);
    while (!rest.empty()) {
        const std::size_t cut = rest.find('\\');
        const std::string_view name = rest.substr(0, cut);
        rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
        // An empty name, as in "C:\a\\b", also ends here.
        if (!IsPlainName(name)) return Direct(path);
        const TFolder* listing = Listing(folder);
        if (!listing) return win::INVALID_FILE_ATTRIBUTES;
        const auto found = listing->Names.find(AnsiUpperCase(name));
        if (found == listing->Names.end()) {
            // Names the listing may not show: other short-name forms, and
            // dot-files the listing hides.
            if (name.find('~') != std::string_view::npos || name.front() == '.')
                return Direct(path);
            return win::INVALID_FILE_ATTRIBUTES;
        }
        attributes = found->second;
        // With more names to come this one must be a folder: "C:\b.txt\c" fails here if "b.txt" is
        // a file.
        if (!rest.empty() && !(attributes & win::FILE_ATTRIBUTE_DIRECTORY))
            return win::INVALID_FILE_ATTRIBUTES;
        folder += '\\';
        folder += name;
    }
    if (folderOnly && !(attributes & win::FILE_ATTRIBUTE_DIRECTORY))
        return win::INVALID_FILE_ATTRIBUTES;
    return attributes;
}
