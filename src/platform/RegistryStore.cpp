/*
 * Keeps the registry trees of one Wine prefix in memory, answers calls on them and saves changed
 * hives to their files. A call turns its handle into a key reference (Resolve), walks any further
 * names (WalkRef, Walk), then locks the hive, looks again whether the key was deleted, and acts.
 * Writers only mark a hive changed; the watcher thread, FlushKey, Flush or the destructor saves it
 * through FlushHive. A hive's lock guards its tree, its flush lock is taken before that lock, and
 * statusLock_ guards the reason texts, any of which makes the store read-only. HKEY_CLASSES_ROOT
 * is a merged view of two keys.
 */
#include "RegistryStore.h"

#include "AnsiCodePage.h"
#include "AtomicFile.h"
#include "DriveMap.h"
#include "FileApi.h"
#include "FileTime.h"
#include "HiveSwap.h"
#include "LittleEndian.h"
#include "WineServer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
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
// Both limits count UTF-16 units, not bytes.
constexpr size_t kMaxKeyNameLen = 255, kMaxValueNameLen = 16383;
// Counts the links followed in one walk, so links that point at each other in a circle end in
// ERROR_FILE_NOT_FOUND instead of looping.
constexpr int kMaxLinkDepth = 16;

using Clock = std::chrono::steady_clock;
using NodePtr = std::shared_ptr<TRegKeyNode>;

// Keeps the specific rights in the low 16 bits and adds those that the generic bits stand for; a
// mask of 0 stays 0 and passes no access check. ResolveFor applies it again to the stored mask,
// which costs only higher bits that the checks here do not test.
REGSAM EffectiveAccess(REGSAM sam) {
    REGSAM r = sam & 0xFFFF;
    if (sam & (kGenericAll | kMaximumAllowed)) r |= KEY_ALL_ACCESS;
    if (sam & kGenericRead) r |= KEY_READ;
    if (sam & kGenericWrite) r |= KEY_WRITE;
    return r;
}

// The names of a key path, as views of it.
std::vector<std::u16string_view> SplitPath(std::u16string_view path) {
    std::vector<std::u16string_view> parts;
    SplitKeyPath(path, parts);
    return parts;
}

// Without the hive's lock the answer may be out of date at once, so the writers test `deleted`
// again after locking.
bool Alive(const NodePtr& n) {
    return n && !n->deleted;
}

