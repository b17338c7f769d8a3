// Modal requests answered by the headless host's script.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/path.h"
#include "platform/host/headless.h"
#include "platform/win/modal.h"

namespace plat {
namespace {

class HostModal : public ::testing::Test {
protected:
    HeadlessHost host;
    std::vector<std::string> failures;
    std::string start, root;
    void SetUp() override {
        host.OnUnexpected([this](const std::string& text) { failures.push_back(text); });
        start = CurrentFolder();
        root = (std::filesystem::temp_directory_path() / ("quillon_modal_" + std::to_string(::getpid()))).string();
        std::filesystem::create_directories(root + "/Data/3D");
        std::ofstream(root + "/Data/3D/box.zvp") << "x";
    }
    void TearDown() override {
        SetCurrentFolder(start);
        std::filesystem::remove_all(root);
    }
};

TEST_F(HostModal, MessageBoxAnswersComeInOrderAndAreRecorded) {
    host.ExpectMessageBox(MessageBoxResult::Ok, "起動");
    host.ExpectMessageBox(MessageBoxResult::Yes);
    EXPECT_EQ(ShowMessageBox({{}, "起動しました。", "Quillon"}), MessageBoxResult::Ok);
    MessageBoxRequest ask{{}, "終了しても、よろしいですか？", "Quillon", MessageBoxButtons::YesNo, MessageBoxIcon::Question};
    EXPECT_EQ(ShowMessageBox(ask), MessageBoxResult::Yes);
    EXPECT_EQ(host.PendingAnswers(), 0u);
    std::vector<ModalRecord> seen = host.Requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].buttons, MessageBoxButtons::YesNo);
    EXPECT_EQ(seen[1].icon, MessageBoxIcon::Question);
    EXPECT_TRUE(failures.empty());
}

TEST_F(HostModal, UnexpectedRequestsFailWithTheirTextAndAreCancelled) {
    EXPECT_EQ(ShowMessageBox({{}, "ファイルが読めません", "Quillon"}), MessageBoxResult::Cancel);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("ファイルが読めません"), std::string::npos);
    // A request of another kind than scripted, or with other text, neither takes the answer.
    host.ExpectOpenFile("a.zvp");
    host.ExpectMessageBox(MessageBoxResult::Ok, "保存");
    EXPECT_EQ(ShowMessageBox({{}, "x", ""}), MessageBoxResult::Cancel);
    EXPECT_EQ(failures.size(), 2u);
    EXPECT_EQ(host.PendingAnswers(), 2u);
}

TEST_F(HostModal, OpenChooserGivesTitleAndFolderAndMakesTheFolderCurrent) {
    SetCurrentFolder(root + "/Data");
    host.ExpectOpenFile("3D/box");  // relative to the initial folder; the default extension is added
    FileChooserRequest open;
    open.title = "開く";
    static const char list[] = "zvp Files (*.zvp)\0*.zvp\0\0";
    open.filters = ParseFilterList(std::string_view(list, sizeof list - 1));
    open.initialFolder = root + "/Data";
    open.defaultExtension = "zvp";
    FileChooserResult r = ChooseFile(open);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.title, "box.zvp");
    EXPECT_EQ(r.folder, root + "/Data/3D");
    EXPECT_EQ(std::filesystem::canonical(CurrentFolder()), std::filesystem::canonical(root + "/Data/3D"));
    ASSERT_EQ(host.Requests().size(), 1u);
    ASSERT_EQ(host.Requests()[0].file.filters.size(), 1u);
    EXPECT_EQ(host.Requests()[0].file.filters[0].pattern, "*.zvp");
    // Cancel leaves the current folder alone.
    host.ExpectCancel(RequestKind::OpenFile);
    SetCurrentFolder(root);
    EXPECT_FALSE(ChooseFile(open).ok);
    EXPECT_EQ(std::filesystem::canonical(CurrentFolder()), std::filesystem::canonical(root));
    // A folder that does not exist is a failure, not a choice the callers would open files in.
    host.ExpectOpenFile(root + "/Nowhere/a.zvp");
    EXPECT_FALSE(ChooseFile(open).ok);
    EXPECT_TRUE(failures.empty());
}

