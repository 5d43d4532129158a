// The text form of the component stream and its conversion from and to the
// binary form:
//
//   object Model1: TXOMModel          (or "object TXOMModel" without a name)
//     Description = 'Holiday'#13#10'2004'
//     OMDataType = dtData
//     Flag = True
//     Ratio = 1.5
//     Taken = 38000.5d               (single 1.5s, currency value x 10000 1234c)
//     Style = [fsBold, fsItalic]
//     Lines.Strings = (
//       'first'
//       'second')
//     Thumb = {
//       FFD8FFE0...}                 (32 bytes a line)
//     Items = <
//       item
//         Name = 'x'
//       end>
//   end
//
// Texts: printable ASCII in quotes (a quote doubled), every other character
// as #code, pieces joined with " +" at line ends after 64 characters. Lines
// end in CR LF; reading also takes LF alone.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vev {

// Raises EReadError on bad binary data.
std::string ObjectBinaryToText(std::span<const uint8_t> Binary);
// Raises EReadError "Invalid text form: ... on line N" on bad text.
std::vector<uint8_t> ObjectTextToBinary(std::string_view Text);

}  // namespace vev
