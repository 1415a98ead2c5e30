#pragma once
// Six strings of an executable's version resource, found under the file's
// first translation (language and code page). A file without a translation
// list is looked up under the translation read before, so one object used
// for several files carries its last translation over. Nothing raises: a
// missing file, a file without version resource or a missing item gives
// empty strings.
#include "PeVersionReader.h"

#include <optional>
#include <string>
#include <string_view>

// Not synchronized: one thread at a time per object.
class TAppVerInfo {
  public:
    // The current file is the program's own executable, whose translation
    // is read.
    TAppVerInfo();

    // Makes `fileName` (a Windows path) current and fills the six strings.
    void LoadFromFile(std::string_view fileName);
    // One string of the version resource that LoadFromFile holds while it
    // runs; empty at any other time.
    std::string GetVersionString(std::string_view itemName);
    // The current file's first translation, when it has one.
    void ReadTranslation();

    const std::string& CompanyName() const { return companyName_; }
    const std::string& FileDescription() const { return fileDescription_; }
    const std::string& FileVersion() const { return fileVersion_; }
    const std::string& LegalCopyright() const { return legalCopyright_; }
    const std::string& OriginalFilename() const { return originalFilename_; }
    const std::string& Comments() const { return comments_; }

    const std::string& FileName() const { return fileName_; }
    // Eight upper-case hexadecimal digits, language first ("040904B0").
    const std::string& Translation() const { return translation_; }

  private:
    void TakeTranslation(const win::TVersionInfo& info);

    std::string fileName_;
    std::string translation_;
    const win::TVersionInfo* loaded_ = nullptr; // only while LoadFromFile runs
    std::string companyName_, fileDescription_, fileVersion_, legalCopyright_, originalFilename_,
        comments_;
};
