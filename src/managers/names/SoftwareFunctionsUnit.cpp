/*
 * Works out facts about installed programs from their names alone: the likely executable, the
 * publisher, a name without edition and version words, and whether a name or folder is specific
 * enough to identify a program. The functions share constant tables and keep no other state, so
 * they can be called in any order. Executable and publisher lookups walk their whole table and let
 * the last matching row win, which makes row order part of the data. A program without an
 * executable row gets a file name built from its own name, whereas a product without a publisher
 * row gets an empty string. The name judgements rest on a score over generic words, with a short
 * list of exceptions checked first.
 */
#include "SoftwareFunctionsUnit.h"

#include "AnsiText.h"
#include "FileToolsUnit.h"
#include "InfoToolsUnit.h"
#include "StringToolsUnit.h"

namespace {

using namespace std::string_view_literals;

// FindSubText counts positions from 1, so every index into the text in this code is the position
// minus one, and 0 or less means no hit.
bool Contains(std::string_view text, std::string_view sub) {
    return FindSubText(sub, text, 1, 0) > 0;
}

bool IsDigitChar(char c) {
    return c >= '0' && c <= '9';
}

// The text with its first occurrence of `word` cut out and the two sides
// joined by one blank, when the word stands after the first character and
// is not the whole text.
std::string CutWord(std::string text, std::string_view word) {
    // A hit at position 1 counts as no hit here, so a text that starts with the word keeps it.
    // That stops a name from losing its leading word.
    const int pos = FindSubText(word, text, 1, 0);
    if (pos <= 1 || TextEquals(text, word)) return text;
    const std::size_t at = static_cast<std::size_t>(pos - 1);
    // The outer Trim matters when the word ends the text: cutting ", Inc." from "Acme, Inc." finds
    // position 5, keeps "Acme", adds the joining blank and an empty right side, and then drops
    // that blank.
    return Trim(Trim(text.substr(0, at)) + " " + Trim(text.substr(at + word.size())));
}

// Tried in this order, longer forms before the shorter ones they contain. With ", Inc" ahead of ",
// Incorporated", the text "Acme, Incorporated" would become "Acme orporated"; with ", Inc" ahead
// of ", Inc." the full stop would stay behind.
constexpr std::array CompanyFormWords{
    "Corporation"sv, ", Incorporated"sv, "Incorporated"sv, ", Inc."sv,
    ",Inc."sv,       ", Inc"sv,          ",Inc"sv,         " Inc."sv,
};

// Cut in this order, at most one occurrence per entry. The bracketed "(Remove only)" has to
// precede the bare form, or the cut would leave an empty pair of brackets in the name.
constexpr std::array EditionWords{
    "Beta"sv,        "Release"sv,           "Demo"sv,    "Shareware"sv,     "Freeware"sv,
    "Community"sv,   "Preview"sv,           "Version"sv, "(Remove only)"sv, "(standard)"sv,
    "Remove only"sv, "Release candidate"sv, " RC"sv,
};

// Names accepted before the length and word tests are reached. Several have fewer than five
// characters, and the nine-letter one that ends in "Viewer" would score 15 - 9 = 6 and count as
// generic.
constexpr std::array AlwaysDistinctiveNames{
    "icq"sv, "divx"sv, "Nero"sv, "VNC Viewer"sv, "VNCViewer"sv, "mIRC"sv,
};

// Later rows override earlier ones; the repeated names are kept in their
// places because of that.
constexpr TExeNameRule ExeRuleTable[] = {
    {"", "Nero - Burning Rom", "Nero.exe"},
    {"Mozilla", "", "Mozilla.exe"},
    {"", "ImageReady 7.0", "ImageReady.exe"},
    {"", "TightVNC", "vncviewer.exe"},
    {"", "Photoshop7", "Photoshp.exe"},
    {"", "Mbm 5", "MBM5.exe"},
    {"", "AutoCAD", "acad.exe"},
    {"", "Delphi 7", "delphi32.exe"},
    {"", "Crimson Editor", "cedit.exe"},
    {"", "Acrobat Reader", "AcroRd32.exe"},
    {"", "ShutDownNOW", "ShutDownNOW.exe"},
    {"", "EDonkey2000", "eDonkey2000.exe"},
    {"", "ElectronicsWorkbench", "WEWB32.exe"},
    {"", "TimeAdjuster", "TimeAdjuster.exe"},
    {"", "WS_FTP Pro", "wsftpgui.exe"},
    {"", "JetCar", "JetCar.exe"},
    {"", "Inno Setup", "Compil32.exe"},
    {"", "Kazaa Lite", "Kazaa.exe"},
    {"", "Kremlin", "Kremlin.exe"},
    {"", "Netscape Navigator", "netscape.exe"},
    {"", "Cacheman.exe", "Cacheman.exe"},
    {"", "PartititionMagic", "PQMagic.exe"},
    {"", "CircuitMaker 2000", "CM2000.exe"},
    {"", "CircuitMaker 2000 Trial Version", "CM2000.exe"},
    {"", "SSH Secure Shell", "SshClient.exe"},
    {"", "Norton AntiVirus", "navw32.exe"},
    {"", "Teleport Pro", "Pro.exe"},
    {"", "Offline CD Browser", "OfflineCDBrowser.exe"},
    {"", "ERD Commander 2000", "ERDCmdr.exe"},
    {"", "3dfx Tools", "3dfxTools.exe"},
    {"", "Advanced ZIP Password Recovery", "azpr.exe"},
    {"", "ASUS Probe", "AsusProb.exe"},
    {"", "AsusUpdate", "AsusUpdt.exe"},
    {"", "Audio HQ", "AudioHQ.exe"},
    {"", "Creative Surround Mixer 2", "CTSurMix.exe"},
    {"", "Easy CD-DA Extractor 4.6", "ezcddax.exe"},
    {"", "Kazaa Media Desktop", "Kazaa.exe"},
    {"", "Kazaa Media Desktop 2.0", "Kazaa.exe"},
    {"", "Total Commander", "TOTALCMD.EXE"},
    {"", "Windows Commander", "WINCMD32.EXE"},
    {"", "RealPlayer", "realplay.exe"},
    {"", "DynSite For Windows", "DynSite.exe"},
    {"", "ThePlaya", "DivX Player 2.0 Alpha.exe"},
    {"", "QuickTime", "QuickTimePlayer.exe"},
    {"", "Easy CD Creator", "CreateCD.exe"},
    {"", "PlexTools", "PlexTool.exe"},
    {"", "Webshots Desktop", "Webshots.exe"},
    {"", "Studio PCTV", "PCTV.exe"},
    {"", "Winzip Computing", "WINZIP32.EXE"},
    {"", "Acrobat3", "Acrobat.exe"},
    {"", "Acrobat4", "Acrobat.exe"},
    {"", "Acrobat5", "Acrobat.exe"},
    {"", "Acrobat6", "Acrobat.exe"},
    {"", "Acrobat7", "Acrobat.exe"},
    {"", "Acrobat8", "Acrobat.exe"},
    {"", "Acrobat Reader", "AcroRd32.exe"},
    {"", "Crimson Editor", "cedt.exe"},
    {"", "Dev-C++", "devcpp.exe"},
    {"", "Media Player Classic", "mplayerc.exe"},
    {"", "Panda Antivirus Lite", "PavLite.exe"},
    {"", "Plextools", "plextool.exe"},
    {"", "WinHTTrack Website Copier", "WinHTTrack.exe"},
    {"", "SSH Secure Shell", "SshClient.exe"},
    {"", "Free Download Manager", "fdm.exe"},
    {"", "BSPlayer", "bsplayer.exe"},
    {"", "Registrar Registry Manager", "rrm.exe"},
    {"", "SDP Downloader", "sdp.exe"},
    {"", "IrfanView", "i_view32.exe"},
    {"", "Ace Utilities", "AceUtil.exe"},
    {"", "Motherboard Monitor 5", "MBM5.exe"},
    {"", "MSN Messenger", "msnmsgr.exe"},
    {"", "Civilization III", "Civilization3.exe"},
    {"", "Kazaa Lite K++", "Kazaa.exe"},
    {"", "OpenOffice.org", "soffice.exe"},
    {"Microsoft", "IntelliPoint", "point32.exe"},
    {"Microsoft", "IntelliType Pro", "type32.exe"},
    {"JoneSoft", "Icon Extractor", "IconExtractor.exe"},
    {"Borland", "Borland Database Engine", "bdeadmin.exe"},
    {"ElcomSoft", "Advanced Registry Tracer", "art.exe"},
    {"HTTrack", "Win Website Copier", "WinHTTrack.exe"},
    {"STOIK Imaging", "STOIK Video Converter 2", "VideoConverter.exe"},
};
// Pins the row count, so a row added or dropped by accident stops the build; a deliberate change
// has to update the number too.
static_assert(std::size(ExeRuleTable) == 81);

// Short names for the first column of the publisher table: W lets the key match inside a longer
// name as long as a blank or the end follows it, E demands that the whole name equals the key.
constexpr bool W = true;
constexpr bool E = false;

// The last matching row wins, so a place near the top gives no precedence: a name that matches two
// rows gets the publisher of the lower one. Put a more specific key below the general key it has
// to override.
constexpr TPublisherRule PublisherRuleTable[] = {
    // Our own products first.
    {W, "Quillstone", "Hollowtide"},
    {W, "Quillstone Pro", "Hollowtide"},
    {W, "Hollowtide", "Hollowtide"},
    {W, "Shockwave", "Adobe Systems"},
    {W, "TViX manager", "DViCO"},
    {W, "Windows Media Player", "Microsoft"},
    {W, "Nero", "Nero AG"},
    {W, "Panda Titanium Antivirus", "Pand"},
    {E, "Trillian", "Cerulean Studios"},
    {E, "Opera", "Opera Software"},
    {E, "TWeak UI", "Microsoft"},
    {E, "TWeakUI", "Microsoft"},
    {E, "Office 97", "Microsoft"},
    {E, "Office XP", "Microsoft"},
    {E, "ABIT uGuru", "ABIT"},
    {E, "Advanced Registry Tracer", "ElcomSoft"},
    {E, "ATI Catalyst Control Center", "ATI Technologies"},
    {E, "ATI Display Driver", "ATI Technologies"},
    {E, "Blowfish CS", "Markus Hahn"},
    {E, "C++Builder 6", "Borland"},
    {E, "CCleaner", "Piriform"},
    {E, "PowerISO", "Power Software"},
    {E, "Replay AV", "Applian Technologies"},
    {E, "Sensaura", "Sensaura"},
    {E, "WinISO", "WinISO Computing"},
    {W, "WinZip", "WinZip Computing"},
    {W, "Dev-C++", "Bloodshed Software"},
    {W, "BSPlayer", "Webteh"},
    {W, "BestCrypt", "Jetico Software"},
    {W, "BCWipe", "Jetico Software"},
    {W, "IrfanView", "Irfan Skiljan"},
    {W, "Time Adjuster", "Time Adjuster"},
    {W, "Alcohol 120%", "Alcohol Soft"},
    {W, "Crimson Editor", "Ingyu Kang"},
    {W, "DivX", "DivX, Inc."},
    {W, "ExplorerXP", "TTKSoft"},
    {W, "FreshDownload", "Fresh Devices"},
    {W, "FreshUI", "Fresh Devices"},
    {W, "GoldWave", "GoldWave Inc."},
    {W, "Internet Explorer", "Microsoft"},
    {W, "Microsoft Windows Media", "Microsoft"},
    {W, "Microsoft", "Microsoft"},
    {W, "Epson", "Epson"},
    {W, "ZoneAlarm", "Zone Labs"},
    {W, "WS_FTP", "Ipswitch"},
    {W, "J2ME Wireless Toolkit", "Sun Microsystems"},
    {W, "Visual C++", "Microsoft"},
    {W, "O&O Defrag", "O&O Software"},
    {W, "QuickTime", "Apple"},
    {W, "PowerDVD", "CyberLink"},
    {W, "RamBooster", "RamBooster"},
    {W, "Sun ONE Studio", "Sun Microsystems"},
    {W, "Winamp", "Nullsoft"},
    {W, "WinRAR", "Alexander Roshal"},
    {W, "SDP Downloader", "SDP Downloader"},
    {W, "SmartFTP", "SmartSoft"},
    {W, "Password Safe", "Rony Shapiro"},
    {W, "WellGet", "WellGet"},
    {W, "MemProof", "Atanas Stoyanov"},
    {W, "PSPad", "Jan Fiala"},
    {W, "CDex", "Albert L. Faber"},
    {W, "Adobe Download Manager", "Adobe Systems"},
    {W, "CutePDF", "Acro Software"},
    {W, "Intel(R) PRO Network Adapters", "Intel"},
    {W, "HydraVision", "ATI"},
};

} // namespace

