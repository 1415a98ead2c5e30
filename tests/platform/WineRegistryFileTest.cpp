// Wine's registry text format: every value form, escapes, names, links, and
// the errors a broken file gives.
#include "WineRegistryFile.h"

#include "FileTime.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <random>

using namespace win;

namespace {

struct TParsed {
    TRegFileImage image;
    TRegFileError error;
    bool ok = false;
    std::shared_ptr<const std::string> text;
};

TParsed Parse(std::string text) {
    TParsed p;
    p.text = std::make_shared<const std::string>(std::move(text));
    p.ok = ParseWineRegistry(p.text, p.image, p.error);
    return p;
}

const TRegKeyNode* Find(const TRegKeyNode& root, std::initializer_list<std::u16string_view> path) {
    const TRegKeyNode* k = &root;
    for (auto name : path)
        if (!(k = k ? k->SubKey(name) : nullptr)) return nullptr;
    return k;
}

const char kHeader[] = "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n"
                       "#arch=win64\n";

} // namespace

// The last comparison passes only if the fixture is already spelled just as the writer spells it,
// so an edit of that file must keep to that form.
TEST(WineRegistryFile, ReadsEveryValueFormAndWritesTheSameText) {
    auto p = Parse(qstest::ReadFileBytes(qstest::FixtureDir() / "registry" / "every-form.reg"));
    ASSERT_TRUE(p.ok) << p.error.line << ": " << p.error.message;
    EXPECT_EQ(p.image.relativeTo, u"REGISTRY\\Machine");
    const TRegKeyNode* forms = Find(*p.image.root, {u"software", u"FORMS"});
    ASSERT_NE(forms, nullptr);
    EXPECT_EQ(forms->name, u"Forms");
    EXPECT_EQ(forms->lastWrite, 0x1dd8f25829d19ecull);
    // A key only implied by the keys below it takes their latest time.
    EXPECT_EQ(Find(*forms, {u"caf\u00e9"})->lastWrite, 0x1dd8f25830d19ecull);

    std::vector<BYTE> longData;
    for (int i = 0; i < 60; ++i)
        longData.push_back(static_cast<BYTE>(i));
    // Numbers are stored low byte first: dword 0xdeadbeef is ef be ad de. The Escapes literal is
    // split before its 7, since \x017 would be one hex escape, and Multi gives its length because
    // the embedded nulls would otherwise cut it short.
    struct Case {
        std::u16string name;
        DWORD type;
        std::vector<BYTE> data;
    } cases[] = {
        {u"", REG_SZ, qstest::Utf16Data(u"default")},
        {u"Empty", REG_SZ, qstest::Utf16Data(u"")},
        {u"Escapes", REG_SZ,
         qstest::Utf16Data(u"q\"b\\t\tn\nr\re\x1b\x01\x01"
                           u"7\x7f\u00e9\u00e9a\u20ac\xd83d\xde00")},
        {u"Expand", REG_EXPAND_SZ, qstest::Utf16Data(u"%SystemRoot%\\x")},
        {u"Multi", REG_MULTI_SZ, qstest::Utf16Data(std::u16string(u"a\0b\0", 4))},
        {u"Dword", REG_DWORD, {0xef, 0xbe, 0xad, 0xde}},
        {u"Binary", REG_BINARY, {0x00, 0x01, 0xff}},
        {u"EmptyBinary", REG_BINARY, {}},
        {u"Qword", REG_QWORD, {0x89, 0x67, 0x45, 0x23, 0x01, 0, 0, 0}},
        {u"None", REG_NONE, {}},
        {u"Custom", 0xffff0007u, {3, 0, 0, 0}},
        {u"Unterminated", REG_SZ, {0x41, 0x00}},
        {u"Long", REG_BINARY, longData},
        {u"n\u00e2me\u20ac", REG_SZ, qstest::Utf16Data(u"v")},
        {u"[x]=y", REG_SZ, qstest::Utf16Data(u"z")},
    };
    ASSERT_EQ(forms->values.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& v = forms->values[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(v.name, cases[i].name); // in file order
        EXPECT_EQ(v.type, cases[i].type);
        EXPECT_EQ(v.data, cases[i].data);
    }

    const TRegKeyNode* odd = Find(*forms, {u"CAF\u00c9", u"sub]key[2"});
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(odd->name, u"Sub]Key[2");
    const TRegKeyNode* classy = Find(*forms, {u"Classy"});
    ASSERT_NE(classy, nullptr);
    EXPECT_TRUE(classy->hasClass);
    EXPECT_EQ(classy->className, u"My \"class\"");
    const TRegKeyNode* link = Find(*forms, {u"Link"});
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->isLink);
    ASSERT_NE(link->Value(u"symboliclinkvalue"), nullptr);
    EXPECT_EQ(link->Value(u"SymbolicLinkValue")->data,
              qstest::Utf16Data(u"\\Registry\\Machine\\Software\\Target", false));

    // Written afresh, not from the remembered text, the file comes out the same.
    TRegFileOutput out;
    SerializeWineRegistry(*p.image.root, p.image.header, false, out);
    EXPECT_EQ(out.text, *p.text);
}

