// The deleting and registry-writing operations of TBackupTool and their
// summary. They save nothing themselves: callers back up first.
#include "AnsiCodePage.h"
#include "AnsiText.h"
#include "BackupTool.h"
#include "FastRegistry.h"
#include "FileApi.h"
#include "RegFileImport.h"
#include "Registry.h"
#include "StringToolsUnit.h"

#include <exception>

using namespace win;

namespace {

// The length of a value's data in its text form, for the freed-size estimate.
std::int64_t TextLengthOf(DWORD type, const std::vector<BYTE>& data) {
    // A DWORD counts as its signed decimal text: the bytes FF FF FF FF read as -1 and count 2.
    // With fewer than 4 bytes it falls through to the type check below and counts 0.
    if (type == REG_DWORD && data.size() >= 4) {
        const auto v = static_cast<std::int32_t>(data[0] | data[1] << 8 | data[2] << 16 |
                                                 static_cast<std::uint32_t>(data[3]) << 24);
        return static_cast<std::int64_t>(std::to_string(v).size());
    }
    if (type != REG_SZ && type != REG_EXPAND_SZ && type != REG_MULTI_SZ) return 0;
    std::u16string units(data.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    if (type != REG_MULTI_SZ) {
        const std::size_t end = units.find(u'\0');
        return static_cast<std::int64_t>(Utf16ToAnsi(units.substr(0, end)).size());
    }
    // Lines separated by CR LF: every zero but the closing two adds two.
    while (!units.empty() && units.back() == u'\0')
        units.pop_back();
    std::int64_t length = static_cast<std::int64_t>(Utf16ToAnsi(units).size());
    // Each inner zero is already one character of the converted text, so one more makes it two.
    // The lines "a" and "b" are a, 0, b after the trimming: 3 plus 1 is 4, the length of "a", CR,
    // LF, "b".
    for (char16_t u : units)
        if (u == u'\0') length += 1;
    return length;
}

// The kinds DeleteKeyOfRoot deletes and counts one by one. Others, such as REG_QWORD, enter
// neither DeletedValues nor FreedBytes.
bool IsDeletableKind(DWORD type) {
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ || type == REG_DWORD ||
           type == REG_BINARY;
}

// Registry files write a key's default value as "@", while the registry functions know it by an
// empty name. Other names stay untrimmed, since spaces can belong to them.
std::string DefaultName(std::string_view name) {
    return Trim(name) == "@" ? std::string() : std::string(name);
}

} // namespace

// Cuts at the first backslash: "HKEY_CURRENT_USER\Software\X" gives the root "HKEY_CURRENT_USER"
// and the path "Software\X". Text without a backslash goes wholly into keyPath and leaves rootName
// empty, so a bare root name is not taken as a root.
void TBackupTool::SplitKeyPath(std::string_view fullKeyPath, std::string& rootName,
                               std::string& keyPath) {
    const std::size_t cut = fullKeyPath.find('\\');
    if (cut == std::string_view::npos) {
        rootName.clear();
        keyPath = Trim(fullKeyPath);
        return;
    }
    rootName = Trim(fullKeyPath.substr(0, cut));
    keyPath = Trim(fullKeyPath.substr(cut + 1));
}

int TBackupTool::DeleteValue(std::string_view fullKeyPath, std::string_view valueName) {
    std::string root, path;
    SplitKeyPath(fullKeyPath, root, path);
    return DeleteValueOfRoot(root, path, valueName);
}

// Returns 0 on success, kResultNotOpened for a bad root name, an empty path or a key that does not
// open, kResultValueMissing when the value cannot be read, and otherwise the code of
// RegDeleteValue.
int TBackupTool::DeleteValueOfRoot(std::string_view rootName, std::string_view keyPath,
                                   std::string_view valueName) {
    if (!IsRootKeyName(rootName) || Trim(keyPath).empty()) return kResultNotOpened;
    HKEY key = 0;
    if (RegOpenKeyEx(RootKeyFromName(rootName), Trim(keyPath), 0, KEY_ALL_ACCESS, &key) !=
        ERROR_SUCCESS)
        return kResultNotOpened;
    const std::string name = DefaultName(valueName);
    DWORD type = 0;
    std::vector<BYTE> data;
    // The data is read before the delete because its length cannot be found afterwards. The name
    // "Path" with the text "C:\x" adds 8 * (4 + 4) = 64 to FreedBytes.
    if (RegQueryValueRaw(key, name, &type, &data) != ERROR_SUCCESS) {
        RegCloseKey(key);
        return kResultValueMissing;
    }
    const LONG rc = RegDeleteValue(key, name);
    RegCloseKey(key);
    if (rc == ERROR_SUCCESS) {
        ++DeletedValues;
        FreedBytes += 8 * (TextLengthOf(type, data) + static_cast<std::int64_t>(name.size()));
    }
    return rc;
}

int TBackupTool::DeleteKey(std::string_view fullKeyPath) {
    std::string root, path;
    SplitKeyPath(fullKeyPath, root, path);
    return DeleteKeyOfRoot(root, path);
}

// Empties the key, calls itself for each subkey and removes the key from its parent last, so each
// level counts its own values and one key. The first failure ends the whole run with its code;
// what was deleted by then stays deleted and counted. A root key itself is refused, as its path is
// empty.
int TBackupTool::DeleteKeyOfRoot(std::string_view rootName, std::string_view keyPathText) {
    const std::string keyPath = Trim(keyPathText);
    if (!IsRootKeyName(rootName) || keyPath.empty()) return kResultNotOpened;
    const HKEY root = RootKeyFromName(rootName);
    const std::string path = WithTrailingBackslash(keyPath);
    HKEY key = 0;
    if (RegOpenKeyEx(root, path, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return kResultNotOpened;

    // Names first: deleting while enumerating shifts the indexes.
    std::vector<std::string> names;
    std::string name;
    for (DWORD i = 0; RegEnumValue(key, i, name, nullptr, nullptr) == ERROR_SUCCESS; ++i)
        names.push_back(name);
    DWORD type = 0;
    std::vector<BYTE> data;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i % 10 == 9) Pump();
        if (RegQueryValueRaw(key, names[i], &type, &data) != ERROR_SUCCESS) continue;
        // Other kinds go with the key.
        if (!IsDeletableKind(type)) continue;
        const LONG rc = RegDeleteValue(key, names[i]);
        if (rc != ERROR_SUCCESS) {
            RegCloseKey(key);
            return rc;
        }
        ++DeletedValues;
        FreedBytes += 8 * (TextLengthOf(type, data) + static_cast<std::int64_t>(names[i].size()));
    }
    names.clear();
    // The subkey names are gathered in full before the recursion removes the first of them. The
    // handle is closed before it too, so no level holds its key open while the levels below are
    // deleted.
    for (DWORD i = 0; RegEnumKeyEx(key, i, name) == ERROR_SUCCESS; ++i)
        names.push_back(name);
    RegCloseKey(key);
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i % 10 == 9) Pump();
        if (const int rc = DeleteKeyOfRoot(rootName, path + names[i]); rc != 0) return rc;
    }

    // RegDeleteKeyTree wants the parent and the last part of the path: "Software\X\Y" splits into
    // "Software\X" and "Y". A key directly under the root has no backslash, so parentPath stays
    // empty and the root serves as the parent.
    std::string own = WithoutTrailingBackslash(keyPath), parentPath;
    if (const std::size_t cut = own.find_last_of('\\'); cut != std::string::npos) {
        parentPath = own.substr(0, cut);
        own = own.substr(cut + 1);
    }
    HKEY parent = 0;
    if (RegOpenKeyEx(root, parentPath, 0, KEY_ALL_ACCESS, &parent) != ERROR_SUCCESS)
        return kResultNotOpened;
    const LONG rc = RegDeleteKeyTree(parent, own);
    RegCloseKey(parent);
    if (rc == ERROR_SUCCESS) {
        ++DeletedKeys;
        FreedBytes += 8 * static_cast<std::int64_t>(own.size());
    }
    return rc;
}

