// Metafiles written by libuemf's own writer (an implementation of the record
// layouts independent of ours), read with the pixels worked out by hand.
#include <gtest/gtest.h>
#include <uemf.h>
#include <uwmf.h>

#include "FormatTestUtil.h"
#include "formats/MetaFileGraphic.h"

using namespace vev;
using namespace vev::test;

namespace {

constexpr TColorValue kGrey = 0x808080, kRed = 0xFF0000;

std::unique_ptr<TMetaFileGraphic> Load(const std::string& File) {
  auto G = std::make_unique<TMetaFileGraphic>();
  G->SetBackgroundColor(kGrey);
  TFileStream S(File, TFileStream::fmOpenRead);
  G->LoadFromStream(S);
  return G;
}

void Append(char* Record, EMFTRACK* Track) {
  ASSERT_NE(Record, nullptr);
  ASSERT_EQ(emf_append(reinterpret_cast<U_ENHMETARECORD*>(Record), Track, 1), 0);
}

void Append(char* Record, WMFTRACK* Track) {
  ASSERT_NE(Record, nullptr);
  ASSERT_EQ(wmf_append(reinterpret_cast<U_METARECORD*>(Record), Track, 1), 0);
}

}  // namespace

// 48 x 24 pixels (frame 1270 x 635 hundredths of a millimetre, a reference
// device of 960 pixels on 254 mm); a red brush without a pen: the rectangle
// (2, 3)-(20, 10) and the triangle (24, 0) (44, 0) (24, 20), whose pixels are
// those with (x - 24) + y <= 18 (the edge's own line left out of the check).
TEST(MetaFileLibuemf, ReadsTheEnhancedMetafilesItWrites) {
  const std::string File = ScratchPath("libuemf.emf");
  EMFTRACK* Track = nullptr;
  EMFHANDLES* Handles = nullptr;
  ASSERT_EQ(emf_start(File.c_str(), 4096, 1024, &Track), 0);
  ASSERT_EQ(emf_htable_create(64, 64, &Handles), 0);
  Append(U_EMRHEADER_set(rectl_set(pointl_set(0, 0), pointl_set(47, 23)),
                         rectl_set(pointl_set(0, 0), pointl_set(1270, 635)), nullptr, 0, nullptr,
                         sizel_set(960, 960), sizel_set(254, 254), 0),
         Track);
  uint32_t Brush = 0;
  Append(createbrushindirect_set(&Brush, Handles,
                                 logbrush_set(U_BS_SOLID, colorref_set(255, 0, 0), 0)),
         Track);
  Append(selectobject_set(Brush, Handles), Track);
  Append(selectobject_set(U_NULL_PEN, Handles), Track);
  Append(U_EMRRECTANGLE_set(rectl_set(pointl_set(2, 3), pointl_set(20, 10))), Track);
  const U_POINT16 Triangle[3] = {point16_set(24, 0), point16_set(44, 0), point16_set(24, 20)};
  Append(U_EMRPOLYGON16_set(rectl_set(pointl_set(24, 0), pointl_set(44, 20)), 3, Triangle), Track);
  Append(U_EMREOF_set(0, nullptr, Track), Track);
  ASSERT_EQ(emf_finish(Track, Handles), 0);
  emf_free(&Track);
  emf_htable_free(&Handles);

  auto G = Load(File);
  ASSERT_EQ(G->Width(), 48);
  ASSERT_EQ(G->Height(), 24);
  for (int Y = 0; Y < 24; ++Y)
    for (int X = 0; X < 48; ++X) {
      if (X >= 24 && (X - 24) + Y == 19) continue;
      const bool Rectangle = X >= 2 && X < 20 && Y >= 3 && Y < 10;
      const bool Inside = X >= 24 && (X - 24) + Y <= 18;
      ASSERT_EQ(G->GetPixel(X, Y), Rectangle || Inside ? kRed : kGrey) << X << "," << Y;
    }
}

// Half an inch by a quarter at 960 units an inch: 48 x 24 pixels, 10 units a
// pixel. The default pen (black, 1 pixel) frames the rectangle (20, 30)-(200,
// 100), i.e. pixels (2, 3)-(20, 10), around its red inside.
TEST(MetaFileLibuemf, ReadsThePlaceableMetafilesItWrites) {
  const std::string File = ScratchPath("libuemf.wmf");
  WMFTRACK* Track = nullptr;
  WMFHANDLES* Handles = nullptr;
  ASSERT_EQ(wmf_start(File.c_str(), 4096, 1024, &Track), 0);
  ASSERT_EQ(wmf_htable_create(64, 64, &Handles), 0);
  U_PAIRF* Size = U_PAIRF_set(0.5f, 0.25f);
  ASSERT_EQ(
      wmf_header_append(reinterpret_cast<U_METARECORD*>(U_WMRHEADER_set(Size, 960)), Track, 1), 0);
  free(Size);
  Append(U_WMRSETWINDOWORG_set(point16_set(0, 0)), Track);
  Append(U_WMRSETWINDOWEXT_set(point16_set(480, 240)), Track);
  uint32_t Brush = 0;
  Append(wcreatebrushindirect_set(&Brush, Handles,
                                  U_WLOGBRUSH_set(U_BS_SOLID, colorref_set(255, 0, 0), 0)),
         Track);
  Append(wselectobject_set(Brush, Handles), Track);
  Append(U_WMRRECTANGLE_set(U_RECT16{20, 30, 200, 100}), Track);
  Append(U_WMREOF_set(), Track);
  ASSERT_EQ(wmf_finish(Track), 0);
  wmf_free(&Track);
  wmf_htable_free(&Handles);

  auto G = Load(File);
  ASSERT_EQ(G->Width(), 48);
  ASSERT_EQ(G->Height(), 24);
  for (int Y = 0; Y < 24; ++Y)
    for (int X = 0; X < 48; ++X) {
      const bool Frame = X >= 2 && X <= 19 && Y >= 3 && Y <= 9;
      const bool Inside = X >= 3 && X <= 18 && Y >= 4 && Y <= 8;
      ASSERT_EQ(G->GetPixel(X, Y), Inside ? kRed : Frame ? 0u : kGrey) << X << "," << Y;
    }
}