// Writes one tree twice with reuse on. Unchanged, it must come back byte for byte, CR LF and
// spacing included; after one key is altered, only that key's text may differ.
TEST(WineRegistryFile, ChangedKeysAreWrittenInWineFormAndOthersKeepTheirText) {
    // An odd but valid spelling: upper-case hex, spaces, UTF-8 names, CR LF.
    std::string text = std::string(kHeader) + "\n[Software\\\\Caf\xC3\xA9] 1797621915\r\n"
                                              "\"A\"=hex:0A, 0B,\\\r\n    0C\r\n"
                                              "\n[Software\\\\Other] 1797621915\n"
                                              "\"B\"=dword:1\n";
    auto p = Parse(text);
    ASSERT_TRUE(p.ok) << p.error.line << ": " << p.error.message;
    TRegKeyNode* cafe = p.image.root->SubKey(u"Software")->SubKey(u"caf\u00e9");
    ASSERT_NE(cafe, nullptr);
    EXPECT_EQ(cafe->values[0].data, (std::vector<BYTE>{0x0a, 0x0b, 0x0c}));
    TRegFileOutput out;
    SerializeWineRegistry(*p.image.root, p.image.header, true, out);
    EXPECT_EQ(out.text, text);

    // Without rawText the key is spelled anew: é becomes \xe9, the hex bytes go to lower case on
    // one line, and a #time line appears from lastWrite. The sibling still has its rawText, so
    // dword:1 keeps its short form.
    cafe->rawText = {};
    cafe->lastWrite = UnixTimeToFileTime(1797621915);
    SerializeWineRegistry(*p.image.root, p.image.header, true, out);
    EXPECT_EQ(
        out.text,
        std::string(kHeader) +
            "\n[Software\\\\Caf\\xe9] 1797621915\n"
            "#time=" +
            [] {
                char b[32];
                std::snprintf(b, sizeof b, "%llx",
                              static_cast<unsigned long long>(UnixTimeToFileTime(1797621915)));
                return std::string(b);
            }() +
            "\n\"A\"=hex:0a,0b,0c\n"
            "\n[Software\\\\Other] 1797621915\n"
            "\"B\"=dword:1\n");
}

TEST(WineRegistryFile, EscapesAsWineDoes) {
    // The padding keeps neighbours apart: \xe9a would read as the single character 0xE9A, and \17
    // as octal 15, hence \001 before the 7. U+1F600 is held as the surrogates D83D and DE00, each
    // with its own escape.
    struct Case {
        std::u16string text;
        const char* written;
    } cases[] = {
        {u"plain", "plain"},
        {u"a\"b\\c", "a\\\"b\\\\c"},
        {u"\u00e9t\u00e9", "\\xe9t\\xe9"},
        {u"\u00e9a", "\\x00e9a"}, // padded when a hex digit follows
        {u"\u00e9g", "\\xe9g"},
        {std::u16string(u"\x01"
                        u"7\x01"
                        u"8",
                        4),
         "\\0017\\18"}, // octal, padded before 0-7
        {u"\t\n\r\x1b\x7f", "\\t\\n\\r\\e\x7f"},
        {u"\U0001F600", "\\xd83d\\xde00"},
    };
    for (const auto& c : cases) {
        std::string out;
        AppendWineEscaped(out, c.text, "\"");
        EXPECT_EQ(out, c.written);
        // And read back through a value line.
        auto p = Parse(std::string(kHeader) + "\n[K] 0\n\"v\"=\"" + out + "\"\n");
        ASSERT_TRUE(p.ok) << p.error.message;
        EXPECT_EQ(p.image.root->SubKey(u"K")->values[0].data, qstest::Utf16Data(c.text));
    }
}

