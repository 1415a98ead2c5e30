/*
 * Converts between the bytes of a shell link file and a TShellLink. For reading, ReadShellLinkFile
 * loads the file and hands the bytes to LinkReader, which walks header, item list, link info,
 * strings and extra data in file order; bytes it refuses are then tried as a program information
 * file. For writing, WriteShellLink builds the same sections in the same order, and
 * SaveShellLinkFile replaces the file with the result. Sections are found only by adding up the
 * sizes of those before them, so both directions must keep this order. LinkStrings serves both,
 * which keeps flags and string order in step.
 */
#include "ShellLink.h"

#include "AnsiCodePage.h"
#include "AtomicFile.h"
#include "FileApi.h"
#include "LittleEndian.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace win {
namespace {

using le::ByteView;

// The header's size field must equal this, and the first optional section starts at this offset.
constexpr std::size_t kHeaderSize = 0x4C;
// 4 MiB; the size is checked before the buffer is allocated.
constexpr std::uint64_t kMaxLinkFile = 4u << 20;
constexpr unsigned char kLinkClsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                          0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
constexpr unsigned char kMyComputerClsid[16] = {0xE0, 0x4F, 0xD0, 0x20, 0xEA, 0x3A, 0x69, 0x10,
                                                0xA2, 0xD8, 0x08, 0x00, 0x2B, 0x30, 0x30, 0x9D};

// Bits of the header's flag word. A set bit means the section is present in the file, so a wrong
// bit shifts everything read after it.
enum LinkFlags : DWORD {
    HasLinkTargetIDList = 0x1,
    HasLinkInfo = 0x2,
    HasName = 0x4,
    HasRelativePath = 0x8,
    HasWorkingDir = 0x10,
    HasArguments = 0x20,
    HasIconLocation = 0x40,
    IsUnicode = 0x80,
    ForceNoLinkInfo = 0x100,
    HasExpString = 0x200,
    HasExpIcon = 0x4000,
};

constexpr DWORD kVolumeIDAndLocalBasePath = 0x1;

// The string data of a link with their flags, in the order the file holds
// them; `Link` is TShellLink or const TShellLink.
template <typename Link> auto LinkStrings(Link& link) {
    using Text = decltype(&link.Description);
    // The pairs point into `link`, which must outlive the array. Their order is the file order and
    // must not change.
    return std::array<std::pair<DWORD, Text>, 5>{{{HasName, &link.Description},
                                                  {HasRelativePath, &link.RelativePath},
                                                  {HasWorkingDir, &link.WorkingDirectory},
                                                  {HasArguments, &link.Arguments},
                                                  {HasIconLocation, &link.IconLocation}}};
}
constexpr DWORD kCommonNetworkRelativeLinkAndPathSuffix = 0x2;
constexpr DWORD kEnvironmentBlock = 0xA0000001;
constexpr DWORD kIconEnvironmentBlock = 0xA0000007;
constexpr DWORD kExtensionBeef0004 = 0xBEEF0004;

// Adds a backslash only when neither side brings one: "C:\" and "a" give "C:\a", "C:\a" and "b"
// give "C:\a\b". An empty rest leaves the base without a trailing backslash.
std::u16string JoinPath(std::u16string base, std::u16string_view rest) {
    if (rest.empty()) return base;
    if (!base.empty() && base.back() != u'\\' && rest.front() != u'\\') base += u'\\';
    return base.append(rest);
}

// --- Reading ---------------------------------------------------------------

// Text of an item name: UTF-16 or ANSI, zero-terminated inside the item.
bool ItemName(ByteView item, std::size_t at, bool unicode, std::u16string& name, std::size_t& end) {
    if (unicode) return item.ReadUtf16Z(at, name, end);
    std::string ansi;
    if (!item.ReadAnsiZ(at, ansi, end)) return false;
    name = AnsiToUtf16(ansi);
    return true;
}

// The long name in an extension block at `at`, when that is a 0xBEEF0004
// block; its place in the block depends on the block's version.
bool ExtensionName(ByteView item, std::size_t at, std::u16string& name) {
    std::uint16_t size = 0, version = 0;
    std::uint32_t signature = 0;
    // Eight bytes hold size, version and signature, so the two reads below cannot run out of the
    // item.
    if (!item.ReadU16(at, size) || size < 8 || !item.Has(at, size)) return false;
    item.ReadU16(at + 2, version);
    item.ReadU32(at + 4, signature);
    // Wine writes the block of version 3 with version and signature left
    // zero; it is known by ending the item and naming its own offset.
    const bool wineStyle = version == 0 && signature == 0 && at + size == item.Size() &&
                           size >= 24 && le::U16(item.Data() + item.Size() - 2) == at;
    if (!wineStyle && (signature != kExtensionBeef0004 || version < 3)) return false;
    // Later versions put more fields before the name. Versions 3 to 6 and the Wine style have it
    // at 20, which is also where WriteIdList puts it.
    const std::size_t nameAt = version >= 9 ? 46 : version == 8 ? 42 : version == 7 ? 38 : 20;
    std::size_t end = 0;
    // The name is read within the block alone, so a missing terminator cannot pull in bytes that
    // follow it.
    return nameAt < size && item.Sub(at, size).ReadUtf16Z(nameAt, name, end);
}

// The long name of a file item, empty when it has none. The item's last word
// gives where its extensions begin; older writers are found by walking the
// blocks after the short name.
std::u16string LongName(ByteView item, std::size_t from) {
    std::u16string name;
    // Reads the last two bytes unchecked; IdListToPath has made sure the item has at least 15. An
    // offset below `from` would point into the fixed fields or the short name and is not used.
    const std::size_t first = le::U16(item.Data() + item.Size() - 2);
    if (first >= from && ExtensionName(item, first, name)) return name;
    // Blocks start at even offsets, so an odd start is rounded up: 17 becomes 18.
    for (std::size_t at = from + (from & 1); item.Has(at, 8);) {
        if (ExtensionName(item, at, name)) return name;
        const std::size_t size = le::U16(item.Data() + at);
        // A size below 8 cannot be a block; stopping here also keeps a zero size from looping for
        // ever.
        if (size < 8) break;
        at += size + (size & 1);
    }
    return {};
}

// A local path from My Computer, a drive and file-system items. Lists of any
// other kind (network places, delegate folders, ...) give no path.
std::u16string IdListToPath(const std::vector<ByteView>& items) {
    // One foreign item voids the whole path, since a path with a part left out would name another
    // file. With two items or more, items[i] below exists even after My Computer is stepped over.
    if (items.size() < 2) return {};
    std::size_t i = 0;
    ByteView first = items[0];
    // Twenty bytes are the item's size, two type bytes and the 16-byte class id. The item is
    // optional: a list may begin with the drive.
    if (first.Size() >= 20 && first.Data()[2] == 0x1F &&
        std::memcmp(first.Data() + 4, kMyComputerClsid, 16) == 0)
        ++i;
    ByteView drive = items[i];
    // The mask drops the low bits, which vary between writers: 0x2F, as WriteIdList stores it,
    // gives 0x20.
    if (drive.Size() < 6 || (drive.Data()[2] & 0x70) != 0x20) return {};
    std::string letter;
    std::size_t end = 0;
    if (!drive.ReadAnsiZ(3, letter, end) || letter.size() < 2 || letter[1] != ':') return {};
    // Only the letter and colon are taken from the item; the backslash is added here, so "C:" and
    // "C:\" both give "C:\".
    std::u16string path = AnsiToUtf16(letter.substr(0, 2)) + u"\\";
    for (++i; i < items.size(); ++i) {
        ByteView item = items[i];
        // The name starts at 14, after size, type, file size, date and attributes, so 15 bytes is
        // the least that can hold one. 0x31 for a folder and 0x32 for a file both pass the mask.
        if (item.Size() < 15 || (item.Data()[2] & 0x70) != 0x30) return {};
        std::u16string name;
        // Bit 0x04 of the type marks a UTF-16 name. `end` then tells LongName where the search for
        // extension blocks may start.
        if (!ItemName(item, 14, (item.Data()[2] & 0x04) != 0, name, end)) return {};
        std::u16string longName = LongName(item, end);
        path = JoinPath(path, longName.empty() ? name : longName);
    }
    return path;
}

// Reads one link from a view, so the bytes must outlive the reader. Header has to run first
// because it fills flags_, which decides what the other steps expect.
class LinkReader {
  public:
    explicit LinkReader(ByteView bytes) : v_(bytes) {}

