/*
 * Tests AskOnce against a settings store kept in a temporary SQLite file, with a dialog hook that
 * records each question it is shown and answers as told. The fixture opens the store and clears
 * the hook before each test, then clears the hook, closes the store and deletes the file
 * afterwards. The tests check the two settings kept per identifier in the AskOnce section: "ID" +
 * identifier for the ticked box and "ID_Res_" + identifier for the answer. They also cover the
 * forced answer, the first or second button as fallback, having no dialog, and stored values of
 * the wrong type.
 */
#include "platform/AskOnce.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/SettingsStore.h"

using namespace vev;
namespace fs = std::filesystem;

namespace {

// The process's store on a file of its own, no dialog installed.
class AskOnceTest : public ::testing::Test {
 protected:
  AskOnceTest()
      : File((fs::temp_directory_path() / ("vev-askonce-" + std::to_string(::getpid()) + ".sqlite"))
                 .string()) {
    InitializeSettingsStore(File);
    Settings().SetCompanyName("lmPlanner");
    Settings().SetApplicationName("KVB");
    // No dialog is installed unless a test calls Dialog, so each test starts in the no-dialog
    // case.
    SetAskOnceDialog(nullptr);
  }
  ~AskOnceTest() override {
    SetAskOnceDialog(nullptr);
    FinalizeSettingsStore();
    // Also removes the -wal and -shm files SQLite keeps beside the database.
    for (const char* Suffix : {"", "-wal", "-shm"}) fs::remove(File + Suffix);
  }
  // Installs a dialog that answers Answer, ticks the box as told and records what it showed.
  void Dialog(int Answer, bool Tick) {
    SetAskOnceDialog([this, Answer, Tick](TAskOnceQuestion& Q) {
      // The copy is recorded before the box is ticked, so Shown holds the question as AskOnce
      // built it.
      Shown.push_back(Q);
      // Q is taken by reference, so the tick written here is what AskOnce reads back.
      Q.DontShowAgain = Tick;
      return Answer;
    });
  }
  std::string File;
  std::vector<TAskOnceQuestion> Shown;
};

}  // namespace

TEST_F(AskOnceTest, TheDialogShowsTheQuestionAndItsAnswerIsRemembered) {
  Dialog(mrNo, false);
  // A third argument of 0 gives Yes/No buttons; a fourth of 0 means no forced answer.
  EXPECT_EQ(AskOnce("saveReadOnly", "Save anyway?", 0, 0), mrNo);
  ASSERT_EQ(Shown.size(), 1u);
  const TAskOnceQuestion& Q = Shown[0];
  EXPECT_EQ(Q.Identifier, "saveReadOnly");
  EXPECT_EQ(Q.Caption, "Info");
  EXPECT_EQ(Q.Text, "Save anyway?");
  EXPECT_EQ(Q.CheckBoxText, "do not show this again");
  EXPECT_EQ(Q.Buttons[0], "Yes");
  EXPECT_EQ(Q.Buttons[1], "No");
  EXPECT_EQ(Q.Results[0], mrYes);
  EXPECT_EQ(Q.Results[1], mrNo);
  EXPECT_FALSE(Q.DontShowAgain);
  EXPECT_EQ(ReadSetting("AskOnce", "ID_Res_saveReadOnly", 0), TSettingValue(mrNo));
  // The unticked box is stored as 0, so the next call asks again.
  EXPECT_EQ(ReadSetting("AskOnce", "IDsaveReadOnly", 5), TSettingValue(0));
  // Without the box ticked the question comes again.
  EXPECT_EQ(AskOnce("saveReadOnly", "Save anyway?", 0, 0), mrNo);
  EXPECT_EQ(Shown.size(), 2u);
}

TEST_F(AskOnceTest, OKCancelQuestions) {
  Dialog(mrOK, false);
  EXPECT_EQ(AskOnce("q", "Go on?", mbOKCancel, 0), mrOK);
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_EQ(Shown[0].Buttons[0], "OK");
  EXPECT_EQ(Shown[0].Buttons[1], "Cancel");
  EXPECT_EQ(Shown[0].Results[0], mrOK);
  EXPECT_EQ(Shown[0].Results[1], mrCancel);
}

TEST_F(AskOnceTest, ATickedBoxAnswersWithoutAskingForcedFirst) {
  Dialog(mrNo, true);
  EXPECT_EQ(AskOnce("q", "Delete?", 0, 0), mrNo);
  EXPECT_EQ(ReadSetting("AskOnce", "IDq", 0), TSettingValue(1));
  // A forced answer wins over a remembered one and is not stored: the next call still gives mrNo.
  EXPECT_EQ(AskOnce("q", "Delete?", 0, mrYes), mrYes);  // the forced answer
  EXPECT_EQ(AskOnce("q", "Delete?", 0, 0), mrNo);       // the remembered one
  EXPECT_EQ(Shown.size(), 1u);
}

TEST_F(AskOnceTest, ATickedBoxWithNothingRememberedGivesTheFirstButton) {
  Dialog(mrNo, false);
  WriteSetting("AskOnce", "IDyn", true);
  WriteSetting("AskOnce", "IDoc", true);
  // The box is ticked but no answer is stored, so the first button's result is given without
  // asking.
  EXPECT_EQ(AskOnce("yn", "?", 0, 0), mrYes);
  EXPECT_EQ(AskOnce("oc", "?", mbOKCancel, 0), mrOK);
  EXPECT_TRUE(Shown.empty());
}

TEST_F(AskOnceTest, WithoutADialogTheForcedOrRememberedAnswerIsGiven) {
  // With no dialog and no forced or stored answer, the first button (Yes) is the result.
  EXPECT_EQ(AskOnce("cli", "?", 0, 0), mrYes);
  EXPECT_EQ(AskOnce("cli", "?", 0, mrNo), mrNo);
  WriteSetting("AskOnce", "ID_Res_cli", mrNo);
  EXPECT_EQ(AskOnce("cli", "?", 0, 0), mrNo);
  // Nothing is remembered for a question nobody saw.
  EXPECT_EQ(ReadSetting("AskOnce", "IDcli", 9), TSettingValue(9));
}

TEST_F(AskOnceTest, AClosedWindowCountsAsTheSecondButton) {
  Dialog(mrNone, true);
  // mrNone from the dialog becomes the second button's result, and because the box was ticked the
  // second call answers without asking.
  EXPECT_EQ(AskOnce("closed", "?", 0, 0), mrNo);
  EXPECT_EQ(AskOnce("closed", "?", 0, 0), mrNo);
  EXPECT_EQ(Shown.size(), 1u);
}

TEST_F(AskOnceTest, StoredAnswersOfTheWrongKindNeverCrash) {
  Dialog(mrNo, false);
  WriteSetting("AskOnce", "IDodd", std::string("maybe"));  // not a boolean: asked again
  EXPECT_EQ(AskOnce("odd", "?", 0, 0), mrNo);
  EXPECT_EQ(Shown.size(), 1u);
  WriteSetting("AskOnce", "IDodd", std::string("True"));
  WriteSetting("AskOnce", "ID_Res_odd", std::string("soon"));
  // The string "True" counts as a ticked box. The answer "soon" is no result, so the first
  // button's result is given.
  EXPECT_EQ(AskOnce("odd", "?", 0, 0), mrYes);
  WriteSetting("AskOnce", "ID_Res_odd", 42);  // no answer of this question
  EXPECT_EQ(AskOnce("odd", "?", 0, 0), mrYes);
  EXPECT_EQ(Shown.size(), 1u);
}
