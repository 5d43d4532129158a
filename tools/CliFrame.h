// vev-cli frame DESIGN IN -o OUT [--design NAME] [--quality Q]: puts one
// picture into a frame design read from a design file (a model file of frame
// designs, as the program saves them) and writes the framed picture as the
// window's "Save As…" does.
#pragma once

#include <string>
#include <vector>

#include "effects/FrameDesign.h"
#include "tools/ProgressBar.h"

namespace vev {

// Dest := the design named Name in the design file File (the first design
// when Name is empty). Raises Exception (one line) when the file cannot be
// read or holds no such design.
void LoadFrameDesign(const std::string& File, const std::string& Name, TFrameDesign& Dest);

// Args: the words after "frame". Raises EUsage for wrong words.
int CommandFrame(const std::vector<std::string>& Args, TProgressBar& Bar);

}  // namespace vev
