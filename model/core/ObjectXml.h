// The two text renderings of objects: the XML output (no declaration, no
// attributes, no indentation; element names are type and property names) and
// the compact property text form, one line that can be read back.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vev {

class TOMProp;
class TXOMObject;

// Character data for XML 1.0: & < > ' " as entities, CR as "&#13;" (a parser
// would turn a bare CR into LF), tab and LF as they are; control characters,
// bytes that are no UTF-8 and the non-characters U+FFFE and U+FFFF become
// U+FFFD, since XML 1.0 cannot carry them at all.
std::string XmlEscape(std::string_view Text);
// Name as an XML element name: characters a name cannot hold become "_".
std::string XmlName(std::string_view Name);

// The definitions both renderings write, in declaration order: stored
// published properties, except read-only ones, methods and objects; string
// lists are written (by their lines).
std::vector<TOMProp*> RenderedProps(TXOMObject& Object);

// The property text form: entries Name 0xFF "==" 0xFF display text for every
// non-empty value, as comma text with every comma then written 0xFF "~~" 0xFF.
std::string PropsToTextForm(TXOMObject& Object);
// Reads the form back into Object: names that are no rendered property of
// its class are skipped. All or nothing: when a value does not fit its
// property, the values set so far are put back and EConvertError is raised.
void PropsFromTextForm(TXOMObject& Object, const std::string& Text);
// The entries of the form, split into names and values (for the reader and its tests).
std::vector<std::pair<std::string, std::string>> ParsePropsText(const std::string& Text);

// A day count from "yyyy-mm-dd", "hh:nn:ss" or both, as dates are shown; false otherwise.
bool TextToDateTime(std::string_view Text, double& Value);

}  // namespace vev
