#pragma once
// Wiping files and folders so that their contents and names cannot be got
// back: files are overwritten in place, renamed 255 times and deleted;
// folders are renamed 255 times and removed. Only a regular file with a
// single name is ever written: a link, or a file whose contents other names
// share, loses just the name given.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string_view>

// The block every pass writes over the file, one byte short of 512 KiB.
inline constexpr std::size_t WipeBlockSize = 0x7FFFF;

// Percent done (0 to 100) and megabytes written since the previous call.
using TWipeProgress = std::function<void(double percent, double megabytesSinceLast)>;

// zeroOnePasses pairs of 0x00 and 0xFF passes, then randomPasses passes of
// one random block repeated. A cancel byte set to 1 cuts each pass short
// after its current block; the file is renamed and deleted all the same.
void WipeFile(std::string_view path, int zeroOnePasses, int randomPasses,
              const std::atomic<std::uint8_t>* cancel = nullptr,
              const TWipeProgress& progress = {});
// The folder must be empty by then to go; a drive root is left alone.
void WipeFolder(std::string_view folder);

// When the path is a link, or a file that shares its contents with other
// names (hard links), or no regular file at all: removes this name alone,
// leaving contents and attributes seen through the others as they were, and
// gives true. False, with nothing done, for a plain file with one name.
bool DeleteLinkOnly(std::string_view path);
