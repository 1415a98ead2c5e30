/*
 * Checks how registry values, key headers and file headers become the text of a reg file. Each
 * value is written to lines, compared with the exact expected text and then parsed again, so
 * writer and parser are held to the same format. Other tests cover names that are refused, header
 * texts forced onto one line, and the merging of blocks into a file whose uncommitted part can be
 * taken back.
 */
#include "BackupEntriesFile.h"

#include "RegFileParser.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace win;

namespace {

// Each byte equals its index, so the expected hex shows where a line was cut; from 256 bytes on
// the values would start again at 0.
std::vector<BYTE> Bytes(std::size_t n) {
    std::vector<BYTE> data(n);
    std::iota(data.begin(), data.end(), static_cast<BYTE>(0));
    return data;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines)
        out += line + "\r\n";
    return out;
}

} // namespace

// In these cases quoted text is chosen for REG_SZ data that ends in a terminator, has no line
// break and fits the code page; other string data goes out as hex bytes. A hex value follows a
// blank line, quoted strings and dwords do not.
TEST(BackupEntriesFile, EveryValueKindIsWrittenSoThatAnImportGivesBackItsKindAndBytes) {
    struct Case {
        const char* what;
        const char* name;
        // REG_DWORD takes the dword form with four bytes, low byte first: 0F 00 00 80 gives
        // 8000000F. The two bytes 01 02 fall back to hex(04).
        DWORD type;
        std::vector<BYTE> data;
        // A plain hex value has 26 bytes on its first line and 25 on the next, so 52 bytes make
        // lines of 26, 25 and 1. The typed cases break after 11 and then 10: the 30 bytes of the
        // expandable string make 11, 10 and 9. Data that ends exactly on a full line, as 26 plain
        // or 21 typed bytes do, gets no trailing comma and backslash.
        const char* lines;
    } cases[] = {
        {"default string", "", REG_SZ, qstest::Utf16Data(u"plain"), "@=\"plain\"\r\n"},
        {"escapes", "a\\\"b", REG_SZ, qstest::Utf16Data(u"say \"hi\" \\ ok"),
         "\"a\\\\\\\"b\"=\"say \\\"hi\\\" \\\\ ok\"\r\n"},
        {"code page text", "W", REG_SZ, qstest::Utf16Data(u"\u20ac caf\u00e9"),
         "\"W\"=\"\x80 caf\xe9\"\r\n"},
        {"line break", "L", REG_SZ, qstest::Utf16Data(u"a\r\nb"),
         "\r\n\"L\"=hex(1):61,00,0D,00,0A,00,62,00,00,00\r\n"},
        {"outside the code page", "C", REG_SZ, qstest::Utf16Data(u"\u0416"),
         "\r\n\"C\"=hex(1):16,04,00,00\r\n"},
        {"no terminator", "T", REG_SZ, qstest::Utf16Data(u"ab", false),
         "\r\n\"T\"=hex(1):61,00,62,00\r\n"},
        {"empty string data", "E", REG_SZ, {}, "\r\n\"E\"=hex(1):\r\n"},
        {"expandable", "X", REG_EXPAND_SZ, qstest::Utf16Data(u"%SystemRoot%\\x"),
         "\r\n\"X\"=hex(2):25,00,53,00,79,00,73,00,74,00,65,\\\r\n"
         "  00,6D,00,52,00,6F,00,6F,00,74,\\\r\n"
         "  00,25,00,5C,00,78,00,00,00\r\n"},
        {"multi-string", "M", REG_MULTI_SZ, qstest::Utf16Data(std::u16string(u"a\0\u0416\0", 4)),
         "\r\n\"M\"=hex(7):61,00,00,00,16,04,00,00,00,00\r\n"},
        {"dword", "D", REG_DWORD, {0x0F, 0, 0, 0x80}, "\"D\"=dword:8000000F\r\n"},
        {"short dword", "S", REG_DWORD, {1, 2}, "\r\n\"S\"=hex(04):01,02\r\n"},
        {"binary of 26 bytes", "B", REG_BINARY, Bytes(26),
         "\r\n\"B\"=hex:00,01,02,03,04,05,06,07,08,09,0A,0B,0C,0D,0E,0F,10,11,12,13,14,15,16,"
         "17,18,19\r\n"},
        {"binary of 27 bytes", "B", REG_BINARY, Bytes(27),
         "\r\n\"B\"=hex:00,01,02,03,04,05,06,07,08,09,0A,0B,0C,0D,0E,0F,10,11,12,13,14,15,16,"
         "17,18,19,\\\r\n  1A\r\n"},
        {"binary of 52 bytes", "B", REG_BINARY, Bytes(52),
         "\r\n\"B\"=hex:00,01,02,03,04,05,06,07,08,09,0A,0B,0C,0D,0E,0F,10,11,12,13,14,15,16,"
         "17,18,19,\\\r\n  1A,1B,1C,1D,1E,1F,20,21,22,23,24,25,26,27,28,29,2A,2B,2C,2D,2E,2F,"
         "30,31,32,\\\r\n  33\r\n"},
        {"empty binary", "B", REG_BINARY, {}, "\r\n\"B\"=hex:\r\n"},
        {"typed hex ending on a line's last byte", "Q", 11, Bytes(21),
         "\r\n\"Q\"=hex(0B):00,01,02,03,04,05,06,07,08,09,0A,\\\r\n"
         "  0B,0C,0D,0E,0F,10,11,12,13,14\r\n"},
        {"no kind", "N", REG_NONE, {}, "\r\n\"N\"=hex(00):\r\n"},
        {"resource list", "R", 8, {1}, "\r\n\"R\"=hex(08):01\r\n"},
        {"kind above 255", "K", 0x1234, {7}, "\r\n\"K\"=hex(1234):07\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> lines;
        ASSERT_TRUE(AppendValueLines(lines, c.name, c.type, c.data));
        EXPECT_EQ(Joined(lines), c.lines);
        // The value is put under a signature line and a key, so Ops[0] is the key and Ops[1] the
        // value.
        const TRegFileParse parse =
            ParseRegFile("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\K]\r\n" +
                         Joined(lines));
        EXPECT_TRUE(parse.Problems.empty());
        ASSERT_EQ(parse.Ops.size(), 2u);
        EXPECT_EQ(parse.Ops[1].ValueName, c.name);
        EXPECT_EQ(parse.Ops[1].Type, c.type);
        EXPECT_EQ(parse.Ops[1].Data, c.data);
    }
}

TEST(BackupEntriesFile, NamesThatCannotStandOnOneLineAreRefused) {
    std::vector<std::string> lines;
    EXPECT_FALSE(AppendValueLines(lines, "two\r\nlines", REG_SZ, qstest::Utf16Data(u"x")));
    std::string header;
    EXPECT_FALSE(MakeKeyHeaderLine("HKEY_CURRENT_USER\\a\nb", header));
    // A "]" inside the name is allowed and written as it is; only line breaks make a name unfit.
    EXPECT_TRUE(MakeKeyHeaderLine("HKEY_CURRENT_USER\\a]b", header));
    EXPECT_EQ(header, "[HKEY_CURRENT_USER\\a]b]");
}

TEST(BackupEntriesFile, HeaderKeepsEveryTextOnItsLine) {
    // The version has outer blanks, which are cut, and the description a CR and an LF, which
    // become one blank each: hence the two blanks in "two  lines". A kept break would put the rest
    // on a line outside the comment.
    TEntriesHeader header{false,        "Quillstone Pro",
                          " 3.0 ",      "two\r\nlines [HKEY_CURRENT_USER\\X]",
                          "19.12.2026", "05:40:01"};
    EXPECT_EQ(EntriesFileHeader(header), "Windows Registry Editor Version 5.00\r\n\r\n"
                                         "; File created by TBackupTool\r\n"
                                         "; Component version: 1.4.1\r\n"
                                         "; Component used by: Quillstone Pro\r\n"
                                         "; Program version: 3.0\r\n"
                                         "; File Description: two  lines [HKEY_CURRENT_USER\\X]\r\n"
                                         "; Date: 19.12.2026\r\n"
                                         "; Time: 05:40:01\r\n\r\n");
    // A key in brackets inside a comment line does not count as a key header.
    EXPECT_FALSE(HasKeyHeaderLine(EntriesFileHeader(header)));
    header.Regedit4Format = true;
    EXPECT_EQ(EntriesFileHeader(header), "REGEDIT4\r\n\r\n");
    EXPECT_TRUE(HasKeyHeaderLine("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\X]\r\n"));
}

TEST(BackupEntriesFile, MergingPutsLinesUnderTheBlockOfTheirKeyOrAppendsABlock) {
    TEntriesFile file;
    file.Reset("HEAD\r\n");
    file.Merge({"[HKEY_CURRENT_USER\\A\\]", "\"1\"=\"one\""});
    file.Merge({"[HKEY_CURRENT_USER\\B]", "\"x\"=\"b\""});
    // Sets the state to which the Rollback below returns.
    file.Commit();
    // Same key in other letters and without the "\"; "A]X" is another key.
    file.Merge({"[hkey_current_user\\a]", "\"2\"=\"two\""});
    file.Merge({"[HKEY_CURRENT_USER\\A]X]", "\"3\"=\"three\""});
    // New lines go directly under the existing header, so "2" stands before "1", and the header
    // keeps its first spelling.
    const std::string merged = "HEAD\r\n"
                               "\r\n[HKEY_CURRENT_USER\\A\\]\r\n\"2\"=\"two\"\r\n\"1\"=\"one\"\r\n"
                               "\r\n[HKEY_CURRENT_USER\\B]\r\n\"x\"=\"b\"\r\n"
                               "\r\n[HKEY_CURRENT_USER\\A]X]\r\n\"3\"=\"three\"\r\n";
    EXPECT_EQ(file.Text(), merged);
    // A failed operation takes back what it merged, and only that.
    file.Rollback();
    EXPECT_EQ(file.Text(), "HEAD\r\n"
                           "\r\n[HKEY_CURRENT_USER\\A\\]\r\n\"1\"=\"one\"\r\n"
                           "\r\n[HKEY_CURRENT_USER\\B]\r\n\"x\"=\"b\"\r\n");
}
