// File names for pictures written for web pages: names that no other file
// holds yet, and names that need no escaping in a web address.
#pragma once

#include <functional>
#include <string>

namespace vev {

// FileName, or while a file of that name exists the first free
// "base(n).ext" (n = 1, 2, ...). Transform, when given, is applied to every
// candidate before it is tested and returned, so that the name tested is the
// name used. Raises EFileOperationError when n reaches 10000 and the name is
// still taken.
std::string UniqueFileName(const std::string& FileName,
                           const std::function<std::string(const std::string&)>& Transform = {});

// The file name part (not the folder) with the blank and each of
// ' " ^ & ? * # ! $ , ; | + ` : > < % @ { } [ ] ( ) / and the backslash turned
// into "_", and é, ë, ï into e, e, i; the extension is kept as it is.
std::string WebSafeFileName(const std::string& FileName);

// Folder + "tmb_" + the name part of FileName, ".jpg" appended unless its
// extension is ".jpg" already (any case), made web-safe and, with Unique, free.
std::string WebThumbnailFileName(const std::string& Folder, const std::string& FileName,
                                 bool Unique);
// The same without the "tmb_" prefix: the web copy's name.
std::string WebCopyFileName(const std::string& Folder, const std::string& FileName, bool Unique);

}  // namespace vev
