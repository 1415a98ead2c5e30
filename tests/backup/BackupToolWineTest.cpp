// Key trees of Wine's own, backed up, deleted and restored by us, read the
// same to Wine's registry tool as before.
#include "BackupTool.h"
#include "OpenedSystem.h"
#include "TestSupport.h"
#include "WineSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

TEST(BackupToolWineTest, DeletedTreesOfWinesOwnComeBackAsWineExportedThem) {
    QS_REQUIRE_WINE_PREFIX();
    qstest::TempDir dir;
    const fs::path prefix = qstest::PrivateWinePrefix(dir.Path());
    // The sets lie outside the prefix: its drive C: is shared by the run.
    fs::create_directories(dir.Path() / "Backups");
    const std::string root = qstest::WinePathOf(dir.Path() / "Backups") + "\\";
    const struct {
        const char* full;
        const char* brief; // as Wine's tool names it
    } keys[] = {
        {"HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Enum",
         "HKLM\\System\\CurrentControlSet\\Enum"},
        {"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontLink",
         "HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontLink"},
        {"HKEY_CURRENT_USER\\Control Panel\\Desktop", "HKCU\\Control Panel\\Desktop"},
    };
    auto exportAll = [&](const std::string& tag) {
        std::vector<std::string> files;
        for (std::size_t i = 0; i < std::size(keys); ++i) {
            const fs::path file = dir.Path() / (tag + std::to_string(i) + ".reg");
            int code = -1;
            qstest::RunWine(
                prefix, {"wine", "reg", "export", keys[i].brief, qstest::WinePathOf(file), "/y"},
                &code);
            EXPECT_EQ(code, 0) << keys[i].brief;
            files.push_back(qstest::ReadFileBytes(file));
        }
        qstest::WaitForWineServer(prefix);
        return files;
    };
    const std::vector<std::string> before = exportAll("before");
    for (const std::string& text : before)
        ASSERT_GT(text.size(), 100u);

    std::string index;
    {
        qstest::OpenedSystem system;
        system.Open(prefix);
        TBackupTool tool("B", "K", "M", "G", 0);
        ASSERT_TRUE(tool.CreateBackup(root, "Wine's own", "Quillstone Pro", "3.0", 9));
        for (const auto& key : keys) {
            SCOPED_TRACE(key.full);
            ASSERT_TRUE(tool.BackupKey(key.full)) << tool.LastError();
            EXPECT_EQ(tool.DeleteKey(key.full), 0);
            EXPECT_FALSE(tool.KeyExists(key.full));
        }
        // Wine names a key below International with characters no 8-bit
        // name holds: that tree cannot be saved whole, so it is not deleted.
        EXPECT_FALSE(tool.BackupKey("HKEY_CURRENT_USER\\Control Panel\\International"));
        EXPECT_TRUE(tool.KeyExists("HKEY_CURRENT_USER\\Control Panel\\International\\Geo"));
        index = tool.GetIndexFile();
    }
    {
        qstest::OpenedSystem system;
        system.Open(prefix);
        TBackupTool tool("B", "K", "M", "G", 0);
        for (const auto& key : keys)
            ASSERT_FALSE(tool.KeyExists(key.full)) << "the deletion was not saved";
        EXPECT_EQ(tool.RestoreBackup(index, nullptr).Text(), "");
    }
    const std::vector<std::string> after = exportAll("after");
    for (std::size_t i = 0; i < std::size(keys); ++i)
        EXPECT_TRUE(after[i] == before[i]) << keys[i].brief << " differs after the restore";
}
