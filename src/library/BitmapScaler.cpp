#include "library/BitmapScaler.h"

#include <algorithm>
#include <bit>
#include <span>

#include "library/IconFileReader.h"

namespace tavolin {
namespace {

using namespace iconfile;

constexpr std::uint32_t kOpaque = 0xFF000000u;

// The source pixels [first[d], first[d + 1]) or, when enlarging, the one pixel first[d],
// that make target pixel d along one axis.
struct AxisMap {
    std::vector<std::int64_t> from;  // per target index
    std::vector<std::int64_t> to;    // exclusive
};

AxisMap MapAxis(std::int64_t source, int target) {
    AxisMap map;
    map.from.resize(static_cast<std::size_t>(target));
    map.to.resize(static_cast<std::size_t>(target));
    for (int d = 0; d < target; ++d) {
        const std::int64_t from = d * source / target;
        const std::int64_t to = (d + 1) * source / target;
        map.from[static_cast<std::size_t>(d)] = from;
        map.to[static_cast<std::size_t>(d)] = std::max(to, from + 1);
    }
    return map;
}

// One target: the sums of the source pixels that fall into each of its pixels.
class Target {
  public:
    Target(PictureSize size, std::int64_t sourceWidth, std::int64_t sourceHeight)
        : size_(size),
          columns_(MapAxis(sourceWidth, size.width)),
          rows_(MapAxis(sourceHeight, size.height)),
          rowSums_(static_cast<std::size_t>(size.width) * 3),
          sums_(static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height) * 3) {}

    // Adds source row y (top-down) to the target rows it falls into. Only the columns
    // [from, to) of the row are read: the rest is black, which adds nothing.
    void AddRow(std::int64_t y, const std::uint32_t* pixels, std::int64_t from, std::int64_t to) {
        const auto first = std::upper_bound(rows_.to.begin(), rows_.to.end(), y) - rows_.to.begin();
        if (first >= size_.height || rows_.from[static_cast<std::size_t>(first)] > y) return;
        std::fill(rowSums_.begin(), rowSums_.end(), 0);
        const auto firstColumn =
            std::upper_bound(columns_.to.begin(), columns_.to.end(), from) - columns_.to.begin();
        for (auto d = static_cast<std::size_t>(firstColumn);
             d < columns_.from.size() && columns_.from[d] < to; ++d) {
            std::uint64_t b = 0, g = 0, r = 0;
            const auto end = std::min(columns_.to[d], to);
            for (auto x = std::max(columns_.from[d], from); x < end; ++x) {
                const std::uint32_t p = pixels[x];
                b += p & 0xFF;
                g += (p >> 8) & 0xFF;
                r += (p >> 16) & 0xFF;
            }
            rowSums_[3 * d] = b;
            rowSums_[3 * d + 1] = g;
            rowSums_[3 * d + 2] = r;
        }
        for (auto d = first; d < size_.height && rows_.from[static_cast<std::size_t>(d)] <= y;
             ++d) {
            std::uint64_t* sums = &sums_[static_cast<std::size_t>(d) * rowSums_.size()];
            for (std::size_t i = 0; i < rowSums_.size(); ++i) sums[i] += rowSums_[i];
        }
    }

    ScaledPicture Finish() const {
        ScaledPicture picture{size_.width, size_.height, {}};
        picture.bgra.resize(static_cast<std::size_t>(size_.width) *
                            static_cast<std::size_t>(size_.height));
        for (int y = 0; y < size_.height; ++y) {
            const auto rowSpan =
                rows_.to[static_cast<std::size_t>(y)] - rows_.from[static_cast<std::size_t>(y)];
            for (int x = 0; x < size_.width; ++x) {
                const auto count = static_cast<std::uint64_t>(
                    rowSpan * (columns_.to[static_cast<std::size_t>(x)] -
                               columns_.from[static_cast<std::size_t>(x)]));
                const std::size_t at = static_cast<std::size_t>(y) * size_.width + x;
                const std::uint64_t* s = &sums_[at * 3];
                auto mean = [count](std::uint64_t sum) {
                    return static_cast<std::uint32_t>((sum + count / 2) / count);
                };
                picture.bgra[at] = kOpaque | mean(s[2]) << 16 | mean(s[1]) << 8 | mean(s[0]);
            }
        }
        return picture;
    }