    // `at` is the running offset; each section method moves it past its own section. A broken
    // section before the extra data refuses the whole link, as the place of the next one would be
    // unknown.
    std::optional<TShellLink> Read() {
        TShellLink link;
        if (!Header(link)) return std::nullopt;
        std::size_t at = kHeaderSize;
        if ((flags_ & HasLinkTargetIDList) && !IdList(at, link)) return std::nullopt;
        if ((flags_ & HasLinkInfo) && !(flags_ & ForceNoLinkInfo) && !LinkInfo(at, link))
            return std::nullopt;
        // Link info to be ignored still takes up space in the file and must be stepped over to
        // reach the strings.
        if ((flags_ & HasLinkInfo) && (flags_ & ForceNoLinkInfo) && !SkipLinkInfo(at))
            return std::nullopt;
        for (const auto& [flag, text] : LinkStrings(link))
            if ((flags_ & flag) && !StringData(at, *text)) return std::nullopt;
        // Runs last because it fills the icon location only when the strings gave none.
        ExtraData(at, link);
        return link;
    }

  private:
    bool Header(TShellLink& link) {
        std::uint32_t size = 0;
        // Once the whole header is known to be there, the fixed offsets below, up to 66, need no
        // checks of their own.
        if (!v_.ReadU32(0, size) || size != kHeaderSize || !v_.Has(0, kHeaderSize) ||
            std::memcmp(v_.Data() + 4, kLinkClsid, 16) != 0)
            return false;
        const unsigned char* p = v_.Data();
        flags_ = le::U32(p + 20);
        link.FileAttributes = le::U32(p + 24);
        // A time is stored as two 32-bit halves, low half first.
        auto time = [&](std::size_t at) {
            return static_cast<FILETIME>(le::U32(p + at)) |
                   static_cast<FILETIME>(le::U32(p + at + 4)) << 32;
        };
        link.CreationTime = time(28);
        link.AccessTime = time(36);
        link.WriteTime = time(44);
        link.FileSize = le::U32(p + 52);
        // The index is signed: 0xFFFFFFFF is read as -1.
        link.IconIndex = static_cast<std::int32_t>(le::U32(p + 56));
        const DWORD show = le::U32(p + 60);
        // Only these two states are kept; any other number becomes the normal window, as
        // WriteShellLink also does.
        link.ShowCommand = show == SW_SHOWMAXIMIZED || show == SW_SHOWMINNOACTIVE
                               ? static_cast<int>(show)
                               : SW_SHOWNORMAL;
        link.HotKey = le::U16(p + 64);
        return true;
    }

