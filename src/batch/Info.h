#pragma once

#include <string>
#include <vector>

// What the reader makes of SDT files, for people and scripts: the data set of one block as
// "name: value" lines, then a line per data block. Also the program sdt-info.
namespace flim::batch {

// Each file in turn on the standard output (after a line "file: PATH" when there are several); a
// refused file's reason on the standard error after the program's name, its block lines still printed.
// False when a file was refused.
bool PrintInfo(const std::vector<std::string> &files, int block, const std::string &program);

} // namespace flim::batch
