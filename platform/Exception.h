// Exceptions of the code base: one root class, one class per area below it.
#pragma once

#include <stdexcept>
#include <string>

namespace vev {

// Root of every error the code base raises on purpose.
class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& Message) : std::runtime_error(Message) {}
  std::string Message() const { return what(); }
};

// A platform resource (bitmap, drawing surface) could not be made.
class EOutOfResources : public Exception {
 public:
  using Exception::Exception;
};

// A graphic was given something it cannot read.
class EInvalidGraphic : public Exception {
 public:
  using Exception::Exception;
};

// Reading from or writing to a stream failed.
class EStreamError : public Exception {
 public:
  using Exception::Exception;
};
class EReadError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
class EFOpenError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
class EFCreateError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

// An assignment between two objects that do not know each other.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// Throws E with Message when Condition is false.
template <class E>
inline void Enforce(bool Condition, const std::string& Message) {
  if (!Condition) throw E(Message);
}

// printf-style formatting into a std::string ("%s", "%d" ...).
std::string Format(const char* Fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace vev
