#pragma once
// Registry path texts and text encodings of the string library: root-key
// names, short display forms of registry paths, the grouping name of a path,
// entity and query escaping, mail dates, SHA-1 digests, ROT13, the text
// fingerprint and the width estimate of a text on screen.
#include "WinTypes.h"

#include <ctime>
#include <string>
#include <string_view>

// --- Root keys.

// "HKEY_LOCAL_MACHINE" ...; empty for any other value.
std::string RootKeyToName(win::HKEY root);
// The root key of one of the six full names; HKEY_LOCAL_MACHINE for any
// other text (short forms such as "HKLM" included).
win::HKEY RootKeyFromName(std::string_view name);
bool IsRootKeyName(std::string_view name);

// --- Registry paths.

// Every component followed by "\"; the root name in its short form ("HKLM"),
// and unless keepWords the common words too ("Soft", "MSoft", "Win" ...).
std::string AbbreviateRegPath(std::string_view path, bool keepWords);
// The part of a key path that names the thing it belongs to: the rest after
// a known prefix such as ...\Uninstall\, or valueName when nothing follows.
std::string RegPathGroupName(std::string_view path, std::string_view valueName);

// --- Escaping.

std::string HtmlEscape(std::string_view text);
// Without drop the five XML characters become entities; with drop they are
// deleted.
std::string XmlEscape(std::string_view text, bool drop);
// Every "<br>" (any case) becomes CR LF.
std::string BrToLineBreaks(std::string_view text);
// A text made safe to stand as one value in a web address: every byte but
// the unreserved ones (letters, digits, "-", ".", "_", "~") is written as
// "%" and two upper-case hexadecimal digits.
std::string EncodeQueryText(std::string_view text);

// --- Dates.

// "Fri, 18 Dec 2026 19:33:06 +0100": the local time with its offset.
std::string MailDateNow();
// The same for a given moment, in the local time zone.
std::string MailDate(std::time_t moment);

// --- Digests and ciphers.

// SHA-1 as 40 upper-case hexadecimal digits.
std::string Sha1OfText(std::string_view text);
// SHA-1 of a file's bytes (host path); empty when the file cannot be read.
std::string Sha1OfFile(const std::string& path);
// Sha1OfText of key + text + key + the decimal length of key.
std::string KeyedTextDigest(std::string_view text, std::string_view key);
std::string Rot13(std::string_view text);
// A 32-digit identifier of a text, independent of letter case. Stored ids
// depend on it: never change the computation.
std::string TextFingerprint(std::string_view text);

// --- Width on screen.

// A pixel estimate of the trimmed text in the program's default font.
int EstimateTextWidth(std::string_view text);

// What TextWidthOf measures with: a drawing surface of the GUI, which may
// raise when it cannot measure.
// Measures on the thread that owns its font (the GUI thread).
class TTextCanvas {
  public:
    virtual ~TTextCanvas() = default;
    virtual int TextWidth(std::string_view text) = 0;
};

// The canvas's own measure; EstimateTextWidth when measuring raises; 0
// without a canvas.
int TextWidthOf(TTextCanvas* canvas, std::string_view text);
