#pragma once
// Starting programs of the Windows system: Windows command lines run under
// Wine for the opened prefix (never through a shell), documents, folders
// and web addresses open on the host with xdg-open, and shutting "Windows"
// down ends Wine's session for the prefix, never the host.
//
// The registry is flushed before Wine starts, and read again once a program
// we waited for has ended and Wine has written its registry.
#include "RegFileParser.h"
#include "WinTypes.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace win {

inline constexpr UINT EWX_LOGOFF = 0x00;
inline constexpr UINT EWX_SHUTDOWN = 0x01;
inline constexpr UINT EWX_REBOOT = 0x02;
inline constexpr UINT EWX_FORCE = 0x04;
inline constexpr UINT EWX_POWEROFF = 0x08;
inline constexpr UINT EWX_FORCEIFHUNG = 0x10;

inline constexpr LONG ERROR_NO_ASSOCIATION = 1155;

struct TRunOptions {
    bool Wait = false;      // wait for the end, give its exit code, reload the registry
    std::string WorkingDir; // a Windows folder; empty keeps ours
};

struct TRunResult {
    LONG Error = ERROR_SUCCESS; // a Win32 code
    std::string Message;        // why it failed, for the user; empty on success
    DWORD ExitCode = 0;         // with Wait: the program's exit code
    int ProcessId = 0;
    // A silent import by the registry editor ("RegEdit.exe -s file.reg") is
    // done here, at once: the lines of its files that could not be applied.
    std::vector<TRegFileProblem> ImportProblems;
    bool Ok() const { return Error == ERROR_SUCCESS; }
};

// A program of the host found on PATH; empty when there is none.
std::filesystem::path FindHostProgram(std::string_view name);

// Runs a Windows command line ("C:\Program Files\App\unins000.exe /S",
// "RegEdit.exe", "Notepad.exe x.txt") under Wine for the current prefix.
// "RegEdit.exe -s file.reg ..." imports the files itself, synchronously.
TRunResult RunWindowsCommand(std::string_view commandLine, const TRunOptions& options = {});
TRunResult RunAndWait(std::string_view commandLine);

// Opens a Windows path (document or folder) or an http(s) address on the host.
TRunResult OpenOnHost(std::string_view target);

// The shell's verbs "" and "open" (and "explore" for folders): programs run
// under Wine with `parameters`, everything else opens on the host.
TRunResult ShellExecute(std::string_view verb, std::string_view file, std::string_view parameters,
                        std::string_view directory = {});

// Shutdown, restart and log-off of the Windows system: Wine's session of the
// prefix ends (wineboot), the host is never touched.
TRunResult ExitWindowsEx(UINT flags);

// The arguments given to wineboot for ExitWindowsEx flags.
std::vector<std::string> WinebootArgs(UINT flags);

} // namespace win
