#pragma once
// The in-memory INI file of the settings files: "[section]" lines, "key=value"
// entries, CR LF lines in the ANSI code page. Sections and keys are found
// case-insensitively (ASCII letters). Reading and writing the file itself is
// the owner's task: SetText takes the file's bytes, Text gives what to write.
//
// Values are stored as they are, with one exception: a value holding a line
// break (or beginning with the escape mark) is stored as the mark 0x01
// followed by the value with "%", CR and LF written as "%25", "%0D" and
// "%0A", so that it stays on its line and reads back unchanged.
#include <string>
#include <string_view>
#include <vector>

// Not synchronized: one thread at a time per object.
class TBigIniFile {
  public:
    TBigIniFile() = default;

    // Replaces the contents by the parsed text (converted from UTF-8 or
    // UTF-16 when it begins with a byte order mark). Empty lines, a line holding
    // only the end-of-file byte 0x1A and lines before the first section line
    // are ignored; sections of the same name are joined.
    void SetText(std::string_view text);
    // Every section that holds a line: its section line, its lines, and an
    // empty line.
    std::string Text() const;

    // Whether a write changed the contents since the last SetText or
    // ClearModified.
    bool Modified() const { return modified_; }
    void ClearModified() { modified_ = false; }
    // Whether the last SetText met lines that a rewrite drops (text before the
    // first section line other than empty lines), or a file in another
    // encoding (a byte order mark), which a rewrite stores in the ANSI code
    // page.
    bool HadStrayLines() const { return strayLines_; }

    bool ReadValue(std::string_view section, std::string_view key, std::string& value) const;
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;
    // Decimal, or hexadecimal with "0x" or "$"; the default when missing or no
    // 32-bit number.
    int ReadInteger(std::string_view section, std::string_view key, int defaultValue) const;
    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;

    // Replaces the first entry of the key, or appends one to the section
    // (appending the section when missing). Marks the file modified only when
    // the stored text changes.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int value);
    void DeleteKey(std::string_view section, std::string_view key);
    void EraseSection(std::string_view section);

  private:
    struct TLine {
        std::string Key;   // empty for a line without "="
        std::string Value; // stored form; the whole line when it has no "="
        bool HasEquals = false;
    };
    struct TSection {
        std::string Name;
        std::vector<TLine> Lines;
    };
    TSection* FindSection(std::string_view name);
    const TSection* FindSection(std::string_view name) const;
    static const TLine* FindLine(const TSection& section, std::string_view key);

    std::vector<TSection> sections_;
    bool modified_ = false;
    bool strayLines_ = false;
};

// The stored form of a value and back (see above); other values are kept.
std::string EscapeIniValue(std::string_view value);
std::string UnescapeIniValue(std::string_view stored);

// The INI class's integer conversion: optional sign, decimal digits, or
// hexadecimal after "0x", "0X" or "$"; false for anything else or a value
// outside 32 bits.
bool TryParseIniInteger(std::string_view text, int& value);
