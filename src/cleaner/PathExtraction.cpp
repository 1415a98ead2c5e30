/*
 * Pulls file paths out of registry texts by guessing where each one ends and scoring the guesses.
 * A text is first cut to a bounded length, decoded and expanded; when it does not name an existing
 * file as it stands, each drive mark in it starts a search. There, the text before a dot is joined
 * with several possible extensions, the valid results are scored by character statistics, and the
 * weak ones are dropped. The most natural survivor is the answer, with a bare file name or the
 * whole text as the fallback. The functions share constant tables and no changing state.
 */
#include "PathExtraction.h"

#include "AnsiText.h"
#include "CachedFileVerificatorUnit.h"
#include "FileNameParts.h"
#include "FileToolsUnit.h"
#include "StringToolsUnit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <unordered_set>

// Kept as collected from real registries, odd entries included.
const std::array<std::string_view, 598> kKnownExtensions = {
    "_",
    "0",
    "000",
    "04",
    "1",
    "10",
    "11",
    "12",
    "13",
    "16",
    "2",
    "3",
    "4",
    "5",
    "6",
    "7",
    "7z",
    "8",
    "9",
    "95",
    "98",
    "access",
    "acl",
    "acm",
    "acrodata",
    "acs",
    "ad",
    "adfilt",
    "adm",
    "ado",
    "ai",
    "al",
    "aliases",
    "am",
    "animations",
    "api",
    "ar",
    "as",
    "asax",
    "ascx",
    "asms",
    "asmx",
    "asp",
    "aspx",
    "au",
    "autoreg",
    "aw",
    "avi",
    "ax",
    "backup",
    "backup1",
    "backup2",
    "bak",
    "bas",
    "bat",
    "bckp",
    "bdsgroup",
    "bdsproj",
    "bin",
    "bmp",
    "boot",
    "box",
    "bs",
    "btr",
    "c",
    "ca_",
    "cab",
    "cache",
    "cat",
    "cb",
    "cc",
    "cch",
    "cclub",
    "ccml",
    "cd",
    "cdr",
    "cf",
    "cfg",
    "cfg_l",
    "cfg-demo",
    "cfgz",
    "chk",
    "chm",
    "chm_1031",
    "chmz",
    "cidb",
    "cisco",
    "cl",
    "clam",
    "class",
    "classname",
    "classpath",
    "cls",
    "cmd",
    "cnt",
    "cnv",
    "com",
    "comments",
    "conf",
    "config",
    "cp1250",
    "cp1251",
    "cp1253",
    "cp1254",
    "cp1256",
    "cp1257",
    "cpl",
    "cpp",
    "creativeproj",
    "creativetempl",
    "crl",
    "crmlog",
    "cs",
    "csdproj",
    "csproj",
    "css",
    "csv",
    "ctm",
    "cur",
    "cw",
    "cvsignore",
    "cxml",
    "d",
    "dat",
    "data",
    "db",
    "dbf",
    "db-journal",
    "dcr",
    "dds",
    "de",
    "def",
    "default",
    "defs",
    "desc",
    "desklink",
    "deu",
    "df",
    "dfpackage",
    "dgprint",
    "dgscheme",
    "dgscheme-web",
    "dial-machine",
    "dialog",
    "dib",
    "dic",
    "dicproof",
    "dict",
    "diff",
    "dir",
    "disabled",
    "disco",
    "divl",
    "divx",
    "diz",
    "djgpp",
    "dl_",
    "dll",
    "dll%252f",
    "dll_0001",
    "dll_0001_1033",
    "dll_0002",
    "dll_0004_1033",
    "dll_1031",
    "dll_1033",
    "dll_1043",
    "dmsp",
    "do",
    "doc",
    "doc_aq",
    "dos",
    "dot",
    "dotx",
    "dp",
    "drv",
    "ds",
    "ds_store",
    "ds2party",
    "ds2radar",
    "dsfilters",
    "dsp",
    "dtd",
    "dun",
    "e",
    "ed",
    "edb",
    "edml",
    "elm",
    "en",
    "eps",
    "es",
    "euc-jp",
    "euc-kr",
    "ex_",
    "exe",
    "exe_0001",
    "exe_0002_1033",
    "exe_1033",
    "exe~",
    "exe-run",
    "exp",
    "exsd",
    "extra",
    "f",
    "favorites",
    "fb",
    "fcgi",
    "fd",
    "fdir",
    "flt",
    "flt_1033",
    "fon",
    "fp20",
    "fp30",
    "fr",
    "frm",
    "frx",
    "fx",
    "gd",
    "gid",
    "gif",
    "gm",
    "grd",
    "gthr",
    "gz",
    "h",
    "h_",
    "h0",
    "h1",
    "h3",
    "hash",
    "hdmp",
    "hdr",
    "hfo",
    "hfx",
    "hh",
    "hi",
    "hl_",
    "hlp",
    "hm",
    "hs",
    "hta",
    "htaccess",
    "htc",
    "htm",
    "htm_0001",
    "html",
    "htt",
    "ibt",
    "icm",
    "icns",
    "ico",
    "id",
    "identcache",
    "idl",
    "idx",
    "iepk",
    "ilg",
    "image",
    "ime",
    "in",
    "in_",
    "inc",
    "index",
    "inf",
    "info",
    "ini",
    "ini-dist",
    "ini-recommended",
    "ins",
    "installlog",
    "installstate",
    "inuse",
    "inx",
    "iota",
    "iros",
    "isp",
    "iss",
    "isu",
    "it",
    "iw",
    "ix",
    "ja",
    "jar",
    "jardesc",
    "java",
    "java1",
    "java2",
    "jbf",
    "jnlp",
    "joboptions",
    "jp",
    "jpeg",
    "jpg",
    "js",
    "jsfl",
    "k",
    "kc",
    "ko",
    "koi8-r",
    "lang",
    "lc",
    "lex",
    "lib",
    "lic",
    "licx",
    "lid",
    "list",
    "livereg",
    "livesubscribe",
    "liveupdate",
    "ll",
    "lng",
    "lnk",
    "local",
    "location",
    "lock",
    "log",
    "lqd22",
    "lst",
    "m",
    "mak",
    "maki",
    "man",
    "manifest",
    "map",
    "mapimail",
    "mappings",
    "mar",
    "markers",
    "mb",
    "mc",
    "mcml",
    "mdb",
    "mdmp",
    "mdxf",
    "mdxt",
    "me",
    "media",
    "meta",
    "mf",
    "mfl",
    "mid",
    "midicodec",
    "mk",
    "mmap",
    "mmat",
    "mmbas",
    "mmmp",
    "mo",
    "mof",
    "mots",
    "mp",
    "mp3",
    "mp4",
    "mpeg",
    "mpg",
    "ms",
    "msc",
    "msf",
    "msg",
    "msi",
    "msstyles",
    "mst",
    "mydocs",
    "nfo",
    "ni",
    "nls",
    "nt",
    "o",
    "obj",
    "ocx",
    "olb",
    "old",
    "onetoc",
    "ott",
    "packlist",
    "pc",
    "pdb",
    "pdf",
    "peak",
    "pf",
    "ph",
    "php",
    "pif",
    "pk",
    "pl",
    "platform",
    "plist",
    "pm",
    "pnf",
    "png",
    "po",
    "pod",
    "policy",
    "ppt",
    "prc",
    "pref",
    "prefs",
    "projdata",
    "project",
    "properties",
    "ps",
    "psd",
    "psod",
    "pspbrush",
    "pspframe",
    "pspgradient",
    "pspimage",
    "pspscript",
    "pspshape",
    "pspstyledline",
    "psptube",
    "pub",
    "py",
    "q1",
    "qc",
    "qdat",
    "qm",
    "qtch",
    "qtr",
    "query",
    "rar",
    "rc",
    "rc2",
    "rdf",
    "readme",
    "recordnowsendtoext",
    "reg",
    "remotemap",
    "res",
    "resources",
    "resx",
    "rgs",
    "rll",
    "rm",
    "rsp",
    "rtf",
    "ru",
    "s",
    "sam",
    "sav",
    "save",
    "sc",
    "scc",
    "scf",
    "scr",
    "sd",
    "sdb",
    "security",
    "sh",
    "shtml",
    "shw",
    "sig",
    "sk",
    "skin",
    "skn",
    "sln",
    "smil",
    "snippet",
    "so",
    "sol",
    "sql",
    "sqlj",
    "src",
    "state",
    "strings",
    "swf",
    "sy_",
    "syncinfo",
    "sys",
    "t",
    "tag",
    "targets",
    "tasks",
    "tcl",
    "tdf",
    "template",
    "tga",
    "th",
    "theme",
    "tif",
    "tiff",
    "tlb",
    "tmp",
    "tmpl",
    "tnfo",
    "toolbaricons",
    "torrent",
    "tpl",
    "trace",
    "tree",
    "ts",
    "tsp",
    "ttf",
    "txapackage",
    "txt",
    "txvclassdiagram20",
    "txvpck",
    "type",
    "uc",
    "ui",
    "uninstall",
    "unix",
    "uprof",
    "uq",
    "url",
    "user",
    "userprofile",
    "utf8",
    "ux",
    "w",
    "v2004",
    "wab~",
    "wav",
    "vb",
    "wb2",
    "vbdproj",
    "vboxlm",
    "vbp",
    "vbproj",
    "vbs",
    "vbsp",
    "vcpref",
    "vcproj",
    "vdhelp",
    "we",
    "webinfo",
    "ver",
    "version",
    "version2",
    "vf",
    "vfsfolder",
    "vfslnk",
    "vgdemo",
    "wizml",
    "wk4",
    "vm",
    "wm",
    "wma",
    "wmdb",
    "wmf",
    "vmsd",
    "vmsg",
    "wmv",
    "vp",
    "wp",
    "wpc",
    "wpd",
    "wpg",
    "wpl",
    "vs",
    "ws",
    "vsdir",
    "vsdisco",
    "wsdl",
    "vspscc",
    "wstcref",
    "vstemplate",
    "vstxml",
    "wt",
    "wx",
    "vxd",
    "vxml",
    "x",
    "x updater - eng",
    "x32",
    "xa",
    "xbin",
    "xcu",
    "xla",
    "xls",
    "xm",
    "xmcd",
    "xml",
    "xml_1033",
    "xp",
    "xppl",
    "xpt",
    "xpwz",
    "xsd",
    "xsl",
    "xslt",
    "xsn_1033",
    "xsql",
    "xtra",
    "yaml",
    "z",
    "zd",
    "zfsendtotarget",
    "zh",
    "zh_cn_gb18030",
    "zh_tw",
    "zh_tw_ms950_hkscs",
    "zi",
    "zip",
    "zl",
    "zres",
};

