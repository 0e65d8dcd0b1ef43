// modhost's standard streams at the start and the end of a run. Standard
// output carries what a command answers (the description, the report, the
// summary): a run whose answer could not be written has failed, and says so
// with an exit status instead of ending by SIGPIPE.
#pragma once

#include <string>

namespace tools {

// First thing in main. SIGPIPE and SIGXFSZ are ignored, so that a pipe
// without a reader, or a file that grows past the size limit (ulimit -f),
// fails the write (status 4) instead of ending the process, here on standard
// output as in the files written. Descriptors 0 to 2 that are
// closed are held by /dev/null opened for reading: no file modhost opens
// takes their place (the summary would land in the sound file), and writing
// to a standard output that was closed still fails.
void GuardStandardStreams();

// Last thing in main: flushes standard output and answers the run's exit
// status. When it could not be written, says so ("modhost COMMAND: ...") and
// answers kExitFailed for a run that had succeeded; a failed run keeps its
// own status.
int FinishStandardOutput(const std::string& command, int status);

}  // namespace tools
