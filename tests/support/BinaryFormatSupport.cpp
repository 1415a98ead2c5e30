/*
 * Builds version resources and PE images byte by byte in strings, and damages such bytes at
 * random. Version data grows from the inside out: each node writes its children into itself and
 * then fills in its own length. MakePeFile takes the finished blocks, lays out the resource
 * section first, since the headers need its size, and then puts the headers in front. Multi-byte
 * numbers are written low byte first whatever the host's byte order. Mutate works on any byte
 * string and draws all its choices from the caller's generator, so the same seed and input give
 * the same damage.
 */
#include "BinaryFormatSupport.h"

#include "TestSupport.h"

namespace qstest {
namespace {

// Appends the low byte first: 0x1234 becomes 34 12.
void Put16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}
void Put32(std::string& out, std::uint32_t v) {
    Put16(out, static_cast<std::uint16_t>(v));
    Put16(out, static_cast<std::uint16_t>(v >> 16));
}
// Overwrites bytes in place and does not grow the string, so at + 1 must lie inside it; Set32
// needs at + 3.
void Set16(std::string& out, std::size_t at, std::uint16_t v) {
    out[at] = static_cast<char>(v & 0xFF);
    out[at + 1] = static_cast<char>(v >> 8);
}
void Set32(std::string& out, std::size_t at, std::uint32_t v) {
    Set16(out, at, static_cast<std::uint16_t>(v));
    Set16(out, at + 2, static_cast<std::uint16_t>(v >> 16));
}
// Counts from the start of the string, so 5 bytes grow to 8 for an alignment of 4. The alignment
// must not be zero.
void Pad(std::string& out, std::size_t alignment) {
    while (out.size() % alignment)
        out.push_back('\0');
}

} // namespace

std::string WriteVersionNode(const VersionNode& node) {
    // Room for three 16-bit fields, filled in at the end because the total length is known only
    // then.
    std::string out(6, '\0');
    out += Utf16Bytes(node.key, true);
    Pad(out, 4);
    out += node.value;
    for (const VersionNode& child : node.children) {
        // Padding goes before a child and not after it, so it counts towards the parent's length
        // and not towards the previous child's. As each child starts on a multiple of 4, the
        // alignment inside it also holds in the parent.
        Pad(out, 4);
        out += WriteVersionNode(child);
    }
    // The length field has 16 bits, so a node of 65536 bytes or more would have its length cut.
    Set16(out, 0, static_cast<std::uint16_t>(out.size()));
    Set16(out, 2, node.valueLength);
    Set16(out, 4, node.type);
    return out;
}

VersionNode VersionString(const std::u16string& name, const std::u16string& value) {
    // "Wine" gets a value length of 5: four characters and the terminator, not the number of
    // bytes.
    return {name, Utf16Bytes(value, true), static_cast<std::uint16_t>(value.size() + 1), 1, {}};
}

std::string MakeVersionInfo(std::uint32_t fileMS, std::uint32_t fileLS,
                            const std::vector<VersionTable>& tables,
                            const std::vector<std::uint32_t>& translations) {
    std::string fixed;
    const std::uint32_t f[13] = {0xFEEF04BD, 0x10000, fileMS, fileLS, fileMS, fileLS, 0x3F,
                                 0,          0x40004, 1,      0,      0,      0};
    for (std::uint32_t v : f)
        Put32(fixed, v);
    // 52 is the byte size of the 13 32-bit values above. Type 0 marks the value as binary, type 1
    // as text.
    VersionNode root{u"VS_VERSION_INFO", fixed, 52, 0, {}};
    if (!tables.empty()) {
        VersionNode sfi{u"StringFileInfo", "", 0, 1, {}};
        for (const VersionTable& t : tables) {
            VersionNode table{t.key, "", 0, 1, {}};
            for (const auto& [name, value] : t.strings)
                table.children.push_back(VersionString(name, value));
            sfi.children.push_back(table);
        }
        root.children.push_back(sfi);
    }
    if (!translations.empty()) {
        std::string list;
        for (std::uint32_t t : translations)
            Put32(list, t);
        // A binary value is counted in bytes, unlike the strings: two translations give 8.
        VersionNode var{u"Translation", list, static_cast<std::uint16_t>(list.size()), 0, {}};
        root.children.push_back({u"VarFileInfo", "", 0, 1, {var}});
    }
    return WriteVersionNode(root);
}

