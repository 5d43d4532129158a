/*
 * Checks how file names for web output are built: in the file-name part, characters outside the
 * expected set become underscores, thumbnails get a tmb_ prefix, and sources not ending in .jpg
 * get a .jpg appended. UniqueFileName adds a bracketed counter until a name is free, and for
 * thumbnails the free check runs on the web-safe form. Files written to a scratch directory occupy
 * the candidate names.
 */
#include "model/WebFileNames.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "ImageTestUtil.h"
#include "platform/FileOperations.h"

namespace vev {
namespace {

namespace fs = std::filesystem;

TEST(WebFileNamesTest, WebSafeNamesTable) {
  struct TCase {
    const char* In;
    const char* Out;
  };
  const TCase Cases[] = {
      {"/w/tmb_My Photo (1).png.jpg", "/w/tmb_My_Photo__1_.png.jpg"},
      {"/w/a'b\"c^d&e?f*g#h!i$j,k;l|m+n`o:p>q<r%s@t{u}v[w]x\\y.jpg",
       "/w/a_b_c_d_e_f_g_h_i_j_k_l_m_n_o_p_q_r_s_t_u_v_w_x_y.jpg"},
      {"/my folder (2)/caf\xC3\xA9 No\xC3\xABl na\xC3\xAFve.JPG",
       "/my folder (2)/cafe_Noel_naive.JPG"},
      {"plain-name_1.2.jpg", "plain-name_1.2.jpg"},
      {"no extension here", "no_extension_here"},
      {"/w/.hidden", "/w/.hidden"},
  };
  // The directory part keeps its spaces and brackets, the extension is kept, a name without an
  // extension is rewritten whole, and a leading-dot name stays as it is.
  for (const TCase& C : Cases) EXPECT_EQ(WebSafeFileName(C.In), C.Out) << C.In;
}

TEST(WebFileNamesTest, ThumbnailAndCopyNames) {
  EXPECT_EQ(WebThumbnailFileName("/w", "/pics/My Photo (1).png", false),
            "/w/tmb_My_Photo__1_.png.jpg");
  EXPECT_EQ(WebThumbnailFileName("/w/", "/pics/beach.JPG", false), "/w/tmb_beach.JPG");
  // ".JPG" is kept regardless of case, but ".jpeg" still gets ".jpg" appended.
  EXPECT_EQ(WebThumbnailFileName("/w/", "/pics/beach.jpeg", false), "/w/tmb_beach.jpeg.jpg");
  EXPECT_EQ(WebCopyFileName("/w", "/pics/a b.tif", false), "/w/a_b.tif.jpg");
  EXPECT_EQ(WebCopyFileName("/w", "/pics/x.jpg", false), "/w/x.jpg");
}

TEST(WebFileNamesTest, UniqueNamesCountUpAndTestTheNameThatIsUsed) {
  const std::string Dir = test::ItemScratchDir();
  const std::string Base = Dir + "/tmb_a b.jpg";
  EXPECT_EQ(UniqueFileName(Base), Base);
  test::WriteBytes(Base, "x");
  // The counter goes before the extension.
  EXPECT_EQ(UniqueFileName(Base), Dir + "/tmb_a b(1).jpg");
  test::WriteBytes(Dir + "/tmb_a b(1).jpg", "x");
  EXPECT_EQ(UniqueFileName(Base), Dir + "/tmb_a b(2).jpg");
  // The web-safe form is what is written, so it is what must be free.
  EXPECT_EQ(WebThumbnailFileName(Dir, "/p/a b.jpg", true), Dir + "/tmb_a_b.jpg");
  test::WriteBytes(Dir + "/tmb_a_b.jpg", "x");
  test::WriteBytes(Dir + "/tmb_a_b_1_.jpg", "x");
  // With tmb_a_b.jpg and tmb_a_b_1_.jpg taken, the next candidate is made web-safe before the
  // check, giving tmb_a_b_2_.jpg.
  EXPECT_EQ(WebThumbnailFileName(Dir, "/p/a b.jpg", true), Dir + "/tmb_a_b_2_.jpg");
  for (int N = 1; N <= 12; ++N) test::WriteBytes(Dir + "/c(" + std::to_string(N) + ")", "x");
  test::WriteBytes(Dir + "/c", "x");
  // The counter goes past single digits, and a name without an extension gets it at the end.
  EXPECT_EQ(UniqueFileName(Dir + "/c"), Dir + "/c(13)");
}

TEST(WebFileNamesTest, NoFreeNameIsAnError) {
  // Every candidate taken: a transform that always answers an existing file.
  const std::string Dir = test::ItemScratchDir();
  test::WriteBytes(Dir + "/taken", "x");
  // A transform that maps every candidate to an existing file leaves no free name, so the search
  // gives up with EFileOperationError.
  EXPECT_THROW(UniqueFileName(Dir + "/a.jpg", [&](const std::string&) { return Dir + "/taken"; }),
               EFileOperationError);
}

}  // namespace
}  // namespace vev
