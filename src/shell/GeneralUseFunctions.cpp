/*
 * Decides whether a file is an acceptable language file: existence and size are tested first, and
 * only then is access waited for and the header compared, ignoring case.
 */
#include "GeneralUseFunctions.h"

#include "AnsiText.h"
#include "CoreUnit.h"
#include "FileToolsUnit.h"
#include "StringToolsUnit.h"
#include "TransHandlerUnit.h"

namespace {

std::string HeaderValue(std::string_view file, std::string_view key) {
    // Cut before trimming, so blanks in front of a trailing // remark don't spoil the comparison.
    return Trim(CutAtDoubleSlash(ReadIniValue(file, "Header", key)));
}

} // namespace

bool IsValTrans(std::string_view fileName) {
    CoreLog("GF:IsValTrans1 Filename=" + std::string(fileName));
    bool valid = false;
    if (!fileName.empty() && SafeFileExists(fileName) && FileSizeOf(fileName) >= 30000) {
        WaitForFileAccess(fileName, 5000);
        valid = SameText(HeaderValue(fileName, "ProgDef"), kLangProgDef) &&
                SameText(HeaderValue(fileName, "ProgVersion"), kLangProgVersion) &&
                SameText(HeaderValue(fileName, "LangVersion"), ProductInfo.LangVersion);
    }
    CoreLog(std::string("GF:IsValTrans2 Result=") + (valid ? "True" : "False"));
    return valid;
}
