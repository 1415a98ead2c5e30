/*
 * Reads the version information out of a Windows executable without loading it. A Source supplies
 * bounded bytes from memory or a file; ReadLayout finds the sections and the resource directory,
 * ResourceTree is walked by type, name and language down to one data block, and ParseVersionBlock
 * turns that block into a TVersionInfo. Every offset comes from the file and is checked against
 * the part that must hold it before use. A missing resource and a damaged one both end as an empty
 * optional.
 */
#include "PeVersionReader.h"

#include "LittleEndian.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace win {
namespace {

using le::ByteView;

// 256 MiB. Longer input is treated as if it ended here, so reads beyond this point fail like reads
// past the end.
constexpr std::uint64_t kMaxFileView = 256ull << 20;
constexpr WORD kRtVersion = 16;
constexpr WORD kVsVersionInfoId = 1;
constexpr std::size_t kMaxSections = 96; // what the Windows loader accepts
// Thirteen 32-bit fields, 52 bytes in all.
constexpr std::size_t kFixedInfoSize = 13 * 4;
constexpr std::uint32_t kSubdirectoryBit = 0x80000000u;

// Where the bytes of the file come from: memory or a host file. Reads are
// exact: all `count` bytes or false.
class Source {
  public:
    virtual ~Source() = default;
    virtual std::uint64_t Size() const = 0;
    virtual bool Read(std::uint64_t offset, std::size_t count, std::string& out) const = 0;
};

// Views the caller's bytes without owning them, so they must outlive this object.
class MemorySource final : public Source {
  public:
    explicit MemorySource(std::string_view bytes)
        : bytes_(bytes.substr(0, std::min<std::uint64_t>(bytes.size(), kMaxFileView))) {}
    std::uint64_t Size() const override { return bytes_.size(); }
    bool Read(std::uint64_t offset, std::size_t count, std::string& out) const override {
        if (!le::Fits(bytes_.size(), offset, count)) return false;
        out.assign(bytes_.data() + offset, count);
        return true;
    }

