// Writes of owned files are durable: the temporary is synced before it takes
// the file's place, and the folder after.
#include "AtomicFile.h"

#include "FixturePrefix.h"
#include "RegistryStore.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace win;
namespace fs = std::filesystem;

// Each writer runs with a hook that records its steps as text, which is then compared as a whole.
// The order matters after a crash: a rename that reaches the disk before the data could leave the
// name on an incomplete file, and without the folder's sync the new name itself could be lost.
TEST(AtomicFile, EveryWriterSyncsTheTemporaryBeforeTheRenameAndTheFolderAfter) {
    qstest::TempDir dir;
    qstest::WriteHives(dir.Path(), "[Software] 1797621915\n#time=1dd8f25829d19ec\n", "");
    const fs::path file = dir.Path() / "owned.txt";
    struct TCase {
        const char* name;
        fs::path target;
        // Gives 0 on success. The cases run in table order and share files: the first one meets a
        // missing owned.txt, the second one replaces what the first left.
        std::function<int()> write;
        const char* steps; // in order; "T" stands for the temporary
    } cases[] = {
        {"replace a missing file", file, [&] { return ReplaceHostFileAtomically(file, "1"); },
         "sync T, rename owned.txt, sync-folder"},
        {"replace a file", file, [&] { return ReplaceHostFileAtomically(file, "2"); },
         "sync T, rename owned.txt, sync-folder"},
        {"replace with a filler", file,
         [&] { return ReplaceHostFileWith(file, [](int fd) { return WriteHostBytes(fd, "3"); }); },
         "sync T, rename owned.txt, sync-folder"},
        {"create", dir.Path() / "created.txt",
         [&] { return CreateHostFileAtomically(dir.Path() / "created.txt", "4"); },
         "sync T, link created.txt, sync-folder"},
        {"flush a hive", dir.Path() / "system.reg",
         [&] {
             TRegistryOptions quiet;
             quiet.background = false;
             auto store = RegistryStore::Open(dir.Path(), quiet);
             HKEY h = 0;
             // Creating a key gives the flush below a change to write.
             if (LONG r = store->OpenKey(HKEY_LOCAL_MACHINE, u"Software\\New", 0, KEY_ALL_ACCESS,
                                         true, &h, nullptr))
                 return static_cast<int>(r);
             return static_cast<int>(store->Flush());
         },
         "sync T, check system.reg, rename system.reg, sync-folder"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string seen;
        SetDurableStepHookForTests([&](std::string_view step, const fs::path& at) {
            if (!seen.empty()) seen += ", ";
            seen += step;
            // This step reports the folder itself, the others a file inside it. The temporary must
            // share the target's folder, because a rename cannot cross file systems.
            if (step == "sync-folder") {
                EXPECT_EQ(at, c.target.parent_path());
                return;
            }
            EXPECT_EQ(at.parent_path(), c.target.parent_path());
            seen += ' ';
            // The temporary's name is not fixed, so it is recorded as "T".
            seen += at.filename().string().find(".qs-saving-") != std::string::npos
                        ? "T"
                        : at.filename().string();
        });
        EXPECT_EQ(c.write(), 0);
        // The hook refers to locals of this round, so it must be gone before they are.
        SetDurableStepHookForTests(nullptr);
        EXPECT_EQ(seen, c.steps);
    }
}
