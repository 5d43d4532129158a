// The slideshow page written next to the image pages of a web gallery: an
// HTML page whose script shows the image pages one after the other in a
// full-window inline frame with a blend between them.
#pragma once

#include <string>
#include <vector>

namespace vev {

// One page of the show: the image page's file name and its image's.
struct TSlideShowPage {
  std::string PageFileName;
  std::string ImageFileName;
};

// The page with its three tags: "%SlideShowSpeed" (milliseconds each page
// stays beyond the 2000 ms fade), "%SlideShowLoop" (true or false) and
// "%SlideShowImages" (the lines filling the page list).
const std::string& SlideShowScript();

// The page list lines: Pages[i] = ['page file name', 'image file name'];
// (names escaped for a script string).
std::string SlideShowImageLines(const std::vector<TSlideShowPage>& Pages);

// The page with the tags filled; a negative speed counts as 0.
std::string FillSlideShowScript(int SpeedMilliseconds, bool Loop,
                                const std::vector<TSlideShowPage>& Pages);

}  // namespace vev