// A hex escape takes in as many hex digits as follow it, so no digit and no letter from a to f may
// be put right behind one of these bytes.
const std::string_view kPathSeparatorChars =
    " <>|,;.:'*\xA8^~\xB4`\xBD\xA7!\"#\xA4%&/()=?@\xA3$\x80{[]}\\+-_";

namespace {

// The separators but ".": characters that make an extension unlikely.
const std::string_view kExtensionSpecialChars =
    " <>|,;:'*\xA8^~\xB4`\xBD\xA7!\"#\xA4%&/()=?@\xA3$\x80{[]}\\+-_";

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsAsciiUpper(char c) {
    return c >= 'A' && c <= 'Z';
}
bool IsAsciiLower(char c) {
    return c >= 'a' && c <= 'z';
}
// Plain char may be signed; without this cast a byte such as 0xE4 could count as -28 and upset
// both the spread and the range tests.
unsigned Code(char c) {
    return static_cast<unsigned char>(c);
}

// The sample standard deviation of the character codes.
double CodeSpread(std::string_view text) {
    // Dividing by size - 1 needs at least two characters, which both scoring functions check
    // before they call. "ab" has the codes 97 and 98, so the mean is 97.5, the squares add up to
    // 0.5 and the result is about 0.71. A text that mixes capitals, digits and signs spreads far
    // wider and loses more points.
    double mean = 0;
    for (const char c : text)
        mean += Code(c);
    mean /= static_cast<double>(text.size());
    double squares = 0;
    for (const char c : text)
        squares += (Code(c) - mean) * (Code(c) - mean);
    return std::sqrt(squares / static_cast<double>(text.size() - 1));
}

int RoundHalfEven(double value) {
    return static_cast<int>(std::nearbyint(value));
}

void AddUnique(std::vector<std::string>& cuts, std::string_view cut) {
    for (const std::string& known : cuts)
        if (AnsiSameText(known, cut)) return;
    cuts.emplace_back(cut);
}

// The "%NAME%" groups, each from the first "%" after the previous group's
// start, replaced by their expansion (also when that is empty).
void ExpandVariables(std::string& text) {
    std::size_t from = 0;
    // The search goes on inside the inserted text, so an expansion may itself bring in new percent
    // signs. The cap of 101 rounds ends the work even if the text keeps growing.
    for (int round = 0; round <= 100; ++round) {
        const std::size_t start = text.find('%', from);
        if (start == std::string::npos) break;
        const std::size_t end = text.find('%', start + 1);
        if (end == std::string::npos) break;
        text.replace(start, end - start + 1,
                     ExpandEnvironmentText(std::string_view(text).substr(start, end - start + 1)));
        from = start + 1;
    }
}

} // namespace

