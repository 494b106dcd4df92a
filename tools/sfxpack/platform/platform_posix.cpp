#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace sfx::packer {
namespace {

// glibc's CP936 (an alias of its GBK table) behaves like Windows code page
// 936 where it matters: 0x80 <-> U+20AC, no GB18030 four-byte forms.
constexpr const char* kCodePage936 = "CP936";
constexpr const char* kUtf8 = "UTF-8";

// Owns one iconv descriptor for one direction of conversion. It cannot be copied, since two owners
// would both close the descriptor.
class Converter {
public:
    Converter(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
    ~Converter() {
        if (valid()) iconv_close(handle_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // iconv_open reports failure as (iconv_t)-1, not as null.
    bool valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

    // Converts as much as it can; returns false at the first byte it cannot
    // take, leaving `input` there.
    bool Convert(std::string_view& input, std::string& output) {
        char buffer[4096];
        while (!input.empty()) {
            char* in = const_cast<char*>(input.data());
            std::size_t inLeft = input.size();
            char* out = buffer;
            std::size_t outLeft = sizeof buffer;
            const std::size_t result = iconv(handle_, &in, &inLeft, &out, &outLeft);
            output.append(buffer, std::size_t(out - buffer));
            input.remove_prefix(input.size() - inLeft);
            // E2BIG only says that the buffer is full: its contents are appended already, and the
            // next round goes on from the new start of `input`. An ill-formed, unconvertible or
            // cut-off character ends the work with that character in front.
            if (result == std::size_t(-1) && errno != E2BIG) return false;
        }
        return true;
    }

private:
    iconv_t handle_;
};

std::string ErrorText(int code) { return std::strerror(code); }

// Expects a mode from lstat; stat would follow a link and so never show one.
std::string KindOfSpecial(mode_t mode) {
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "neither a file nor a folder";
}

}  // namespace

std::optional<AnsiText> EncodeCodePage936(std::string_view utf8) {
    Converter converter(kCodePage936, kUtf8);
    if (!converter.valid()) return std::nullopt;
    AnsiText result;
    // `result` may hold the text before the offending character by now; it is dropped, so the
    // caller gets the whole text or nothing.
    if (!converter.Convert(utf8, result)) return std::nullopt;
    return result;
}

std::string DecodeCodePage936(ByteView ansi) {
    Converter converter(kUtf8, kCodePage936);
    std::string result;
    if (!converter.valid()) return std::string(ansi);
    // Each failure leaves the offending byte in front; it is replaced and skipped, and decoding
    // resumes behind it. One undecodable byte between A and B thus gives A, U+FFFD, B. A lead byte
    // cut off at the end becomes one U+FFFD too.
    while (!converter.Convert(ansi, result)) {
        result += "\xEF\xBF\xBD";
        ansi.remove_prefix(1);
    }
    return result;
}

bool ReadFileInPieces(const std::string& path, const std::function<bool(ByteView)>& consume, std::string& error) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open " + path + ": " + ErrorText(errno);
        return false;
    }
    struct stat info;
    // open succeeds on a folder and only read would fail, so a folder is caught here with a
    // clearer reason.
    if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        close(fd);
        error = path + " is a folder, not a file";
        return false;
    }
    char buffer[1 << 16];
    bool ok = true;
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = "cannot read " + path + ": " + ErrorText(errno);
            ok = false;
        }
        // Ends on an error, at the end of the file, or when `consume` wants no more. Only an error
        // makes the result false, so a caller that stops early must remember that itself, as
        // ReadFileUpTo does with `tooLarge`. An empty file leads to no call of `consume`.
        if (got <= 0 || !consume(ByteView(buffer, std::size_t(got)))) break;
    }
    close(fd);
    return ok;
}

bool ListFolder(const std::string& path, std::vector<FolderItem>& items, std::string& error) {
    DIR* folder = opendir(path.c_str());
    if (!folder) {
        error = "cannot open folder " + path + ": " + ErrorText(errno);
        return false;
    }
    items.clear();
    bool ok = true;
    for (;;) {
        // readdir returns null both at the end and on failure; only errno tells them apart, and
        // readdir does not reset it.
        errno = 0;
        const dirent* entry = readdir(folder);
        if (!entry) {
            if (errno != 0) {
                error = "cannot list folder " + path + ": " + ErrorText(errno);
                ok = false;
            }
            break;
        }
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string itemPath = path + "/" + name;
        struct stat info;
        // lstat, so that a link is described itself and not what it points to. One item that
        // cannot be looked at fails the whole listing.
        if (lstat(itemPath.c_str(), &info) != 0) {
            error = "cannot read " + itemPath + ": " + ErrorText(errno);
            ok = false;
            break;
        }
        FolderItem item;
        item.name = name;
        item.kind = S_ISREG(info.st_mode) ? ItemKind::File : S_ISDIR(info.st_mode) ? ItemKind::Folder : ItemKind::Other;
        if (item.kind == ItemKind::Other) item.otherKind = KindOfSpecial(info.st_mode);
        item.modifiedTime = std::int64_t(info.st_mtime);
        item.size = std::uint64_t(info.st_size);
        // Judged by the owner's write bit alone, whoever runs the program.
        item.readOnly = (info.st_mode & S_IWUSR) == 0;
        items.push_back(std::move(item));
    }
    closedir(folder);
    return ok;
}

