#pragma once
// The COM/OLE registration scan (category 13): class identifiers with an
// unknown application identifier or only missing servers, type libraries
// whose 32-bit file is missing, interfaces naming unknown or broken type
// libraries and proxy classes, programmatic identifiers naming unknown or
// broken classes. The identifier lists are read once; everything else is
// judged by lookups in them. Scanner thread only.
#include <cstdint>
#include <string>
#include <vector>

class TRegCleaner;

// One finding, below HKEY_CLASSES_ROOT.
struct TInvalidItem {
    std::uint32_t RootKey = 0;
    std::string KeyPath; // relative to the root
    std::string ValueName;
    std::string Data;
    std::string Description; // recorded, not shown
    std::int32_t Number = -1;
};

// A scan with more findings than this reports none of them: so many broken
// registrations mean the lists were misread, not that all are broken.
inline constexpr int kMaxComFindings = 500;

// The findings of the four phases in the order found; at most
// kMaxComFindings + 1 of them, the last one standing for "too many".
std::vector<TInvalidItem> FindInvalidComRegistrations(TRegCleaner& scanner);
void ScanComRegistrations(TRegCleaner& scanner);
