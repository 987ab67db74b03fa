#pragma once

#include <cstddef>
#include <cstdint>

// Where the fields of an SDT file stand: byte offsets from the start of their structure, all fields
// little-endian. The reader and the fixture writer both take them from here.
namespace flim::sdt {

// File header, at offset 0.
inline constexpr std::size_t kFileHeaderSize = 42;
inline constexpr std::size_t kRevision = 0;
inline constexpr std::size_t kInfoOffset = 2;
inline constexpr std::size_t kInfoLength = 6;
inline constexpr std::size_t kSetupOffset = 8;
inline constexpr std::size_t kSetupLength = 12;
inline constexpr std::size_t kFirstBlockHeader = 14; // 32-bit: offset of the first data block header
inline constexpr std::size_t kDataBlocks = 18;       // 16-bit: number of data blocks
inline constexpr std::size_t kFirstBlockLength = 20;
inline constexpr std::size_t kDescOffset = 24; // 32-bit: offset of the first measurement description
inline constexpr std::size_t kDescBlocks = 28; // 16-bit: number of descriptions, one after another
inline constexpr std::size_t kDescLength = 30; // 16-bit: length of one description
inline constexpr std::size_t kHeaderValid = 32;
inline constexpr std::size_t kHeaderChecksum = 40;

// Measurement description block. Only its first kDescKept bytes are kept, and the fields used end at
// kDescUsed.
inline constexpr std::size_t kDescKept = 359;
inline constexpr std::size_t kDescUsed = 115;
inline constexpr std::size_t kMeasMode = 36;        // 16-bit
inline constexpr std::size_t kTimeRange = 64;       // float, seconds
inline constexpr std::size_t kRangeDivisor = 68;    // signed 16-bit
inline constexpr std::size_t kChannels = 82;        // signed 16-bit: time channels per curve
inline constexpr std::size_t kCountIncrement = 113; // unsigned 16-bit, not aligned
inline constexpr std::size_t kScanWidth = 173;      // 32-bit, for other readers
inline constexpr std::size_t kScanHeight = 177;
// Sync (laser) rates seen during the measurement, in its stop information: floats, Hz.
inline constexpr std::size_t kMinSyncRate = 231;
inline constexpr std::size_t kMaxSyncRate = 247;

// Data block header.
inline constexpr std::size_t kBlockHeaderSize = 22;
inline constexpr std::size_t kBlockNumber = 0;
inline constexpr std::size_t kDataOffset = 2;        // 32-bit: where the stored bytes start
inline constexpr std::size_t kNextBlock = 6;         // 32-bit: the next block header
inline constexpr std::size_t kBlockType = 10;        // 16-bit, bits below
inline constexpr std::size_t kBlockDescription = 12; // 16-bit: its description, counted from 0
inline constexpr std::size_t kBlockLongNumber = 14;
inline constexpr std::size_t kBlockLength = 18; // 32-bit: uncompressed length in bytes

// Block type bits.
inline constexpr std::uint16_t kWidthMask = 0x0F00; // count width code: 0 16-bit, 1 32-bit, 2 64-bit float
inline constexpr int kWidthShift = 8;
inline constexpr std::uint16_t kZipBit = 0x1000;
inline constexpr std::uint16_t kLz4Bit = 0x4000;

} // namespace flim::sdt

// The local header of the one-entry ZIP archive a compressed block is stored as.
namespace flim::zip {

inline constexpr std::uint32_t kLocalSignature = 0x04034b50;
inline constexpr std::uint32_t kDescriptorSignature = 0x08074b50;
inline constexpr std::size_t kLocalHeaderSize = 30;
inline constexpr std::size_t kVersion = 4;
inline constexpr std::size_t kFlags = 6;  // bit 0: encrypted, bit 3: sizes follow the data
inline constexpr std::size_t kMethod = 8; // 0 stored, 8 deflated
inline constexpr std::size_t kCrc = 14;
inline constexpr std::size_t kPackedSize = 18;
inline constexpr std::size_t kSize = 22;
inline constexpr std::size_t kNameLength = 26;
inline constexpr std::size_t kExtraLength = 28;

} // namespace flim::zip