std::string_view BoundReferenceText(std::string_view text) {
    if (text.size() <= kMaxReferenceTextLength) return text;
    std::string_view window = text.substr(0, kMaxReferenceTextLength);
    // The last path or variable that starts near the end may run past the
    // window: reading it cut would find a file missing that is not.
    for (std::size_t at = window.size() - 1; at >= window.size() - kMaxPathLength; --at) {
        // Going backwards, the last mark decides. In a text of 3000 characters with a "c:\" whose
        // colon is at index 2000, the first 1999 characters are kept and the drive letter goes
        // too. Marks below index 1788 (2048 - 260) are not looked at, since a path that starts
        // there has room to end inside the window.
        const bool driveMark =
            window.compare(at, 2, ":\\") == 0 && at > 0 && IsAsciiLetter(window[at - 1]);
        if (driveMark) return window.substr(0, at - 1);
        if (window[at] == '%') return window.substr(0, at);
    }
    return window;
}

bool IsKnownExtension(std::string_view text) {
    // Built on the first call and kept; the views point to string literals, which live as long as
    // the program. The declared size of the table must equal its number of entries: a spare slot
    // would hold an empty view and make the empty text a known extension.
    static const std::unordered_set<std::string_view> known(kKnownExtensions.begin(),
                                                            kKnownExtensions.end());
    if (!text.empty() && text.front() == '.') text.remove_prefix(1);
    char lower[32];
    if (text.size() > sizeof lower) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        lower[i] = AsciiLowerChar(text[i]);
    return known.count(std::string_view(lower, text.size())) > 0;
}

