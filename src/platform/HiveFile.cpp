#include "HiveFile.h"

#include "AtomicFile.h"
#include "FileApi.h"

#include <cerrno>
#include <cstring>
#include <shared_mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace win {

using NodePtr = std::shared_ptr<TRegKeyNode>;

TFileIdentity IdentityOf(const struct stat& st) {
    TFileIdentity id;
    id.exists = true;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.size = static_cast<std::uint64_t>(st.st_size);
    id.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    id.links = static_cast<std::uint64_t>(st.st_nlink);
    return id;
}

TFileIdentity IdentityOf(const std::filesystem::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return {};
    return IdentityOf(st);
}

std::string ConflictText(const std::string& label) {
    return label + " was changed by another program while changes made here were not yet "
                   "saved; nothing more is written so that neither is lost. Open the system "
                   "again to continue.";
}

// Wine rewrites every hive with the same bytes when its server ends: a file
// that holds what was last loaded or written here is no change from outside.
bool HoldsBytes(const std::filesystem::path& file, const TFileIdentity& id,
                const std::shared_ptr<const std::string>& known) {
    if (!known || !id.exists || id.size != known->size()) return false;
    std::string now;
    return ReadWholeHostFile(file, now) && now == *known;
}

// A hive or a saved key is written through a temporary beside it: a missing
// name is the folder; what the file functions cannot name is a write failure.
LONG HiveFileError(int e) {
    const LONG r = Win32FromErrno(e, TMissingName::FolderOnTheWay);
    return r == ERROR_INVALID_PARAMETER ? ERROR_CANTWRITE : r;
}

void SetHive(TRegKeyNode& node, RegistryHive* hive) {
    node.hive = hive;
    for (auto& sub : node.subKeys)
        SetHive(*sub, hive);
}

void MarkDeleted(TRegKeyNode& node) {
    node.deleted = true;
    node.parent = nullptr;
    for (auto& sub : node.subKeys)
        MarkDeleted(*sub);
    node.subKeys.clear();
}

namespace {

// Takes the contents of `fresh` into `old`, keeping the nodes that still
// exist so that their open handles stay valid.
void MergeInto(TRegKeyNode& old, TRegKeyNode& fresh) {
    old.values = std::move(fresh.values);
    old.lastWrite = fresh.lastWrite;
    old.className = std::move(fresh.className);
    old.hasClass = fresh.hasClass;
    old.isLink = fresh.isLink;
    old.rawText = fresh.rawText;
    std::vector<NodePtr> merged;
    merged.reserve(fresh.subKeys.size());
    size_t i = 0, j = 0;
    auto& o = old.subKeys;
    auto& f = fresh.subKeys;
    while (i < o.size() || j < f.size()) {
        int c = i == o.size() ? 1 : j == f.size() ? -1 : RegCompareNames(o[i]->name, f[j]->name);
        if (c < 0) {
            if (!o[i]->isVolatile)
                MarkDeleted(*o[i]);
            else
                merged.push_back(o[i]); // volatile keys live only here
            ++i;
        } else if (c > 0) {
            f[j]->parent = &old;
            merged.push_back(f[j++]);
        } else {
            o[i]->name = f[j]->name;
            MergeInto(*o[i], *f[j]);
            merged.push_back(o[i]);
            ++i;
            ++j;
        }
    }
    old.subKeys = std::move(merged);
}

} // namespace

