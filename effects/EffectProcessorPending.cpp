// Stand-ins for the geometry, file and special operations while they are
// built separately: each refuses with "not available".
#include "effects/EffectProcessor.h"
#include "platform/Exception.h"

namespace vev {

namespace {
// Being [[noreturn]] lets the bool-returning methods below end without a return statement; the
// exception message carries the operation's name.
[[noreturn]] void NotAvailable(const char* Name) {
  throw Exception(Format("The effect operation %s is not available", Name));
}
}  // namespace

void TEffectProcessor::Rotate(TImageItem&, bool, TColor, double) {
  NotAvailable("Rotate");
}
// The angle is returned exactly as given; negative angles are not mapped here.
double TEffectProcessor::NormalizeRotation(double Degrees) {
  return Degrees;
}
void TEffectProcessor::Flip(TImageItem&, bool, bool) {
  NotAvailable("Flip");
}
void TEffectProcessor::Crop(TImageItem&, const TRect&) {
  NotAvailable("Crop");
}
void TEffectProcessor::CropToRatio(TImageItem&, bool, double, double) {
  NotAvailable("CropToRatio");
}
// A value-initialised rectangle is returned, whatever the arguments.
TRect TEffectProcessor::RatioRectangle(int, int, bool, double, double) {
  return {};
}
void TEffectProcessor::Denoise(TImageItem&, int) {
  NotAvailable("Denoise");
}
void TEffectProcessor::AntiAlias(TImageItem&) {
  NotAvailable("AntiAlias");
}
void TEffectProcessor::Emboss(TImageItem&) {
  NotAvailable("Emboss");
}
void TEffectProcessor::Polarize(TImageItem&, int) {
  NotAvailable("Polarize");
}
void TEffectProcessor::ICSColors(TImageItem&, const TICSSettings&, bool, bool, std::string&,
                                 std::string&) {
  NotAvailable("ICSColors");
}
void TEffectProcessor::Frame(TImageItem&, const TFrameDesign*) {
  NotAvailable("Frame");
}
void TEffectProcessor::Caption(TImageItem&, const TImageCaptions&, const TOptions*) {
  NotAvailable("Caption");
}
// This throws even for a null item, before any check of the argument.
bool TEffectProcessor::SaveImage(TImageItem*) {
  NotAvailable("SaveImage");
}
bool TEffectProcessor::Rename(TImageItem*, const std::string&, bool, int, int) {
  NotAvailable("Rename");
}
void TEffectProcessor::ConvertFile(TImageItem*, TSaveSettings&) {
  NotAvailable("ConvertFile");
}
// The call throws before Settings is read or changed.
bool TEffectProcessor::Save(TImageItem*, TSaveSettings&, const std::string&, bool, int, int) {
  NotAvailable("Save");
}
void TEffectProcessor::Load(TImageItem*, const std::string&) {
  NotAvailable("Load");
}
void TEffectProcessor::IPTC(TImageItem*, const TImageDetail&, bool, int, bool) {
  NotAvailable("IPTC");
}

}  // namespace vev
