/*
 * Translates Windows error codes into their English system messages from a fixed table built at
 * compile time. FormatSystemMessage is the sole entry; it reads no shared changing state, so calls
 * from several threads do not disturb each other.
 */
#include "SystemMessages.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace win {

namespace {

// The codes the registry, file and process calls of this layer give.
constexpr std::pair<LONG, const char*> kMessages[] = {
    {0, "The operation completed successfully."},
    {1, "Incorrect function."},
    {2, "The system cannot find the file specified."},
    {3, "The system cannot find the path specified."},
    {5, "Access is denied."},
    {6, "The handle is invalid."},
    {8, "Not enough memory resources are available to process this command."},
    {13, "The data is invalid."},
    {14, "Not enough memory resources are available to complete this operation."},
    {32, "The process cannot access the file because it is being used by another process."},
    {80, "The file exists."},
    {87, "The parameter is incorrect."},
    {112, "There is not enough space on the disk."},
    {122, "The data area passed to a system call is too small."},
    {145, "The directory is not empty."},
    {183, "Cannot create a file when that file already exists."},
    {234, "More data is available."},
    {259, "No more data is available."},
    {267, "The directory name is invalid."},
    {1010, "The configuration registry key is invalid."},
    {1011, "The configuration registry key could not be opened."},
    {1012, "The configuration registry key could not be read."},
    {1013, "The configuration registry key could not be written."},
    {1155, "No application is associated with the specified file for this operation."},
    {19, "The media is write protected."},
    {21, "The device is not ready."},
    {38, "Reached the end of the file."},
    {50, "The request is not supported."},
    {53, "The network path was not found."},
    {123, "The filename, directory name, or volume label syntax is incorrect."},
    {161, "The specified path is invalid."},
    {206, "The filename or extension is too long."},
    {1009, "The configuration registry database is corrupt."},
    {1018, "Illegal operation attempted on a registry key that has been marked for deletion."},
};

} // namespace

// Gives text in the shape of the Windows call, line break included: code 5 returns "Access is
// denied." followed by "\r\n". Callers that put the text inside a sentence have to strip the
// break.
std::string FormatSystemMessage(LONG code) {
    // A linear search is needed because the table is not sorted: 19 comes after 1155. With a
    // repeated code the first row would win.
    auto it = std::find_if(std::begin(kMessages), std::end(kMessages),
                           [code](const auto& m) { return m.first == code; });
    // An unknown code gives an empty string without the line break, so callers can test empty()
    // and show the bare number instead.
    return it == std::end(kMessages) ? std::string() : std::string(it->second) + "\r\n";
}

} // namespace win
