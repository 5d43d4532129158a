// The raster library's error: every failure of the raster image, its registry
// and its transforms is raised as this class with a message.
#pragma once

#include "platform/Exception.h"

namespace vev {

class EZazuvazaError : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace vev
