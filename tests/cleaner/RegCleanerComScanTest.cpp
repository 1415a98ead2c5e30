/*
 * Feeds hand-written registry text and a list of existing files to a simulated system, runs the
 * COM part of the registry cleaner over it and compares the findings. The helpers at the top build
 * that text, with sound registrations as a background against which single broken ones stand out.
 * The tests cover which broken links are reported, how a nearly empty system is left alone, and
 * what happens when there are too many findings. The system object has to be set up before each
 * scan, because the scan receives no reference to it.
 */
#include "RegCleanerComScan.h"

#include "CategoryScanSupport.h"
#include "FastRegistry.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Findings = std::vector<std::string>;

// The registry text doubles its backslashes, so a key passed in must already have them doubled;
// findings come back with single ones. The trailing newline leaves a blank line after each block,
// even one without values.
std::string Block(const std::string& key, const std::string& values = "") {
    return "[Software\\\\Classes\\\\" + key + "] 0\n" + values + "\n";
}

// Writes the unnamed value of a key. The text is not escaped here, so paths must arrive with
// doubled backslashes.
std::string Default(const std::string& text) {
    return "@=\"" + text + "\"\n";
}

// Adding 1000 keeps the number four digits wide, and a different tag for each list keeps
// identifiers from colliding: tag "C" with 1 starts "{C1001".
std::string Guid(const char* tag, int n) {
    return "{" + std::string(tag) + std::to_string(1000 + n) + "-0000-4000-8000-000000000000}";
}

// Five sound registrations of each list, so that the scan judges the system.
std::string SoundRegistrations() {
    std::string blocks;
    for (int i = 0; i < 5; ++i) {
        blocks += Block("AppID\\\\" + Guid("A", i));
        // These two file names must be in the file list given to the system, or the type libraries
        // and classes would count as broken too.
        blocks += Block("TypeLib\\\\" + Guid("B", i) + "\\\\1.0\\\\0\\\\win32",
                        Default("C:\\\\Program Files\\\\Vendor\\\\here.tlb"));
        blocks += Block("CLSID\\\\" + Guid("C", i) + "\\\\InprocServer32",
                        Default("C:\\\\Program Files\\\\Vendor\\\\here.dll"));
    }
    return blocks;
}

const std::string kGoneServer = Default("C:\\\\Program Files\\\\Vendor\\\\gone.dll");
// Upper case on purpose: the file list holds "here.dll", so this server is found only if the
// lookup ignores case.
const std::string kHereServer = Default("C:\\\\Program Files\\\\Vendor\\\\HERE.DLL");

