/*
 * Starts and stops the metadata layer. InitializeMetadata prepares the EXIF and GPS tag tables and
 * installs the maker-note decoder. It then hands this layer's EXIF and IPTC readers and writers to
 * the model as its metadata services and IPTC services. FinalizeMetadata empties both services and
 * then removes the decoder.
 */
#include "metadata/item/MetadataLibrary.h"

#include "metadata/ExifTags.h"
#include "metadata/MakerNotes.h"
#include "metadata/item/ItemMetadata.h"
#include "model/IPTCTags.h"
#include "model/MetadataServices.h"

namespace vev {

void InitializeMetadata() {
  // The tables get their descriptions before the first decoder runs.
  ExifTagTable();
  GpsTagTable();
  InstallMakerNoteDecoder();

  TMetadataServices Services;
  Services.ReadExifText = ReadExifTagText;
  Services.HasExif = FileHasExif;
  Services.ExifSummaryLine = FileExifSummaryLine;
  Services.RemoveExif = RemoveFileExif;
  Services.ReadMetadata = ReadFileMetadata;
  Services.SetExifNumber = SetFileExifNumber;
  Services.ReadExifThumbnail = ReadFileExifThumbnail;
  Services.WriteExifThumbnail = WriteFileExifThumbnail;
  Services.ReadOrientation = ReadFileOrientation;
  Services.WriteOrientation = WriteFileOrientation;
  SetMetadataServices(std::move(Services));

  TIPTCServices Iptc;
  Iptc.Table = IptcTableForTags();
  Iptc.ReadRecord = ReadFileIptc;
  Iptc.WriteRecord = WriteFileIptc;
  SetIPTCServices(std::move(Iptc));
}

void FinalizeMetadata() {
  // The services are cleared before the decoder is removed, so the services no longer hand out
  // these hooks once the decoder is gone.
  SetIPTCServices({});
  SetMetadataServices({});
  RemoveMakerNoteDecoder();
}

}  // namespace vev
