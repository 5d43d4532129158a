#include "platform/Translation.h"

#include <libintl.h>
#include <locale.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <system_error>
#include <utility>

#include "platform/ProgramInfo.h"

// gettext keeps the translations it found; raising this counter makes it look
// them up again after the language changed.
extern "C" int _nl_msg_cat_cntr;

namespace vev {

namespace {

namespace fs = std::filesystem;

struct TTranslationState {
  std::shared_mutex Lock;  // shared by Translate, exclusive while the language changes
  std::string Folder;
  std::string Language = "en";
  std::set<std::pair<std::string, std::string>> Excluded;
};

TTranslationState& State() {
  static TTranslationState S;
  return S;
}

void BindDefaultDomain(TTranslationState& S) {
  if (S.Folder.empty()) S.Folder = ExecutableFolder() + "locale";
  bindtextdomain(kDefaultTextDomain, S.Folder.c_str());
  bind_textdomain_codeset(kDefaultTextDomain, "UTF-8");
}

bool IsPlainCLocale(const char* Name) {
  return !Name || std::strcmp(Name, "C") == 0 || std::strcmp(Name, "POSIX") == 0;
}

}  // namespace

void InitializeTranslation(const std::string& Folder) {
  TTranslationState& S = State();
  std::unique_lock Guard(S.Lock);
  S.Folder = Folder;
  BindDefaultDomain(S);
  ++_nl_msg_cat_cntr;
}

std::string LocaleFolder() {
  TTranslationState& S = State();
  std::unique_lock Guard(S.Lock);
  if (S.Folder.empty()) BindDefaultDomain(S);
  return S.Folder;
}

std::vector<std::string> ListLanguages(const std::string& Domain) {
  std::vector<std::string> Languages;
  std::error_code Error;
  for (fs::directory_iterator It(LocaleFolder(), Error), End; !Error && It != End;
       It.increment(Error)) {
    const fs::path Catalogue = It->path() / "LC_MESSAGES" / (Domain + ".mo");
    std::error_code FileError;
    if (fs::is_regular_file(Catalogue, FileError))
      Languages.push_back(It->path().filename().string());
  }
  std::sort(Languages.begin(), Languages.end());
  return Languages;
}

namespace {

// Makes gettext follow S.Language. It follows LANGUAGE only while the messages
// locale is not the plain "C" one; the UTF-8 form of "C" behaves the same
// otherwise. Called with the lock held exclusively.
void ApplyLanguage(TTranslationState& S) {
  if (IsPlainCLocale(setlocale(LC_MESSAGES, nullptr)) && !setlocale(LC_MESSAGES, "C.UTF-8"))
    setlocale(LC_MESSAGES, "C.utf8");
  setenv("LANGUAGE", S.Language.c_str(), 1);
  ++_nl_msg_cat_cntr;
}

}  // namespace

void UseLanguage(const std::string& Language) {
  TTranslationState& S = State();
  std::unique_lock Guard(S.Lock);
  if (S.Folder.empty()) BindDefaultDomain(S);
  S.Language = Language.empty() ? "en" : Language;
  ApplyLanguage(S);
}

std::string CurrentLanguage() {
  TTranslationState& S = State();
  std::shared_lock Guard(S.Lock);
  return S.Language;
}

std::string Translate(const std::string& English) {
  if (English.empty()) return English;  // the empty text would give the catalogue's header
  TTranslationState& S = State();
  {
    std::shared_lock Guard(S.Lock);
    if (S.Language == "en" || !IsPlainCLocale(setlocale(LC_MESSAGES, nullptr)))
      return dgettext(kDefaultTextDomain, English.c_str());
  }
  // The program reset the locales after the language was chosen (a windowing
  // library does so when it starts): choose it again.
  std::unique_lock Guard(S.Lock);
  ApplyLanguage(S);
  return dgettext(kDefaultTextDomain, English.c_str());
}

void ExcludeFromTranslation(const std::string& ClassName, const std::string& PropertyName) {
  TTranslationState& S = State();
  std::unique_lock Guard(S.Lock);
  S.Excluded.emplace(ClassName, PropertyName);
}

bool IsExcludedFromTranslation(const std::string& ClassName, const std::string& PropertyName) {
  TTranslationState& S = State();
  std::shared_lock Guard(S.Lock);
  return S.Excluded.count({ClassName, PropertyName}) != 0 ||
         S.Excluded.count({std::string(), PropertyName}) != 0;
}

}  // namespace vev
