#include "ui/main/IconFrame.h"

#include <algorithm>
#include <cstddef>

namespace tavolin {
namespace {

bool Consistent(const IconPixels& p) {
    if (p.width <= 0 || p.height <= 0) return false;
    const auto count = static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height);
    return p.bgra.size() == count * 4 &&
           p.mask.size() == MaskStride(p.width) * static_cast<std::size_t>(p.height);
}

// Each frame pixel takes the nearest icon pixel (replication for whole-number enlargements).
// Over a plain background every copy of an icon pixel comes out the same, so each icon pixel
// is blended once, each frame column's source column is worked out once, and a frame row that
// repeats the source row of the row above is a copy of it.
void DrawInto(const IconRaster& icon, std::vector<std::uint32_t>& frame, int frameWidth,
              int frameHeight, int drawWidth, int drawHeight, std::uint32_t background) {
    if (icon.Empty() || drawWidth <= 0 || drawHeight <= 0) return;
    const int right = std::min(drawWidth, frameWidth);
    const int bottom = std::min(drawHeight, frameHeight);
    std::vector<std::uint32_t> shade(icon.argb.size());
    for (std::size_t i = 0; i < shade.size(); ++i)
        shade[i] = icon.invert[i] ? (~background & 0xFFFFFFu) : Blend(icon.argb[i], background);
    std::vector<std::size_t> sourceColumn(static_cast<std::size_t>(right));
    for (int x = 0; x < right; ++x)
        sourceColumn[static_cast<std::size_t>(x)] =
            static_cast<std::size_t>(static_cast<long long>(x) * icon.width / drawWidth);
    const auto stride = static_cast<std::size_t>(frameWidth);
    int previousSource = -1;
    for (int y = 0; y < bottom; ++y) {
        const int sy = static_cast<int>(static_cast<long long>(y) * icon.height / drawHeight);
        std::uint32_t* row = &frame[static_cast<std::size_t>(y) * stride];
        if (sy == previousSource) {
            std::copy(row - stride, row - stride + right, row);
            continue;
        }
        const std::uint32_t* source =
            &shade[static_cast<std::size_t>(sy) * static_cast<std::size_t>(icon.width)];
        for (int x = 0; x < right; ++x) row[x] = source[sourceColumn[static_cast<std::size_t>(x)]];
        previousSource = sy;
    }
}

}  // namespace

IconRaster IconRaster::FromPixels(const IconPixels& source, bool monochrome) {
    if (!Consistent(source)) return {};
    const auto count =
        static_cast<std::size_t>(source.width) * static_cast<std::size_t>(source.height);
    IconRaster raster;
    raster.width = source.width;
    raster.height = source.height;
    raster.argb.resize(count);
    raster.invert.assign(count, false);
    const bool hasAlpha = HasAlpha(source);
    for (int y = 0; y < source.height; ++y) {
        // The row as it is stored: the raster is top-down whatever order the source keeps.
        const auto stored =
            static_cast<std::size_t>(source.rows == RowOrder::TopDown ? y : source.height - 1 - y);
        for (int x = 0; x < source.width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * source.width + x;
            const std::uint8_t* px = &source.bgra[(stored * source.width + x) * 4];
            const auto color = static_cast<std::uint32_t>(px[0] | px[1] << 8 | px[2] << 16);
            const bool andBit = MaskBit(source, stored, x);
            if (monochrome) {
                raster.argb[i] = andBit ? 0 : (color | 0xFF000000u);
                raster.invert[i] = andBit && color != 0;
            } else {
                const std::uint32_t alpha = hasAlpha ? px[3] : (andBit ? 0 : 255);
                raster.argb[i] = color | (alpha << 24);
            }
        }
    }
    return raster;
}

std::uint32_t Blend(std::uint32_t source, std::uint32_t background) {
    const std::uint32_t alpha = source >> 24;
    if (alpha == 255) return source & 0xFFFFFFu;
    if (alpha == 0) return background;
    std::uint32_t result = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const std::uint32_t s = (source >> shift) & 0xFFu;
        const std::uint32_t b = (background >> shift) & 0xFFu;
        result |= ((s * alpha + b * (255 - alpha) + 127) / 255) << shift;
    }
    return result;
}

void IconFrame::Compose(const FrameKey& key, const IconRaster* raster) {
    kept_ = false;
    const std::uint32_t background = FramePixel(key.back);
    width_ = std::max(key.width, 0);
    height_ = std::max(key.height, 0);
    pixels_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_),
                   background);
    if (raster && !pixels_.empty()) {
        if (key.stretch)
            DrawInto(*raster, pixels_, width_, height_, key.dispWidth, key.dispHeight, background);
        else
            DrawInto(*raster, pixels_, width_, height_, raster->width, raster->height, background);
    }
    key_ = key;
    kept_ = true;
}

}  // namespace tavolin