std::string
MakePeFile(bool pe32Plus,
           const std::vector<std::pair<std::uint16_t, std::string>>& versionByLanguage) {
    constexpr std::uint32_t kRsrcRva = 0x1000, kHeaderSize = 0x200;
    const std::size_t n = versionByLanguage.size();

    // .rsrc: root -> RT_VERSION -> name 1 -> languages -> data entries -> data.
    std::string rsrc;
    // Writes a 16-byte directory header; the entries, 8 bytes each, must follow at once. The
    // offsets below rest on these two sizes.
    auto dir = [&](std::uint16_t ids) {
        Put32(rsrc, 0), Put32(rsrc, 0), Put16(rsrc, 4), Put16(rsrc, 0);
        Put16(rsrc, 0), Put16(rsrc, ids);
    };
    dir(1);
    // The high bit says that the offset leads to another directory. Header and one entry take 16 +
    // 8 = 24 bytes, so the next directory is at 24 and the one after it at 48.
    Put32(rsrc, 16), Put32(rsrc, 0x80000000u | 24);
    dir(1);
    Put32(rsrc, 1), Put32(rsrc, 0x80000000u | 48);
    dir(static_cast<std::uint16_t>(n));
    // The language directory starts at 48 and its header ends at 64; n entries of 8 bytes follow.
    // For one language the data entry is at 72 and the data at 88.
    const std::size_t entriesAt = 64 + 8 * n;
    for (std::size_t i = 0; i < n; ++i) {
        Put32(rsrc, versionByLanguage[i].first);
        // Without the high bit the offset leads to a data entry.
        Put32(rsrc, static_cast<std::uint32_t>(entriesAt + 16 * i));
    }
    std::size_t dataAt = entriesAt + 16 * n;
    for (std::size_t i = 0; i < n; ++i) {
        // Directory offsets count from the start of the section, but a data entry holds an address
        // in the loaded image, hence the added kRsrcRva.
        Put32(rsrc, static_cast<std::uint32_t>(kRsrcRva + dataAt));
        Put32(rsrc, static_cast<std::uint32_t>(versionByLanguage[i].second.size()));
        Put32(rsrc, 0), Put32(rsrc, 0);
        // Rounds up to 4 just as Pad does when the data is written below, so 5 bytes advance by 8.
        // The two must stay in step or later entries point at the wrong data.
        dataAt += (versionByLanguage[i].second.size() + 3) & ~std::size_t{3};
    }
    for (const auto& [lang, data] : versionByLanguage) {
        rsrc += data;
        Pad(rsrc, 4);
    }
    // Taken before the padding: the section header stores this as the size in memory and the
    // padded length as the size in the file.
    const std::uint32_t rsrcSize = static_cast<std::uint32_t>(rsrc.size());
    Pad(rsrc, 0x200);

    std::string pe(64, '\0');
    pe[0] = 'M', pe[1] = 'Z';
    // The field at 0x3C tells where the PE signature starts, here right after the 64-byte DOS
    // header.
    Set32(pe, 0x3C, 64);
    // The explicit length keeps the zero bytes, at which a plain literal would end; the section
    // name below needs the same.
    pe += std::string("PE\0\0", 4);
    const std::uint16_t optionalSize = pe32Plus ? 240 : 224;
    Put16(pe, pe32Plus ? 0x8664 : 0x14C);
    Put16(pe, 1);
    Put32(pe, 0), Put32(pe, 0), Put32(pe, 0);
    Put16(pe, optionalSize);
    Put16(pe, 0x2102);
    const std::size_t opt = pe.size();
    pe.resize(opt + optionalSize, '\0');
    Set16(pe, opt, pe32Plus ? 0x20B : 0x10B);
    Set32(pe, opt + 32, 0x1000);                                            // section alignment
    Set32(pe, opt + 36, 0x200);                                             // file alignment
    // The headers take up the first 0x1000, and the section is rounded up to whole pages: a size
    // of 0x1234 gives 0x1000 + 0x2000 = 0x3000.
    Set32(pe, opt + 56, kRsrcRva + 0x1000 * ((rsrcSize + 0xFFF) / 0x1000)); // image size
    Set32(pe, opt + 60, kHeaderSize);
    // The directory count sits here, 16 bytes further on in PE32+ because of its wider fields.
    // Entries of 8 bytes follow it, and resources are the third, hence 4 + 16.
    const std::size_t dirs = opt + (pe32Plus ? 108 : 92);
    Set32(pe, dirs, 16);
    Set32(pe, dirs + 4 + 16, kRsrcRva);
    Set32(pe, dirs + 4 + 20, rsrcSize);
    std::string section(".rsrc\0\0\0", 8);
    Put32(section, rsrcSize);
    Put32(section, kRsrcRva);
    Put32(section, static_cast<std::uint32_t>(rsrc.size()));
    Put32(section, kHeaderSize);
    Put32(section, 0), Put32(section, 0), Put16(section, 0), Put16(section, 0);
    Put32(section, 0x40000040);
    pe += section;
    // Fills the headers up to the file offset that the section header names, so the resource bytes
    // begin exactly there.
    pe.resize(kHeaderSize, '\0');
    return pe + rsrc;
}

