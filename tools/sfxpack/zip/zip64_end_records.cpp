/*
 * Adds ZIP64 end records to an archive just finished by minizip when its entry count does not fit
 * 16 bits and no locator is there yet. It reads the plain end record from the output's remembered
 * tail, seeks back to where that record starts, and writes the ZIP64 record, the locator and the
 * same end record again.
 */
#include "zip/zip64_end_records.h"

namespace sfx::packer {
namespace {

constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kLocatorSize = 20;
constexpr std::uint32_t kEndSignature = 0x06054B50;
constexpr std::uint32_t kZip64EndSignature = 0x06064B50;
constexpr std::uint32_t kLocatorSignature = 0x07064B50;
constexpr std::uint64_t kZip64EndRecordRest = 44;  // the record's size after its first 12 bytes
constexpr std::uint16_t kZip64Version = 45;
constexpr std::uint64_t kLargest16BitCount = 0xFFFF;

void Put(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i, value >>= 8) out += char(value & 0xFF);
}

}  // namespace

bool CompleteZip64EndRecords(FileOutput& out, std::uint64_t entryCount) {
    const ByteView tail = out.Tail();
    // 65,535 entries still return here; 65,536 go on. A tail too short for a locator and an end
    // record also counts as nothing to do.
    if (entryCount <= kLargest16BitCount || tail.size() < kEndRecordSize + kLocatorSize) return true;
    const unsigned char* end = BytePointer(tail) + tail.size() - kEndRecordSize;
    if (ReadLittleEndian32(end) != kEndSignature || ReadLittleEndian32(end - kLocatorSize) == kLocatorSignature)
        return true;
    const std::uint64_t directorySize = ReadLittleEndian32(end + 12);
    const std::uint64_t directoryOffset = ReadLittleEndian32(end + 16);
    const std::uint64_t recordOffset = out.Size() - kEndRecordSize;
    std::string records;
    Put(records, kZip64EndSignature, 4);
    Put(records, kZip64EndRecordRest, 8);
    Put(records, kZip64Version, 2);  // made by
    Put(records, kZip64Version, 2);  // needed
    Put(records, 0, 4);              // this disk
    Put(records, 0, 4);              // the directory's disk
    Put(records, entryCount, 8);     // on this disk
    Put(records, entryCount, 8);     // in all
    Put(records, directorySize, 8);
    Put(records, directoryOffset, 8);
    Put(records, kLocatorSignature, 4);
    Put(records, 0, 4);  // the ZIP64 end record's disk
    Put(records, recordOffset, 8);
    Put(records, 1, 4);  // disks in all
    // The old end record is copied before Write, which clears the tail that `end` points into. In
    // all, 56 + 20 + 22 = 98 bytes go where its 22 bytes stood.
    records.append(reinterpret_cast<const char*>(end), kEndRecordSize);
    return out.Seek(recordOffset) && out.Write(records) && out.Flush();
}

}  // namespace sfx::packer
