/*
 * Picks one decoder by what the bytes themselves are recognised as, then turns its result into all
 * or nothing: the caller gets true with pixels, or false with an empty picture.
 */
#include "pictures/decode_picture.h"

#include "pictures/picture_format.h"

namespace sfx {
namespace {

bool DecodeKnownFormat(ByteView bytes, std::uint32_t background, VisibleArea visible, Picture& picture) {
    switch (RecognisePictureFormat(bytes)) {
        case PictureFormat::Bmp: return DecodeBmp(bytes, visible, picture);
        case PictureFormat::Jpeg: return DecodeJpeg(bytes, visible, picture);
        case PictureFormat::Png: return DecodePng(bytes, background, visible, picture);
        case PictureFormat::Gif: return DecodeGif(bytes, visible, picture);
        case PictureFormat::Pcx: return DecodePcx(bytes, visible, picture);
        case PictureFormat::Icon:
        case PictureFormat::Cursor:
        case PictureFormat::None: break;
    }
    return false;
}

}  // namespace

bool DecodePicture(ByteView bytes, std::uint32_t background, VisibleArea visible, Picture& picture) {
    picture = Picture{};
    if (DecodeKnownFormat(bytes, background, visible, picture) && !picture.Empty()) return true;
    // A decoder can fail after allocating and partly filling the picture, as DecodePcx does when
    // its runs end early.
    picture = Picture{};
    return false;
}

}  // namespace sfx
