// The archive's file system on POSIX: code page 936 paths become UTF-8 names
// with '/' separators, the read-only attribute becomes the write bits, and
// every result keeps its Win32 meaning.
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "archive/archive_file_system.h"
#include "utils/cp936.h"

namespace sfx::archive_fs {
namespace {

// Counts the terminating NUL, so the longest path accepted has 4095 bytes, before and after
// conversion to UTF-8.
constexpr std::size_t kLongestPath = 4096;
constexpr std::int64_t kFileTimeTicksPerSecond = 10000000;
constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600;
constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

// A path in the system's spelling, in a fixed buffer.
struct NativePath {
    char text[kLongestPath];
};

// Owns one iconv descriptor and closes it once, hence no copying. A descriptor that could not be
// opened is remembered as kInvalid, and every Convert on it then fails.
class Converter {
public:
    Converter(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
    ~Converter() {
        if (handle_ != kInvalid) iconv_close(handle_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts all of `input` into `output` with a terminating NUL.
    bool Convert(ByteView input, char* output, std::size_t capacity) {
        if (handle_ == kInvalid || capacity == 0) return false;
        // The converter is reused, so any state left by an earlier conversion, perhaps one that
        // failed midway, is reset first.
        iconv(handle_, nullptr, nullptr, nullptr, nullptr);
        char* in = const_cast<char*>(input.data());
        std::size_t inLeft = input.size();
        char* out = output;
        // One byte is held back for the NUL written after the conversion.
        std::size_t outLeft = capacity - 1;
        // A character cut off at the end, an invalid one or a full output buffer all give -1, so
        // the caller never gets a partly converted text reported as success.
        if (iconv(handle_, &in, &inLeft, &out, &outLeft) == std::size_t(-1) || inLeft != 0) return false;
        *out = '\0';
        return true;
    }

private:
    static inline const iconv_t kInvalid = reinterpret_cast<iconv_t>(-1);
    iconv_t handle_;
};

// Opened on first use and kept until the process ends; later paths share the same descriptor.
Converter& ToUtf8() {
    static Converter converter("UTF-8", "CP936");
    return converter;
}

Converter& ToCodePage936() {
    static Converter converter("CP936", "UTF-8");
    return converter;
}

// '\' becomes '/' character-wise (a second byte 0x5C stays), then UTF-8.
bool ToNative(const char* path, NativePath& native) {
    const std::size_t length = std::strlen(path);
    if (length >= kLongestPath) return false;
    bool ascii = true;
    for (std::size_t i = 0; i < length; ++i) {
        ascii = ascii && static_cast<unsigned char>(path[i]) < 0x80;  // the euro sign 0x80 is no lead byte
        if (IsLeadByte(path[i])) {
            native.text[i] = path[i];
            // A lead byte at the very end has no partner to copy. The loop then ends with i past
            // length, and the terminator still goes to text[length].
            if (i + 1 < length) native.text[i + 1] = path[i + 1];
            ++i;
            continue;
        }
        native.text[i] = path[i] == '\\' ? '/' : path[i];
    }
    native.text[length] = '\0';
    // ASCII bytes are the same in both encodings, so such a path works even if iconv does not know
    // CP936.
    if (ascii) return true;
    char separatorsMapped[kLongestPath];
    // Converting in place would overwrite input not yet read, because UTF-8 can be longer: a
    // two-byte Chinese character usually takes three bytes.
    std::memcpy(separatorsMapped, native.text, length);
    return ToUtf8().Convert(ByteView(separatorsMapped, length), native.text, sizeof native.text);
}

// Files this process holds open for reading. Windows lets no one write such
// a file meanwhile (the archive being read, a running installer's own file):
// writers here are refused alike, so that nothing replaces its own input.
struct HeldFile {
    // Device and inode together identify the file itself, so it is recognised through any path
    // that leads to it.
    dev_t device;
    ino_t inode;
    int readers;
};

std::vector<HeldFile>& HeldFiles() {
    static std::vector<HeldFile> held;
    return held;
}

// The iterator points into the shared vector, so it must be used before anything is added or
// removed.
std::vector<HeldFile>::iterator FindHeld(const struct stat& status) {
    std::vector<HeldFile>& held = HeldFiles();
    return std::find_if(held.begin(), held.end(), [&](const HeldFile& file) {
        return file.device == status.st_dev && file.inode == status.st_ino;
    });
}

// Opening the same file twice gives one record with readers at 2, which then needs two calls of
// ReleaseFile to disappear.
void HoldFile(const struct stat& status) {
    const auto found = FindHeld(status);
    if (found != HeldFiles().end()) ++found->readers;
    else HeldFiles().push_back({status.st_dev, status.st_ino, 1});
}

// Finds the record through the descriptor, not a path, so it still works after the file was
// renamed or unlinked. The descriptor must therefore still be open.
void ReleaseFile(int fd) {
    struct stat status;
    if (fstat(fd, &status) != 0) return;
    const auto found = FindHeld(status);
    if (found != HeldFiles().end() && --found->readers == 0) HeldFiles().erase(found);
}

// The process's umask takes further bits away. With 0444 the descriptor that creates the file can
// still write to it, since the mode governs only later opens.
mode_t CreationMode(std::uint32_t attributes) { return (attributes & kReadOnlyAttribute) ? 0444 : 0666; }

// A component after the system's trimming, as Windows resolves it.
enum class ComponentMeaning { Skip, Parent, Name };

// Trims the caller's component in place. The tests for "." and ".." must come before dots are
// stripped, or ".." would vanish instead of climbing. So ".. " is Parent, "..." is Skip and "name.
// ." becomes "name".
ComponentMeaning Resolve(ByteView& component) {
    while (!component.empty() && component.back() == ' ') component.remove_suffix(1);
    if (component.empty() || component == ".") return ComponentMeaning::Skip;
    if (component == "..") return ComponentMeaning::Parent;
    while (!component.empty() && (component.back() == '.' || component.back() == ' ')) component.remove_suffix(1);
    return component.empty() ? ComponentMeaning::Skip : ComponentMeaning::Name;
}

}  // namespace

bool PathExists(const char* path) {
    NativePath native;
    struct stat status;
    // lstat does not follow a symbolic link, so a link whose target is gone still counts as
    // something at the path. A path that cannot be converted counts as absent.
    return ToNative(path, native) && lstat(native.text, &status) == 0;
}

bool CreateFolder(const char* path) {
    NativePath native;
    return ToNative(path, native) && mkdir(native.text, 0777) == 0;
}

bool SetPathAttributes(const char* path, std::uint32_t attributes) {
    NativePath native;
    struct stat status;
    if (!ToNative(path, native) || lstat(native.text, &status) != 0) return false;
    // A folder is left as it is and reported as done; a link, device or other special file is
    // refused.
    if (!S_ISREG(status.st_mode)) return S_ISDIR(status.st_mode);
    const mode_t mode = status.st_mode & 07777;
    // Read-only removes all three write bits, but taking it off gives back only the owner's: 0664
    // becomes 0444 and then 0644.
    const mode_t wanted = (attributes & kReadOnlyAttribute) ? mode & ~kWriteBits : mode | S_IWUSR;
    return wanted == mode || chmod(native.text, wanted) == 0;
}

bool DeleteFileAt(const char* path) {
    NativePath native;
    return ToNative(path, native) && unlink(native.text) == 0;
}

bool ReplaceFileAt(const char* from, const char* to) {
    NativePath source;
    NativePath target;
    if (!ToNative(from, source) || !ToNative(to, target)) return false;
    // Windows refuses a read-only file even to an administrator, and a file
    // someone holds open: nothing replaces its own input.
    struct stat status;
    // rename itself would replace a read-only or held file without complaint, so these cases are
    // refused beforehand. When nothing is at the target, lstat fails and the rename goes ahead.
    if (lstat(target.text, &status) == 0 &&
        (S_ISDIR(status.st_mode) || (S_ISREG(status.st_mode) && !(status.st_mode & kWriteBits)) ||
         FindHeld(status) != HeldFiles().end()))
        return false;
    return rename(source.text, target.text) == 0;
}

bool FullPath(const char* path, AnsiText& full) {
    NativePath native;
    // Works on the text alone, apart from asking for the current folder: the path need not exist
    // and symbolic links are not resolved.
    if (!ToNative(path, native)) return false;
    full.clear();
    if (native.text[0] != '/') {
        char current[kLongestPath];
        if (!getcwd(current, sizeof current)) return false;
        full = current;
    }
    // Resolved the way Windows resolves names: "." and trailing dots and
    // blanks vanish, ".." climbs.
    ByteView rest(native.text);
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        ByteView component = rest.substr(0, slash);
        rest = slash == ByteView::npos ? ByteView() : rest.substr(slash + 1);
        switch (Resolve(component)) {
        case ComponentMeaning::Skip:
            break;
        case ComponentMeaning::Parent:
            // Cuts the last component together with its slash: "/a/b" becomes "/a", and "/a"
            // becomes empty. Climbing above the root stays at the root.
            full.resize(full.empty() ? 0 : full.rfind('/'));
            break;
        case ComponentMeaning::Name:
            full += '/';
            full.append(component.data(), component.size());
            break;
        }
    }
    // Components are added with a leading slash, so the root is held as an empty text until here.
    if (full.empty()) full = "/";
    return true;
}

bool CurrentFolder(AnsiText& folder) {
    char current[kLongestPath];
    char converted[kLongestPath];
    // Fails as well when the folder's name has a character that code page 936 cannot write.
    if (!getcwd(current, sizeof current) || !ToCodePage936().Convert(current, converted, sizeof converted))
        return false;
    folder = converted;
    for (std::size_t i = 0; i < folder.size(); i += IsLeadByte(folder[i]) ? 2 : 1)
        if (folder[i] == '/') folder[i] = '\\';
    return true;
}

bool ConvertUtf8ToCodePage936(ByteView utf8, AnsiText& ansi) {
    // A NUL inside the text would make the strlen below cut the name short without notice.
    if (utf8.find('\0') != ByteView::npos) return false;
    // A character never takes more bytes in code page 936 than in UTF-8.
    ansi.assign(utf8.size() + 1, '\0');
    if (!ToCodePage936().Convert(utf8, ansi.data(), ansi.size())) return false;
    // Drops the unused end of the buffer: one three-byte character gets a buffer of 4 bytes,
    // converts to 2, and the text is cut to 2.
    ansi.resize(std::strlen(ansi.c_str()));
    return true;
}

bool ReadableFile::Open(const char* path) {
    Close();
    NativePath native;
    if (!ToNative(path, native)) return false;
    const int fd = open(native.text, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat status;
    // POSIX lets a folder be opened for reading, so it has to be turned away explicitly.
    if (fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
        close(fd);
        return false;
    }
    HoldFile(status);
    handle_ = fd;
    return true;
}

// pread takes its own offset, so calls do not depend on a file position. Short reads are continued
// until the buffer is full or the file ends; an error gives -1 even if some bytes had already
// arrived.
std::int64_t ReadableFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = pread(int(handle_), static_cast<char*>(buffer) + done, size - done, off_t(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        done += std::size_t(got);
    }
    return std::int64_t(done);
}

bool ReadableFile::Size(std::uint64_t& size) const {
    struct stat status;
    if (fstat(int(handle_), &status) != 0) return false;
    size = std::uint64_t(status.st_size);
    return true;
}

void ReadableFile::Close() {
    if (handle_ == kNoHandle) return;
    // Must come before close, because ReleaseFile asks the descriptor which file it belongs to.
    ReleaseFile(int(handle_));
    close(int(handle_));
    handle_ = kNoHandle;
}

bool WritableFile::CreateNew(const char* path, std::uint32_t attributes) {
    Close();
    NativePath native;
    if (!ToNative(path, native)) return false;
    // O_EXCL makes the call fail if anything is at the path, a symbolic link included. Of the
    // attributes only read-only has an effect, through the mode.
    const int fd = open(native.text, O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_CREAT | O_EXCL, CreationMode(attributes));
    if (fd < 0) return false;
    handle_ = fd;
    return true;
}

// CreateNew sets no deletion mark here, so there is none to take off; a file closed without Keep
// stays on the disk.
bool WritableFile::Keep() { return true; }

// A write may take only part of the data, so the rest is offered again. On failure the part
// already written stays in the file.
bool WritableFile::Write(const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = write(int(handle_), bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        size -= std::size_t(written);
    }
    return true;
}

bool WritableFile::SetTimes(const FileTimes& times) {
    auto toTimespec = [](std::uint64_t fileTime) {
        const std::int64_t ticks = std::int64_t(fileTime) - kSecondsFrom1601To1970 * kFileTimeTicksPerSecond;
        std::int64_t seconds = ticks / kFileTimeTicksPerSecond;
        std::int64_t remainder = ticks % kFileTimeTicksPerSecond;
        // Division rounds toward zero, but the nanoseconds must not be negative. Half a second
        // before 1970 is -5000000 ticks: seconds 0 and remainder -5000000 become seconds -1 and
        // remainder 5000000, that is 500000000 ns.
        if (remainder < 0) {
            remainder += kFileTimeTicksPerSecond;
            --seconds;
        }
        return timespec{time_t(seconds), long(remainder * 100)};
    };
    // POSIX keeps no creation time.
    const timespec stamps[2] = {toTimespec(times.access), toTimespec(times.modification)};
    return futimens(int(handle_), stamps) == 0;
}

void WritableFile::Close() {
    if (handle_ != kNoHandle) close(int(handle_));
    handle_ = kNoHandle;
}

}  // namespace sfx::archive_fs
