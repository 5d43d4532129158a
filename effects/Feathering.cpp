/*
 * Mixes two bitmaps pixel by pixel, with a per-pixel weight taken from a mask. FeatherBlend checks
 * the sizes, takes 24-bit views of the three inputs, sizes Dest and hands each row to FeatherRow.
 * FeatherRow and FeatherRowGrey use an SSSE3 kernel when the build targets x86 and the processor
 * has SSSE3, and otherwise use the scalar loops. The SSSE3 kernels take 16 pixels at a time and
 * give any remaining pixels to the scalar kernel of the same kind.
 */
#include "effects/Feathering.h"

#include <cstring>
#include <memory>

#include "platform/Exception.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Defined only for x86 targets; other builds compile only the scalar kernels, and FeatherRow falls
// straight through to them.
#define VEV_HAVE_SSSE3_KERNEL 1
#endif

namespace vev {

namespace {

#ifdef VEV_HAVE_SSSE3_KERNEL
// 16 pixels (48 bytes) a step: the mask's weights are spread over the three
// bytes of their pixel with byte shuffles, then each byte is mixed in 16-bit
// lanes. The quotient by 255 is mulhi(x, 0x8081) >> 7, exact for every 16-bit x,
// so the bytes equal those of the scalar kernels.
__attribute__((target("ssse3"))) inline __m128i Mix16(__m128i W, __m128i Tv, __m128i Bv) {
  const __m128i Zero = _mm_setzero_si128();
  const __m128i K255 = _mm_set1_epi16(255);
  const __m128i Magic = _mm_set1_epi16(static_cast<short>(0x8081));
  // Bytes are widened to 16-bit lanes. The largest sum, 255 * 255 = 65025, still fits an unsigned
  // lane, which is why the high product is the unsigned mulhi_epu16.
  const __m128i Wl = _mm_unpacklo_epi8(W, Zero), Wh = _mm_unpackhi_epi8(W, Zero);
  const __m128i Sl =
      _mm_add_epi16(_mm_mullo_epi16(Wl, _mm_unpacklo_epi8(Tv, Zero)),
                    _mm_mullo_epi16(_mm_sub_epi16(K255, Wl), _mm_unpacklo_epi8(Bv, Zero)));
  const __m128i Sh =
      _mm_add_epi16(_mm_mullo_epi16(Wh, _mm_unpackhi_epi8(Tv, Zero)),
                    _mm_mullo_epi16(_mm_sub_epi16(K255, Wh), _mm_unpackhi_epi8(Bv, Zero)));
  // Worked: w 128, t 200, b 100 gives 25600 + 12700 = 38300, and the quotient is 150, as 38300 /
  // 255 gives in the scalar kernel. Quotients never exceed 255, so the saturating pack loses
  // nothing.
  const __m128i Ql = _mm_srli_epi16(_mm_mulhi_epu16(Sl, Magic), 7);
  const __m128i Qh = _mm_srli_epi16(_mm_mulhi_epu16(Sh, Magic), 7);
  return _mm_packus_epi16(Ql, Qh);
}

// Mixes the 48 bytes at O with the weights W0, W1, W2 of their bytes.
__attribute__((target("ssse3"))) inline void Mix48(const uint8_t* T, const uint8_t* B, uint8_t* D,
                                                   int O, const __m128i (&W)[3]) {
  // W[K] holds the weights of bytes 16K to 16K + 15 of the 48. All loads for a chunk come before
  // its store, so D may overlap T or B exactly.
  for (int K = 0; K < 3; ++K) {
    const __m128i Tv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(T + O + 16 * K));
    const __m128i Bv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(B + O + 16 * K));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(D + O + 16 * K), Mix16(W[K], Tv, Bv));
  }
}

