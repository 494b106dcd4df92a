/*
 * Gives minizip a file to write to, backed by a ScratchFile and a buffer. The callbacks recover
 * the FileOutput from the stream pointer and pass each call on to it. Write gathers neighbouring
 * bytes into one run that starts at bufferStart_, and Flush puts that run into the file at its
 * offset. position_ is where the next write goes and size_ the furthest end reached. The first
 * failure sticks: later writes, seeks and flushes then answer false.
 */
#include "file_output.h"

#include <algorithm>

namespace sfx::packer {
namespace {

constexpr std::size_t kBufferSize = 1u << 20;

FileOutput& OutputOf(voidpf stream) { return *static_cast<FileOutput*>(stream); }

// No file is opened here: the opaque pointer, set to the FileOutput in MinizipFunctions, comes
// back as the stream of the later calls.
voidpf ZCALLBACK OpenCall(voidpf opaque, const void*, int) { return opaque; }

uLong ZCALLBACK ReadCall(voidpf, voidpf, void*, uLong) { return 0; }

uLong ZCALLBACK WriteCall(voidpf, voidpf stream, const void* buffer, uLong size) {
    return OutputOf(stream).Write(ByteView(static_cast<const char*>(buffer), size)) ? size : 0;
}

ZPOS64_T ZCALLBACK TellCall(voidpf, voidpf stream) { return OutputOf(stream).Position(); }

long ZCALLBACK SeekCall(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    FileOutput& output = OutputOf(stream);
    const std::uint64_t base = origin == ZLIB_FILEFUNC_SEEK_CUR   ? output.Position()
                               : origin == ZLIB_FILEFUNC_SEEK_END ? output.Size()
                                                                  : 0;
    return output.Seek(base + offset) ? 0 : -1;
}

// Only empties the buffer; closing the ScratchFile is left to its owner.
int ZCALLBACK CloseCall(voidpf, voidpf stream) { return OutputOf(stream).Flush() ? 0 : -1; }

int ZCALLBACK ErrorCall(voidpf, voidpf stream) { return OutputOf(stream).Failed() ? 1 : 0; }

}  // namespace

FileOutput::FileOutput(ScratchFile& file, std::uint64_t largestSize) : file_(file), largestSize_(largestSize) {
    buffer_.reserve(kBufferSize);
}

bool FileOutput::Fail(std::string error) {
    // Keeps the first reason, as later failures would only follow from it.
    if (!failed_) error_ = std::move(error);
    failed_ = true;
    return false;
}

bool FileOutput::Write(ByteView bytes) {
    if (failed_) return false;
    // Compared by subtraction so that no sum can overflow; the first test keeps the subtraction
    // from wrapping. With a limit of 100 and position 90, 10 bytes pass and 11 fail.
    if (bytes.size() > largestSize_ || position_ > largestSize_ - bytes.size()) {
        tooLarge_ = true;
        return Fail("the file would pass " + std::to_string(largestSize_) + " bytes");
    }
    // tail_ is kept equal to the last bytes of the file, at most kTailSize of them. Appending
    // extends it; an overwrite that reaches into it clears it, and later appends fill it again.
    if (position_ == size_) {
        tail_.append(bytes.substr(bytes.size() > kTailSize ? bytes.size() - kTailSize : 0));
        if (tail_.size() > kTailSize) tail_.erase(0, tail_.size() - kTailSize);
    } else if (position_ + bytes.size() > size_ - tail_.size()) {
        tail_.clear();
    }
    // minizip goes back to complete the local header just written: mostly
    // still in the buffer.
    if (position_ >= bufferStart_ && position_ + bytes.size() <= bufferStart_ + buffer_.size()) {
        std::copy(bytes.begin(), bytes.end(), buffer_.begin() + std::ptrdiff_t(position_ - bufferStart_));
        position_ += bytes.size();
        return true;
    }
    // A write that does not continue the buffered run sends the run out first, so that older bytes
    // cannot land on top of newer ones. Flush then starts the next run at position_.
    if (position_ != bufferStart_ + buffer_.size() && !Flush()) return false;
    if (buffer_.empty()) bufferStart_ = position_;
    if (buffer_.size() + bytes.size() > kBufferSize && !Flush()) return false;
    // The buffer is empty here, since any content plus this many bytes would have been flushed
    // above.
    if (bytes.size() >= kBufferSize) {
        std::string error;
        if (!file_.WriteAt(position_, bytes, error)) return Fail(error);
    } else {
        if (buffer_.empty()) bufferStart_ = position_;
        buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    }
    position_ += bytes.size();
    size_ = std::max(size_, position_);
    return true;
}

bool FileOutput::Seek(std::uint64_t position) {
    // Positions past the end are refused, so the file gets no gaps. The buffer stays as it is
    // until a write needs it moved.
    if (failed_ || position > size_) return false;
    position_ = position;
    return true;
}

bool FileOutput::Flush() {
    if (failed_) return false;
    std::string error;
    if (!buffer_.empty() && !file_.WriteAt(bufferStart_, ByteView(buffer_.data(), buffer_.size()), error))
        return Fail(error);
    buffer_.clear();
    bufferStart_ = position_;
    return true;
}

zlib_filefunc64_def FileOutput::MinizipFunctions() {
    zlib_filefunc64_def functions = {};
    functions.zopen64_file = OpenCall;
    functions.zread_file = ReadCall;
    functions.zwrite_file = WriteCall;
    functions.ztell64_file = TellCall;
    functions.zseek64_file = SeekCall;
    functions.zclose_file = CloseCall;
    functions.zerror_file = ErrorCall;
    functions.opaque = this;
    return functions;
}

}  // namespace sfx::packer