void Mutate(std::string& bytes, std::mt19937& rng,
            const std::vector<std::pair<std::size_t, std::size_t>>& hot) {
    static const std::uint32_t edges[] = {
        0,      1,      2,       6,          0x7F,       0x80,       0xFF,       0x7FFF,
        0x8000, 0xFFFF, 0x10000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFF0, 0xFFFFFFFF, 0x80000018};
    // Picks an offset inside the string. A hot range that is empty or begins past the end falls
    // through to a free choice, and one that runs over the end is clipped, as can happen after a
    // cut.
    auto pick = [&]() -> std::size_t {
        if (bytes.empty()) return 0;
        if (!hot.empty() && rng() % 2) {
            const auto& [b, e] = hot[rng() % hot.size()];
            if (b < e && b < bytes.size()) return b + rng() % (std::min(e, bytes.size()) - b);
        }
        return rng() % bytes.size();
    };
    const int changes = 1 + static_cast<int>(rng() % 4);
    // A cut at offset 0 empties the string and ends the loop early, so later passes never index
    // into nothing.
    for (int i = 0; i < changes && !bytes.empty(); ++i) {
        const std::size_t at = pick();
        switch (rng() % 6) {
        case 0:
        case 1:
            // Two of the six cases flip a single bit, so this is the commonest change.
            bytes[at] = static_cast<char>(bytes[at] ^ (1u << (rng() % 8)));
            break;
        case 2: {
            const std::uint32_t v = rng() % 2 ? edges[rng() % std::size(edges)] : rng();
            // A field that reaches past the end is written only in part: at the last byte just the
            // low byte lands.
            for (std::size_t k = 0; k < 4 && at + k < bytes.size(); ++k)
                bytes[at + k] = static_cast<char>(v >> (8 * k));
            break;
        }
        case 3: {
            const std::uint32_t v = rng() % 2 ? edges[rng() % std::size(edges)] : rng();
            for (std::size_t k = 0; k < 2 && at + k < bytes.size(); ++k)
                bytes[at + k] = static_cast<char>(v >> (8 * k));
            break;
        }
        case 4:
            bytes[at] = static_cast<char>(rng());
            break;
        case 5:
            // The offset is below the size, so this shortens the string by at least one byte.
            bytes.resize(at);
            break;
        }
    }
}

} // namespace qstest
