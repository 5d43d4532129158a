// Helpers of the format tests: test images, pixel comparison, a scratch
// folder, and the peer programs (ImageMagick, netpbm, libtiff's tools) that
// check our files and write files for us to read.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Stream.h"
#include "raster/DibGraphic.h"

namespace vev::test {

// Red, green, blue bytes of every pixel, rows from the top.
struct TRgbImage {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Rgb;
};

// A folder of its own for this test program, removed at exit.
const std::string& ScratchDir();
std::string ScratchPath(const std::string& Name);

// Runs a shell command; true when it exits with 0. Output goes to stderr of the test.
bool RunShell(const std::string& Command);
// True when the program can be found on the PATH (or is an absolute path that exists).
bool HaveProgram(const std::string& Program);
// ImageMagick's convert (not any stand-in earlier on the PATH).
const std::string& Convert();

// Reads a binary PNM (P5 or P6, any maximum) as RGB, by our own small parser.
TRgbImage ReadPnmFile(const std::string& FileName);
// The peer's decoding of FileName (first page), through ImageMagick to PPM.
TRgbImage PeerDecode(const std::string& FileName, const std::string& Options = "");
// The decoding of FileName by a netpbm converter ("pcxtoppm", "tgatoppm" ...).
TRgbImage NetpbmDecode(const std::string& FileName, const std::string& Tool);
// Our raster's colours.
TRgbImage Pixels(const TDibGraphic& Graphic);
// Largest difference of any channel; kNotComparable (more than any channel
// can differ) when the sizes differ or either picture is empty, as when a peer
// failed to decode, so that a tolerance check fails then too.
constexpr int kNotComparable = 1000;
int MaxDifference(const TRgbImage& A, const TRgbImage& B);
// Writes RGB as a binary PPM file (the source images handed to peers).
void WritePpmFile(const std::string& FileName, const TRgbImage& Image);

// A test picture of the given format: odd sizes exercise row padding; every
// pixel differs from its neighbours; indexed formats use all their colours.
std::unique_ptr<TDibGraphic> MakePattern(TImageFormat Format, int Width, int Height);
void FillPattern(TDibGraphic& Graphic, TImageFormat Format, int Width, int Height);
// A smooth colour picture (for lossy formats).
TRgbImage SmoothRgb(int Width, int Height);

// Loads a graphic of class T from bytes / a file.
template <class T>
std::unique_ptr<T> LoadBytes(const std::vector<uint8_t>& Bytes) {
  auto G = std::make_unique<T>();
  TMemoryStream S(Bytes);
  G->LoadFromStream(S);
  return G;
}
template <class T>
std::unique_ptr<T> LoadFile(const std::string& FileName) {
  auto G = std::make_unique<T>();
  TFileStream S(FileName, TFileStream::fmOpenRead);
  G->LoadFromStream(S);
  return G;
}
// Saves through SaveToStream into a file / into bytes.
void SaveFile(TDibGraphic& Graphic, const std::string& FileName);
std::vector<uint8_t> SaveBytes(TDibGraphic& Graphic);
std::vector<uint8_t> ReadAll(const std::string& FileName);
void WriteAll(const std::string& FileName, const std::vector<uint8_t>& Bytes);

// The message of the exception of class E that Fn raises ("(no error)" when
// none, "(other: ...)" for another class).
template <class E>
std::string ErrorOf(const std::function<void()>& Fn) {
  try {
    Fn();
  } catch (const E& Error) {
    return Error.what();
  } catch (const std::exception& Other) {
    return std::string("(other: ") + Other.what() + ")";
  }
  return "(no error)";
}

}  // namespace vev::test
