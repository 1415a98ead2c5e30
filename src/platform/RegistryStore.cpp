#include "RegistryStore.h"

#include "AnsiCodePage.h"
#include "AtomicFile.h"
#include "DriveMap.h"
#include "FileApi.h"
#include "FileTime.h"
#include "LittleEndian.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace win {
namespace {

constexpr LONG ERROR_CHILD_MUST_BE_VOLATILE = 1021;
constexpr REGSAM kGenericRead = 0x80000000u, kGenericWrite = 0x40000000u, kGenericAll = 0x10000000u,
                 kMaximumAllowed = 0x02000000u;
constexpr size_t kMaxKeyNameLen = 255, kMaxValueNameLen = 16383;
constexpr int kMaxLinkDepth = 16;
const char kSwapRecordName[] = "registry-replace.pending";
const char kServerReason[] = "Wine is running for this system, so the registry is read-only (Wine "
                             "would overwrite what is written here). End Wine first.";

using Clock = std::chrono::steady_clock;
using NodePtr = std::shared_ptr<TRegKeyNode>;

REGSAM EffectiveAccess(REGSAM sam) {
    REGSAM r = sam & 0xFFFF;
    if (sam & (kGenericAll | kMaximumAllowed)) r |= KEY_ALL_ACCESS;
    if (sam & kGenericRead) r |= KEY_READ;
    if (sam & kGenericWrite) r |= KEY_WRITE;
    return r;
}

std::vector<std::u16string> SplitPath(std::u16string_view path) {
    std::vector<std::u16string_view> views;
    SplitKeyPath(path, views);
    return {views.begin(), views.end()};
}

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
LONG ErrnoToWin32(int e) {
    const LONG r = Win32FromErrno(e, TMissingName::FolderOnTheWay);
    return r == ERROR_INVALID_PARAMETER ? ERROR_CANTWRITE : r;
}

// Replaces `target` so that a crash leaves either the old or the new file.
LONG ReplaceFileAtomically(const std::filesystem::path& target, std::string_view bytes) {
    const int e = ReplaceHostFileAtomically(target, bytes);
    return e ? ErrnoToWin32(e) : ERROR_SUCCESS;
}

// Makes `target`, which must not exist yet, complete or not at all.
LONG CreateFileAtomically(const std::filesystem::path& target, std::string_view bytes) {
    const int e = CreateHostFileAtomically(target, bytes);
    return e ? ErrnoToWin32(e) : ERROR_SUCCESS;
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

bool Alive(const NodePtr& n) {
    return n && !n->deleted;
}

// The values of a merged classes key: the user's first, then the machine's
// that the user's do not hide.
std::vector<const TRegValue*> MergedValues(const TKeyRef& ref) {
    std::vector<const TRegValue*> out;
    if (Alive(ref.user))
        for (const auto& v : ref.user->values)
            out.push_back(&v);
    if (Alive(ref.node))
        for (const auto& v : ref.node->values)
            if (!Alive(ref.user) || !ref.user->Value(v.name)) out.push_back(&v);
    return out;
}

// Subkeys of a merged classes key in name order, the user's winning.
template <class Fn> void ForEachMergedSubKey(const TKeyRef& ref, Fn&& fn) {
    static const std::vector<NodePtr> none;
    const auto& m = Alive(ref.node) ? ref.node->subKeys : none;
    const auto& u = Alive(ref.user) ? ref.user->subKeys : none;
    size_t i = 0, j = 0;
    while (i < m.size() || j < u.size()) {
        int c = i == m.size() ? 1 : j == u.size() ? -1 : RegCompareNames(m[i]->name, u[j]->name);
        const TRegKeyNode* pick;
        if (c < 0)
            pick = m[i++].get();
        else if (c > 0)
            pick = u[j++].get();
        else {
            pick = u[j++].get();
            ++i;
        }
        if (!fn(*pick)) return;
    }
}

// Locks the hives of a reference for reading, the machine's side first.
class TReadLock {
  public:
    explicit TReadLock(const TKeyRef& ref) {
        if (ref.node) a_ = std::shared_lock(ref.node->hive->lock);
        if (ref.user && (!ref.node || ref.user->hive != ref.node->hive))
            b_ = std::shared_lock(ref.user->hive->lock);
    }

  private:
    std::shared_lock<TRwLock> a_, b_;
};

} // namespace

// ---------------------------------------------------------------------------
// Opening

std::unique_ptr<RegistryStore> RegistryStore::Open(const std::filesystem::path& prefix,
                                                   TRegistryOptions options) {
    std::unique_ptr<RegistryStore> s(new RegistryStore);
    s->prefix_ = prefix;
    s->options_ = options;
    if (options.readOnly) s->optionReason_ = "The registry was opened read-only.";
    bool server = s->ServerRunning();
    if (server) s->serverReason_ = kServerReason;
    if (!server && !options.readOnly) s->CarryOutSwaps();

    auto make = [&](const char* name, std::u16string ntPath) {
        auto h = std::make_unique<RegistryHive>();
        h->label = name;
        h->file = prefix / name;
        h->ntPath = std::move(ntPath);
        return h;
    };
    s->machine_ = make("system.reg", u"REGISTRY\\Machine");
    s->user_ = make("user.reg", u"");
    s->userDefault_ = make("userdef.reg", u"REGISTRY\\User\\.Default");
    for (RegistryHive* h : {s->machine_.get(), s->user_.get(), s->userDefault_.get()}) {
        s->LoadHive(*h);
        s->fileHives_.push_back(h);
    }
    // The user's key is named by the header of user.reg.
    s->userSid_ = u"S-1-5-21-0-0-0-1000";
    if (!s->user_->ntPath.empty()) {
        auto parts = SplitPath(s->user_->ntPath);
        if (parts.size() == 3 && RegSameName(parts[1], u"User")) s->userSid_ = parts[2];
    }
    s->user_->ntPath = u"REGISTRY\\User\\" + s->userSid_;
    if (s->user_->source == nullptr || s->user_->source->empty())
        s->user_->header = MakeWineRegistryHeader(s->user_->ntPath, s->user_->arch);
    s->user_->root->name = s->userSid_;
    s->userDefault_->root->name = u".Default";

    s->users_ = std::make_unique<RegistryHive>();
    s->users_->label = "HKEY_USERS";
    s->users_->ntPath = u"REGISTRY\\User";
    s->users_->root = std::make_shared<TRegKeyNode>();
    s->users_->root->hive = s->users_.get();
    s->users_->root->subKeys = {s->userDefault_->root, s->user_->root};
    std::sort(
        s->users_->root->subKeys.begin(), s->users_->root->subKeys.end(),
        [](const NodePtr& a, const NodePtr& b) { return RegCompareNames(a->name, b->name) < 0; });

    s->readOnly_ = !s->Status().empty();
    if (options.background)
        s->watcher_ = std::jthread([p = s.get()](std::stop_token st) { p->WatchLoop(st); });
    return s;
}

RegistryStore::~RegistryStore() {
    if (watcher_.joinable()) {
        watcher_.request_stop();
        watchWake_.notify_all();
        watcher_.join();
    }
    Flush();
}

void RegistryStore::LoadHive(RegistryHive& hive) {
    if (!options_.readOnly) RemoveStaleTemporaries(hive.file);
    hive.root = std::make_shared<TRegKeyNode>();
    hive.arch = "win64";
    hive.onDisk = IdentityOf(hive.file);
    // A new file in place of one with other names would leave those names
    // with the old registry, unseen.
    if (hive.onDisk.links > 1)
        SetReason(linkReason_, linkReason_ + (linkReason_.empty() ? "" : " ") + hive.file.string() +
                                   " has other hard links, which a save would leave behind "
                                   "with the old contents; the registry is read-only.");
    auto text = std::make_shared<std::string>();
    if (!hive.onDisk.exists) {
        // A missing file starts an empty hive.
        hive.source = text;
        hive.header = MakeWineRegistryHeader(hive.ntPath, hive.arch);
        hive.root->hive = &hive;
        return;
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
        SetReason(parseReason_, parseReason_ + (parseReason_.empty() ? "" : " ") + where + ": " +
                                    error.message +
                                    ". The registry is read-only; the file is left as it is.");
        hive.root->hive = &hive;
        return;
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
}

// ---------------------------------------------------------------------------
// Read-only reasons, Wine server, outside changes

std::string RegistryStore::Status() const {
    std::lock_guard l(statusLock_);
    std::string s;
    for (const std::string* r :
         {&optionReason_, &parseReason_, &linkReason_, &serverReason_, &conflictReason_}) {
        if (r->empty()) continue;
        if (!s.empty()) s += ' ';
        s += *r;
    }
    return s;
}

bool RegistryStore::ReadOnly() const {
    return readOnly_.load();
}

void RegistryStore::SetReason(std::string& slot, std::string text) {
    std::lock_guard l(statusLock_);
    slot = std::move(text);
    readOnly_ = !optionReason_.empty() || !parseReason_.empty() || !linkReason_.empty() ||
                !serverReason_.empty() || !conflictReason_.empty();
}

std::string RegistryStore::Notes() const {
    std::lock_guard l(statusLock_);
    std::string s = swapNote_;
    for (const RegistryHive* hive : fileHives_) {
        if (hive->saveProblem.empty()) continue;
        if (!s.empty()) s += ' ';
        s += hive->saveProblem;
    }
    return s;
}

void RegistryStore::SetSaveProblem(RegistryHive& hive, int error) {
    std::lock_guard l(statusLock_);
    if (!error)
        hive.saveProblem.clear();
    else
        hive.saveProblem = hive.file.string() + " could not be saved (" + std::strerror(error) +
                           "); the changes are kept and saved again later.";
}

bool RegistryStore::ServerRunning() const {
    struct stat st {};
    if (::stat(prefix_.c_str(), &st) != 0) return false;
    char dir[64];
    std::snprintf(dir, sizeof dir, "server-%llx-%llx", static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    std::vector<std::filesystem::path> candidates;
    candidates.push_back(std::filesystem::path("/tmp") / (".wine-" + std::to_string(::getuid())) /
                         dir / "lock");
    // Some builds keep the server folder under a name kept in the prefix.
    std::string named;
    if (ReadWholeHostFile(prefix_ / "wineserver", named)) {
        while (!named.empty() && (named.back() == '\n' || named.back() == ' '))
            named.pop_back();
        if (!named.empty() && named.find('/') == std::string::npos && named != "." && named != "..")
            candidates.push_back(std::filesystem::path("/tmp") / named / dir / "lock");
    }
    for (const auto& lockFile : candidates) {
        int fd = ::open(lockFile.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) fd = ::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        bool held = ::fcntl(fd, F_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
        ::close(fd);
        if (held) return true;
    }
    return false;
}

void RegistryStore::CheckOutside() {
    if (ServerRunning()) {
        SetReason(serverReason_, kServerReason);
        return;
    }
    for (RegistryHive* hive : fileHives_) {
        if (hive->broken) continue;
        // Under the flush lock: a flush of our own between reading the file's
        // identity and comparing it would look like a change from outside.
        std::lock_guard fl(hive->flushLock);
        TFileIdentity now = IdentityOf(hive->file);
        if (now == hive->onDisk || !now.exists) continue;
        bool dirty;
        std::shared_ptr<const std::string> known;
        {
            std::shared_lock l(hive->lock);
            dirty = hive->dirty;
            known = hive->source;
        }
        if (HoldsBytes(hive->file, now, known)) {
            hive->onDisk = now;
            continue;
        }
        if (dirty) {
            SetReason(conflictReason_, ConflictText(hive->label));
            continue;
        }
        Reload(*hive, now);
    }
    // Writable again only once what Wine wrote is loaded.
    SetReason(serverReason_, "");
}

// The caller holds hive.flushLock.
void RegistryStore::Reload(RegistryHive& hive, const TFileIdentity& now) {
    auto text = std::make_shared<std::string>();
    TRegFileImage image;
    TRegFileError error;
    if (!ReadWholeHostFile(hive.file, *text) || !ParseWineRegistry(text, image, error)) {
        hive.onDisk = now; // reported once, not every second
        SetReason(conflictReason_,
                  hive.file.string() + " was changed by another program and " +
                      (error.line ? "line " + std::to_string(error.line) + " " : "") +
                      "does not parse (" + error.message + "); the registry is read-only.");
        return;
    }
    SetHive(*image.root, &hive);
    std::unique_lock l(hive.lock);
    if (hive.dirty) return; // a change came in meanwhile: the next check reports it
    MergeInto(*hive.root, *image.root);
    hive.source = image.source;
    hive.header = image.header;
    ++hive.generation;
    hive.onDisk = now;
}

void RegistryStore::WatchLoop(std::stop_token stop) {
    auto lastCheck = Clock::now();
    std::unique_lock lk(watchLock_);
    while (!stop.stop_requested()) {
        watchWake_.wait_for(lk, stop, std::chrono::milliseconds(250), [] { return false; });
        if (stop.stop_requested()) break;
        lk.unlock();
        auto now = Clock::now();
        for (RegistryHive* hive : fileHives_) {
            bool due;
            {
                std::shared_lock l(hive->lock);
                due = hive->dirty && (now - hive->lastChange >= options_.flushDelay ||
                                      now - hive->firstChange >= options_.flushMaxDelay);
            }
            if (due) FlushHive(*hive);
        }
        if (now - lastCheck >= std::chrono::seconds(1)) {
            CheckOutside();
            lastCheck = now;
        }
        lk.lock();
    }
}

// ---------------------------------------------------------------------------
// Saving

LONG RegistryStore::Flush() {
    LONG first = ERROR_SUCCESS;
    for (RegistryHive* hive : fileHives_) {
        LONG r = FlushHive(*hive);
        if (r && !first) first = r;
    }
    return first;
}

LONG RegistryStore::FlushHive(RegistryHive& hive) {
    if (hive.file.empty() || hive.broken || options_.readOnly) return ERROR_SUCCESS;
    std::lock_guard fl(hive.flushLock);
    std::uint64_t generation;
    TRegFileOutput out;
    std::shared_ptr<const std::string> known;
    {
        std::shared_lock l(hive.lock);
        if (!hive.dirty) return ERROR_SUCCESS;
        generation = hive.generation;
        known = hive.source;
        SerializeWineRegistry(*hive.root, hive.header, true, out);
    }
    if (ServerRunning()) {
        SetReason(serverReason_, kServerReason);
        return ERROR_ACCESS_DENIED;
    }
    {
        std::lock_guard sl(statusLock_);
        if (!conflictReason_.empty()) return ERROR_ACCESS_DENIED;
    }
    // The file is compared with what we loaded only once the new text is on
    // disk, just before the rename: writing and syncing take long enough for
    // another program to replace the file meanwhile. What is recorded is our
    // own file, so that a replacement right after the rename is seen too.
    bool changedOutside = false;
    TFileIdentity written;
    const int e = ReplaceHostFileWith(
        hive.file,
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
    if (changedOutside) {
        SetReason(conflictReason_, ConflictText(hive.label));
        return ERROR_ACCESS_DENIED;
    }
    if (e) {
        SetSaveProblem(hive, e);
        return ErrnoToWin32(e);
    }
    SetSaveProblem(hive, 0);
    hive.onDisk = written;
    std::unique_lock l(hive.lock);
    if (hive.generation != generation) return ERROR_SUCCESS; // changed meanwhile: stays dirty
    auto source = std::make_shared<const std::string>(std::move(out.text));
    std::string_view all(*source);
    for (auto& [key, span] : out.spans)
        key->rawText = all.substr(span.first, span.second);
    hive.source = std::move(source);
    hive.dirty = false;
    return ERROR_SUCCESS;
}

void RegistryStore::MarkChanged(RegistryHive& hive) {
    auto now = Clock::now();
    if (!hive.dirty) hive.firstChange = now;
    hive.dirty = true;
    hive.lastChange = now;
    ++hive.generation;
}

// ---------------------------------------------------------------------------
// Handles and paths

HKEY RegistryStore::AddHandle(TKeyRef ref, REGSAM sam) {
    auto entry = std::make_shared<THandle>();
    entry->ref = std::move(ref);
    entry->sam = sam;
    while (true) {
        HKEY h = nextHandle_.fetch_add(4);
        // Handles stay below the predefined roots; after a wrap, numbers
        // still open are passed over.
        if (h >= kLastHandle) {
            HKEY expected = h + 4;
            nextHandle_.compare_exchange_strong(expected, kFirstHandle);
            continue;
        }
        THandleShard& shard = shards_[(h >> 2) % kShards];
        std::lock_guard l(shard.lock);
        if (shard.entries.emplace(h, entry).second) return h;
    }
}

LONG RegistryStore::CloseKey(HKEY key) {
    if (key >= HKEY_CLASSES_ROOT && key <= HKEY_DYN_DATA) return ERROR_SUCCESS;
    THandleShard& shard = shards_[(key >> 2) % kShards];
    std::lock_guard l(shard.lock);
    return shard.entries.erase(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegistryStore::Resolve(HKEY key, TKeyRef& ref, REGSAM* sam) const {
    if (sam) *sam = KEY_ALL_ACCESS;
    switch (key) {
    case HKEY_LOCAL_MACHINE:
        ref.node = machine_->root;
        return ERROR_SUCCESS;
    case HKEY_USERS:
        ref.node = users_->root;
        return ERROR_SUCCESS;
    case HKEY_CURRENT_USER:
        ref.node = user_->root;
        return ERROR_SUCCESS;
    case HKEY_CLASSES_ROOT: {
        ref.classes = true;
        auto find = [](RegistryHive& hive) -> NodePtr {
            std::shared_lock l(hive.lock);
            bool found = false;
            size_t i = hive.root->FindSubKey(u"Software", found);
            if (!found) return nullptr;
            NodePtr sw = hive.root->subKeys[i];
            i = sw->FindSubKey(u"Classes", found);
            return found ? sw->subKeys[i] : nullptr;
        };
        ref.node = find(*machine_);
        ref.user = find(*user_);
        return ERROR_SUCCESS;
    }
    case HKEY_CURRENT_CONFIG: {
        bool created = false;
        auto* self = const_cast<RegistryStore*>(this);
        return self->Walk(machine_->root,
                          {u"System", u"CurrentControlSet", u"Hardware Profiles", u"Current"},
                          false, 0, false, ref.node, created);
    }
    case HKEY_PERFORMANCE_DATA:
    case HKEY_DYN_DATA:
        return ERROR_INVALID_HANDLE;
    default:
        break;
    }
    THandleShard& shard = shards_[(key >> 2) % kShards];
    std::lock_guard l(shard.lock);
    auto it = shard.entries.find(key);
    if (it == shard.entries.end()) return ERROR_INVALID_HANDLE;
    ref = it->second->ref;
    if (sam) *sam = it->second->sam;
    return ERROR_SUCCESS;
}

NodePtr RegistryStore::LinkTarget(const TRegKeyNode& link,
                                  std::vector<std::u16string>& parts) const {
    const TRegValue* v = link.Value(u"SymbolicLinkValue");
    if (!v || v->type != REG_LINK) return nullptr;
    std::u16string target = le::Utf16FromBytes(v->data.data(), v->data.size());
    while (!target.empty() && target.back() == 0)
        target.pop_back();
    parts = SplitPath(target);
    if (parts.size() < 2 || !RegSameName(parts[0], u"Registry")) return nullptr;
    NodePtr root;
    if (RegSameName(parts[1], u"Machine"))
        root = machine_->root;
    else if (RegSameName(parts[1], u"User"))
        root = users_->root;
    else
        return nullptr;
    parts.erase(parts.begin(), parts.begin() + 2);
    return root;
}

LONG RegistryStore::Walk(NodePtr node, std::vector<std::u16string> parts, bool create,
                         DWORD options, bool openLink, NodePtr& out, bool& created) {
    size_t i = 0;
    int links = 0;
    while (true) {
        RegistryHive* hive = node->hive;
        std::shared_lock<TRwLock> readLock(hive->lock, std::defer_lock);
        std::unique_lock<TRwLock> writeLock(hive->lock, std::defer_lock);
        if (create)
            writeLock.lock();
        else
            readLock.lock();
        if (node->deleted) return ERROR_KEY_DELETED;
        bool moved = false;
        for (; i < parts.size(); ++i) {
            bool found = false;
            size_t at = node->FindSubKey(parts[i], found);
            NodePtr child;
            bool last = i + 1 == parts.size();
            if (found) {
                child = node->subKeys[at];
            } else {
                if (!create) return ERROR_FILE_NOT_FOUND;
                if (hive == users_.get() || hive->broken || readOnly_) return ERROR_ACCESS_DENIED;
                // Every name still to make is checked first, so that a path
                // refused part way leaves no keys behind.
                for (size_t j = i; j < parts.size(); ++j)
                    if (parts[j].size() > kMaxKeyNameLen) return ERROR_INVALID_PARAMETER;
                if (node->isVolatile && !(options & REG_OPTION_VOLATILE))
                    return ERROR_CHILD_MUST_BE_VOLATILE;
                FILETIME now = FileTimeNow();
                child = std::make_shared<TRegKeyNode>();
                child->name = parts[i];
                child->parent = node.get();
                child->hive = hive;
                child->lastWrite = now;
                child->isVolatile = (options & REG_OPTION_VOLATILE) != 0;
                child->isLink = last && (options & REG_OPTION_CREATE_LINK);
                node->subKeys.insert(node->subKeys.begin() + static_cast<long>(at), child);
                node->lastWrite = now;
                node->rawText = {};
                MarkChanged(*hive);
                created = true;
            }
            if (child->isLink && !(last && openLink)) {
                std::vector<std::u16string> target;
                NodePtr root = LinkTarget(*child, target);
                if (!root || ++links > kMaxLinkDepth) return ERROR_FILE_NOT_FOUND;
                target.insert(target.end(), parts.begin() + static_cast<long>(i) + 1, parts.end());
                parts = std::move(target);
                i = 0;
                node = root;
                moved = true;
                break;
            }
            node = child;
            if (node->hive != hive) {
                ++i;
                moved = true;
                break;
            }
        }
        if (!moved) {
            out = node;
            return ERROR_SUCCESS;
        }
    }
}

LONG RegistryStore::WalkRef(const TKeyRef& base, const std::vector<std::u16string>& parts,
                            bool create, DWORD options, bool openLink, TKeyRef& out,
                            bool& created) {
    out = TKeyRef{};
    if (!base.classes) {
        if (!base.node) return ERROR_FILE_NOT_FOUND;
        return Walk(base.node, parts, create, options, openLink, out.node, created);
    }
    out.classes = true;
    LONG rm = base.node ? Walk(base.node, parts, false, 0, openLink, out.node, created)
                        : ERROR_FILE_NOT_FOUND;
    LONG ru = base.user ? Walk(base.user, parts, false, 0, openLink, out.user, created)
                        : ERROR_FILE_NOT_FOUND;
    if (rm != ERROR_SUCCESS) out.node.reset();
    if (ru != ERROR_SUCCESS) out.user.reset();
    if (rm == ERROR_SUCCESS || ru == ERROR_SUCCESS) return ERROR_SUCCESS;
    if (rm == ERROR_KEY_DELETED && (ru == ERROR_KEY_DELETED || !base.user)) return rm;
    if (!create || parts.empty()) return rm == ERROR_KEY_DELETED ? ru : rm;
    // A new key goes to the machine's side unless only the user's side holds
    // its nearest existing ancestor, so that a path made in one call lands
    // where the same keys made one by one would.
    for (size_t depth = parts.size() - 1; depth > 0; --depth) {
        std::vector<std::u16string> ancestor(parts.begin(),
                                             parts.begin() + static_cast<long>(depth));
        NodePtr found;
        bool unused = false;
        if (base.node && Walk(base.node, ancestor, false, 0, false, found, unused) == 0) break;
        if (base.user && Walk(base.user, ancestor, false, 0, false, found, unused) == 0)
            return Walk(base.user, parts, true, options, openLink, out.user, created);
    }
    if (!base.node) { // the base itself stands only on the user's side
        if (!base.user) return ERROR_FILE_NOT_FOUND;
        return Walk(base.user, parts, true, options, openLink, out.user, created);
    }
    return Walk(base.node, parts, true, options, openLink, out.node, created);
}

LONG RegistryStore::OpenKey(HKEY base, std::u16string_view path, DWORD options, REGSAM sam,
                            bool create, HKEY* result, DWORD* disposition) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = 0;
    TKeyRef ref;
    // Windows asks nothing of the parent handle's access: what it was opened
    // for does not stop a subkey being made or opened below it.
    if (LONG r = Resolve(base, ref, nullptr)) return r;
    // A path below a key never begins with a separator; Windows NT lets one
    // stand only when opening below HKEY_CLASSES_ROOT itself.
    if (!create && base == HKEY_CLASSES_ROOT && !path.empty() && path[0] == u'\\')
        path.remove_prefix(1);
    if (!path.empty() && path[0] == u'\\') return ERROR_BAD_PATHNAME;
    auto parts = SplitPath(path);
    // A link being created is the key the caller wants, not its target.
    bool openLink = (options & REG_OPTION_OPEN_LINK) != 0 ||
                    (create && (options & REG_OPTION_CREATE_LINK) != 0);
    TKeyRef out;
    bool created = false;
    LONG r = WalkRef(ref, parts, false, options, openLink, out, created);
    if (r == ERROR_FILE_NOT_FOUND && create) {
        if (readOnly_) return ERROR_ACCESS_DENIED;
        r = WalkRef(ref, parts, true, options, openLink, out, created);
    }
    if (r) return r;
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = AddHandle(std::move(out), EffectiveAccess(sam));
    return ERROR_SUCCESS;
}

// ---------------------------------------------------------------------------
// Reading

LONG RegistryStore::EnumKey(HKEY key, DWORD index, std::u16string& name, FILETIME* lastWrite) {
    TKeyRef ref;
    if (LONG r = ResolveFor(key, KEY_ENUMERATE_SUB_KEYS, ref)) return r;
    TReadLock lock(ref);
    if (!ref.classes) {
        if (!ref.node || ref.node->deleted) return ERROR_KEY_DELETED;
        if (index >= ref.node->subKeys.size()) return ERROR_NO_MORE_ITEMS;
        const auto& sub = ref.node->subKeys[index];
        name = sub->name;
        if (lastWrite) *lastWrite = sub->lastWrite;
        return ERROR_SUCCESS;
    }
    if (!Alive(ref.node) && !Alive(ref.user)) return ERROR_KEY_DELETED;
    if (!Alive(ref.user)) { // the common case: nothing of the user's to merge
        if (index >= ref.node->subKeys.size()) return ERROR_NO_MORE_ITEMS;
        name = ref.node->subKeys[index]->name;
        if (lastWrite) *lastWrite = ref.node->subKeys[index]->lastWrite;
        return ERROR_SUCCESS;
    }
    // The user's side is short: place each of its keys among the machine's
    // by binary search instead of merging the two lists up to `index`.
    static const std::vector<NodePtr> none;
    const std::vector<NodePtr>& m = Alive(ref.node) ? ref.node->subKeys : none;
    const auto& u = ref.user->subKeys;
    size_t consumed = 0, at = 0; // machine keys placed, merged index reached
    auto answer = [&](const TRegKeyNode& k) {
        name = k.name;
        if (lastWrite) *lastWrite = k.lastWrite;
        return ERROR_SUCCESS;
    };
    for (const NodePtr& uk : u) {
        auto it = std::lower_bound(m.begin() + static_cast<long>(consumed), m.end(), uk->name,
                                   [](const NodePtr& a, const std::u16string& b) {
                                       return RegCompareNames(a->name, b) < 0;
                                   });
        size_t p = static_cast<size_t>(it - m.begin());
        if (index < at + (p - consumed)) return answer(*m[consumed + (index - at)]);
        at += p - consumed;
        consumed = p;
        if (index == at) return answer(*uk);
        ++at;
        if (p < m.size() && RegSameName(m[p]->name, uk->name)) consumed = p + 1;
    }
    if (index < at + (m.size() - consumed)) return answer(*m[consumed + (index - at)]);
    return ERROR_NO_MORE_ITEMS;
}

LONG RegistryStore::ResolveFor(HKEY key, REGSAM needed, TKeyRef& ref) const {
    REGSAM sam = 0;
    if (LONG r = Resolve(key, ref, &sam)) return r;
    return (EffectiveAccess(sam) & needed) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

LONG RegistryStore::EnumValue(HKEY key, DWORD index, std::u16string& name, DWORD* type,
                              std::vector<BYTE>* data) {
    TKeyRef ref;
    if (LONG r = ResolveFor(key, KEY_QUERY_VALUE, ref)) return r;
    TReadLock lock(ref);
    const TRegValue* v = nullptr;
    if (!ref.classes || !Alive(ref.user)) {
        if (!Alive(ref.node)) return ERROR_KEY_DELETED;
        if (index >= ref.node->values.size()) return ERROR_NO_MORE_ITEMS;
        v = &ref.node->values[index];
    } else {
        auto all = MergedValues(ref);
        if (index >= all.size()) return ERROR_NO_MORE_ITEMS;
        v = all[index];
    }
    name = v->name;
    if (type) *type = v->type;
    if (data) *data = v->data;
    return ERROR_SUCCESS;
}

LONG RegistryStore::QueryInfo(HKEY key, RegKeyInfo& info) {
    info = RegKeyInfo{};
    TKeyRef ref;
    if (LONG r = ResolveFor(key, KEY_QUERY_VALUE, ref)) return r;
    TReadLock lock(ref);
    if (!Alive(ref.node) && !(ref.classes && Alive(ref.user))) return ERROR_KEY_DELETED;
    auto addKey = [&](const TRegKeyNode& k) {
        ++info.subKeys;
        info.maxSubKeyLen = std::max<DWORD>(info.maxSubKeyLen, static_cast<DWORD>(k.name.size()));
        return true;
    };
    auto addValue = [&](const TRegValue& v) {
        ++info.values;
        info.maxValueNameLen =
            std::max<DWORD>(info.maxValueNameLen, static_cast<DWORD>(v.name.size()));
        info.maxValueLen = std::max<DWORD>(info.maxValueLen, static_cast<DWORD>(v.data.size()));
    };
    if (!ref.classes) {
        for (const auto& k : ref.node->subKeys)
            addKey(*k);
        for (const auto& v : ref.node->values)
            addValue(v);
        info.lastWriteTime = ref.node->lastWrite;
    } else {
        ForEachMergedSubKey(ref, addKey);
        for (const TRegValue* v : MergedValues(ref))
            addValue(*v);
        if (Alive(ref.node)) info.lastWriteTime = ref.node->lastWrite;
        if (Alive(ref.user)) info.lastWriteTime = std::max(info.lastWriteTime, ref.user->lastWrite);
    }
    return ERROR_SUCCESS;
}

LONG RegistryStore::QueryValue(HKEY key, std::u16string_view name, DWORD* type,
                               std::vector<BYTE>* data) {
    TKeyRef ref;
    if (LONG r = ResolveFor(key, KEY_QUERY_VALUE, ref)) return r;
    TReadLock lock(ref);
    if (!Alive(ref.node) && !(ref.classes && Alive(ref.user))) return ERROR_KEY_DELETED;
    const TRegValue* v = nullptr;
    if (ref.classes && Alive(ref.user)) v = ref.user->Value(name);
    if (!v && Alive(ref.node)) v = ref.node->Value(name);
    if (!v) return ERROR_FILE_NOT_FOUND;
    if (type) *type = v->type;
    if (data) *data = v->data;
    return ERROR_SUCCESS;
}

// ---------------------------------------------------------------------------
// Writing

LONG RegistryStore::SetValue(HKEY key, std::u16string_view name, DWORD type,
                             std::vector<BYTE> data) {
    TKeyRef ref;
    if (LONG r = ResolveFor(key, KEY_SET_VALUE, ref)) return r;
    if (name.size() > kMaxValueNameLen) return ERROR_INVALID_PARAMETER;
    NodePtr node = ref.classes && Alive(ref.user) ? ref.user : ref.node;
    if (!node) return ERROR_KEY_DELETED;
    RegistryHive& hive = *node->hive;
    std::unique_lock l(hive.lock);
    if (node->deleted) return ERROR_KEY_DELETED;
    if (readOnly_ || hive.broken || &hive == users_.get()) return ERROR_ACCESS_DENIED;
    if (TRegValue* v = node->Value(name)) {
        // The same type and data again change nothing, not even the key's time.
        if (v->type == type && v->data == data) return ERROR_SUCCESS;
        v->type = type;
        v->data = std::move(data);
    } else {
        node->values.Add(TRegValue{std::u16string(name), type, std::move(data)});
    }
    node->lastWrite = FileTimeNow();
    node->rawText = {};
    if (!node->isVolatile) MarkChanged(hive);
    return ERROR_SUCCESS;
}

LONG RegistryStore::DeleteValue(HKEY key, std::u16string_view name) {
    TKeyRef ref;
    if (LONG r = ResolveFor(key, KEY_SET_VALUE, ref)) return r;
    for (const NodePtr& node : {ref.classes ? ref.user : NodePtr(), ref.node}) {
        if (!node) continue;
        RegistryHive& hive = *node->hive;
        std::unique_lock l(hive.lock);
        if (node->deleted) continue;
        const TRegValue* it = node->Value(name);
        if (!it) continue;
        if (readOnly_ || hive.broken) return ERROR_ACCESS_DENIED;
        node->values.Erase(it);
        node->lastWrite = FileTimeNow();
        node->rawText = {};
        if (!node->isVolatile) MarkChanged(hive);
        return ERROR_SUCCESS;
    }
    if (!Alive(ref.node) && !(ref.classes && Alive(ref.user))) return ERROR_KEY_DELETED;
    return ERROR_FILE_NOT_FOUND;
}

LONG RegistryStore::DeleteKey(HKEY key, std::u16string_view path) {
    TKeyRef ref;
    if (LONG r = Resolve(key, ref, nullptr)) return r;
    if (!path.empty() && path[0] == u'\\') return ERROR_BAD_PATHNAME;
    auto parts = SplitPath(path);
    TKeyRef target;
    bool created = false;
    if (parts.empty())
        target = ref;
    else if (LONG r = WalkRef(ref, parts, false, 0, true, target, created))
        return r;
    NodePtr node = target.classes && Alive(target.user) ? target.user : target.node;
    if (!node) return parts.empty() ? ERROR_KEY_DELETED : ERROR_FILE_NOT_FOUND;
    RegistryHive& hive = *node->hive;
    std::unique_lock l(hive.lock);
    if (node->deleted) return parts.empty() ? ERROR_KEY_DELETED : ERROR_FILE_NOT_FOUND;
    TRegKeyNode* parent = node->parent;
    if (!parent || &hive == users_.get()) return ERROR_ACCESS_DENIED; // a hive's root
    if (!node->subKeys.empty()) return ERROR_ACCESS_DENIED;
    if (readOnly_ || hive.broken) return ERROR_ACCESS_DENIED;
    auto it = std::find(parent->subKeys.begin(), parent->subKeys.end(), node);
    if (it != parent->subKeys.end()) parent->subKeys.erase(it);
    parent->lastWrite = FileTimeNow();
    parent->rawText = {};
    MarkDeleted(*node);
    MarkChanged(hive);
    return ERROR_SUCCESS;
}

LONG RegistryStore::DeleteTree(HKEY key, std::u16string_view path) {
    TKeyRef ref;
    if (LONG r = Resolve(key, ref, nullptr)) return r;
    if (!path.empty() && path[0] == u'\\') return ERROR_BAD_PATHNAME;
    auto parts = SplitPath(path);
    if (parts.empty() && key >= HKEY_CLASSES_ROOT && key <= HKEY_DYN_DATA)
        return ERROR_ACCESS_DENIED;
    // Below HKEY_CLASSES_ROOT the user's side goes first, then the machine's.
    for (int pass = 0; pass < 2; ++pass) {
        TKeyRef target;
        bool created = false;
        if (parts.empty())
            target = ref;
        else if (LONG r = WalkRef(ref, parts, false, 0, true, target, created))
            return r == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : r;
        NodePtr node = target.classes && Alive(target.user) ? target.user : target.node;
        if (!Alive(node)) return parts.empty() ? ERROR_KEY_DELETED : ERROR_SUCCESS;
        RegistryHive& hive = *node->hive;
        std::unique_lock l(hive.lock);
        if (node->deleted) continue;
        TRegKeyNode* parent = node->parent;
        if (!parent || &hive == users_.get()) return ERROR_ACCESS_DENIED; // a hive's root
        if (readOnly_ || hive.broken) return ERROR_ACCESS_DENIED;
        auto it = std::find(parent->subKeys.begin(), parent->subKeys.end(), node);
        if (it != parent->subKeys.end()) parent->subKeys.erase(it);
        parent->lastWrite = FileTimeNow();
        parent->rawText = {};
        MarkDeleted(*node);
        MarkChanged(hive);
        if (!target.classes) break;
    }
    return ERROR_SUCCESS;
}

LONG RegistryStore::FlushKey(HKEY key) {
    TKeyRef ref;
    if (LONG r = Resolve(key, ref, nullptr)) return r;
    {
        TReadLock lock(ref);
        if (!Alive(ref.node) && !(ref.classes && Alive(ref.user))) return ERROR_KEY_DELETED;
    }
    LONG first = ERROR_SUCCESS;
    for (const NodePtr& n : {ref.node, ref.user}) {
        if (!n || n->hive == users_.get()) continue;
        LONG r = FlushHive(*n->hive);
        if (r && !first) first = r;
    }
    if (ref.node && ref.node->hive == users_.get()) return Flush();
    return first;
}

std::u16string RegistryStore::NtPathOf(const TRegKeyNode& node) const {
    std::vector<const std::u16string*> names;
    for (const TRegKeyNode* k = &node; k && k != k->hive->root.get(); k = k->parent)
        names.push_back(&k->name);
    std::u16string path = node.hive->ntPath;
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        path += u'\\';
        path += **it;
    }
    return path;
}

bool RegistryStore::HostPathForHiveFile(std::string_view path, std::filesystem::path& host) {
    if (path.empty()) return false;
    if (path[0] == '/') { // a host path
        host = std::filesystem::path(AnsiToUtf8(path));
        return true;
    }
    DriveMap* drives = CurrentDriveMap();
    if (!drives) return false;
    auto resolved = drives->ToHostPath(path);
    if (!resolved) return false;
    host = *resolved;
    return true;
}

LONG RegistryStore::SaveKey(HKEY key, const std::filesystem::path& file) {
    TKeyRef ref;
    if (LONG r = Resolve(key, ref, nullptr)) return r;
    NodePtr node = Alive(ref.node) ? ref.node : ref.user;
    if (!node) return ERROR_KEY_DELETED;
    if (node->hive == users_.get()) return ERROR_INVALID_PARAMETER;
    if (IdentityOf(file).exists) return ERROR_ALREADY_EXISTS;
    std::string text;
    {
        RegistryHive& hive = *node->hive;
        std::shared_lock l(hive.lock);
        if (node->deleted) return ERROR_KEY_DELETED;
        // What the unparsed file holds is not in the tree: a save would be empty.
        if (hive.broken) return ERROR_BADDB;
        bool isRoot = node == hive.root;
        if (isRoot && !hive.dirty && hive.source && !hive.source->empty()) {
            text = *hive.source; // unchanged: the file as loaded
        } else {
            TRegFileOutput out;
            std::string header =
                isRoot ? hive.header : MakeWineRegistryHeader(NtPathOf(*node), hive.arch);
            SerializeWineRegistry(*node, header, isRoot, out);
            text = std::move(out.text);
        }
    }
    return CreateFileAtomically(file, text);
}

RegistryHive* RegistryStore::HiveOfFile(const TRegKeyNode& node) const {
    for (RegistryHive* h : fileHives_)
        if (h->root.get() == &node) return h;
    return nullptr;
}

LONG RegistryStore::ReplaceKey(HKEY key, std::u16string_view subKey,
                               const std::filesystem::path& newFile,
                               const std::filesystem::path& oldFile) {
    TKeyRef ref;
    if (LONG r = Resolve(key, ref, nullptr)) return r;
    TKeyRef target;
    bool created = false;
    if (LONG r = WalkRef(ref, SplitPath(subKey), false, 0, false, target, created)) return r;
    RegistryHive* hive = target.node ? HiveOfFile(*target.node) : nullptr;
    if (!hive) return ERROR_INVALID_PARAMETER; // only a whole hive can be replaced
    if (readOnly_ || hive->broken) return ERROR_ACCESS_DENIED;
    if (!IdentityOf(newFile).exists) return ERROR_FILE_NOT_FOUND;
    if (IdentityOf(oldFile).exists) return ERROR_ALREADY_EXISTS;
    auto text = std::make_shared<std::string>();
    TRegFileImage image;
    TRegFileError error;
    if (!ReadWholeHostFile(newFile, *text)) return ERROR_CANTREAD;
    if (!ParseWineRegistry(text, image, error)) return ERROR_NOT_REGISTRY_FILE;

    // The new file moves beside the hive at once (as Windows takes it over);
    // the swap itself waits for the next open.
    std::filesystem::path staged = hive->file;
    staged += ".replace-new";
    if (::rename(newFile.c_str(), staged.c_str()) != 0) {
        if (errno != EXDEV) return ErrnoToWin32(errno);
        if (LONG r = ReplaceFileAtomically(staged, *text)) return r;
        ::unlink(newFile.c_str());
    }
    std::filesystem::path record = prefix_ / kSwapRecordName;
    std::string lines, kept;
    ReadWholeHostFile(record, lines);
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line.substr(0, line.find('\t')) != hive->file.string())
            kept += line + '\n';
    kept += hive->file.string() + '\t' + staged.string() + '\t' + oldFile.string() + '\n';
    return ReplaceFileAtomically(record, kept);
}

void RegistryStore::CarryOutSwaps() {
    std::filesystem::path record = prefix_ / kSwapRecordName;
    std::string lines;
    if (!ReadWholeHostFile(record, lines)) return;
    std::string notes;
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);) {
        auto a = line.find('\t'), b = line.find('\t', a == std::string::npos ? a : a + 1);
        if (a == std::string::npos || b == std::string::npos) continue;
        std::filesystem::path hive = line.substr(0, a), staged = line.substr(a + 1, b - a - 1),
                              old = line.substr(b + 1);
        if (!IdentityOf(staged).exists) continue; // carried out before an interruption
        auto text = std::make_shared<std::string>();
        TRegFileImage image;
        TRegFileError error;
        if (!ReadWholeHostFile(staged, *text) || !ParseWineRegistry(text, image, error)) {
            notes += staged.string() + " does not parse; " + hive.string() + " was kept. ";
            continue;
        }
        // Keep the old hive under its backup name, then move the new one in:
        // the hive file exists at every moment.
        TFileIdentity oldId = IdentityOf(old), hiveId = IdentityOf(hive);
        if (hiveId.exists &&
            !(oldId.exists && oldId.inode == hiveId.inode && oldId.device == hiveId.device)) {
            if (oldId.exists) {
                notes += old.string() + " exists already; " + hive.string() + " was kept. ";
                continue;
            }
            if (::link(hive.c_str(), old.c_str()) != 0) {
                std::string bytes;
                if (!ReadWholeHostFile(hive, bytes) || CreateFileAtomically(old, bytes)) {
                    notes += "cannot keep " + hive.string() + " as " + old.string() + ". ";
                    continue;
                }
            }
        }
        if (::rename(staged.c_str(), hive.c_str()) != 0)
            notes += "cannot move " + staged.string() + " to " + hive.string() + ". ";
        SyncFolderOf(hive);
    }
    ::unlink(record.c_str());
    std::lock_guard l(statusLock_);
    swapNote_ = notes.empty() ? "" : "A hive replacement was not carried out: " + notes;
    while (!swapNote_.empty() && swapNote_.back() == ' ')
        swapNote_.pop_back();
}

} // namespace win
