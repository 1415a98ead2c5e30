/*
 * Command lines are split into arguments, arguments are quoted so that the split gives them back,
 * and the program at the start of a line is told from its parameters. Whether a file exists is
 * asked through a function passed in, so the search runs against a fixed set of names and not the
 * disk.
 */
#include "CommandLine.h"

#include <gtest/gtest.h>

#include <set>

using namespace win;

using Args = std::vector<std::string>;

// In the row with three backslashes before a quote, n is 1: one backslash and a plain quote come
// out. An empty line has no arguments, but a pair of quotes is one empty argument, and an unclosed
// quote runs to the end of the line.
TEST(CommandLine, SplitsArgumentsAsTheRunTimeDoes) {
    struct Case {
        const char* line;
        Args args;
    } cases[] = {
        {"", {}},
        {"  a  b\tc ", {"a", "b", "c"}},
        {"\"a b\" c", {"a b", "c"}},
        {"-s \"C:\\Backups\\0001F4\\Entries.reg\"", {"-s", "C:\\Backups\\0001F4\\Entries.reg"}},
        {"a\"b c\"d", {"ab cd"}},
        {"C:\\dir\\ x", {"C:\\dir\\", "x"}},       // lone backslashes stay
        {"\"C:\\dir\\\\\" x", {"C:\\dir\\", "x"}}, // 2n before a quote give n
        {"a\\\"b", {"a\"b"}},                      // 2n+1 give n and a quote
        {"a\\\\\\\"b", {"a\\\"b"}},
        {"\"a\"\"b\"", {"a\"b"}}, // "" inside quotes
        {"\"\"", {""}},
        {"\"open", {"open"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitCommandLineArgs(c.line), c.args) << c.line;
}

TEST(CommandLine, QuotedArgumentsComeBackUnchanged) {
    for (std::string arg :
         {"", "plain", "a b", "C:\\Program Files\\", "say \"hi\"", "\\\\srv\\x\\"}) {
        // A closing backslash is the hard case: left single before the added quote, it would
        // escape that quote and pull "next" into the same argument. The extra word makes this
        // visible as a wrong count.
        Args back = SplitCommandLineArgs(QuoteCommandLineArg(arg) + " next");
        ASSERT_EQ(back.size(), 2u) << arg;
        EXPECT_EQ(back[0], arg);
    }
}

// An unquoted path is tried up to one space after another, with ".exe" added where needed:
// "C:\Tools\My" is not there, "C:\Tools\My Tool" is found as "My Tool.exe". When nothing is found,
// the program ends at the first space, as in "C:\Missing".
TEST(CommandLine, FindsTheProgramAsWindowsDoes) {
    std::set<std::string> files = {"C:\\Program Files\\App\\app.exe", "C:\\Program.exe",
                                   "C:\\Tools\\My Tool.exe", "C:\\Windows\\unins000.exe"};
    TFileExists exists = [&](const std::string& p) { return files.count(p) > 0; };
    struct Case {
        const char* line;
        const char* program;
        const char* parameters;
        bool found;
    } cases[] = {
        {"\"C:\\Program Files\\App\\app.exe\" /S", "C:\\Program Files\\App\\app.exe", "/S", true},
        {"C:\\Windows\\unins000.exe /x", "C:\\Windows\\unins000.exe", "/x", true},
        // "C:\Program" exists as "C:\Program.exe" and wins, as on Windows
        {"C:\\Program Files\\App\\app.exe /S", "C:\\Program.exe", "Files\\App\\app.exe /S", true},
        {"C:\\Tools\\My Tool /q", "C:\\Tools\\My Tool.exe", "/q", true},
        {"C:\\Tools\\My Tool.exe", "C:\\Tools\\My Tool.exe", "", true},
        {"\"C:\\Tools\\My Tool\"", "C:\\Tools\\My Tool.exe", "", true},
        {"C:\\Missing Dir\\x.exe -a", "C:\\Missing", "Dir\\x.exe -a", false},
        {"\"C:\\Missing Dir\\x.exe\" -a", "C:\\Missing Dir\\x.exe", "-a", false},
        {"  RegEdit.exe  -s \"a b.reg\"", "RegEdit.exe", "-s \"a b.reg\"", false},
        {"\"C:\\open quote", "C:\\open quote", "", false},
    };
    for (const Case& c : cases) {
        TCommandLine cl = ParseCommandLine(c.line, exists);
        EXPECT_EQ(cl.Program, c.program) << c.line;
        EXPECT_EQ(cl.Parameters, c.parameters) << c.line;
        EXPECT_EQ(cl.Found, c.found) << c.line;
    }
    // Args holds the parameters already split and without their quotes, while Parameters keeps
    // them as written.
    TCommandLine cl = ParseCommandLine("RegEdit.exe -s \"a b.reg\"");
    EXPECT_EQ(cl.Args, (Args{"-s", "a b.reg"}));
}
