// One image of the system: a file, the raster loaded from it, a small JPEG
// thumbnail and its descriptive and file properties. An item lives in a
// TImageItems class of a collection or stands alone as a working container.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "formats/TiffGraphic.h"
#include "model/core/StringList.h"
#include "model/core/XOMObject.h"
#include "platform/Stream.h"
#include "raster/DibGraphic.h"
#include "services/schedules/Schedule.h"

namespace vev {

class TImageModelRoot;
class TJpegGraphic;
class TFrameDesign;
class TOptions;
class TResizeSettings;

enum TMediumType : uint8_t { mtFixed = 0, mtSwapable = 1 };

// What the shell hears of a file that saving created or updated. The program
// installs a handler at start-up; without one nothing is sent.
enum class TShellChange : uint8_t { scCreated, scUpdated };
using TShellNotifier = std::function<void(TShellChange Change, const std::string& Path)>;
TShellNotifier SetShellNotifier(TShellNotifier Notifier);
// Tells the installed handler (if any) that Path changed.
void NotifyShell(TShellChange Change, const std::string& Path);

// Separator between a file name and the message of a saving error.
inline constexpr const char* kMessageSeparator = "\n\r\n\r";

class TImageItem : public TXOMObject {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }

  TImageItem();
  ~TImageItem() override;

  // --- Published properties ---
  // The stored name, or the file name part of FileName when that is empty.
  std::string ImageName() const;
  void SetImageName(const std::string& V) { FImageName = V; }
  TStringList* ImageDescription() const { return FImageDescription.get(); }
  const std::string& FileName() const { return FFileName; }
  void SetFileName(const std::string& V) { FFileName = V; }
  // Last-write time of the file (local date-time, two-second steps).
  double FileStamp() const { return FFileStamp; }
  void SetFileStamp(double V) { FFileStamp = V; }
  uint32_t FileSize() const { return FFileSize; }
  void SetFileSize(uint32_t V) { FFileSize = V; }
  // "3008x2000".
  const std::string& ImageSize() const { return FImageSize; }
  void SetImageSize(const std::string& V) { FImageSize = V; }
  TSchedule* Schedule() const { return FSchedule.get(); }
  const std::string& Remark() const { return FRemark; }
  void SetRemark(const std::string& V) { FRemark = V; }
  bool HotItem() const { return FHotItem; }
  // True clears HotItem of every other item of the same class.
  void SetHotItem(bool V);
  bool Expired() const { return FExpired; }
  void SetExpired(bool V) { FExpired = V; }
  // The stored date while assigning or when above 0; otherwise it is looked up
  // (EXIF date, else the file's last-write time), stored and returned.
  double PhotoDate() const;
  void SetPhotoDate(double V) { FPhotoDate = V; }
  // The stored photo date, never looked up.
  double CleanExifPhotoDate() const { return FPhotoDate; }
  const std::string& UDF1() const { return FUDF[0]; }
  void SetUDF1(const std::string& V) { FUDF[0] = V; }
  const std::string& UDF2() const { return FUDF[1]; }
  void SetUDF2(const std::string& V) { FUDF[1] = V; }
  const std::string& UDF3() const { return FUDF[2]; }
  void SetUDF3(const std::string& V) { FUDF[2] = V; }
  const std::string& UDF4() const { return FUDF[3]; }
  void SetUDF4(const std::string& V) { FUDF[3] = V; }
  const std::string& UDF5() const { return FUDF[4]; }
  void SetUDF5(const std::string& V) { FUDF[4] = V; }
  // Setting the medium clears the cached display text.
  TMediumType MediumType() const { return FMediumType; }
  void SetMediumType(TMediumType V);
  const std::string& MediumName() const { return FMediumName; }
  void SetMediumName(const std::string& V);
  int32_t MediumSerial() const { return FMediumSerial; }
  void SetMediumSerial(int32_t V);
  bool EmbedsWav() const { return FEmbedsWav; }
  void SetEmbedsWav(bool V) { FEmbedsWav = V; }

