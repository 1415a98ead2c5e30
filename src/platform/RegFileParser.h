#pragma once
// Reads the registry editor's import format (".reg" files of "REGEDIT4" and
// "Windows Registry Editor Version 5.00") into a list of registry changes.
// Nothing here touches the registry; RegFileImport applies the list.
#include "WinTypes.h"

#include <string>
#include <string_view>
#include <vector>

namespace win {

// One line of a ".reg" file that could not be applied, and why.
struct TRegFileProblem {
    int Line = 0; // 1-based; 0 for the file as a whole
    std::string Reason;
};

enum class TRegFileOpKind { OpenKey, DeleteKey, SetValue, DeleteValue };

struct TRegFileOp {
    TRegFileOpKind Kind = TRegFileOpKind::OpenKey;
    int Line = 0;
    HKEY Root = 0;
    std::string KeyPath;   // below the root, no leading or trailing "\"; ANSI
    std::string ValueName; // empty for the default value; ANSI
    DWORD Type = REG_NONE;
    std::vector<BYTE> Data; // as stored: strings UTF-16LE with their zero
};

struct TRegFileParse {
    bool Recognised = false; // the header names a known format
    int Version = 0;         // 4 or 5
    std::vector<TRegFileOp> Ops;
    std::vector<TRegFileProblem> Problems;
};

// `bytes` is the whole file: UTF-16LE (with or without its byte-order mark),
// UTF-8 with its mark, or the ANSI code page.
TRegFileParse ParseRegFile(std::string_view bytes);

// The root named by a full ("HKEY_LOCAL_MACHINE") or short ("HKLM") name,
// any letter case; 0 when it names none.
HKEY RegRootFromName(std::string_view name);

} // namespace win
