/*
 * Turns the bytes of a registry file into a flat list of operations and a list of problems. The
 * bytes are decoded to UTF-16, cut into lines and checked for a known header; then the lines are
 * read in order as keys, values or comments. A key line leaves its root and path in the parser's
 * state, and the value lines below it copy them into their own operations. A bad line adds a
 * problem instead of an operation and reading goes on; only an empty file or an unknown header
 * ends it early.
 */
#include "RegFileParser.h"

#include "AnsiCodePage.h"
#include "LittleEndian.h"

#include <cstring>

namespace win {
namespace {

using U16View = std::u16string_view;

bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t';
}

U16View TrimLeft(U16View s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    return s;
}

U16View TrimRight(U16View s) {
    // Carriage returns go as well, so a line that ended in more than one still ends at its text.
    while (!s.empty() && (IsBlank(s.back()) || s.back() == u'\r'))
        s.remove_suffix(1);
    return s;
}

U16View Trim(U16View s) {
    return TrimRight(TrimLeft(s));
}

char16_t Upper(char16_t c) {
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
}

bool StartsWithNoCase(U16View s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    // Both sides are raised, so the case of the prefix doesn't matter; only ASCII letters are
    // folded.
    for (size_t i = 0; i < prefix.size(); ++i)
        if (Upper(s[i]) != Upper(static_cast<char16_t>(prefix[i]))) return false;
    return true;
}

int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// Parses 1 to `maxDigits` hexadecimal digits that make up the whole text.
bool ParseHex(U16View s, size_t maxDigits, DWORD& value) {
    // The digit limit also guards against overflow: the largest limit passed is 8, which just
    // fills a DWORD. "1F" gives 1 * 16 + 15 = 31. After a bad digit `value` holds a partial
    // result, so it may be used only when this returns true.
    if (s.empty() || s.size() > maxDigits) return false;
    value = 0;
    for (char16_t c : s) {
        int d = HexDigit(c);
        if (d < 0) return false;
        value = value * 16 + static_cast<DWORD>(d);
    }
    return true;
}

// A byte order mark decides first. Without one, a non-zero byte followed by a zero byte, such as
// 52 00 for "R", is taken as UTF-16LE, since 8-bit text has no zero there. UTF-8 is known only by
// its mark; everything else is read in the ANSI code page.
std::u16string DecodeFile(std::string_view bytes) {
    auto u8 = [](char c) { return static_cast<unsigned char>(c); };
    bool utf16 = false;
    if (bytes.size() >= 2 && u8(bytes[0]) == 0xFF && u8(bytes[1]) == 0xFE) {
        bytes.remove_prefix(2);
        utf16 = true;
    } else if (bytes.size() >= 2 && bytes[0] != 0 && bytes[1] == 0) {
        utf16 = true; // UTF-16LE written without its mark
    }
    if (utf16) {
        return le::Utf16FromBytes(bytes.data(), bytes.size());
    }
    if (bytes.size() >= 3 && u8(bytes[0]) == 0xEF && u8(bytes[1]) == 0xBB && u8(bytes[2]) == 0xBF)
        return Utf8ToUtf16(bytes.substr(3));
    return AnsiToUtf16(bytes);
}

// The lines are views into `text`, which must outlive them. A final line break gives one more,
// empty line: "a\n" becomes "a" and "". An empty text gives a single empty line.
std::vector<U16View> SplitLines(U16View text) {
    std::vector<U16View> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(u'\n', start);
        if (end == U16View::npos) end = text.size();
        U16View line = text.substr(start, end - start);
        if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// Low byte first, the order in which the registry stores text: "A" becomes 41 00.
void AppendUtf16(std::vector<BYTE>& out, U16View s) {
    for (char16_t c : s) {
        out.push_back(static_cast<BYTE>(c & 0xFF));
        out.push_back(static_cast<BYTE>(c >> 8));
    }
}

// Reads a double-quoted text at the start of `s` (which begins with the
// quote), undoing the "\\", "\"", "\n" and "\r" escapes (the editor exports
// line breaks so). `rest` gets what follows it.
bool ReadQuoted(U16View s, std::u16string& text, U16View& rest) {
    text.clear();
    for (size_t i = 1; i < s.size(); ++i) {
        char16_t c = s[i];
        char16_t next = i + 1 < s.size() ? s[i + 1] : u'\0';
        // A doubled backslash is taken as a pair before "\n" is looked for, so the three
        // characters \\n give a backslash and an "n", not a line break. A backslash before any
        // other character is kept as it stands.
        if (c == u'\\' && (next == u'\\' || next == u'"')) {
            text += s[++i];
        } else if (c == u'\\' && (next == u'n' || next == u'r')) {
            text += next == u'n' ? u'\n' : u'\r';
            ++i;
        } else if (c == u'"') {
            rest = s.substr(i + 1);
            return true;
        } else {
            text += c;
        }
    }
    // The closing quote is missing; `rest` has not been set, so callers must stop here.
    return false;
}

// The strings of REGEDIT4 files hold 8-bit text. Data that already has the
// shape of UTF-16 (as our own backups write multi-strings) is taken as such.
std::vector<BYTE> Regedit4TextToStored(const std::vector<BYTE>& data) {
    // The test is an even length with a zero in every second byte. 41 00 00 00 passes and is kept;
    // 41 42 00 has an odd length and is widened to 41 00 42 00 00 00.
    bool looksUtf16 = data.size() >= 2 && data.size() % 2 == 0;
    for (size_t i = 1; looksUtf16 && i < data.size(); i += 2)
        if (data[i] != 0) looksUtf16 = false;
    if (looksUtf16) return data;
    std::string ansi(data.begin(), data.end());
    std::vector<BYTE> out;
    AppendUtf16(out, AnsiToUtf16(ansi));
    return out;
}

class Parser {
  public:
    explicit Parser(std::string_view bytes) : text_(DecodeFile(bytes)), lines_(SplitLines(text_)) {}

    // Works once per Parser, because the result is moved out at the end.
    TRegFileParse Run() {
        size_t i = 0;
        while (i < lines_.size() && Trim(lines_[i]).empty())
            ++i;
        if (i == lines_.size()) {
            Problem(0, "the file is empty");
            return std::move(result_);
        }
        // Only the right side is trimmed and the comparison is exact, so a header that is indented
        // or in another case is refused.
        U16View header = TrimRight(lines_[i]);
        if (header == u"REGEDIT4") {
            result_.Version = 4;
        } else if (header == u"Windows Registry Editor Version 5.00") {
            result_.Version = 5;
        } else {
            Problem(static_cast<int>(i) + 1, "not a registry file: the first line is neither "
                                             "\"REGEDIT4\" nor \"Windows Registry Editor "
                                             "Version 5.00\"");
            return std::move(result_);
        }
        result_.Recognised = true;
        // ParseLine takes `i` by reference: a hex value moves it to the last line it has used up,
        // and the ++i here then steps to the next unread one.
        for (++i; i < lines_.size(); ++i)
            ParseLine(i);
        return std::move(result_);
    }

  private:
    void Problem(int line, std::string reason) {
        result_.Problems.push_back({line, std::move(reason)});
    }

    // Returns false, with the problem already noted, when a character would be lost. Callers then
    // drop the operation, as a changed name would address a different key or value.
    bool ToAnsi(U16View s, std::string& out, int line, const char* what) {
        bool lossy = false;
        out = Utf16ToAnsi(s, &lossy);
        if (lossy)
            Problem(line,
                    std::string(what) + " holds characters that the ANSI code page cannot show");
        return !lossy;
    }

    void ParseLine(size_t& i) {
        int line = static_cast<int>(i) + 1;
        U16View s = Trim(lines_[i]);
        if (s.empty() || s.front() == u';') return;
        if (s.front() == u'[') return ParseKey(s, line);
        if (s.front() == u'@' || s.front() == u'"') return ParseValue(i, line);
        Problem(line, "not a key, value or comment line");
    }

    void ParseKey(U16View s, int line) {
        // Cleared before any check, so the values below a bad key line are refused instead of
        // going into the key before it.
        haveKey_ = false;
        // The last "]" closes the line, so a key name may hold one itself: "[HKCU\a]b]" gives the
        // path "a]b". Text after that last bracket is ignored.
        size_t close = s.rfind(u']');
        if (close == U16View::npos) {
            Problem(line, "the key line has no closing \"]\"");
            return;
        }
        U16View inner = s.substr(1, close - 1);
        bool del = !inner.empty() && inner.front() == u'-';
        if (del) inner.remove_prefix(1);
        size_t slash = inner.find(u'\\');
        U16View rootName = inner.substr(0, slash);
        U16View path = slash == U16View::npos ? U16View() : inner.substr(slash + 1);
        while (!path.empty() && path.back() == u'\\')
            path.remove_suffix(1);
        std::string rootAnsi = Utf16ToAnsi(rootName);
        HKEY root = RegRootFromName(rootAnsi);
        if (root == 0) {
            Problem(line, "unknown root key \"" + rootAnsi + "\"");
            return;
        }
        std::string pathAnsi;
        if (!ToAnsi(path, pathAnsi, line, "the key name")) return;
        // Tested after the trailing backslashes are gone, so "[-HKCU\]" is refused just like
        // "[-HKCU]".
        if (del && pathAnsi.empty()) {
            Problem(line, "a root key cannot be deleted");
            return;
        }
        TRegFileOp op;
        op.Kind = del ? TRegFileOpKind::DeleteKey : TRegFileOpKind::OpenKey;
        op.Line = line;
        op.Root = root;
        op.KeyPath = pathAnsi;
        result_.Ops.push_back(op);
        // Reached only when the whole key line was good; the values below rely on these fields
        // together.
        haveKey_ = true;
        keyDeleted_ = del;
        keyRoot_ = root;
        keyPath_ = pathAnsi;
        keyLine_ = line;
    }

    void ParseValue(size_t& i, int line) {
        U16View s = Trim(lines_[i]);
        std::u16string name;
        U16View rest;
        // "@" stands for the key's default value, whose name is empty.
        if (s.front() == u'@') {
            rest = s.substr(1);
        } else if (!ReadQuoted(s, name, rest)) {
            Problem(line, "the value name has no closing double quote");
            return;
        }
        rest = TrimLeft(rest);
        if (rest.empty() || rest.front() != u'=') {
            Problem(line, "\"=\" is missing after the value name");
            return;
        }
        rest = Trim(rest.substr(1));

        TRegFileOp op;
        op.Line = line;
        op.Kind = TRegFileOpKind::SetValue;
        // A bare "-" deletes the value; a quoted "-" is an ordinary string and falls to the next
        // branch.
        if (rest == u"-") {
            op.Kind = TRegFileOpKind::DeleteValue;
        } else if (!rest.empty() && rest.front() == u'"') {
            std::u16string data;
            U16View after;
            if (!ReadQuoted(rest, data, after)) {
                Problem(line, "the string has no closing double quote");
                return;
            }
            if (!Trim(after).empty()) {
                Problem(line, "unexpected text after the closing double quote");
                return;
            }
            op.Type = REG_SZ;
            AppendUtf16(op.Data, data);
            // The length is given because a view made from the literal alone would end before the
            // zero. The stored text carries its terminator: "A" becomes 41 00 00 00, and an empty
            // string 00 00.
            AppendUtf16(op.Data, std::u16string_view(u"\0", 1));
        } else if (StartsWithNoCase(rest, "dword:")) {
            DWORD v = 0;
            // No blanks are trimmed after the colon, so "dword: 1" is refused. "dword:a" gives 10,
            // stored below as 0A 00 00 00.
            if (!ParseHex(rest.substr(6), 8, v)) {
                Problem(line, "a dword value needs 1 to 8 hexadecimal digits");
                return;
            }
            op.Type = REG_DWORD;
            for (int b = 0; b < 4; ++b)
                op.Data.push_back(static_cast<BYTE>(v >> (8 * b)));
        } else if (StartsWithNoCase(rest, "hex")) {
            // On failure the problem is already noted and `i` may have moved past continuation
            // lines.
            if (!ParseHexValue(i, rest.substr(3), op)) return;
        } else {
            Problem(line, "unknown kind of value data");
            return;
        }

        // The key is checked only now, after the data was read. Returning earlier would leave the
        // continuation lines of a hex value unread, and each would be reported as a problem of its
        // own.
        if (!haveKey_) {
            Problem(line, "the value stands under no valid key line");
            return;
        }
        if (keyDeleted_) {
            Problem(line, "the value stands under a key that is being deleted (line " +
                              std::to_string(keyLine_) + ")");
            return;
        }
        if (!ToAnsi(name, op.ValueName, line, "the value name")) return;
        op.Root = keyRoot_;
        op.KeyPath = keyPath_;
        result_.Ops.push_back(std::move(op));
    }

    // `rest` follows "hex": either ":" or "(N):", then bytes, maybe continued
    // over further lines that end in "\".
    bool ParseHexValue(size_t& i, U16View rest, TRegFileOp& op) {
        // Kept before `i` moves on, so that problems name the line on which the value starts.
        int line = static_cast<int>(i) + 1;
        DWORD type = REG_BINARY;
        if (!rest.empty() && rest.front() == u'(') {
            size_t close = rest.find(u')');
            // The type is hexadecimal too: "hex(b)" is type 11 and "hex(10)" is type 16.
            if (close == U16View::npos || !ParseHex(rest.substr(1, close - 1), 8, type)) {
                Problem(line, "the type of a hex(...) value is not a hexadecimal number");
                // The rest of this value is passed over, so one mistake gives one problem, not one
                // for each further line.
                SkipContinuation(i);
                return false;
            }
            rest = rest.substr(close + 1);
        }
        if (rest.empty() || rest.front() != u':') {
            Problem(line, "\":\" is missing after \"hex\"");
            SkipContinuation(i);
            return false;
        }
        rest.remove_prefix(1);

        std::u16string all(rest);
        while (!TrimRight(all).empty() && TrimRight(all).back() == u'\\') {
            // Cuts the backslash and any blanks after it: "01,02,\" leaves "01,02,", ready for the
            // next line's bytes.
            all.resize(TrimRight(all).size() - 1);
            // Blank and comment lines inside the data are passed over.
            while (i + 1 < lines_.size() && IsBlankOrComment(lines_[i + 1]))
                ++i;
            // A backslash on the last line of data in the file is accepted; the value ends with
            // what was read so far.
            if (i + 1 >= lines_.size()) break;
            // A line that holds no hex is read for itself: a key line taken
            // into the data would put the values below it into this key.
            if (!ContinuesHex(lines_[i + 1])) {
                Problem(line, "the hex data goes on into a line that holds none");
                // `i` still stands before that line, so Run reads it next as a key or value line.
                return false;
            }
            all += Trim(lines_[++i]);
        }
        U16View bytes = Trim(all);
        op.Type = type;
        size_t pos = 0;
        // Empty text gives a value without data. After "01," `pos` is 3, the size of the text, so
        // the trailing comma ends the loop. In "01,,02" the empty token between the commas is
        // refused by ParseHex.
        while (pos < bytes.size()) {
            size_t comma = bytes.find(u',', pos);
            if (comma == U16View::npos) comma = bytes.size();
            U16View token = Trim(bytes.substr(pos, comma - pos));
            DWORD b = 0;
            bool last = comma == bytes.size();
            if (token.empty() && last && !op.Data.empty()) break; // a trailing ","
            if (!ParseHex(token, 2, b)) {
                Problem(line, "\"" + Utf16ToAnsi(token) + "\" is not a byte in hexadecimal");
                return false;
            }
            op.Data.push_back(static_cast<BYTE>(b));
            pos = comma + 1;
        }
        // Only text types are widened, and only once all lines are joined, since the test for
        // UTF-16 looks at the whole data. Binary and numeric types keep their bytes.
        if (result_.Version == 4 &&
            (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ))
            op.Data = Regedit4TextToStored(op.Data);
        return true;
    }

    // Passes over the lines that continue the data of line `i`, as the
    // continuation of ParseHexValue reads them.
    void SkipContinuation(size_t& i) {
        // Ends with `i` on the last line passed over, not the one after, because Run's loop adds
        // the final step. It must stop where ParseHexValue would, or lines would be lost or read
        // twice.
        while (i + 1 < lines_.size()) {
            U16View s = TrimRight(lines_[i]);
            if (s.empty() || s.back() != u'\\') break;
            while (i + 1 < lines_.size() && IsBlankOrComment(lines_[i + 1]))
                ++i;
            if (i + 1 >= lines_.size() || !ContinuesHex(lines_[i + 1])) break;
            ++i;
        }
    }

    // Looks at the first character only. "[", "@" and the double quote are no hex digits, so key
    // and value lines never pass as data.
    static bool ContinuesHex(U16View line) {
        U16View t = Trim(line);
        if (t.empty()) return false;
        const char16_t c = t.front();
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    }

    static bool IsBlankOrComment(U16View line) {
        U16View t = Trim(line);
        return t.empty() || t.front() == u';';
    }

    // Must stay declared before `lines_`: members are initialised in this order, and `lines_`
    // holds views into this string. A copied Parser would have views into the text of the one it
    // came from.
    std::u16string text_;
    std::vector<U16View> lines_;
    TRegFileParse result_;
    // The key fields below mean something only while this is true.
    bool haveKey_ = false;
    bool keyDeleted_ = false;
    HKEY keyRoot_ = 0;
    std::string keyPath_;
    int keyLine_ = 0;
};

} // namespace

HKEY RegRootFromName(std::string_view name) {
    struct Root {
        const char* longName;
        const char* shortName;
        HKEY key;
    };
    static const Root roots[] = {
        {"HKEY_LOCAL_MACHINE", "HKLM", HKEY_LOCAL_MACHINE},
        {"HKEY_CURRENT_USER", "HKCU", HKEY_CURRENT_USER},
        {"HKEY_CLASSES_ROOT", "HKCR", HKEY_CLASSES_ROOT},
        {"HKEY_USERS", "HKU", HKEY_USERS},
        {"HKEY_CURRENT_CONFIG", "HKCC", HKEY_CURRENT_CONFIG},
        {"HKEY_DYN_DATA", "HKDD", HKEY_DYN_DATA},
    };
    auto equalNoCase = [](std::string_view a, const char* b) {
        // The view need not end in a zero byte, so the lengths are compared first. Only `a` is
        // raised to upper case, so the names in the table must be upper case themselves.
        if (a.size() != std::strlen(b)) return false;
        for (size_t i = 0; i < a.size(); ++i) {
            char c = a[i];
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
            if (c != b[i]) return false;
        }
        return true;
    };
    for (const Root& r : roots)
        if (equalNoCase(name, r.longName) || equalNoCase(name, r.shortName)) return r.key;
    // 0 is the mark for an unknown name, which ParseKey turns into a problem.
    return 0;
}

TRegFileParse ParseRegFile(std::string_view bytes) {
    return Parser(bytes).Run();
}

} // namespace win
