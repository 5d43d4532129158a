/*
 * Holds web-page designs: a lock-guarded global set of factories for parts that higher layers own,
 * resources that keep named raw bytes with an extension, and templates that combine page texts,
 * thumbnail and copy settings and those parts. A template's constructor fills each page kind's
 * header, body and footer with default HTML in comma text, sets resize defaults and a 5 by 4 grid,
 * and asks the installed factories for its frame designs, captions and effect lists. Resources
 * decode their bytes into a picture and encode one back. ConvertOlderForm and the ResizeSettings
 * getter move older files' values into their current places.
 */
#include "model/HTMLTemplate.h"

#include <algorithm>
#include <filesystem>
#include <mutex>

#include "formats/BitmapGraphic.h"
#include "formats/GifGraphic.h"
#include "model/ImageItem.h"
#include "model/ImageModelGlobals.h"
#include "platform/Exception.h"
#include "platform/SafeFile.h"
#include "platform/Translation.h"
#include "raster/GraphicRegistry.h"

namespace vev {

namespace {

// The lock and the parts are function-local statics, so they exist on first use whatever the order
// of static initialization. Every read and write of the parts holds this lock.
std::mutex& PartsLock() {
  static std::mutex M;
  return M;
}
THTMLTemplateParts& Parts() {
  static THTMLTemplateParts P;
  return P;
}
// Returns a copy taken under the lock, so callers run the factories without holding it, and a
// later SetHTMLTemplateParts cannot change what they hold.
THTMLTemplateParts CurrentParts() {
  std::lock_guard<std::mutex> Guard(PartsLock());
  return Parts();
}

// The footer shared by the collection, gallery and album pages: it closes the table, carries the
// previous and next page links between their placeholder markers, and closes the page.
const std::vector<std::string>& PageFooter() {
  static const std::vector<std::string> Lines = {
      "</table>",
      "%PreviousPageExists[ <a href=\"%PreviousPageFileName\">previous page</a> "
      "]&nbsp;&nbsp;%/PreviousPageExists "
      "%NextPageExists[ <a href=\"%NextPageFileName\">next page</a> ]%/NextPageExists",
      "</center>", "</body>", "</html>"};
  return Lines;
}

}  // namespace

// Each line is wrapped in double quotes with inner quotes doubled, and the lines are joined by
// commas. For the lines a and b"c the result is "a","b""c". An empty list gives an empty string.
std::string CommaText(const std::vector<std::string>& Lines) {
  std::string Out;
  for (size_t I = 0; I < Lines.size(); ++I) {
    if (I) Out += ',';
    Out += '"';
    for (char C : Lines[I]) {
      if (C == '"') Out += '"';
      Out += C;
    }
    Out += '"';
  }
  return Out;
}

// The old parts are moved out and the new ones moved in under one lock. Passing an empty struct
// removes every factory.
THTMLTemplateParts SetHTMLTemplateParts(THTMLTemplateParts NewParts) {
  std::lock_guard<std::mutex> Guard(PartsLock());
  THTMLTemplateParts Old = std::move(Parts());
  Parts() = std::move(NewParts);
  return Old;
}

THTMLTemplateParts HTMLTemplateParts() {
  return CurrentParts();
}

// --- THTMLResource ---

const TMetaClass& THTMLResource::StaticClass() {
  using T = THTMLResource;
  // Picture has only a getter. The data bytes are stored as the binary property ResourceData.
  static const TMetaClass Class =
      TClassDecl<T, TXOMObject>("THTMLResource")
          .Prop("ResourceName", &T::ResourceName, &T::SetResourceName)
          .Prop("Picture", &T::Picture)
          .Prop("DisplayHeight", &T::DisplayHeight, &T::SetDisplayHeight)
          .Prop("Extension", &T::Extension, &T::SetExtension)
          .Binary("ResourceData", &T::WriteResourceData, &T::ReadResourceData);
  return Class;
}

THTMLResource::THTMLResource() = default;
THTMLResource::~THTMLResource() = default;

// Writes the raw bytes with no length in front; ReadResourceData takes everything from the
// stream's position to its end.
void THTMLResource::WriteResourceData(TStream& Stream) const {
  if (FData.Size() > 0) Stream.WriteBuffer(FData.Memory(), FData.Size());
}

// A stream at or past its end adds nothing. The bytes are appended at FData's end, so a resource
// that already holds data keeps it in front of the new bytes.
void THTMLResource::ReadResourceData(TStream& Stream) {
  const int64_t Size = Stream.Size() - Stream.Position();
  if (Size <= 0) return;
  std::vector<uint8_t> Bytes(static_cast<size_t>(Size));
  Stream.ReadBuffer(Bytes.data(), Size);
  FData.Seek(0, TSeekOrigin::soEnd);
  FData.WriteBuffer(Bytes.data(), Size);
}

// A resource assigned to itself skips the copy, because clearing FData would otherwise destroy the
// bytes about to be read.
void THTMLResource::AssignObject(const TPersistent* Source) {
  TXOMObject::AssignObject(Source);
  if (const auto* S = dynamic_cast<const THTMLResource*>(Source); S && S != this) {
    FData.Clear();
    if (S->FData.Size() > 0) FData.WriteBuffer(S->FData.Memory(), S->FData.Size());
    FData.SetPosition(0);
  }
}

// FileName is cleared first and set only after the write, so an exception from create_directories
// or WriteFileSafely leaves it empty. Folder "web" or "web/", Prefix "t_", ResourceName "style"
// and Extension ".css" give web/t_style.css.
void THTMLResource::SaveToFolder(const std::string& Folder, const std::string& Prefix,
                                 std::string& FileName) {
  FileName.clear();
  std::string Name = Folder;
  if (!Name.empty() && Name.back() != '/') Name += '/';
  Name += Prefix + FResourceName + FExtension;
  std::filesystem::create_directories(std::filesystem::path(Name).parent_path());
  WriteFileSafely(Name, [&](TStream& S) {
    if (FData.Size() > 0) S.WriteBuffer(FData.Memory(), FData.Size());
  });
  FileName = Name;
}

// With data present, Extension ".png" is looked up as the mask "*.png" and must be supported and
// have a registered graphic class. Any failure in that check or in loading, and any GIF whose
// frame count is not 1, reaches the catch, which draws the placeholder for the extension. The
// stream is rewound before loading and again afterwards, so later readers of Data start at byte 0.
void THTMLResource::LoadPicture(TPictureObject& Picture) {
  Picture.Clear();
  if (FData.Size() == 0) {
    Picture.Bitmap().SetSize(32, 32);
    return;
  }
  TDibGraphic Shown;
  try {
    const std::string Mask = "*" + FExtension;
    if (FExtension.empty() || !IsSupportedImageFile(Mask) || !GetDibGraphicClass(Mask))
      throw Exception("not a picture");
    std::unique_ptr<TDibGraphic> Graphic = CreateDibGraphic(Mask);
    FData.SetPosition(0);
    Graphic->LoadFromStream(FData);
    // An animation (or a GIF without frames) shows the placeholder.
    if (const auto* Gif = dynamic_cast<const TGifGraphic*>(Graphic.get()))
      if (Gif->GifFrameCount() != 1) throw Exception("not a single picture");
    Shown.Assign(Graphic.get());
  } catch (const std::exception&) {
    TImageItem::DrawPlaceholder(Shown, FExtension);
  }
  FData.SetPosition(0);
  Shown.AssignTo(&Picture.Bitmap());
}

// With no picture held nothing changes, so the data stays. Otherwise the picture is encoded by
// Extension's graphic class, or as a bitmap file when Extension is empty or has no class. The
// result replaces the data, and the picture is then emptied.
void THTMLResource::StorePictureAsData() {
  if (FPicture->Empty()) return;
  TMemoryStream Out;
  std::unique_ptr<TDibGraphic> Graphic;
  if (!FExtension.empty() && GetDibGraphicClass("*" + FExtension))
    Graphic = CreateDibGraphic("*" + FExtension);
  if (Graphic) {
    Graphic->Assign(&FPicture->Bitmap());
    Graphic->SaveToStream(Out);
  } else {
    TBitmapGraphic Bmp;
    Bmp.Assign(&FPicture->Bitmap());
    Bmp.SaveToStream(Out);
  }
  FData.Clear();
  FData.WriteBuffer(Out.Memory(), Out.Size());
  FData.SetPosition(0);
  FPicture->Clear();
}

// --- THTMLResources ---

const TMetaClass& THTMLResources::StaticClass() {
  static const TMetaClass Class = TClassDecl<THTMLResources, TXOMClass>("THTMLResources");
  return Class;
}

THTMLResources::THTMLResources(TPersistent* Owner, const std::string& Name)
    : TXOMClass(THTMLResource::StaticClass(), Owner, 0, Name) {}

// Every resource is written directly into Folder with no prefix, and the written names are
// dropped. An exception from any one resource ends the loop and passes on.
void THTMLResources::SaveAll(const std::string& Folder) {
  std::string Ignored;
  for (int I = 0; I < Count(); ++I) GetResource(I)->SaveToFolder(Folder, "", Ignored);
}

// Both names pass through UpperCaseText before they are compared. The first match in index order
// is returned; nullptr means there is none.
THTMLResource* THTMLResources::FindResource(const std::string& Name) const {
  for (int I = 0; I < Count(); ++I)
    if (UpperCaseText(GetResource(I)->ResourceName()) == UpperCaseText(Name)) return GetResource(I);
  return nullptr;
}

// --- THTMLTemplate ---

const TMetaClass& THTMLTemplate::StaticClass() {
  using T = THTMLTemplate;
  // Format, Filter and InprintLocation are stored by the listed enum names. The owned objects have
  // getters only. Reading ResizeSettings through its getter, for example when saving, also runs
  // the older-file conversion there.
  static const TMetaClass Class =
      TClassDecl<T, TXOMObject>("THTMLTemplate")
          .Prop("TemplateName", &T::TemplateName, &T::SetTemplateName)
          .Prop("TemplateHeader", &T::TemplateHeader, &T::SetTemplateHeader)
          .Prop("TemplateBody", &T::TemplateBody, &T::SetTemplateBody)
          .Prop("TemplateFooter", &T::TemplateFooter, &T::SetTemplateFooter)
          .Prop("TemplateBackColor", &T::TemplateBackColor, &T::SetTemplateBackColor)
          .Prop("TemplateCols", &T::TemplateCols, &T::SetTemplateCols)
          .Prop("TemplateRows", &T::TemplateRows, &T::SetTemplateRows)
          .Prop("ImageHeader", &T::ImageHeader, &T::SetImageHeader)
          .Prop("ImageBody", &T::ImageBody, &T::SetImageBody)
          .Prop("ImageFooter", &T::ImageFooter, &T::SetImageFooter)
          .Prop("GalleryHeader", &T::GalleryHeader, &T::SetGalleryHeader)
          .Prop("GalleryBody", &T::GalleryBody, &T::SetGalleryBody)
          .Prop("GalleryFooter", &T::GalleryFooter, &T::SetGalleryFooter)
          .Prop("AlbumHeader", &T::AlbumHeader, &T::SetAlbumHeader)
          .Prop("AlbumBody", &T::AlbumBody, &T::SetAlbumBody)
          .Prop("AlbumFooter", &T::AlbumFooter, &T::SetAlbumFooter)
          .Prop("CSS", &T::CSS, &T::SetCSS)
          .Prop("ThumbSize", &T::ThumbSize, &T::SetThumbSize)
          .Prop("ImageSize", &T::ImageSize, &T::SetImageSize)
          .Prop("Format", &T::Format, &T::SetFormat,
                {"ifBlackWhite", "ifGray16", "ifGray256", "ifColor16", "ifColor256", "ifTrueColor"})
          .Prop("Interpolated", &T::Interpolated, &T::SetInterpolated)
          .Prop("Filter", &T::Filter, &T::SetFilter,
                {"ifTriangle", "ifHermite", "ifBell", "ifBSpline", "ifLanczos3", "ifMitchell"})
          .Prop("ResizeSettings", &T::ResizeSettings)
          .Prop("Resources", &T::Resources)
          .Prop("Inprint", &T::Inprint, &T::SetInprint)
          .Prop("InprintLocation", &T::InprintLocation, &T::SetInprintLocation,
                {"olUpperLeft", "olLowerLeft", "olUpperRight", "olLowerRight", "olCentered",
                 "olUpperCentered", "olLowerCentered"})
          .Prop("InprintOffsetX", &T::InprintOffsetX, &T::SetInprintOffsetX)
          .Prop("InprintOffsetY", &T::InprintOffsetY, &T::SetInprintOffsetY)
          .Prop("InprintWatermark", &T::InprintWatermark, &T::SetInprintWatermark)
          .Prop("ThumbBack", &T::ThumbBack, &T::SetThumbBack)
          .Prop("FolderRes", &T::FolderRes, &T::SetFolderRes)
          .Prop("HTMLExtension", &T::HTMLExtension, &T::SetHTMLExtension)
          .Prop("PasseParToutColor", &T::PasseParToutColor, &T::SetPasseParToutColor)
          .Prop("PasseParToutWidth", &T::PasseParToutWidth, &T::SetPasseParToutWidth)
          .Prop("FrameDesign", &T::FrameDesign)
          .Prop("ThumbFrameDesign", &T::ThumbFrameDesign)
          .Prop("ImageCaption", &T::ImageCaption)
          .Prop("ImageCaptions", &T::ImageCaptions)
          .Prop("SquareThumbs", &T::SquareThumbs, &T::SetSquareThumbs)
          .Prop("Thumb", &T::Thumb)
          .Prop("Pattern", &T::Pattern)
          .Prop("ColorScheme1", &T::ColorScheme1, &T::SetColorScheme1)
          .Prop("ColorScheme2", &T::ColorScheme2, &T::SetColorScheme2)
          .Prop("ColorScheme3", &T::ColorScheme3, &T::SetColorScheme3)
          .Prop("ColorScheme4", &T::ColorScheme4, &T::SetColorScheme4)
          .Prop("ColorScheme5", &T::ColorScheme5, &T::SetColorScheme5)
          .Prop("PreBatchEffects", &T::PreBatchEffects)
          .Prop("BatchEffects", &T::BatchEffects);
  return Class;
}

// FPattern exists before the body runs, which SetTemplateCols needs.
THTMLTemplate::THTMLTemplate()
    : FResizeSettings(std::make_unique<TResizeSettings>()),
      FResources(std::make_unique<THTMLResources>(this)),
      FThumb(std::make_unique<TPictureObject>()),
      FPattern(std::make_unique<TPictureObject>()) {
  // Default page texts, each a list of HTML lines turned into comma text; the %-words are left for
  // page building to fill.
  FTemplateHeader =
      CommaText({"<html>", "<head>", "<title>Collection - %CollectionName</title>",
                 "<link rel=stylesheet href=\"%CSSFileName\" type=\"text/css\">", "</head>",
                 "<body bgcolor=\"%BackgroundColor\">", "<center>", "%GalleryExists",
                 "<h1>Photo Gallery <a href=\"%GalleryFileName\">%GalleryName</a></h1><br>",
                 "%/GalleryExists", "<h1>Photo Collection %CollectionName</h1>", "<table>"});
  FTemplateBody = CommaText(
      {"%<tr>", "<td align=\"center\">", "<a href=\"%FullImageHTMLFileName\">",
       "<img border=\"0\" src=\"%ThumbFileName\" alt=\"%ImageDimension (%ImageFileSize)\">", "</a>",
       "</td>", "%</tr>"});
  FTemplateFooter = FGalleryFooter = FAlbumFooter = CommaText(PageFooter());
  FTemplateBackColor = RGB(255, 167, 63);
  FImageHeader = CommaText({"<html>",
                            "<head>",
                            "<Title>%ImageName</Title>",
                            "</head>",
                            "<body bgcolor=\"%BackgroundColor\">",
                            "<center>",
                            "<table border=\"1\">",
                            "<tr style=\"background: %Color3\">",
                            "<td align=\"center\">",
                            "<table>",
                            "<tr>",
                            "<td>",
                            "%ImageName",
                            "</td>",
                            "<td>",
                            "&nbsp;<a href=\"%CollectionFileName\">%CollectionName</a>",
                            "</td>",
                            "</tr>",
                            "</table>",
                            "</td>",
                            "</tr>"});
  FImageBody =
      CommaText({"<tr>", "<td align=\"center\">", "<table>", "<tr>", "<td align=\"center\">",
                 "<img border=\"0\" src=\"%ImageFileName\" alt=\"\">", "</td>", "</tr>", "<tr>",
                 "<td>", "%ImageDescription", "</td>", "</tr>", "</table>", "</td>", "</tr>"});
  FImageFooter =
      CommaText({"<tr>", "<td align=\"center\">",
                 "%PreviousPageExists[ <a href=\"%PreviousPageFileName\">previous page</a> "
                 "]&nbsp;&nbsp;%/PreviousPageExists "
                 "%NextPageExists[ <a href=\"%NextPageFileName\">next page</a> ]%/NextPageExists",
                 "</td>", "</tr>", "</table>", "</center>", "</body>", "</html>"});
  FGalleryHeader =
      CommaText({"<html>", "<head>", "<title>Gallery - %GalleryName</title>",
                 "<link rel=stylesheet href=\"%CSSFileName\" type=\"text/css\">", "</head>",
                 "<body bgcolor=\"%BackgroundColor\">", "<center>", "%AlbumExists",
                 "<h1>Photo Album <a href=\"%AlbumFileName\">%AlbumName</a></h1><br>",
                 "%/AlbumExists", "<h1>Photo Gallery %GalleryName</h1>", "<table>"});
  FGalleryBody = CommaText(
      {"%<tr>", "<td align=\"center\">", "<a href=\"%CollectionFileName\">",
       "<img border=\"0\" src=\"%ThumbFileName\" alt=\"%CollectionName - %Images images\">", "</a>",
       "</td>", "%</tr>"});
  FAlbumHeader = CommaText({"<html>", "<head>", "<title>Album - %AlbumName</title>",
                            "<link rel=stylesheet href=\"%CSSFileName\" type=\"text/css\">",
                            "</head>", "<body bgcolor=\"%BackgroundColor\">", "<center>",
                            "<h1>Photo Album %AlbumName</h1>", "<table>"});
  FAlbumBody = CommaText(
      {"%<tr>", "<td align=\"center\">", "<a href=\"%GalleryFileName\">",
       "<img border=\"0\" src=\"%ThumbFileName\" alt=\"%GalleryName - %Collections collections\">",
       "</a>", "</td>", "%</tr>"});
  FResizeSettings->SetWidth(480);
  FResizeSettings->SetHeight(480);
  FResizeSettings->SetProportional(true);
  FResizeSettings->SetFormat(ifTrueColor);
  FResizeSettings->SetFilter(ifTriangle);
  FResizeSettings->SetInterpolated(false);
  // During construction the rows are still 0 when the columns are set, so the pattern is 5 by 0
  // until SetTemplateRows makes it 5 by 4.
  SetTemplateCols(5);
  SetTemplateRows(4);
  // Each factory call gives a separate object, so the two frame designs and the two effect lists
  // are distinct. Without installed factories these members stay null.
  const THTMLTemplateParts P = CurrentParts();
  if (P.CreateFrameDesign) {
    FFrameDesign = P.CreateFrameDesign(false);
    FThumbFrameDesign = P.CreateFrameDesign(true);
  }
  if (P.CreateImageCaption) FImageCaption = P.CreateImageCaption();
  if (P.CreateImageCaptions) FImageCaptions = P.CreateImageCaptions();
  if (P.CreateEffectObjects) {
    FPreBatchEffects = P.CreateEffectObjects();
    FBatchEffects = P.CreateEffectObjects();
  }
}

THTMLTemplate::~THTMLTemplate() = default;

// Both sizes are clamped to 0..4096, so a negative count gives an empty dimension, and the bitmap
// is filled with a single colour.
void THTMLTemplate::SetTemplateCols(int32_t V) {
  FTemplateCols = V;
  // The pattern shows the page grid: one pixel a thumbnail.
  FPattern->Bitmap().SetSize(std::clamp(V, 0, 4096), std::clamp(FTemplateRows, 0, 4096));
  FPattern->Bitmap().Canvas().Brush.Color = 16750399;
  FPattern->Bitmap().Canvas().FillRect(
      Rect(0, 0, FPattern->Bitmap().Width(), FPattern->Bitmap().Height()));
}

void THTMLTemplate::SetTemplateRows(int32_t V) {
  FTemplateRows = V;
  SetTemplateCols(FTemplateCols);
}

// A non-zero ImageSize marks an older file's values. Width and height both become ImageSize,
// together with format, filter and interpolation, and ImageSize is reset to 0 so this happens
// once. ImageSize 640 gives 640 by 640; the proportional flag stays as it was.
TResizeSettings* THTMLTemplate::ResizeSettings() const {
  if (FImageSize != 0) {
    TResizeSettings& R = *FResizeSettings;
    R.SetWidth(FImageSize);
    R.SetHeight(FImageSize);
    R.SetFormat(FFormat);
    R.SetFilter(FFilter);
    R.SetInterpolated(FInterpolated);
    const_cast<THTMLTemplate*>(this)->FImageSize = 0;
  }
  return FResizeSettings.get();
}

// A width of 0 or more also matches the default of 0. With MovePasseParTout installed, width -1
// and clNone mark the value as moved, so a second call skips it; without the factory the values
// stay.
void THTMLTemplate::ConvertOlderForm() {
  if (FPasseParToutWidth >= 0 && FFrameDesign) {
    const THTMLTemplateParts P = CurrentParts();
    if (P.MovePasseParTout) {
      P.MovePasseParTout(*FFrameDesign, FPasseParToutWidth, FPasseParToutColor);
      FPasseParToutWidth = -1;
      FPasseParToutColor = clNone;
    }
  }
  for (int I = 0; I < FResources->Count(); ++I) FResources->GetResource(I)->StorePictureAsData();
}

// --- THTMLTemplates ---

const TMetaClass& THTMLTemplates::StaticClass() {
  static const TMetaClass Class = TClassDecl<THTMLTemplates, TXOMClass>("THTMLTemplates");
  return Class;
}

THTMLTemplates::THTMLTemplates(TPersistent* Owner, const std::string& Name)
    : TXOMClass(THTMLTemplate::StaticClass(), Owner, 0, Name) {}

}  // namespace vev