int PathCharScore(std::string_view text) {
    if (text.size() < 2) return 0;
    std::string folded;
    // A text without small letters, such as "C:\WINDOWS\A.EXE", is scored in lower case, so that
    // all-capital paths do not lose points for their case. `folded` is declared outside the block
    // because `text` goes on viewing it.
    const bool upperOnly = std::none_of(text.begin(), text.end(), IsAsciiLower);
    if (upperOnly) {
        folded = LowerCase(text);
        text = folded;
    }
    int good = 0, upper = 0, lower = 0;
    for (const char c : text) {
        if (IsAsciiUpper(c)) ++upper;
        if (IsAsciiLower(c)) ++lower;
        if (IsAsciiLetter(c) || (c >= '0' && c <= '9') || Code(c) >= 0x80 ||
            std::string_view(" !./:\\_").find(c) != std::string_view::npos)
            ++good;
    }
    // The case term grows as capitals outnumber small letters: one capital and eight small letters
    // cost 93 * 2 / 9 / 11, about 1.9 points, the reverse 93 * 9 / 2 / 11, about 38. The added
    // ones keep the divisors above zero for a text without letters.
    const double length = static_cast<double>(text.size());
    return RoundHalfEven(good * 100.0 / length - CodeSpread(text) -
                         93.0 * (upper + 1) / (lower + 1) / (upper + lower + 2));
}