    bool IdList(std::size_t& at, TShellLink& link) {
        std::uint16_t listSize = 0;
        if (!v_.ReadU16(at, listSize) || !v_.Has(at + 2, listSize)) return false;
        ByteView list = v_.Sub(at + 2, listSize);
        // Moves by the stated list size rather than by the items walked, so bytes after the
        // terminal ID are passed over too.
        at += 2 + listSize;
        std::vector<ByteView> items;
        for (std::size_t pos = 0;;) {
            std::uint16_t itemSize = 0;
            if (!list.ReadU16(pos, itemSize)) return false; // no terminal ID
            if (itemSize == 0) break;
            // An item's size includes its own two bytes. Refusing less than 3 also guarantees that
            // `pos` moves on.
            if (itemSize < 3 || !list.Has(pos, itemSize)) return false;
            items.push_back(list.Sub(pos, itemSize));
            pos += itemSize;
        }
        // A list that is well formed but names no local file leaves this path empty without
        // failing the link; TargetPath then turns to the other forms.
        link.IdListPath = IdListToPath(items);
        return true;
    }

    bool SkipLinkInfo(std::size_t& at) {
        std::uint32_t size = 0;
        // The size counts its own four bytes, so anything smaller is invalid.
        if (!v_.ReadU32(at, size) || size < 4 || !v_.Has(at, size)) return false;
        at += size;
        return true;
    }

    // Zero-terminated text at `offset` of `part`; ANSI or UTF-16.
    static bool TextAt(ByteView part, std::uint32_t offset, bool unicode, std::u16string& out) {
        std::size_t end = 0;
        if (offset >= part.Size()) return false;
        if (unicode) return part.ReadUtf16Z(offset, out, end);
        std::string ansi;
        if (!part.ReadAnsiZ(offset, ansi, end)) return false;
        out = AnsiToUtf16(ansi);
        return true;
    }

