/*
 * Probes the backup names in order and copies once, to the first free one, failing rather than
 * overwriting.
 */
#include "FileCopyAside.h"

#include "FileApi.h"

std::string KeepCopyOfFile(std::string_view path) {
    const std::string base = std::string(path) + ".bak";
    for (int i = 1; i < 100; ++i) {
        const std::string copy = i == 1 ? base : base + std::to_string(i);
        if (win::PathFileExists(copy)) continue;
        return win::CopyFile(path, copy, 1) ? copy : std::string();
    }
    return {};
}