  private:
    std::string_view bytes_;
};

// Owns the descriptor and closes it once, which is why copying is ruled out.
class FileSource final : public Source {
  public:
    explicit FileSource(const std::filesystem::path& path) {
        // O_NONBLOCK keeps a FIFO from stalling the open; only plain files pass.
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        struct stat st {};
        // No error is reported from here: the size stays 0, so the first read of the header fails
        // and the caller sees a file without version information.
        if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return;
        size_ = std::min<std::uint64_t>(static_cast<std::uint64_t>(st.st_size), kMaxFileView);
    }
    ~FileSource() override {
        if (fd_ >= 0) ::close(fd_);
    }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    std::uint64_t Size() const override { return size_; }
    bool Read(std::uint64_t offset, std::size_t count, std::string& out) const override {
        if (!le::Fits(size_, offset, count)) return false;
        out.resize(count);
        std::size_t done = 0;
        // pread may give fewer bytes than asked, so the loop goes on from what has arrived. After
        // a failure `out` may hold a partly filled buffer and must not be used.
        while (done < count) {
            const ssize_t n =
                ::pread(fd_, out.data() + done, count - done, static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false; // error, or the file shrank under us
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

  private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

// One range of the image that has bytes in the file, used to turn image addresses (RVAs) into file
// offsets.
struct Section {
    std::uint32_t virtualAddress = 0;
    std::uint32_t extent = 0; // bytes of the section that the file holds
    std::uint32_t rawOffset = 0;
};

// File offset of `count` bytes at `rva`, all inside one section.
bool RvaToOffset(const std::vector<Section>& sections, std::uint32_t rva, std::uint32_t count,
                 std::uint64_t& offset, std::uint32_t* available = nullptr) {
    for (const Section& s : sections) {
        // The first test keeps the unsigned subtraction from wrapping. With a section at 0x2000,
        // extent 0x600 and raw offset 0x400, the address 0x2010 gives offset 0x410 with 0x5F0
        // bytes available.
        if (rva < s.virtualAddress || rva - s.virtualAddress >= s.extent) continue;
        const std::uint32_t into = rva - s.virtualAddress;
        // A range that runs out of its section is refused, not continued in the next one, whose
        // bytes need not follow in the file.
        if (count > s.extent - into) return false;
        offset = static_cast<std::uint64_t>(s.rawOffset) + into;
        if (available) *available = s.extent - into;
        return true;
    }
    return false;
}

struct PeLayout {
    std::vector<Section> sections;
    std::uint32_t resourceRva = 0;
};

// Follows the headers in file order: DOS header, PE header, optional header, section table. False
// when one is cut short or unknown, or when there is no resource directory.
bool ReadLayout(const Source& src, PeLayout& layout) {
    std::string buf;
    if (!src.Read(0, 64, buf)) return false;
    ByteView dos(buf);
    std::uint16_t magic = 0;
    std::uint32_t peOffset = 0;
    // 0x5A4D is "MZ" read as little-endian; the field at 0x3C holds the offset of the PE header.
    if (!dos.ReadU16(0, magic) || magic != 0x5A4D || !dos.ReadU32(0x3C, peOffset)) return false;

    std::string head;
    if (!src.Read(peOffset, 24, head)) return false;
    ByteView pe(head);
    std::uint32_t signature = 0;
    std::uint16_t sectionCount = 0, optionalSize = 0;
    // These results need no check, since exactly 24 bytes were read and each field lies within
    // them.
    pe.ReadU32(0, signature);
    pe.ReadU16(6, sectionCount);
    pe.ReadU16(20, optionalSize);
    if (signature != 0x00004550 || sectionCount > kMaxSections) return false;

    // Computed in 64 bits, because an offset near 2^32 taken from the file would wrap in 32.
    const std::uint64_t optionalAt = std::uint64_t{peOffset} + 24;
    std::string opt;
    if (!src.Read(optionalAt, optionalSize, opt)) return false;
    ByteView optional(opt);
    std::uint16_t optMagic = 0;
    if (!optional.ReadU16(0, optMagic)) return false;
    std::size_t dirCountAt = 0;
    if (optMagic == 0x10B)
        dirCountAt = 92; // PE32
    else if (optMagic == 0x20B)
        dirCountAt = 108; // PE32+
    else
        return false;
    std::uint32_t dirCount = 0;
    if (!optional.ReadU32(dirCountAt, dirCount)) return false;
    // Directory entries take 8 bytes each after the count, and resources are entry 2: 92 + 4 + 16
    // = 112 for PE32, 128 for PE32+.
    const std::size_t resourceEntryAt = dirCountAt + 4 + 2 * 8;
    std::uint32_t resourceSize = 0;
    // An image may declare fewer directories than usual; with two or less, entry 2 does not exist
    // and the bytes there mean something else.
    if (dirCount <= 2 || !optional.ReadU32(resourceEntryAt, layout.resourceRva) ||
        !optional.ReadU32(resourceEntryAt + 4, resourceSize))
        return false;
    if (layout.resourceRva == 0 || resourceSize == 0) return false;

    std::string table;
    // The section table starts after the optional header's declared size, which can differ from
    // the size its format suggests.
    if (!src.Read(optionalAt + optionalSize, std::size_t{sectionCount} * 40, table)) return false;
    ByteView sections(table);
    for (std::size_t i = 0; i < sectionCount; ++i) {
        const std::size_t at = i * 40;
        std::uint32_t virtualSize = 0, rawSize = 0;
        Section s;
        sections.ReadU32(at + 8, virtualSize);
        sections.ReadU32(at + 12, s.virtualAddress);
        sections.ReadU32(at + 16, rawSize);
        sections.ReadU32(at + 20, s.rawOffset);
        // Bytes past the virtual size are not part of the image; bytes past
        // the raw size are not in the file.
        s.extent = virtualSize != 0 ? std::min(virtualSize, rawSize) : rawSize;
        if (s.extent == 0) continue;
        // Cuts a section that runs past the end of the file: raw offset 0x400 and extent 0x800 in
        // a file of 0xA00 bytes leave 0x600. Later lookups can then trust the extent.
        if (s.rawOffset > src.Size() || s.extent > src.Size() - s.rawOffset) {
            s.extent =
                static_cast<std::uint32_t>(s.rawOffset > src.Size() ? 0 : src.Size() - s.rawOffset);
            if (s.extent == 0) continue;
        }
        layout.sections.push_back(s);
    }
    return true;
}

// A directory entry as stored. The top bit of `target` tells a subdirectory from a data entry, and
// the remaining bits are an offset from the root of the tree.
struct DirEntry {
    std::uint32_t name = 0; // id, or the offset of a name when the top bit is set
    std::uint32_t target = 0;
    bool IsNamed() const { return (name & kSubdirectoryBit) != 0; }
    bool IsDirectory() const { return (target & kSubdirectoryBit) != 0; }
    std::uint32_t Offset() const { return target & ~kSubdirectoryBit; }
};

// The resource tree: offsets are relative to its root and must stay inside
// the section that holds it.
class ResourceTree {
  public:
    // `base` is the file offset of the root and `available` the bytes from there to the end of its
    // section. The source is held by reference and must outlive the tree.
    ResourceTree(const Source& src, std::uint64_t base, std::uint32_t available)
        : src_(src), base_(base), available_(available) {}

    bool Entries(std::uint32_t dirOffset, std::vector<DirEntry>& out) const {
        std::string head;
        // The 16-byte directory header ends in two counts, named entries at 12 and numbered ones
        // at 14; the entries follow as one run.
        if (!Read(dirOffset, 16, head)) return false;
        const std::size_t count =
            std::size_t{le::U16(Bytes(head) + 12)} + le::U16(Bytes(head) + 14);
        std::string body;
        // Two 16-bit counts limit this to 131070 entries, about 1 MiB, and the range check refuses
        // what the section cannot hold before anything is allocated.
        if (!Read(std::uint64_t{dirOffset} + 16, count * 8, body)) return false;
        out.clear();
        out.reserve(count);
        for (std::size_t i = 0; i < count; ++i)
            out.push_back({le::U32(Bytes(body) + i * 8), le::U32(Bytes(body) + i * 8 + 4)});
        return true;
    }

    bool Read(std::uint64_t offset, std::size_t count, std::string& out) const {
        if (!le::Fits(available_, offset, count)) return false;
        return src_.Read(base_ + offset, count, out);
    }

  private:
    static const unsigned char* Bytes(const std::string& s) {
        return reinterpret_cast<const unsigned char*>(s.data());
    }
    const Source& src_;
    std::uint64_t base_;
    std::uint32_t available_;
};

// The pointer leads into `entries` and is void once that vector is filled again.
const DirEntry* FindId(const std::vector<DirEntry>& entries, std::uint32_t id) {
    for (const DirEntry& e : entries)
        if (!e.IsNamed() && e.name == id) return &e;
    return nullptr;
}

// Tries language neutral, the exact preference, its primary language, US English, any English, any
// neutral entry and then the first one. With 0x0C07 preferred and 0x0409 and 0x0407 present, the
// third step takes 0x0407, since both have primary language 7. Null only for an empty list.
const DirEntry* ChooseLanguage(const std::vector<DirEntry>& entries, WORD preferred) {
    auto byPrimary = [&](WORD primary) -> const DirEntry* {
        for (const DirEntry& e : entries)
            if (!e.IsNamed() && (e.name & 0x3FF) == primary) return &e;
        return nullptr;
    };
    if (const DirEntry* e = FindId(entries, 0)) return e;
    if (const DirEntry* e = FindId(entries, preferred)) return e;
    if (const DirEntry* e = byPrimary(preferred & 0x3FF)) return e;
    if (const DirEntry* e = FindId(entries, 0x0409)) return e;
    if (const DirEntry* e = byPrimary(0x09)) return e;
    if (const DirEntry* e = byPrimary(0)) return e;
    return entries.empty() ? nullptr : &entries.front();
}

// Finds the version resource and reads its bytes (at most 64 KiB: a block's
// length is 16 bits).
bool ReadVersionResource(const Source& src, WORD preferred, std::string& block, WORD& language) {
    PeLayout layout;
    if (!ReadLayout(src, layout)) return false;
    std::uint64_t base = 0;
    std::uint32_t available = 0;
    // Asks for the 16 bytes of the root directory header; what remains of the section then bounds
    // the whole tree.
    if (!RvaToOffset(layout.sections, layout.resourceRva, 16, base, &available)) return false;
    ResourceTree tree(src, base, available);

    std::vector<DirEntry> entries;
    if (!tree.Entries(0, entries)) return false;
    const DirEntry* type = FindId(entries, kRtVersion);
    if (!type || !type->IsDirectory()) return false;

    // The offset is passed by value before `entries` is refilled. From here on `type` no longer
    // points to anything valid; the same holds for `name` further down.
    if (!tree.Entries(type->Offset(), entries) || entries.empty()) return false;
    const DirEntry* name = FindId(entries, kVsVersionInfoId);
    // A version resource under another name or number is accepted when number 1 is absent.
    if (!name) name = &entries.front();
    if (!name->IsDirectory()) return false;

    if (!tree.Entries(name->Offset(), entries)) return false;
    const DirEntry* lang = ChooseLanguage(entries, preferred);
    if (!lang || lang->IsDirectory()) return false;
    language = static_cast<WORD>(lang->name);

    std::string data;
    // A leaf describes its data by address and size. That address is relative to the image, not to
    // the tree, so it goes through the sections again.
    if (!tree.Read(lang->Offset(), 16, data)) return false;
    const std::uint32_t rva = le::U32(reinterpret_cast<const unsigned char*>(data.data()));
    const std::uint32_t size = le::U32(reinterpret_cast<const unsigned char*>(data.data()) + 4);
    const std::uint32_t wanted = std::min<std::uint32_t>(size, 0xFFFF);
    std::uint64_t offset = 0;
    // A block needs at least its three 16-bit header fields, 6 bytes.
    if (wanted < 6 || !RvaToOffset(layout.sections, rva, wanted, offset)) return false;
    return src.Read(offset, wanted, block);
}

// Rounds up to a multiple of four: 38 becomes 40, and 40 stays.
constexpr std::size_t Align4(std::size_t v) {
    return (v + 3) & ~std::size_t{3};
}

// One node of the version tree: length, value length, type, key, value,
// children. Offsets are relative to the start of VS_VERSIONINFO, which is
// where the 32-bit alignment counts from.
struct Block {
    // Both starts below are clamped to this end, so subtracting them from it never wraps.
    std::size_t end = 0;
    std::uint16_t valueLength = 0;
    std::uint16_t type = 0;
    std::u16string key;
    std::size_t valueAt = 0;
    std::size_t childrenAt = 0;
};

// Needs at <= limit. The smallest length, 6, covers the header and also makes sure that a caller
// stepping from block to block moves on.
bool ReadBlock(ByteView v, std::size_t at, std::size_t limit, Block& b) {
    std::uint16_t length = 0;
    if (!v.ReadU16(at, length) || length < 6 || length > limit - at) return false;
    b.end = at + length;
    v.ReadU16(at + 2, b.valueLength);
    v.ReadU16(at + 4, b.type);
    std::size_t keyEnd = 0;
    // The view is cut at the block's end but still starts at 0, so offsets stay absolute and a key
    // without a terminator cannot run into the next block.
    if (!v.Sub(0, b.end).ReadUtf16Z(at + 6, b.key, keyEnd)) return false;
    // For the root, the key "VS_VERSION_INFO" takes 32 bytes from offset 6 and ends at 38, so the
    // value starts at 40; 52 bytes of value put the children at 92.
    b.valueAt = std::min(Align4(keyEnd), b.end);
    // Type 1 marks text, whose length counts UTF-16 units; otherwise it counts bytes.
    const std::size_t valueBytes = b.type == 1 ? std::size_t{b.valueLength} * 2 : b.valueLength;
    b.childrenAt = std::min(Align4(b.valueAt + valueBytes), b.end);
    return true;
}

// Calls fn(child) for each child; false as soon as one is damaged or fn says so.
// A zero length where a child would start is padding up to the end.
template <class Fn> bool ForChildren(ByteView v, const Block& parent, Fn fn) {
    std::size_t at = parent.childrenAt;
    // `at` never passes the parent's end, so the difference cannot wrap. A rest too short for a
    // block header is ignored.
    while (parent.end - at >= 6) {
        std::uint16_t length = 0;
        v.ReadU16(at, length);
        if (length == 0) break;
        Block child;
        if (!ReadBlock(v, at, parent.end, child) || !fn(child)) return false;
        at = std::min(Align4(child.end), parent.end);
    }
    return true;
}

// Declared ahead because KeyIs needs it and the definition stands further down.
bool SameText(std::u16string_view a, std::u16string_view b);

// Windows finds the parts of the tree without regard to ASCII case.
bool KeyIs(const std::u16string& key, std::u16string_view name) {
    return SameText(key, name);
}

std::u16string ReadText(ByteView v, const Block& b) {
    std::u16string text;
    if (b.valueLength == 0) return text;
    // The value length only tells whether there is a text. Its end is the first zero or the end of
    // the block, which ReadBlock has already placed inside the view.
    for (std::size_t at = b.valueAt; at + 2 <= b.end; at += 2) {
        const char16_t c = static_cast<char16_t>(le::U16(v.Data() + at));
        if (c == 0) break;
        text.push_back(c);
    }
    return text;
}

// On failure `info` may be partly filled; Read then discards it.
bool ParseVersionBlock(ByteView v, TVersionInfo& info) {
    Block root;
    if (!ReadBlock(v, 0, v.Size(), root) || !KeyIs(root.key, u"VS_VERSION_INFO")) return false;
    // A block without the fixed part is still accepted for its strings, and HasFixedInfo keeps its
    // earlier value.
    if (root.valueLength != 0) {
        if (root.valueLength < kFixedInfoSize || !v.Has(root.valueAt, kFixedInfoSize) ||
            root.valueAt + kFixedInfoSize > root.end)
            return false;
        DWORD f[13];
        for (std::size_t i = 0; i < 13; ++i)
            f[i] = le::U32(v.Data() + root.valueAt + 4 * i);
        if (f[0] != VS_FFI_SIGNATURE) return false;
        info.Fixed = {f[0], f[1], f[2], f[3],  f[4],  f[5], f[6],
                      f[7], f[8], f[9], f[10], f[11], f[12]};
        info.HasFixedInfo = true;
        // Binary value: its length counts bytes whatever the type says.
        root.childrenAt = std::min(Align4(root.valueAt + root.valueLength), root.end);
    }
    // As Windows looks values up: only the first StringFileInfo, VarFileInfo
    // and Translation count.
    bool sawStrings = false, sawVars = false, sawTranslation = false;
    return ForChildren(v, root, [&](const Block& part) {
        if (KeyIs(part.key, u"StringFileInfo")) {
            // exchange gives the old flag and sets it, so the first part is read and later ones
            // are skipped without counting as damage.
            if (std::exchange(sawStrings, true)) return true;
            return ForChildren(v, part, [&](const Block& table) {
                TVersionStringTable t;
                t.Key = table.key;
                const bool ok = ForChildren(v, table, [&](const Block& s) {
                    // Strings keep their file order and duplicates, on which the first-match rule
                    // of FindString rests.
                    t.Strings.emplace_back(s.key, ReadText(v, s));
                    return true;
                });
                info.StringTables.push_back(std::move(t));
                return ok;
            });
        }
        if (KeyIs(part.key, u"VarFileInfo")) {
            if (std::exchange(sawVars, true)) return true;
            return ForChildren(v, part, [&](const Block& var) {
                if (!KeyIs(var.key, u"Translation") || std::exchange(sawTranslation, true))
                    return true;
                // The length is taken in bytes whatever the type says, and cut to the block. A
                // rest shorter than one pair is left out: 10 bytes give two pairs.
                const std::size_t bytes =
                    std::min<std::size_t>(var.valueLength, var.end - var.valueAt);
                for (std::size_t at = var.valueAt; at + 4 <= var.valueAt + bytes; at += 4)
                    info.Translations.push_back(
                        {le::U16(v.Data() + at), le::U16(v.Data() + at + 2)});
                return true;
            });
        }
        return true; // a part we do not know is skipped
    });
}

std::optional<TVersionInfo> Read(const Source& src, WORD preferred) {
    std::string block;
    TVersionInfo info;
    if (!ReadVersionResource(src, preferred, block, info.ResourceLanguage)) return std::nullopt;
    if (!ParseVersionBlock(ByteView(block), info)) return std::nullopt;
    return info;
}

// Changes only a to z, so other letters, accented ones included, must match exactly.
char16_t FoldAscii(char16_t c) {
    return c >= u'a' && c <= u'z' ? c - (u'a' - u'A') : c;
}

bool SameText(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    return true;
}

} // namespace

// The result points into this object and holds only while its tables are unchanged; null when the
// table or the name is missing.
const std::u16string* TVersionInfo::FindString(std::u16string_view tableKey,
                                               std::u16string_view name) const {
    for (const TVersionStringTable& t : StringTables) {
        if (!SameText(t.Key, tableKey)) continue;
        for (const auto& [n, value] : t.Strings)
            if (SameText(n, name)) return &value;
        return nullptr; // a later table with the same key is never reached
    }
    return nullptr;
}

std::string FormatVersion(DWORD ms, DWORD ls) {
    char buf[32];
    // Each half holds two 16-bit numbers, the higher first: 0x00060001 and 0x1DB10000 give
    // "6.1.7601.0". The longest result has 23 characters, so the buffer suffices.
    std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF);
    return buf;
}

std::u16string TranslationKey(TVersionTranslation translation) {
    char buf[16];
    // Builds the key under which a string table is filed: language 0x0409 and code page 0x04B0
    // give "040904B0". Both are 16 bits wide, so there are always eight digits; FindString also
    // matches keys in lower case.
    std::snprintf(buf, sizeof buf, "%04X%04X", translation.Language, translation.CodePage);
    return std::u16string(buf, buf + 8);
}

std::optional<TVersionInfo> ReadVersionInfo(std::string_view peFile, WORD preferredLanguage) {
    // The temporary source lives until Read returns, and the result holds its own copies, so
    // `peFile` is not needed afterwards.
    return Read(MemorySource(peFile), preferredLanguage);
}

std::optional<TVersionInfo> ReadFileVersionInfo(const std::filesystem::path& hostFile,
                                                WORD preferredLanguage) {
    return Read(FileSource(hostFile), preferredLanguage);
}

} // namespace win
