#pragma once

// The texts of the boxes the workbench shows, each written once; the windows show them as they stand.
namespace flim::text {

inline constexpr const char *ErrorTitle = "Error!!!";
inline constexpr const char *FileOpenError = "File open error!!!";
inline constexpr const char *IncorrectPortion = "Incorect portion. Default value 0.7 was used!!!";

} // namespace flim::text
