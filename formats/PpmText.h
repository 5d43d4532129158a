// The text and byte streams of the portable bitmap, greymap and pixmap
// files, shared by the whole-image class and the row-by-row reader and writer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/Stream.h"
#include "raster/ZazuvazaError.h"

namespace vev {

inline constexpr const char* kPpmNotValid = "Not a valid PPM file";

[[noreturn]] inline void PpmNotValid() {
  throw EZazuvazaError(kPpmNotValid);
}

// Reading through a 4096-byte buffer. The first time the stream is exhausted
// the reader gives one line feed (so a number that ends the file is complete);
// reading again after that is an error.
class TPpmReader {
 public:
  explicit TPpmReader(TStream& Stream) : FStream(Stream) {}

  uint8_t Byte() {
    if (FPos == FLen) Fill();
    return FBuffer[FPos++];
  }
  // A character of the header or text data: "#" comments skipped, carriage
  // return and line feed read as a space.
  char Char() {
    char C = static_cast<char>(Byte());
    if (C == '#') {
      do C = static_cast<char>(Byte());
      while (C != '\r' && C != '\n');
    }
    return (C == '\r' || C == '\n') ? ' ' : C;
  }
  // Skips to the first decimal digit and takes digits up to the first
  // non-digit, which is consumed.
  uint32_t Number() {
    char C = Char();
    while (C < '0' || C > '9') {
      if (C != ' ' && C != '\t' && C != '\v' && C != '\f') PpmNotValid();
      C = Char();
    }
    uint64_t V = 0;
    while (C >= '0' && C <= '9') {
      V = V * 10 + static_cast<uint64_t>(C - '0');
      if (V > 0xFFFFFFFFu) PpmNotValid();
      C = Char();
    }
    return static_cast<uint32_t>(V);
  }
  // One plain-PBM digit: digits need no white space between them.
  uint8_t Bit() {
    char C = Char();
    while (C == ' ' || C == '\t' || C == '\v' || C == '\f') C = Char();
    if (C != '0' && C != '1') PpmNotValid();
    return static_cast<uint8_t>(C - '0');
  }
  // Bytes not read yet: those in the buffer and those left in the stream.
  int64_t Available() { return static_cast<int64_t>(FLen - FPos) + FStream.Remaining(); }
  void Read(uint8_t* Dst, size_t Count) {
    while (Count > 0) {
      if (FPos == FLen) Fill();
      const size_t N = std::min(Count, FLen - FPos);
      std::memcpy(Dst, FBuffer + FPos, N);
      FPos += N;
      Dst += N;
      Count -= N;
    }
  }

 private:
  void Fill() {
    if (FEnded) PpmNotValid();
    const int64_t N = FStream.Read(FBuffer, sizeof(FBuffer));
    FPos = 0;
    if (N > 0) {
      FLen = static_cast<size_t>(N);
    } else {
      FBuffer[0] = '\n';
      FLen = 1;
      FEnded = true;
    }
  }

  TStream& FStream;
  uint8_t FBuffer[4096];
  size_t FPos = 0;
  size_t FLen = 0;
  bool FEnded = false;
};

// Output through a 4096-byte buffer.
class TPpmWriter {
 public:
  explicit TPpmWriter(TStream& Stream) : FStream(Stream) {}
  void Put(const char* P, size_t N) {
    while (N > 0) {
      const size_t K = std::min(N, sizeof(FBuffer) - FLen);
      std::memcpy(FBuffer + FLen, P, K);
      FLen += K;
      P += K;
      N -= K;
      if (FLen == sizeof(FBuffer)) Flush();
    }
  }
  void Put(const std::string& S) { Put(S.data(), S.size()); }
  void Byte(uint8_t B) { Put(reinterpret_cast<const char*>(&B), 1); }
  // A decimal number on lines of at most 70 characters.
  void Number(unsigned V) {
    char Text[16];
    const int N = std::snprintf(Text, sizeof(Text), "%u", V);
    if (FLine > 0 && FLine + N > 69) {
      Put("\n", 1);
      FLine = 0;
    } else if (FLine > 0) {
      Put(" ", 1);
      ++FLine;
    }
    Put(Text, static_cast<size_t>(N));
    FLine += N;
  }
  void Flush() {
    FStream.WriteBuffer(FBuffer, static_cast<int64_t>(FLen));
    FLen = 0;
  }

 private:
  TStream& FStream;
  char FBuffer[4096];
  size_t FLen = 0;
  int FLine = 0;
};

// Scales a sample of 0..MaxValue to 0..255 (a table for the usual maxima).
class TSampleScale {
 public:
  explicit TSampleScale(uint32_t MaxValue) : FMax(MaxValue) {}
  uint8_t operator()(uint32_t V) const {
    if (V > FMax) PpmNotValid();
    if (FMax == 255) return static_cast<uint8_t>(V);
    return static_cast<uint8_t>((static_cast<uint64_t>(V) * 255 + FMax / 2) / FMax);
  }

 private:
  uint32_t FMax;
};

}  // namespace vev
