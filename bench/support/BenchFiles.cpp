#include "support/BenchFiles.h"

#include "fixtures/SdtWriter.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>

namespace flim::bench {
namespace {

namespace fs = std::filesystem;

class OwnedFolder {
public:
  OwnedFolder() {
    std::string pattern = (fs::temp_directory_path() / "flim-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
      std::abort();
    path_ = pattern;
  }
  ~OwnedFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  OwnedFolder(const OwnedFolder &) = delete;
  OwnedFolder &operator=(const OwnedFolder &) = delete;

  const std::string &path() const { return path_; }

private:
  std::string path_;
};

} // namespace

const std::string &ScratchFolder() {
  static const OwnedFolder folder;
  return folder.path();
}

std::string ScratchPath(const std::string &name) {
  return ScratchFolder() + "/" + name;
}

const std::string &ScatteredCountsFile(int width, int height, int channels) {
  static std::map<std::tuple<int, int, int>, std::string> files;
  const auto key = std::make_tuple(width, height, channels);
  if (auto it = files.find(key); it != files.end())
    return it->second;
  flim::SdtContent content;
  content.channels = channels;
  content.counts.resize(static_cast<std::size_t>(width) * height * channels);
  for (std::size_t i = 0; i < content.counts.size(); ++i)
    content.counts[i] = static_cast<std::uint16_t>((i * 2654435761u >> 20) & 0x3F);
  const std::string path = ScratchPath("image" + std::to_string(width) + "x" + std::to_string(height) + "x" +
                                       std::to_string(channels) + ".sdt");
  if (!flim::WriteSdtFile(content, path))
    std::abort();
  return files[key] = path;
}

std::function<bool()> RemoveFile(const std::string &path) {
  return [path] {
    std::error_code error;
    fs::remove(path, error);
    return !error;
  };
}

Side FwriteReadyBuffer(const std::string &sideName, std::uintmax_t bytes, std::string_view pattern,
                       const std::string &fileName) {
  auto buffer = std::make_shared<std::string>(bytes, ' ');
  for (std::size_t i = 0; i + pattern.size() <= buffer->size(); i += pattern.size())
    buffer->replace(i, pattern.size(), pattern);
  const std::string path = ScratchPath(fileName);
  auto write = [buffer, path] {
    std::FILE *f = std::fopen(path.c_str(), "wb");
    const bool ok = f != nullptr && std::fwrite(buffer->data(), 1, buffer->size(), f) == buffer->size() &&
                    std::fflush(f) == 0 && ::fsync(::fileno(f)) == 0;
    return f != nullptr && std::fclose(f) == 0 && ok;
  };
  return {sideName, write, RemoveFile(path)};
}

double ChildPeakBytes(const std::string &program, const std::string &argument) {
  if (!fs::exists(program))
    return std::nan("");
  std::fflush(stdout); // the child must not print what the parent has buffered
  const pid_t child = ::fork();
  if (child == 0) {
    std::freopen("/dev/null", "w", stdout);
    ::execl(program.c_str(), program.c_str(), argument.c_str(), static_cast<char *>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  if (child < 0 || ::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0)
    return std::nan("");
  return static_cast<double>(usage.ru_maxrss) * 1024.0;
}

} // namespace flim::bench
