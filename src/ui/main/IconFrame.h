// The display's pixels, composed in memory without windows.h: an icon's pixels as the
// display blends them, and the frame that shows one icon over the background colour,
// stretched to the display size or at its own size.
//
// The icon is enlarged by pixel replication and its alpha is blended over the background
// here, not by the system's icon drawing, so that an enlarged icon shows its true pixels as
// crisp blocks and looks the same on Windows and under Wine.
//
// Frame pixels are 0x00RRGGBB, rows top-down: the layout of a 32-bit top-down DIB, so the
// window puts a frame on the screen in one blit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "library/IconFileWriter.h"

namespace tavolin {

// What one picture's pixels are known by. The window fills it from the picture object (held
// by whoever keeps the picture's raster, so that its icon handle cannot be reused by another
// icon meanwhile), its icon handle, which a live picture never changes, and its HIMETRIC
// size. All zero: no picture. A raster depends on nothing else, so rasters can be kept by
// this key alone.
struct PictureKey {
    const void* picture = nullptr;
    const void* icon = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool operator==(const PictureKey&) const = default;
};

// One icon's pixels as the display blends them.
struct IconRaster {
    // `monochrome`: the icon has no colour image; its colour is then white or black, and a
    // white pixel under a set mask bit inverts what lies behind it. Colour pixels without
    // any alpha (icons of 24 bits or fewer) take their transparency from the mask alone.
    // Pixels whose arrays do not match their size give an empty raster.
    static IconRaster FromPixels(const IconPixels& source, bool monochrome);

    // Nothing to draw: no pixels, or arrays that do not match the size.
    bool Empty() const {
        const auto count = width > 0 && height > 0 ? static_cast<std::size_t>(width) * height : 0;
        return count == 0 || argb.size() != count || invert.size() != count;
    }

    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb;  // top-down, straight (not premultiplied) alpha
    std::vector<bool> invert;         // monochrome icons: "invert the screen" pixels
};

// A colour value the system has resolved (0x00BBGGRR, no system colour) as a frame pixel.
constexpr std::uint32_t FramePixel(std::uint32_t color) {
    return ((color & 0xFFu) << 16) | (color & 0xFF00u) | ((color >> 16) & 0xFFu);
}

// `source` (0xAARRGGBB, straight alpha) over the opaque `background` (0x00RRGGBB), each
// channel rounded to the nearest.
std::uint32_t Blend(std::uint32_t source, std::uint32_t background);

// Everything a frame's pixels depend on: equal keys give equal frames.
struct FrameKey {
    PictureKey picture;
    int width = 0;  // the display box's inner size: the frame's size
    int height = 0;
    int dispWidth = 0;  // the stretched icon's size
    int dispHeight = 0;
    bool stretch = false;
    std::uint32_t back = 0;  // the background, 0x00BBGGRR as the system resolved it
    bool operator==(const FrameKey&) const = default;
};

// The frame the display shows last, kept so that drawing an unchanged state only puts it
// on the screen again.
class IconFrame {
  public:
    // Whether the kept pixels are the frame of `key`.
    bool Shows(const FrameKey& key) const { return kept_ && key_ == key; }
    // Fills the frame with the background and draws `raster` (none: the background alone)
    // with its top-left corner at (0, 0), `dispWidth` by `dispHeight` when the key
    // stretches, otherwise at its own size. An icon larger than the frame is cut.
    void Compose(const FrameKey& key, const IconRaster* raster);

    int Width() const { return width_; }
    int Height() const { return height_; }
    const std::vector<std::uint32_t>& Pixels() const { return pixels_; }

  private:
    FrameKey key_;
    bool kept_ = false;
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint32_t> pixels_;
};

}  // namespace tavolin
