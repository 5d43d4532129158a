/*
 * Turns maker-note values into readable text. The Nikon formatters rewrite a color mode text and a
 * lens text of four fractions. For Canon, a tag number selects an array kind and the array's
 * comma-separated numbers are split. Each number is then named by a row of the matching table and
 * translated through that row's number:text pairs by DecodeTableText. Items whose text is blank
 * are left out.
 */
#include "metadata/MakerNoteFormatters.h"

#include <charconv>

#include "metadata/ExifTags.h"
#include "platform/Exception.h"

namespace vev {

namespace {

// Table lists number:text pairs separated by commas; an empty Table shows the number itself.
struct TCanonItemRow {
  int Index;  // element number, or function number for the custom functions
  const char* Name;
  const char* Table;
};

// Shared by several camera setting rows.
const char* const LowNormalHigh = "65535:Low,0:Normal,1:High";

// Rows are keyed by position in the array, so element 0 and any position not listed here are never
// shown.
const std::vector<TCanonItemRow>& CameraSettingItems() {
  static const std::vector<TCanonItemRow> Items = {
      {1, "Macro mode", "1:Macro,2:Normal"},
      {2, "Self Timer", ""},
      {3, "Compression Rate", "0:SuperFine,1:Fine,2:Normal,3:Basic,5:SuperFine"},
      {4, "Flash Mode",
       "0:Not fired,1:Auto,2:On,3:Red-eye,4:Slow sync,5:Auto+red-eye,6:On+red eye,"
       "16:External flash"},
      {5, "Drive Mode", "0:Single,1:Continuous"},
      {7, "Focus Mode", "0:One-Shot,1:AI Servo,2:AI Focus,3:MF,4:Single,5:Continuous,6:MF"},
      {10, "Image Size", "0:Large,1:Medium,2:Small,4:5MPixel,5:2 MPixel,6:1.5 MPixel"},
      {11, "Easy Shoot",
       "0:Full Auto,1:Manual,2:Landscape,3:Fast Shutter,4:Slow Shutter,5:Night,6:B&W,7:Sepia,"
       "8:Portrait,9:Sports,10:Macro/Close-Up,11:Pan Focus"},
      {13, "Contrast", LowNormalHigh},
      {14, "Saturation", LowNormalHigh},
      {15, "Sharpness", LowNormalHigh},
      {16, "CCD ISO", "0:Not used,15:auto,16:50,17:100,18:200,19:400"},
      {17, "Metering Mode", LowNormalHigh},
      {19, "AF Point", LowNormalHigh},
      {20, "Exposure Mode", LowNormalHigh},
      {24, "Long focal", ""},
      {25, "Short focal", ""},
      {26, "Focal Units", ""},
      {29, "Flash Details", ""},
      {32, "Focus Mode", LowNormalHigh},
  };
  return Items;
}

const std::vector<TCanonItemRow>& ShotSettingItems() {
  static const std::vector<TCanonItemRow> Items = {
      {7, "White balance", "0:Auto,1:Sunny,2:Cloudy,3:Tungsten,4:Flourescent,5:Flash,6:Custom"},
      {9, "Sequence Number", ""},
      {11, "OpticalZoom Step", ""},
      {14, "AF point", ""},
      {15, "Flash bias",
       "65472:-2 EV,65484:-1.67 EV,65488:-1.50 EV,65492:-1.33 EV,65504:-1 EV,65516:-0.67 EV,"
       "65520:-0.50 EV,65524:-0.33 EV,0:0 EV,12:0.33 EV,16:0.50 EV,20:0.67 EV,32:1 EV,"
       "44:1.33 EV,48:1.50 EV,52:1.67 EV,64:2 EV"},
      {19, "Distance", ""},
  };
  return Items;
}

// The texts of the AEB sequences hold no commas, which separate the pairs.
const std::vector<TCanonItemRow>& CustomFunctionItems() {
  static const std::vector<TCanonItemRow> Items = {
      {1, "Noise Reduction", "0: Off,1: On"},
      {2, "Shutter AE Lock Button", "0:AF/AE lock,1:AE lock/AF,2:AF/AF lock,3:AE+release/AE+AF"},
      {3, "Mirror Lockup", "0:Disable,1:Enable"},
      {4, "Exposure Level", "0:1/2 stop,1:1/3 stop"},
      {5, "AF Assist", "0:On (auto),1:Off"},
      {6, "AV Shutter Speed", "0:Automatic,1: 1/200 (fixed)"},
      {7, "AEB Sequence",
       "0:0 - + / Enabled,1: 0 - + / Disabled,2: - 0 + / Enabled,3: - 0 + / Disabled"},
      {8, "Shutter Sync", "0:1st-curtain sync,1: 2nd-curtain sync"},
      {9, "Lens AF Button", "0:AF stop,1:Operate AF,2:Lock AE and start timer"},
      {10, "Fill Flash Reduction", "0:Enable,1:Disable"},
      {11, "Menu Return", "0:Top,1:Previous (volatile),2:Previous"},
      {12, "Set Button", "0:Not assigned,1:Change quality,2:Change ISO speed,3:Select parameters"},
      {13, "Sensor Cleaning", "0:Disable,1:Enable"},
      {14, "Superimposed Display", "0: On,1: Off"},
      {15, "Shutter Release w/o CF Card", "0:Enable,1:Disable"},
  };
  return Items;
}

// The whole numbers of "n0, n1, ..."; an element that is not one is none.
std::vector<std::optional<int64_t>> SplitNumbers(const std::string& Numbers) {
  std::vector<std::optional<int64_t>> Out;
  size_t Start = 0;
  while (Start <= Numbers.size() && !Numbers.empty()) {
    size_t End = Numbers.find(',', Start);
    if (End == std::string::npos) End = Numbers.size();
    const std::string Item = TrimText(Numbers.substr(Start, End - Start));
    int64_t V = 0;
    const auto R = std::from_chars(Item.data(), Item.data() + Item.size(), V);
    Out.push_back(R.ec == std::errc() && R.ptr == Item.data() + Item.size() && !Item.empty()
                      ? std::optional<int64_t>(V)
                      : std::nullopt);
    Start = End + 1;
  }
  return Out;
}

// An item's text: the number through the table, or the number itself.
std::string ItemText(const TCanonItemRow& Row, int64_t Number) {
  // Only the first character is tested, so an empty table means the number is shown untranslated.
  return *Row.Table ? DecodeTableText(Row.Table, Number) : std::to_string(Number);
}

void AddItem(std::vector<TCanonItem>& Out, const TCanonItemRow& Row, int64_t Number) {
  std::string Text = ItemText(Row, Number);
  // A text that is blank after trimming is dropped, so that element gives no item; kept texts are
  // stored untrimmed.
  if (!TrimText(Text).empty()) Out.push_back({Row.Name, std::move(Text)});
}

std::vector<TCanonItem> ExpandByElement(const std::vector<TCanonItemRow>& Rows,
                                        const std::vector<std::optional<int64_t>>& Elements) {
  std::vector<TCanonItem> Out;
  for (const TCanonItemRow& Row : Rows) {
    const auto Index = static_cast<size_t>(Row.Index);
    // Elements past the end, or that are not numbers, give no item, so a short array shows only
    // its first rows.
    if (Index < Elements.size() && Elements[Index]) AddItem(Out, Row, *Elements[Index]);
  }
  return Out;
}

// Each element: function number in the high byte, its setting in the low one.
std::vector<TCanonItem> ExpandCustomFunctions(const std::vector<std::optional<int64_t>>& Elements) {
  std::vector<TCanonItem> Out;
  for (const std::optional<int64_t>& E : Elements) {
    // The range 0 to 4095 keeps the function number, the high byte, within 0 to 15; negative
    // values and non-numbers are skipped.
    if (!E || *E < 0 || *E > 4095) continue;
    const int Function = static_cast<int>(*E >> 8);
    for (const TCanonItemRow& Row : CustomFunctionItems())
      if (Function != 0 && Row.Index == Function) AddItem(Out, Row, *E & 0xFF);
  }
  return Out;
}

// The numbers of a fraction text "a/b" (or a plain number).
double FractionAt(const std::vector<std::string>& Parts, size_t Index) {
  // A missing part reads as 0.
  return Index < Parts.size() ? ParseFraction(Parts[Index]) : 0;
}

}  // namespace

std::string FormatNikonColorMode(const std::string& Text) {
  // Takes up to five characters after the first quote, or from the start when there is no quote.
  // Example: MODE2 in quotes gives Mode 2 (Adobe RGB); an unknown code is returned as those five
  // characters.
  const size_t Quote = Text.find('"');
  const std::string Mode = Text.substr(Quote == std::string::npos ? 0 : Quote + 1, 5);
  if (Mode == "MODE1") return "Mode1 (sRGB)";
  if (Mode == "MODE2") return "Mode 2 (Adobe RGB)";
  if (Mode == "MODE3") return "Mode 3 (sRGB): higher saturation";
  return Mode;
}

std::string FormatNikonLens(const std::string& Text) {
  std::vector<std::string> Parts;
  size_t Start = 0;
  // Splits at every comma; an empty text still gives one empty part.
  while (Start <= Text.size()) {
    size_t End = Text.find(',', Start);
    if (End == std::string::npos) End = Text.size();
    Parts.push_back(Text.substr(Start, End - Start));
    Start = End + 1;
  }
  // Example: 180/10,700/10,35/10,56/10, with each part read as a fraction, gives 18.0-70.0(mm)
  // F3.5-F5.6. Missing parts print as 0.0.
  return Format("%0.1f-%0.1f(mm)  F%0.1f-F%0.1f", FractionAt(Parts, 0), FractionAt(Parts, 1),
                FractionAt(Parts, 2), FractionAt(Parts, 3));
}

// Only tags 1, 4 and 15 hold arrays that can be expanded; every other tag gives none.
std::optional<TCanonArray> CanonArrayOfTag(uint16_t Tag) {
  switch (Tag) {
    case 0x0001:
      return TCanonArray::caCameraSettings;
    case 0x0004:
      return TCanonArray::caShotSettings;
    case 0x000F:
      return TCanonArray::caCustomFunctions;
    default:
      return std::nullopt;
  }
}

std::vector<TCanonItem> ExpandCanonArray(TCanonArray Kind, const std::string& Numbers) {
  const std::vector<std::optional<int64_t>> Elements = SplitNumbers(Numbers);
  switch (Kind) {
    case TCanonArray::caCameraSettings:
      return ExpandByElement(CameraSettingItems(), Elements);
    case TCanonArray::caShotSettings:
      return ExpandByElement(ShotSettingItems(), Elements);
    case TCanonArray::caCustomFunctions:
      return ExpandCustomFunctions(Elements);
  }
  // Reached only by a value outside the three kinds.
  return {};
}

}  // namespace vev
