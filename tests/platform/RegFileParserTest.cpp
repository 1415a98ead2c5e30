/*
 * Feeds ".reg" texts held in memory to ParseRegFile and checks the operations and problems it
 * returns; no registry is opened. Operations are expected in file order, each with its line
 * number, and a value operation carries the path of the key it belongs to. A bad line yields a
 * problem in place of an operation, and parsing goes on with the next line. Many checks rest on
 * line numbers, counted from 1 at the header, so a line added to a test text shifts them.
 */
#include "RegFileParser.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace win;

namespace {

// Takes ints so that character literals and numbers can be mixed in one list without narrowing
// errors; each is cut to its low byte.
std::vector<BYTE> Bytes(std::initializer_list<int> list) {
    std::vector<BYTE> v;
    for (int b : list)
        v.push_back(static_cast<BYTE>(b));
    return v;
}

} // namespace

TEST(RegFileParser, UnicodeFileWithEveryValueForm) {
    std::u16string text = u"Windows Registry Editor Version 5.00\r\n"
                          u"\r\n"
                          u"; a comment\r\n"
                          u"[HKEY_CURRENT_USER\\Software\\T\u00E9st\\]\r\n"
                          u"@=\"default\"\r\n"
                          u"\"Quote \\\"and\\\\ slash\"=\"C:\\\\Dir\\\\\"\r\n"
                          u"\"Num\"=dword:0000002A\r\n"
                          u"\"Bin\"=hex:01,02,\\\r\n"
                          u"  03\r\n"
                          u"\"Exp\"=hex(2):25,00,00,00\r\n"
                          u"\"Q\"=hex(b):01,00,00,00,00,00,00,00\r\n"
                          u"\"Gone\"=-\r\n"
                          u"[-HKLM\\Software\\Old]\r\n";
    TRegFileParse p = ParseRegFile(qstest::Utf16File(text));
    ASSERT_TRUE(p.Recognised);
    EXPECT_EQ(p.Version, 5);
    // gtest evaluates the streamed message only when the check fails, and then Problems has a
    // first element.
    EXPECT_TRUE(p.Problems.empty()) << p.Problems[0].Reason;
    // One key opening, seven value lines and one key deletion make 9. The header, the blank line
    // and the comment yield no operation.
    ASSERT_EQ(p.Ops.size(), 9u);

    EXPECT_EQ(p.Ops[0].Kind, TRegFileOpKind::OpenKey);
    EXPECT_EQ(p.Ops[0].Root, HKEY_CURRENT_USER);
    // Key paths are held in the ANSI code page, so U+00E9 becomes the single byte E9. The
    // backslash before the closing bracket is dropped.
    EXPECT_EQ(p.Ops[0].KeyPath, "Software\\T\xE9st");
    EXPECT_EQ(p.Ops[0].Line, 4);

    EXPECT_EQ(p.Ops[1].ValueName, "");
    EXPECT_EQ(p.Ops[1].Type, REG_SZ);
    EXPECT_EQ(p.Ops[1].Data, Bytes({'d', 0, 'e', 0, 'f', 0, 'a', 0, 'u', 0, 'l', 0, 't', 0, 0, 0}));

    EXPECT_EQ(p.Ops[2].ValueName, "Quote \"and\\ slash");
    // The unescaped path has 7 characters; sizeof adds the terminating null, so 8 UTF-16 units
    // give 16 bytes.
    EXPECT_EQ(p.Ops[2].Data.size(), 2 * (sizeof("C:\\Dir\\")));

    EXPECT_EQ(p.Ops[3].Type, REG_DWORD);
    EXPECT_EQ(p.Ops[3].Data, Bytes({0x2A, 0, 0, 0}));

    EXPECT_EQ(p.Ops[4].Type, REG_BINARY);
    EXPECT_EQ(p.Ops[4].Data, Bytes({1, 2, 3}));
    EXPECT_EQ(p.Ops[5].Line, 10); // numbering goes on after the continued line

    EXPECT_EQ(p.Ops[5].Type, REG_EXPAND_SZ);
    EXPECT_EQ(p.Ops[5].Data, Bytes({0x25, 0, 0, 0}));
    EXPECT_EQ(p.Ops[6].Type, REG_QWORD);
    EXPECT_EQ(p.Ops[7].Kind, TRegFileOpKind::DeleteValue);
    EXPECT_EQ(p.Ops[7].ValueName, "Gone");
    EXPECT_EQ(p.Ops[8].Kind, TRegFileOpKind::DeleteKey);
    EXPECT_EQ(p.Ops[8].Root, HKEY_LOCAL_MACHINE);
    EXPECT_EQ(p.Ops[8].KeyPath, "Software\\Old");
}

