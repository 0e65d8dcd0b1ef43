// Opening Tavrel's module. The first open in a process builds the lookup
// tables; later opens at the same rate find them built. A process opens a
// module for the first time only once, so the "first" case measures it in a
// fresh process each time: the program started again with
// kFirstOpenFlag, which opens one module, prints the nanoseconds the open
// took and exits.
#pragma once

namespace bench {

inline constexpr const char* kFirstOpenFlag = "--measure_first_open";

// Opens one module at 44100 Hz and answers the nanoseconds SEMOD_OPEN took.
double MeasureOpenNs();

}  // namespace bench
