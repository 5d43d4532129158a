// The errors of the format classes, one class per format family, each
// carrying only a message.
#pragma once

#include "platform/Exception.h"

namespace vev {

// The bitmap codec bridge (BMP, PCX and Targa pixel data).
class EGbmError : public Exception {
 public:
  using Exception::Exception;
};

class EDcxError : public Exception {
 public:
  using Exception::Exception;
};

class ETgaError : public Exception {
 public:
  using Exception::Exception;
};

// TIFF messages read as the class name, a space and the text: "ETiffError TIFFOpen".
class ETiffError : public Exception {
 public:
  explicit ETiffError(const std::string& Text) : Exception("ETiffError " + Text) {}
};

class EPNGError : public Exception {
 public:
  using Exception::Exception;
};

class EJpegError : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace vev