TEST(RegFileParser, Regedit4StringsAreAnsiAndUtf16ShapedDataStays) {
    std::string text = "REGEDIT4\r\n\r\n[HKCR\\.txt]\r\n"
                       "@=\"\xE9\"\r\n"
                       "\"M\"=hex(7):61,00,00,00,00,00\r\n" // as our backups write it
                       "\"A\"=hex(7):61,62,00,00\r\n";      // 8-bit, as regedit 4 writes it
    TRegFileParse p = ParseRegFile(text);
    ASSERT_EQ(p.Version, 4);
    ASSERT_EQ(p.Ops.size(), 4u);
    // The ANSI byte E9 is widened to E9 00, followed by a two-byte terminator.
    EXPECT_EQ(p.Ops[1].Data, Bytes({0xE9, 0, 0, 0}));
    // These six bytes already form UTF-16, "a" with its terminators, and must not be widened a
    // second time.
    EXPECT_EQ(p.Ops[2].Data, Bytes({'a', 0, 0, 0, 0, 0}));
    // The same hex(7) form with 8-bit text is widened byte by byte, so 4 bytes become 8. Together
    // with the check above, this shows that the header version alone does not decide; the shape of
    // the data does.
    EXPECT_EQ(p.Ops[3].Data, Bytes({'a', 0, 'b', 0, 0, 0, 0, 0}));
}

TEST(RegFileParser, ReportsEachBadLineAndGoesOn) {
    // reasonPart is only a fragment of the message, so the wording around it may change.
    struct Case {
        const char* line;
        const char* reasonPart;
    } cases[] = {
        {"[HKEY_NOWHERE\\X]", "unknown root key"},
        {"[HKCU\\X", "closing \"]\""},
        {"[-HKEY_CURRENT_USER]", "root key cannot be deleted"},
        {"\"a\"=dword:123456789", "1 to 8 hexadecimal digits"},
        {"\"a\"=dword:xyz", "1 to 8 hexadecimal digits"},
        {"\"a\"=hex:01,zz", "not a byte"},
        {"\"a\"=hex(q):01", "not a hexadecimal number"},
        {"\"a\"=hex(q):01,\\\n\n  ; note\n  02", "not a hexadecimal number"},
        {"\"a\"=\"open", "no closing double quote"},
        {"\"a\"=\"x\" y", "after the closing double quote"},
        {"\"a\"", "\"=\" is missing"},
        {"\"a\"=str:x", "unknown kind"},
        {"\"open=1", "no closing double quote"},
        {"junk", "not a key, value or comment"},
    };
    for (const Case& c : cases) {
        std::string text =
            std::string("REGEDIT4\n[HKCU\\K]\n") + c.line + "\n[HKCU\\K]\n\"ok\"=\"1\"\n";
        TRegFileParse p = ParseRegFile(text);
        // Exactly one problem also means that a bad hex value takes its continuation lines with
        // it. In the case that runs on over a blank line and a note, the final "02" would
        // otherwise be reported as junk.
        ASSERT_EQ(p.Problems.size(), 1u) << c.line;
        EXPECT_EQ(p.Problems[0].Line, 3) << c.line;
        EXPECT_NE(p.Problems[0].Reason.find(c.reasonPart), std::string::npos)
            << c.line << ": " << p.Problems[0].Reason;
        // back() on an empty vector is undefined, so this has to be a fatal check.
        ASSERT_FALSE(p.Ops.empty());
        EXPECT_EQ(p.Ops.back().ValueName, "ok") << c.line;
    }
}

TEST(RegFileParser, ValuesWithoutAUsableKeyAreReported) {
    TRegFileParse p = ParseRegFile("REGEDIT4\n\"a\"=\"1\"\n[HKXX\\K]\n\"b\"=\"2\"\n"
                                   "[-HKCU\\K]\n\"c\"=\"3\"\n");
    ASSERT_EQ(p.Problems.size(), 4u);
    EXPECT_EQ(p.Problems[0].Line, 2);
    EXPECT_EQ(p.Problems[1].Line, 3);
    EXPECT_EQ(p.Problems[2].Line, 4);
    EXPECT_EQ(p.Problems[3].Line, 6);
    EXPECT_NE(p.Problems[3].Reason.find("line 5"), std::string::npos);
}

TEST(RegFileParser, RejectsFilesOfOtherFormats) {
    // Covers no text, blank lines only, a key with no header, an unknown version, and the long
    // header cut short before its version. Each gives one problem and no operations, even where a
    // valid key line is present.
    for (const char* text : {"", "\n\n", "[HKCU\\X]\n", "REGEDIT5\n", "Windows Registry Editor"}) {
        TRegFileParse p = ParseRegFile(text);
        EXPECT_FALSE(p.Recognised) << text;
        ASSERT_EQ(p.Problems.size(), 1u) << text;
        EXPECT_TRUE(p.Ops.empty());
    }
}

