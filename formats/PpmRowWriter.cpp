/*
 * Writes a P3 pixmap. The constructor puts the header with maximum 255, and WriteRows puts each
 * pixel's B, G, R bytes as red, green and blue numbers. Finish adds the final line feed and
 * flushes; without it, buffered text stays unwritten.
 */
#include "formats/PpmRowWriter.h"

#include "formats/PpmText.h"
#include "platform/Exception.h"

namespace vev {

TPpmRowWriter::TPpmRowWriter(TStream& Stream, int Width, int Height)
    : FOut(std::make_unique<TPpmWriter>(Stream)), FWidth(Width) {
  FOut->Put(Format("P3\n# Created By Zazuvaza Image Library\n%d %d\n", Width, Height));
  FOut->Put("255\n");
}

TPpmRowWriter::~TPpmRowWriter() = default;

void TPpmRowWriter::WriteRows(const uint8_t* const* Rows, int Count) {
  for (int K = 0; K < Count; ++K)
    for (int X = 0; X < FWidth; ++X) {
      const uint8_t* P = Rows[K] + 3 * X;
      FOut->Number(P[2]);
      FOut->Number(P[1]);
      FOut->Number(P[0]);
    }
}

void TPpmRowWriter::Finish() {
  FOut->Put("\n");
  FOut->Flush();
}

}  // namespace vev
