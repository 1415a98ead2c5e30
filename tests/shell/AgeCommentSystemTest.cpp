/*
 * Tests how TACSystem adds age and comment columns to a list view and keeps their contents in a
 * store file. A row's caption and sub items form a key; marks and comments are saved under it and
 * looked up again when the list is refilled or a new object opens the same store. The fixture
 * supplies the list, a scratch drive for the file and recorded message boxes that answer the
 * comment prompt.
 */
#include "AgeCommentSystem.h"

#include "HostFileIo.h"
#include "ScratchDrive.h"
#include "ShellTestSupport.h"
#include "SuperListView.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include <sys/stat.h>

namespace {

constexpr char kStore[] = "C:\\Program Files\\Quillstone Pro\\Settings\\AgeCommentSys_Test.dat";

class AgeCommentSystemTest : public ::testing::Test {
  protected:
    void SetUp() override {
        window_ = std::make_unique<QWidget>();
        window_->setObjectName("SoftwareManagerForm");
        window_->resize(800, 400);
        // The window owns the list as its Qt parent, so this pointer holds only as long as window_
        // does.
        list_ = new TSuperListView(window_.get());
        list_->resize(800, 300);
    }

    // The options decide the column numbers: with both on, age is 0, the two named columns are 1
    // and 2, and comment is 3. With age off, comment moves to 2 and AgeColumn gives -1.
    std::unique_ptr<TACSystem> Open(bool comments, bool age) {
        auto ac = std::make_unique<TACSystem>(kStore);
        ac->SetOptions(comments, age);
        ac->SetAgeTexts("Old", "New");
        ac->BindListView(list_);
        ac->SetColumns({"Name", "Publisher"});
        return ac;
    }

    // The list filled again, as a window does after a refresh.
    void Fill(TACSystem& ac) {
        list_->ClearAll();
        ac.AddItemValues("Alpha Tool", {"Maker One"}, nullptr);
        ac.AddItemValues("Beta=Tool [x]", {"Maker Two"}, nullptr);
        // Rows are flushed here because the tests go on to read them by index.
        list_->FlushAll();
    }

    qstest::ScratchDrive drive_;
    qstest::BoxRecorder boxes_;
    std::unique_ptr<QWidget> window_;
    TSuperListView* list_ = nullptr;
};

TEST_F(AgeCommentSystemTest, KeysAreMadeFromTheRowsOwnValues) {
    auto ac = Open(true, true);
    struct Case {
        int listNumber;
        const char* caption;
        std::vector<std::string> subItems;
        const char* key;
    };
    // Keys are in lower case, with spaces, = and brackets turned into underscores, so Beta=Tool
    // [x] gives beta_tool__x_. Outer spaces, tabs and line breaks are dropped, an empty sub item
    // adds no dot, and a list number of 3 goes in front as 3. while -1 adds nothing.
    const Case cases[] = {
        {-1, "Beta=Tool [x]", {"Maker Two"}, "beta_tool__x_.maker_two"},
        {-1, "BETA=TOOL [X]", {"MAKER TWO"}, "beta_tool__x_.maker_two"},
        {3, "Alpha", {}, "3.alpha"},
        {-1, "  Tab\there\r\n", {""}, "tabhere"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        ac->SetListNumber(c.listNumber);
        std::string key;
        ac->MakeItemKey(c.caption, c.subItems, key);
        EXPECT_EQ(key, c.key);
    }
}

TEST_F(AgeCommentSystemTest, MarksAndCommentsSurviveARefillAndANewRun) {
    {
        auto ac = Open(true, true);
        EXPECT_EQ(ac->AgeColumn(), 0);
        EXPECT_EQ(ac->CommentColumn(), 3);
        Fill(*ac);
        EXPECT_EQ(ac->GetAgeText(0), "New");
        EXPECT_TRUE(ac->IsNewItem(1));
        EXPECT_EQ(ac->GetItemCaption(1), "Beta=Tool [x]");
        EXPECT_EQ(ac->GetSubItem(1, 0), "Maker Two");
        ac->MarkItemAge(1, false);
        EXPECT_EQ(ac->GetAgeText(1), "Old");
        boxes_.Boxes().TextAnswer = "keep this";
        ac->EditComment(0);
        EXPECT_EQ(ac->GetComment(0), "keep this");
        Fill(*ac);
        EXPECT_EQ(ac->GetAgeText(0), "New");
        EXPECT_EQ(ac->GetAgeText(1), "Old") << "the cache was emptied by the write";
        EXPECT_EQ(ac->GetComment(0), "keep this");
    }
    // The first object is gone by now, so what this one shows can only come from the store.
    auto again = Open(true, true);
    Fill(*again);
    EXPECT_EQ(again->GetAgeText(1), "Old");
    EXPECT_EQ(again->GetComment(0), "keep this");
    again->MarkItemAge(1, true);
    Fill(*again);
    EXPECT_TRUE(again->IsNewItem(1));
}

TEST_F(AgeCommentSystemTest, ACancelledEditChangesNothingAndShortRowsArePadded) {
    auto ac = Open(true, false);
    EXPECT_EQ(ac->AgeColumn(), -1);
    EXPECT_EQ(ac->CommentColumn(), 2);
    // Added straight to the list, so the row has its caption alone. The cancelled edit must leave
    // it at one text, while a real one pads it to three, since the comment belongs at column 2.
    list_->AddItemValues("Lonely", {}, nullptr); // a row without sub items
    list_->FlushAll();
    boxes_.Boxes().TextAnswer.reset();
    ac->EditComment(0);
    EXPECT_EQ(list_->Model().Row(0).Texts.size(), 1u);
    boxes_.Boxes().TextAnswer = "line one\r\nline two";
    ac->EditComment(0);
    EXPECT_EQ(list_->Model().Row(0).Texts.size(), 3u);
    EXPECT_EQ(ac->GetComment(0), "line one\r\nline two");
    ac.reset();
    auto again = Open(true, false);
    // Starts as true, so the false expected below must have been set by the call.
    bool isNew = true;
    std::string comment;
    again->ReadItemData("lonely", isNew, comment);
    EXPECT_EQ(comment, "line one\r\nline two") << "a comment with line breaks reads back";
    EXPECT_FALSE(isNew) << "with the age hidden no row is new";
}

TEST_F(AgeCommentSystemTest, AnEditReplacesTheStoreWholeInsteadOfWritingIntoIt) {
    auto ac = Open(false, true);
    Fill(*ac);
    // This first mark creates the store, which gives the inode that the second write is compared
    // with.
    ac->MarkItemAge(0, false);
    const std::filesystem::path host = drive_.Host(kStore);
    struct stat before {};
    ASSERT_EQ(::stat(host.c_str(), &before), 0);
    ac->MarkItemAge(1, false);
    struct stat after {};
    ASSERT_EQ(::stat(host.c_str(), &after), 0);
    // A new file renamed over the old one: a reader never sees half of it.
    EXPECT_NE(before.st_ino, after.st_ino);
    // An old row is stored as 1 under its key. With comments off the file has no other section,
    // and the first mark must survive the second write.
    EXPECT_EQ(*ReadHostFile(host),
              "[Age]\r\nalpha_tool.maker_one=1\r\nbeta_tool__x_.maker_two=1\r\n\r\n");
    int files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(host.parent_path()))
        ++files;
    EXPECT_EQ(files, 1) << "no temporary is left beside the store";
}

} // namespace
