/*
 * Builds the EXIF and GPS tag tables and the functions that turn a tag's raw bytes into display
 * text. Name rows and extra rows are merged once, on first use, into static vectors of TTagEntry;
 * the EXIF vector gets one more row, "Unknown", after its ExifTagCount named rows, and every
 * lookup scans the rows in order. FormatTagValue reads the elements in the given byte order, joins
 * them with ", ", maps integer codes through a decode table and then applies a printf pattern, but
 * only after checking that pattern. The Format* helpers turn comma-separated numbers and fractions
 * into readable values for particular tags.
 */
#include "metadata/ExifTags.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "metadata/TiffDirectory.h"
#include "model/core/ComponentStream.h"
#include "model/core/MetaClass.h"
#include "platform/Exception.h"

namespace vev {

namespace {

// One name row. Several tag numbers can share a name (FlashEnergy is both 0x920B and 0xA20B), so a
// lookup by name finds only the earlier row.
struct TRowName {
  uint16_t Tag;
  const char* Name;
};

// Tag number and name of every row, in table order.
const TRowName ExifRowNames[ExifTagCount] = {
    {0x0001, "InteroperabilityIndex"},
    {0x0002, "InteroperabilityVersion"},
    {0x000B, "ACDComment"},
    {0x00FE, "NewSubfileType"},
    {0x00FF, "SubfileType"},
    {0x0100, "ImageWidth"},
    {0x0101, "ImageLength"},
    {0x0102, "BitsPerSample"},
    {0x0103, "Compression"},
    {0x0106, "PhotometricInterpretation"},
    {0x010A, "FillOrder"},
    {0x010D, "DocumentName"},
    {0x010E, "ImageDescription"},
    {0x010F, "Make"},
    {0x0110, "Model"},
    {0x0111, "StripOffsets"},
    {0x0112, "Orientation"},
    {0x0115, "SamplesPerPixel"},
    {0x0116, "RowsPerStrip"},
    {0x0117, "StripByteCounts"},
    {0x0118, "MinSampleValue"},
    {0x0119, "MaxSampleValue"},
    {0x011A, "XResolution"},
    {0x011B, "YResolution"},
    {0x011C, "PlanarConfiguration"},
    {0x011D, "PageName"},
    {0x011E, "XPosition"},
    {0x011F, "YPosition"},
    {0x0120, "FreeOffsets"},
    {0x0121, "FreeByteCounts"},
    {0x0122, "GrayReponseUnit"},
    {0x0123, "GrayReponseCurve"},
    {0x0124, "T4Options"},
    {0x0125, "T6Options"},
    {0x0128, "ResolutionUnit"},
    {0x0129, "PageNumber"},
    {0x012D, "TransferFunction"},
    {0x0131, "Software"},
    {0x0132, "DateTime"},
    {0x013B, "Artist"},
    {0x013C, "HostComputer"},
    {0x013D, "Predictor"},
    {0x013E, "WhitePoint"},
    {0x013F, "PrimaryChromaticities"},
    {0x0140, "ColorMap"},
    {0x0141, "HalfToneHints"},
    {0x0142, "TileWidth"},
    {0x0143, "TileLength"},
    {0x0144, "TileOffsets"},
    {0x0145, "TileByteCounts"},
    {0x014A, "SubIFDs"},
    {0x014C, "InkSet"},
    {0x014D, "InkNames"},
    {0x014E, "NumberOfInks"},
    {0x0150, "DotRange"},
    {0x0151, "TargetPrinter"},
    {0x0152, "ExtraSample"},
    {0x0153, "SampleFormat"},
    {0x0154, "SMinSampleValue"},
    {0x0155, "SMaxSampleValue"},
    {0x0156, "TransferRange"},
    {0x0157, "ClipPath"},
    {0x0158, "XClipPathUnits"},
    {0x0159, "YClipPathUnits"},
    {0x015A, "Indexed"},
    {0x015B, "JPEGTables"},
    {0x015F, "OPIProxy"},
    {0x0200, "JPEGProc"},
    {0x0201, "JPEGInterchangeFormat"},
    {0x0202, "JPEGInterchangeFormatLength"},
    {0x0203, "JPEGRestartInterval"},
    {0x0205, "JPEGLosslessPredictors"},
    {0x0206, "JPEGPointTransforms"},
    {0x0207, "JPEGQTables"},
    {0x0208, "JPEGDCTables"},
    {0x0209, "JPEGACTables"},
    {0x0211, "YCbCrCoefficients"},
    {0x0212, "YCbCrSubSampling"},
    {0x0213, "YCbCrPositioning"},
    {0x0214, "ReferenceBlackWhite"},
    {0x02BC, "ExtensibleMetadataPlatform"},
    {0x0301, "Gamma"},
    {0x0302, "ICCProfileDescriptor"},
    {0x0303, "SRGBRenderingIntent"},
    {0x0304, "ImageTitle"},
    {0x1000, "RelatedImageFileFormat"},
    {0x1001, "RelatedImageWidth"},
    {0x1002, "RelatedImageHeight"},
    {0x5001, "ResolutionXUnit"},
    {0x5002, "ResolutionYUnit"},
    {0x5003, "ResolutionXLengthUnit"},
    {0x5004, "ResolutionYLengthUnit"},
    {0x5005, "PrintFlags"},
    {0x5006, "PrintFlagsVersion"},
    {0x5007, "PrintFlagsCrop"},
    {0x5008, "PrintFlagsBleedWidth"},
    {0x5009, "PrintFlagsBleedWidthScale"},
    {0x500A, "HalftoneLPI"},
    {0x500B, "HalftoneLPIUnit"},
    {0x500C, "HalftoneDegree"},
    {0x500D, "HalftoneShape"},
    {0x500E, "HalftoneMisc"},
    {0x500F, "HalftoneScreen"},
    {0x5010, "JPEGQuality"},
    {0x5011, "GridSize"},
    {0x5012, "ThumbnailFormat"},
    {0x5013, "ThumbnailWidth"},
    {0x5014, "ThumbnailHeight"},
    {0x5015, "ThumbnailColorDepth"},
    {0x5016, "ThumbnailPlanes"},
    {0x5017, "ThumbnailRawBytes"},
    {0x5018, "ThumbnailSize"},
    {0x5019, "ThumbnailCompressedSize"},
    {0x501A, "ColorTransferFunction"},
    {0x501B, "ThumbnailData"},
    {0x5020, "ThumbnailImageWidth"},
    {0x5021, "ThumbnailImageHeight"},
    {0x5022, "ThumbnailBitsPerSample"},
    {0x5023, "ThumbnailCompression"},
    {0x5024, "ThumbnailPhotometricInterp"},
    {0x5025, "ThumbnailImageDescription"},
    {0x5026, "ThumbnailEquipMake"},
    {0x5027, "ThumbnailEquipModel"},
    {0x5028, "ThumbnailStripOffsets"},
    {0x5029, "ThumbnailOrientation"},
    {0x502A, "ThumbnailSamplesPerPixel"},
    {0x502B, "ThumbnailRowsPerStrip"},
    {0x502C, "ThumbnailStripBytesCount"},
    {0x502D, "ThumbnailResolutionX"},
    {0x502E, "ThumbnailResolutionY"},
    {0x502F, "ThumbnailPlanarConfig"},
    {0x5030, "ThumbnailResolutionUnit"},
    {0x5031, "ThumbnailTransferFunction"},
    {0x5032, "ThumbnailSoftwareUsed"},
    {0x5033, "ThumbnailDateTime"},
    {0x5034, "ThumbnailArtist"},
    {0x5035, "ThumbnailWhitePoint"},
    {0x5036, "ThumbnailPrimaryChromaticities"},
    {0x5037, "ThumbnailYCbCrCoefficients"},
    {0x5038, "ThumbnailYCbCrSubsampling"},
    {0x5039, "ThumbnailYCbCrPositioning"},
    {0x503A, "ThumbnailRefBlackWhite"},
    {0x503B, "ThumbnailCopyRight"},
    {0x5090, "LuminanceTable"},
    {0x5091, "ChrominanceTable"},
    {0x5100, "FrameDelay"},
    {0x5101, "LoopCount"},
    {0x5110, "PixelUnit"},
    {0x5111, "PixelPerUnitX"},
    {0x5112, "PixelPerUnitY"},
    {0x5113, "PaletteHistogram"},
    {0x800D, "ImageID"},
    {0x80E3, "Matteing"},
    {0x80E4, "DataType"},
    {0x80E5, "ImageDepth"},
    {0x80E6, "TileDepth"},
    {0x828D, "CFARepeatPatternDim"},
    {0x828E, "CFAPattern"},
    {0x828F, "BatteryLevel"},
    {0x8298, "Copyright"},
    {0x829A, "ExposureTime"},
    {0x829D, "FNumber"},
    {0x83BB, "IPTC/NAA"},
    {0x84E3, "IT8RasterPadding"},
    {0x84E5, "IT8ColorTable"},
    {0x8649, "ImageResourceInformation"},
    {0x8769, "ExifOffset"},
    {0x8773, "InterColorProfile"},
    {0x8822, "ExposureProgram"},
    {0x8824, "SpectralSensitivity"},
    {0x8825, "GPSInfo"},
    {0x8827, "ISOSpeedRatings"},
    {0x8828, "OECF"},
    {0x8829, "Interlace"},
    {0x882A, "TimeZoneOffset"},
    {0x882B, "SelfTimerMode"},
    {0x9000, "ExifVersion"},
    {0x9003, "DateTimeOriginal"},
    {0x9004, "DateTimeDigitized"},
    {0x9101, "ComponentsConfiguration"},
    {0x9102, "CompressedBitsPerPixel"},
    {0x9201, "ShutterSpeedValue"},
    {0x9202, "ApertureValue"},
    {0x9203, "BrightnessValue"},
    {0x9204, "ExposureBiasValue"},
    {0x9205, "MaxApertureValue"},
    {0x9206, "SubjectDistance"},
    {0x9207, "MeteringMode"},
    {0x9208, "LightSource"},
    {0x9209, "Flash"},
    {0x920A, "FocalLength"},
    {0x920B, "FlashEnergy"},
    {0x920C, "SpatialFrequencyResponse"},
    {0x920D, "Noise"},
    {0x920E, "FocalPlaneXResolution"},
    {0x920F, "FocalPlaneYResolution"},
    {0x9210, "FocalPlaneResolutionUnit"},
    {0x9211, "ImageNumber"},
    {0x9212, "SecurityClassification"},
    {0x9213, "ImageHistory"},
    {0x9214, "SubjectLocation"},
    {0x9215, "ExposureIndex"},
    {0x9216, "TIFF/EPStandardID"},
    {0x9217, "SensingMethod"},
    {0x923F, "StoNits"},
    {0x927C, "MakerNote"},
    {0x9286, "UserComment"},
    {0x9290, "SubSecTime"},
    {0x9291, "SubSecTimeOriginal"},
    {0x9292, "SubSecTimeDigitized"},
    {0x953C, "ImageSourceData"},
    {0x9C9B, "Title"},
    {0x9C9C, "Comments"},
    {0x9C9D, "Author"},
    {0x9C9E, "Keywords"},
    {0x9C9F, "Subject"},
    {0xA000, "FlashPixVersion"},
    {0xA001, "ColorSpace"},
    {0xA002, "ExifImageWidth"},
    {0xA003, "ExifImageLength"},
    {0xA004, "RelatedSoundFile"},
    {0xA005, "InteroperabilityOffset"},
    {0xA20B, "FlashEnergy"},
    {0xA20C, "SpatialFrequencyResponse"},
    {0xA20E, "FocalPlaneXResolution"},
    {0xA20F, "FocalPlaneYResolution"},
    {0xA210, "FocalPlaneResolutionUnit"},
    {0xA211, "ImageNumber"},
    {0xA212, "SecurityClassification"},
    {0xA213, "ImageHistory"},
    {0xA214, "SubjectLocation"},
    {0xA215, "ExposureIndex"},
    {0xA216, "TIFF/EPStandardID"},
    {0xA217, "SensingMethod"},
    {0xA300, "FileSource"},
    {0xA301, "SceneType"},
    {0xA302, "CFAPattern"},
    {0xA401, "CustomRendered"},
    {0xA402, "ExposureMode"},
    {0xA403, "WhiteBalance"},
    {0xA404, "DigitalZoomRatio"},
    {0xA405, "FocalLengthin35mmFilm"},
    {0xA406, "SceneCaptureType"},
    {0xA407, "GainControl"},
    {0xA408, "Contrast"},
    {0xA409, "Saturation"},
    {0xA40A, "Sharpness"},
    {0xA40B, "DeviceSettingDescription"},
    {0xA40C, "SubjectDistanceRange"},
    {0xA420, "ImageUniqueID"},
};

// GPS tags live in a numbering of their own, so these rows go in a separate table with no
// "Unknown" row at its end.
const TRowName GpsRowNames[GpsTagCount] = {
    {0x00, "GPSVersionID"},         {0x01, "GPSLatitudeRef"},
    {0x02, "GPSLatitude"},          {0x03, "GPSLongitudeRef"},
    {0x04, "GPSLongitude"},         {0x05, "GPSAltitudeRef"},
    {0x06, "GPSAltitude"},          {0x07, "GPSTimeStamp"},
    {0x08, "GPSSatellites"},        {0x09, "GPSStatus"},
    {0x0A, "GPSMeasureMode"},       {0x0B, "GPSDOP"},
    {0x0C, "GPSSpeedRef"},          {0x0D, "GPSSpeed"},
    {0x0E, "GPSTrackRef"},          {0x0F, "GPSTrack"},
    {0x10, "GPSImageDirectionRef"}, {0x11, "GPSImageDirection"},
    {0x12, "GPSMapDatum"},          {0x13, "GPSDestLatitudeRef"},
    {0x14, "GPSDestLatitude"},      {0x15, "GPSDestLongitudeRef"},
    {0x16, "GPSDestLongitude"},     {0x17, "GPSDestBearingkRef"},
    {0x18, "GPSDestBearing"},       {0x19, "GPSDestDistanceRef"},
    {0x1A, "GPSDestDistance"},      {0x1B, "GPSProcessingMode"},
    {0x1C, "GPSAreaInformation"},   {0x1D, "GPSDateStamp"},
    {0x1E, "GPSDifferential"},
};

// The rows that carry more than a name; applied to every row with the tag.
struct TRowExtra {
  // Matched against every name row's tag, so one extra row can serve several rows.
  uint16_t Tag;
  // An empty text makes BuildTable derive the description from the name.
  const char* Desc;
  // "code:text" pairs separated by commas, read by DecodeTableText for integer elements only.
  const char* DecodeTable;
  // A printf pattern; FormatTagValue passes it the joined text when it contains "%s", and
  // otherwise the first element's number.
  const char* FormatString;
  // A function applied to the value's text; FormatTagValue never calls it, so its callers must.
  TTagFormatter Formatter;
};

// Shared by ResolutionUnit (0x0128) and both FocalPlaneResolutionUnit rows (0x9210, 0xA210), which
// all use the same codes.
const char* const UnitTable = "1:None Specified,2:Inch,3:Centimeter";
const char* const ContrastTable = "0:Normal,1:Soft,2:Hard";

// Tags missing here keep their name, a description derived from it, and plain numeric output.
const TRowExtra ExifExtras[] = {
    {0x0103, "", "6:Jpeg,3:Uncompressed,1:TIFF", "", nullptr},
    {0x0106, "", "1:Monochrome,2:RGB,6:YCbCr", "", nullptr},
    {0x010F, "Camera Maker", "", "", nullptr},
    {0x0110, "Camera Model", "", "", nullptr},
    {0x0112, "",
     "1:Normal,3:Rotated 180\xC2\xB0,6:CounterClockwise 90\xC2\xB0,8:Clockwise 90\xC2\xB0", "",
     nullptr},
    {0x011A, "", "", "%5.2f", nullptr},
    {0x011B, "", "", "%5.2f", nullptr},
    {0x0128, "", UnitTable, "", nullptr},
    {0x9210, "", UnitTable, "", nullptr},
    {0xA210, "", UnitTable, "", nullptr},
    {0x0213, "", "1:Centered,2:Co-sited", "", nullptr},
    {0x829A, "Exposure Time", "", "%s sec", nullptr},
    {0x829D, "F-Number", "", "F%0.1f", nullptr},
    {0x83BB, "IPTC/NAA", "", "", nullptr},
    {0x8822, "",
     "0:Unidentified,1:Manual,2:Normal,3:Aperture priority,4:Shutter priority,"
     "5:Creative(slow),6:Action(high-speed),7:Portrait mode,8:Landscape mode",
     "", nullptr},
    {0x8827, "ISO", "", "", nullptr},
    {0x9101, "", "", "", FormatComponents},
    {0x9201, "", "", "", FormatShutterSpeed},
    {0x9202, "", "", "", FormatAperture},
    {0x9205, "", "", "", FormatAperture},
    {0x9207, "", "0:Unknown,1:Average,2:Center,3:Spot,4:MultiSpot,5:MultiSegment,6:Partial", "",
     nullptr},
    {0x9208, "",
     "0:Unidentified,1:Daylight,2:Fluorescent,3:Tungsten,10:Flash,17:Std A,18:Std B,19:Std C", "",
     nullptr},
    {0x9209, "", "", "", FormatFlash},
    {0x920A, "Focal Length", "", "%5.2f mm", nullptr},
    {0x9286, "", "", "", FormatUserComment},
    {0x9C9B, "", "", "", FormatTwoByteText},
    {0x9C9C, "", "", "", FormatTwoByteText},
    {0x9C9D, "", "", "", FormatTwoByteText},
    {0x9C9E, "", "", "", FormatTwoByteText},
    {0x9C9F, "", "", "", FormatTwoByteText},
    {0xA001, "", "0:sBW,1:sRGB,65535:AdobeRGB", "", nullptr},
    {0xA216, "TIFF/EPStandardID", "", "", nullptr},
    {0xA217, "",
     "0:Unknown,1:MonochromeArea,2:OneChipColorArea,3:TwoChipColorArea,4:ThreeChipColorArea,"
     "5:ColorSequentialArea,6:MonochromeLinear,7:TriLinear,8:ColorSequentialLinear",
     "", nullptr},
    {0xA300, "", "1:Unknown,3:Digital Still Camera", "", nullptr},
    {0xA301, "", "0:Unknown,1:Directly Photographed", "", nullptr},
    {0xA401, "", "0:Normal process,1:Custom process", "", nullptr},
    {0xA402, "", "0:Auto,1:Manual,2:Auto bracket", "", nullptr},
    {0xA403, "", "0:Auto,1:Manual", "", nullptr},
    {0xA405, "Focal Length in 35mm Film", "", "%5.2f mm", nullptr},
    {0xA406, "", "0:Standard,1:Landscape,2:Portrait,3:Night scene", "", nullptr},
    {0xA407, "", "0:None,1:Low gain up,2:High gain up,3:Low gain down,4:High gain down", "",
     nullptr},
    {0xA408, "", ContrastTable, "", nullptr},
    {0xA40A, "", ContrastTable, "", nullptr},
    {0xA409, "", "0:Normal,1:Low,2:High", "", nullptr},
    {0xA40C, "", "0:Unknown,1:Macro,2:Close view,3:Distant view", "", nullptr},
};

// Latitude, longitude and their destination forms (0x02, 0x04, 0x14, 0x16) are shown as degrees,
// minutes and seconds; time stamp 0x07 is shown as clock time.
const TRowExtra GpsExtras[] = {
    {0x02, "", "", "", FormatDegrees},     {0x04, "", "", "", FormatDegrees},
    {0x14, "", "", "", FormatDegrees},     {0x16, "", "", "", FormatDegrees},
    {0x05, "", "0:Sealevel", "", nullptr}, {0x07, "", "", "", FormatGpsTime},
};

// Every name row becomes exactly one table row, in the same order, so a row's index in Names is
// also its index in the result.
template <size_t N, size_t M>
std::vector<TTagEntry> BuildTable(const TRowName (&Names)[N], const TRowExtra (&Extras)[M]) {
  std::vector<TTagEntry> Rows;
  Rows.reserve(N + 1);
  for (const TRowName& R : Names) {
    TTagEntry E;
    E.Tag = R.Tag;
    E.Name = R.Name;
    // All extras are scanned with no early exit, so when two extras share a tag the later one
    // wins.
    for (const TRowExtra& X : Extras) {
      if (X.Tag != R.Tag) continue;
      E.Desc = X.Desc;
      E.DecodeTable = X.DecodeTable;
      E.FormatString = X.FormatString;
      E.Formatter = X.Formatter;
    }
    // The start-up fill: a description from the name where none is given.
    if (E.Desc.empty()) E.Desc = DescriptionFromName(E.Name);
    Rows.push_back(std::move(E));
  }
  return Rows;
}

// A whole decimal number text; false when anything else is in it.
bool ParseNumber(const std::string& S, double& Value) {
  // An empty text fails here, because strtod would otherwise take it as 0 with End at the string's
  // end.
  if (S.empty()) return false;
  char* End = nullptr;
  // strtod skips leading whitespace but trailing whitespace remains, so " 5" parses while "5 "
  // fails; callers trim first.
  Value = std::strtod(S.c_str(), &End);
  return End == S.c_str() + S.size() && std::isfinite(Value);
}

// Reads Bytes bytes from Pos without checking the size of Raw; callers must keep Pos + Bytes
// within it. Motorola order puts the first byte highest: bytes 01 02 give 0x0102, and 0x0201 in
// the other order.
uint64_t ReadUnsigned(const std::string& Raw, size_t Pos, int Bytes, bool Motorola) {
  uint64_t V = 0;
  for (int i = 0; i < Bytes; ++i) {
    const uint64_t B = static_cast<unsigned char>(Raw[Pos + static_cast<size_t>(i)]);
    V |= Motorola ? B << (8 * (Bytes - 1 - i)) : B << (8 * i);
  }
  return V;
}

int64_t ReadSigned(const std::string& Raw, size_t Pos, int Bytes, bool Motorola) {
  const uint64_t V = ReadUnsigned(Raw, Pos, Bytes, Motorola);
  const int Shift = 64 - 8 * Bytes;
  // Sign extension: the value is shifted to the top of 64 bits and shifted back arithmetically.
  // For Bytes = 2, 0xFFFE gives -2.
  return static_cast<int64_t>(V << Shift) >> Shift;
}

// These are the TIFF signed types: signed byte, short, long and rational.
bool IsSignedFormat(int F) {
  return F == 6 || F == 8 || F == 9 || F == 10;
}

// One element as a number (rationals divided out, zero denominator gives 0).
double ElementValue(const std::string& Raw, size_t Pos, int DataFormat, bool Motorola) {
  switch (DataFormat) {
    case 5: {
      // Numerator and denominator are two 4-byte words; a 0/0 or 5/0 rational becomes 0, not a
      // division fault.
      const auto N = ReadUnsigned(Raw, Pos, 4, Motorola),
                 D = ReadUnsigned(Raw, Pos + 4, 4, Motorola);
      return D == 0 ? 0.0 : static_cast<double>(N) / static_cast<double>(D);
    }
    case 10: {
      const auto N = ReadSigned(Raw, Pos, 4, Motorola), D = ReadSigned(Raw, Pos + 4, 4, Motorola);
      return D == 0 ? 0.0 : static_cast<double>(N) / static_cast<double>(D);
    }
    // The IEEE bits are read as an integer in the block's byte order and then copied into a float,
    // so the byte order applies to floats as well.
    case 11: {
      const auto Bits = static_cast<uint32_t>(ReadUnsigned(Raw, Pos, 4, Motorola));
      float F;
      std::memcpy(&F, &Bits, 4);
      return static_cast<double>(F);
    }
    case 12: {
      const uint64_t Bits = ReadUnsigned(Raw, Pos, 8, Motorola);
      double D;
      std::memcpy(&D, &Bits, 8);
      return D;
    }
    default: {
      // A format with no known size yields 0 without reading anything.
      const int Bytes = ExifBytesPerFormat(DataFormat);
      if (Bytes == 0) return 0;
      return IsSignedFormat(DataFormat)
                 ? static_cast<double>(ReadSigned(Raw, Pos, Bytes, Motorola))
                 : static_cast<double>(ReadUnsigned(Raw, Pos, Bytes, Motorola));
    }
  }
}

// Counts the conversions of a printf pattern; Kind receives the last one's letter.
int CountConversions(const std::string& P, char& Kind) {
  // Only the last conversion's letter is kept, so a caller can check Kind reliably only when the
  // count is 1.
  int N = 0;
  for (size_t i = 0; i < P.size(); ++i) {
    if (P[i] != '%') continue;
    if (i + 1 < P.size() && P[i + 1] == '%') {
      ++i;
      continue;
    }
    size_t j = i + 1;
    while (j < P.size() && std::strchr("-+ #0", P[j]) != nullptr) ++j;
    size_t Digits = 0;
    // A width or precision is read to at most three digits. In "%1234f" the fourth digit becomes
    // Kind, so the pattern is rejected. In "%5.2f mm" the width is 5, the precision 2 and Kind
    // 'f', giving a count of 1.
    while (j < P.size() && std::isdigit(static_cast<unsigned char>(P[j])) && Digits < 3)
      ++j, ++Digits;
    if (j < P.size() && P[j] == '.') {
      ++j;
      Digits = 0;
      while (j < P.size() && std::isdigit(static_cast<unsigned char>(P[j])) && Digits < 3)
        ++j, ++Digits;
    }
    // A pattern that ends inside a conversion, such as "F%0.", gives -1, so no caller accepts it.
    if (j >= P.size()) return -1;
    Kind = P[j];
    ++N;
    i = j;
  }
  return N;
}

// Every caller passes either a fixed pattern or one approved by CountConversions, which keeps the
// arguments matched to the conversions.
std::string VFormat(const char* Pattern, ...) {
  va_list Args;
  va_start(Args, Pattern);
  char Buf[512];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  const int N = std::vsnprintf(Buf, sizeof Buf, Pattern, Args);
#pragma GCC diagnostic pop
  va_end(Args);
  // A negative result from vsnprintf means an encoding error; an empty text is returned then.
  if (N < 0) return {};
  // N does not count the terminating zero, so N equal to the buffer size already means the output
  // was cut off.
  if (static_cast<size_t>(N) < sizeof Buf) return std::string(Buf, static_cast<size_t>(N));
  // Longer results: format again into a buffer of the right size.
  std::string Out(static_cast<size_t>(N) + 1, '\0');
  // The first va_list was used up by the first call and ended, so it is started again before the
  // second pass.
  va_start(Args, Pattern);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  std::vsnprintf(Out.data(), Out.size(), Pattern, Args);
#pragma GCC diagnostic pop
  va_end(Args);
  Out.resize(static_cast<size_t>(N));
  return Out;
}

// Splits on commas and keeps empty pieces: "" gives one empty piece and "a," gives "a" and "".
// Callers parse each piece, so an empty one counts as 0.
std::vector<std::string> SplitFractions(const std::string& Text) {
  std::vector<std::string> Parts;
  size_t Start = 0;
  // The condition is <= so that a comma at the very end still adds a final empty piece.
  while (Start <= Text.size()) {
    const size_t Comma = Text.find(',', Start);
    Parts.push_back(
        Text.substr(Start, Comma == std::string::npos ? std::string::npos : Comma - Start));
    if (Comma == std::string::npos) break;
    Start = Comma + 1;
  }
  return Parts;
}

}  // namespace

// Sizes come from the TIFF type table; callers treat 0 as an unknown format and read nothing.
int ExifBytesPerFormat(int DataFormat) {
  return TiffTypeSize(DataFormat);
}

const std::vector<TTagEntry>& ExifTagTable() {
  // A function-local static is built once, on the first call, and C++ makes that first build safe
  // against concurrent first calls.
  static const std::vector<TTagEntry> Table = [] {
    auto Rows = BuildTable(ExifRowNames, ExifExtras);
    TTagEntry Unknown;
    Unknown.Name = "Unknown";
    Unknown.Desc = "Unknown";
    // The "Unknown" row sits at index ExifTagCount, which is where ExifTagRow points for any index
    // it cannot serve.
    Rows.push_back(std::move(Unknown));
    return Rows;
  }();
  return Table;
}

const std::vector<TTagEntry>& GpsTagTable() {
  static const std::vector<TTagEntry> Table = BuildTable(GpsRowNames, GpsExtras);
  return Table;
}

// Stops at the first match among the named rows, so "FlashEnergy" yields the 0x920B row and never
// the 0xA20B one. The Unknown row is not searched.
int LookupExifTagByName(const std::string& Name) {
  const auto& T = ExifTagTable();
  for (int i = 0; i < ExifTagCount; ++i)
    if (SameText(T[static_cast<size_t>(i)].Name, Name)) return i;
  return -1;
}

// A linear scan over the named rows; -1 when the number has no row.
int LookupExifTagByNumber(uint16_t Tag) {
  const auto& T = ExifTagTable();
  for (int i = 0; i < ExifTagCount; ++i)
    if (T[static_cast<size_t>(i)].Tag == Tag) return i;
  return -1;
}

// Only the GpsTagCount rows of the GPS table are searched; -1 when absent.
int LookupGpsTagByNumber(uint16_t Tag) {
  const auto& T = GpsTagTable();
  for (int i = 0; i < GpsTagCount; ++i)
    if (T[static_cast<size_t>(i)].Tag == Tag) return i;
  return -1;
}

// Never fails: -1, any index above ExifTagCount, and ExifTagCount itself all yield the Unknown
// row.
const TTagEntry& ExifTagRow(int Index) {
  const auto& T = ExifTagTable();
  if (Index < 0 || Index > ExifTagCount) return T.back();
  return T[static_cast<size_t>(Index)];
}

// Adds a space before each capital that follows a non-capital, so runs of capitals stay together.
// "ExposureTime" becomes "Exposure Time", "ISOSpeedRatings" becomes "ISOSpeed Ratings", and
// "FNumber" stays as it is.
std::string DescriptionFromName(const std::string& Name) {
  std::string D;
  for (size_t i = 0; i < Name.size(); ++i) {
    const char C = Name[i];
    if (i > 0 && C >= 'A' && C <= 'Z' && !(Name[i - 1] >= 'A' && Name[i - 1] <= 'Z')) D += ' ';
    D += C;
  }
  return D;
}

// Returns the text of the first pair whose trimmed code equals Code, and an empty text when none
// does. With "0:Normal,1:Soft,2:Hard" and Code 1 the result is "Soft".
std::string DecodeTableText(const std::string& Table, int64_t Code) {
  size_t Start = 0;
  while (Start < Table.size()) {
    size_t End = Table.find(',', Start);
    if (End == std::string::npos) End = Table.size();
    const std::string Pair = Table.substr(Start, End - Start);
    const size_t Colon = Pair.find(':');
    // A piece without a colon is skipped, and so is a code that is not a number.
    if (Colon != std::string::npos) {
      double N;
      if (ParseNumber(TrimText(Pair.substr(0, Colon)), N) && N == static_cast<double>(Code))
        return Pair.substr(Colon + 1);
    }
    Start = End + 1;
  }
  return {};
}

// Only the first element counts. Raw shorter than one element gives 0.
double RawNumericValue(const std::string& Raw, int DataFormat, bool Motorola) {
  const int Bytes = ExifBytesPerFormat(DataFormat);
  if (Bytes == 0 || Raw.size() < static_cast<size_t>(Bytes)) return 0;
  // ASCII values are read as text up to the first zero byte and trimmed, so "100" followed by a
  // zero byte gives 100; any other text gives 0.
  if (DataFormat == 2) {  // ASCII numbers ("100")
    double V;
    return ParseNumber(TrimText(Raw.substr(0, Raw.find('\0'))), V) ? V : 0;
  }
  return ElementValue(Raw, 0, DataFormat, Motorola);
}

// A pattern with other than exactly one %s conversion is not used at all; the text is returned
// unchanged.
std::string FormatWithPattern(const std::string& Pattern, const std::string& Text) {
  char Kind = 0;
  if (CountConversions(Pattern, Kind) != 1 || Kind != 's') return Text;
  return VFormat(Pattern.c_str(), Text.c_str());
}

std::string FormatWithPattern(const std::string& Pattern, double Number) {
  char Kind = 0;
  // Patterns for other conversions, such as %d, would not match the double argument, so they fall
  // back to plain %g.
  if (CountConversions(Pattern, Kind) != 1 || std::strchr("fFeEgG", Kind) == nullptr)
    return VFormat("%g", Number);
  return VFormat(Pattern.c_str(), Number);
}

// MaxElements caps the number of elements shown, and a negative cap shows none. Trailing bytes too
// few for a whole element are ignored.
std::string FormatTagValue(const std::string& Raw, int DataFormat, const std::string& DecodeTable,
                           const std::string& FormatString, bool Motorola, int MaxElements) {
  const int Bytes = ExifBytesPerFormat(DataFormat);
  if (Bytes == 0) return "0";
  // Count is limited by Raw's size, which keeps every integer read within Raw.
  const size_t Count = std::min(Raw.size() / static_cast<size_t>(Bytes),
                                static_cast<size_t>(std::max(MaxElements, 0)));
  std::string Text;
  for (size_t i = 0; i < Count; ++i) {
    const size_t Pos = i * static_cast<size_t>(Bytes);
    if (i > 0) Text += ", ";
    // Rationals stay as their two parts, for example "1/250", and only integer formats go through
    // the decode table.
    switch (DataFormat) {
      case 5:
        Text += VFormat("%llu/%llu",
                        static_cast<unsigned long long>(ReadUnsigned(Raw, Pos, 4, Motorola)),
                        static_cast<unsigned long long>(ReadUnsigned(Raw, Pos + 4, 4, Motorola)));
        break;
      case 10:
        Text += VFormat("%lld/%lld", static_cast<long long>(ReadSigned(Raw, Pos, 4, Motorola)),
                        static_cast<long long>(ReadSigned(Raw, Pos + 4, 4, Motorola)));
        break;
      case 11:
      case 12:
        Text += VFormat("%g", ElementValue(Raw, Pos, DataFormat, Motorola));
        break;
      default: {
        const int64_t V = IsSignedFormat(DataFormat)
                              ? ReadSigned(Raw, Pos, Bytes, Motorola)
                              : static_cast<int64_t>(ReadUnsigned(Raw, Pos, Bytes, Motorola));
        // A code that is not in the table adds nothing, leaving only the ", " separator for that
        // element.
        Text += DecodeTable.empty() ? std::to_string(V) : DecodeTableText(DecodeTable, V);
      }
    }
  }
  if (FormatString.empty()) return Text;
  // A %s pattern wraps the whole joined text: ExposureTime 1/250 with "%s sec" gives "1/250 sec".
  if (FormatString.find("%s") != std::string::npos) return FormatWithPattern(FormatString, Text);
  // Any other pattern formats the first element's value: FNumber 28/10 with "F%0.1f" gives "F2.8".
  return FormatWithPattern(FormatString, RawNumericValue(Raw, DataFormat, Motorola));
}

// Accepts "a", "a/b" or "w a/b". For example, "1 1/2" gives (1*2 + 1)/2 = 1.5. Unparsable text, a
// zero denominator and a non-finite result all give 0.
double ParseFraction(const std::string& Text) {
  std::string T = TrimText(Text);
  double Whole = 0;
  // Only the first space splits off the whole part, so the rest must be a single number or
  // fraction.
  const size_t Space = T.find(' ');
  if (Space != std::string::npos) {
    if (!ParseNumber(T.substr(0, Space), Whole)) return 0;
    T = TrimText(T.substr(Space + 1));
  }
  const size_t Slash = T.find('/');
  double A, B = 1;
  if (Slash == std::string::npos) {
    if (!ParseNumber(T, A)) return 0;
  } else if (!ParseNumber(TrimText(T.substr(0, Slash)), A) ||
             !ParseNumber(TrimText(T.substr(Slash + 1)), B) || B == 0) {
    return 0;
  }
  const double V = (Whole * B + A) / B;
  return std::isfinite(V) ? V : 0;
}

// Bytes 1 to 4 of Text are mapped, so Text[0] is never read. Values 1 to 6 become Y, Cb, Cr, R, G
// and B, and every other byte adds nothing.
std::string FormatComponents(const std::string& Text) {
  static const char* const Names[7] = {"", "Y", "Cb", "Cr", "R", "G", "B"};
  std::string Out;
  for (size_t i = 1; i <= 4 && i < Text.size(); ++i) {
    const auto B = static_cast<unsigned char>(Text[i]);
    if (B >= 1 && B <= 6) Out += Names[B];
  }
  return Out;
}

std::string FormatShutterSpeed(const std::string& Text) {
  const double V = ParseFraction(Text);
  // The APEX shutter value V stands for 2^-V seconds. "8" gives 1/256, shown as "0.0039 sec
  // (1/256)".
  const double T = std::pow(2.0, -V);
  if (!std::isfinite(T) || T <= 0) return VFormat("%4.4f sec", 0.0);
  std::string Out = VFormat("%4.4f sec", T);
  // The reciprocal is added only for times of half a second or less; the guard keeps the int
  // conversion within range.
  if (T <= 0.5) {
    const double Inverse = std::nearbyint(1.0 / T);
    if (Inverse < static_cast<double>(std::numeric_limits<int>::max()))
      Out += VFormat(" (1/%d)", static_cast<int>(Inverse));
  }
  return Out;
}

// The APEX aperture value V stands for the F-number 2^(V/2). "5" gives 5.66, shown as "F5.7"; an
// overflowing value gives "F0.0".
std::string FormatAperture(const std::string& Text) {
  const double F = std::pow(2.0, ParseFraction(Text) / 2);
  return std::isfinite(F) ? VFormat("F%0.1f", F) : std::string("F0.0");
}

// Text is taken as a decimal bit field, and anything that is not a number reads as 0, giving
// "Off".
std::string FormatFlash(const std::string& Text) {
  const long V = std::strtol(TrimText(Text).c_str(), nullptr, 10);
  // Bit 0 tells whether the flash fired, bits 1 to 2 the return, bits 3 to 4 the mode, and bits 5
  // and 6 single flags.
  std::string Out = (V & 1) ? "On" : "Off";
  switch (V & 6) {
    case 2:
      Out += ", UNKNOWN";
      break;
    case 4:
      Out += ", no strobe return";
      break;
    case 6:
      Out += ", strobe return";
      break;
    default:
      break;
  }
  // For example, 25 is 16 + 8 + 1, so bits 3 and 4 are both set, and the result is "On, auto
  // mode".
  switch (V & 24) {
    case 8:
      Out += ", forced";
      break;
    case 16:
      Out += ", surpressed";
      break;
    case 24:
      Out += ", auto mode";
      break;
    default:
      break;
  }
  if (V & 32) Out += ", no flash function";
  if (V & 64) Out += ", red-eye reduction";
  return Out;
}

// The first eight bytes are the character-code field that EXIF puts before a user comment. A text
// of eight bytes or fewer gives an empty result.
std::string FormatUserComment(const std::string& Text) {
  return Text.size() > 8 ? Text.substr(8) : std::string();
}

std::string FormatTwoByteText(const std::string& Text) {
  // Pairs of numbers are UTF-16 code units, low byte first; a zero unit ends.
  std::string Units;
  const auto Parts = SplitFractions(Text);
  // An odd last number is paired with a high byte of 0. For example, "72, 0, 105, 0, 0, 0" gives
  // the two units H and i, so the result is "Hi".
  for (size_t i = 0; i < Parts.size(); i += 2) {
    const char Lo = static_cast<char>(std::strtol(Parts[i].c_str(), nullptr, 10) & 0xFF);
    const char Hi = i + 1 < Parts.size()
                        ? static_cast<char>(std::strtol(Parts[i + 1].c_str(), nullptr, 10) & 0xFF)
                        : 0;
    // A unit whose two bytes are both zero ends the text, even if more numbers follow.
    if (Lo == 0 && Hi == 0) break;
    Units += Lo;
    Units += Hi;
  }
  return Utf16ToUtf8(reinterpret_cast<const uint8_t*>(Units.data()), Units.size() / 2);
}

// Each of up to three comma-separated parts is a number or a fraction; a missing part counts as 0.
std::string FormatDegrees(const std::string& Text) {
  const auto Parts = SplitFractions(Text);
  double D = Parts.size() > 0 ? ParseFraction(Parts[0]) : 0;
  double M = Parts.size() > 1 ? ParseFraction(Parts[1]) : 0;
  double S = Parts.size() > 2 ? ParseFraction(Parts[2]) : 0;
  // A zero seconds part means the minutes may carry a fraction. "51/1, 3075/100, 0/1" gives 30.75
  // minutes, split into 30 minutes and 45 seconds.
  if (S == 0) {
    const double Whole = std::trunc(M);
    S = (M - Whole) * 60;
    M = Whole;
  }
  return VFormat("%0.0f Degrees %0.0f Minutes %0.0f Seconds", D, M, S);
}

std::string FormatGpsTime(const std::string& Text) {
  const auto Parts = SplitFractions(Text);
  const double H = Parts.size() > 0 ? ParseFraction(Parts[0]) : 0;
  const double M = Parts.size() > 1 ? ParseFraction(Parts[1]) : 0;
  const double S = Parts.size() > 2 ? ParseFraction(Parts[2]) : 0;
  // No zero padding is added, so "14/1, 5/1, 9/1" gives "14:5:9".
  return VFormat("%0.0f:%0.0f:%0.0f", H, M, S);
}

// At most MaxChars characters (whole UTF-8 sequences), control characters as ".".
std::string PrintableText(const std::string& S, size_t MaxChars) {
  std::string Out;
  size_t Chars = 0;
  for (size_t i = 0; i < S.size();) {
    const auto C = static_cast<unsigned char>(S[i]);
    size_t Len = 1;
    // The lead byte's top bits give the sequence length. A lone continuation byte, or a byte from
    // 0xF8 up, counts as one character and is copied as it is.
    if (C >= 0xC0 && C < 0xE0)
      Len = 2;
    else if (C >= 0xE0 && C < 0xF0)
      Len = 3;
    else if (C >= 0xF0 && C < 0xF8)
      Len = 4;
    // A sequence cut off by the end of S falls back to a single byte, so no read goes past the
    // end.
    if (i + Len > S.size()) Len = 1;
    // A sequence is taken whole only when every byte after the first continues
    // it; otherwise a control character behind the first byte would slip through.
    for (size_t k = 1; k < Len; ++k)
      if ((static_cast<unsigned char>(S[i + k]) & 0xC0) != 0x80) Len = 1;
    // The check comes after the length is known, so MaxChars 0 gives an empty result and a
    // multi-byte character is never split.
    if (Chars == MaxChars) break;
    // Only the first byte is tested, which is enough because a byte below 32 can only start a
    // length-1 character.
    if (C < 32)
      Out += '.';
    else
      Out.append(S, i, Len);
    i += Len;
    ++Chars;
  }
  return Out;
}

// Strips every byte up to the space (zero bytes, tabs, CR, LF) from both ends; an all-blank text
// gives an empty one.
std::string TrimText(const std::string& Text) {
  size_t B = 0, E = Text.size();
  while (B < E && static_cast<unsigned char>(Text[B]) <= ' ') ++B;
  while (E > B && static_cast<unsigned char>(Text[E - 1]) <= ' ') --E;
  return Text.substr(B, E - B);
}

}  // namespace vev
