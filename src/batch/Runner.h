#pragma once

#include <string>
#include <vector>

// The whole of one flim-batch call: arguments in, reports on the standard streams, exit status out.
namespace flim::batch {

// Exit status: every file written, a file failed, the arguments were not understood.
inline constexpr int ExitOk = 0;
inline constexpr int ExitFileFailed = 1;
inline constexpr int ExitUsage = 2;

// arguments without the program name.
int RunBatch(const std::vector<std::string> &arguments);

} // namespace flim::batch
