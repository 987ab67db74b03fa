#pragma once

#include <string>

// Which file and form a vector export takes from the filter index of its save dialog. Both dialogs
// list "TXT File|*.txt" first and "M file|*.m" second.
namespace flim {

inline constexpr int MatlabFilterIndex = 2;

enum class VectorForm {
  List,   // one value per line
  Matlab, // one assignment line "out=[...];"
};

struct VectorTarget {
  std::string path;
  VectorForm form;
};

// Filter index 2 writes the MATLAB form to fileName + ".m", added also to a name that already ends in
// ".m"; every other index writes the list to fileName as typed.
VectorTarget VectorExportTarget(const std::string &fileName, int filterIndex);

} // namespace flim