// Returns 0, the Windows error code, or kResultUnexpected for an exception. The size is taken
// before the delete; when the attributes cannot be read, the delete is still tried and the file
// counts as 0 bytes.
int TBackupTool::DeleteFile(std::string_view path) {
    try {
        WIN32_FILE_ATTRIBUTE_DATA info;
        std::uint64_t size = 0;
        if (GetFileAttributesEx(path, &info)) {
            size = info.nFileSize;
            DWORD attributes = info.dwFileAttributes;
            // Windows refuses to delete a read-only file. The bits are cleared one after another,
            // and when none is left FILE_ATTRIBUTE_NORMAL is set, the value for "no attributes":
            // 0x21 becomes 0x20, then 0x80.
            for (DWORD bit : {FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_SYSTEM, FILE_ATTRIBUTE_HIDDEN,
                              FILE_ATTRIBUTE_ARCHIVE})
                if (attributes & bit) {
                    attributes &= ~bit;
                    SetFileAttributes(path, attributes ? attributes : FILE_ATTRIBUTE_NORMAL);
                }
        }
        // The win:: prefix is needed: inside the class the bare name finds this method, which
        // would then call itself.
        if (!win::DeleteFile(path)) return static_cast<int>(GetLastError());
        ++DeletedFiles;
        FreedBytes += static_cast<std::int64_t>(size);
        return 0;
    } catch (const std::exception&) {
        return kResultUnexpected;
    }
}

