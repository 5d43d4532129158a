// Web page designs: the templates of the album, gallery, collection and image
// pages, with their resources (pictures, style sheets) and the settings of
// the thumbnails and copies they show. The texts are stored in comma-text
// form (each line in double quotes, inner quotes doubled, lines separated by
// commas). Turning them into pages is built on them separately.
//
// Frame designs, captions and effect lists belong to higher layers: the
// program installs their factories (SetHTMLTemplateParts) at start-up, and a
// template made without them has none of those parts.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/Options.h"
#include "model/PictureObject.h"
#include "model/ResizeSettings.h"
#include "model/core/XOMObject.h"
#include "platform/Graphic.h"

namespace vev {

class TImageItem;

// Lines in comma-text form.
std::string CommaText(const std::vector<std::string>& Lines);

// The factories and the one conversion of the parts that higher layers own.
struct THTMLTemplateParts {
  // Thumb: the thumbnail frame design ("Thumb Frame", fit) instead of the
  // image's ("Image Frame", additive).
  std::function<std::unique_ptr<TPublishedObject>(bool Thumb)> CreateFrameDesign;
  std::function<std::unique_ptr<TPublishedObject>()> CreateImageCaption;
  std::function<std::unique_ptr<TPublishedObject>()> CreateImageCaptions;
  std::function<std::unique_ptr<TPublishedObject>()> CreateEffectObjects;
  // Runs every entry of an effect list that CreateEffectObjects made on Item.
  std::function<void(const TPublishedObject& Effects, TImageItem& Item)> RunEffectObjects;
  // Moves an older file's pass-partout into the first framer of a frame design.
  std::function<void(TPublishedObject& FrameDesign, int32_t WidthInPixels, TColor Color)>
      MovePasseParTout;
};
// Returns the previous parts.
THTMLTemplateParts SetHTMLTemplateParts(THTMLTemplateParts Parts);
// The parts installed now.
THTMLTemplateParts HTMLTemplateParts();

class THTMLResource : public TXOMObject {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  THTMLResource();
  ~THTMLResource() override;

  const std::string& ResourceName() const { return FResourceName; }
  void SetResourceName(const std::string& V) { FResourceName = V; }
  TPictureObject* Picture() const { return FPicture.get(); }
  int32_t DisplayHeight() const { return FDisplayHeight; }
  void SetDisplayHeight(int32_t V) { FDisplayHeight = V; }
  // With its dot (".css").
  const std::string& Extension() const { return FExtension; }
  void SetExtension(const std::string& V) { FExtension = V; }
  TMemoryStream& Data() { return FData; }
  const TMemoryStream& Data() const { return FData; }

  // Writes the data to Folder/Prefix + ResourceName + Extension (folders made
  // as needed) and gives that name; on an error FileName is empty and the
  // error passes on.
  virtual void SaveToFolder(const std::string& Folder, const std::string& Prefix,
                            std::string& FileName);
  // Picture shows the data: read by the format class of Extension when that
  // is a supported image extension; a placeholder picture when the data
  // cannot be shown (another extension, unreadable data), an empty 32 by 32
  // bitmap when there is none.
  void LoadPicture(TPictureObject& Picture);
  // Writes a held picture into the data stream (in the format of Extension,
  // a bitmap file otherwise) and empties the picture.
  void StorePictureAsData();

  void AssignObject(const TPersistent* Source) override;
  void WriteResourceData(TStream& Stream) const;
  void ReadResourceData(TStream& Stream);

 private:
  std::string FResourceName;
  std::unique_ptr<TPictureObject> FPicture = std::make_unique<TPictureObject>();
  int32_t FDisplayHeight = 21;
  std::string FExtension;
  TMemoryStream FData;
};

class THTMLResources : public TXOMClass {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  explicit THTMLResources(TPersistent* Owner, const std::string& Name = "HTML Resources");
  virtual THTMLResource* GetResource(int Index) const {
    return static_cast<THTMLResource*>(GetItem(Index));
  }
  virtual void SetResource(int Index, THTMLResource* R) { SetItem(Index, R); }
  virtual void SaveAll(const std::string& Folder);
  virtual THTMLResource* FindResource(const std::string& Name) const;
};

class THTMLTemplate : public TXOMObject {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  THTMLTemplate();
  ~THTMLTemplate() override;

  // An older file's pass-partout moves into the frame design; resources
  // holding a picture store it as their data.
  void ConvertOlderForm();

