// The personal tags: the user's own details from the options as tags of a
// text template (captions, web pages).
#pragma once

#include <string>
#include <vector>

namespace vev {

class TOptions;

// The personal tags of the options, in order: "%PersonalName",
// "%PersonalEMail", "%PersonalWebsite", "%PersonalPhone", "%PersonalAddress",
// "%PersonalCompany", "%PersonalNotes" (each line ended by CR LF), "%Today"
// (today's short date).
const std::vector<std::string>& PersonalTagNames();
std::vector<std::string> PersonalTagValues(const TOptions& Options);
// SubstituteTags with the personal tags; a final CR LF removed.
std::string FillPersonalTags(const TOptions& Options, const std::string& Template);

}  // namespace vev
