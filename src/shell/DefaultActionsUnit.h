#pragma once
// What every window does alike when it is created, shown, hidden, activated,
// closed or given a key, and how every list view sorts by a header click;
// the windows' own handlers forward here ("DefActions:" lines of the debug
// log). The per-window hooks are registered by window class. GUI thread
// only; the close and hide routines process messages and guard against
// being entered again meanwhile.
#include "SettingsManagerUnit.h"

#include <QWidget>

#include <functional>
#include <string>
#include <string_view>

class QComboBox;
class QKeyEvent;
class TSuperListView;

// The hooks of one window class ("TMainForm"); an empty one is not called.
struct TFormHooks {
    std::function<void(QWidget*)> OnCreate;
    std::function<void(QWidget*)> OnShow;
    std::function<void(QWidget*)> OnHide;
    // The registry cleaner's preset writing and reading (file, description).
    std::function<void(QWidget*, const std::string& file, const std::string& description)>
        SavePreferences;
    std::function<void(QWidget*, const std::string& file)> LoadPreferences;
    // The window's Age and Comment store, flushed when it closes.
    std::function<void(QWidget*)> FlushAgeComments;
};
void RegisterFormHooks(std::string className, TFormHooks hooks);
void ClearFormHooks();
// The class name the hooks are found by: the form id's class, else the Qt
// class name.
std::string FormClassOf(const QWidget* window);

// The window the first window made the application's main window.
void SetApplicationMainForm(QWidget* window);

void dFormCreate(QWidget* window);
void dFormCloseQuery(QWidget* window, bool& canClose);
void dFormShow(QWidget* window);
void dFormHide(QWidget* window);
void dFormActivate(QWidget* window);
void dFormKeyDown(QWidget* window, int& key, Qt::KeyboardModifiers shift);
void dLwOnMouseUp(TSuperListView* list, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x,
                  int y);
void dLwColClick(TSuperListView* list, int column);
void AutoSort(TSuperListView* list);
void dPrefSave(QObject* sender, QComboBox* combo);
void dPrefLoad(QObject* sender, QComboBox* combo);
bool AnotherFormVisible(const QWidget* window);

// The preset folder of a tool ("RegCleaner") and the file of a description;
// empty when none has it.
std::string PresetFolder(std::string_view tool);
std::string FindPresetFile(const std::string& folder, std::string_view description);

// A list view as the settings manager's column routines see it.
TListViewInfo ListViewInfoOf(TSuperListView* list);
// Restores the stored column widths; one column with nothing stored keeps
// its automatic width.
bool LoadListColumns(TSuperListView* list);
void SaveListColumns(TSuperListView* list);

// An error escaping a window routine: logged, and a short message shown.
void ReportWindowError(const QWidget* window, std::string_view where, const char* what);

// The base of the program's windows: its events go to the shared routines.
// Windows override the On* handlers to do more, calling these first.
class TDefaultForm : public QWidget {
    Q_OBJECT
  public:
    explicit TDefaultForm(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

    // Call at the end of the constructor, once the controls exist.
    void FormCreated();

  protected:
    virtual void FormShow() { dFormShow(this); }
    virtual void FormHide() { dFormHide(this); }
    virtual void FormActivate() { dFormActivate(this); }
    virtual void FormCloseQuery(bool& canClose) { dFormCloseQuery(this, canClose); }
    virtual void FormKeyDown(int& key, Qt::KeyboardModifiers shift) {
        dFormKeyDown(this, key, shift);
    }

    // Ctrl+A, Ctrl+I and Ctrl+N of a check list box reach the window's
    // routine before the box uses them.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
};