// A reported key is expected once under each root, so eight keys give sixteen lines. Sorting
// matters because the vectors are compared element by element.
Findings BothRoots(std::initializer_list<std::string> keys) {
    Findings lines;
    for (const std::string& key : keys) {
        lines.push_back("HKEY_CLASSES_ROOT\\" + key + "|*");
        lines.push_back("HKEY_LOCAL_MACHINE\\Software\\classes\\" + key + "|*");
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

TEST(RegCleanerComScanTest, BrokenClassesTypeLibrariesInterfacesAndProgIds) {
    // Identifiers starting with DEAD are expected in the findings, those with 600D are not, and
    // those with 0BAD are referred to but registered nowhere. Breakage spreads: interface DEAD0004
    // points to a class that exists but has lost its server, and is reported as well. The last two
    // blocks name unregistered classes too, yet a key starting with a dot and the key "*" are not
    // reported.
    const std::string blocks =
        SoundRegistrations() +
        // A class whose only server is missing, one of an unknown application.
        Block("CLSID\\\\{DEAD0001-0000-4000-8000-000000000000}\\\\InprocServer32", kGoneServer) +
        Block("CLSID\\\\{DEAD0002-0000-4000-8000-000000000000}",
              "\"AppID\"=\"{0BAD0000-0000-4000-8000-000000000000}\"\n") +
        // One server missing, one there: sound.
        Block("CLSID\\\\{600D0001-0000-4000-8000-000000000000}\\\\InprocServer32", kGoneServer) +
        Block("CLSID\\\\{600D0001-0000-4000-8000-000000000000}\\\\InprocHandler32", kHereServer) +
        // No server and no application identifier; servers by variable and on
        // a network drive; an application identifier of another kind.
        Block("CLSID\\\\{600D0002-0000-4000-8000-000000000000}", Default("Nothing to check")) +
        Block("CLSID\\\\{600D0003-0000-4000-8000-000000000000}\\\\InprocServer32",
              Default("%ProgramFiles%\\\\Vendor\\\\here.dll")) +
        Block("CLSID\\\\{600D0004-0000-4000-8000-000000000000}\\\\InprocServer32",
              Default("Z:\\\\no\\\\such.dll")) +
        Block("CLSID\\\\{600D0005-0000-4000-8000-000000000000}", "\"AppID\"=dword:00000001\n") +
        Block("TypeLib\\\\{DEAD0003-0000-4000-8000-000000000000}\\\\2.0\\\\0\\\\win32",
              Default("C:\\\\Program Files\\\\Vendor\\\\gone.tlb")) +
        Block("Interface\\\\{DEAD0004-0000-4000-8000-000000000000}\\\\ProxyStubClsid32",
              Default("{DEAD0001-0000-4000-8000-000000000000}")) +
        Block("Interface\\\\{DEAD0005-0000-4000-8000-000000000000}\\\\TypeLib",
              Default("{0BAD0001-0000-4000-8000-000000000000}")) +
        Block("Interface\\\\{DEAD0006-0000-4000-8000-000000000000}\\\\TypeLib",
              Default("{DEAD0003-0000-4000-8000-000000000000}")) +
        Block("Interface\\\\{600D0006-0000-4000-8000-000000000000}\\\\ProxyStubClsid32",
              Default(Guid("C", 1))) +
        Block("Interface\\\\{600D0007-0000-4000-8000-000000000000}\\\\TypeLib",
              Default(Guid("B", 2))) +
        Block("Vendor.Gone\\\\CLSID", Default("{0BAD0002-0000-4000-8000-000000000000}")) +
        Block("Vendor.Broken\\\\CLSID", Default("{DEAD0001-0000-4000-8000-000000000000}")) +
        Block("Vendor.Good\\\\CLSID", Default(Guid("C", 3))) +
        Block(".vnd\\\\CLSID", Default("{0BAD0003-0000-4000-8000-000000000000}")) +
        Block("*\\\\CLSID", Default("{0BAD0004-0000-4000-8000-000000000000}"));
    const qstest::TCategorySystem system(
        blocks, "", {"Program Files/Vendor/here.dll", "Program Files/Vendor/here.tlb"});
    EXPECT_EQ(qstest::CategoryFindings(13),
              BothRoots({"CLSID\\{DEAD0001-0000-4000-8000-000000000000}",
                         "CLSID\\{DEAD0002-0000-4000-8000-000000000000}",
                         "Interface\\{DEAD0004-0000-4000-8000-000000000000}",
                         "Interface\\{DEAD0005-0000-4000-8000-000000000000}",
                         "Interface\\{DEAD0006-0000-4000-8000-000000000000}",
                         "TypeLib\\{DEAD0003-0000-4000-8000-000000000000}", "Vendor.Broken",
                         "Vendor.Gone"}));
}

// Both entries are of kinds the previous test reports; without the sound registrations around them
// they must yield nothing. AppID and TypeLib are absent from the text, so failing to open them
// after the scan shows that the scan did not create them.
TEST(RegCleanerComScanTest, ASystemWithFewRegistrationsIsNotJudgedAndGetsNoKeys) {
    const qstest::TCategorySystem system(
        Block("CLSID\\\\{DEAD0001-0000-4000-8000-000000000000}\\\\InprocServer32", kGoneServer) +
            Block("Vendor.Gone\\\\CLSID", Default("{0BAD0002-0000-4000-8000-000000000000}")),
        "", {});
    EXPECT_EQ(qstest::CategoryFindings(13), Findings{});
    TFastRegistry reg;
    EXPECT_FALSE(reg.OpenKeyReadOnly("HKEY_CLASSES_ROOT\\AppID"));
    EXPECT_FALSE(reg.OpenKeyReadOnly("HKEY_CLASSES_ROOT\\TypeLib"));
}

TEST(RegCleanerComScanTest, MoreThanFiveHundredFindingsReportNoneAndStopCollecting) {
    for (const int broken : {500, 501, 700}) {
        SCOPED_TRACE(broken);
        // The sound registrations are needed here: without them an empty result could come from
        // the system having too few entries instead of too many findings.
        std::string blocks = SoundRegistrations();
        for (int i = 0; i < broken; ++i)
            blocks += Block("Vendor.Gone" + std::to_string(i) + "\\\\CLSID",
                            Default("{0BAD0002-0000-4000-8000-000000000000}"));
        const qstest::TCategorySystem system(
            blocks, "", {"Program Files/Vendor/here.dll", "Program Files/Vendor/here.tlb"});
        TRegCleaner scanner(qstest::CategoryOptions(13));
        // Collecting stops one past the limit, which is enough to tell "too many" from "exactly
        // full". With a limit of 500, the three cases give 500, 501 and 501. Each key counts once
        // here, not once per root.
        EXPECT_EQ(FindInvalidComRegistrations(scanner).size(),
                  static_cast<std::size_t>(std::min(broken, kMaxComFindings + 1)));
        if (broken > kMaxComFindings) EXPECT_EQ(qstest::CategoryFindings(13), Findings{});
    }
}

} // namespace