    // Gets the local and the network path from the link info. The size includes its own field, and
    // the offsets read below count from the start of `info`, not of the file.
    bool LinkInfo(std::size_t& at, TShellLink& link) {
        std::uint32_t size = 0, headerSize = 0, infoFlags = 0;
        if (!v_.ReadU32(at, size) || !v_.Has(at, size)) return false;
        ByteView info = v_.Sub(at, size);
        at += size;
        if (!info.ReadU32(4, headerSize) || !info.ReadU32(8, infoFlags)) return false;
        // 0x1C bytes are seven 32-bit fields. With the header inside the section, the four offset
        // reads below cannot fail.
        if (headerSize < 0x1C || headerSize > size) return false;
        std::uint32_t volumeAt = 0, localAt = 0, networkAt = 0, suffixAt = 0;
        info.ReadU32(12, volumeAt);
        info.ReadU32(16, localAt);
        info.ReadU32(20, networkAt);
        info.ReadU32(24, suffixAt);
        std::uint32_t localAtW = 0, suffixAtW = 0;
        // A header of 0x24 bytes or more has two further offsets, for the UTF-16 forms of local
        // base and suffix.
        if (headerSize >= 0x24) {
            if (!info.ReadU32(28, localAtW) || !info.ReadU32(32, suffixAtW)) return false;
        }
        // Parts lie after the header; zero stands for "absent".
        for (std::uint32_t offset : {volumeAt, localAt, networkAt, suffixAt, localAtW, suffixAtW})
            if (offset != 0 && offset < headerSize) return false;

        std::u16string suffix;
        // The UTF-16 suffix wins over the ANSI one. Having neither is valid and leaves the suffix
        // empty.
        if (suffixAtW != 0 ? !TextAt(info, suffixAtW, true, suffix)
                           : suffixAt != 0 && !TextAt(info, suffixAt, false, suffix))
            return false;

        // Both flags may be set; then LocalPath and NetworkPath are both filled, with the same
        // suffix.
        if (infoFlags & kVolumeIDAndLocalBasePath) {
            if (!Volume(info, volumeAt, link)) return false;
            std::u16string base;
            if (localAtW != 0 ? !TextAt(info, localAtW, true, base)
                              : !TextAt(info, localAt, false, base))
                return false;
            link.LocalPath = JoinPath(base, suffix);
        }
        if (infoFlags & kCommonNetworkRelativeLinkAndPathSuffix) {
            std::uint32_t netSize = 0, netNameAt = 0, netNameAtW = 0;
            // 0x14 bytes are the five fixed fields, so the name offset at 8 can be read without a
            // check.
            if (!info.ReadU32(networkAt, netSize) || netSize < 0x14 ||
                !info.Has(networkAt, netSize))
                return false;
            ByteView net = info.Sub(networkAt, netSize);
            net.ReadU32(8, netNameAt);
            // A name that starts beyond 0x14 shows that the block has the additional UTF-16
            // offsets; WriteLinkInfo uses 0x1C for this case.
            if (netNameAt > 0x14 && !net.ReadU32(20, netNameAtW)) return false;
            std::u16string share;
            if (netNameAtW != 0 ? !TextAt(net, netNameAtW, true, share)
                                : !TextAt(net, netNameAt, false, share))
                return false;
            // For example "\\srv\docs" and "a\b.txt" give "\\srv\docs\a\b.txt".
            link.NetworkPath = JoinPath(share, suffix);
        }
        return true;
    }

    static bool Volume(ByteView info, std::uint32_t volumeAt, TShellLink& link) {
        std::uint32_t size = 0, labelAt = 0, labelAtW = 0;
        // Four 32-bit fields and at least one byte of label make 0x11 bytes.
        if (!info.ReadU32(volumeAt, size) || size < 0x11 || !info.Has(volumeAt, size)) return false;
        ByteView volume = info.Sub(volumeAt, size);
        std::uint32_t driveType = 0;
        volume.ReadU32(4, driveType);
        volume.ReadU32(8, link.DriveSerialNumber);
        volume.ReadU32(12, labelAt);
        link.DriveType = driveType;
        // Here 0x14 is a marker and no ANSI offset: the label is UTF-16 and its real offset is in
        // the next field.
        if (labelAt == 0x14) {
            return volume.ReadU32(16, labelAtW) && TextAt(volume, labelAtW, true, link.VolumeLabel);
        }
        return TextAt(volume, labelAt, false, link.VolumeLabel);
    }

