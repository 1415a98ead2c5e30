/*
 * Checks TBigIniFile purely in memory: SetText parses a text, the read methods look names up
 * without regard to case, WriteString changes entries, and Text returns the whole in one fixed
 * form, with CRLF lines and an empty line after each section. Modified reports writes that changed
 * something, while HadStrayLines reports input that a rewrite would not reproduce. Tests of stored
 * values pass the Text of one object to SetText of a second one, so that nothing can be answered
 * from the first object's memory.
 */
#include "BigIni.h"

#include <gtest/gtest.h>

TEST(BigIni, ReadsSectionsAndKeysCaseInsensitivelyAndRewritesInFileForm) {
    TBigIniFile ini;
    // Mixes what the parser must bear: a line before any section, a line with only byte 1A, a line
    // ended by LF alone, a section without keys, and a section name repeated in other case.
    ini.SetText("stray line before any section\r\n"
                "[Main]\r\n"
                "Key=a=b\r\n"
                "\r\n"
                "\x1A\r\n"
                "Path=C:\\x\\\n"
                "[Empty]\r\n"
                "[main]\r\n"
                "Other= spaced \r\n");
    EXPECT_TRUE(ini.HadStrayLines());
    EXPECT_EQ(ini.ReadString("MAIN", "key", "-"), "a=b"); // everything after the first "="
    EXPECT_EQ(ini.ReadString("Main", "Path", "-"), "C:\\x\\");
    EXPECT_EQ(ini.ReadString("Main", "Other", "-"), " spaced ");
    EXPECT_EQ(ini.ReadString("Main", "Missing", "-"), "-");
    // Parsing alone does not count as a change, even though lines were dropped.
    EXPECT_FALSE(ini.Modified());
    // Sections without lines are not written; same-named sections are one.
    EXPECT_EQ(ini.Text(), "[Main]\r\nKey=a=b\r\nPath=C:\\x\\\r\nOther= spaced \r\n\r\n");
}

TEST(BigIni, WritesMarkModifiedOnlyWhenTheTextChanges) {
    TBigIniFile ini;
    ini.SetText("[S]\r\nA=1\r\n");
    // Names in other case find the existing entry, and since its value is the same nothing is
    // marked.
    ini.WriteString("s", "a", "1");
    EXPECT_FALSE(ini.Modified());
    ini.WriteString("S", "A", "2");
    // An empty value for a missing key is still a change: it adds the section and the line "B=".
    ini.WriteString("T", "B", "");
    EXPECT_TRUE(ini.Modified());
    EXPECT_EQ(ini.Text(), "[S]\r\nA=2\r\n\r\n[T]\r\nB=\r\n\r\n");
}

TEST(BigIni, ValuesWithLineBreaksStayOnTheirLineAndReadBack) {
    // Besides each kind of line break, the list has a literal "%0A" next to a real LF and a value
    // that begins with byte 01. Both must come back as text and not be taken for an encoded break.
    const std::string values[] = {
        "two\r\nlines", "lf\nonly", "cr\r", "100%\nsure %0A", "\x01starts with the mark", "\r\n"};
    TBigIniFile ini;
    for (std::size_t i = 0; i < std::size(values); ++i)
        ini.WriteString("S", "K" + std::to_string(i), values[i]);
    // A value without a line break is written unchanged, percent signs included.
    ini.WriteString("S", "Plain", "100% %0A as is");
    const std::string text = ini.Text();

    TBigIniFile reread;
    reread.SetText(text);
    for (std::size_t i = 0; i < std::size(values); ++i)
        EXPECT_EQ(reread.ReadString("S", "K" + std::to_string(i), "-"), values[i]) << i;
    // A section line, one line per key, the empty end line: no value split its line.
    std::size_t lines = 0;
    for (std::size_t at = text.find("\r\n"); at != std::string::npos;
         at = text.find("\r\n", at + 2))
        ++lines;
    // With six values this is 1 + 6 + 1 + 1 = 9 line ends; the third term is the key "Plain".
    EXPECT_EQ(lines, 1 + std::size(values) + 1 + 1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // If CR were the last character, text[i + 1] would be the string's terminating zero, so
        // the check would fail without reading past the end.
        if (text[i] == '\r') {
            EXPECT_EQ(text[i + 1], '\n') << i;
        }
        if (text[i] == '\n') {
            EXPECT_EQ(text[i - 1], '\r') << i;
        }
    }
    EXPECT_NE(text.find("\r\nPlain=100% %0A as is\r\n"), std::string::npos);
}

// The whole text must be a number: "12a" and a bare "0x" give the default 99, not a partial
// result. Blanks around it are accepted. Hexadecimal may fill all 32 bits, so 0xFFFFFFFF is -1,
// but a decimal beyond the int range gives the default.
TEST(BigIni, IntegersAcceptDecimalAndHexadecimal) {
    struct Case {
        const char* Text;
        int Expected;
    } cases[] = {{"12", 12},  {"-7", -7},         {" 42 ", 42},        {"0x1F", 31},
                 {"$10", 16}, {"0xFFFFFFFF", -1}, {"x", 99},           {"", 99},
                 {"12a", 99}, {"0x", 99},         {"99999999999", 99}, {"2147483647", 2147483647}};
    for (const Case& c : cases) {
        TBigIniFile ini;
        ini.WriteString("S", "N", c.Text);
        EXPECT_EQ(ini.ReadInteger("S", "N", 99), c.Expected) << c.Text;
    }
}

TEST(BigIni, BinaryGarbageParsesWithoutHarm) {
    std::string garbage;
    // 7919 is odd, so every run of 256 steps yields each byte value once; 4096 steps make 16 such
    // runs, with zeros, line breaks, "=" and brackets among them.
    for (int i = 0; i < 4096; ++i)
        garbage += static_cast<char>((i * 7919) % 256);
    garbage += std::string(100000, '[');
    TBigIniFile ini;
    ini.SetText(garbage);
    ini.WriteString("S", "K", "v");
    TBigIniFile reread;
    reread.SetText(ini.Text());
    EXPECT_EQ(reread.ReadString("S", "K", "-"), "v");
}

TEST(BigIni, FilesWithAByteOrderMarkReadAsTheirTextInTheAnsiCodePage) {
    // Writes each character as one 16-bit unit with a zero high byte. This works for "@" too,
    // because ä is E4 in Unicode as well as in the code page.
    auto utf16 = [](std::string_view ascii, bool bigEndian) {
        std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        for (char c : ascii) {
            const char unit[2] = {c == '@' ? '\xE4' : c, '\0'};
            bytes += bigEndian ? std::string{unit[1], unit[0]} : std::string{unit[0], unit[1]};
        }
        return bytes;
    };
    const std::string plain = "[Main]\r\nKey=@\r\nLast=1"; // "@" stands for "ä"
    const std::string files[] = {"\xEF\xBB\xBF[Main]\r\nKey=\xC3\xA4\r\nLast=1",
                                 utf16(plain, false), utf16(plain, true)};
    for (const std::string& file : files) {
        TBigIniFile ini;
        ini.SetText(file);
        EXPECT_EQ(ini.ReadString("Main", "Key", "-"), "\xE4");
        EXPECT_EQ(ini.ReadString("Main", "Last", "-"), "1");
        EXPECT_EQ(ini.Text(), "[Main]\r\nKey=\xE4\r\nLast=1\r\n\r\n");
        EXPECT_TRUE(ini.HadStrayLines()) << "a rewrite changes the file's form";
    }
}
