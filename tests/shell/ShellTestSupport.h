#pragma once
// What the shell's tests share: a Qt application on the offscreen platform,
// message boxes that answer without waiting, and the language files.
#include "MessagingManagerUnit.h"

#include <filesystem>
#include <string>
#include <vector>

namespace qstest {

// Records every modal box instead of showing it; questions get `Answer`.
class RecordingBoxes : public TMessageBoxes {
  public:
    void ShowMessage(QWidget* owner, std::string_view text, TMessageKind kind) override;
    int Ask(QWidget* owner, std::string_view text, bool withCancel) override;
    std::optional<std::string> AskText(QWidget* owner, std::string_view prompt,
                                       std::string_view defaultText) override;

    std::vector<std::string> Shown;
    int Answer = kIdYes;
    std::optional<std::string> TextAnswer;
};

// Installs RecordingBoxes for the scope and routes plain message boxes of
// the lower layers to it; gives them back at the end.
class BoxRecorder {
  public:
    BoxRecorder();
    ~BoxRecorder();
    RecordingBoxes& Boxes() { return *boxes_; }

  private:
    RecordingBoxes* boxes_;
};

// The service objects a window needs: settings in `configDir` (a Windows
// folder of the opened system), messaging without info boxes, the list
// sorter and the built-in English texts.
void InstallTestAppObjects(const std::string& configDir);

// The English language file of the repository.
std::filesystem::path EnglishLanguageFile();

} // namespace qstest
