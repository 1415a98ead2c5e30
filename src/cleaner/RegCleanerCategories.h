#pragma once
// The scan categories the scanner thread can run, by id. A category is one
// unit of its own with one entry in the table of RegCleanerCategories.cpp;
// the scan driver knows categories only through this table.
#include <cstdint>
#include <span>

class TRegCleaner;

struct TCategoryScan {
    std::int32_t CategoryId = 0;
    void (*Run)(TRegCleaner& scanner) = nullptr;
    // The scan reads the current user's hive, so its items get their
    // HKEY_USERS twins.
    bool UsesUserHive = false;
    // The scan walks HKEY_USERS, where the current user's hive is the one
    // already scanned as HKEY_CURRENT_USER: its items there are dropped.
    bool SkipsCurrentUserHive = false;
    // Related groups may lie anywhere in the sorted list, not only near
    // each other: every pair is compared when merging.
    bool MergesAllPairs = false;
};

// Every category of the program. An id without an entry scans nothing.
std::span<const TCategoryScan> CategoryScans();
// The entry of an id in a table; null when there is none.
const TCategoryScan* FindCategoryScan(std::span<const TCategoryScan> table, std::int32_t id);
