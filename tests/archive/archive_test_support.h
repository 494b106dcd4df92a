// Fixture archives written by minizip's own writer, scratch folders, and a
// recorder of progress events, for the archive tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/zip_extraction.h"

namespace sfx::test {

constexpr std::uint32_t kDosArchive = 0x20;
constexpr std::uint32_t kDosFolder = 0x10;
constexpr std::uint32_t kUnixFile0644 = 0100644u << 16;
constexpr std::uint32_t kUnixFolder0755 = (040755u << 16) | kDosFolder;
constexpr std::uint32_t kDosDateTime = (std::uint32_t((2020 - 1980) << 9 | 6 << 5 | 15) << 16) |
                                       (12 << 11 | 34 << 5 | 56 / 2);  // 2020-06-15 12:34:56
constexpr std::int64_t kDosDateTimeUnix = 1592224496;

struct FixtureEntry {
    std::string name;  // code page 936 bytes, '/' separators
    std::string data;
    std::uint32_t externalAttributes = kDosArchive;
    std::string localExtra;
    std::string centralExtra;
    std::uint32_t flags = 0;  // general-purpose flags, e.g. 0x800 for a UTF-8 name
    int method = 8;           // 0 stored, 8 deflated; others hold the data as it is
    bool wrongCrc = false;    // stored with a CRC-32 that does not match
};

FixtureEntry FolderEntry(const std::string& name);
FixtureEntry FileEntry(const std::string& name, const std::string& data);

// Writes the archive with minizip's writer; fails the test when it cannot.
void WriteZipFixture(const std::filesystem::path& path, const std::vector<FixtureEntry>& entries);
// A file that begins with a local header but whose directory lists nothing.
void WriteArchiveListingNothing(const std::filesystem::path& path);
// An extended timestamp block ("UT") with the given flags and times.
std::string ExtendedTimestampBlock(std::uint8_t flags, const std::vector<std::int32_t>& times);
std::string ExtraBlock(std::uint16_t id, const std::string& data);

// A new empty folder, removed with everything in it at the end.
class PortableScratchFolder {
public:
    PortableScratchFolder();
    ~PortableScratchFolder();
    PortableScratchFolder(const PortableScratchFolder&) = delete;
    PortableScratchFolder& operator=(const PortableScratchFolder&) = delete;

    const std::filesystem::path& Native() const { return native_; }
    // The folder as the archive code spells it: '\' separators.
    std::string Ansi() const { return AnsiOf(native_); }
    std::string Ansi(const std::string& relative) const { return Ansi() + "\\" + relative; }

    static std::string AnsiOf(const std::filesystem::path& path);

private:
    std::filesystem::path native_;
};

// Removes the folder and everything in it, read-only files too.
void RemoveTree(const std::filesystem::path& folder);
// Every path under `folder`, relative, sorted.
std::vector<std::string> ListTree(const std::filesystem::path& folder);
std::string ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes);

class ProgressRecorder : public ExtractionProgressHandler {
public:
    ProgressAnswer OnExtractionProgress(std::int32_t percentage) override {
        percentages.push_back(percentage);
        return answers.size() >= percentages.size() ? answers[percentages.size() - 1] : ProgressAnswer::Nothing;
    }
    ProgressAnswer OnDataWritten(std::uint64_t written, std::uint64_t total) override {
        writes.push_back({written, total});
        return writes.size() == stopAtWrite ? ProgressAnswer::Stop : ProgressAnswer::Nothing;
    }
    std::vector<std::int32_t> percentages;
    std::vector<ProgressAnswer> answers;  // by event, Nothing after the last
    struct Written {
        std::uint64_t written, total;
        bool operator==(const Written& other) const { return written == other.written && total == other.total; }
    };
    std::vector<Written> writes;
    std::size_t stopAtWrite = 0;  // the 1-based data event answered with Stop; 0 for none
};

}  // namespace sfx::test
