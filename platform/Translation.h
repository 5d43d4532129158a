// Translation of the texts shown to the user, looked up by their English text
// in GNU gettext catalogues: <locale folder>/<language>/LC_MESSAGES/<domain>.mo.
// The program's own texts are in the domain "default".
#pragma once

#include <string>
#include <vector>

namespace vev {

constexpr const char* kDefaultTextDomain = "default";

// Start-up of the translation service: the catalogues' folder, by default the
// folder "locale" beside the executable.
void InitializeTranslation(const std::string& LocaleFolder = "");
std::string LocaleFolder();

// The languages with a catalogue of Domain in the locale folder, sorted ("de", "pt_BR").
std::vector<std::string> ListLanguages(const std::string& Domain = kDefaultTextDomain);

// Switches every later Translate to Language; English ("en", or a language
// without a catalogue) gives the texts as they are. Not for use while other
// threads start up.
void UseLanguage(const std::string& Language);
std::string CurrentLanguage();

// The text in the current language (the text itself when no catalogue has it).
std::string Translate(const std::string& English);

// Properties that the translation of a window leaves alone, by class and
// property name; an empty class name means every class (every control).
void ExcludeFromTranslation(const std::string& ClassName, const std::string& PropertyName);
bool IsExcludedFromTranslation(const std::string& ClassName, const std::string& PropertyName);

}  // namespace vev