// The values of a merged classes key: the user's first, then the machine's
// that the user's do not hide.
std::vector<const TRegValue*> MergedValues(const TKeyRef& ref) {
    // The pointers lead into the keys' own value lists and hold only while the caller keeps both
    // hives locked. User values a, b and machine values b, c give a, b, c, with b from the user.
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
        // A list that has run out makes the other one win. Otherwise the smaller name goes first,
        // which needs both lists in RegCompareNames order: machine A, C and user B, C give A, B
        // and the user's C.
        int c = i == m.size() ? 1 : j == u.size() ? -1 : RegCompareNames(m[i]->name, u[j]->name);
        const TRegKeyNode* pick;
        if (c < 0)
            pick = m[i++].get();
        else if (c > 0)
            pick = u[j++].get();
        else {
            // Both positions move on for an equal name, so the machine's key is passed over and
            // the name comes up once.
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
        // When both sides lie in one hive it is locked once; a thread taking the same read-write
        // lock twice could block itself behind a waiting writer.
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
    bool server = WineServerRunning(prefix);
    if (server) s->serverReason_ = kWineServerReason;
    // Replacements recorded by ReplaceKey are carried out before the hives are loaded below, so
    // that the new files are the ones read. They change files, hence not while a Wine server runs
    // or in read-only mode.
    if (!server && !options.readOnly) s->swapNote_ = CarryOutHiveSwaps(prefix);

    auto make = [&](const char* name, std::u16string ntPath) {
        auto h = std::make_unique<RegistryHive>();
        h->label = name;
        h->file = prefix / name;
        h->ntPath = std::move(ntPath);
        return h;
    };
    s->machine_ = make("system.reg", u"REGISTRY\\Machine");
    // The path is left empty because it depends on the user's SID, which is settled only after the
    // load.
    s->user_ = make("user.reg", u"");
    s->userDefault_ = make("userdef.reg", u"REGISTRY\\User\\.Default");
    for (RegistryHive* h : {s->machine_.get(), s->user_.get(), s->userDefault_.get()}) {
        const THiveLoadProblems problems = LoadHiveFile(*h, !options.readOnly);
        s->AddReason(s->parseReason_, problems.parse);
        s->AddReason(s->linkReason_, problems.links);
        s->fileHives_.push_back(h);
    }
    // The user's key is named by the header of user.reg.
    s->userSid_ = u"S-1-5-21-0-0-0-1000";
    // "REGISTRY\User\S-1-5-21-0-0-0-1000" splits into three names and the third is taken; any
    // other shape keeps the default above. The names are views of ntPath, so the SID is copied out
    // before ntPath is assigned anew.
    if (!s->user_->ntPath.empty()) {
        auto parts = SplitPath(s->user_->ntPath);
        if (parts.size() == 3 && RegSameName(parts[1], u"User")) s->userSid_ = parts[2];
    }
    s->user_->ntPath = u"REGISTRY\\User\\" + s->userSid_;
    // With no text loaded there is no header to keep, so one is made now that the user's path is
    // final.
    if (s->user_->source == nullptr || s->user_->source->empty())
        s->user_->header = MakeWineRegistryHeader(s->user_->ntPath, s->user_->arch);
    s->user_->root->name = s->userSid_;
    s->userDefault_->root->name = u".Default";

    // This hive has no file and is not in fileHives_. Its root lists the roots of two other hives,
    // which keep their own `hive` pointer; Walk uses that to notice that it has crossed into
    // another hive and must change locks.
    s->users_ = std::make_unique<RegistryHive>();
    s->users_->label = "HKEY_USERS";
    s->users_->ntPath = u"REGISTRY\\User";
    s->users_->root = std::make_shared<TRegKeyNode>();
    s->users_->root->hive = s->users_.get();
    s->users_->root->subKeys = {s->userDefault_->root, s->user_->root};
    // EnumKey takes subkeys straight from this list by index, so it has to be in name order like
    // the others.
    std::sort(
        s->users_->root->subKeys.begin(), s->users_->root->subKeys.end(),
        [](const NodePtr& a, const NodePtr& b) { return RegCompareNames(a->name, b->name) < 0; });

    // Computed from all reasons once more, because the option and server reasons above were
    // assigned directly and not through SetReason.
    s->readOnly_ = !s->Status().empty();
    // Started last: the thread works on the hives and reasons through a plain pointer, so
    // everything it uses has to be in place.
    if (options.background)
        s->watcher_ = std::jthread([p = s.get()](std::stop_token st) { p->WatchLoop(st); });
    return s;
}

RegistryStore::~RegistryStore() {
    if (watcher_.joinable()) {
        // The watcher is stopped and joined before the final flush, so it cannot touch members
        // that are about to go away. The stop request also ends a save pause at once, since the
        // wait listens to the stop token.
        watcher_.request_stop();
        watchWake_.notify_all();
        watcher_.join();
    }
    Flush();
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

// readOnly_ is worked out from all five reasons under the lock, so clearing one of them does not
// allow writing while another still stands. Other methods read the flag without taking
// statusLock_.
void RegistryStore::SetReason(std::string& slot, std::string text) {
    std::lock_guard l(statusLock_);
    slot = std::move(text);
    readOnly_ = !optionReason_.empty() || !parseReason_.empty() || !linkReason_.empty() ||
                !serverReason_.empty() || !conflictReason_.empty();
}

// Joins a further problem to the text already there. Open calls it before any other thread can see
// the store, which is why the slot is read outside the lock.
void RegistryStore::AddReason(std::string& slot, const std::string& text) {
    if (text.empty()) return;
    SetReason(slot, slot.empty() ? text : slot + ' ' + text);
}

// Unlike the reasons in Status, these messages do not make the store read-only.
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

// `error` is an errno value; 0 removes the message, as FlushHive does once a save has worked.
void RegistryStore::SetSaveProblem(RegistryHive& hive, int error) {
    std::lock_guard l(statusLock_);
    if (!error)
        hive.saveProblem.clear();
    else
        hive.saveProblem = hive.file.string() + " could not be saved (" + std::strerror(error) +
                           "); the changes are kept and saved again later.";
}

void RegistryStore::CheckOutside() {
    // While the server runs, its files are left unread; they are compared and reloaded on the
    // first check after it has gone.
    if (WineServerRunning(prefix_)) {
        SetReason(serverReason_, kWineServerReason);
        return;
    }
    for (RegistryHive* hive : fileHives_) {
        if (hive->broken) continue;
        // Under the flush lock: a flush of our own between reading the file's
        // identity and comparing it would look like a change from outside.
        std::lock_guard fl(hive->flushLock);
        TFileIdentity now = IdentityOf(hive->file);
        // A missing file is not taken as a change: there is nothing to load, and the tree in
        // memory stays.
        if (now == hive->onDisk || !now.exists) continue;
        bool dirty;
        // Holding a reference to the loaded text keeps it alive, so the comparison with the file
        // can run without the hive's lock.
        std::shared_ptr<const std::string> known;
        {
            std::shared_lock l(hive->lock);
            dirty = hive->dirty;
            known = hive->source;
        }
        // A file rewritten with the same bytes has a new identity but no new content. Only the
        // identity is noted, which avoids a needless reload or conflict.
        if (HoldsBytes(hive->file, now, known)) {
            hive->onDisk = now;
            continue;
        }
        // Both memory and file have changed and are not merged. The changes in memory stay, and
        // the conflict reason stops further writing and saving.
        if (dirty) {
            SetReason(conflictReason_, ConflictText(hive->label));
            continue;
        }
        if (std::string problem = ReloadHiveFile(*hive, now); !problem.empty())
            SetReason(conflictReason_, problem);
    }
    // Writable again only once what Wine wrote is loaded.
    SetReason(serverReason_, "");
}

// Every quarter of a second this saves the hives that are due, and about once a second it looks
// for outside changes. watchLock_ serves the wait alone and is released during the work.
void RegistryStore::WatchLoop(std::stop_token stop) {
    auto lastCheck = Clock::now();
    std::unique_lock lk(watchLock_);
    while (!stop.stop_requested()) {
        // The condition is constantly false, so the wait ends by timeout or by a stop request; a
        // notification alone does not end it.
        watchWake_.wait_for(lk, stop, std::chrono::milliseconds(250), [] { return false; });
        if (stop.stop_requested()) break;
        lk.unlock();
        auto now = Clock::now();
        for (RegistryHive* hive : fileHives_) {
            bool due;
            {
                std::shared_lock l(hive->lock);
                // Saving waits until changes have paused for flushDelay. The second test counts
                // from the first unsaved change, so that steady writing cannot put the save off
                // for longer than flushMaxDelay.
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
    // A hive that fails does not keep the others from being saved; the first error is the one
    // returned.
    LONG first = ERROR_SUCCESS;
    for (RegistryHive* hive : fileHives_) {
        LONG r = FlushHive(*hive);
        if (r && !first) first = r;
    }
    return first;
}

LONG RegistryStore::FlushHive(RegistryHive& hive) {
    // A hive that could not be parsed is not written, since its tree lacks what the file holds.
    // These cases count as success because there is nothing to save.
    if (hive.file.empty() || hive.broken || options_.readOnly) return ERROR_SUCCESS;
    // Held from the test of `dirty` to the end of the write, so two flushes of one hive run one
    // after the other and the second finds it clean if nothing changed meanwhile.
    std::lock_guard fl(hive.flushLock);
    {
        std::shared_lock l(hive.lock);
        if (!hive.dirty) return ERROR_SUCCESS;
    }
    // Asked again right before writing, because the watcher's last look may be a second old. The
    // hive stays dirty on refusal, so a later flush tries again.
    if (WineServerRunning(prefix_)) {
        SetReason(serverReason_, kWineServerReason);
        return ERROR_ACCESS_DENIED;
    }
    {
        std::lock_guard sl(statusLock_);
        // A conflict in one hive blocks the saving of all of them.
        if (!conflictReason_.empty()) return ERROR_ACCESS_DENIED;
    }
    int error = 0;
    switch (WriteHiveFile(hive, error)) {
    case THiveWrite::ChangedOutside:
        SetReason(conflictReason_, ConflictText(hive.label));
        return ERROR_ACCESS_DENIED;
    case THiveWrite::Failed:
        SetSaveProblem(hive, error);
        return HiveFileError(error);
    case THiveWrite::Written:
        SetSaveProblem(hive, 0);
        return ERROR_SUCCESS;
    }
    return ERROR_SUCCESS;
}

// The hive's lock must be held for writing. firstChange is set only when a clean hive becomes
// dirty, while lastChange moves with each call; WatchLoop measures its two delays from them.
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
            // h + 4 is what this thread's own fetch_add left behind. If another thread has moved
            // the counter since, the exchange fails and the loop simply draws the next number.
            HKEY expected = h + 4;
            nextHandle_.compare_exchange_strong(expected, kFirstHandle);
            continue;
        }
        // Handles go up in steps of 4, so the two low bits are shifted out; successive handles
        // then go to successive shards.
        THandleShard& shard = shards_[(h >> 2) % kShards];
        std::lock_guard l(shard.lock);
        if (shard.entries.emplace(h, entry).second) return h;
    }
}

LONG RegistryStore::CloseKey(HKEY key) {
    // The predefined roots have no table entry and may be closed any number of times. For other
    // handles only the table's entry goes; the key lives on in the tree or in other references.
    if (key >= HKEY_CLASSES_ROOT && key <= HKEY_DYN_DATA) return ERROR_SUCCESS;
    THandleShard& shard = shards_[(key >> 2) % kShards];
    std::lock_guard l(shard.lock);
    return shard.entries.erase(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

// `ref` must come in empty, since the cases set only the fields they need. Success does not mean
// that the key still exists: callers test that under the hive's lock.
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
        // Looked up on each call, because either Classes key can be created or deleted in between.
        // A side that is missing stays null, and with both null the callers report the key as
        // missing or deleted.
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
        static constexpr std::u16string_view kCurrentConfig[] = {u"System", u"CurrentControlSet",
                                                                 u"Hardware Profiles", u"Current"};
        TWalkOptions walk;
        // Walk is not const because it can create keys; with `create` left unset it changes
        // nothing.
        auto* self = const_cast<RegistryStore*>(this);
        return self->Walk(machine_->root, kCurrentConfig, walk, ref.node);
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
    // The reference is copied out, so another thread may close the handle while this call goes on
    // using the key.
    ref = it->second->ref;
    if (sam) *sam = it->second->sam;
    return ERROR_SUCCESS;
}

// Gives the root a link leads to and, in `parts`, the names below it; null when the value is no
// link or names another root. "\Registry\Machine\Software\X" gives the machine's root with
// Software and X. The names are views of `text`, which the caller has to keep in place.
NodePtr RegistryStore::LinkTarget(const TRegKeyNode& link, std::u16string& text,
                                  std::vector<std::u16string_view>& parts) const {
    const TRegValue* v = link.Value(u"SymbolicLinkValue");
    if (!v || v->type != REG_LINK) return nullptr;
    text = le::Utf16FromBytes(v->data.data(), v->data.size());
    // Stored zeros at the end would otherwise become part of the last name and match no key.
    while (!text.empty() && text.back() == 0)
        text.pop_back();
    parts.clear();
    SplitKeyPath(text, parts);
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

// Follows `parts` down from `node`; an empty path gives `node` itself. The caller must hold no
// hive lock. Each turn of the outer loop locks one hive and releases it before the next, so two
// hives are not held at once here.
LONG RegistryStore::Walk(NodePtr node, TParts parts, TWalkOptions& walk, NodePtr& out) {
    const bool create = walk.create;
    const DWORD options = walk.options;
    size_t i = 0;
    int links = 0;
    // A link's target and the names still to walk replace the path; each
    // target's text stays put (a deque does not move its strings).
    std::deque<std::u16string> linkTexts;
    std::vector<std::u16string_view> followed;
    while (true) {
        RegistryHive* hive = node->hive;
        std::shared_lock<TRwLock> readLock(hive->lock, std::defer_lock);
        // A creating walk takes the lock for writing from the start: looking a name up and
        // inserting it have to happen under one hold, or two threads could both add it.
        std::unique_lock<TRwLock> writeLock(hive->lock, std::defer_lock);
        if (create)
            writeLock.lock();
        else
            readLock.lock();
        // The key was reached without this lock or under an earlier one, so it may have been
        // deleted since.
        if (node->deleted) return ERROR_KEY_DELETED;
        bool moved = false;
        for (; i < parts.size(); ++i) {
            bool found = false;
            // When the name is missing, `at` is the place where it belongs, and inserting there
            // keeps the list in order.
            size_t at = node->FindSubKey(parts[i], found);
            NodePtr child;
            bool last = i + 1 == parts.size();
            if (found) {
                child = node->subKeys[at];
            } else {
                if (!create) return ERROR_FILE_NOT_FOUND;
                // Tested only once a key has to be made, so a creating walk still passes through
                // existing keys of a read-only store.
                if (hive == users_.get() || hive->broken || readOnly_) return ERROR_ACCESS_DENIED;
                // Every name still to make is checked first, so that a path
                // refused part way leaves no keys behind.
                for (size_t j = i; j < parts.size(); ++j)
                    if (parts[j].size() > kMaxKeyNameLen) return ERROR_INVALID_PARAMETER;
                // A key that is to be kept cannot hang below a volatile one.
                if (node->isVolatile && !(options & REG_OPTION_VOLATILE))
                    return ERROR_CHILD_MUST_BE_VOLATILE;
                FILETIME now = FileTimeNow();
                child = std::make_shared<TRegKeyNode>();
                child->name = parts[i];
                child->parent = node.get();
                child->hive = hive;
                child->lastWrite = now;
                // With the volatile option all keys made along the path are volatile, while the
                // link option marks the last one alone.
                child->isVolatile = (options & REG_OPTION_VOLATILE) != 0;
                child->isLink = last && (options & REG_OPTION_CREATE_LINK);
                node->subKeys.insert(node->subKeys.begin() + static_cast<long>(at), child);
                node->lastWrite = now;
                // The text kept for the key no longer matches its contents; the other changes to a
                // key clear it in the same way.
                node->rawText = {};
                MarkChanged(*hive);
                walk.created = true;
            }
            // openLink concerns the last name alone; links in the middle of a path are followed in
            // any case.
            if (child->isLink && !(last && walk.openLink)) {
                std::vector<std::u16string_view> target;
                NodePtr root = LinkTarget(*child, linkTexts.emplace_back(), target);
                if (!root || ++links > kMaxLinkDepth) return ERROR_FILE_NOT_FOUND;
                // With L linking to \Registry\Machine\X, the path A\L\B goes on as X\B from the
                // machine's root. The remaining names are copied before `followed` is replaced,
                // because `parts` may still look into it.
                target.insert(target.end(), parts.begin() + static_cast<long>(i) + 1, parts.end());
                followed = std::move(target);
                parts = followed;
                i = 0;
                node = root;
                moved = true;
                break;
            }
            node = child;
            // This name is done, and the break skips the loop's own step, so `i` is advanced by
            // hand before the next hive is locked.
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

// An ordinary key is walked once. For a merged classes key both sides are looked up without
// creating, and one of them being found is enough; the missing side is then not created.
LONG RegistryStore::WalkRef(const TKeyRef& base, TParts parts, TWalkOptions& walk, TKeyRef& out) {
    out = TKeyRef{};
    if (!base.classes) {
        if (!base.node) return ERROR_FILE_NOT_FOUND;
        return Walk(base.node, parts, walk, out.node);
    }
    out.classes = true;
    TWalkOptions look{.openLink = walk.openLink};
    LONG rm = base.node ? Walk(base.node, parts, look, out.node) : ERROR_FILE_NOT_FOUND;
    LONG ru = base.user ? Walk(base.user, parts, look, out.user) : ERROR_FILE_NOT_FOUND;
    if (rm != ERROR_SUCCESS) out.node.reset();
    if (ru != ERROR_SUCCESS) out.user.reset();
    if (rm == ERROR_SUCCESS || ru == ERROR_SUCCESS) return ERROR_SUCCESS;
    if (rm == ERROR_KEY_DELETED && (ru == ERROR_KEY_DELETED || !base.user)) return rm;
    // When the machine's base was deleted, the user's result decides. That can be
    // ERROR_FILE_NOT_FOUND, which is what lets OpenKey go on to create.
    if (!walk.create || parts.empty()) return rm == ERROR_KEY_DELETED ? ru : rm;
    // A new key goes to the machine's side unless only the user's side holds
    // its nearest existing ancestor, so that a path made in one call lands
    // where the same keys made one by one would.
    for (size_t depth = parts.size() - 1; depth > 0; --depth) {
        const TParts ancestor = parts.first(depth);
        NodePtr found;
        TWalkOptions plain;
        if (base.node && Walk(base.node, ancestor, plain, found) == 0) break;
        if (base.user && Walk(base.user, ancestor, plain, found) == 0)
            return Walk(base.user, parts, walk, out.user);
    }
    if (!base.node) { // the base itself stands only on the user's side
        if (!base.user) return ERROR_FILE_NOT_FOUND;
        return Walk(base.user, parts, walk, out.user);
    }
    return Walk(base.node, parts, walk, out.node);
}

LONG RegistryStore::OpenKey(HKEY base, std::u16string_view path, DWORD options, REGSAM sam,
                            bool create, HKEY* result, DWORD* disposition) {
    // Past this check a failed open leaves 0 in *result.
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
    // A second separator after the one taken off is still refused. Doubled or trailing ones
    // further on are dropped by the split.
    if (!path.empty() && path[0] == u'\\') return ERROR_BAD_PATHNAME;
    auto parts = SplitPath(path);
    // A link being created is the key the caller wants, not its target.
    bool openLink = (options & REG_OPTION_OPEN_LINK) != 0 ||
                    (create && (options & REG_OPTION_CREATE_LINK) != 0);
    TKeyRef out;
    TWalkOptions walk{.options = options, .openLink = openLink};
    // Looks first without creating, so opening an existing key takes read locks only and works on
    // a read-only store. If another thread makes the key before the second walk, `created` stays
    // false and the disposition reports an existing key.
    LONG r = WalkRef(ref, parts, walk, out);
    if (r == ERROR_FILE_NOT_FOUND && create) {
        if (readOnly_) return ERROR_ACCESS_DENIED;
        walk.create = true;
        r = WalkRef(ref, parts, walk, out);
    }
    if (r) return r;
    if (disposition) *disposition = walk.created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = AddHandle(std::move(out), EffectiveAccess(sam));
    return ERROR_SUCCESS;
}

// ---------------------------------------------------------------------------
// Reading

LONG RegistryStore::EnumKey(HKEY key, DWORD index, std::u16string& name, FILETIME* lastWrite) {
    TKeyRef ref;
    if (LONG r = ResolveFor(key, KEY_ENUMERATE_SUB_KEYS, ref)) return r;
    // The index counts in the list as it stands during this call, so keys added or deleted between
    // two calls shift the later ones.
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
    // Machine keys A, C, E with user keys C, D list as A, C, D, E. For C the search finds position
    // 1, so index 0 is A and index 1 the user's C. D then finds no machine key before it and takes
    // index 2, and E is left for the end as index 3.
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
        // The machine's key of the same name is hidden, so it is stepped over without using up an
        // index.
        if (p < m.size() && RegSameName(m[p]->name, uk->name)) consumed = p + 1;
    }
    if (index < at + (m.size() - consumed)) return answer(*m[consumed + (index - at)]);
    return ERROR_NO_MORE_ITEMS;
}

LONG RegistryStore::ResolveFor(HKEY key, REGSAM needed, TKeyRef& ref) const {
    REGSAM sam = 0;
    if (LONG r = Resolve(key, ref, &sam)) return r;
    // One shared bit is enough to pass; the callers ask for a single right each.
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
        // The merged list is built anew for each index: the user's values in their own order, then
        // the machine's that are not hidden.
        auto all = MergedValues(ref);
        if (index >= all.size()) return ERROR_NO_MORE_ITEMS;
        v = all[index];
    }
    // Name and data are copied while the lock is still held, because `v` points into the key.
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
    // Returns true so that ForEachMergedSubKey goes on to the end. Lengths are those of the stored
    // form: names in UTF-16 units without a zero, data in bytes.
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
    // The user's value wins, and a name it lacks falls through to the machine's side, which gives
    // the same result as the merged listing.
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
    // A merged key that has a user's side is written there, even if the machine's side holds the
    // value. The choice is made before locking, hence the second look at `deleted` below.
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
    // Values of volatile keys are not saved, so they give no reason to write the file.
    if (!node->isVolatile) MarkChanged(hive);
    return ERROR_SUCCESS;
}

LONG RegistryStore::DeleteValue(HKEY key, std::u16string_view name) {
    TKeyRef ref;
    if (LONG r = ResolveFor(key, KEY_SET_VALUE, ref)) return r;
    // Only the first side holding the value loses it. After the user's value is deleted, a machine
    // value of the same name shows through.
    for (const NodePtr& node : {ref.classes ? ref.user : NodePtr(), ref.node}) {
        if (!node) continue;
        RegistryHive& hive = *node->hive;
        std::unique_lock l(hive.lock);
        if (node->deleted) continue;
        const TRegValue* it = node->Value(name);
        if (!it) continue;
        // Tested after the search, so a missing value is reported as missing even when the store
        // is read-only.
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

// Takes `node` and what lies below it out of the tree; its hive's lock held.
void RegistryStore::Unlink(const NodePtr& node) {
    // The parent must not be null, which the callers check. `node` has to be the caller's own
    // pointer and not the element of the parent's list, since the erase destroys that element.
    TRegKeyNode* parent = node->parent;
    auto it = std::find(parent->subKeys.begin(), parent->subKeys.end(), node);
    if (it != parent->subKeys.end()) parent->subKeys.erase(it);
    parent->lastWrite = FileTimeNow();
    parent->rawText = {};
    // Open handles keep the key in memory after it has left the tree; this mark is what makes them
    // answer ERROR_KEY_DELETED.
    MarkDeleted(*node);
    MarkChanged(*parent->hive);
}

LONG RegistryStore::DeleteKey(HKEY key, std::u16string_view path) {
    TKeyRef ref;
    if (LONG r = Resolve(key, ref, nullptr)) return r;
    if (!path.empty() && path[0] == u'\\') return ERROR_BAD_PATHNAME;
    auto parts = SplitPath(path);
    TKeyRef target;
    // A link named by the path is deleted itself; its target stays.
    TWalkOptions walk{.openLink = true};
    if (parts.empty())
        target = ref;
    else if (LONG r = WalkRef(ref, parts, walk, target))
        return r;
    // A merged key loses one side per call, the user's if there is one, after which the machine's
    // key shows through.
    NodePtr node = target.classes && Alive(target.user) ? target.user : target.node;
    if (!node) return parts.empty() ? ERROR_KEY_DELETED : ERROR_FILE_NOT_FOUND;
    RegistryHive& hive = *node->hive;
    std::unique_lock l(hive.lock);
    if (node->deleted) return parts.empty() ? ERROR_KEY_DELETED : ERROR_FILE_NOT_FOUND;
    TRegKeyNode* parent = node->parent;
    if (!parent || &hive == users_.get()) return ERROR_ACCESS_DENIED; // a hive's root
    // Only the subkeys of the chosen side count here; DeleteTree is the call that takes them
    // along.
    if (!node->subKeys.empty()) return ERROR_ACCESS_DENIED;
    if (readOnly_ || hive.broken) return ERROR_ACCESS_DENIED;
    Unlink(node);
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
        // The path is walked again in each pass: once the user's side is gone, the walk yields the
        // machine's. When neither is left, the missing key ends the call as success.
        TKeyRef target;
        TWalkOptions walk{.openLink = true};
        if (parts.empty())
            target = ref;
        else if (LONG r = WalkRef(ref, parts, walk, target))
            return r == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : r;
        NodePtr node = target.classes && Alive(target.user) ? target.user : target.node;
        if (!Alive(node)) return parts.empty() ? ERROR_KEY_DELETED : ERROR_SUCCESS;
        RegistryHive& hive = *node->hive;
        std::unique_lock l(hive.lock);
        if (node->deleted) continue;
        TRegKeyNode* parent = node->parent;
        if (!parent || &hive == users_.get()) return ERROR_ACCESS_DENIED; // a hive's root
        if (readOnly_ || hive.broken) return ERROR_ACCESS_DENIED;
        Unlink(node);
        if (!target.classes) break;
    }
    return ERROR_SUCCESS;
}

LONG RegistryStore::FlushKey(HKEY key) {
    TKeyRef ref;
    if (LONG r = Resolve(key, ref, nullptr)) return r;
    {
        // The read lock ends with this block. FlushHive takes the flush lock before the hive's
        // lock, so keeping this one would turn the order round.
        TReadLock lock(ref);
        if (!Alive(ref.node) && !(ref.classes && Alive(ref.user))) return ERROR_KEY_DELETED;
    }
    LONG first = ERROR_SUCCESS;
    for (const NodePtr& n : {ref.node, ref.user}) {
        if (!n || n->hive == users_.get()) continue;
        LONG r = FlushHive(*n->hive);
        if (r && !first) first = r;
    }
    // HKEY_USERS has no file of its own, so flushing it saves all hives that have one.
    if (ref.node && ref.node->hive == users_.get()) return Flush();
    return first;
}

std::u16string RegistryStore::NtPathOf(const TRegKeyNode& node) const {
    std::vector<const std::u16string*> names;
    // Climbs to the hive's root, whose place ntPath already gives, then adds the names in reverse.
    // Wine below Software in the machine's hive gives "REGISTRY\Machine\Software\Wine". The hive's
    // lock must be held, as parents and names are read.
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
    // One side of a merged key is saved, and unlike in reads the machine's comes first.
    NodePtr node = Alive(ref.node) ? ref.node : ref.user;
    if (!node) return ERROR_KEY_DELETED;
    if (node->hive == users_.get()) return ERROR_INVALID_PARAMETER;
    if (IdentityOf(file).exists) return ERROR_ALREADY_EXISTS;
    // The text is built under the hive's lock and written after its release, so a slow disk does
    // not hold up other calls.
    std::string text;
    {
        RegistryHive& hive = *node->hive;
        std::shared_lock l(hive.lock);
        if (node->deleted) return ERROR_KEY_DELETED;
        // What the unparsed file holds is not in the tree: a save would be empty.
        if (hive.broken) return ERROR_BADDB;
        bool isRoot = node == hive.root;
        // A whole hive without unsaved changes is written byte for byte as loaded. Anything else
        // is serialized from the tree, a subkey under a new header that names its own path.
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
    return HiveFileError(CreateHostFileAtomically(file, text));
}

// Null for a key that is not the root of a hive with a file, HKEY_USERS included.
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
    TWalkOptions walk;
    if (LONG r = WalkRef(ref, SplitPath(subKey), walk, target)) return r;
    RegistryHive* hive = target.node ? HiveOfFile(*target.node) : nullptr;
    if (!hive) return ERROR_INVALID_PARAMETER; // only a whole hive can be replaced
    if (readOnly_ || hive->broken) return ERROR_ACCESS_DENIED;
    if (!IdentityOf(newFile).exists) return ERROR_FILE_NOT_FOUND;
    if (IdentityOf(oldFile).exists) return ERROR_ALREADY_EXISTS;
    // The new file is read and parsed in full only to refuse an unusable one now; the parsed image
    // is not used further.
    auto text = std::make_shared<std::string>();
    TRegFileImage image;
    TRegFileError error;
    if (!ReadWholeHostFile(newFile, *text)) return ERROR_CANTREAD;
    if (!ParseWineRegistry(text, image, error)) return ERROR_NOT_REGISTRY_FILE;

    // The hive in memory and its file stay as they are for now; Open carries the replacement out
    // before loading.
    return RecordHiveSwap(prefix_, hive->file, newFile, oldFile, *text);
}

} // namespace win
