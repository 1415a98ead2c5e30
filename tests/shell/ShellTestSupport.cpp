/*
 * Supplies what the shell tests run on: one QApplication, a recorder in place of modal boxes, and
 * the service objects in AppObjects. The application is registered as a googletest environment
 * during static initialization, so it exists before the first test and is deleted after the last.
 * The recorder and the services are installed by each test that needs them.
 */
#include "ShellTestSupport.h"

#include "CoreUnit.h"
#include "ListViewSorter.h"
#include "SettingsManagerUnit.h"
#include "TransHandlerUnit.h"
#include "UserMessageHook.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>

namespace qstest {
namespace {

// One QApplication for the whole run, on the offscreen platform unless the
// caller chose another.
class QtEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        // Qt reads this variable while QApplication is constructed, so it has to be set first.
        if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // QApplication keeps references to argc and argv, so both must live as long as it does,
        // hence static.
        static int argc = 1;
        static char name[] = "shell_tests";
        static char* argv[] = {name, nullptr};
        app_ = new QApplication(argc, argv);
    }
    void TearDown() override {
        delete app_;
        app_ = nullptr;
    }

  private:
    QApplication* app_ = nullptr;
};

// The comma expression gives the constant a value while its initializer does the registration.
// Googletest takes ownership of the environment, so nothing here deletes it.
const bool registered = (::testing::AddGlobalTestEnvironment(new QtEnvironment), true);

} // namespace

void RecordingBoxes::ShowMessage(QWidget*, std::string_view text, TMessageKind) {
    Shown.emplace_back(text);
}

int RecordingBoxes::Ask(QWidget*, std::string_view text, bool) {
    Shown.emplace_back(text);
    return Answer;
}

std::optional<std::string> RecordingBoxes::AskText(QWidget*, std::string_view prompt,
                                                   std::string_view) {
    Shown.emplace_back(prompt);
    return TextAnswer;
}

BoxRecorder::BoxRecorder() {
    auto boxes = std::make_unique<RecordingBoxes>();
    // Ownership moves away on the next line, so a plain pointer is kept for Boxes() and the hook.
    // It is valid until the destructor replaces the boxes.
    boxes_ = boxes.get();
    SetMessageBoxes(std::move(boxes));
    SetUserMessageHook([this](std::string_view text) { boxes_->Shown.emplace_back(text); });
}

BoxRecorder::~BoxRecorder() {
    // The hook writes through boxes_, so it is removed before the boxes are given up.
    SetUserMessageHook({});
    SetMessageBoxes(nullptr);
}

std::filesystem::path EnglishLanguageFile() {
    return std::filesystem::path(QS_SOURCE_DIR) / "data" / "Languages" / "English.lng";
}

void InstallTestAppObjects(const std::string& configDir) {
    AppObjects.Settings = std::make_unique<TSettingsManager>(configDir);
    AppObjects.Messaging = std::make_unique<TMessagingManager>();
    // Errors and warnings then go to message boxes, where a BoxRecorder can see them.
    AppObjects.Messaging->UseInfoBoxes = 0;
    AppObjects.ListSorter = std::make_shared<TListViewSorter>();
    AppObjects.Translator = std::make_unique<TTranslator>();
    AppObjects.Translator->LoadBuiltInEnglish();
    AppObjects.Translator->RegisterAllSlots();
    AppObjects.Translator->TranslateForm(nullptr, false);
}

} // namespace qstest
