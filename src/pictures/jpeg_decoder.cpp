// JPEG through libjpeg: greyscale, YCbCr, RGB, CMYK and YCCK, decoded only as
// far down and across as the visible part reaches; a progressive picture is
// read whole first, within a bound on its scans. libjpeg reports errors by
// calling error_exit, which must not return: ours jumps back to the setjmp in
// DecodeJpeg's own frame, where only plain C state lives, so nothing of ours
// is skipped.
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include "pictures/decode_picture.h"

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

// libjpeg needs whole-image coefficient buffers only for progressive and
// other multi-scan pictures; beyond this much it fails (there is no backing
// store) rather than allocating them. Other buffers are a few rows of the
// image's width, which JPEG keeps under 65536.
constexpr long kJpegMemoryLimit = 64L * 1024 * 1024;

// A multi-scan picture is read whole, every scan over every block of its
// components, before the first row comes out; a scan costs its blocks even
// when its data is a few bytes of end-of-band runs or missing. Pictures that
// would take longer than these bounds on the GUI thread are refused: at most
// as many scans as libjpeg-turbo's own TurboJPEG interface allows, and sixteen
// passes over every block of the largest picture the memory limit lets
// through (the usual progressive scripts make about five).
constexpr int kMaxJpegScans = 500;
constexpr std::uint64_t kMaxScannedBlocks = 16 * (kJpegMemoryLimit / sizeof(JBLOCK));

struct ScanBudget {
    jpeg_progress_mgr manager;  // first: libjpeg hands the monitor a pointer to it
    int scansCounted;
    std::uint64_t blocksScanned;
};

// Called by libjpeg before each step of its input; a new scan's header has
// been read by then, none of its data.
void CountScanWork(j_common_ptr common) {
    auto* info = reinterpret_cast<j_decompress_ptr>(common);
    auto* budget = reinterpret_cast<ScanBudget*>(common->progress);
    if (info->input_scan_number == budget->scansCounted) return;
    budget->scansCounted = info->input_scan_number;
    for (int i = 0; i < info->comps_in_scan; ++i) {
        const jpeg_component_info* component = info->cur_comp_info[i];
        budget->blocksScanned += std::uint64_t(component->width_in_blocks) * component->height_in_blocks;
    }
    if (budget->scansCounted > kMaxJpegScans || budget->blocksScanned > kMaxScannedBlocks) {
        common->err->error_exit(common);
    }
}

void LimitScanWork(jpeg_decompress_struct& info, ScanBudget& budget) {
    std::memset(&budget, 0, sizeof budget);
    budget.manager.progress_monitor = CountScanWork;
    info.progress = &budget.manager;
}

// Columns decoded beyond the visible ones, so that chroma upsampling of the
// rightmost visible pixels sees the same neighbours as in the whole picture.
constexpr JDIMENSION kCropMargin = 32;

bool IsInkColourSpace(J_COLOR_SPACE space) { return space == JCS_CMYK || space == JCS_YCCK; }

// CMYK as libjpeg gives it (it turns YCCK into CMYK itself). Adobe's writers,
// Photoshop and ImageMagick among them, store every channel inverted, 255 for
// no ink; the others store the ink.
std::uint32_t RgbOfInk(const unsigned char* cmyk, bool inverted) {
    auto paper = [inverted](unsigned char value) -> std::uint32_t { return inverted ? value : 255u - value; };
    const std::uint32_t black = paper(cmyk[3]);
    auto channel = [black](std::uint32_t value) { return (value * black + 127) / 255; };
    return PackRgb(channel(paper(cmyk[0])), channel(paper(cmyk[1])), channel(paper(cmyk[2])));
}

// The scanlines from the top until the picture is full; libjpeg stops there.
bool ReadScanlines(jpeg_decompress_struct& info, unsigned char* row, Picture& picture) {
    const bool ink = info.out_color_space == JCS_CMYK;
    const bool inverted = info.saw_Adobe_marker != 0;
    while (info.output_scanline < picture.height) {
        const JDIMENSION y = info.output_scanline;
        JSAMPROW rows[1] = {row};
        if (jpeg_read_scanlines(&info, rows, 1) != 1) return false;
        std::uint32_t* target = picture.Row(y);
        for (std::uint32_t x = 0; x < picture.width; ++x) {
            target[x] = ink ? RgbOfInk(row + 4 * x, inverted) : PackRgb(row[3 * x], row[3 * x + 1], row[3 * x + 2]);
        }
    }
    return true;
}

}  // namespace

bool DecodeJpeg(ByteView file, VisibleArea visible, Picture& picture) {
    // Only libjpeg's own state lives across the jump; the row buffer comes
    // from its memory pools, so jpeg_destroy_decompress frees it too, and
    // also ends a decompression stopped after the visible rows.
    jpeg_decompress_struct info;
    std::memset(&info, 0, sizeof info);
    JpegErrorTrap trap;
    InitialiseErrorTrap(trap);
    ScanBudget budget;
    info.err = &trap.manager;
    if (SFX_SETJMP(trap.jump) != 0) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    info.mem->max_memory_to_use = kJpegMemoryLimit;
    jpeg_mem_src(&info, BytePointer(file), static_cast<unsigned long>(file.size()));
    bool decoded = false;
    // Arithmetic coding, which no web browser shows, is left out of the
    // installer's libjpeg: refused here, the packer refuses it too.
    if (jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK && !info.arith_code) {
        const bool ink = IsInkColourSpace(info.jpeg_color_space);
        info.out_color_space = ink ? JCS_CMYK : JCS_RGB;
        // A single scan is read only as far down as the visible rows.
        if (jpeg_has_multiple_scans(&info)) LimitScanWork(info, budget);
        jpeg_start_decompress(&info);
        const std::uint32_t imageWidth = info.output_width;
        JDIMENSION left = 0;
        JDIMENSION columns = info.output_width;
        if (columns > std::uint64_t(visible.width) + kCropMargin) {
            columns = visible.width + kCropMargin;
            jpeg_crop_scanline(&info, &left, &columns);
        }
        JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                                   info.output_width * JDIMENSION(info.output_components), 1);
        decoded = info.output_components == (ink ? 4 : 3) &&
                  AllocateVisiblePicture(picture, imageWidth, info.output_height, visible) &&
                  ReadScanlines(info, row[0], picture);
    }
    jpeg_destroy_decompress(&info);
    return decoded;
}

}  // namespace sfx
