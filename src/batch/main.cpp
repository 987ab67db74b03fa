#include "batch/Runner.h"

#include <filesystem>
#include <string>
#include <vector>

// Called by the name sdt-info (an installed link), the program is its info command, and its messages
// say sdt-info.
int main(int argc, char **argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  const bool sdtInfo = argc > 0 && std::filesystem::path(argv[0]).filename() == "sdt-info";
  if (sdtInfo)
    arguments.insert(arguments.begin(), "info");
  return flim::batch::RunBatch(arguments, sdtInfo ? "sdt-info" : "flim-batch");
}