  // --- Unpublished state ---
  // The raster, owned; an empty TDibGraphic until LoadImage.
  TDibGraphic* Graphic() const { return FGraphic.get(); }
  // Puts another raster in place of the owned one and returns the old one.
  std::unique_ptr<TDibGraphic> ReplaceGraphic(std::unique_ptr<TDibGraphic> Graphic);
  // The thumbnail: the bytes of a JPEG file.
  TMemoryStream& ThumbStream() { return FThumbStream; }
  const TMemoryStream& ThumbStream() const { return FThumbStream; }
  const std::string& DisplayText() const { return FDisplayText; }
  void SetDisplayText(const std::string& V) { FDisplayText = V; }

  // --- Loading and saving ---
  // Loads the file into a new graphic of its format class when the graphic is
  // empty; never raises for a missing or broken file (a placeholder instead).
  // RawMode 1 asks a camera file for its embedded preview.
  virtual void LoadImage(int RawMode = 0);
  // Why the last LoadImage gave the placeholder; empty when the file loaded.
  const std::string& LoadProblem() const { return FLoadProblem; }
  // Empties the graphic (the object stays).
  virtual void UnloadImage();
  // Saves the graphic over FileName; asks before writing over a read-only file.
  virtual bool SaveInPlace(const std::string& MetadataSource, const std::string& ProfileName,
                           TTiffCompression TiffCompression, bool NotifyShell, bool KeepIPTC,
                           bool KeepEXIF, int Quality);
  virtual bool Save(int Quality, const std::string& ProfileName, TTiffCompression TiffCompression,
                    bool NotifyShell, bool KeepIPTC, bool KeepEXIF);
  // Saves to Destination (a supported image extension), with this file as metadata source.
  virtual bool SaveAs(const std::string& Destination, bool UnloadAfter,
                      TTiffCompression TiffCompression, bool KeepIPTC, bool KeepEXIF, int Quality,
                      const std::string& ProfileName);
  // Points the item at FileName (empty: its own) when it exists, is a
  // supported image and its medium is present, and updates the file
  // information; does not load the graphic. Swallows errors (false).
  virtual bool OpenFile(const std::string& FileName, bool MakeThumbnail = false, bool Flag1 = false,
                        bool Flag2 = false, int Flag3 = 0, int ThumbnailWidth = -1);
  // --- Thumbnails ---
  // Renders Source as a JPEG thumbnail into Stream (emptied first): the
  // longer side Settings.Width (the shorter one with Square, then cropped to
  // the centred square), never enlarged, each side at least 2; with
  // AutoRotate turned upright by the file's EXIF orientation. Nothing is
  // written when Settings has neither width nor height or Source no pixels.
  virtual void RenderThumbnail(const TDibGraphic& Source, const TResizeSettings& Settings,
                               bool AutoRotate, bool Square, TStream& Stream);
  // MakeThumbnailInto with the item's own thumbnail stream.
  virtual bool MakeThumbnail(TResizeSettings& ResizeSettings, bool Rotate, bool RebuildEmbedded,
                             bool UseEmbedded, bool PreferEmbedded);
  // The thumbnail of the item into Stream. Settings.Width -1 is the item's
  // thumbnail size and -2 the picture's width. With UseEmbedded and
  // PreferEmbedded the embedded thumbnail is used where one reads (the answer
  // is then true); otherwise the picture is loaded for it (and released when
  // it was not loaded before) and, with RebuildEmbedded, the file's EXIF
  // thumbnail is rebuilt too.
  virtual bool MakeThumbnailInto(TStream& Stream, TResizeSettings& Settings, bool Rotate,
                                 bool RebuildEmbedded, bool UseEmbedded, bool PreferEmbedded);
  // --- Web output ---
  // Writes the thumbnail as a JPEG for a web page into Folder, named
  // "tmb_" + the file's name (+ ".jpg"), web-safe and with Unique a name no
  // file holds yet; FileName gets the name, SizeText "WxH". The thumbnail
  // (settings' Width below 1: the thumbnail size) is centred on a canvas of
  // BackgroundColour, with BackgroundPicture stretched over it and Overlay
  // (its bottom-left pixel's colour transparent) 5 pixels from the bottom
  // right, each when given. Frame designs are not available yet: FrameDesign
  // must be null.
  virtual void WriteWebThumbnail(const std::string& Folder, const TFrameDesign* FrameDesign,
                                 std::string& FileName, const TDibGraphic* Overlay,
                                 TColorValue BackgroundColour, bool AutoRotate, bool Unique,
                                 bool Square, const TDibGraphic* BackgroundPicture,
                                 const TResizeSettings& ResizeSettings, std::string& SizeText);
  // Writes the picture as a JPEG for a web page into Folder (named as the
  // file, ".jpg" added, web-safe, with Unique free): turned upright with
  // AutoRotate, resized (Width -1: within 480 by 480, -2: its own size,
  // else the settings' size, proportional when they say so) and centred on a
  // canvas of the requested size and BackgroundColour when smaller; then the
  // effect lists Effects and BatchEffects run on it (through the web
  // templates' parts; the effects see the copy's file name, never the
  // item's). Frame designs, colour profiles and captions are not available
  // yet: the frame design must be null, and a profile or caption raises.
  virtual void WriteWebCopy(const std::string& Folder, const TFrameDesign* FrameDesign,
                            std::string& FileName, TColorValue BackgroundColour, bool AutoRotate,
                            bool Unique, const TResizeSettings& ResizeSettings,
                            std::string& SizeText, const TPublishedObject* Effects = nullptr,
                            const std::string& ProfileName = "", const std::string& Caption = "",
                            const TPublishedObject* BatchEffects = nullptr);