// Several entries are stems or overlap on purpose of the scoring, which adds up every hit:
// "Directory" also contains "Dir". The size is written out, so removing a word without lowering it
// would pad the array with empty strings, which would then be tested like words.
const std::array<std::string_view, 68> GenericWordTable{
    "Shared",      "Setting",   "Option",      "Setup",    "Device",       "Misc",
    "Repair",      "Config",    "Debug",       "Update",   "Driver",       "Pref",
    "Preferen",    "Speaker",   "Tools",       "Plugin",   "Plug-in",      "Handler",
    "Component",   "Common",    "Environment", "MRU",      "Reopen",       "most recently used",
    "last used",   "history",   "gamma",       "class",    "registration", "register",
    "Skin",        "LastState", "Autorun",     "Instal",   "Favorite",     "Filter",
    "Network",     "Queue",     "Sound",       "Path",     "Dir",          "Directories",
    "Directory",   "Viewer",    "Format",      "FileList", "Gamma",        "Group",
    "Profile",     "Display",   "Data",        "Color",    "Colour",       "Window",
    "System",      "Service",   "Manager",     "Audio",    "Software",     "Desktop",
    "Application", "Install",   "Uninstall",   "CLSID",    "AppID",        "ProgID",
    "License",     "Interface",
};

// The span views a constant table that lives as long as the program, so callers may keep it.
std::span<const TExeNameRule> ExeNameRules() {
    return ExeRuleTable;
}

