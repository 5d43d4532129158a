/*
 * Fills a text template with the user's personal details. A fixed list of tag names is paired by
 * position with values read from the options, and both lists are passed to SubstituteTags.
 */
#include "model/PersonalTags.h"

#include "model/Options.h"
#include "model/TagSubstitution.h"
#include "platform/DateText.h"

namespace vev {

const std::vector<std::string>& PersonalTagNames() {
  static const std::vector<std::string> Names = {
      "%PersonalName",    "%PersonalEMail",   "%PersonalWebsite", "%PersonalPhone",
      "%PersonalAddress", "%PersonalCompany", "%PersonalNotes",   "%Today"};
  return Names;
}

// Each value sits at the same position as its tag name. The "%Today" date is taken anew at each
// call.
std::vector<std::string> PersonalTagValues(const TOptions& Options) {
  return {Options.PersonalName(),          Options.PersonalEMail(),      Options.PersonalWebSite(),
          Options.PersonalPhone(),         Options.PersonalAddress(),    Options.PersonalCompany(),
          Options.PersonalNotes()->Text(), LocaleDateText(NowDateTime())};
}

std::string FillPersonalTags(const TOptions& Options, const std::string& Template) {
  return RemoveFinalLineBreak(
      SubstituteTags(Template, PersonalTagNames(), PersonalTagValues(Options)));
}

}  // namespace vev
