/*
 * Makes the image files that benchmarks work on and supplies plain reading and writing as
 * baselines. New files go into one temporary folder, created when a path is first asked for and
 * deleted by a static object's destructor at exit. Counts come from fixed formulas and a fixed
 * seed, so runs work on equal data. Failure to create the folder or write an image aborts, while
 * the timed calls return false and leave the decision to their caller.
 */
#include "support/BenchFiles.h"

#include "fixtures/SdtWriter.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <memory>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <unistd.h>

namespace flim::bench {
namespace {

namespace fs = std::filesystem;

// Ties the folder's life to the object. Copying is deleted because two owners would both remove
// the same folder.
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
    // The error_code overload keeps a failed removal from throwing out of the destructor.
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

// The returned reference stays valid through later calls, since std::map does not move its entries
// on insertion.
const std::string &ScatteredCountsFile(int width, int height, int channels) {
  static std::map<std::tuple<int, int, int>, std::string> files;
  const auto key = std::make_tuple(width, height, channels);
  if (auto it = files.find(key); it != files.end())
    return it->second;
  flim::SdtContent content;
  content.channels = channels;
  content.counts.resize(static_cast<std::size_t>(width) * height * channels);
  // Multiplying by a large odd constant and keeping six middle bits scatters neighbouring values:
  // i = 0, 1, 2 give 0, 35, 6.
  for (std::size_t i = 0; i < content.counts.size(); ++i)
    content.counts[i] = static_cast<std::uint16_t>((i * 2654435761u >> 20) & 0x3F);
  const std::string path = ScratchPath("image" + std::to_string(width) + "x" + std::to_string(height) + "x" +
                                       std::to_string(channels) + ".sdt");
  if (!flim::WriteSdtFile(content, path))
    std::abort();
  return files[key] = path;
}

std::string DecaysFile(int side, int channels, const std::string &name, bool zip) {
  flim::SdtContent content;
  content.channels = channels;
  content.timeRange = 12.5e-9f;
  content.zip = zip;
  content.counts.resize(static_cast<std::size_t>(side) * side * channels);
  std::uint64_t state = 1;
  for (std::size_t p = 0; p < static_cast<std::size_t>(side) * side; ++p) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    const double peak = 50 + static_cast<double>((state >> 33) % 900);
    // The time constant is a quarter of the channels: with 256 of them the counts fall by a factor
    // of e every 64 channels, and a peak of 50 is truncated to 0 in the last.
    for (int c = 0; c < channels; ++c)
      content.counts[p * channels + c] = static_cast<std::uint16_t>(peak * std::exp(-c / (channels / 4.0)));
  }
  const std::string path = ScratchPath(name);
  if (!flim::WriteSdtFile(content, path))
    std::abort();
  return path;
}

namespace {

// The bytes of one file read in steps into buffer, each step's words added up; false when it cannot be
// read.
bool StreamFile(const std::string &path, std::vector<std::uint64_t> &buffer, std::uint64_t &total) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  const std::size_t step = buffer.size() * sizeof(std::uint64_t);
  bool ok = true;
  for (off_t at = 0;; at += static_cast<off_t>(step)) {
    // A read shorter than the step ends the loop, so a file of exactly two steps takes a third
    // read, which returns 0.
    const ssize_t got = ::pread(fd, buffer.data(), step, at);
    if (got < 0) {
      ok = false;
      break;
    }
    std::uint64_t sum = 0;
    // whole words (the last few bytes of a file beyond them count as read)
    for (std::size_t i = 0; i < static_cast<std::size_t>(got) / sizeof(std::uint64_t); ++i)
      sum += buffer[i];
    total += sum;
    if (static_cast<std::size_t>(got) < step)
      break;
  }
  ::close(fd);
  return ok;
}

} // namespace

std::vector<std::string> DecaysFiles(int count, int side, int channels, const std::string &stem, bool zip) {
  std::vector<std::string> files;
  for (int i = 0; i < count; ++i) {
    files.push_back(ScratchPath(stem + std::to_string(i) + ".sdt"));
    // A file is reused by its name alone, so sets that differ in size or compression need
    // different stems.
    if (fs::exists(files.back()))
      continue;
    if (i == 0)
      DecaysFile(side, channels, stem + "0.sdt", zip);
    else
      fs::copy_file(files.front(), files.back());
  }
  if (!StreamFiles(files, 1, std::size_t{1} << 20))
    std::abort();
  return files;
}

bool StreamFiles(const std::vector<std::string> &files, unsigned threads, std::size_t stepBytes) {
  std::atomic<std::size_t> next{0};
  std::atomic<bool> ok{true};
  std::atomic<std::uint64_t> sink{0};
  auto reader = [&] {
    std::vector<std::uint64_t> buffer(stepBytes / sizeof(std::uint64_t));
    std::uint64_t total = 0;
    for (std::size_t i; (i = next++) < files.size();)
      if (!StreamFile(files[i], buffer, total))
        ok = false;
    sink += total;
  };
  std::vector<std::thread> pool;
  // The calling thread reads too: threads = 4 starts three more, and 0 or 1 starts none.
  for (unsigned t = 1; t < threads; ++t)
    pool.emplace_back(reader);
  reader();
  for (std::thread &thread : pool)
    thread.join();
  return ok;
}

std::function<bool()> RemoveFile(const std::string &path) {
  // Removing a file that is not there sets no error, so the first call succeeds as well.
  return [path] {
    std::error_code error;
    fs::remove(path, error);
    return !error;
  };
}

Side FwriteReadyBuffer(const std::string &sideName, std::uintmax_t bytes, std::string_view pattern,
                       const std::string &fileName) {
  auto buffer = std::make_shared<std::string>(bytes, ' ');
  // Only whole patterns are placed: 10 bytes with a 6-byte pattern hold one copy and then 4
  // spaces.
  for (std::size_t i = 0; i + pattern.size() <= buffer->size(); i += pattern.size())
    buffer->replace(i, pattern.size(), pattern);
  const std::string path = ScratchPath(fileName);
  auto write = [buffer, path] {
    std::FILE *f = std::fopen(path.c_str(), "wb");
    // fflush has to come before fsync, which reaches only what has left the stdio buffer.
    const bool ok = f != nullptr && std::fwrite(buffer->data(), 1, buffer->size(), f) == buffer->size() &&
                    std::fflush(f) == 0 && ::fsync(::fileno(f)) == 0;
    // fclose stands before ok in the condition so that the file is closed even after a failed
    // write.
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
  // A failed exec leaves with 127 and a signal leaves no normal exit, so both end as NaN.
  if (child < 0 || ::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0)
    return std::nan("");
  // Linux gives ru_maxrss in units of 1024 bytes: 2048 becomes 2097152.
  return static_cast<double>(usage.ru_maxrss) * 1024.0;
}

} // namespace flim::bench