__attribute__((target("ssse3"))) void FeatherRowSsse3(const uint8_t* T, const uint8_t* B,
                                                      const uint8_t* M, uint8_t* D, int Width) {
  // Weight of byte p of the 48: the red byte of pixel p div 3, 3 * (p div 3) + 2.
  const __m128i S0a = _mm_setr_epi8(2, 2, 2, 5, 5, 5, 8, 8, 8, 11, 11, 11, 14, 14, 14, -1);
  // An index of -1 has its high bit set, so the shuffle writes zero there and the OR can join
  // pieces of two mask registers. Byte 15 belongs to pixel 5, whose red byte is mask offset 17,
  // which is byte 1 of M1.
  const __m128i S0b = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1);
  const __m128i S1a = _mm_setr_epi8(1, 1, 4, 4, 4, 7, 7, 7, 10, 10, 10, 13, 13, 13, -1, -1);
  const __m128i S1b = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 0);
  const __m128i S2 = _mm_setr_epi8(0, 3, 3, 3, 6, 6, 6, 9, 9, 9, 12, 12, 12, 15, 15, 15);
  int X = 0;
  // Runs only while 16 whole pixels remain. With Width 50, three steps cover 48 pixels and the
  // scalar kernel does the last 2.
  for (; X + 16 <= Width; X += 16) {
    const int O = 3 * X;
    const __m128i M0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(M + O));
    const __m128i M1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(M + O + 16));
    const __m128i M2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(M + O + 32));
    const __m128i W[3] = {_mm_or_si128(_mm_shuffle_epi8(M0, S0a), _mm_shuffle_epi8(M1, S0b)),
                          _mm_or_si128(_mm_shuffle_epi8(M1, S1a), _mm_shuffle_epi8(M2, S1b)),
                          _mm_shuffle_epi8(M2, S2)};
    Mix48(T, B, D, O, W);
  }
  if (X < Width)
    TFeathering::FeatherRowScalar(T + 3 * X, B + 3 * X, M + 3 * X, D + 3 * X, Width - X);
}

// Each mask byte is the weight of one pixel, so one 16-byte load serves 16 pixels. The shuffles
// repeat each weight over the 3 bytes of its pixel.
__attribute__((target("ssse3"))) void FeatherRowGreySsse3(const uint8_t* T, const uint8_t* B,
                                                          const uint8_t* M8, uint8_t* D,
                                                          int Width) {
  // Weight of byte p of the 48: mask byte p div 3.
  const __m128i S0 = _mm_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5);
  const __m128i S1 = _mm_setr_epi8(5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10);
  const __m128i S2 = _mm_setr_epi8(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15);
  int X = 0;
  for (; X + 16 <= Width; X += 16) {
    const __m128i Mv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(M8 + X));
    const __m128i W[3] = {_mm_shuffle_epi8(Mv, S0), _mm_shuffle_epi8(Mv, S1),
                          _mm_shuffle_epi8(Mv, S2)};
    Mix48(T, B, D, 3 * X, W);
  }
  if (X < Width)
    TFeathering::FeatherRowGreyScalar(T + 3 * X, B + 3 * X, M8 + X, D + 3 * X, Width - X);
}
#endif

// A 24-bit view of Source: itself when it is 24-bit, else a converted copy.
const TBitmap& As24(const TBitmap& Source, std::unique_ptr<TBitmap>& Holder) {
  // The returned reference is either Source or the copy that Holder owns, so it stays valid only
  // as long as Holder keeps that copy.
  if (Source.PixelFormat() == TPixelFormat::pf24bit) return Source;
  Holder = std::make_unique<TBitmap>();
  Holder->Assign(&Source);
  Holder->SetPixelFormat(TPixelFormat::pf24bit);
  return *Holder;
}

}  // namespace

void TFeathering::FeatherRowScalar(const uint8_t* T, const uint8_t* B, const uint8_t* M, uint8_t* D,
                                   int Width) {
  for (int X = 0; X < Width; ++X) {
    // The weight is the third byte of the mask pixel, which is red in blue-green-red order. The
    // division truncates: w 128, t 200, b 100 gives 150.
    const unsigned W = M[3 * X + 2];
    const unsigned InvW = 255 - W;
    for (int C = 0; C < 3; ++C) {
      const unsigned Sum = W * T[3 * X + C] + InvW * B[3 * X + C];  // at most 65025
      D[3 * X + C] = static_cast<uint8_t>(Sum / 255);
    }
  }
}

