#include "library/IconFixtureFiles.h"

#include "library/IconFileBuilders.h"

namespace tavolin::test {

namespace {

using fixtures::Put16;
using fixtures::Put32;

void PutBgra(ByteVec& out, std::uint32_t argb) {
    Put32(out, argb);
}

std::size_t RowBytes(int width, int bitCount) {
    return static_cast<std::size_t>((width * bitCount + 31) / 32) * 4;
}

}  // namespace

ByteVec IconImageBytes(const FixtureImage& image) {
    const int n = image.size;
    ByteVec out;
    Put32(out, 40);
    Put32(out, static_cast<std::uint32_t>(n));
    Put32(out, static_cast<std::uint32_t>(n * 2));
    Put16(out, 1);
    Put16(out, static_cast<std::uint32_t>(image.bitCount));
    Put32(out, 0);  // BI_RGB
    Put32(out, 0);  // size of image: may be 0 for BI_RGB
    for (int i = 0; i < 4; ++i) Put32(out, 0);
    ByteVec andMask;
    if (image.bitCount == 32) {
        // Rows are stored bottom-up: the first n/2 rows are the picture's bottom half.
        for (int y = 0; y < n; ++y) {
            for (int x = 0; x < n; ++x) PutBgra(out, y < n / 2 ? 0x00000000 : image.argb);
        }
        for (int y = 0; y < n; ++y) {
            const std::uint8_t bits = y < n / 2 ? 0xFF : 0x00;
            for (std::size_t b = 0; b < RowBytes(n, 1); ++b) andMask.push_back(bits);
        }
    } else if (image.bitCount == 4) {
        PutBgra(out, 0);
        PutBgra(out, image.argb & 0x00FFFFFF);
        for (int i = 2; i < 16; ++i) PutBgra(out, 0);
        for (int y = 0; y < n; ++y) {
            for (std::size_t b = 0; b < RowBytes(n, 4); ++b) out.push_back(0x11);
        }
        andMask.assign(RowBytes(n, 1) * static_cast<std::size_t>(n), 0);
    } else {
        throw std::invalid_argument("fixture images are 32 or 4 bpp");
    }
    if (image.mask) out.insert(out.end(), andMask.begin(), andMask.end());
    return out;
}

ByteVec IconFileBytes(const std::vector<FixtureImage>& images, bool cursor) {
    ByteVec out;
    Put16(out, 0);
    Put16(out, cursor ? 2 : 1);
    Put16(out, static_cast<std::uint32_t>(images.size()));
    std::vector<ByteVec> bodies;
    for (const FixtureImage& image : images) bodies.push_back(IconImageBytes(image));
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        out.push_back(static_cast<std::uint8_t>(images[i].size));
        out.push_back(static_cast<std::uint8_t>(images[i].size));
        out.push_back(images[i].bitCount == 4 ? 16 : 0);
        out.push_back(0);
        Put16(out, cursor ? 3 : 1);  // hot spot x / planes
        Put16(out, cursor ? 5 : static_cast<std::uint32_t>(images[i].bitCount));  // y / bpp
        Put32(out, static_cast<std::uint32_t>(bodies[i].size()));
        Put32(out, offset);
        offset += static_cast<std::uint32_t>(bodies[i].size());
    }
    for (const ByteVec& body : bodies) out.insert(out.end(), body.begin(), body.end());
    return out;
}

ByteVec AnimatedCursorBytes(const std::vector<std::uint32_t>& frameColors) {
    std::vector<ByteVec> frames;
    for (std::uint32_t color : frameColors) frames.push_back(IconFileBytes({{32, 32, color}}));
    return fixtures::AniFile(frames);
}

ByteVec QuadrantBitmapBytes(int side) {
    ByteVec bits;
    const std::size_t rowBytes = RowBytes(side, 24);
    // Bottom-up: the lower rows come first.
    for (int y = side - 1; y >= 0; --y) {
        const std::size_t rowStart = bits.size();
        for (int x = 0; x < side; ++x) {
            const bool top = y < side / 2, left = x < side / 2;
            const std::uint32_t rgb =
                top ? (left ? 0xFF0000u : 0x00FF00u) : (left ? 0x0000FFu : 0xFFFFFFu);
            bits.push_back(static_cast<std::uint8_t>(rgb));
            bits.push_back(static_cast<std::uint8_t>(rgb >> 8));
            bits.push_back(static_cast<std::uint8_t>(rgb >> 16));
        }
        bits.resize(rowStart + rowBytes, 0);
    }
    ByteVec out;
    out.push_back('B');
    out.push_back('M');
    Put32(out, static_cast<std::uint32_t>(14 + 40 + bits.size()));
    Put32(out, 0);
    Put32(out, 14 + 40);
    Put32(out, 40);
    Put32(out, static_cast<std::uint32_t>(side));
    Put32(out, static_cast<std::uint32_t>(side));
    Put16(out, 1);
    Put16(out, 24);
    Put32(out, 0);
    Put32(out, static_cast<std::uint32_t>(bits.size()));
    for (int i = 0; i < 4; ++i) Put32(out, 0);
    out.insert(out.end(), bits.begin(), bits.end());
    return out;
}

}  // namespace tavolin::test
