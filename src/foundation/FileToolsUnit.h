#pragma once
// File, folder and path routines over Windows paths ("C:\dir\file.txt", 8-bit
// ANSI texts), all through the platform's file functions. None of them
// raises: failures give false, -1, 0, an empty text or an empty list.
//
// Listings never enter or list folders that are links; the destructive
// folder routines refuse a drive root and a folder that is itself a link,
// and remove the links inside their tree without touching what they point to.
#include "BigIni.h"
#include "StringList.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

// Days since 1899-12-30, the fraction the time of day (local time).
using TDateTime = double;

// --- Path checks and existence -------------------------------------------

// At least 3 characters, "X:\" at the start, none of * ? < > | / " CR LF NUL,
// no further ":" and no "\\" (so no UNC paths); with noControlChars no byte
// below 32 either. A syntactic check only.
bool IsValidPath(std::string_view path, bool noControlChars = false);
// A valid path on a drive that exists and is no CD-ROM; with test, a file
// "xxx_temp.tmp" is created and deleted again in the path's folder.
bool IsWritablePath(std::string_view path, bool test);
bool SafeFileExists(std::string_view path); // a file, not a folder
bool SafeDirExists(std::string_view path);
bool HasFileAttr(std::string_view path, std::uint32_t attr); // some bit of attr set
// False when missing; true when the file cannot be opened for reading.
bool IsFileLockedForRead(std::string_view path);
void WaitForFileAccess(std::string_view path, std::uint32_t timeoutMs);
// Bytes; -1 when the file is not found.
std::int64_t FileSizeOf(std::string_view path);
// kind 0 creation, 1 last access, 2 last write; local time; 0 when missing.
TDateTime GetFileDateTime(int kind, std::string_view path);
TDateTime FileAgeAsDateTime(std::string_view path);
// The "FileVersion" text of the file's version resource (TAppVerInfo: under
// its first translation); the program's own file for ""; empty on failure.
std::string GetFileVersionText(std::string_view path);

// --- Files ---------------------------------------------------------------

// Shows "Internal error cf-1" in a plain message box when the path
// is not writable, and still tries. True when the empty file was written.
bool CreateEmptyFile(std::string_view path);
void CreateEmptyFileWithPath(std::string_view path);
void TryDeleteFile(std::string_view path);
// Clears read-only, system, hidden and archive first; a link is only
// unlinked, its target keeps its attributes.
void SafeDeleteFile(std::string_view path);
void TryCopyFile(std::string_view source, std::string_view target); // overwrites
void TryMoveFile(std::string_view source, std::string_view target); // never overwrites
void ClearFileAttr(std::string_view path, std::uint32_t attr);
void SetFileAttrBit(std::string_view path, std::uint32_t attr);
void HideFile(std::string_view path);
void ShowFileProperties(std::string_view path);
// Writes a temporary file beside the target, syncs it and renames it over
// the target, so the old contents stay whole until the new ones are on disk.
// True when the file holds the text.
bool SaveTextToFile(std::string_view path, std::string_view text);
// maxLength < 0 reads all; empty on error or when missing.
std::string LoadTextFromFile(std::string_view path, std::int64_t maxLength = -1);
// The program registered to open files of the extension ("txt" or ".txt"),
// from the registry's associations; empty when none.
std::string FindExecutableForExtension(std::string_view extension);
// The CF_HDROP block: a 20-byte header (offset 20, 8-bit names), each path
// and a zero byte, then two zero bytes.
std::string MakeFileDropBlock(const TStringList& paths);
void CopyFilesToClipboard(const TStringList& paths);

// --- Folders -------------------------------------------------------------

// Creates every missing folder level of a path on a fixed drive.
void CreateFolderPath(std::string_view path);
void TryRemoveDir(std::string_view path);
std::string CreateUniqueSubFolder(std::string_view base);
std::string MakeUniqueFileName(std::string_view folder, std::string_view prefix,
                               std::string_view suffix);
void CopyFolderTree(std::string_view source, std::string_view target);
// Empties the folder; it stays itself. Refuses a drive root and a folder
// that is a link. False when refused or something is left.
bool DeleteFolderContents(std::string_view folder);
// Wipes every file below the folder, then the folders, then the folder.
// Refuses a drive root and a folder that is a link.
void WipeFolderTree(std::string_view folder, int zeroOnePasses, int randomPasses);
std::string ExtractParentFolder(std::string_view path);
std::string ExtractLastPathPart(std::string_view path);
void EnsureEndsWith(std::string& text, char suffix);
std::string ExpandLongPathName(std::string_view path);

// --- Listings ("full" items are paths, otherwise names) -------------------

TStringList ListFiles(std::string_view folder, bool recursive, std::string_view masks, bool full);
std::string ListFilesAsText(std::string_view folder, bool recursive, std::string_view masks,
                            bool full);
TStringList ListSubFolders(std::string_view folder, bool recursive, bool full);
TStringList ListSubFoldersToDepth(std::string_view folder, int depth, bool full);
TStringList ListFolderNames(std::string_view folder);
// Masks separated by ";", exclusions written " -mask"; excludedTexts may be
// null.
bool MatchesFileMasks(std::string_view fileName, std::string_view masks,
                      const TStringList* excludedTexts);
TStringList FindFileInFolders(std::string_view fileName, const TStringList& folders);
TStringList FindFolderInSearchDirs(std::string_view relativePath, const TStringList& searchFolders);
// With a cleaner, values are read through TFileTools and passed through it
// (the translator's language-value cleaning); otherwise with ReadIniValue.
using TIniValueCleaner = std::function<std::string(const std::string&)>;
std::string FindFileByIniValue(std::string_view folder, bool recursive, std::string_view section,
                               std::string_view key, std::string_view value,
                               const TIniValueCleaner& cleaner = {});

// --- INI values ----------------------------------------------------------

std::string ReadIniValue(std::string_view path, std::string_view section, std::string_view key);
// Creates folders and file when missing; the file is rewritten safely.
void WriteIniValue(std::string_view path, std::string_view section, std::string_view key,
                   std::string_view value);

// Keeps one INI file parsed and reads it again only when another file is
// asked for or its last-write time changed.
// Not synchronized: one thread at a time per object.
class TFileTools {
  public:
    TFileTools();
    void OpenFile(std::string_view path);
    std::string ReadString(std::string_view path, std::string_view section, std::string_view key);

  private:
    std::unique_ptr<TBigIniFile> Ini;
    std::string IniFileName;
    TDateTime CachedAge = 0;
};

// --- Size text -----------------------------------------------------------

// mode 0: size in bytes, mode 1: size in megabytes. Empty for a negative
// size or another mode.
std::string FormatSizeText(std::string_view numberFormat, std::string_view bytesWord,
                           std::string_view kiloWord, int mode, std::string_view gigaWord,
                           std::string_view megaWord, std::int64_t size);

// --- Hooks the shell installs --------------------------------------------

// Puts a CF_HDROP block of these paths on the clipboard.
using TFileDropHook = void (*)(const TStringList& paths, const std::string& dropBlock);
void SetFileDropHook(TFileDropHook hook);
// Opens the shell's properties dialog of a file or folder.
using TShowPropertiesHook = void (*)(const std::string& path);
void SetShowPropertiesHook(TShowPropertiesHook hook);
