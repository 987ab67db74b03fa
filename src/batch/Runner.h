#pragma once

#include <string>
#include <vector>

// The whole of one flim-batch call: arguments in, reports on the standard streams, exit status out.
namespace flim::batch {

// Exit status: every file written, a file failed, the arguments were not understood.
inline constexpr int ExitOk = 0;
inline constexpr int ExitFileFailed = 1;
inline constexpr int ExitUsage = 2;

// arguments without the program name; program: the name its messages start with (flim-batch, or
// sdt-info where it runs by that name).
int RunBatch(const std::vector<std::string> &arguments, const std::string &program);

} // namespace flim::batch