THiveLoadProblems LoadHiveFile(RegistryHive& hive, bool removeStaleTemporaries) {
    THiveLoadProblems problems;
    if (removeStaleTemporaries) RemoveStaleTemporaries(FollowFileLinks(hive.file));
    hive.root = std::make_shared<TRegKeyNode>();
    hive.arch = "win64";
    hive.onDisk = IdentityOf(hive.file);
    // A new file in place of one with other names would leave those names
    // with the old registry, unseen.
    if (hive.onDisk.links > 1)
        problems.links = hive.file.string() +
                         " has other hard links, which a save would leave behind with the old "
                         "contents; the registry is read-only.";
    auto text = std::make_shared<std::string>();
    if (!hive.onDisk.exists) {
        // A missing file starts an empty hive.
        hive.source = text;
        hive.header = MakeWineRegistryHeader(hive.ntPath, hive.arch);
        hive.root->hive = &hive;
        return problems;
    }
    TRegFileImage image;
    TRegFileError error;
    if (!ReadWholeHostFile(hive.file, *text)) {
        error.message = std::strerror(errno);
        hive.broken = true;
    } else if (!ParseWineRegistry(text, image, error)) {
        hive.broken = true;
    }
    if (hive.broken) {
        std::string where = hive.file.string();
        if (error.line) where += ", line " + std::to_string(error.line);
        problems.parse = where + ": " + error.message +
                         ". The registry is read-only; the file is left as it is.";
        hive.root->hive = &hive;
        return problems;
    }
    hive.root = image.root;
    SetHive(*hive.root, &hive);
    hive.source = image.source;
    hive.header = image.header;
    if (!image.relativeTo.empty() && hive.ntPath.empty()) hive.ntPath = image.relativeTo;
    auto at = hive.header.find("\n#arch=");
    if (at != std::string::npos) {
        auto end = hive.header.find('\n', at + 1);
        hive.arch = hive.header.substr(at + 7, end == std::string::npos ? end : end - at - 7);
    }
    return problems;
}

THiveWrite WriteHiveFile(RegistryHive& hive, int& error) {
    std::uint64_t generation;
    TRegFileOutput out;
    std::shared_ptr<const std::string> known;
    {
        std::shared_lock l(hive.lock);
        if (!hive.dirty) return THiveWrite::Written;
        generation = hive.generation;
        known = hive.source;
        SerializeWineRegistry(*hive.root, hive.header, true, out);
    }
    // The file is compared with what we loaded only once the new text is on
    // disk, just before the rename: writing and syncing take long enough for
    // another program to replace the file meanwhile. What is recorded is our
    // own file, so that a replacement right after the rename is seen too.
    bool changedOutside = false;
    TFileIdentity written;
    // A hive behind a link is written where the link leads, so the link stays.
    const int e = ReplaceHostFileWith(
        FollowFileLinks(hive.file),
        [&](int fd) {
            if (int w = WriteHostBytes(fd, out.text)) return w;
            struct stat st {};
            if (::fstat(fd, &st) != 0) return errno;
            written = IdentityOf(st);
            return 0;
        },
        [&] {
            const TFileIdentity current = IdentityOf(hive.file);
            if (current == hive.onDisk || HoldsBytes(hive.file, current, known)) return 0;
            changedOutside = true;
            return ECANCELED;
        });
    if (changedOutside) return THiveWrite::ChangedOutside;
    if (e) {
        error = e;
        return THiveWrite::Failed;
    }
    hive.onDisk = written;
    std::unique_lock l(hive.lock);
    if (hive.generation != generation) return THiveWrite::Written; // changed meanwhile: stays dirty
    auto source = std::make_shared<const std::string>(std::move(out.text));
    std::string_view all(*source);
    for (auto& [key, span] : out.spans)
        key->rawText = all.substr(span.first, span.second);
    hive.source = std::move(source);
    hive.dirty = false;
    return THiveWrite::Written;
}

std::string ReloadHiveFile(RegistryHive& hive, const TFileIdentity& now) {
    auto text = std::make_shared<std::string>();
    TRegFileImage image;
    TRegFileError error;
    if (!ReadWholeHostFile(hive.file, *text) || !ParseWineRegistry(text, image, error)) {
        hive.onDisk = now; // reported once, not every second
        return hive.file.string() + " was changed by another program and " +
               (error.line ? "line " + std::to_string(error.line) + " " : "") + "does not parse (" +
               error.message + "); the registry is read-only.";
    }
    SetHive(*image.root, &hive);
    std::unique_lock l(hive.lock);
    if (hive.dirty) return ""; // a change came in meanwhile: the next check reports it
    MergeInto(*hive.root, *image.root);
    hive.source = image.source;
    hive.header = image.header;
    ++hive.generation;
    hive.onDisk = now;
    return "";
}

} // namespace win
