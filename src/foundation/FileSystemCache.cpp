/*
 * Remembers in which folders each file name was seen and answers a name with its full paths. Add
 * splits a path at its last backslash; index_ leads from the name to a position in nodes_, where
 * the folders stand in the order they came. SaveToText writes one line per name, and LoadFromText
 * replaces the whole content from such lines, so paths added before a load do not survive it.
 */
#include "FileSystemCache.h"

#include "AnsiText.h"
#include "HostFileIo.h"

#include <algorithm>
#include <chrono>
#include <thread>

bool TFileSystemCache::TNameLess::operator()(const std::string& a, const std::string& b) const {
    return CompareText(a, b) < 0;
}

void TFileSystemCache::Clear() {
    nodes_.clear();
    index_.clear();
    pathCount_ = 0;
}

TFileSystemCache::TSplitPath TFileSystemCache::SplitPath(std::string_view path) {
    const std::size_t slash = path.rfind('\\');
    if (slash == std::string_view::npos) return {std::string(), std::string(path)};
    return {std::string(path.substr(0, slash + 1)), std::string(path.substr(slash + 1))};
}

// Returns false for a folder already held, which tells the caller not to count it. Short lists are
// scanned; with 15 folders stored, 15 + 1 reaches the limit and Known is built from them plus the
// new one. From then on each folder must go into both Known, upper-cased, and Folders, as given.
bool TFileSystemCache::AddFolder(TNode& node, std::string folder) {
    constexpr std::size_t kScanLimit = 16;
    if (node.Known) {
        if (!node.Known->insert(AnsiUpperCase(folder)).second) return false;
    } else {
        for (const std::string& known : node.Folders)
            if (AnsiSameText(known, folder)) return false;
        if (node.Folders.size() + 1 >= kScanLimit) {
            node.Known = std::make_unique<std::unordered_set<std::string>>();
            for (const std::string& known : node.Folders)
                node.Known->insert(AnsiUpperCase(known));
            node.Known->insert(AnsiUpperCase(folder));
        }
    }
    node.Folders.push_back(std::move(folder));
    return true;
}

void TFileSystemCache::Add(std::string_view path) {
    // These characters delimit the saved text, so a path holding one could not be read back.
    if (path.find_first_of("<>\r\n") != std::string_view::npos) return;
    TSplitPath split = SplitPath(path);
    const auto found = index_.find(split.Name);
    if (found != index_.end()) {
        if (AddFolder(nodes_[found->second], std::move(split.Folder))) ++pathCount_;
        return;
    }
    // The size before the push is the position the new node gets, so this must come first.
    index_.emplace(split.Name, nodes_.size());
    nodes_.push_back({std::move(split.Name), {std::move(split.Folder)}, nullptr});
    ++pathCount_;
}

std::unique_ptr<TStringList> TFileSystemCache::Find(std::string_view name) const {
    auto list = std::make_unique<TStringList>();
    const auto found = index_.find(std::string(name));
    if (found == index_.end()) return list;
    const TNode& node = nodes_[found->second];
    for (const std::string& folder : node.Folders)
        list->Add(folder + node.Name);
    return list;
}

std::string TFileSystemCache::SaveToText() const {
    std::string text;
    for (const TNode& node : nodes_) {
        text += '<';
        text += node.Name;
        text += ">@";
        for (const std::string& folder : node.Folders) {
            text += '<';
            text += folder;
            text += '>';
        }
        text += "\r\n";
    }
    return text;
}

void TFileSystemCache::LoadFromText(std::string_view text, bool pause) {
    Clear();
    int lineCount = 0;
    for (const std::string_view line : TTextLines(text)) {
        // Sleeps at every 201st line to leave the processor to other threads; 1000 lines cost four
        // sleeps, 40 ms at least.
        if (pause && ++lineCount % 201 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));

        const auto opens = std::count(line.begin(), line.end(), '<');
        const auto closes = std::count(line.begin(), line.end(), '>');
        if (opens == 0 || opens != closes) continue;
        TNode node;
        int folders = 0;
        bool badName = false;
        std::size_t at = 0;
        for (;;) {
            const std::size_t open = line.find('<', at);
            if (open == std::string_view::npos) break;
            const std::size_t close = line.find('>', open + 1);
            if (close == std::string_view::npos) break;
            std::string piece(line.substr(open + 1, close - open - 1));
            at = close + 1;
            // A piece holding "<" comes from a damaged line and could not be
            // written back as it was read.
            const bool damaged = piece.find('<') != std::string::npos;
            if (open == 0) badName = damaged;
            if (damaged) continue;
            if (open == 0)
                node.Name = std::move(piece);
            else if (AddFolder(node, std::move(piece)))
                ++folders;
        }
        // A damaged folder is dropped alone, but a damaged name takes its whole line with it.
        if (badName) continue;
        // The first line of a name wins.
        if (!index_.emplace(node.Name, nodes_.size()).second) continue;
        nodes_.push_back(std::move(node));
        // Counted only once the node is stored, so a rejected line leaves the total unchanged.
        pathCount_ += folders;
    }
}

bool TFileSystemCache::SaveToFile(std::string_view path) const {
    return WriteWindowsFileAtomically(path, SaveToText());
}

bool TFileSystemCache::LoadFromFile(std::string_view path) {
    const std::optional<std::filesystem::path> host = OwnedFileHostPath(path);
    return host && LoadFromHostFile(*host);
}

bool TFileSystemCache::SaveToHostFile(const std::filesystem::path& file) const {
    return WriteHostFileAtomically(file, SaveToText());
}

// A missing or unreadable file returns false before LoadFromText clears anything, so the current
// content stays.
bool TFileSystemCache::LoadFromHostFile(const std::filesystem::path& file) {
    std::error_code error;
    if (!std::filesystem::exists(file, error)) return false;
    const std::optional<std::string> text = ReadHostFile(file);
    if (!text) return false;
    LoadFromText(*text, true);
    return true;
}
