/*
 * Registers the properties of a frame layer and keeps its texture and custom mask as raw
 * picture-file bytes plus an extension. Whenever either the bytes or the extension change, the
 * layer decodes the picture again into its picture object. Because the extension setters and the
 * stream readers both decode from the current pair, the pictures come out right once both have
 * been loaded, whichever order they arrive in. A file that cannot be read becomes empty bytes with
 * a warning, and empty bytes give an empty picture.
 */
#include "effects/Framer.h"

#include <exception>
#include <utility>

#include "effects/EffectList.h"
#include "platform/Translation.h"
#include "platform/Warnings.h"
#include "raster/DibGraphic.h"
#include "raster/GraphicRegistry.h"

namespace vev {

namespace {

const std::vector<std::string> kUnitNames = {"fuPixels", "fuPercent"};

// Bytes of Stream from its position to its end.
std::vector<uint8_t> RestOf(TStream& Stream) {
  // A position at or past the end gives a size of 0 or less, which is taken as no bytes.
  const int64_t Size = Stream.Size() - Stream.Position();
  std::vector<uint8_t> Bytes(static_cast<size_t>(Size > 0 ? Size : 0));
  if (!Bytes.empty()) Stream.ReadBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
  return Bytes;
}

// Picture := the decoded bytes, or empty when there are none or they cannot be read.
void Decode(const std::vector<uint8_t>& Bytes, const std::string& Extension,
            TPictureObject& Picture) {
  // Clearing first matters because LoadPictureFromStream leaves its destination unchanged on
  // failure. Without this, unreadable bytes would keep the previous picture instead of leaving it
  // empty.
  Picture.Clear();
  if (Bytes.empty()) return;
  TMemoryStream Stream(Bytes);
  LoadPictureFromStream(Stream, Picture.Bitmap(), Extension);
}

// On a read error this warns and returns no bytes, so the caller's setter clears the texture or
// mask.
std::vector<uint8_t> FileBytes(const std::string& FileName, const char* What) {
  try {
    TMemoryStream Stream;
    Stream.LoadFromFile(FileName);
    return Stream.Data();
  } catch (const std::exception& E) {
    ShowWarning(Translate("Picture frames"),
                std::string(What) + " \"" + FileName + "\" cannot be read: " + E.what());
    return {};
  }
}

}  // namespace

bool LoadPictureFromStream(TStream& Stream, TBitmap& Dest, const std::string& Extension) {
  try {
    // The whole stream is read from its start, whatever its position was on entry.
    Stream.Seek(0, TSeekOrigin::soBeginning);
    // The extension includes its dot, so ".png" makes "test.png", and the graphic is created for
    // the format that this name's extension names.
    std::unique_ptr<TDibGraphic> Graphic = CreateDibGraphic("test" + Extension);
    Graphic->LoadFromStream(Stream);
    if (Graphic->IsEmpty()) return false;
    TBitmap Result;
    Result.Assign(Graphic.get());
    // Pictures are kept at 24 bits so the renderer can copy them as three bytes per pixel.
    Result.SetPixelFormat(TPixelFormat::pf24bit);
    // Dest is replaced only here, after a non-empty picture has been read; any failure before this
    // returns false and leaves Dest untouched.
    Dest = std::move(Result);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// --- TFramer ---

const TMetaClass& TFramer::StaticClass() {
  using T = TFramer;
  // FrameTexture and CustomMask are not stored as properties, because their pictures are rebuilt
  // from the binary blocks together with the two extension properties.
  static const TMetaClass Class =
      TClassDecl<T, TXOMObject>("TFramer")
          .Prop("FramerName", &T::FramerName, &T::SetFramerName)
          .Prop("FrameColor", &T::FrameColor, &T::SetFrameColor)
          .Prop("FrameStyle", &T::FrameStyle, &T::SetFrameStyle,
                {"fsRectangle", "fsRoundedRectangle", "fsSquare", "fsRoundedSquare", "fsCircle",
                 "fsEllipse", "fsCustomMask"})
          .Prop("FrameFillStyle", &T::FrameFillStyle, &T::SetFrameFillStyle,
                {"ffsSolid", "ffsTexture", "ffsEffect"})
          .Prop("FrameTexture", &T::FrameTexture)
          .NotStored()
          .Prop("FrameSize", &T::FrameSize, &T::SetFrameSize)
          .Prop("FrameUnit", &T::FrameUnit, &T::SetFrameUnit, kUnitNames)
          .Prop("TransparantFrame", &T::TransparantFrame, &T::SetTransparantFrame)
          .Prop("DropShadow", &T::DropShadow, &T::SetDropShadow)
          .Prop("ShadowColor", &T::ShadowColor, &T::SetShadowColor)
          .Prop("ShadowBackColor", &T::ShadowBackColor, &T::SetShadowBackColor)
          .Prop("ShadowSize", &T::ShadowSize, &T::SetShadowSize)
          .Prop("ShadowUnit", &T::ShadowUnit, &T::SetShadowUnit, kUnitNames)
          .Prop("ShadowDirection", &T::ShadowDirection, &T::SetShadowDirection,
                {"wdCenter", "wdN", "wdE", "wdS", "wdW", "wdNE", "wdSE", "wdSW", "wdNW"})
          .Prop("ShadowPosition", &T::ShadowPosition, &T::SetShadowPosition, {"spOuter", "spInner"})
          .Prop("CustomMask", &T::CustomMask)
          .NotStored()
          .Prop("Effect", &T::Effect)
          .Prop("CustomMaskExt", &T::CustomMaskExt, &T::SetCustomMaskExt)
          .Prop("FrameTextureExt", &T::FrameTextureExt, &T::SetFrameTextureExt)
          .Binary("FrameTextureStream", &T::WriteTextureStream, &T::ReadTextureStream)
          .Binary("CustomMaskStream", &T::WriteMaskStream, &T::ReadMaskStream);
  return Class;
}

TFramer::TFramer()
    : FFrameTexture(std::make_unique<TPictureObject>()),
      FCustomMask(std::make_unique<TPictureObject>()),
      FEffect(std::make_unique<TEffectObject>()) {
  FEffect->SetEffect(efGray);
  FEffect->SetEffectValue(3);
}

TFramer::~TFramer() = default;

void TFramer::SetCustomMaskExt(const std::string& V) {
  FCustomMaskExt = V;
  // While a model loads, the bytes may not have been read yet; this decode then gives an empty
  // mask, and ReadMaskStream decodes it again once the bytes arrive.
  Decode(FCustomMaskData, FCustomMaskExt, *FCustomMask);
}

void TFramer::SetFrameTextureExt(const std::string& V) {
  FFrameTextureExt = V;
  Decode(FFrameTextureData, FFrameTextureExt, *FFrameTexture);
}

void TFramer::SetFrameTexture(std::vector<uint8_t> Bytes, const std::string& Extension) {
  FFrameTextureData = std::move(Bytes);
  SetFrameTextureExt(Extension);
}

void TFramer::SetCustomMask(std::vector<uint8_t> Bytes, const std::string& Extension) {
  FCustomMaskData = std::move(Bytes);
  SetCustomMaskExt(Extension);
}

void TFramer::LoadFrameTexture(const std::string& FileName) {
  SetFrameTexture(FileBytes(FileName, "The texture file"), ExtractFileExt(FileName));
}

void TFramer::LoadCustomMask(const std::string& FileName) {
  SetCustomMask(FileBytes(FileName, "The mask file"), ExtractFileExt(FileName));
}

void TFramer::AssignObject(const TPersistent* Source) {
  TXOMObject::AssignObject(Source);
  if (const auto* Other = dynamic_cast<const TFramer*>(Source)) {
    // Assigning a layer to itself keeps its bytes and pictures as they are.
    if (Other == this) return;
    // The bytes are copied and decoded again, so the two layers never share picture objects.
    SetFrameTexture(Other->FFrameTextureData, Other->FFrameTextureExt);
    SetCustomMask(Other->FCustomMaskData, Other->FCustomMaskExt);
  }
}

void TFramer::WriteTextureStream(TStream& Stream) const {
  // With no bytes the block stays empty and reads back as no texture.
  if (!FFrameTextureData.empty())
    Stream.WriteBuffer(FFrameTextureData.data(), static_cast<int64_t>(FFrameTextureData.size()));
}

void TFramer::ReadTextureStream(TStream& Stream) {
  // The texture block takes every byte from the current position to the end of the stream.
  FFrameTextureData = RestOf(Stream);
  Decode(FFrameTextureData, FFrameTextureExt, *FFrameTexture);
}

void TFramer::WriteMaskStream(TStream& Stream) const {
  if (!FCustomMaskData.empty())
    Stream.WriteBuffer(FCustomMaskData.data(), static_cast<int64_t>(FCustomMaskData.size()));
}

void TFramer::ReadMaskStream(TStream& Stream) {
  FCustomMaskData = RestOf(Stream);
  Decode(FCustomMaskData, FCustomMaskExt, *FCustomMask);
}

// --- TFramers ---

const TMetaClass& TFramers::StaticClass() {
  static const TMetaClass Class = TClassDecl<TFramers, TXOMClass>("TFramers");
  return Class;
}

TFramers::TFramers(TPersistent* Owner, const std::string& Name)
    : TXOMClass(TFramer::StaticClass(), Owner, 0, Name) {}

TFramer* TFramers::AddFramer() {
  // AddObject creates an item of the class given to the constructor, TFramer, so this cast holds.
  auto* Layer = static_cast<TFramer*>(AddObject());
  Layer->SetFramerName(Translate("(new frame layer)"));
  return Layer;
}

}  // namespace vev
