/*
 * Checks text helpers for registry paths, markup and query escaping, mail dates, digests, ROT13
 * and text widths. Most tests run a table of inputs and expected results through one function, and
 * print the input when a case fails. Texts are single-byte Windows-1252, so escapes such as \xE9
 * stand for one character. The date test changes the time zone of the whole process through a
 * guard object that puts it back.
 */
#include "StringToolsEncoding.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <string>

TEST(StringToolsEncodingTest, RootKeyNames) {
    struct Case {
        win::HKEY Root;
        const char* Name;
    } cases[] = {
        {win::HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT"},
        {win::HKEY_CURRENT_USER, "HKEY_CURRENT_USER"},
        {win::HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE"},
        {win::HKEY_USERS, "HKEY_USERS"},
        {win::HKEY_CURRENT_CONFIG, "HKEY_CURRENT_CONFIG"},
        {win::HKEY_DYN_DATA, "HKEY_DYN_DATA"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RootKeyToName(c.Root), c.Name);
        EXPECT_EQ(RootKeyFromName(c.Name), c.Root);
        EXPECT_TRUE(IsRootKeyName(c.Name));
    }
    EXPECT_EQ(RootKeyFromName("hkey_users"), win::HKEY_USERS);
    EXPECT_TRUE(IsRootKeyName("Hkey_Current_User"));
    // Short forms and unknown texts are no root names and read as HKLM.
    for (const char* other : {"HKLM", "HKCU", "", "HKEY_LOCAL_MACHINE\\"}) {
        // The fallback makes an unknown name look like a real HKEY_LOCAL_MACHINE, so only
        // IsRootKeyName can tell the two apart.
        EXPECT_EQ(RootKeyFromName(other), win::HKEY_LOCAL_MACHINE) << other;
        EXPECT_FALSE(IsRootKeyName(other)) << other;
    }
    EXPECT_EQ(RootKeyToName(win::HKEY_PERFORMANCE_DATA), "");
}

TEST(StringToolsEncodingTest, AbbreviateRegPath) {
    // The root is shortened in both modes; KeepWords protects only the words after it. A word must
    // fill a whole component to be shortened, so "Software Foo" stays. The result ends in one
    // backslash whether or not the input had one, doubled backslashes become one, and an empty
    // path stays empty.
    struct Case {
        const char* Path;
        bool KeepWords;
        const char* Expected;
    } cases[] = {
        {"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", false,
         "HKLM\\Soft\\MSoft\\Win\\CurVer\\Run\\"},
        {"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", true,
         "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\\"},
        {"hkey_users\\.DEFAULT\\Environment\\", false, "HKUS\\.Def\\Env\\"},
        {"HKEY_CURRENT_USER\\\\System\\Software Foo", false, "HKCU\\Sys\\Software Foo\\"},
        // Only the first component is a root; words there stay.
        {"Software\\HKEY_USERS", false, "Software\\HKEY_USERS\\"},
        {"", false, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AbbreviateRegPath(c.Path, c.KeepWords), c.Expected) << c.Path;
}

TEST(StringToolsEncodingTest, RegPathGroupName) {
    // The result is what remains after a known prefix. If nothing remains after Uninstall, the
    // value name stands in, but a bare root gives an empty name even with a value name. Under
    // HKEY_USERS the user's own component is skipped as well. Some results keep a leading
    // backslash, as "\.txt" does, and callers must expect that.
    struct Case {
        const char* Path;
        const char* ValueName;
        const char* Expected;
    } cases[] = {
        {"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Foo", "",
         "Foo"},
        {"HKEY_USERS\\S-1-5-21\\Software\\Bar\\Baz", "", "Bar\\Baz"},
        {"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\", "X", "X"},
        {"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\a.exe",
         "Path", "a.exe"},
        // "Applications" counts anywhere in the path.
        {"HKEY_CLASSES_ROOT\\Applications\\notepad.exe\\shell", "", "notepad.exe\\shell"},
        // FileExts is tried before the shorter Explorer prefix.
        {"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\."
         "txt",
         "", "\\.txt"},
        {"HKEY_CURRENT_USER\\software\\microsoft\\windows\\currentversion\\explorer\\RunMRU", "",
         "RunMRU"},
        // "Software" counts only right after the root.
        {"HKEY_CURRENT_USER\\Foo\\Software\\Bar", "", "\\Foo\\Software\\Bar"},
        {"HKEY_LOCAL_MACHINE", "X", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RegPathGroupName(c.Path, c.ValueName), c.Expected) << c.Path;
}

TEST(StringToolsEncodingTest, HtmlAndXmlEscaping) {
    // Spaces become non-breaking ones, so the result keeps its spacing but has no plain space left
    // to wrap at.
    EXPECT_EQ(HtmlEscape("a<b & c"), "a&lt;b&nbsp;&amp;&nbsp;c");
    EXPECT_EQ(HtmlEscape("'\"`\xB4>"), "&#39;&quot;&acute;&acute;&gt;");
    EXPECT_EQ(HtmlEscape("\x80\xA9\xAE\x91\x92\x93\x94\x88\xA2\xA3\xA5\xA7"),
              "&euro;&copy;&reg;&lsquo;&rsquo;&ldquo;&rdquo;&circ;&cent;&pound;&yen;&sect;");
    // Accented letters have no entity here and pass through as single bytes.
    EXPECT_EQ(HtmlEscape("\xE9t\xE9"), "\xE9t\xE9");
    // Long texts are escaped to the end.
    const std::string longText(100000, '<');
    const std::string escaped = HtmlEscape(longText + "x");
    // Each of the 100000 signs grows to the four characters of "&lt;", and the "x" adds one.
    EXPECT_EQ(escaped.size(), 400001u);
    EXPECT_EQ(escaped.substr(escaped.size() - 5), "&lt;x");

    // The flag picks between replacing the special characters and leaving them out. The backquote
    // and the acute accent (\xB4) count as apostrophes here, unlike in HtmlEscape.
    struct Case {
        const char* Text;
        const char* Escaped;
        const char* Dropped;
    } cases[] = {
        {"it's", "it&apos;s", "its"},
        {"a<b>&\"c\"", "a&lt;b&gt;&amp;&quot;c&quot;", "abc"},
        {"`x\xB4", "&apos;x&apos;", "x"},
        {"plain text", "plain text", "plain text"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(XmlEscape(c.Text, false), c.Escaped) << c.Text;
        EXPECT_EQ(XmlEscape(c.Text, true), c.Dropped) << c.Text;
    }
}

TEST(StringToolsEncodingTest, BrToLineBreaks) {
    EXPECT_EQ(BrToLineBreaks("a<br>b<BR>c<Br>"), "a\r\nb\r\nc\r\n");
    // Only the exact tag "<br>" is replaced, in any case; the form with a slash stays.
    EXPECT_EQ(BrToLineBreaks("<br/> <b>"), "<br/> <b>");
}

TEST(StringToolsEncodingTest, EncodeQueryTextLeavesOnlyUnreservedBytes) {
    // Letters, digits and - . _ ~ stay, and every other byte becomes % with two hex digits. A
    // space is %20 rather than +, and \xE9 is encoded as the one byte it is, %E9, not as UTF-8.
    struct Case {
        const char* Text;
        const char* Expected;
    } cases[] = {
        {"a+b c", "a%2Bb%20c"},
        // Characters that would change the address it is put into.
        {"R&D #1 100%=x?", "R%26D%20%231%20100%25%3Dx%3F"},
        {"a/b\\c:d@e", "a%2Fb%5Cc%3Ad%40e"},
        {"Az09-._~", "Az09-._~"},
        {"Caf\xE9\x01", "Caf%E9%01"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EncodeQueryText(c.Text), c.Expected) << c.Text;
}

namespace {

// Sets TZ for one test and puts the old value back.
class TimeZone {
  public:
    explicit TimeZone(const char* tz) {
        // The value is copied because the pointer from getenv may no longer be valid after setenv.
        if (const char* old = std::getenv("TZ")) old_ = old;
        setenv("TZ", tz, 1);
        // Makes the C library read TZ again, so that local time follows the new zone at once.
        tzset();
    }
    ~TimeZone() {
        // An unset TZ and an empty one are different states, so a variable that was not there is
        // removed again.
        if (old_)
            setenv("TZ", old_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

  private:
    std::optional<std::string> old_;
};

} // namespace

TEST(StringToolsEncodingTest, MailDateCarriesTheLocalOffset) {
    // The sign in a TZ text is the reverse of the one in the mail date: EST5 lies five hours
    // behind UTC and gives -0500, IST-5:30 gives +0530. The weekday and date follow the local
    // time, so moment 0 is still 31 December in EST5. The day has no leading zero.
    struct Case {
        const char* Zone;
        std::time_t Moment;
        const char* Expected;
    } cases[] = {
        {"UTC0", 0, "Thu, 1 Jan 1970 00:00:00 +0000"},
        {"EST5", 0, "Wed, 31 Dec 1969 19:00:00 -0500"},
        {"IST-5:30", 0, "Thu, 1 Jan 1970 05:30:00 +0530"},
        {"UTC0", 1798140845, "Thu, 24 Dec 2026 19:34:05 +0000"},
        // Summer time: the offset of that moment, not of today.
        {"CET-1CEST,M3.5.0,M10.5.0/3", 1782900000, "Wed, 1 Jul 2026 12:00:00 +0200"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", 1798140845, "Thu, 24 Dec 2026 20:34:05 +0100"},
    };
    for (const Case& c : cases) {
        TimeZone tz(c.Zone);
        EXPECT_EQ(MailDate(c.Moment), c.Expected) << c.Zone;
    }
    TimeZone tz("EST5");
    // The clock may pass into the next second between the calls, so the text may match the moment
    // before or the one after.
    const std::time_t before = std::time(nullptr);
    const std::string now = MailDateNow();
    const std::time_t after = std::time(nullptr);
    EXPECT_TRUE(now == MailDate(before) || now == MailDate(after)) << now;
    // With fewer than six characters the subtraction below would wrap and substr would throw.
    ASSERT_GE(now.size(), 6u);
    EXPECT_EQ(now.substr(now.size() - 6), " -0500");
}

TEST(StringToolsEncodingTest, Sha1Digests) {
    const char* kEmpty = "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709";
    const char* kAbc = "A9993E364706816ABA3E25717850C26C9CD0D89D";
    EXPECT_EQ(Sha1OfText(""), kEmpty);
    EXPECT_EQ(Sha1OfText("abc"), kAbc);
    // Bytes after a zero byte count.
    EXPECT_NE(Sha1OfText(std::string("a\0b", 3)), Sha1OfText("a"));

    qstest::TempDir dir;
    qstest::WriteFileBytes(dir / "abc.bin", "abc");
    EXPECT_EQ(Sha1OfFile(dir / "abc.bin"), kAbc);
    qstest::WriteFileBytes(dir / "empty.bin", "");
    EXPECT_EQ(Sha1OfFile(dir / "empty.bin"), kEmpty);
    // An unreadable file gives an empty string, which differs from the digest of an empty file.
    EXPECT_EQ(Sha1OfFile(dir / "missing.bin"), "");

    // key + text + key + the key's length in decimal
    EXPECT_EQ(KeyedTextDigest("abc", "secret"), "584B7BC361F2A1DAE9415E3401A953850C58A5C7");
}

TEST(StringToolsEncodingTest, Rot13) {
    EXPECT_EQ(Rot13("Hello, World! xyz ABC"), "Uryyb, Jbeyq! klm NOP");
    // Besides high bytes and digits, this holds the neighbours of the letter ranges: @ and [
    // around A to Z, ` and { around a to z. A range check off by one would change them.
    const std::string bytes = "\xE9\x80 09[`{@";
    EXPECT_EQ(Rot13(bytes), bytes);
    // Two turns of 13 make 26, a full alphabet, so the same call also decodes.
    EXPECT_EQ(Rot13(Rot13("Quillstone Pro 3.0")), "Quillstone Pro 3.0");
}

TEST(StringToolsEncodingTest, TextFingerprintIsStable) {
    // Case is folded before the calculation, so "abc" and "ABC" share a fingerprint. The length is
    // always 32 hex digits here: the empty text keeps its leading zeros.
    struct Case {
        const char* Text;
        const char* Fingerprint;
    } cases[] = {
        {"abc", "924924EC6DB6DAEC684E5EC14A84491F"},
        {"ABC", "924924EC6DB6DAEC684E5EC14A84491F"},
        {"", "000001A2000002130000037B00000268"},
        // Accumulators that end negative are written as their absolute value.
        {"zz", "AAAAAAC8555555F861861905514504A5"},
        // Accented capitals fold by the fixed Windows-1252 rule.
        {"\xE9t\xE9", "5D75D7A43CF3CE243ABDA0C22E69B64B"},
        {"\xC9T\xC9", "5D75D7A43CF3CE243ABDA0C22E69B64B"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextFingerprint(c.Text), c.Fingerprint) << c.Text;
}

TEST(StringToolsEncodingTest, EstimateTextWidth) {
    // Text of blanks alone and control characters measure 0.
    struct Case {
        const char* Text;
        int Width;
    } cases[] = {
        {" Wi ", 13}, {"", 0},          {"   ", 0},       {"tx", 6},    {"M@W", 31},
        {"ab|", 14},  {"\xC4\xE4", 13}, {"\xD6\xB4", 11}, {"s\"/", 15}, {"\t\x01", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EstimateTextWidth(c.Text), c.Width) << c.Text;
}

TEST(StringToolsEncodingTest, TextWidthOfFallsBackToTheEstimate) {
    // The added 100 gives a width the estimate would not, so 103 for "abc" shows that the canvas
    // was really asked.
    struct FixedCanvas : TTextCanvas {
        int TextWidth(std::string_view text) override {
            return 100 + static_cast<int>(text.size());
        }
    } fixed;
    struct BrokenCanvas : TTextCanvas {
        int TextWidth(std::string_view) override { throw std::runtime_error("no font"); }
    } broken;
    EXPECT_EQ(TextWidthOf(&fixed, "abc"), 103);
    // The exception is caught inside TextWidthOf, and 13 is the estimate for the same text in the
    // table above. No canvas at all gives 0 instead of the estimate.
    EXPECT_EQ(TextWidthOf(&broken, " Wi "), 13);
    EXPECT_EQ(TextWidthOf(nullptr, "abc"), 0);
}