TEST_F(HostModal, SaveChooserAsksBeforeReplacingAnExistingFile) {
    FileChooserRequest save;
    save.save = true;
    save.title = "保存";
    save.defaultExtension = "zvp";
    save.overwritePrompt = true;
    host.ExpectSaveFile(root + "/Data/3D/box.zvp");
    host.ExpectMessageBox(MessageBoxResult::No, "box.zvp");
    EXPECT_FALSE(ChooseFile(save).ok);
    host.ExpectSaveFile(root + "/Data/3D/box.zvp");
    host.ExpectMessageBox(MessageBoxResult::Yes, "box.zvp");
    EXPECT_TRUE(ChooseFile(save).ok);
    host.ExpectSaveFile(root + "/Data/new");  // a new file: no question
    FileChooserResult r = ChooseFile(save);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.title, "new.zvp");
    // A name that differs from an existing file's only in case is that file: asked about, and
    // answered with the file's own spelling so the writer replaces it; so is a folder's.
    host.ExpectSaveFile(root + "/data/3d/BOX.ZVP");
    host.ExpectMessageBox(MessageBoxResult::Yes, "box.zvp は既に存在します。");
    r = ChooseFile(save);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.title, "box.zvp");
    EXPECT_EQ(r.folder, root + "/Data/3D");
    host.ExpectSaveFile(root + "/data/3d/Box");  // the default extension, then the match
    host.ExpectMessageBox(MessageBoxResult::No, "box.zvp");
    EXPECT_FALSE(ChooseFile(save).ok);
    // A new name in a folder spelled in another case goes into that folder as typed.
    host.ExpectSaveFile(root + "/DATA/Cube.ZVP");
    r = ChooseFile(save);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.title, "Cube.ZVP");
    EXPECT_EQ(r.folder, root + "/Data");
    EXPECT_EQ(host.PendingAnswers(), 0u);
    EXPECT_TRUE(failures.empty());
}

TEST_F(HostModal, FolderAndColourChoosers) {
    host.ExpectFolder(root + "/Data");
    FolderChooserResult f = ChooseFolder({{}, "フォルダを選択して下さい", root});
    EXPECT_TRUE(f.ok);
    EXPECT_EQ(f.folder, root + "/Data");
    EXPECT_EQ(host.Requests()[0].initialSelection, root);
    host.ExpectCancel(RequestKind::Folder);
    EXPECT_FALSE(ChooseFolder({}).ok);

    std::array<std::uint32_t, 16> custom{};
    host.ExpectColour(0x123456, {{3, 0xABCDEF}, {16, 1}});  // the index past the table is ignored
    ColourChooserResult c = ChooseColour({{}, 0xFFFFFF, true, &custom});
    EXPECT_TRUE(c.ok);
    EXPECT_EQ(c.colour, 0x123456u);
    EXPECT_EQ(custom[3], 0xABCDEFu);
    EXPECT_TRUE(host.Requests().back().fullOpen);
    host.ExpectCancel(RequestKind::Colour);
    EXPECT_FALSE(ChooseColour({{}, 0, false, &custom}).ok);
    EXPECT_TRUE(failures.empty());
}

}  // namespace
}  // namespace plat

namespace plat {
namespace {

// Without a handler of its own, a host reports an unexpected request as a failure of the test.
void AskWithoutScript() {
    HeadlessHost host;
    MessageBoxRequest r;
    r.text = "終了しても、よろしいですか？";
    r.buttons = MessageBoxButtons::YesNo;
    EXPECT_EQ(ShowMessageBox(r), MessageBoxResult::Cancel);
}

TEST(HostModalDefault, AnUnexpectedRequestFailsTheTest) {
    EXPECT_NONFATAL_FAILURE(AskWithoutScript(), "unexpected message box: \"終了しても、よろしいですか？\"");
}

}  // namespace
}  // namespace plat