  // A ".THM" sidecar, a ".nef" file or EXIF in the metadata file.
  bool HasExifThumbnail() const;
  // The ".THM" sidecar's picture, a ".nef" file's preview or the EXIF
  // thumbnail, decoded into Jpeg; false (errors swallowed) when none reads.
  bool ReadEmbeddedThumbnail(TJpegGraphic& Jpeg);
  // Writes Graphic as the file's EXIF thumbnail: into the ".THM" sidecar when
  // there is one (its own metadata kept), else into the file's EXIF.
  void WriteExifThumbnail(const TDibGraphic& Graphic);
  // A new EXIF thumbnail (at most 160 by 160) from Item's picture, for a file
  // that carries EXIF and is not RAW.
  static void RebuildExifThumbnail(TImageItem& Item);
  // Changes the file's EXIF orientation (tag 274) after the picture was
  // turned by Angle (Relative) or to the value for Angle; with
  // UpdateThumbnails the EXIF thumbnail and the item's thumbnail follow.
  static void SetExifOrientation(TImageItem& Item, bool Relative, bool UpdateThumbnails,
                                 double Angle);
  // The orientation tables: the new tag value, and the turn in degrees from
  // one value to another.
  static int NewExifOrientation(int Old, bool Relative, double Angle);
  static int ExifOrientationTurn(int Old, int New);

  // Copies the file and its sidecars to Destination without asking; false
  // for an empty Destination or a missing file.
  virtual bool CopyFile(const std::string& Destination);
  // Deletes the file and its sidecars (same name, ".THM", ".WAV", ".MP3")
  // without asking; raises when one cannot be deleted (then none is).
  virtual void DeleteFile();

  // --- Files with sidecars ---
  // The sidecars (".THM", ".WAV", ".MP3", in either case of the extension) go
  // with the image, named after the destination. Each operation is all or
  // nothing: on a failure the image, its sidecars and the destination stay as
  // they were, FileProblem tells why and the answer is false. Nothing is done
  // (false) while the item's medium is not available.
  //
  // Copy: an existing destination image or sidecar is replaced only when
  // Silent (missing folders are then created too); otherwise the copy is
  // refused.
  bool CopyWithSidecars(const std::string& Destination, bool Silent);
  // Rename or move: Destination naming the item's own file is success with
  // nothing changed; an existing other file of a destination name refuses the
  // rename. FileName is left for the caller to set.
  bool RenameWithSidecars(const std::string& Destination);
  // Deletes outright (no recycle bin); with Confirm the user is asked first.
  bool DeleteWithSidecars(bool Confirm);
  // Why the last file operation failed; empty after a success.
  const std::string& FileProblem() const { return FFileProblem; }