MappedFile::~MappedFile() {
    if (data_) munmap(const_cast<char*>(data_), size_);
}

bool MappedFile::Open(const std::string& path, std::string& error) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open " + path + ": " + ErrorText(errno);
        return false;
    }
    // The mapping stays valid after its descriptor is closed.
    const bool mapped = Map(fd, path, error);
    close(fd);
    return mapped;
}

bool MappedFile::Open(const ScratchFile& file, std::string& error) {
    // The descriptor remains the scratch file's, which closes it later.
    return Map(file.handle_, "the scratch file beside " + file.beside_, error);
}

bool MappedFile::Map(std::intptr_t handle, const std::string& shown, std::string& error) {
    const int fd = int(handle);
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = shown + " is not a regular file";
        return false;
    }
    // mmap refuses a length of zero. An empty file therefore counts as mapped with `data_` left
    // null: Bytes() is empty and the destructor has nothing to unmap.
    if (info.st_size == 0) return true;
    void* data = mmap(nullptr, std::size_t(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (data == MAP_FAILED) {
        error = "cannot map " + shown + ": " + ErrorText(errno);
        return false;
    }
    data_ = static_cast<const char*>(data);
    size_ = std::size_t(info.st_size);
    return true;
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    // With an argc of 0 there is no program name to skip, and both ends of the range are `argv`.
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

std::optional<std::string> EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

std::string OwnProgramFolder() {
    char path[PATH_MAX + 1] = {};
    const ssize_t length = readlink("/proc/self/exe", path, PATH_MAX);
    if (length <= 0) return {};
    std::string folder(path, std::size_t(length));
    // Keeps the slash: /usr/bin/sfxpack gives /usr/bin/. readlink writes no terminator, hence the
    // string built from `length`.
    return folder.substr(0, folder.rfind('/') + 1);
}

std::optional<std::uint64_t> SizeOfFile(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    return std::uint64_t(status.st_size);
}

std::optional<FileIdentity> IdentityOf(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) return std::nullopt;
    // An inode number is unique only within its device, so both are needed.
    return FileIdentity{std::uint64_t(status.st_dev), std::uint64_t(status.st_ino)};
}

bool IsRegularFile(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool IsFolder(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool FullFolderOf(const std::string& file, std::string& folder, std::string& error) {
    const std::size_t slash = file.rfind('/');
    const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
    char resolved[PATH_MAX];
    if (!realpath(parent.c_str(), resolved)) {
        error = "cannot find the folder of " + file + ": " + ErrorText(errno);
        return false;
    }
    folder = resolved;
    return true;
}

bool MakePrivateFolder(const std::string& beside, std::string& folder, std::string& error) {
    std::string parent;
    if (!FullFolderOf(beside, parent, error)) return false;
    std::string pattern = parent + (parent == "/" ? "" : "/") + ".sfxpack-sign-XXXXXX";
    if (!mkdtemp(pattern.data())) {  // mode 0700
        error = "cannot make a folder beside " + beside + ": " + ErrorText(errno);
        return false;
    }
    folder = pattern;
    return true;
}

bool RemoveEntry(const std::string& path, std::string& error) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) {
        if (errno == ENOENT) return true;
        error = "cannot remove " + path + ": " + ErrorText(errno);
        return false;
    }
    if ((S_ISDIR(status.st_mode) ? rmdir(path.c_str()) : unlink(path.c_str())) != 0) {
        error = "cannot remove " + path + ": " + ErrorText(errno);
        return false;
    }
    return true;
}

bool ReplaceWith(const std::string& from, const std::string& to, std::string& error) {
    const int fd = open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    int problem = fd < 0 ? errno : 0;
    if (problem == 0 && (fchmod(fd, 0755) != 0 || fsync(fd) != 0)) problem = errno;
    if (fd >= 0) close(fd);
    if (problem == 0 && rename(from.c_str(), to.c_str()) != 0) problem = errno;
    if (problem != 0) {
        error = "cannot write " + to + ": " + ErrorText(problem);
        return false;
    }
    return true;
}

// POSIX terminals take UTF-8 as it is.
Utf8Console::Utf8Console() { previousCodePage_ = 0; }
Utf8Console::~Utf8Console() = default;

bool StandardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }
bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

}  // namespace sfx::packer