std::span<const TPublisherRule> PublisherRules() {
    return PublisherRuleTable;
}

// Drops a separate "version" or "edition" together with the word before it, then keeps only
// letters, blanks, "-" and "+". "Acme Studio Pro edition 5" has the keyword at position 17; the
// scan back stops at index 11, the blank before "Pro", and 16 + 7 - 11 = 12 characters go, leaving
// "Acme Studio 5" and finally "Acme Studio.exe".
std::string ExeNameFromName(std::string_view name) {
    std::string text(name);
    for (std::string_view keyword : {"version"sv, "edition"sv}) {
        const int pos = FindSubText(keyword, text, 1, 0);
        // The position is at least 2 once the first test has passed, which keeps the index pos - 2
        // inside the text.
        if (pos <= 1 || text[pos - 2] != ' ') continue; // a separate word only
        std::ptrdiff_t i = pos - 2;                     // the character just before the keyword
        while (i >= 0 && text[i] == ' ')
            --i;
        // Runs over the word before the keyword and stops on the blank in front of it. That blank
        // is erased too, so no double blank remains in the middle of the name.
        while (i >= 0 && text[i] != ' ')
            --i;
        if (i < 0) continue; // the keyword's word is the first or second word
        text.erase(static_cast<std::size_t>(i), static_cast<std::size_t>(pos - 1) + keyword.size() -
                                                    static_cast<std::size_t>(i));
    }
    std::string kept;
    for (char c : text) {
        // Plain char may be signed, and a byte such as 0xE5 would then be negative and never equal
        // the constants below. Those constants treat each accented letter as a single byte.
        const unsigned char u = static_cast<unsigned char>(c);
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool nordic = u == 0xE5 || u == 0xE4 || u == 0xF6 || u == 0xC5 || u == 0xC4 ||
                            u == 0xD6; // å ä ö Å Ä Ö
        if (letter || nordic || c == '-' || c == '+' || c == ' ') kept += c;
    }
    // A name with no character kept, such as "7", yields ".exe" alone.
    return Trim(kept) + ".exe";
}

