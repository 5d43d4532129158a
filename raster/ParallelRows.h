// Row loops spread over the processor's cores. Every row is computed by
// exactly one thread with the same code, so the bytes out do not depend on the
// number of threads; only loops whose rows are independent of each other's
// results may use it.
#pragma once

#include <functional>

namespace vev {

// Threads a row loop may use: 0 (the default) takes the processor's cores.
int ParallelWorkers();
void SetParallelWorkers(int Count);

// Calls Row(Y) once for every Y in 0 .. Count - 1, in any order, on the
// calling thread and up to ParallelWorkers() - 1 helper threads. Progress, when
// given, is called on the calling thread only, with the number of rows done
// so far (rising, ending at Count). An exception thrown by Row stops the
// handing out of rows and is rethrown on the calling thread once every thread
// has stopped.
void ParallelRows(int Count, const std::function<void(int Y)>& Row,
                  const std::function<void(int Done)>& Progress = {});

}  // namespace vev
