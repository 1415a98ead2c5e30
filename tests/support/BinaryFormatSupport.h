#pragma once
// Test helpers for the readers of Windows file formats: small PE files built
// to order, and the mutations of the fuzz loops.
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace qstest {

// A node of a version resource, written with the alignment rules of the
// format. `valueLength` is stored as given so tests can lie with it.
struct VersionNode {
    std::u16string key;
    std::string value;
    std::uint16_t valueLength = 0;
    std::uint16_t type = 1;
    std::vector<VersionNode> children;
};
std::string WriteVersionNode(const VersionNode& node);

// A string node ("CompanyName" = "Wine") with the length in characters.
VersionNode VersionString(const std::u16string& name, const std::u16string& value);
// VS_VERSIONINFO with fixed info (file and product version), one string table
// per entry of `tables` and a Translation list.
struct VersionTable {
    std::u16string key;
    std::vector<std::pair<std::u16string, std::u16string>> strings;
};
std::string MakeVersionInfo(std::uint32_t fileMS, std::uint32_t fileLS,
                            const std::vector<VersionTable>& tables,
                            const std::vector<std::uint32_t>& translations);

// A PE file (PE32 or PE32+) whose .rsrc section holds RT_VERSION, name 1,
// one language entry per item.
std::string MakePeFile(bool pe32Plus,
                       const std::vector<std::pair<std::uint16_t, std::string>>& versionByLanguage);

// One to four damaging changes: bit flips, random or edge values written into
// 16- and 32-bit fields, or a cut. Offsets fall into `hot` ranges (begin, end)
// half of the time, anywhere otherwise.
void Mutate(std::string& bytes, std::mt19937& rng,
            const std::vector<std::pair<std::size_t, std::size_t>>& hot = {});

} // namespace qstest