  // Reads FileName into Graphic with up to Attempts tries; false with a
  // placeholder ("not exist", "invalid size" or the error's text) in Graphic,
  // and in Problem (when given) why in words for the user: the reader's own
  // where it raised.
  static bool LoadFile(TDibGraphic& Graphic, const std::string& FileName, int Attempts,
                       std::string* Problem = nullptr);
  // Writes Graphic to Destination in the format of its extension; Retries
  // further tries after the first. Quality -1: 90. False for an empty
  // Destination; raises when the type cannot be saved or every try failed.
  static bool SaveGraphic(TDibGraphic& Graphic, const std::string& MetadataSource,
                          TTiffCompression TiffCompression, bool NotifyShell, int Retries,
                          int Quality, bool KeepIPTC, bool KeepEXIF,
                          const std::string& Destination);
  // A 100 by 100 picture showing Text and a red cross.
  static void DrawPlaceholder(TDibGraphic& Graphic, const std::string& Text);

  // --- File information ---
  void UpdateFileInfo(bool MediumOnly);
  bool IsMediumAvailable() const;

  // --- Metadata (EXIF and IPTC) ---
  // Read from the metadata file (MetadataFileName); errors are swallowed and
  // leave the text empty. Without the metadata layer nothing is found.
  bool ReadExifText(const std::string& TagName, std::string& Text) const;
  bool ReadIptcText(const std::string& TagName, std::string& Text) const;
  bool RemoveExif();
  bool HasExif() const;
  // True when the metadata file has an IPTC record with a known dataset.
  bool HasIptc() const;
  // The EXIF summary line of the metadata file (camera, date, exposure);
  // empty without EXIF or without the metadata layer.
  std::string ExifSummaryLine() const;
  void ApplyExifResolution();
  void RotateByOrientation(bool SaveToFile, int Quality, bool Reverse, bool Loaded);

  // --- Text templates ---
  // Template with this item's image tags substituted (model/ImageTags.h).
  std::string FillTemplate(const std::string& Template, int NumberOffset, int NumberLength) const;

  // --- The model around the item ---
  // The options' ThumbSize inside a model, else 120.
  int GetThumbSize() const;
  // The model owning the item's class, or none.
  TImageModelRoot* GetImageModel() const;
  // The options of that model, or none.
  TOptions* GetModelOptions() const;

  // --- Extension tests on FileName ---
  bool IsSupportedImage() const;
  bool IsSavable() const;
  bool IsJpeg() const;
  bool IsTiff() const;
  bool IsRaw() const;
  bool CarriesMetadata() const;
  // The ".THM" sidecar when the medium is available and it exists, else FileName.
  std::string MetadataFileName() const;

  // --- Object model ---
  // Copies with the assigning flag set; the thumbnail is copied too.
  void AssignObject(const TPersistent* Source) override;
  void AssignProps(const TPersistent* Source, bool Deep) override;
  TXOMObject* DefineProps() override { return this; }

  // The stored thumbnail blocks.
  void WriteThumbData(TStream& Stream) const;
  void ReadThumbData(TStream& Stream);
  void WriteMiniThumbData(TStream& Stream) const;
  void ReadMiniThumbData(TStream& Stream);

 private:
  int SaveQuality(int Quality) const;
  // Clears FileProblem; false with it set when the medium is not available.
  bool MediumReady();
  void RotateJpegFileLosslessly(int Angle);
  void UpdateColorSpace(const std::string& ProfileName);

  std::string FImageName;
  std::unique_ptr<TStringList> FImageDescription = std::make_unique<TStringList>();
  std::string FFileName;
  std::string FLoadProblem;
  std::string FFileProblem;
  mutable double FFileStamp = 0;
  uint32_t FFileSize = 0;
  std::string FImageSize;
  std::unique_ptr<TSchedule> FSchedule = std::make_unique<TSchedule>();
  std::string FRemark;
  bool FHotItem = false;
  bool FExpired = false;
  mutable double FPhotoDate = -1.0;  // reading PhotoDate stores what it found
  std::string FUDF[5];
  TMediumType FMediumType = mtFixed;
  std::string FMediumName;
  int32_t FMediumSerial = 0;
  bool FEmbedsWav = false;
  std::string FDisplayText;

  std::unique_ptr<TDibGraphic> FGraphic = std::make_unique<TDibGraphic>();
  TMemoryStream FThumbStream;
};

// The last-write time of a file as a local date-time, or 0 when it cannot be read.
double FileAgeDateTime(const std::string& FileName);

}  // namespace vev
