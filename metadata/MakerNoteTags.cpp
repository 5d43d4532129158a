/*
 * Builds the tag table of each maker once, on first use, and keeps it for the life of the program.
 * BuildTable turns compact row literals into TTagEntry rows, marking each with source 1 and group
 * "MakerNotes" and using the name as the description when none is given. MakerNoteTable indexes a
 * static array by the TMakerTable value, so the array must list the tables in enumerator order.
 * FindMakerNoteRow searches one table for a tag, and IsSkippedRow marks the rows the decoder
 * passes over.
 */
#include "metadata/MakerNoteTags.h"

#include <algorithm>
#include <array>

#include "metadata/MakerNoteFormatters.h"
#include "model/core/MetaClass.h"

namespace vev {

namespace {

// One literal row; an empty Table means no decode table and a null Formatter means the value is
// shown as is.
struct TRowText {
  uint16_t Tag;
  const char* Name;
  const char* Desc = "";
  const char* Table = "";
  TTagFormatter Formatter = nullptr;
};

std::vector<TTagEntry> BuildTable(std::initializer_list<TRowText> Rows) {
  std::vector<TTagEntry> Out;
  Out.reserve(Rows.size());
  for (const TRowText& R : Rows) {
    TTagEntry E;
    // These are the same source and group that TmsInfo::MakeEntry gives an entry, so a row copied
    // into a decoded entry already carries them.
    E.SourceId = 1;
    E.Tag = R.Tag;
    E.Name = R.Name;
    // Only the first character is tested: {0x0004, "Quality"} gets the description "Quality",
    // while {0x0002, "ISOSpeed", "ISO Speed"} keeps its own.
    E.Desc = *R.Desc ? R.Desc : R.Name;
    E.DecodeTable = R.Table;
    E.Formatter = R.Formatter;
    E.Group = "MakerNotes";
    Out.push_back(std::move(E));
  }
  return Out;
}

// No row here has a decode table; two rows pass their value through a formatter instead. Tags
// 0x0003 and 0x008D share the name ColorMode, but only 0x008D is formatted.
std::vector<TTagEntry> NikonNewerTable() {
  return BuildTable({
      {0x0001, "FamilyID", "Family ID"},
      {0x0002, "ISOSpeed", "ISO Speed"},
      {0x0003, "ColorMode", "Color Mode"},
      {0x0004, "Quality"},
      {0x0005, "WhiteBalance", "White Balance"},
      {0x0006, "ImageSharpening", "Image Sharpening"},
      {0x0007, "FocusMode", "Focus Mode"},
      {0x0008, "FlashSetting", "Flash Setting"},
      {0x0009, "AutoFlashMode", "Auto Flash Mode"},
      {0x000A, "Skip"},
      {0x000B, "WhiteBiasValue", "White Bias Value"},
      {0x000F, "DigitalZoom", "Digital Zoom"},
      {0x0010, "Skip"},
      {0x0011, "Skip"},
      {0x0080, "ImageAdjustment", "Image Adjustment"},
      {0x0081, "ImageAdjustment", "Image Adjustment"},
      {0x0082, "Adapter"},
      {0x0084, "LensInformation", "Lens information", "", FormatNikonLens},
      {0x0085, "ManualFocusDistance", "Manual Focus Distance"},
      {0x0086, "DigitalZoom", "Digital Zoom"},
      {0x0088, "FocusArea", "Focus Area"},
      {0x0089, "Mode"},
      {0x008D, "ColorMode", "Color Mode", "", FormatNikonColorMode},
      {0x008F, "SceneMode", "Scene Mode"},
      {0x0092, "HueAdjustment", "Hue Adjustment"},
      {0x0094, "Saturation"},
      {0x0095, "NoiseReduction", "Noise Reduction"},
      {0x0F00, "Skip"},
  });
}

// Most rows decode through "code:text" tables, so a 5 in tag 0x0006 corresponds to the pair
// 5:ISO100. The descriptions stay empty, so each name doubles as its description.
std::vector<TTagEntry> NikonOlderTable() {
  return BuildTable({
      {0x0002, "FamilyID"},
      {0x0003, "Quality", "",
       "1:Vga Basic,2:Vga Normal,3:Vga Fine,4:SXGA Basic,5:SXGA Normal,6:SXGA Fine,"
       "10:2 Mpixel Basic,11:2 Mpixel Normal,12:2 Mpixel Fine"},
      {0x0004, "ColorMode", "", "1:Color,2:Monochrome"},
      {0x0005, "ImageAdjustment", "", "0:Normal,1:Bright+,2:Bright-,3:Contrast+,4:Contrast-"},
      {0x0006, "ISOSpeed", "", "0:ISO80,2:ISO160,4:ISO320,5:ISO100"},
      {0x0007, "WhiteBalance", "",
       "0:Auto,1:Preset,2:Daylight,3:Incandescense,4:Fluorescence,5:Cloudy,6:SpeedLight"},
      {0x0008, "Focus"},
      {0x0009, "Skip"},
      {0x000A, "DigitalZoom"},
      {0x000B, "Converter", "", "0:Not used,1:Used"},
      {0x0F00, "Skip"},
  });
}

// The tags fall in two ranges, 0x02xx and 0x10xx. Only the rows with a description of their own
// differ from their name when shown.
std::vector<TTagEntry> OlympusTable() {
  return BuildTable({
      {0x0200, "SpecialMode"},
      {0x0201, "JpegQual", "", "1:SQ,2:HQ,3:SHQ,4:Raw"},
      {0x0202, "Macro", "", "0=Normal,1:Macro;"},
      {0x0203, "Skip"},
      {0x0204, "DigiZoom", "Digital Zoom Ratio"},
      {0x0205, "Skip"},
      {0x0206, "Skip"},
      {0x0207, "Firmware"},
      {0x0208, "PictInfo", "Picture Info"},
      {0x0209, "CameraID", "Camera ID"},
      {0x0F00, "Skip"},
      {0x1004, "FlashMode", "Flash Mode"},
      {0x1006, "Bracket"},
      {0x100B, "FocusMode", "Focus Mode"},
      {0x100C, "FocusDistance", "Focus Distance"},
      {0x100D, "Zoom"},
      {0x100E, "MacroFocus", "Macro Focus"},
      {0x100F, "Sharpness"},
      {0x1011, "ColorMatrix", "Color Matrix"},
      {0x1012, "BlackLevel", "Black Level"},
      {0x1015, "WhiteBalance", "White Balance"},
      {0x1017, "RedBias", "Red Bias"},
      {0x1018, "BlueBias", "Blue Bias"},
      {0x101A, "SerialNumber"},
      {0x1023, "FlashBias", "Flash Bias"},
      {0x1029, "Contrast"},
      {0x102A, "SharpnessFactor", "Sharpness Factor"},
      {0x102B, "ColorControl", "Color Control"},
      {0x102C, "ValidBits", "Valid Bits"},
      {0x102D, "Coring", "Coring Filter"},
      {0x102E, "FinalWidth", "Final Width"},
      {0x102F, "FinalHeight", "Final Height"},
      {0x1034, "CompressionRatio", "Compression Ratio"},
  });
}

// Tags 0x0008 to 0x001A are mostly Skip. The DigitalZoom codes 65536 and 65537 only fit a value
// wider than 16 bits.
std::vector<TTagEntry> CasioTable() {
  return BuildTable({
      {0x0001, "RecordingMode", "",
       "1:Single Shutter,2:Panorama,3:Night Scene,4:Portrait,5:Landscape"},
      {0x0002, "Quality", "", "1:Economy,2:Normal,3:Fine"},
      {0x0003, "FocusingMode", "", "2:Macro,3:Auto Focus,4:Manual Focus,5:Infinity"},
      {0x0004, "FlashMode", "", "1:Auto,2:On,3:Off,4:Red Eye Reduction"},
      {0x0005, "FlashIntensity", "", "11:Weak,13:Normal,15:Strong"},
      {0x0006, "ObjectDistance"},
      {0x0007, "WhiteBalance", "", "1:Auto,2:Tungsten,3:Daylight,4:Fluorescent,5:Shade,129:Manual"},
      {0x0008, "Skip"},
      {0x0009, "Skip"},
      {0x000A, "DigitalZoom", "", "65536:Off,65537:2X Digital Zoom"},
      {0x000B, "Sharpness", "", "0:Normal,1:Soft,2:Hard"},
      {0x000C, "Contrast", "", "0:Normal,1:Low,2:High"},
      {0x000D, "Saturation", "", "0:Normal,1:Low,2:High"},
      {0x000E, "Skip"},
      {0x000F, "Skip"},
      {0x0010, "Skip"},
      {0x0011, "Skip"},
      {0x0012, "Skip"},
      {0x0013, "Skip"},
      {0x0014, "CCDSensitivity", "", "64:Normal,125:+1.0,250:+2.0,244:+3.0,80:Normal,100:High"},
      {0x0015, "Skip"},
      {0x0016, "Skip"},
      {0x0017, "Skip"},
      {0x0018, "Skip"},
      {0x0019, "Skip"},
      {0x001A, "Skip"},
  });
}

// Several tables use codes in steps of 256, for example 256 for Daylight and 512 for Cloudy in tag
// 0x1002.
std::vector<TTagEntry> FujiTable() {
  return BuildTable({
      {0x0000, "Version"},
      {0x1000, "Quality"},
      {0x1001, "Sharpness", "", "1:Soft,2:Soft,3:Normal,4:Hard,5:Hard"},
      {0x1002, "WhiteBalance", "",
       "0:Auto,256:Daylight,512:Cloudy,768:DaylightColor-fluorescence,"
       "769:DaywhiteColor-fluorescence,770:White-fluorescence,1024:Incandenscense,"
       "3840:Custom white balance."},
      {0x1003, "Color", "", "0:Normal,256:High,512:Low"},
      {0x1004, "Tone", "", "0:Normal,256:High,512:Low"},
      {0x1010, "FlashMode", "", "0:Auto,1:On,2:Off,3:Red-eye reduction"},
      {0x1011, "FlashStrength"},
      {0x1020, "Macro", "", "0:Off,1:On"},
      {0x1021, "Focusmode", "", "0:Auto Focus,1:Manual Focus"},
      {0x1030, "SlowSync", "", "0:Off,1:On"},
      {0x1031, "PictureMode", "",
       "0:Auto,1:Portrait scene,2:Landscape scene,4:Sports scene,5:Night scene,6:Program AE,"
       "256:Aperture prior AE,512:Shutter prior AE,768:Manual exposure"},
      {0x1032, "Skip"},
      {0x1100, "ContTake/Bracket", "", "0:Off,1:On"},
      {0x1200, "Skip"},
      {0x1300, "BlurWarning", "", "0:No blur warning,1:Blur warning"},
      {0x1301, "FocusWarning", "", "0:Auto Focus good,1:Out of focus"},
      {0x1302, "AEWarning", "", "0:AE good,1:Over exposure"},
  });
}

// The rows 0x0001, 0x0004 and 0x000F are the arrays that CanonArrayOfTag recognises; DecodeEntry
// expands each one into a named entry per setting. A tag missing from this table, such as 0x0005,
// gets only an "Unknown" dump line and no stored entry.
std::vector<TTagEntry> CanonTable() {
  return BuildTable({
      {0x0000, "Skip"},
      {0x0001, "ExposureInfo1"},
      {0x0002, "Skip"},
      {0x0003, "Skip"},
      {0x0004, "ExposureInfo2"},
      {0x0006, "ImageType"},
      {0x0007, "FirmwareVersion"},
      {0x0008, "ImageNumber"},
      {0x0009, "OwnerName"},
      {0x000A, "Skip"},
      {0x000B, "Skip"},
      {0x000C, "CameraSerialNumber"},
      {0x000D, "Skip"},
      {0x000E, "Skip"},
      {0x000F, "CustomFunctions"},
      {0x0010, "Skip"},
  });
}

// The lower-case "skip" at 0x0F00 is still passed over, because IsSkippedRow compares the name
// without regard to case.
std::vector<TTagEntry> SeikoTable() {
  return BuildTable({
      {0x0200, "Special Mode"},
      {0x0201, "JpegQuality"},
      {0x0202, "Macro"},
      {0x0203, "Skip"},
      {0x0204, "DigiZoom"},
      {0x0209, "CameraID"},
      {0x020A, "Comments"},
      {0x020B, "Width"},
      {0x020C, "Height"},
      {0x020D, "SoftRelease"},
      {0x0300, "??"},
      {0x0F00, "skip"},
  });
}

// Unlike the other tables, 0x0F00 here is named DataDump, so it is decoded and stored rather than
// skipped.
std::vector<TTagEntry> SanyoTable() {
  return BuildTable({
      {0x0200, "Special Mode"},
      {0x0201, "JpegQuality"},
      {0x0202, "Macro"},
      {0x0203, "Skip"},
      {0x0204, "DigiZoom"},
      {0x0F00, "DataDump"},
  });
}

// With only two rows, every other Minolta tag is decoded as "Unknown".
std::vector<TTagEntry> MinoltaTable() {
  return BuildTable({
      {0x0000, "ModelID"},
      {0x0E00, "PIMdata"},
  });
}

}  // namespace

const std::vector<TTagEntry>& MakerNoteTable(TMakerTable Table) {
  // The static local is built on the first call only, and C++ makes that first initialisation
  // thread-safe. The order must match TMakerTable: mtNikonNewer is 0 and mtMinolta is 8, nine
  // tables in all.
  static const std::array<std::vector<TTagEntry>, 9> Tables = {
      NikonNewerTable(), NikonOlderTable(), OlympusTable(), CasioTable(),  FujiTable(),
      CanonTable(),      SeikoTable(),      SanyoTable(),   MinoltaTable()};
  // The enumerator's value is the index: mtFuji is 4, which selects FujiTable().
  return Tables[static_cast<size_t>(Table)];
}

const TTagEntry* FindMakerNoteRow(TMakerTable Table, uint16_t Tag) {
  const std::vector<TTagEntry>& Rows = MakerNoteTable(Table);
  // This is a linear search that returns the first row with the tag. The pointer stays valid
  // because it points into the static tables.
  const auto It =
      std::find_if(Rows.begin(), Rows.end(), [Tag](const TTagEntry& R) { return R.Tag == Tag; });
  return It == Rows.end() ? nullptr : &*It;
}

bool IsSkippedRow(const TTagEntry& Row) {
  // SameText is the case-insensitive comparison, so "Skip" and "skip" rows both count.
  return SameText(Row.Name, "Skip");
}

}  // namespace vev
