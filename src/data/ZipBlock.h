#pragma once

#include <cstddef>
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

// The archive's local header of block, read alone: false with the reason a load would give when it is
// no archive the reader takes, or when the inflated size it names is not the block length.
bool CheckZipEntry(ByteSource &source, const SdtBlockInfo &block, std::string &error);

// Inflates the archive of block into piece, which takes pieceBytes (a multiple of 4), over and over:
// each filling is handed to take (its bytes ready), so that the block is never held whole. Sizes and
// checksum are checked as InflateZipBlock checks them. False with the reason.
bool StreamZipBlock(ByteSource &source, const SdtBlockInfo &block, unsigned char *piece,
                    std::size_t pieceBytes, const std::function<void(std::size_t)> &take, std::string &error);

} // namespace flim
