#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The one-entry ZIP archive a compressed data block is stored as.
namespace flim {

class ByteSource;
class LoadProgress;
struct SdtBlockInfo;

// Inflates the archive of block into out, which takes block.length bytes, and checks the archive's
// sizes and checksum. inOneGo inflates the whole stream in one call (the faster way, which the
// progress hook cannot interrupt); otherwise it goes in slices, each told to onFilled (the bytes of out
// ready so far) while it is still in cache. False with the reason.
bool InflateZipBlock(ByteSource &source, const SdtBlockInfo &block, bool inOneGo, unsigned char *out,
                     LoadProgress &progress, const std::function<void(std::int64_t)> &onFilled,
                     std::string &error);

} // namespace flim