  const std::string& TemplateName() const { return FTemplateName; }
  void SetTemplateName(const std::string& V) { FTemplateName = V; }
  const std::string& TemplateHeader() const { return FTemplateHeader; }
  void SetTemplateHeader(const std::string& V) { FTemplateHeader = V; }
  const std::string& TemplateBody() const { return FTemplateBody; }
  void SetTemplateBody(const std::string& V) { FTemplateBody = V; }
  const std::string& TemplateFooter() const { return FTemplateFooter; }
  void SetTemplateFooter(const std::string& V) { FTemplateFooter = V; }
  int32_t TemplateBackColor() const { return FTemplateBackColor; }
  void SetTemplateBackColor(int32_t V) { FTemplateBackColor = V; }
  int32_t TemplateCols() const { return FTemplateCols; }
  void SetTemplateCols(int32_t V);
  int32_t TemplateRows() const { return FTemplateRows; }
  void SetTemplateRows(int32_t V);
  const std::string& ImageHeader() const { return FImageHeader; }
  void SetImageHeader(const std::string& V) { FImageHeader = V; }
  const std::string& ImageBody() const { return FImageBody; }
  void SetImageBody(const std::string& V) { FImageBody = V; }
  const std::string& ImageFooter() const { return FImageFooter; }
  void SetImageFooter(const std::string& V) { FImageFooter = V; }
  const std::string& GalleryHeader() const { return FGalleryHeader; }
  void SetGalleryHeader(const std::string& V) { FGalleryHeader = V; }
  const std::string& GalleryBody() const { return FGalleryBody; }
  void SetGalleryBody(const std::string& V) { FGalleryBody = V; }
  const std::string& GalleryFooter() const { return FGalleryFooter; }
  void SetGalleryFooter(const std::string& V) { FGalleryFooter = V; }
  const std::string& AlbumHeader() const { return FAlbumHeader; }
  void SetAlbumHeader(const std::string& V) { FAlbumHeader = V; }
  const std::string& AlbumBody() const { return FAlbumBody; }
  void SetAlbumBody(const std::string& V) { FAlbumBody = V; }
  const std::string& AlbumFooter() const { return FAlbumFooter; }
  void SetAlbumFooter(const std::string& V) { FAlbumFooter = V; }
  const std::string& CSS() const { return FCSS; }
  void SetCSS(const std::string& V) { FCSS = V; }
  int32_t ThumbSize() const { return FThumbSize; }
  void SetThumbSize(int32_t V) { FThumbSize = V; }
  int32_t ImageSize() const { return FImageSize; }
  void SetImageSize(int32_t V) { FImageSize = V; }
  TImageFormat Format() const { return FFormat; }
  void SetFormat(TImageFormat V) { FFormat = V; }
  bool Interpolated() const { return FInterpolated; }
  void SetInterpolated(bool V) { FInterpolated = V; }
  TInterpolationFilter Filter() const { return FFilter; }
  void SetFilter(TInterpolationFilter V) { FFilter = V; }
  // Moves the values of older files into the settings first (ImageSize not 0).
  TResizeSettings* ResizeSettings() const;
  THTMLResources* Resources() const { return FResources.get(); }
  const std::string& Inprint() const { return FInprint; }
  void SetInprint(const std::string& V) { FInprint = V; }
  TOffSetLocation InprintLocation() const { return FInprintLocation; }
  void SetInprintLocation(TOffSetLocation V) { FInprintLocation = V; }
  int32_t InprintOffsetX() const { return FInprintOffsetX; }
  void SetInprintOffsetX(int32_t V) { FInprintOffsetX = V; }
  int32_t InprintOffsetY() const { return FInprintOffsetY; }
  void SetInprintOffsetY(int32_t V) { FInprintOffsetY = V; }
  bool InprintWatermark() const { return FInprintWatermark; }
  void SetInprintWatermark(bool V) { FInprintWatermark = V; }
  const std::string& ThumbBack() const { return FThumbBack; }
  void SetThumbBack(const std::string& V) { FThumbBack = V; }
  const std::string& FolderRes() const { return FFolderRes; }
  void SetFolderRes(const std::string& V) { FFolderRes = V; }
  const std::string& HTMLExtension() const { return FHTMLExtension; }
  void SetHTMLExtension(const std::string& V) { FHTMLExtension = V; }
  int32_t PasseParToutColor() const { return FPasseParToutColor; }
  void SetPasseParToutColor(int32_t V) { FPasseParToutColor = V; }
  int32_t PasseParToutWidth() const { return FPasseParToutWidth; }
  void SetPasseParToutWidth(int32_t V) { FPasseParToutWidth = V; }
  TPublishedObject* FrameDesign() const { return FFrameDesign.get(); }
  TPublishedObject* ThumbFrameDesign() const { return FThumbFrameDesign.get(); }
  TPublishedObject* ImageCaption() const { return FImageCaption.get(); }
  TPublishedObject* ImageCaptions() const { return FImageCaptions.get(); }
  bool SquareThumbs() const { return FSquareThumbs; }
  void SetSquareThumbs(bool V) { FSquareThumbs = V; }
  TPictureObject* Thumb() const { return FThumb.get(); }
  TPictureObject* Pattern() const { return FPattern.get(); }
  int32_t ColorScheme1() const { return FColorScheme1; }
  void SetColorScheme1(int32_t V) { FColorScheme1 = V; }
  int32_t ColorScheme2() const { return FColorScheme2; }
  void SetColorScheme2(int32_t V) { FColorScheme2 = V; }
  int32_t ColorScheme3() const { return FColorScheme3; }
  void SetColorScheme3(int32_t V) { FColorScheme3 = V; }
  int32_t ColorScheme4() const { return FColorScheme4; }
  void SetColorScheme4(int32_t V) { FColorScheme4 = V; }
  int32_t ColorScheme5() const { return FColorScheme5; }
  void SetColorScheme5(int32_t V) { FColorScheme5 = V; }
  TPublishedObject* PreBatchEffects() const { return FPreBatchEffects.get(); }
  TPublishedObject* BatchEffects() const { return FBatchEffects.get(); }

