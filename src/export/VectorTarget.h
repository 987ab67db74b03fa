#pragma once

#include <string>

// Which file and form a vector export takes. The save dialogs choose the form by their filter index:
// both list "TXT File|*.txt" first and "M file|*.m" second.
namespace flim {

enum class VectorForm {
  List,   // one value per line
  Matlab, // one assignment line "out=[...];"
};

inline constexpr int MatlabFilterIndex = 2;

// Filter index 2 is the MATLAB form, every other index the list.
inline VectorForm VectorFormOfFilter(int filterIndex) {
  return filterIndex == MatlabFilterIndex ? VectorForm::Matlab : VectorForm::List;
}

struct VectorTarget {
  std::string path;
  VectorForm form;
};

// The MATLAB form goes to fileName + ".m", added also to a name that already ends in ".m"; the list to
// fileName as typed.
VectorTarget VectorExportTarget(const std::string &fileName, VectorForm form);

} // namespace flim
