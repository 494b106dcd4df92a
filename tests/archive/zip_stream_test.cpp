// minizip's file functions over the streams: where seeks land, what each
// stream refuses.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "archive/zip_file_stream.h"
#include "archive/zip_memory.h"
#include "archive_test_support.h"

namespace sfx {
namespace {

// What minizip passes for a negative offset.
ZPOS64_T Back(std::uint64_t count) { return ZPOS64_T(0) - count; }

TEST(ZipStreamFunctions, SeeksLandWhereTheyAimAndNotOutsideTheBytes) {
    MemoryStream stream(ByteView("abcdef"));
    zlib_filefunc64_def io = ZipStreamFunctions(stream);
    voidpf handle = io.zopen64_file(io.opaque, "ignored", 0);
    // The stream was bound when the functions were made, so the file name goes unused and the
    // handle handed back is the stream's own address.
    ASSERT_EQ(handle, &stream);
    // The offset is unsigned, so minus two is 2^64 - 2 and relies on wrap-around: 6 - 2 lands at
    // 4, which leaves two bytes for a read of four.
    EXPECT_EQ(io.zseek64_file(io.opaque, handle, Back(2), ZLIB_FILEFUNC_SEEK_END), 0);
    char bytes[4] = {};
    EXPECT_EQ(io.zread_file(io.opaque, handle, bytes, 4), 2u);
    EXPECT_EQ(std::string(bytes, 2), "ef");
    EXPECT_EQ(io.zseek64_file(io.opaque, handle, Back(1), ZLIB_FILEFUNC_SEEK_CUR), 0);
    EXPECT_EQ(io.ztell64_file(io.opaque, handle), 5u);
    // From 5, six back would be -1; 7 lies one past the end at 6; and 3 is none of the three
    // origins. A refused seek must not move the stream, so the position is still 5 below.
    EXPECT_EQ(io.zseek64_file(io.opaque, handle, Back(6), ZLIB_FILEFUNC_SEEK_CUR), -1);
    EXPECT_EQ(io.zseek64_file(io.opaque, handle, 7, ZLIB_FILEFUNC_SEEK_SET), -1);
    EXPECT_EQ(io.zseek64_file(io.opaque, handle, 0, 3), -1);
    EXPECT_EQ(io.ztell64_file(io.opaque, handle), 5u);
    EXPECT_EQ(io.zwrite_file(io.opaque, handle, "x", 1), 0u);  // read-only
    EXPECT_EQ(io.zerror_file(io.opaque, handle), 0);
    EXPECT_EQ(io.zclose_file(io.opaque, handle), 0);
}

TEST(ZipStreamFunctions, AFileStreamSeeksPastItsEndButNotBeforeItsStart) {
    test::PortableScratchFolder scratch;
    {
        // The inner block closes the file, so its three bytes are written out before the stream
        // under test opens it.
        std::ofstream file(scratch.Native() / "a.bin", std::ios::binary);
        file << "abc";
    }
    ZipFileStream stream(scratch.Ansi("a.bin").c_str());
    zlib_filefunc64_def io = ZipStreamFunctions(stream);
    voidpf handle = io.zopen64_file(io.opaque, "ignored", 0);
    ASSERT_EQ(handle, &stream);
    // Unlike the memory stream, a file may stand past its end: 3 + 10 gives 13, where a read
    // yields nothing.
    EXPECT_EQ(io.zseek64_file(io.opaque, handle, 10, ZLIB_FILEFUNC_SEEK_END), 0);
    char byte;
    EXPECT_EQ(io.zread_file(io.opaque, handle, &byte, 1), 0u);
    // Four before the start is refused, and the position stays 13.
    EXPECT_EQ(io.zseek64_file(io.opaque, handle, Back(4), ZLIB_FILEFUNC_SEEK_SET), -1);
    EXPECT_EQ(io.ztell64_file(io.opaque, handle), 13u);

    // Constructing the stream reports nothing here; a missing file shows as a null handle from the
    // open function.
    ZipFileStream missing(scratch.Ansi("missing.bin").c_str());
    zlib_filefunc64_def none = ZipStreamFunctions(missing);
    EXPECT_EQ(none.zopen64_file(none.opaque, "ignored", 0), nullptr);
}

}  // namespace
}  // namespace sfx
