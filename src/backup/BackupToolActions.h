#pragma once
// What the backup tool window computes and does, without its widgets: the
// sets listed on its three tabs with their state, restore and remove of the
// selected sets, description changes, duplicates, the set's files shown or
// copied, the six custom backups and the upload of restored entries. The
// window asks the user and shows what an action gives back. GUI thread only;
// long actions pump messages and refuse to start while another one runs.
#include "BackupTool.h"
#include "BackupWindowTexts.h"
#include "StringList.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TSettingsManager;

// Where the opened system keeps the program's files, with a trailing "\".
struct TBackupPlaces {
    std::string BackupDir;
    std::string TempDir;
    std::string ConfigDir;
    std::string ProductName;
    std::string ProgramVersion;
};

enum class TBackupSetState {
    Sound,
    IndexDamaged,   // no Index.dat with an ID
    EntriesDamaged, // Entries.reg does not read as a registry file
    FilesMissing,   // Files.dat names copies that are not in the set
    UnsafeNames,    // a saved place would lead out of where a set restores to
    FolderGone,
};

// A set's state as its files show it; a set that is not sound is never
// restored, not even in part.
struct TBackupSetCheck {
    TBackupSetState State = TBackupSetState::Sound;
    std::string Reason; // empty when sound
    bool Sound() const { return State == TBackupSetState::Sound; }
};
TBackupSetCheck CheckBackupSet(const TBackupInfo& info, const TBackupWindowTexts& texts);

// Tab 0 registry, 1 files, 2 other backups.
bool SetBelongsOnTab(const TBackupInfo& info, int tab);

// One row of the list.
struct TBackupSetRow {
    std::string Caption; // the description, or Misc.1 when it is empty
    std::string TypeText;
    std::string SizeText;
    std::string FolderName; // the "ID" column; actions find the set by it
    std::string DateText;
    std::string StateText; // empty when the set is sound
    TBackupInfo Info;
    TBackupSetCheck Check;
};

// What an action gives the window to show, in order.
struct TBackupMessage {
    enum class TKind { Error, Warning, Information };
    TKind Kind = TKind::Information;
    std::string Text;
};

struct TBackupOutcome {
    // Filled when the action was refused: the error list (headed by
    // InsufficientInput.1) and nothing was done.
    std::vector<std::string> InputErrors;
    std::vector<TBackupMessage> Messages;
    bool Succeeded = false;
    bool ListChanged = false; // the list wants to be filled again
    bool Refused() const { return !InputErrors.empty(); }
};

// The upload of restored entries to the maker's web service.
class TBackupFeedbackService {
  public:
    enum class TStatus { Ok, Failed, ServerError };
    struct TAnswer {
        TStatus Status = TStatus::Failed;
        std::string Text; // the server's error text for ServerError
    };
    virtual ~TBackupFeedbackService() = default;
    // False while the service has no address: no upload is offered then.
    virtual bool Configured() const = 0;
    // Sends one registry line as the "entry" of the backup feedback request;
    // the service percent-encodes it and signs what it sends.
    virtual TAnswer SendEntry(std::string_view entry) = 0;
};

// The lines an upload would send and the sets they come from.
struct TFeedbackPlan {
    struct TLine {
        std::string Text;
        int Set = 0; // index into Sets
    };
    std::vector<std::string> Sets; // their Index.dat files
    std::vector<TLine> Lines;
    bool Offer() const { return !Sets.empty(); }
};

// The lines of restored Entries.reg texts that an upload sends: value and key
// lines, each value line behind its key header, without the kinds of lines
// that tell nothing, thinned out when there are many.
std::vector<std::string> FilterFeedbackLines(const std::vector<std::string>& lines);

class TBackupToolActions {
  public:
    TBackupToolActions(TBackupPlaces places, TSettingsManager& settings,
                       const TBackupWindowTexts& texts);

    const TBackupPlaces& Places() const { return places_; }
    bool Busy() const { return busy_; }