// An empty field in a row matches anything, so a row with only a publisher covers all names of
// that publisher until a later row replaces its result. An empty name returns an empty string, not
// a guessed file name.
std::string ProgramExeName(std::string_view publisher, std::string_view name) {
    const std::string p = Trim(publisher);
    const std::string n = Trim(name);
    if (n.empty()) return {};
    std::string result;
    // There is no early exit, because a later row must be able to override an earlier match.
    for (const TExeNameRule& rule : ExeRuleTable) {
        if (!rule.Publisher.empty() && !TextEquals(p, rule.Publisher)) continue;
        if (!rule.Name.empty() && !TextEquals(n, rule.Name)) continue;
        result = rule.Exe;
    }
    return result.empty() ? ExeNameFromName(n) : result;
}

// Each company form is cut from the result of the previous cut. A publisher that consists of
// nothing but such a word, or starts with it, keeps it, so the result does not become empty
// through a cut.
std::string NormalizePublisher(std::string_view publisher) {
    std::string text(publisher);
    for (std::string_view word : CompanyFormWords)
        text = CutWord(std::move(text), word);
    return text;
}

// Trims after each digit, so blanks between numbers do not stop it: "Acme 9 5" goes to "Acme 9"
// and then to "Acme". A text made of digits and blanks, ending in a digit, ends up empty.
void StripTrailingDigits(std::string& text) {
    while (!text.empty() && IsDigitChar(text.back()))
        text = Trim(std::string_view(text).substr(0, text.size() - 1));
}

