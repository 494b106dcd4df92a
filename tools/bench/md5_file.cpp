// Prints the MD5 text of a file, streamed through the package digest in
// 64 KB reads, as `openssl dgst -md5` reads it: for scripts/bench.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "package/md5.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: sfx-md5 FILE\n");
        return 2;
    }
    const int fd = open(argv[1], O_RDONLY);
    if (fd < 0) {
        std::perror(argv[1]);
        return 1;
    }
    std::vector<char> buffer(64 * 1024);
    sfx::Md5 md5;
    for (;;) {
        const ssize_t got = read(fd, buffer.data(), buffer.size());
        if (got < 0) {
            std::perror(argv[1]);
            return 1;
        }
        if (got == 0) break;
        md5.Update(sfx::ByteView(buffer.data(), std::size_t(got)));
    }
    close(fd);
    std::printf("%s  %s\n", sfx::HexText(md5.Finish()).c_str(), argv[1]);
    return 0;
}
