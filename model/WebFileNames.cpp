/*
 * Derives file names for web copies and thumbnails. The name part of the source is joined to the
 * target folder and ".jpg" is added when missing. Unsafe characters in the base name are then
 * replaced, and with Unique numbered variants are tried until PathExists finds none. SplitName
 * splits folders at "/" only, while NamePart also splits at a backslash.
 */
#include "model/WebFileNames.h"

#include <cstring>

#include "model/ImageModelGlobals.h"
#include "platform/Exception.h"
#include "platform/FileOperations.h"

namespace vev {

namespace {

constexpr int kLastNumber = 10000;

// Folder (with its trailing "/"), base name and extension (with its dot) of a path.
struct TNameParts {
  std::string Folder, Base, Extension;
};

TNameParts SplitName(const std::string& FileName) {
  const size_t Slash = FileName.rfind('/');
  const size_t NameStart = Slash == std::string::npos ? 0 : Slash + 1;
  const std::string Name = FileName.substr(NameStart);
  const size_t Dot = Name.rfind('.');
  // A leading dot, as in ".hidden", belongs to the base, which then has no extension.
  if (Dot == std::string::npos || Dot == 0)
    return {FileName.substr(0, NameStart), Name, std::string()};
  return {FileName.substr(0, NameStart), Name.substr(0, Dot), Name.substr(Dot)};
}

std::string WithSlash(const std::string& Folder) {
  if (Folder.empty() || Folder.back() == '/') return Folder;
  return Folder + "/";
}

std::string NamePart(const std::string& FileName) {
  const size_t Slash = FileName.find_last_of("/\\");
  return Slash == std::string::npos ? FileName : FileName.substr(Slash + 1);
}

std::string WithJpgExtension(const std::string& Name) {
  const TNameParts Parts = SplitName(Name);
  return LowerCaseText(Parts.Extension) == ".jpg" ? Name : Name + ".jpg";
}

std::string WebSafeText(const std::string& Text) {
  static const char kUnsafe[] = " '\"^&?*#!$,;|+`:><%@{}[]()/\\";
  std::string Out;
  for (size_t I = 0; I < Text.size(); ++I) {
    const char C = Text[I];
    // The two-byte UTF-8 forms of é, ë and ï fold to one ASCII letter; other bytes are kept or
    // become "_" one at a time.
    if (C == '\xC3' && I + 1 < Text.size()) {
      const char Next = Text[I + 1];
      if (Next == '\xA9' || Next == '\xAB' || Next == '\xAF') {  // é, ë, ï
        Out += Next == '\xAF' ? 'i' : 'e';
        ++I;
        continue;
      }
    }
    // strchr would match the terminator for a zero byte, so that byte is kept rather than
    // replaced.
    Out += (C != '\0' && std::strchr(kUnsafe, C)) ? '_' : C;
  }
  return Out;
}

}  // namespace

std::string UniqueFileName(const std::string& FileName,
                           const std::function<std::string(const std::string&)>& Transform) {
  const auto Final = [&](const std::string& Name) { return Transform ? Transform(Name) : Name; };
  std::string Candidate = Final(FileName);
  if (!PathExists(Candidate)) return Candidate;
  const TNameParts Parts = SplitName(FileName);
  for (int N = 1; N <= kLastNumber; ++N) {
    // The transform also shapes the numbered name: with WebSafeFileName, if "a_b.jpg" is taken, "a
    // b(1).jpg" is tested as "a_b_1_.jpg", since parentheses are unsafe.
    Candidate = Final(Parts.Folder + Parts.Base + "(" + std::to_string(N) + ")" + Parts.Extension);
    if (!PathExists(Candidate)) return Candidate;
  }
  throw EFileOperationError(Format("No free file name for %s", FileName.c_str()));
}

std::string WebSafeFileName(const std::string& FileName) {
  const TNameParts Parts = SplitName(FileName);
  return Parts.Folder + WebSafeText(Parts.Base) + Parts.Extension;
}

std::string WebThumbnailFileName(const std::string& Folder, const std::string& FileName,
                                 bool Unique) {
  // E.g. folder "out" and "C:\pics\my photo.png" give "out/tmb_my photo.png.jpg", made web-safe as
  // "out/tmb_my_photo.png.jpg".
  const std::string Name = WithSlash(Folder) + WithJpgExtension("tmb_" + NamePart(FileName));
  return Unique ? UniqueFileName(Name, WebSafeFileName) : WebSafeFileName(Name);
}

std::string WebCopyFileName(const std::string& Folder, const std::string& FileName, bool Unique) {
  const std::string Name = WithSlash(Folder) + WithJpgExtension(NamePart(FileName));
  return Unique ? UniqueFileName(Name, WebSafeFileName) : WebSafeFileName(Name);
}

}  // namespace vev
