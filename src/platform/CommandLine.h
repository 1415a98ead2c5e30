#pragma once
// Windows command lines: the program part found as CreateProcess finds it,
// the parameters split as the C run-time and CommandLineToArgvW split them.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace win {

// Splits parameters (not the program part) into arguments: blanks separate
// outside double quotes; 2n backslashes before a quote give n and the quote
// opens or closes; 2n+1 give n and a literal quote; "" inside quotes is a
// literal quote; other backslashes stand as they are.
std::vector<std::string> SplitCommandLineArgs(std::string_view parameters);

struct TCommandLine {
    std::string Program;           // without quotes; may still lack its ".exe"
    std::string Parameters;        // the rest of the line as it stands, leading blanks removed
    std::vector<std::string> Args; // Parameters split
    bool Found = false;            // `Program` names an existing file (by the check given)
};

// Tells whether a Windows path names an existing file (a folder is not one).
using TFileExists = std::function<bool(const std::string& windowsPath)>;

// A quoted program ends at its closing quote. An unquoted one with blanks is
// resolved as Windows does: "C:\Program Files\App\app.exe /x" tries
// "C:\Program", then "C:\Program Files\App\app.exe", each as it stands and
// with ".exe" added when it has no extension, and takes the first that
// exists; when none does, the program is the text up to the first blank.
// `fileExists` may be empty: then the first blank always ends the program.
TCommandLine ParseCommandLine(std::string_view commandLine, const TFileExists& fileExists = {});

// Quotes an argument so that SplitCommandLineArgs gives it back unchanged.
std::string QuoteCommandLineArg(std::string_view arg);

} // namespace win