// Alternates between removing numbers and removing words, since each cut can expose something new
// at the end of the name. The result can be empty, so every look at the last character checks the
// length first.
std::string StripEditionWords(std::string_view name) {
    std::string text = Trim(RemoveVersionNumber(name));
    if (!text.empty() && (text.back() == 'v' || text.back() == 'V')) text.pop_back();
    for (std::string_view word : EditionWords)
        text = CutWord(std::move(text), word);
    // Cutting an edition word joins the two sides, which can bring a version number to the end;
    // the comma that preceded such a word may also be left last.
    text = Trim(RemoveVersionNumber(text));
    if (!text.empty() && text.back() == ',') text.pop_back();
    text = Trim(RemoveVersionNumber(Trim(text)));
    StripTrailingDigits(text);
    // Handles a version mark whose number has just been stripped. If "Acme 3 v2" arrives at the
    // digit step, it becomes "Acme 3 v", loses the " v" here, and the second digit pass below
    // reduces "Acme 3" to "Acme".
    if (text.size() >= 2 && TextEquals(std::string_view(text).substr(text.size() - 2), " v"))
        text = Trim(std::string_view(text).substr(0, text.size() - 2));
    StripTrailingDigits(text);
    return text;
}

bool IsPlausibleInstallFolder(std::string_view path) {
    // Three characters or fewer is at most a drive root such as "C:\", which cannot belong to a
    // single program.
    if (path.size() <= 3 || !IsValidPath(path)) return false;
    // Folders shared by many programs. One that could not be determined comes back empty and is
    // left out of the comparison.
    for (const std::string& folder : {GetDesktopFolder(), GetPersonalFolder(), GetStartMenuFolder(),
                                      GetSystemFolder(), GetWindowsFolder()})
        if (!folder.empty() && SamePath(path, folder)) return false;
    // The trailing backslash has to go first, or the last path component would be empty and the
    // final test could not match. The view taken below points into this string, so it must stay
    // alive until the return.
    const std::string bare = WithoutTrailingBackslash(path);
    const std::size_t slash = bare.find_last_of('\\');
    const std::string_view last = slash == std::string::npos
                                      ? std::string_view(bare)
                                      : std::string_view(bare).substr(slash + 1);
    return !TextEquals(last, "Application Data");
}

// Scores a name: 15 points for each table word it contains, 40 more if it is that word or its "s",
// "ing" or "er" form, minus 5 per blank and 1 per character. "Audio Tools" gets 15 + 15 - 5 - 11 =
// 14 and is generic; "Acme Audio Mixer Deluxe" gets 15 - 15 - 23 = -23 and is not.
bool IsGenericWordsName(std::string_view name) {
    const std::string text = StripControlChars(name, false);
    int score = 0;
    for (std::string_view word : GenericWordTable) {
        if (Contains(text, word)) score += 15;
        const std::string w(word);
        if (TextEquals(text, w) || TextEquals(text, w + "s") || TextEquals(text, w + "ing") ||
            TextEquals(text, w + "er"))
            score += 40;
    }
    const int blanks = CountSubText(" ", text, true);
    // Up to ten blanks each lower the score, since many words suggest a real title; beyond ten the
    // penalty turns into a fixed bonus of 10.
    score += blanks <= 10 ? -5 * blanks : 10;
    // The cast keeps the subtraction signed; with the unsigned size a negative score would wrap to
    // a huge positive one.
    return score - static_cast<int>(text.size()) > 0;
}

bool IsDistinctiveName(std::string_view name) {
    for (std::string_view always : AlwaysDistinctiveNames)
        if (TextEquals(name, always)) return true;
    // Names under five characters are refused whatever their words, which also covers the empty
    // name that the score alone would not call generic.
    return name.size() >= 5 && !IsGenericWordsName(name);
}

// Only the first occurrence is examined, and only its end: "Acme" is found in "Acme Studio" and
// "MyAcme" but not in "AcmeStudio" or "Acme, Studio". An empty key matches nothing.
bool ContainsProductWord(std::string_view key, std::string_view name) {
    if (key.empty()) return false;
    const int pos = FindSubText(key, name, 1, 0);
    if (pos <= 0) return false;
    const std::size_t end = static_cast<std::size_t>(pos - 1) + key.size();
    // The length test comes first, so a key at the very end of the name matches without reading
    // past it.
    return end >= name.size() || name[end] == ' ';
}

// Runs through all rows and keeps the last match; an empty result means that no row knows the
// product.
std::string PublisherOfProduct(std::string_view name) {
    std::string result;
    for (const TPublisherRule& rule : PublisherRuleTable) {
        const bool match =
            rule.WordRule ? ContainsProductWord(rule.Key, name) : TextEquals(name, rule.Key);
        if (match) result = rule.Publisher;
    }
    return result;
}
