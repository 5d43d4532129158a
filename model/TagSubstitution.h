// Tag substitution: a text holding tags that start with "%", a list of tag
// names with a parallel list of values, one replacement pass, and
// conditional blocks cut out between the markers "<_delete>" and
// "</_delete>". File renaming masks, captions and web pages all fill their
// texts this way.
//
// Replacement walks the text once from the start; at each position the
// longest tag that matches (ignoring case) is replaced by its value, and the
// walk goes on after the inserted value. Inserted values are data: tags or
// markers inside them are never replaced again, so a description holding
// "%d" or "<_delete>" keeps it. Only a value that is exactly a marker (the
// values of the "Exists" tags) acts as one.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vev {

inline constexpr const char* kDeleteStart = "<_delete>";
inline constexpr const char* kDeleteEnd = "</_delete>";

// Tags of the form prefix + name ("%exif:Model"): the name is the run of
// ASCII letters right after the prefix (at least one). Lookup gives the
// value; an empty one becomes the translated "unknown".
struct TValueTag {
  std::string Prefix;
  std::function<std::string(const std::string& Name)> Lookup;
};

// A text after replacement, with the byte ranges [first, second) where data
// values were inserted.
struct TTaggedText {
  std::string Text;
  std::vector<std::pair<size_t, size_t>> Inserted;
};

// The replacement pass. A tag without a value (Values shorter than Tags) is
// replaced by empty text; unknown tags stay as they are. Value tags are
// looked up once per name (ignoring case).
TTaggedText ReplaceTags(const std::string& Text, const std::vector<std::string>& Tags,
                        const std::vector<std::string>& Values,
                        const std::vector<TValueTag>& ValueTags = {});

// Removes every block from "<_delete>" to its matching "</_delete>" (nested
// blocks counted, markers ignoring case), markers included. Markers inside
// inserted values are plain text; a "<_delete>" that finds no end, and a
// "</_delete>" outside a block, stay as they are.
std::string RemoveDeleteBlocks(const TTaggedText& Text);

// Leading and trailing blanks and control characters removed.
std::string TrimControls(const std::string& Text);

// Text without a final CR LF.
std::string RemoveFinalLineBreak(std::string Text);

// Replacement, deletion and trimming.
std::string SubstituteTags(const std::string& Text, const std::vector<std::string>& Tags,
                           const std::vector<std::string>& Values);

}  // namespace vev