    // A 16-bit count comes first, in characters and not bytes: 5 stands for 10 bytes of UTF-16 or
    // 5 of ANSI. No terminator is stored.
    bool StringData(std::size_t& at, std::u16string& out) {
        std::uint16_t count = 0;
        if (!v_.ReadU16(at, count)) return false;
        at += 2;
        const bool unicode = (flags_ & IsUnicode) != 0;
        const std::size_t bytes = unicode ? std::size_t{count} * 2 : count;
        if (!v_.Has(at, bytes)) return false;
        if (unicode) {
            out.clear();
            for (std::size_t i = 0; i < count; ++i)
                out.push_back(static_cast<char16_t>(le::U16(v_.Data() + at + 2 * i)));
        } else {
            out =
                AnsiToUtf16(std::string_view(reinterpret_cast<const char*>(v_.Data() + at), count));
        }
        // A text ends at its first zero, as the shell hands it out.
        if (auto zero = out.find(u'\0'); zero != std::u16string::npos) out.resize(zero);
        // Moves by the stored length, not the trimmed one, or the next string would be read from
        // the middle of this one.
        at += bytes;
        return true;
    }

    // Target forms with environment variables; every other block is skipped.
    // A block that does not fit ends the extra data, the rest stands.
    void ExtraData(std::size_t at, TShellLink& link) {
        // The closing zero size is below 8 and so ends the loop like any damaged size.
        for (std::uint32_t size = 0; v_.ReadU32(at, size) && size >= 8 && v_.Has(at, size);
             at += size) {
            std::uint32_t signature = 0;
            v_.ReadU32(at + 4, signature);
            if ((signature == kEnvironmentBlock || signature == kIconEnvironmentBlock) &&
                size >= 0x314) {
                std::u16string text = EnvironmentText(v_.Sub(at, size));
                // A block counts only when the header flag for it is set. An icon location from
                // the strings is not replaced.
                if (signature == kEnvironmentBlock && (flags_ & HasExpString))
                    link.EnvironmentPath = std::move(text);
                else if (signature == kIconEnvironmentBlock && (flags_ & HasExpIcon) &&
                         link.IconLocation.empty())
                    link.IconLocation = std::move(text);
            }
        }
    }

    // Takes the UTF-16 field at 268 and falls back to the ANSI field at 8 when that is empty.
    // Either may fill its 260 characters without a zero, so both reads are bounded.
    static std::u16string EnvironmentText(ByteView block) {
        std::u16string text;
        for (std::size_t i = 0; i < 260; ++i) {
            const char16_t c = static_cast<char16_t>(le::U16(block.Data() + 268 + 2 * i));
            if (c == 0) break;
            text.push_back(c);
        }
        if (!text.empty()) return text;
        const char* ansi = reinterpret_cast<const char*>(block.Data() + 8);
        return AnsiToUtf16(std::string_view(ansi, strnlen(ansi, 260)));
    }

