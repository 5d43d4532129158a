// Row loops spread over the processor's cores. Every row is computed by
// exactly one thread with the same code, so the bytes out do not depend on the
// number of threads; only loops whose rows are independent of each other's
// results may use it.
#pragma once

#include <functional>
#include <vector>

namespace vev {

// Threads a row loop may use: 0 (the default) takes the processor's cores.
int ParallelWorkers();
void SetParallelWorkers(int Count);

// Calls Row(Y) once for every Y in 0 .. Count - 1, in any order, on the
// calling thread and up to ParallelWorkers() - 1 helper threads. Progress, when
// given, is called on the calling thread only, once for every count of rows
// done, 1 .. Count in order (as one thread would), in bursts when the other
// threads are ahead. An exception thrown by Row stops the
// handing out of rows and is rethrown on the calling thread once every thread
// has stopped. A thread is started only for every MinPerThread rows.
void ParallelRows(int Count, const std::function<void(int Y)>& Row,
                  const std::function<void(int Done)>& Progress = {}, int MinPerThread = 8);

// Loops that carry state from row to row (a ring of converted rows) run in
// contiguous bands instead: SplitBands gives the band bounds for Count rows
// (Bounds[k] .. Bounds[k + 1] - 1 is band k), at most one band per worker and
// each at least MinRows rows long; RunBands calls Band(Begin, End, RowDone)
// for every band on its own thread, where the band calls RowDone() after each
// finished row. Progress and errors as for ParallelRows.
using TRowDone = std::function<void()>;
std::vector<int> SplitBands(int Count, int MinRows);
void RunBands(const std::vector<int>& Bounds,
              const std::function<void(int Begin, int End, const TRowDone& RowDone)>& Band,
              const std::function<void(int Done)>& Progress = {});

}  // namespace vev