// Letter case does not matter, as "hklm" shows, but the whole name must match: one extra letter
// after HKEY_LOCAL_MACHINE gives 0, the result for an unknown root.
TEST(RegFileParser, RootNamesLongAndShort) {
    struct Case {
        const char* name;
        HKEY key;
    } cases[] = {{"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
                 {"hklm", HKEY_LOCAL_MACHINE},
                 {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
                 {"HKCU", HKEY_CURRENT_USER},
                 {"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
                 {"HKCR", HKEY_CLASSES_ROOT},
                 {"HKEY_USERS", HKEY_USERS},
                 {"HKU", HKEY_USERS},
                 {"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG},
                 {"HKCC", HKEY_CURRENT_CONFIG},
                 {"HKEY_LOCAL_MACHINEX", 0},
                 {"", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(RegRootFromName(c.name), c.key) << c.name;
}

TEST(RegFileParser, NamesTheAnsiCodePageCannotHoldAreReportedNotMangled) {
    TRegFileParse p = ParseRegFile(qstest::Utf16File(u"Windows Registry Editor Version 5.00\r\n"
                                                     u"[HKEY_CURRENT_USER\\Software\\\u0416]\r\n"
                                                     u"\"a\"=\"1\"\r\n"
                                                     u"[HKEY_CURRENT_USER\\Software\\Ok]\r\n"
                                                     u"\"\u0416\"=\"1\"\r\n"
                                                     u"\"b\"=\"\u0416\"\r\n"));
    ASSERT_EQ(p.Problems.size(), 3u);
    EXPECT_EQ(p.Problems[0].Line, 2);
    EXPECT_NE(p.Problems[0].Reason.find("ANSI code page"), std::string::npos);
    EXPECT_EQ(p.Problems[1].Line, 3);
    EXPECT_EQ(p.Problems[2].Line, 5);
    ASSERT_EQ(p.Ops.size(), 2u); // the second key and "b", whose data is stored as UTF-16
    EXPECT_EQ(p.Ops[1].ValueName, "b");
    // U+0416 is kept as the bytes 16 04: only names have to fit the ANSI code page, not string
    // data.
    EXPECT_EQ(p.Ops[1].Data, Bytes({0x16, 0x04, 0, 0}));
}

TEST(RegFileParser, LineBreakEscapesAsTheEditorExportsThem) {
    // "\n" and "\r" stand for line breaks in names and data of both versions;
    // any other backslash stays as it stands.
    for (const char* header : {"REGEDIT4", "Windows Registry Editor Version 5.00"}) {
        // The version 5 header is passed as 8-bit text here, not as UTF-16, and must be accepted
        // that way too.
        TRegFileParse p = ParseRegFile(std::string(header) +
                                       "\r\n[HKCU\\K]\r\n\"a\\nb\"=\"1\\r\\n2\\\\n\\t\"\r\n");
        ASSERT_EQ(p.Ops.size(), 2u) << header;
        EXPECT_EQ(p.Ops[1].ValueName, "a\nb") << header;
        // Escapes are read from left to right: the doubled backslash is used up as a pair and
        // gives one, so the "n" after it is a plain letter and not a line break. The backslash
        // before "t" stays.
        EXPECT_EQ(p.Ops[1].Data, qstest::Utf16Data(u"1\r\n2\\n\\t", true)) << header;
    }
}

TEST(RegFileParser, HexDataGoesOnPastBlankAndCommentLines) {
    TRegFileParse p = ParseRegFile("REGEDIT4\r\n[HKCU\\K]\r\n"
                                   "\"a\"=hex:01,\\\r\n"
                                   "\r\n"
                                   "  ; a note\r\n"
                                   "  02,\\\r\n"
                                   "   \r\n"
                                   "  03\r\n"
                                   "\"b\"=\"after\"\r\n");
    EXPECT_TRUE(p.Problems.empty()) << p.Problems[0].Line << ": " << p.Problems[0].Reason;
    ASSERT_EQ(p.Ops.size(), 3u);
    EXPECT_EQ(p.Ops[1].Data, Bytes({1, 2, 3}));
    EXPECT_EQ(p.Ops[2].ValueName, "b");
    EXPECT_EQ(p.Ops[2].Line, 9);
}

// Data that ends in "\" with no more hex after the blank lines: the line that
// follows is read as what it is, not taken into the data (a key line taken in
// would put the values below it into the key above).
TEST(RegFileParser, HexDataStopsAtALineThatHoldsNoHex) {
    TRegFileParse p = ParseRegFile("REGEDIT4\r\n[HKCU\\K]\r\n"
                                   "\"a\"=hex:01,\\\r\n"
                                   "\r\n"
                                   "[HKCU\\Other]\r\n"
                                   "\"b\"=\"in other\"\r\n"
                                   "\"c\"=hex(2):41,\\\r\n"
                                   "; a note\r\n"
                                   "\"d\"=\"after\"\r\n");
    // Pairing each operation with its key path shows whether "b" and "d" landed in Other or were
    // left in K.
    std::vector<std::pair<std::string, std::string>> ops;
    for (const TRegFileOp& op : p.Ops)
        ops.emplace_back(op.KeyPath, op.ValueName);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"K", ""}, {"Other", ""}, {"Other", "b"}, {"Other", "d"}};
    EXPECT_EQ(ops, expected);
    ASSERT_EQ(p.Problems.size(), 2u);
    // Both unfinished values are reported at the line where they start, 3 and 7, not where the
    // data breaks off. Neither "a" nor "c" yields an operation with the bytes read so far.
    EXPECT_EQ(p.Problems[0].Line, 3);
    EXPECT_EQ(p.Problems[1].Line, 7);
}