// Deletes the files, then each subfolder through itself, then calls itself once more: with the
// subfolders gone, that call takes the RemoveDirectory branch, where the folder is counted. A
// folder that does not exist gives 0, and the first failure stops the run with its code.
int TBackupTool::DeleteFolder(std::string_view folderText) {
    try {
        if (!SafeDirExists(folderText)) return 0;
        const std::string folder = WithTrailingBackslash(folderText);
        // A link is removed itself: what it points to lies outside the tree.
        if (HasFileAttr(WithoutTrailingBackslash(folder), FILE_ATTRIBUTE_REPARSE_POINT))
            return RemoveDirectory(WithoutTrailingBackslash(folder))
                       ? 0
                       : static_cast<int>(GetLastError());
        const TStringList files = ListFiles(folder, true, "*", true);
        for (int i = 0; i < files.Count(); ++i) {
            if (i % 10 == 9) Pump();
            if (const int rc = DeleteFile(files[i]); rc != 0) return rc;
        }
        const TStringList subFolders = ListSubFolders(folder, true, true);
        if (subFolders.IsEmpty()) {
            if (!RemoveDirectory(WithoutTrailingBackslash(folder)))
                return static_cast<int>(GetLastError());
            ++DeletedFolders;
            return 0;
        }
        for (int i = 0; i < subFolders.Count(); ++i)
            if (const int rc = DeleteFolder(subFolders[i]); rc != 0) return rc;
        return DeleteFolder(folder);
    } catch (const std::exception&) {
        return kResultUnexpected;
    }
}

int TBackupTool::WriteTextValue(std::string_view fullKeyPath, std::string_view valueName,
                                std::string_view text) {
    std::string root, path;
    SplitKeyPath(fullKeyPath, root, path);
    return WriteTextValueOfRoot(root, path, valueName, text);
}

// Keeps the type of an existing text value, so that a REG_EXPAND_SZ value still has its variables
// expanded by readers. A value the query does not find is written through WriteString; one of
// another type, such as REG_DWORD, is left as it is and gives kResultNotOpened.
int TBackupTool::WriteTextValueOfRoot(std::string_view rootName, std::string_view keyPath,
                                      std::string_view valueName, std::string_view text) {
    if (!IsRootKeyName(rootName) || Trim(keyPath).empty()) return kResultNotOpened;
    const std::string name = DefaultName(valueName);
    TFastRegistry reg;
    if (!reg.OpenKey(std::string(rootName) + "\\" + Trim(keyPath), true)) return kResultNotOpened;
    HKEY key = reg.CurrentKey();
    DWORD type = 0;
    if (RegQueryValueEx(key, name, &type, nullptr, nullptr) != ERROR_SUCCESS)
        return reg.WriteString(name, text);
    switch (type) {
    case REG_SZ:
        return reg.WriteString(name, text);
    case REG_EXPAND_SZ:
        return reg.WriteExpandString(name, text);
    case REG_MULTI_SZ:
        return reg.WriteMultiString(name, text);
    default:
        return kResultNotOpened;
    }
}

// Also true when the key was there already, because RegCreateKeyEx opens an existing key.
bool TBackupTool::CreateKey(std::string_view fullKeyPath) {
    std::string root, path;
    SplitKeyPath(fullKeyPath, root, path);
    if (!IsRootKeyName(root) || path.empty()) return false;
    HKEY key = 0;
    if (RegCreateKeyEx(RootKeyFromName(root), path, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// An empty path is allowed here, unlike in CreateKey: a root name followed by just a backslash
// asks for the root itself. A key that exists but may not be opened for reading gives false.
bool TBackupTool::KeyExists(std::string_view fullKeyPath) {
    std::string root, path;
    SplitKeyPath(fullKeyPath, root, path);
    if (!IsRootKeyName(root)) return false;
    HKEY key = 0;
    if (RegOpenKeyEx(RootKeyFromName(root), path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

bool TBackupTool::ValueExists(std::string_view fullKeyPath, std::string_view valueName) {
    std::string root, path;
    SplitKeyPath(fullKeyPath, root, path);
    if (!IsRootKeyName(root)) return false;
    HKEY key = 0;
    if (RegOpenKeyEx(RootKeyFromName(root), path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    const bool exists =
        RegQueryValueEx(key, DefaultName(valueName), nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(key);
    return exists;
}

// `kind` picks the totals and their order, so a template must number its places to match: for kind
// 0 the size comes first, then the values, then the keys. `number` is used by kind 1 alone, and an
// unknown kind leaves `out` as it was.
void TBackupTool::FormatSummary(int kind, std::string_view templ, int number,
                                std::string& out) const {
    const std::string size = FormatSizeText("0.00", sizeUnits_[0], sizeUnits_[1], 0, sizeUnits_[3],
                                            sizeUnits_[2], FreedBytes);
    const std::string keys = std::to_string(DeletedKeys), values = std::to_string(DeletedValues),
                      files = std::to_string(DeletedFiles),
                      folders = std::to_string(DeletedFolders);
    switch (kind) {
    case 0:
        out = FormatNumbered(templ, size, values, keys);
        break;
    case 1:
        out = FormatNumbered(templ, std::to_string(number), keys, values, size);
        break;
    case 2:
        out = FormatNumbered(templ, size, files, folders);
        break;
    case 3:
        out = FormatNumbered(templ, size, files, folders, values, keys);
        break;
    default:
        break;
    }
}