// Subkeys list as Windows keeps them, by their names in upper case ("_"
// after the letters), and a file is still written in Wine's order.
TEST(WineRegistryFile, KeysListInWindowsOrderAndAreWrittenInWines) {
    // Among the ASCII names letters compare in lower case, so ^ (0x5E) and _ (0x5F) come before a
    // (0x61).
    const char16_t* wineOrder[] = {u"^x",  u"_u",     u"a1",     u"Alpha",  u"beta",
                                   u"Zed", u"\u00FF", u"\u0130", u"\u0430", u"\u0451"};
    // Upper case moves several names: ^ and _ now follow Z (0x5A), ÿ becomes U+0178 and falls
    // after U+0130, and U+0451 becomes U+0401, ahead of U+0430 as U+0410.
    const char16_t* windowsOrder[] = {u"a1", u"Alpha",  u"beta",   u"Zed",    u"^x",
                                      u"_u", u"\u0130", u"\u00FF", u"\u0451", u"\u0430"};
    std::string text = kHeader;
    for (const char16_t* name : wineOrder) {
        std::string escaped;
        for (char16_t c : std::u16string_view(name)) {
            // Unpadded hex will do here, as each non-ASCII name is a single character with no hex
            // digit after it.
            if (c < 0x80) {
                escaped += static_cast<char>(c);
            } else {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%x", static_cast<unsigned>(c));
                escaped += hex;
            }
        }
        text += "\n[Keys\\\\" + escaped + "] 1797621915\n#time=1dd8f25829d19ec\n";
    }
    auto p = Parse(text);
    ASSERT_TRUE(p.ok) << p.error.line << ": " << p.error.message;
    const TRegKeyNode* keys = Find(*p.image.root, {u"Keys"});
    ASSERT_NE(keys, nullptr);
    ASSERT_EQ(keys->subKeys.size(), std::size(windowsOrder));
    for (size_t i = 0; i < keys->subKeys.size(); ++i)
        EXPECT_EQ(keys->subKeys[i]->name, windowsOrder[i]) << i;
    // The nodes are in Windows order by now, so in both passes the writer has to bring the keys
    // back into Wine's. The implied parent Keys gets no section of its own.
    for (bool reuse : {true, false}) {
        TRegFileOutput out;
        SerializeWineRegistry(*p.image.root, p.image.header, reuse, out);
        EXPECT_EQ(out.text, text) << "reuse " << reuse;
    }
}

