/*
 * Holds a JPEG file's head segments as TJpgMarker items and writes them back. ReadFromStream
 * drives TJpegSegmentWalker and stores the body of each whole segment under 0xFF00 plus its marker
 * byte. WriteToStream rebuilds the head from the items in collection order and appends the
 * unchanged rest of the file.
 */
#include "metadata/JpgMarkers.h"

#include <algorithm>

#include "formats/FormatErrors.h"
#include "metadata/ByteReader.h"
#include "metadata/JpegSegments.h"
#include "platform/Exception.h"

namespace vev {

const TMetaClass& TJpgMarker::StaticClass() {
  using T = TJpgMarker;
  static const TMetaClass Class =
      TClassDecl<T, TTifDataObject>("TJpgMarker").Prop("AppCode", &T::AppCode, &T::SetAppCode);
  return Class;
}

void TJpgMarker::AssignObject(const TPersistent* Source) {
  TTifDataObject::AssignObject(Source);
  if (const auto* M = dynamic_cast<const TJpgMarker*>(Source); M && M != this) {
    FAppCode = M->FAppCode;
  }
}

const TMetaClass& TJpgMarkers::StaticClass() {
  static const TMetaClass Class = TClassDecl<TJpgMarkers, TXOMClass>("TJpgMarkers");
  return Class;
}

TJpgMarkers::TJpgMarkers(TPersistent* Owner, const std::string& Name)
    : TXOMClass(TJpgMarker::StaticClass(), Owner, 0, Name) {}

TJpgMarker* TJpgMarkers::FindMarker(int32_t AppCode) const {
  for (int I = 0; I < Count(); ++I)
    if (Marker(I)->AppCode() == AppCode) return Marker(I);
  return nullptr;
}

TJpgMarker* TJpgMarkers::FindExifMarker() const {
  // A body shorter than six bytes compares unequal and is passed over.
  for (int I = 0; I < Count(); ++I)
    if (Marker(I)->AppCode() == jmAPP1 && Marker(I)->Data().compare(0, 6, JpgExifSignature, 6) == 0)
      return Marker(I);
  return nullptr;
}

TJpgMarker* TJpgMarkers::AddMarker(int32_t AppCode, std::string Data) {
  auto* M = static_cast<TJpgMarker*>(AddObject());
  M->SetAppCode(AppCode);
  M->SetData(std::move(Data));
  return M;
}

void TJpgMarkers::ReadFromStream(TStream& S, std::string* Scan) {
  const TByteReader R(S, true);
  // Starts at the stream's current position, taken as zero when negative; that position must be
  // just after FF D8.
  TJpegSegmentWalker W(R, static_cast<uint64_t>(std::max<int64_t>(S.Position(), 0)));
  TJpegSegment Segment;
  while (W.Next(Segment) && !Segment.EndsHead() && !Segment.CutShort()) {
    std::string Body;
    R.Read(Segment.BodyPos(), Segment.BodySize, Body);
    // Example: marker byte E1 is stored as 0xFFE1, which is jmAPP1.
    AddMarker(0xFF00 | Segment.Marker, std::move(Body));
  }
  // A truncated segment is kept as scan data, so nothing is lost on rewriting.
  const uint64_t Stop = W.Position();
  // The walker stops on the FF of the start of scan, the end marker or the cut segment, so Scan
  // begins with that marker.
  if (Scan && Stop < R.Size()) R.Read(Stop, R.Size() - Stop, *Scan);
}

void TJpgMarkers::WriteToStream(TStream& S, const std::string& Scan) const {
  std::string Out("\xFF\xD8", 2);
  for (int I = 0; I < Count(); ++I) {
    const TJpgMarker* M = Marker(I);
    // The limit of 65533 keeps the written length, body plus two, within 16 bits.
    if (M->Data().size() > JpgMaxSegmentBody)
      throw EJpegError(Format("The JPEG segment %04X is too large to be written.",
                              static_cast<unsigned>(M->AppCode())));
    // The low 16 bits of AppCode are written as the FF byte and the marker byte.
    Put16(Out, static_cast<uint16_t>(M->AppCode()), true);
    Put16(Out, static_cast<uint16_t>(M->Data().size() + 2), true);
    Out += M->Data();
  }
  S.WriteBuffer(Out.data(), static_cast<int64_t>(Out.size()));
  if (!Scan.empty()) S.WriteBuffer(Scan.data(), static_cast<int64_t>(Scan.size()));
}

}  // namespace vev