int PathNameScore(std::string_view text) {
    if (text.size() < 2) return 0;
    int printable = 0, opening = 0, closing = 0, upper = 0, lower = 0, dots = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (Code(c) >= 0x20 && Code(c) <= 0x7E) ++printable;
        if (c == '(' || c == '<' || c == '[' || c == '{') ++opening;
        if (c == ')' || c == '>' || c == ']' || c == '}') ++closing;
        if (IsAsciiUpper(c)) ++upper;
        if (IsAsciiLower(c)) ++lower;
        if (c == '.' && i > 0 && text[i - 1] == '.') ++dots;
    }
    const double length = static_cast<double>(text.size());
    // An even mix of cases costs most, up to 7 points. One capital and nine small letters in ten
    // characters cost (1 - 8 / 10) * 7 = 1.4; a text of one case costs nothing.
    const double caseTerm = upper > 0 && lower > 0 ? (1 - std::abs(upper - lower) / length) * 7 : 0;
    // Only the totals of opening and closing brackets are compared, so "(]" passes as balanced.
    // "a(b" loses 1 * 80 / 3 + 1, about 27.7 points, and the double dot of "a..b" loses 60 / 4 + 1
    // = 16.
    const double brackets =
        opening != closing ? (opening + closing) * 80 / length + std::abs(opening - closing) : 0;
    const double dotPairs = dots > 0 ? dots * 60 / length + dots : 0;
    // The index is the length of the extension with its dot: ".gz" (3) gains 3 points, ".exe" (4)
    // loses 5, a name without extension loses 15, and seven characters or more lose 20.
    static constexpr int kByExtensionLength[] = {-15, -10, -5, 3, -5, -10, -15};
    const std::size_t extension = ExtractFileExt(text).size();
    const int extensionTerm =
        extension < std::size(kByExtensionLength) ? kByExtensionLength[extension] : -20;
    return RoundHalfEven(printable * 100 / length - CodeSpread(text) - caseTerm - brackets -
                         dotPairs + extensionTerm);
}

std::string CutPathAtStopChars(std::string_view text) {
    return TCachedFileVerificator::CleanPath(text);
}

int ExtensionScore(std::string_view path) {
    if (!IsValidPath(path, true)) return 0;
    const std::string_view extension = ExtractFileExt(path);
    if (extension.empty()) return 0;
    const std::string_view x = extension.substr(1);
    // The name score is the base, and the extension then moves it. A known three-letter extension
    // such as "dll" gains 12 + 5 = 17 points and a known single letter such as "c" 12 - 4 = 8,
    // while "dll,-1" loses 5 each for the comma and the minus.
    int score = PathNameScore(path);
    for (const char c : x)
        if (kExtensionSpecialChars.find(c) != std::string_view::npos) score -= 5;
    if (IsKnownExtension(x)) score += 12;
    if (x.size() > 20)
        score -= 30;
    else if (x.size() >= 11)
        score -= 10;
    else if (x.size() == 3)
        score += 5;
    else if (x.size() == 2)
        score -= 1;
    else if (x.size() == 1)
        score -= 4;
    return score;
}