    ByteView v_;
    DWORD flags_ = 0;
};

// --- Writing ---------------------------------------------------------------

void PutBytes(std::string& out, const void* p, std::size_t n) {
    out.append(static_cast<const char*>(p), n);
}
void PutUtf16z(std::string& out, std::u16string_view s) {
    for (char16_t c : s)
        le::PutU16(out, c);
    le::PutU16(out, 0);
}

// Accepts "C:\" and "c:\a", but not "C:" or "C:/a". WriteIdList depends on this when it takes the
// letter and cuts off three characters.
bool IsDrivePath(std::u16string_view p) {
    return p.size() >= 3 && ((p[0] >= u'A' && p[0] <= u'Z') || (p[0] >= u'a' && p[0] <= u'z')) &&
           p[1] == u':' && p[2] == u'\\';
}

// Empty parts are dropped, so doubled or trailing backslashes make no items: "a\\b\" gives "a" and
// "b".
std::vector<std::u16string> Components(std::u16string_view path) {
    std::vector<std::u16string> parts;
    std::u16string part;
    for (char16_t c : path) {
        if (c == u'\\') {
            if (!part.empty()) parts.push_back(std::move(part));
            part.clear();
        } else {
            part.push_back(c);
        }
    }
    if (!part.empty()) parts.push_back(std::move(part));
    return parts;
}

// My Computer, the drive, then one file-system item per component, each with
// its long name in an extension block (version 3).
std::optional<std::string> WriteIdList(std::u16string_view path, bool targetIsFolder) {
    std::string list;
    le::PutU16(list, 20);
    list.push_back(0x1F);
    list.push_back(0x50);
    PutBytes(list, kMyComputerClsid, 16);

    std::string drive;
    drive.push_back(0x2F);
    // Clears the lower-case bit: 'c' (0x63) becomes 'C' (0x43).
    drive.push_back(static_cast<char>(path[0] & 0xDF));
    drive += ":\\";
    drive.resize(23, '\0');
    le::PutU16(list, static_cast<std::uint16_t>(drive.size() + 2));
    list += drive;

    const std::vector<std::u16string> parts = Components(path.substr(3));
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // Every component but the last must be a folder; the caller decides about the last.
        const bool folder = i + 1 < parts.size() || targetIsFolder;
        std::string item;
        item.push_back(folder ? 0x31 : 0x32);
        item.push_back(0);
        le::PutU32(item, 0); // size
        le::PutU32(item, 0); // DOS date and time
        le::PutU16(item, folder ? FILE_ATTRIBUTE_DIRECTORY : 0);
        // The ANSI name may lose characters. The extension block below holds the full name, and
        // IdListToPath prefers it.
        item += Utf16ToAnsi(parts[i]);
        item.push_back(0);
        if (item.size() % 2) item.push_back(0); // +2 for the size: still even
        // The offset counts from the item's size field, which is not in `item` yet. For "a.txt",
        // 12 bytes of fields, 5 letters and a zero make 18, so the block is at 20.
        const std::size_t extAt = item.size() + 2;
        std::string ext;
        le::PutU16(ext, 0); // size, set below
        le::PutU16(ext, 3);
        le::PutU32(ext, kExtensionBeef0004);
        le::PutU32(ext, 0); // created
        le::PutU32(ext, 0); // accessed
        le::PutU16(ext, 0x14);
        le::PutU16(ext, 0); // no localised name
        PutUtf16z(ext, parts[i]);
        // The item's last word names the block's offset, where LongName looks first. It belongs to
        // the block, so it has to be added before the block's size is set.
        le::PutU16(ext, static_cast<std::uint16_t>(extAt));
        if (ext.size() > 0xFFFF) return std::nullopt;
        le::SetU16(ext, 0, static_cast<std::uint16_t>(ext.size()));
        item += ext;
        if (item.size() + 2 > 0xFFFF) return std::nullopt;
        le::PutU16(list, static_cast<std::uint16_t>(item.size() + 2));
        list += item;
    }
    le::PutU16(list, 0);
    if (list.size() > 0xFFFF) return std::nullopt;
    std::string out;
    // The stated size leaves out its own two bytes, in line with IdList.
    le::PutU16(out, static_cast<std::uint16_t>(list.size()));
    return out + list;
}

