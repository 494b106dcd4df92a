/*
 * Collects what is written to the stream, passes it through ShownText and hands it to the target.
 * A write may end inside a UTF-8 character, so every path goes through Pass, which holds back the
 * unfinished bytes until more arrive or the stream is destroyed.
 */
#include "commands/shown_text.h"

namespace sfx::packer {
namespace {

// Bytes at the end of `text` that begin a UTF-8 sequence the text does not
// finish: a later write may.
std::size_t UnfinishedTail(std::string_view text) {
    // Looks back for the last lead byte: after E2 82 it is two back and announces three bytes, so
    // 2 are kept. With no lead byte among the last three, nothing can be left waiting.
    for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
        const auto byte = static_cast<unsigned char>(text[text.size() - back]);
        if ((byte & 0xC0) == 0x80) continue;
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? back : 0;
    }
    return 0;
}

}  // namespace

// The base is built before buffer_, so it may take the address here but not write through it yet.
ShownTextStream::ShownTextStream(std::ostream& target) : std::ostream(&buffer_), buffer_(target) {}

ShownTextStream::~ShownTextStream() { buffer_.Finish(); }

void ShownTextStream::Buffer::Pass(bool whole) {
    const std::size_t keep = whole ? 0 : UnfinishedTail(pending_);
    const std::string_view ready = std::string_view(pending_).substr(0, pending_.size() - keep);
    if (!ready.empty()) target_ << ShownText(ready, LineFeeds::Kept);
    pending_.erase(0, ready.size());
}

void ShownTextStream::Buffer::Finish() {
    // No more bytes can follow, so a cut character is passed on as it is.
    Pass(true);
    target_.flush();
}

ShownTextStream::Buffer::int_type ShownTextStream::Buffer::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    pending_ += traits_type::to_char_type(c);
    Pass(false);
    return c;
}

std::streamsize ShownTextStream::Buffer::xsputn(const char* text, std::streamsize size) {
    pending_.append(text, std::size_t(size));
    Pass(false);
    return size;
}

int ShownTextStream::Buffer::sync() {
    // A flush in the middle of a character still holds its first bytes back.
    Pass(false);
    target_.flush();
    return target_ ? 0 : -1;
}

std::ostream& UnescapedStream(std::ostream& stream) {
    auto* shown = dynamic_cast<ShownTextStream::Buffer*>(stream.rdbuf());
    return shown ? shown->Target() : stream;
}

}  // namespace sfx::packer