 private:
  std::string FTemplateName;
  std::string FTemplateHeader;
  std::string FTemplateBody;
  std::string FTemplateFooter;
  int32_t FTemplateBackColor = 0;
  int32_t FTemplateCols = 0;
  int32_t FTemplateRows = 0;
  std::string FImageHeader;
  std::string FImageBody;
  std::string FImageFooter;
  std::string FGalleryHeader;
  std::string FGalleryBody;
  std::string FGalleryFooter;
  std::string FAlbumHeader;
  std::string FAlbumBody;
  std::string FAlbumFooter;
  std::string FCSS;
  int32_t FThumbSize = 100;
  int32_t FImageSize = 0;
  TImageFormat FFormat = ifTrueColor;
  bool FInterpolated = false;
  TInterpolationFilter FFilter = ifTriangle;
  std::unique_ptr<TResizeSettings> FResizeSettings;
  std::unique_ptr<THTMLResources> FResources;
  std::string FInprint;
  TOffSetLocation FInprintLocation = olUpperLeft;
  int32_t FInprintOffsetX = 10;
  int32_t FInprintOffsetY = 5;
  bool FInprintWatermark = false;
  std::string FThumbBack;
  std::string FFolderRes;
  std::string FHTMLExtension = ".htm";
  int32_t FPasseParToutColor = 0xF0FBFF;
  int32_t FPasseParToutWidth = 0;
  std::unique_ptr<TPublishedObject> FFrameDesign;
  std::unique_ptr<TPublishedObject> FThumbFrameDesign;
  std::unique_ptr<TPublishedObject> FImageCaption;
  std::unique_ptr<TPublishedObject> FImageCaptions;
  bool FSquareThumbs = false;
  std::unique_ptr<TPictureObject> FThumb;
  std::unique_ptr<TPictureObject> FPattern;
  int32_t FColorScheme1 = 0x800000;
  int32_t FColorScheme2 = 0x00FFFF;
  int32_t FColorScheme3 = 0xFFFFFF;
  int32_t FColorScheme4 = 0;
  int32_t FColorScheme5 = 0x0000FF;
  std::unique_ptr<TPublishedObject> FPreBatchEffects;
  std::unique_ptr<TPublishedObject> FBatchEffects;
};

class THTMLTemplates : public TXOMClass {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  THTMLTemplates(TPersistent* Owner, const std::string& Name = "Templs");
  THTMLTemplate* GetTemplate(int Index) const {
    return static_cast<THTMLTemplate*>(GetItem(Index));
  }
};

}  // namespace vev