void TFeathering::FeatherRowGreyScalar(const uint8_t* T, const uint8_t* B, const uint8_t* M8,
                                       uint8_t* D, int Width) {
  for (int X = 0; X < Width; ++X) {
    const unsigned W = M8[X];
    const unsigned InvW = 255 - W;
    for (int C = 0; C < 3; ++C)
      D[3 * X + C] = static_cast<uint8_t>((W * T[3 * X + C] + InvW * B[3 * X + C]) / 255);
  }
}

void TFeathering::FeatherRowGrey(const uint8_t* T, const uint8_t* B, const uint8_t* M8, uint8_t* D,
                                 int Width) {
#ifdef VEV_HAVE_SSSE3_KERNEL
  // A static local is set once, on the first call, so the processor is queried only once; C++
  // makes that first initialisation thread-safe.
  static const bool HasSsse3 = __builtin_cpu_supports("ssse3");
  if (HasSsse3) {
    FeatherRowGreySsse3(T, B, M8, D, Width);
    return;
  }
#endif
  FeatherRowGreyScalar(T, B, M8, D, Width);
}

void TFeathering::FeatherRow(const uint8_t* T, const uint8_t* B, const uint8_t* M, uint8_t* D,
                             int Width) {
#ifdef VEV_HAVE_SSSE3_KERNEL
  static const bool HasSsse3 = __builtin_cpu_supports("ssse3");
  if (HasSsse3) {
    FeatherRowSsse3(T, B, M, D, Width);
    return;
  }
#endif
  FeatherRowScalar(T, B, M, D, Width);
}

void TFeathering::FeatherBlend(const TBitmap& TopIn, const TBitmap& BottomIn, TBitmap& Dest,
                               const TBitmap& MaskIn) {
  // The size comes from Top alone. Bottom and Mask may be larger, and only their first W columns
  // of their first H rows are read.
  const int W = TopIn.Width(), H = TopIn.Height();
  if (BottomIn.Width() < W || BottomIn.Height() < H || MaskIn.Width() < W || MaskIn.Height() < H)
    throw EInvalidGraphic(
        Format("Feather blend: the bottom (%d x %d) and mask (%d x %d) must be at least as large "
               "as the top (%d x %d)",
               BottomIn.Width(), BottomIn.Height(), MaskIn.Width(), MaskIn.Height(), W, H));
  // These hold any converted copies until the function returns, since Top, Bottom and Mask may
  // refer to them.
  std::unique_ptr<TBitmap> TopHolder, BottomHolder, MaskHolder;
  const TBitmap& Top = As24(TopIn, TopHolder);
  const TBitmap& Bottom = As24(BottomIn, BottomHolder);
  const TBitmap& Mask = As24(MaskIn, MaskHolder);

  // Dest is compared with the views rather than the inputs. A Dest that is an input needing
  // conversion may therefore be cleared, because the copy now holds its pixels. A Dest of the
  // wrong format or size is emptied and then set to 24 bits before it is sized.
  if (&Dest != &Top && &Dest != &Bottom) {
    if (Dest.PixelFormat() != TPixelFormat::pf24bit || Dest.Width() != W || Dest.Height() != H) {
      Dest.SetSize(0, 0);
      Dest.SetPixelFormat(TPixelFormat::pf24bit);
    }
  }
  Dest.SetSize(W, H);
  // Each row reads bytes of T and B before it writes the same bytes of D, so Dest may be Top or
  // Bottom.
  for (int Y = 0; Y < H; ++Y)
    FeatherRow(Top.ScanLine(Y), Bottom.ScanLine(Y), Mask.ScanLine(Y), Dest.ScanLine(Y), W);
}

}  // namespace vev