  private:
    PictureSize size_;
    AxisMap columns_;
    AxisMap rows_;
    std::vector<std::uint64_t> rowSums_;
    std::vector<std::uint64_t> sums_;
};

// One colour channel of a bit-field pixel, widened or narrowed to 8 bits as GDI does it: a
// wide channel keeps its top 8 bits; a narrow one is shifted up and its bits copied once
// into the low bits left free, (v << 3) | (v >> 2) for 5 bits, (v << 2) | (v >> 4) for 6.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
    explicit Channel(std::uint32_t m) : mask(m) {
        if (m == 0) return;
        shift = std::countr_zero(m);
        bits = std::min(std::popcount(m >> shift), 32);
    }
    std::uint32_t Of(std::uint32_t pixel) const {
        if (bits == 0) return 0;
        const std::uint32_t v = (pixel & mask) >> shift;
        if (bits >= 8) return v >> (bits - 8);
        const std::uint32_t high = v << (8 - bits);
        return (high | high >> bits) & 0xFF;
    }
};

// Turns the bits of one row into 0x00RRGGBB pixels.
class RowDecoder {
  public:
    explicit RowDecoder(const BitmapData& bitmap) : bitCount_(bitmap.bitCount) {
        const Reader info(bitmap.info);
        const std::uint32_t headerSize = info.U32(0, "bitmap header");
        const std::uint32_t colorsUsed =
            headerSize >= kBitmapInfoHeaderSize ? info.U32(32, "bitmap header") : 0;
        const DibColorTable table =
            DibTableOf(headerSize, bitmap.bitCount, bitmap.compression, colorsUsed);
        if (bitCount_ <= 8) {
            palette_.assign(std::size_t{1} << bitCount_, 0);  // indices past the table: black
            const std::uint64_t at = std::uint64_t{headerSize} + table.masks;
            for (std::uint64_t i = 0; i < std::min<std::uint64_t>(table.colors, palette_.size());
                 ++i) {
                const Bytes entry = info.Sub(at + i * table.entrySize, 3, "colour table");
                palette_[i] =
                    std::uint32_t{entry[2]} << 16 | std::uint32_t{entry[1]} << 8 | entry[0];
            }
        }
        std::uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};  // 16 bpp without bit fields: 5-5-5
        if (bitmap.compression == kBiBitfields) {
            for (std::uint32_t i = 0; i < 3; ++i)
                masks[i] = info.U32(40 + 4 * i, "bit-field masks");
        } else if (bitCount_ == 32) {
            masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
        }
        red_ = Channel(masks[0]);
        green_ = Channel(masks[1]);
        blue_ = Channel(masks[2]);
    }

    std::uint32_t Indexed(std::uint32_t index) const { return palette_[index]; }

    void Decode(const std::uint8_t* bits, std::int64_t width, std::uint32_t* out) const {
        switch (bitCount_) {
            case 1:
            case 4:
            case 8: {
                const int perByte = 8 / bitCount_;
                const std::uint32_t mask = (1u << bitCount_) - 1;
                for (std::int64_t x = 0; x < width; ++x) {
                    const int shift = 8 - bitCount_ * (1 + static_cast<int>(x % perByte));
                    out[x] = palette_[(bits[x / perByte] >> shift) & mask];
                }
                return;
            }
            case 24:
                for (std::int64_t x = 0; x < width; ++x, bits += 3)
                    out[x] = std::uint32_t{bits[2]} << 16 | std::uint32_t{bits[1]} << 8 | bits[0];
                return;
            case 16:
                for (std::int64_t x = 0; x < width; ++x, bits += 2)
                    out[x] = Field(static_cast<std::uint32_t>(bits[0] | bits[1] << 8));
                return;
            default:
                for (std::int64_t x = 0; x < width; ++x, bits += 4)
                    out[x] = Field(std::uint32_t{bits[0]} | std::uint32_t{bits[1]} << 8 |
                                   std::uint32_t{bits[2]} << 16 | std::uint32_t{bits[3]} << 24);
                return;
        }
    }

  private:
    std::uint32_t Field(std::uint32_t pixel) const {
        return red_.Of(pixel) << 16 | green_.Of(pixel) << 8 | blue_.Of(pixel);
    }

    int bitCount_;
    std::vector<std::uint32_t> palette_;
    Channel red_{0}, green_{0}, blue_{0};
};

class Scaler {
  public:
    Scaler(const BitmapData& bitmap, const std::vector<PictureSize>& sizes)
        : width_(bitmap.width),
          height_(std::abs(std::int64_t{bitmap.height})),
          bottomUp_(bitmap.height > 0),
          row_(static_cast<std::size_t>(width_)) {
        for (const PictureSize& size : sizes)
            targets_.emplace_back(PictureSize{std::max(size.width, 0), std::max(size.height, 0)},
                                  width_, height_);
    }
    std::int64_t Width() const { return width_; }
    std::int64_t Height() const { return height_; }
    std::uint32_t* Row() { return row_.data(); }

