/*
 * Answers a confirmation either from the settings store or by showing the installed dialog, then
 * stores the answer and the check box. The dialog is a function-local static behind a mutex;
 * AskOnce copies it under the lock and calls the copy after releasing the lock, so a dialog may
 * call SetAskOnceDialog without blocking on that lock.
 */
#include "platform/AskOnce.h"

#include <mutex>

#include "platform/Exception.h"
#include "platform/SettingsStore.h"
#include "platform/Translation.h"

namespace vev {

namespace {

constexpr const char* kSection = "AskOnce";

std::mutex& DialogLock() {
  static std::mutex Lock;
  return Lock;
}

TAskOnceDialog& InstalledDialog() {
  static TAskOnceDialog Dialog;
  return Dialog;
}

// A stored check box or answer of the wrong kind counts as never stored.
bool ReadCheckBox(const std::string& Identifier) {
  try {
    return SettingToBool(ReadSetting(kSection, "ID" + Identifier, false));
  } catch (const Exception&) {
    return false;
  }
}

// Any stored value other than the second button's result gives the first button's result. For
// OK/Cancel, a stored 7 gives mrOK (1), and an unreadable entry also gives mrOK.
int ReadAnswer(const TAskOnceQuestion& Q) {
  int Answer = Q.Results[0];
  try {
    Answer = SettingToInt(ReadSetting(kSection, "ID_Res_" + Q.Identifier, Q.Results[0]));
  } catch (const Exception&) {
  }
  return Answer == Q.Results[1] ? Q.Results[1] : Q.Results[0];
}

}  // namespace

TAskOnceDialog SetAskOnceDialog(TAskOnceDialog Dialog) {
  std::lock_guard Guard(DialogLock());
  std::swap(InstalledDialog(), Dialog);
  return Dialog;
}

int AskOnce(const std::string& Identifier, const std::string& Text, int ButtonKind,
            int ForcedAnswer) {
  TAskOnceQuestion Q;
  Q.Identifier = Identifier;
  Q.Caption = Translate("Info");
  Q.Text = Text;
  Q.CheckBoxText = Translate("do not show this again");
  if (ButtonKind == mbOKCancel) {
    Q.Buttons[0] = Translate("OK"), Q.Buttons[1] = Translate("Cancel");
    Q.Results[0] = mrOK, Q.Results[1] = mrCancel;
  } else {
    Q.Buttons[0] = Translate("Yes"), Q.Buttons[1] = Translate("No");
    Q.Results[0] = mrYes, Q.Results[1] = mrNo;
  }
  Q.DontShowAgain = ReadCheckBox(Identifier);

  TAskOnceDialog Dialog;
  {
    std::lock_guard Guard(DialogLock());
    Dialog = InstalledDialog();
  }
  // A non-zero ForcedAnswer always wins over the remembered answer, even when no dialog is
  // installed.
  if (Q.DontShowAgain || !Dialog) return ForcedAnswer != 0 ? ForcedAnswer : ReadAnswer(Q);

  int Result = Dialog(Q);
  // Closing the window gives, for example, mrNone (0), which becomes mrCancel or mrNo.
  if (Result != Q.Results[0]) Result = Q.Results[1];
  // Both entries are written after every shown dialog, with the check box as the dialog left it.
  WriteSetting(kSection, "ID_Res_" + Identifier, Result);
  WriteSetting(kSection, "ID" + Identifier, Q.DontShowAgain);
  return Result;
}

}  // namespace vev