TEST(WineRegistryFile, ABrokenFileNamesTheLineAndWhatIsWrong) {
    struct Case {
        std::string body; // after the header, whose last line is 4
        size_t line;
        const char* message;
    } cases[] = {
        {"\n[Software\\\\A 1797621915\n", 6, "without \"]\""},
        {"\n[A] 1\n\"a\"=dword:xyz\n", 7, "bad dword"},
        {"\n[A] 1\n\"a\"=hex:01,0\n", 7, "bad byte"},
        {"\n[A] 1\n\"a\"=hex:01,\\\n", 7, "ends inside a hex value"},
        {"\n[A] 1\n\"a\"=\"open\n", 7, "without closing quote"},
        {"\n[A] 1\n\"a=\"x\"\n", 7, "\"=\" expected"},
        {"\n[A] 1\n\"a\"=foo:1\n", 7, "unknown value form"},
        {"\n[A] 1\n#frob\n", 7, "unknown option"},
        {"\n[A] 1\nhello\n", 7, "unexpected text"},
        {"\n[A] 12x\n", 6, "after the key name"},
        {"\n\"a\"=\"x\"\n", 6, "header"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        auto p = Parse(std::string(kHeader) + c.body);
        EXPECT_FALSE(p.ok);
        EXPECT_EQ(p.error.line, c.line);
        EXPECT_NE(p.error.message.find(c.message), std::string::npos) << p.error.message;
    }
    for (const char* text : {"", "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\A]\n"}) {
        auto p = Parse(text);
        EXPECT_FALSE(p.ok);
        EXPECT_EQ(p.error.line, 1u);
    }
}

TEST(WineRegistryFile, MangledFilesAreReadSafelyAndWhatParsesWritesBackTheSame) {
    const std::string good =
        qstest::ReadFileBytes(qstest::FixtureDir() / "registry" / "every-form.reg");
    // A fixed seed gives the same 3000 texts on each run, so a failure can be repeated.
    std::mt19937 random(3);
    const char alphabet[] = "\\\"[]@=:,#()x0aF\n\r ;-";
    for (int round = 0; round < 3000; ++round) {
        std::string text = good;
        // One to four edits add up in a round: a character overwritten, up to eight erased, or the
        // rest of the text cut off.
        for (int n = 1 + random() % 4; n > 0; --n) {
            size_t at = random() % text.size();
            switch (random() % 3) {
            case 0:
                text[at] = alphabet[random() % (sizeof alphabet - 1)];
                break;
            case 1:
                text.erase(at, 1 + random() % 8);
                break;
            default:
                text.resize(at);
                break;
            }
            // A cut at 0 or an erase can leave nothing, and the next random() % text.size() would
            // divide by zero.
            if (text.empty()) break;
        }
        auto p = Parse(text);
        if (!p.ok) {
            EXPECT_GT(p.error.line, 0u);
            EXPECT_FALSE(p.error.message.empty());
            continue;
        }
        // Whatever was read is written so that it reads back the same.
        TRegFileOutput out;
        // The mangled text may be spelled in ways the writer doesn't use, so it isn't compared.
        // The first write settles the form; a second read and write must then change nothing.
        SerializeWineRegistry(*p.image.root, p.image.header, false, out);
        auto again = Parse(out.text);
        ASSERT_TRUE(again.ok) << again.error.message;
        TRegFileOutput out2;
        SerializeWineRegistry(*again.image.root, again.image.header, false, out2);
        EXPECT_EQ(out2.text, out.text);
    }
}

TEST(WineRegistryFile, ValuesKeepTheirOrderAndAreFoundInEveryLetterCase) {
    for (size_t count : {size_t{3}, size_t{9}, size_t{300}}) { // below and above the index
        SCOPED_TRACE(count);
        // A letter from i % 26 and a character from i / 26 keep the names distinct: 27 ends in b1,
        // and 299 in n and a semicolon, which is 0x30 + 11.
        auto name = [](size_t i) {
            return u"Na\u00EFve\u0436" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) +
                   std::u16string(1, static_cast<char16_t>(u'0' + i / 26));
        };
        // In these three ranges upper case lies 0x20 below lower case: ï 0xEF becomes 0xCF, and
        // 0x436 becomes 0x416.
        auto upper = [](std::u16string s) {
            for (char16_t& c : s)
                if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE) ||
                    (c >= 0x430 && c <= 0x44F))
                    c = static_cast<char16_t>(c - 0x20);
            return s;
        };
        TRegValueList values;
        // Runs from count - 1 down to 0, so name(i) ends up at position count - 1 - i, and name(1)
        // at count - 2.
        for (size_t i = count; i-- > 0;) // not in name order
            values.Add(TRegValue{name(i), REG_DWORD, {static_cast<BYTE>(i)}});
        // A value set again under its name in another case keeps its place.
        values.Put(TRegValue{upper(name(1)), REG_DWORD, {1}});
        EXPECT_EQ(values.size(), count);
        EXPECT_EQ(values[count - 2].name, upper(name(1)));
        // Put replaces the stored spelling too, so the original name is put back for the
        // comparison in the loop below.
        values.Put(TRegValue{name(1), REG_DWORD, {1}});
        for (size_t i = 0; i < count; ++i) {
            EXPECT_EQ(values[count - 1 - i].name, name(i));
            const TRegValue* v = values.Find(upper(name(i)));
            ASSERT_NE(v, nullptr) << i;
            // The data holds only the low byte: 299 is stored as 43.
            EXPECT_EQ(v->data[0], static_cast<BYTE>(i));
        }
        EXPECT_EQ(values.Find(u"Naive"), nullptr);
        // Every other value deleted: the rest keep their order and are found.
        for (size_t i = 0; i < count; i += 2)
            values.Erase(values.Find(name(i)));
        std::vector<std::u16string> left;
        for (const TRegValue& v : values)
            left.push_back(v.name);
        std::vector<std::u16string> expected;
        for (size_t i = count; i-- > 0;)
            if (i % 2) expected.push_back(name(i));
        EXPECT_EQ(left, expected);
        for (size_t i = 0; i < count; ++i)
            EXPECT_EQ(values.Find(upper(name(i))) != nullptr, i % 2 == 1) << i;
        // After removals a new name must still go to the end and be found in another letter case.
        values.Add(TRegValue{u"last", REG_NONE, {}});
        EXPECT_EQ(values[values.size() - 1].name, u"last");
        EXPECT_NE(values.Find(u"LAST"), nullptr);
    }
}
