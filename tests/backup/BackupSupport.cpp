/*
 * Turns a registry tree into text that tests can compare, writes values with raw type and bytes,
 * and sets up a scratch drive with a user hive and a backup folder. The dump walks down from the
 * given key and prints a key before its sub-keys.
 */
#include "BackupSupport.h"

#include "Registry.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

using namespace win;

namespace qstest {

namespace {

void DumpLevel(HKEY root, const std::string& path, std::string& out) {
    HKEY key = 0;
    // A key that is missing or cannot be opened adds nothing, so a missing root gives an empty
    // text.
    if (RegOpenKeyEx(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    out += "[" + path + "]\n";
    std::string name;
    DWORD type = 0;
    std::vector<BYTE> data;
    std::vector<std::string> lines, subKeys;
    for (DWORD i = 0; RegEnumValue(key, i, name, nullptr, nullptr) == ERROR_SUCCESS; ++i) {
        RegQueryValueRaw(key, name, &type, &data);
        std::string line = "\"" + name + "\" " + std::to_string(type) + ":";
        // Room for a blank, two hex digits and the terminating zero.
        char hex[4];
        for (BYTE b : data) {
            std::snprintf(hex, sizeof hex, " %02x", b);
            line += hex;
        }
        lines.push_back(line);
    }
    for (DWORD i = 0; RegEnumKeyEx(key, i, name) == ERROR_SUCCESS; ++i)
        subKeys.push_back(name);
    // Closed before the descent, so one key is open at a time however deep the tree is.
    RegCloseKey(key);
    // Sorting makes the text independent of the order in which values are enumerated; sub-keys
    // keep their enumeration order.
    std::sort(lines.begin(), lines.end());
    for (const std::string& line : lines)
        out += line + "\n";
    for (const std::string& sub : subKeys)
        DumpLevel(root, path + "\\" + sub, out);
}

} // namespace

std::string DumpKeyTree(HKEY root, const std::string& path) {
    std::string out;
    DumpLevel(root, path, out);
    return out;
}

void SetRawValue(HKEY root, const std::string& path, const std::string& name, DWORD type,
                 const std::vector<unsigned char>& data) {
    HKEY key = 0;
    if (RegCreateKeyEx(root, path, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
    RegSetValueRaw(key, name, type, data);
    RegCloseKey(key);
}

std::string UserHive(const std::string& blocks) {
    return "WINE REGISTRY Version 2\n;; All keys relative to "
           "REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=win64\n\n" +
           blocks;
}

BackupScratch::BackupScratch(const std::string& userBlocks)
    : drive_(std::make_unique<ScratchDrive>(UserHive(userBlocks))) {
    std::filesystem::create_directories(drive_->Host(kRoot));
}

} // namespace qstest
