/*
 * Turns an image item into the values of a fixed list of template tags and substitutes them into a
 * text. ImageTagNames and ImageTagValues are parallel lists of 41 entries each, and ReplaceTags
 * pairs them by position. The helpers append values in exactly the name order, so adding a tag
 * means inserting its name and its value at the same index. FillTemplate adds the "%exif:" and
 * "%iptc:" value tags, whose names carry a field name, and then post-processes the substituted
 * text.
 */
#include "model/ImageTags.h"

#include <algorithm>
#include <cstdio>

#include "model/ImageItem.h"
#include "model/TagSubstitution.h"
#include "platform/DateText.h"
#include "platform/DateTime.h"

namespace vev {

namespace {

constexpr int kMostNumberDigits = 255;

// Pads with leading zeros but never truncates: Padded(7, 2) is "07", while Padded(123, 2) stays
// "123".
std::string Padded(long long Value, int Width) {
  std::string Text = std::to_string(Value);
  if (static_cast<int>(Text.size()) < Width)
    Text.insert(0, static_cast<size_t>(Width) - Text.size(), '0');
  return Text;
}

int Digits(long long Value) {
  return static_cast<int>(std::to_string(Value).size());
}

// The file name part of a path (after the last separator of either kind).
std::string NamePart(const std::string& Path) {
  const size_t Slash = Path.find_last_of("/\\");
  return Slash == std::string::npos ? Path : Path.substr(Slash + 1);
}

// Splits at the last dot of the name part only, so a dot in a folder name is ignored.
// "a.b/photo.tar.jpg" gives "photo.tar" and "jpg"; a name without a dot gives the whole name and
// an empty extension.
void AddFileNameValues(const TImageItem& Item, std::vector<std::string>& V) {
  const std::string Name = NamePart(Item.FileName());
  const size_t Dot = Name.rfind('.');
  V.push_back(Dot == std::string::npos ? Name : Name.substr(0, Dot));
  std::string Extension = Dot == std::string::npos ? std::string() : Name.substr(Dot);
  Extension.erase(std::remove(Extension.begin(), Extension.end(), '.'), Extension.end());
  V.push_back(Extension);
}

// Appends fourteen values, %dd through %am, giving most units both a padded and an unpadded form.
// A day of 5 gives "05" then "5", and the year also gives its last two digits.
void AddDateValues(double DateTime, std::vector<std::string>& V) {
  const TDateParts P = DecodeDateTime(DateTime);
  V.insert(V.end(),
           {Padded(P.Day, 2), Padded(P.Day, 1), ShortMonthName(P.Month), Padded(P.Month, 2),
            Padded(P.Month, 1), Padded(P.Year, 4), Padded(P.Year % 100, 2), Padded(P.Hour, 2),
            Padded(P.Hour, 1), Padded(P.Minute, 2), Padded(P.Minute, 1), Padded(P.Second, 2),
            Padded(P.Second, 1), TimeAMPMText(P.Hour)});
}

// Splits ImageSize at its first 'x': "640x480" gives width "640", height "480" and dimension
// "640x480". Text without an 'x' gives two empty values and then the text itself.
void AddSizeValues(const TImageItem& Item, std::vector<std::string>& V) {
  const std::string& Size = Item.ImageSize();
  const size_t X = Size.find('x');
  V.push_back(X == std::string::npos ? std::string() : Size.substr(0, X));
  V.push_back(X == std::string::npos ? std::string() : Size.substr(X + 1));
  V.push_back(Size);
  V.push_back(std::to_string(Item.FileSize()));
}

// The opening and closing values of a conditional pair kept when Keep.
void AddCondition(bool Keep, std::vector<std::string>& V) {
  // A kept block's opening and closing tags become empty text. Otherwise they become the delete
  // markers, so RemoveDeleteBlocks in FillTemplate drops them together with the text between them.
  V.push_back(Keep ? std::string() : kDeleteStart);
  V.push_back(Keep ? std::string() : kDeleteEnd);
}

}  // namespace

// This order is the substitution contract with ImageTagValues: reordering one list without the
// other shifts every later value onto the wrong tag.
const std::vector<std::string>& ImageTagNames() {
  static const std::vector<std::string> Names = {"%FileName",
                                                 "%FileExtension",
                                                 "%dd",
                                                 "%d",
                                                 "%mmm",
                                                 "%mm",
                                                 "%m",
                                                 "%yyyy",
                                                 "%yy",
                                                 "%hh",
                                                 "%h",
                                                 "%nn",
                                                 "%n",
                                                 "%ss",
                                                 "%s",
                                                 "%am",
                                                 "%ImageName",
                                                 "%ImageDescription",
                                                 "%ImageNumber",
                                                 "%ImageWidth",
                                                 "%ImageHeight",
                                                 "%ImageDimension",
                                                 "%ImageFileSize",
                                                 "%ImageFileStamp",
                                                 "%ImagePhotoDate",
                                                 "%ImageEXIF",
                                                 "%ImageCopyright",
                                                 "%ImageArtist",
                                                 "%ImageUDF1",
                                                 "%ImageUDF2",
                                                 "%ImageUDF3",
                                                 "%ImageUDF4",
                                                 "%ImageUDF5",
                                                 "%EXIFExists",
                                                 "%/EXIFExists",
                                                 "%NotEXIFExists",
                                                 "%/NotEXIFExists",
                                                 "%IPTCExists",
                                                 "%/IPTCExists",
                                                 "%NotIPTCExists",
                                                 "%/NotIPTCExists"};
  return Names;
}

std::string ImageNumberText(const TImageItem& Item, int NumberOffset, int NumberLength) {
  const TOMClass* Class = Item.Collection();
  // Index() is used only when the item belongs to a class; otherwise the number is NumberOffset
  // alone.
  const long long Number = static_cast<long long>(Class ? Item.Index() : 0) + NumberOffset;
  // A nonzero NumberLength is taken as given. A NumberLength of 0 uses the digit count of the
  // class's item count, or of Number when there is no class. Example: index 4, offset 1, 120 items
  // and length 0 give Number 5, width 3 and "005".
  int Width = NumberLength != 0 ? NumberLength : Digits(Class ? Class->Count() : Number);
  return Padded(Number, std::min(Width, kMostNumberDigits));
}

std::vector<std::string> ImageTagValues(const TImageItem& Item, int NumberOffset,
                                        int NumberLength) {
  std::vector<std::string> V;
  V.reserve(ImageTagNames().size());
  AddFileNameValues(Item, V);
  AddDateValues(Item.PhotoDate(), V);
  V.push_back(Item.ImageName());
  V.push_back(Item.ImageDescription()->Text());
  V.push_back(ImageNumberText(Item, NumberOffset, NumberLength));
  AddSizeValues(Item, V);
  V.push_back(LocaleDateTimeText(Item.FileStamp()));
  V.push_back(LocaleDateTimeText(Item.PhotoDate()));
  V.push_back(Item.ExifSummaryLine());
  V.insert(V.end(), {Item.UDF1(), Item.UDF2(), Item.UDF1(), Item.UDF2(), Item.UDF3(), Item.UDF4(),
                     Item.UDF5()});
  const bool Exif = Item.HasExif();
  // Four pairs in name order: EXIF present, EXIF absent, IPTC present, IPTC absent. Exactly one
  // pair of each kind is kept.
  AddCondition(Exif, V);
  AddCondition(!Exif, V);
  const bool Iptc = Item.HasIptc();
  AddCondition(Iptc, V);
  AddCondition(!Iptc, V);
  return V;
}

std::string FillTemplate(const TImageItem& Item, const std::string& Template, int NumberOffset,
                         int NumberLength) {
  std::vector<TValueTag> ValueTags;
  // The EXIF and IPTC readers work on the item's file, so an item without a file name gets no
  // value tags.
  if (!Item.FileName().empty()) {
    // The lambdas capture Item by reference and are used only during the ReplaceTags call below.
    // The reader's bool result is ignored, so whatever Text holds afterwards is substituted.
    ValueTags.push_back({"%exif:", [&Item](const std::string& Name) {
                           std::string Text;
                           Item.ReadExifText(Name, Text);
                           return Text;
                         }});
    ValueTags.push_back({"%iptc:", [&Item](const std::string& Name) {
                           std::string Text;
                           Item.ReadIptcText(Name, Text);
                           return Text;
                         }});
  }
  const TTaggedText Replaced = ReplaceTags(
      Template, ImageTagNames(), ImageTagValues(Item, NumberOffset, NumberLength), ValueTags);
  // Delete blocks are removed before trimming, so the trimming also applies to what is left where
  // a block stood.
  return RemoveFinalLineBreak(TrimControls(RemoveDeleteBlocks(Replaced)));
}

}  // namespace vev