    // Adds the columns [from, to) of the row buffer as the row stored `stored`-th in the
    // file; the rest of the row is black.
    void AddStoredRow(std::int64_t stored, std::int64_t from, std::int64_t to) {
        const std::int64_t y = bottomUp_ ? height_ - 1 - stored : stored;
        for (Target& target : targets_) target.AddRow(y, row_.data(), from, to);
    }

    std::vector<ScaledPicture> Finish() const {
        std::vector<ScaledPicture> pictures;
        for (const Target& target : targets_) pictures.push_back(target.Finish());
        return pictures;
    }

  private:
    std::int64_t width_;
    std::int64_t height_;
    bool bottomUp_;
    std::vector<std::uint32_t> row_;
    std::vector<Target> targets_;
};

void ScalePlain(const BitmapData& bitmap, const RowDecoder& decoder, Scaler& scaler) {
    const std::uint64_t stride =
        DibStride(static_cast<std::uint64_t>(scaler.Width()), bitmap.bitCount);
    for (std::int64_t stored = 0; stored < scaler.Height(); ++stored) {
        decoder.Decode(bitmap.bits.data() + static_cast<std::uint64_t>(stored) * stride,
                       scaler.Width(), scaler.Row());
        scaler.AddStoredRow(stored, 0, scaler.Width());
    }
}

// Run-length bits, bottom-up: pairs of a count and a value (a run), or of 0 and an escape:
// 0 ends the row, 1 the picture, 2 moves by the next two bytes, more is that many literal
// pixels padded to 16 bits. A stream cut short ends the picture where it stops.
void ScaleRunLength(const BitmapData& bitmap, const RowDecoder& decoder, Scaler& scaler) {
    const bool four = bitmap.compression == kBiRle4;
    const Bytes bits = bitmap.bits;
    std::uint32_t* row = scaler.Row();
    const std::int64_t width = scaler.Width();
    std::int64_t x = 0, y = 0;
    // The columns written in this row; a row costs what it holds, not its width.
    std::int64_t from = width, to = 0;
    auto put = [&](std::uint32_t index) {
        if (x < width) {
            row[x] = decoder.Indexed(index);
            from = std::min(from, x);
            to = std::max(to, x + 1);
        }
        ++x;
    };
    auto endRow = [&] {
        if (from < to) {
            scaler.AddStoredRow(y, from, to);
            std::fill(row + from, row + to, 0u);
        }
        from = width, to = 0;
        x = 0;
        ++y;
    };
    std::fill(row, row + width, 0u);
    std::size_t at = 0;
    while (at + 2 <= bits.size() && y < scaler.Height()) {
        const std::uint8_t count = bits[at], value = bits[at + 1];
        at += 2;
        if (count > 0) {
            const std::int64_t n =
                std::min<std::int64_t>(count, std::max<std::int64_t>(width - x, 0));
            for (std::int64_t i = 0; i < n; ++i)
                put(four ? (i % 2 == 0 ? value >> 4 : value & 0xF) : value);
            x += count - n;
        } else if (value == 0) {
            endRow();
        } else if (value == 1) {
            break;
        } else if (value == 2) {
            if (at + 2 > bits.size()) break;
            const std::uint8_t dx = bits[at], dy = bits[at + 1];
            at += 2;
            const std::int64_t column = x + dx;
            for (int i = 0; i < dy && y < scaler.Height(); ++i) endRow();
            x = column;
        } else {
            const std::size_t bytes = four ? (value + 3u) / 4u * 2u : (value + 1u) / 2u * 2u;
            if (at + bytes > bits.size()) break;
            for (std::uint32_t i = 0; i < value; ++i)
                put(four ? (i % 2 == 0 ? bits[at + i / 2] >> 4 : bits[at + i / 2] & 0xF)
                         : bits[at + i]);
            at += bytes;
        }
    }
    if (from < to && y < scaler.Height()) scaler.AddStoredRow(y, from, to);
}

}  // namespace

std::vector<ScaledPicture> ScaleBitmap(const BitmapData& bitmap,
                                       const std::vector<PictureSize>& sizes) {
    const RowDecoder decoder(bitmap);
    Scaler scaler(bitmap, sizes);
    if (bitmap.compression == kBiRle8 || bitmap.compression == kBiRle4)
        ScaleRunLength(bitmap, decoder, scaler);
    else
        ScalePlain(bitmap, decoder, scaler);
    return scaler.Finish();
}

}  // namespace tavolin
