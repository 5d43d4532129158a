// Helpers of the image model tests: a scratch folder, small picture files
// written by our own format classes or by ImageMagick, and the placeholder check.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "raster/DibGraphic.h"

namespace vev::test {

// A fresh folder for the current test (its name holds a blank and non-ASCII letters).
std::string ItemScratchDir();
// A W by H true-colour picture with a gradient, pixel (x, y) = (x*20, y*30, 77).
void FillGradient(TDibGraphic& Graphic, int W, int H);
// Writes the gradient picture to FileName through the class registered for Ext ("*.png").
void WriteGradientFile(const std::string& FileName, const std::string& Ext, int W, int H);
// Writes bytes to a file.
void WriteBytes(const std::string& FileName, const std::string& Bytes);
// ImageMagick's convert, or "" when it is missing.
std::string ImageMagick();
bool RunCommand(const std::string& Command);
// Registers the format classes once.
void EnsureFormats();
// Pixel (x, y) as 0x00RRGGBB.
uint32_t Rgb(const TDibGraphic& Graphic, int X, int Y);
// True when Graphic shows the 100 by 100 placeholder: a red cross on white
// with dark text pixels in its top rows.
bool IsPlaceholder(const TDibGraphic& Graphic);

}  // namespace vev::test
