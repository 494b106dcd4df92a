// JPEG through libjpeg. libjpeg reports errors by calling error_exit, which
// must not return: ours jumps back to the setjmp in DecodeJpeg's own frame,
// where only plain C state lives, so nothing of ours is skipped.
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include "installer/pictures/decode_picture.h"

// 64-bit MinGW's setjmp has longjmp unwind by the SEH tables, which code built
// without unwind tables (the stub) lacks; without a frame the jump is a plain
// register restore, as on 32 bits.
#if defined(__MINGW32__) && defined(_WIN64)
#define SFX_SETJMP(buffer) _setjmp((buffer), nullptr)
#else
#define SFX_SETJMP(buffer) setjmp(buffer)
#endif

namespace sfx {
namespace {

struct JpegErrorTrap {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void JumpOnJpegError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegErrorTrap*>(info->err)->jump, 1);
}

// Warnings and traces would go to stderr, which a GUI program lacks.
void IgnoreJpegMessage(j_common_ptr, int) {}
void IgnoreJpegOutput(j_common_ptr) {}
void FormatNoJpegMessage(j_common_ptr, char* buffer) { buffer[0] = '\0'; }
void ResetJpegErrors(j_common_ptr info) {
    info->err->num_warnings = 0;
    info->err->msg_code = 0;
}

// Our own error manager instead of jpeg_std_error: that one brings libjpeg's
// message texts and printf machinery into the stub (tens of KB) for messages
// nobody sees.
void InitialiseErrorTrap(JpegErrorTrap& trap) {
    std::memset(&trap.manager, 0, sizeof trap.manager);
    trap.manager.error_exit = JumpOnJpegError;
    trap.manager.emit_message = IgnoreJpegMessage;
    trap.manager.output_message = IgnoreJpegOutput;
    trap.manager.format_message = FormatNoJpegMessage;
    trap.manager.reset_error_mgr = ResetJpegErrors;
}

bool ReadScanlines(jpeg_decompress_struct& info, unsigned char* row, Picture& picture) {
    while (info.output_scanline < info.output_height) {
        const JDIMENSION y = info.output_scanline;
        JSAMPROW rows[1] = {row};
        if (jpeg_read_scanlines(&info, rows, 1) != 1) return false;
        std::uint32_t* target = picture.Row(y);
        for (std::uint32_t x = 0; x < picture.width; ++x) {
            target[x] = PackRgb(row[3 * x], row[3 * x + 1], row[3 * x + 2]);
        }
    }
    return true;
}

}  // namespace

bool DecodeJpeg(ByteView file, Picture& picture) {
    // Only libjpeg's own state lives across the jump; the row buffer comes
    // from its memory pools, so jpeg_destroy_decompress frees it too.
    jpeg_decompress_struct info;
    std::memset(&info, 0, sizeof info);
    JpegErrorTrap trap;
    InitialiseErrorTrap(trap);
    info.err = &trap.manager;
    if (SFX_SETJMP(trap.jump) != 0) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, BytePointer(file), static_cast<unsigned long>(file.size()));
    bool decoded = false;
    if (jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK && info.jpeg_color_space != JCS_CMYK &&
        info.jpeg_color_space != JCS_YCCK && PictureSizeAllowed(info.image_width, info.image_height)) {
        info.out_color_space = JCS_RGB;
        jpeg_start_decompress(&info);
        JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                                   info.output_width * 3, 1);
        decoded = info.output_components == 3 &&
                  AllocatePicture(picture, info.output_width, info.output_height) &&
                  ReadScanlines(info, row[0], picture);
        if (decoded) jpeg_finish_decompress(&info);
    }
    jpeg_destroy_decompress(&info);
    return decoded;
}

}  // namespace sfx
