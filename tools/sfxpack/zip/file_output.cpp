/*
 * Writes a stream into a scratch file through a one-mebibyte buffer while allowing seeks back over
 * what is already written. Write patches the buffer when the target still lies wholly in it, and
 * otherwise flushes and goes on at the new position. The first failure is remembered and makes
 * Write, Seek and Flush return false from then on.
 */
#include "zip/file_output.h"

#include <algorithm>

namespace sfx::packer {
namespace {

constexpr std::size_t kBufferSize = 1u << 20;

}  // namespace

FileOutput::FileOutput(ScratchFile& file, std::uint64_t largestSize) : file_(file), largestSize_(largestSize) {
    buffer_.reserve(kBufferSize);
}

bool FileOutput::Fail(std::string error) {
    if (!failed_) error_ = std::move(error);
    failed_ = true;
    return false;
}

bool FileOutput::Write(ByteView bytes) {
    if (failed_) return false;
    // Compared by subtraction so that position plus length cannot wrap; the first test keeps the
    // subtraction itself from going below zero.
    if (bytes.size() > largestSize_ || position_ > largestSize_ - bytes.size()) {
        tooLarge_ = true;
        return Fail("the file would pass " + std::to_string(largestSize_) + " bytes");
    }
    if (position_ == size_) {
        tail_.append(bytes.substr(bytes.size() > kTailSize ? bytes.size() - kTailSize : 0));
        if (tail_.size() > kTailSize) tail_.erase(0, tail_.size() - kTailSize);
    } else if (position_ + bytes.size() > size_ - tail_.size()) {
        // An overwrite that reaches into the remembered bytes makes them stale; they build up
        // again from later writes at the end.
        tail_.clear();
    }
    // minizip goes back to complete the local header just written: mostly
    // still in the buffer.
    if (position_ >= bufferStart_ && position_ + bytes.size() <= bufferStart_ + buffer_.size()) {
        std::copy(bytes.begin(), bytes.end(), buffer_.begin() + std::ptrdiff_t(position_ - bufferStart_));
        position_ += bytes.size();
        return true;
    }
    if (position_ != bufferStart_ + buffer_.size() && !Flush()) return false;
    if (buffer_.empty()) bufferStart_ = position_;
    if (buffer_.size() + bytes.size() > kBufferSize && !Flush()) return false;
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
    // After a seek, position_ may lie before the bytes just flushed, so the empty buffer restarts
    // there.
    bufferStart_ = position_;
    return true;
}

}  // namespace sfx::packer