// Link info with the ANSI forms; the Unicode forms are added only when the
// ANSI code page cannot hold the path, as older readers know only the former.
std::string WriteLinkInfo(const TShellLink& link, bool local) {
    std::u16string base, suffix;
    if (local) {
        base = link.LocalPath;
    } else {
        // "\\server\share" is the share; the rest is the common suffix.
        const std::size_t server = link.NetworkPath.find(u'\\', 2);
        // The search starts after the two leading backslashes. "\\srv\docs\a\b.txt" has them at 5
        // and 10, giving base "\\srv\docs" and suffix "a\b.txt". With no third part the whole path
        // is the base.
        const std::size_t share =
            server == std::u16string::npos ? server : link.NetworkPath.find(u'\\', server + 1);
        base = link.NetworkPath.substr(0, share);
        if (share != std::u16string::npos) suffix = link.NetworkPath.substr(share + 1);
    }
    bool lossyBase = false, lossySuffix = false;
    const std::string ansiBase = Utf16ToAnsi(base, &lossyBase);
    const std::string ansiSuffix = Utf16ToAnsi(suffix, &lossySuffix);
    // One lossy part is enough to write both in UTF-16, since the longer header has fields for
    // both.
    const bool unicode = lossyBase || lossySuffix;
    const std::uint32_t headerSize = unicode ? 0x24 : 0x1C;

    std::string body; // everything after the header, offsets counted from the start
    // Gives the place of the next part, so it must be called just before that part is appended.
    auto offset = [&] { return static_cast<std::uint32_t>(headerSize + body.size()); };
    std::uint32_t volumeAt = 0, localAt = 0, networkAt = 0, localAtW = 0;
    if (local) {
        volumeAt = offset();
        std::string volume;
        bool lossyLabel = false;
        const std::string label = Utf16ToAnsi(link.VolumeLabel, &lossyLabel);
        le::PutU32(volume, 0);
        le::PutU32(volume, link.DriveType);
        le::PutU32(volume, link.DriveSerialNumber);
        // With four fields an ANSI label starts at 0x10. The 0x14 marker adds a fifth field, whose
        // value is also 0x14 because the label follows right after it.
        le::PutU32(volume, lossyLabel ? 0x14 : 0x10);
        if (lossyLabel) {
            le::PutU32(volume, 0x14);
            PutUtf16z(volume, link.VolumeLabel);
        } else {
            volume += label;
            volume.push_back(0);
        }
        // The size field was written as zero to hold the place and can be set only now that the
        // label is in.
        le::SetU32(volume, 0, static_cast<std::uint32_t>(volume.size()));
        body += volume;
        localAt = offset();
        body += ansiBase;
        body.push_back(0);
    } else {
        networkAt = offset();
        std::string net;
        le::PutU32(net, 0);
        le::PutU32(net, 0x2); // the provider type below is valid
        // The two UTF-16 offsets lengthen the fixed part from 0x14 to 0x1C bytes, which also tells
        // LinkInfo that they are there.
        le::PutU32(net, unicode ? 0x1C : 0x14);
        le::PutU32(net, 0);          // no device name
        le::PutU32(net, 0x00020000); // LAN Manager
        if (unicode) {
            // The UTF-16 share name follows the ANSI one and its zero: 10 ANSI bytes put it at 28
            // + 11 = 39.
            le::PutU32(net, 0x1C + static_cast<std::uint32_t>(ansiBase.size()) + 1);
            le::PutU32(net, 0);
        }
        net += ansiBase;
        net.push_back(0);
        if (unicode) PutUtf16z(net, base);
        le::SetU32(net, 0, static_cast<std::uint32_t>(net.size()));
        body += net;
    }
    // The suffix is written even when empty, so its offset points at a lone zero.
    const std::uint32_t suffixAt = offset();
    body += ansiSuffix;
    body.push_back(0);
    std::uint32_t suffixAtW = 0;
    if (unicode) {
        // Both header sizes are even, so an even body puts the UTF-16 texts at even offsets.
        if (body.size() % 2) body.push_back(0);
        // A network link needs no UTF-16 base here, as its share name is already in the network
        // block; localAtW stays zero for "absent".
        if (local) {
            localAtW = offset();
            PutUtf16z(body, base);
        }
        suffixAtW = offset();
        PutUtf16z(body, suffix);
    }

    std::string out;
    le::PutU32(out, headerSize + static_cast<std::uint32_t>(body.size()));
    le::PutU32(out, headerSize);
    le::PutU32(out, local ? kVolumeIDAndLocalBasePath : kCommonNetworkRelativeLinkAndPathSuffix);
    le::PutU32(out, volumeAt);
    le::PutU32(out, localAt);
    le::PutU32(out, networkAt);
    le::PutU32(out, suffixAt);
    if (unicode) {
        le::PutU32(out, localAtW);
        le::PutU32(out, suffixAtW);
    }
    return out + body;
}

bool HasZero(std::u16string_view s) {
    return s.find(u'\0') != std::u16string_view::npos;
}

} // namespace

std::u16string TShellLink::TargetPath(bool preferUnc) const {
    if (preferUnc && !NetworkPath.empty()) return NetworkPath;
    // The first form that is not empty wins. The item list comes first and the text with
    // environment variables last; that text is returned as stored, without expanding it.
    for (const std::u16string* p : {&IdListPath, &LocalPath, &NetworkPath, &EnvironmentPath})
        if (!p->empty()) return *p;
    return {};
}

std::optional<TShellLink> ReadShellLink(std::string_view bytes) {
    return LinkReader(ByteView(bytes)).Read();
}

std::optional<TShellLink> ReadProgramInformation(std::string_view bytes) {
    // The basic section of 0x171 bytes, then the first section heading.
    constexpr std::size_t kBasicSize = 0x171;
    // The length is given so that the zero after the 15 letters belongs to the heading.
    constexpr std::string_view kHeading("MICROSOFT PIFEX\0", 16);
    // This length check also covers the fixed fields below, the last of which ends at 229.
    if (bytes.size() < kBasicSize + kHeading.size() ||
        bytes.substr(kBasicSize, kHeading.size()) != kHeading)
        return std::nullopt;
    // A fixed field: up to its first zero, without the blanks that pad it.
    auto field = [&](std::size_t at, std::size_t size) {
        std::string_view text = bytes.substr(at, size);
        text = text.substr(0, text.find('\0'));
        while (!text.empty() && text.back() == ' ')
            text.remove_suffix(1);
        return AnsiToUtf16(text);
    };
    TShellLink link;
    link.LocalPath = field(0x24, 63);
    // Without a program name there is no target, so the bytes are refused.
    if (link.LocalPath.empty()) return std::nullopt;
    link.WorkingDirectory = field(0x65, 64);
    link.Arguments = field(0xA5, 64);
    return link;
}

