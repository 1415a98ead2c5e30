#pragma once
// The attributes of Windows paths of the opened system, answered from one
// listing per folder: a scan that asks after many names of one folder, or
// after the beginnings of a long text, lists that folder once, and asks
// nothing below a folder that is not there. Listings are kept for the
// cache's life, like the answers of a scan's file checker.
//
// One thread at a time.
#include "WinTypes.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

class TFolderListingCache {
  public:
    // As win::GetFileAttributes: INVALID_FILE_ATTRIBUTES when missing.
    win::DWORD GetFileAttributes(std::string_view path);

    int FolderListings() const { return listings_; } // folders read
    int DirectLookups() const { return direct_; }    // paths asked of the system as they are

  private:
    struct TFolder {
        std::unordered_map<std::string, win::DWORD> Names; // upper case, long and short
    };
    // Null when the folder cannot be listed.
    const TFolder* Listing(const std::string& folder);
    win::DWORD Direct(std::string_view path);

    std::unordered_map<std::string, std::unique_ptr<TFolder>> folders_; // by upper-case path
    int listings_ = 0;
    int direct_ = 0;
};
