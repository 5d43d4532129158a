// The ask-once question: a confirmation the user can tell not to show again,
// after which its remembered (or the caller's forced) answer is given without
// asking. The answers live in the settings store, section "AskOnce": "ID" + the
// question's identifier holds the check box, "ID_Res_" + identifier the answer.
//
// The question itself is a dialog that the program installs at start-up. With
// none installed (tests, the command line) nothing is shown: the forced answer,
// or else the remembered one, or else the first button's, is the answer.
#pragma once

#include <functional>
#include <string>

namespace vev {

// Results of a question, as the program's dialogs give them.
enum TModalResult : int { mrNone = 0, mrOK = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

// Button kind of an OK/Cancel question; any other kind asks Yes/No.
constexpr int mbOKCancel = 12;

// What the dialog shows, its texts already translated.
struct TAskOnceQuestion {
  std::string Identifier;
  std::string Caption;       // "Info"
  std::string Text;          // the question
  std::string CheckBoxText;  // "do not show this again"
  std::string Buttons[2];    // "OK", "Cancel" or "Yes", "No"
  int Results[2] = {mrYes, mrNo};
  bool DontShowAgain = false;  // the check box: in as remembered, out as the user left it
};

// Shows Question modally, brought to the front, and returns the result of the
// button pressed. A result that is neither button's (the window was closed)
// counts as the second button's.
using TAskOnceDialog = std::function<int(TAskOnceQuestion& Question)>;

// Installs the dialog (an empty one removes it); returns the previous one.
TAskOnceDialog SetAskOnceDialog(TAskOnceDialog Dialog);

// Asks the question Identifier with Text unless the user asked not to be asked
// again; then ForcedAnswer is the answer when it is not 0, else the
// remembered answer. Returns a TModalResult.
int AskOnce(const std::string& Identifier, const std::string& Text, int ButtonKind,
            int ForcedAnswer);

}  // namespace vev