    // Cleans up the backup folder and lists the sets of the tab; false (and
    // nothing touched) while another action runs.
    bool ListSets(int tab, TBackupProgress* progress, std::vector<TBackupSetRow>& rows);
    std::string CaptionOf(std::string_view description) const;

    // The status bar: "{1} of {2} selected".
    std::string SelectionText(std::size_t selected, std::size_t all) const;
    // Which items of the list's menu show, with `marked` rows selected.
    struct TMenuState {
        bool ChangeDescription = false, Explore = false, Properties = false, CopyStructure = false,
             Duplicate = false, ShowEntries = false, ShowFiles = false, CustomRestore = false;
    };
    static TMenuState MenuState(int tab, std::size_t marked);

    // The error list for an action on the selected rows; empty when it may run.
    std::vector<std::string> CheckSelection(std::size_t selectedCount) const;

    TBackupOutcome Restore(const std::vector<TBackupSetRow>& rows, TBackupProgress* progress);
    // After the window's confirmation (Confirmations.7 or .8).
    TBackupOutcome Remove(const std::vector<TBackupSetRow>& rows, TBackupProgress* progress);
    TBackupOutcome ChangeDescription(TBackupSetRow& row, std::string_view text);
    TBackupOutcome Duplicate(const TBackupSetRow& row, std::string_view text,
                             TBackupProgress* progress);

    // The set's Entries.reg to open in the file viewer; empty when none.
    std::string EntriesFileToShow(const TBackupSetRow& row) const;
    // Writes the original places of the set's files to a new text file in
    // the temporary folder and gives its path (empty on failure).
    std::string WriteFileList(const TBackupSetRow& row, TBackupProgress* progress);
    // Every file below the set folder (full paths).
    TStringList SetFiles(const TBackupSetRow& row) const;
    // Copies the set's files, flattened, into a new folder on the Desktop of
    // the opened system; the folder, or empty with an error message.
    TBackupOutcome CopyToDesktop(const TBackupSetRow& row, std::string& target);
    // Puts the set's files on the clipboard as a file drop; true when the
    // one-time hint (InformationMessages.11) is to be shown now.
    bool CopyToClipboard(const TBackupSetRow& row);

    // The menu tags of the custom backups: 9, 2, 3, 4, 7 and 8.
    struct TCustomSource {
        std::vector<std::string> Folders;
        std::vector<std::string> Keys;
    };
    TCustomSource CustomBackupSource(int tag) const;
    TBackupOutcome CustomBackup(int tag, std::string_view description, TBackupProgress* progress);

    // Whether to offer the upload after a restore of these rows, and what
    // it would send.
    TFeedbackPlan PlanFeedback(const std::vector<TBackupSetRow>& rows,
                               const TBackupFeedbackService* service);
    // After the user agreed to BackupFeedback.1 and .2. Each set is marked
    // "Done" once all of its lines were sent.
    TBackupOutcome SendFeedback(const TFeedbackPlan& plan, TBackupFeedbackService& service);

  private:
    friend class TCustRestoreActions;
    // Taken by every action that may pump messages: a click that arrives
    // while it runs finds the tool busy.
    class TBusyGuard {
      public:
        explicit TBusyGuard(bool& busy) : busy_(busy), owner_(!busy) { busy_ = true; }
        ~TBusyGuard() {
            if (owner_) busy_ = false;
        }
        TBusyGuard(const TBusyGuard&) = delete;
        TBusyGuard& operator=(const TBusyGuard&) = delete;
        bool Acquired() const { return owner_; }

      private:
        bool& busy_;
        bool owner_;
    };
    std::unique_ptr<TBackupTool> NewTool(std::uint8_t mode = 0) const;
    std::string SetFolderOf(const TBackupSetRow& row) const;
    TBackupOutcome Refusal(std::vector<std::string> errors) const;
    TBackupOutcome BusyRefusal() const;
    void AddFailureMessages(const TStringList& failures, TBackupOutcome& outcome) const;

    TBackupPlaces places_;
    TSettingsManager& settings_;
    const TBackupWindowTexts& texts_;
    bool busy_ = false;
};