std::vector<std::string> ExtensionCuts(std::string_view head, std::string_view tail) {
    std::vector<std::string> cuts;
    // For the tail "exe /s" the known prefix "exe" comes first. The first separator is the blank
    // at position 4, so the lengths 7 to 11 below give the whole "exe /s". As that makes fewer
    // than three cuts, the best scoring of "ex", "exe " and "exe /" may join them. Wrong cuts are
    // expected here; PathCandidatesAtDrive sorts them out by validity and score.
    for (std::size_t n = 2; n <= 6 && n <= tail.size(); ++n)
        if (IsKnownExtension(tail.substr(0, n))) AddUnique(cuts, tail.substr(0, n));

    // A following drive path ends the extension at the latest.
    const std::size_t drive = tail.find(":\\");
    if (drive != std::string_view::npos && drive >= 1 && IsAsciiLetter(tail[drive - 1])) {
        tail = tail.substr(0, drive - 1);
        AddUnique(cuts, tail);
    }

    const std::size_t separator = tail.find_first_of(kPathSeparatorChars);
    // 1-based position of the first separator, or the length.
    const std::size_t n = separator == std::string_view::npos ? tail.size() : separator + 1;
    // The cuts go past the first separator for the sake of extensions that hold one: in "dll_1031"
    // the "_" is at position 4, and 4 + 4 gives the full text. Lengths beyond the end are clipped
    // by substr, and AddUnique swallows the repeats.
    for (std::size_t more = 3; more <= 7; ++more)
        AddUnique(cuts, tail.substr(0, n + more));
    AddUnique(cuts, tail.substr(0, n > 0 ? n - 1 : 0));

    if (cuts.size() < 3) {
        std::string_view best;
        int bestScore = 0;
        for (std::size_t length = 2; length <= 5 && length <= tail.size(); ++length) {
            const std::string_view prefix = tail.substr(0, length);
            if (std::any_of(cuts.begin(), cuts.end(),
                            [&](const std::string& cut) { return AnsiSameText(cut, prefix); }))
                continue;
            std::string name(head);
            name += '.';
            name += prefix;
            const int score = PathNameScore(ExtractFileName(name));
            // The first prefix tried becomes `best` whatever its score, but a best score of 0 or
            // less adds nothing in the end.
            if (best.empty() || score > bestScore) {
                best = prefix;
                bestScore = score;
            }
        }
        if (!best.empty() && bestScore > 0) AddUnique(cuts, best);
    }
    AddUnique(cuts, tail.size() > 4 ? tail.substr(0, 3) : tail);
    return cuts;
}

void KeepBestCandidates(TStringList& list) {
    const int count = list.Count();
    if (count < 2) return;
    std::vector<int> scores;
    for (int i = 0; i < count; ++i)
        scores.push_back(ExtensionScore(list[i]));
    const int sum = std::accumulate(scores.begin(), scores.end(), 0);
    const int lowest = *std::min_element(scores.begin(), scores.end());
    const int highest = *std::max_element(scores.begin(), scores.end());
    if (count == 2) {
        // A gap of 8 still keeps both in their order; 9 or more drops the weaker one.
        if (highest - lowest > 8) list.Delete(scores[0] < scores[1] ? 0 : 1);
        return;
    }
    std::vector<int> order(static_cast<std::size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return scores[static_cast<std::size_t>(a)] > scores[static_cast<std::size_t>(b)];
    });
    // The lowest score is left out of the mean so that one poor candidate does not pull the bar
    // down. Scores of 40, 33, 26 and 10 give (109 - 10) / 3 = 33: the 33 stays, being at the mean
    // and within 10 of the last one kept, while 26 and 10 go. A score less than 6 below the
    // highest stays whatever the mean is.
    const double mean = static_cast<double>(sum - lowest) / (count - 1);
    std::vector<int> kept{order[0]};
    for (std::size_t j = 1; j < order.size(); ++j) {
        const int f = scores[static_cast<std::size_t>(order[j])];
        const int p = scores[static_cast<std::size_t>(kept.back())];
        if (highest - f < 6 || (f >= mean && p - f < 10)) kept.push_back(order[j]);
    }
    TStringList best;
    for (const int i : kept)
        best.Add(list[i]);
    list.Clear();
    list.AddStrings(best);
}

