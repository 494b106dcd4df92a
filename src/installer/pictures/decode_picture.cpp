/*
 * Clears the output picture, recognises the format from the bytes and hands them to the matching
 * decoder; only PNG gets the background, for blending its transparency.
 */
#include "installer/pictures/decode_picture.h"

#include "installer/pictures/picture_format.h"

namespace sfx {
namespace {

bool DecodeKnownFormat(ByteView bytes, std::uint32_t background, Picture& picture) {
    switch (RecognisePictureFormat(bytes)) {
        case PictureFormat::Bmp: return DecodeBmp(bytes, picture);
        case PictureFormat::Jpeg: return DecodeJpeg(bytes, picture);
        case PictureFormat::Png: return DecodePng(bytes, background, picture);
        case PictureFormat::Gif: return DecodeGif(bytes, picture);
        case PictureFormat::Pcx: return DecodePcx(bytes, picture);
        case PictureFormat::Icon:
        case PictureFormat::Cursor:
        case PictureFormat::None: break;
    }
    return false;
}

}  // namespace

bool DecodePicture(ByteView bytes, std::uint32_t background, Picture& picture) {
    picture = Picture{};
    if (DecodeKnownFormat(bytes, background, picture) && !picture.Empty()) return true;
    // A decoder may fail after it has allocated and partly filled the picture, so a failure clears
    // it again.
    picture = Picture{};
    return false;
}

}  // namespace sfx
