// The streams all plain-text output of sfxpack passes (its messages,
// inspect's listing): no control character reaches a terminal raw (see
// ShownText in checks/text_input.h).
#pragma once

#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

#include "checks/text_input.h"

namespace sfx::packer {

// An output stream that passes all it is given through ShownText (line feeds
// kept) to `target`, at once but for the first bytes of a character cut by a
// write, which wait for the rest. RunSfxpack writes all it prints through two.
class ShownTextStream : public std::ostream {
public:
    explicit ShownTextStream(std::ostream& target);
    ~ShownTextStream() override;
    ShownTextStream(const ShownTextStream&) = delete;
    ShownTextStream& operator=(const ShownTextStream&) = delete;

private:
    class Buffer : public std::streambuf {
    public:
        explicit Buffer(std::ostream& target) : target_(target) {}
        std::ostream& Target() const { return target_; }
        void Finish();

    protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* text, std::streamsize size) override;
        int sync() override;

    private:
        void Pass(bool whole);
        std::ostream& target_;
        std::string pending_;  // the start of a character cut by a write
    };
    Buffer buffer_;

    friend std::ostream& UnescapedStream(std::ostream& stream);
};

// The stream a ShownTextStream writes to, else `stream` itself: for the
// progress drawings, whose carriage returns redraw a line, and to tell
// whether output goes to the standard streams.
std::ostream& UnescapedStream(std::ostream& stream);

}  // namespace sfx::packer