std::optional<TShellLink> ReadShellLinkFile(const std::filesystem::path& hostFile) {
    // Without O_NONBLOCK, opening a named pipe could wait for a writer; the S_ISREG test then
    // turns away whatever is not a regular file.
    const int fd = ::open(hostFile.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::string bytes;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
              static_cast<std::uint64_t>(st.st_size) <= kMaxLinkFile;
    if (ok) {
        bytes.resize(static_cast<std::size_t>(st.st_size));
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            // The file may have shrunk since fstat, or a read may fail. What was read so far is
            // kept, and the parsers decide whether it is enough.
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        bytes.resize(done);
    }
    ::close(fd);
    if (!ok) return std::nullopt;
    // The link form is tried first; only bytes it refuses are tested for program information.
    if (auto link = ReadShellLink(bytes)) return link;
    return ReadProgramInformation(bytes);
}

std::optional<std::string> WriteShellLink(const TShellLink& link) {
    // The target comes from LocalPath or, when that is empty, from NetworkPath. A LocalPath that
    // is not a drive path is refused even if a network path is there. IdListPath and
    // EnvironmentPath are not written.
    const bool local = IsDrivePath(link.LocalPath);
    const bool network = !local && link.LocalPath.empty() && link.NetworkPath.size() > 2 &&
                         link.NetworkPath.starts_with(u"\\\\");
    if (!local && !network) return std::nullopt;
    for (const std::u16string* s :
         {&link.LocalPath, &link.NetworkPath, &link.Description, &link.RelativePath,
          &link.WorkingDirectory, &link.Arguments, &link.IconLocation, &link.VolumeLabel})
        if (HasZero(*s) || s->size() > 0xFFFF) return std::nullopt;

    DWORD flags = HasLinkInfo | IsUnicode;
    const auto strings = LinkStrings(link);
    // Empty strings get no flag, and the loop near the end leaves them out by the same flags.
    for (const auto& [flag, text] : strings)
        if (!text->empty()) flags |= flag;
    std::optional<std::string> idList;
    if (local) {
        // The directory attribute decides whether the last item is written as a folder or a file.
        idList = WriteIdList(link.LocalPath, (link.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
        if (!idList) return std::nullopt;
        flags |= HasLinkTargetIDList;
    }

    std::string out;
    le::PutU32(out, kHeaderSize);
    PutBytes(out, kLinkClsid, 16);
    le::PutU32(out, flags);
    le::PutU32(out, link.FileAttributes);
    for (FILETIME t : {link.CreationTime, link.AccessTime, link.WriteTime}) {
        le::PutU32(out, static_cast<std::uint32_t>(t));
        le::PutU32(out, static_cast<std::uint32_t>(t >> 32));
    }
    le::PutU32(out, link.FileSize);
    le::PutU32(out, static_cast<std::uint32_t>(link.IconIndex));
    const int show = link.ShowCommand == SW_SHOWMAXIMIZED || link.ShowCommand == SW_SHOWMINNOACTIVE
                         ? link.ShowCommand
                         : SW_SHOWNORMAL;
    le::PutU32(out, static_cast<std::uint32_t>(show));
    le::PutU16(out, link.HotKey);
    // The fields so far take 66 bytes; these ten fill the header up to kHeaderSize.
    out.append(10, '\0'); // reserved
    // Item list, link info, strings: the order in which LinkReader::Read expects them.
    if (idList) out += *idList;
    out += WriteLinkInfo(link, local);
    for (const auto& [flag, text] : strings) {
        if (!(flags & flag)) continue;
        le::PutU16(out, static_cast<std::uint16_t>(text->size()));
        for (char16_t c : *text)
            le::PutU16(out, c);
    }
    le::PutU32(out, 0); // end of extra data
    return out;
}

// The bytes are built in full first, so a link that cannot be stored leaves an existing file
// untouched.
LONG SaveShellLinkFile(const std::filesystem::path& hostFile, const TShellLink& link) {
    const std::optional<std::string> bytes = WriteShellLink(link);
    if (!bytes) return ERROR_INVALID_PARAMETER;
    if (const int error = ReplaceHostFileAtomically(hostFile, *bytes))
        return Win32FromErrno(error, TMissingName::FolderOnTheWay);
    return ERROR_SUCCESS;
}

} // namespace win