std::string PickMostNaturalCandidate(const TStringList& list) {
    if (list.IsEmpty()) return {};
    int best = 0, bestScore = 0;
    for (int i = 0; i < list.Count(); ++i) {
        const int score = PathCharScore(list[i]);
        if (score > bestScore) {
            best = i;
            bestScore = score;
        }
    }
    return list[best];
}

std::unique_ptr<TStringList> PathCandidatesAtDrive(std::string_view text) {
    auto list = std::make_unique<TStringList>();
    std::string candidate;
    for (std::size_t dot = text.find('.'); dot != std::string_view::npos;
         dot = text.find('.', dot + 1)) {
        const std::string_view head = text.substr(0, dot);
        // Every later candidate begins with this head and holds its fault.
        if (!IsValidPath(head, true)) break;
        for (const std::string& cut : ExtensionCuts(head, text.substr(dot + 1, 10))) {
            candidate.assign(head);
            candidate += '.';
            candidate += cut;
            if (!IsValidPath(candidate, true)) continue;
            const std::string_view name = ExtractFileName(candidate);
            // A name that is all extension, as in "c:\.exe", is passed over. An empty name, where
            // the candidate ends in a backslash, is let through.
            if (name.empty() || ExtractFileExt(name) != name) list->Add(candidate);
        }
    }
    // Two dots can lead to one path: in "c:\a.b.exe" the first dot with "b.exe" and the second
    // with "exe" both give the whole. Repeats must go before the scoring, or they would weigh on
    // the mean.
    SortAndRemoveDuplicates(*list);
    KeepBestCandidates(*list);
    return list;
}

std::unique_ptr<TStringList> ExtractPathCandidates(std::string_view text) {
    auto list = std::make_unique<TStringList>();
    text = BoundReferenceText(text);
    try {
        for (std::size_t mark = text.find(":\\"); mark != std::string_view::npos;
             mark = text.find(":\\", mark + 1)) {
            // A mark at the very start has no drive letter before it. Otherwise the rest of the
            // text is passed on, not just the part up to the next mark; ExtensionCuts ends an
            // extension where another drive path begins.
            if (mark == 0) continue;
            list->AddStrings(*PathCandidatesAtDrive(text.substr(mark - 1)));
        }
    } catch (const std::exception&) {
        // The candidates found so far are the result.
    }
    for (int i = list->Count() - 1; i >= 0; --i) {
        const std::string& candidate = (*list)[i];
        if (TrimView(candidate).empty() || (candidate.find(":\\") == std::string::npos &&
                                            candidate.find('%') == std::string::npos))
            list->Delete(i);
    }
    return list;
}

std::string ExtractReferencedPath(std::string_view text, const TFileExistsTest& fileExists) {
    // The order matters: decoding comes before the variables, since their names can only be looked
    // up in plain text, and the length is bounded again because an expansion can make the text
    // longer. BoundReferenceText returns a leading part, so resizing to its length is enough.
    std::string path(BoundReferenceText(text));
    if (FindSubText("HRZR_", path, 1, 0) > 0) path = Rot13(path);
    ExpandVariables(path);
    path.resize(BoundReferenceText(path).size());
    // An existing file wins before any guessing, so a path with unusual dots or blanks is not cut
    // up by the scoring.
    if (fileExists(path)) return path;
    const auto candidates = ExtractPathCandidates(path);
    if (!candidates->IsEmpty()) return PickMostNaturalCandidate(*candidates);
    // A bare file name such as "notepad.exe" stands for itself.
    const bool bareName = IsValidPath("c:\\" + path) && ExtractFileName(path) == path &&
                          std::count(path.begin(), path.end(), '.') <= 2 &&
                          !ExtractFileExt(path).empty();
    // A valid path is returned even though no file was found under it; anything else gives the
    // empty text.
    if (bareName || IsValidPath(path)) return path;
    return {};
}

std::string ExtractReferencedPath(std::string_view text) {
    return ExtractReferencedPath(text, [](std::string_view path) { return SafeFileExists(path); });
}
