// The two ways a load makes a picture give the same picture: straight from an image that
// already has the target size (the system's picture loader on a one-image icon file), and
// the icon made first and wrapped afterwards. Compared over every icon of the real files
// at hand and over fixtures of every kind of image.
#include "library/IconPictureFromImage.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "library/IconFileBuilders.h"
#include "library/IconFixtureFiles.h"
#include "library/IconHandles.h"
#include "library/IconPixels.h"
#include "library/MappedFile.h"
#include "library/PngBuilders.h"
#include "library/mdlAPIOLEPicture.h"
#include "support/TestPaths.h"

namespace tavolin {
namespace {

using fixtures::ByteVec;
using Microsoft::WRL::ComPtr;

std::string Narrow(const std::wstring& text) {
    std::string out;
    for (const wchar_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

// Files of `folder` (a Windows path) whose names match `pattern`.
std::vector<std::wstring> FilesIn(const std::wstring& folder, const wchar_t* pattern) {
    std::vector<std::wstring> files;
    WIN32_FIND_DATAW found{};
    const HANDLE find = FindFirstFileW((folder + L"\\" + pattern).c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return files;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            files.push_back(folder + L"\\" + found.cFileName);
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return files;
}

// Everything a caller can read of a picture.
struct PictureFacts {
    SHORT type = PICTYPE_UNINITIALIZED;
    OLE_XSIZE_HIMETRIC width = 0;
    OLE_YSIZE_HIMETRIC height = 0;
    test::IconPixels pixels;
    bool operator==(const PictureFacts&) const = default;
};

PictureFacts FactsOf(const ComPtr<IPictureDisp>& picture) {
    PictureFacts facts;
    ComPtr<IPicture> pic;
    if (!picture || FAILED(picture.As(&pic))) return facts;
    pic->get_Type(&facts.type);
    pic->get_Width(&facts.width);
    pic->get_Height(&facts.height);
    facts.pixels = test::ReadIconPixels(IconHandleOf(picture.Get()));
    return facts;
}

// Today's way, the reference: the icon first, then the picture that wraps it.
ComPtr<IPictureDisp> WrappedPicture(const IconImageData& image, int cx, int cy) {
    IconMaker maker;
    UniqueIcon icon = maker.Make(image, cx, cy);
    if (!icon) return nullptr;
    ComPtr<IPictureDisp> picture = CreateIconPicture(icon.get());
    if (picture) icon.release();
    return picture;
}

struct Tally {
    int direct = 0;   // pictures made straight from the image, each compared
    int wrapped = 0;  // images that need scaling: left to the other way
    int differing = 0;
};

// Every group of the file, at both system sizes, the image the system chooses for each.
void CompareFile(const std::wstring& path, Tally& tally) {
    SCOPED_TRACE(Narrow(path));
    ParsedIconFile parsed;
    try {
        const MappedFile file(path);
        parsed = ParseIconFile(file.Bytes());
        const int sizes[2][2] = {{GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON)},
                                 {GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON)}};
        std::vector<std::uint8_t> scratch;
        for (std::size_t g = 0; g < parsed.icons.size(); ++g) {
            const IconGroupData& group = parsed.icons[g];
            const std::vector<std::uint8_t> directory = BuildResourceDirectory(group);
            for (const auto& size : sizes) {
                const int index = ChooseIconImage(directory, group.images.size(), size[0], size[1]);
                if (index < 0) continue;
                const IconImageData& image = group.images[static_cast<std::size_t>(index)];
                const ComPtr<IPictureDisp> direct =
                    PictureFromImage(image, size[0], size[1], scratch);
                if (!direct) {
                    ++tally.wrapped;
                    continue;
                }
                ++tally.direct;
                const PictureFacts got = FactsOf(direct);
                const PictureFacts want = FactsOf(WrappedPicture(image, size[0], size[1]));
                if (got == want && want.pixels.width == size[0]) continue;
                if (tally.differing++ < 3) {
                    ADD_FAILURE() << "icon " << g << " at " << size[0] << ": type " << got.type
                                  << "/" << want.type << ", HIMETRIC " << got.width << "x"
                                  << got.height << "/" << want.width << "x" << want.height
                                  << ", pixels " << (got.pixels == want.pixels ? "same" : "differ");
                }
            }
        }
    } catch (...) {
        // Files the library refuses are not part of this comparison; their own tests cover
        // them.
    }
}

// The comparison over a list of files; the tally must show direct pictures made.
Tally CompareFiles(const std::vector<std::wstring>& files) {
    Tally tally;
    for (const std::wstring& file : files) CompareFile(file, tally);
    EXPECT_EQ(tally.differing, 0);
    return tally;
}

TEST(PictureFromImage, GivesTheSamePicturesAsWrappingTheIconOverWinesModules) {
    std::vector<std::wstring> files;
    wchar_t windows[MAX_PATH] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
    const std::wstring system = std::wstring(windows) + L"\\system32";
    for (const wchar_t* pattern : {L"*.dll", L"*.exe", L"*.cpl", L"*.ocx"})
        for (std::wstring& file : FilesIn(system, pattern)) files.push_back(std::move(file));
    for (std::wstring& file : FilesIn(windows, L"*.exe")) files.push_back(std::move(file));
    ASSERT_GT(files.size(), 300u);
    const Tally tally = CompareFiles(files);
    std::printf("Wine's modules: %zu files, %d pictures compared, %d images needing scaling\n",
                files.size(), tally.direct, tally.wrapped);
    // shell32.dll alone holds 184 icons, each with images of both sizes.
    EXPECT_GE(tally.direct, 2 * 184);
}

TEST(PictureFromImage, GivesTheSamePicturesAsWrappingTheIconOverTheNsisFiles) {
    std::vector<std::wstring> files;
    for (const char* folder : {"/usr/share/nsis/Contrib/Graphics/Icons", "/usr/share/nsis/Stubs"})
        for (std::wstring& file : FilesIn(test::HostPath(folder), L"*"))
            files.push_back(std::move(file));
    ASSERT_GE(files.size(), 40u) << "the nsis package is missing";
    const Tally tally = CompareFiles(files);
    std::printf("nsis: %zu files, %d pictures compared, %d images needing scaling\n", files.size(),
                tally.direct, tally.wrapped);
    EXPECT_GT(tally.direct, 40);
    EXPECT_GT(tally.wrapped, 0);
}

// A PNG that the system decodes: RGBA rows in stored (uncompressed) deflate blocks.
ByteVec DecodablePng(int side) {
    auto crc32 = [](const ByteVec& bytes, std::size_t from) {
        std::uint32_t crc = 0xFFFFFFFFu;
        for (std::size_t i = from; i < bytes.size(); ++i) {
            crc ^= bytes[i];
            for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        return ~crc;
    };
    auto put32be = [](ByteVec& out, std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(static_cast<std::uint8_t>(v >> shift));
    };
    auto chunk = [&](ByteVec& out, const char* tag, const ByteVec& data) {
        put32be(out, static_cast<std::uint32_t>(data.size()));
        const std::size_t start = out.size();
        out.insert(out.end(), tag, tag + 4);
        out.insert(out.end(), data.begin(), data.end());
        put32be(out, crc32(out, start));
    };
    ByteVec raw;  // filter byte 0, then RGBA; alpha runs through every value
    for (int y = 0; y < side; ++y) {
        raw.push_back(0);
        for (int x = 0; x < side; ++x)
            raw.insert(raw.end(),
                       {static_cast<std::uint8_t>(x * 8), static_cast<std::uint8_t>(y * 8), 0x80,
                        static_cast<std::uint8_t>((x + y * side) * 255 / (side * side))});
    }
    ByteVec z = {0x78, 0x01};
    std::uint32_t a = 1, b = 0;
    for (const std::uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    for (std::size_t at = 0; at < raw.size(); at += 65535) {
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
        z.push_back(at + n == raw.size() ? 1 : 0);
        z.insert(z.end(), {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                           static_cast<std::uint8_t>(~n), static_cast<std::uint8_t>(~n >> 8)});
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                 raw.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
    put32be(z, (b << 16) | a);
    ByteVec png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    ByteVec header;
    put32be(header, static_cast<std::uint32_t>(side));
    put32be(header, static_cast<std::uint32_t>(side));
    header.insert(header.end(), {8, 6, 0, 0, 0});
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", z);
    chunk(png, "IEND", {});
    return png;
}

// A DIB entry whose mask is a pattern, so that the comparison sees the mask too.
fixtures::IconEntry PatternedDib(int side, std::uint16_t bitCount) {
    fixtures::IconEntry entry = fixtures::DibEntry(side, side, bitCount);
    const std::size_t maskBytes = static_cast<std::size_t>((side + 31) / 32 * 4 * side);
    for (std::size_t i = 0; i < maskBytes; ++i)
        entry.image[entry.image.size() - maskBytes + i] = static_cast<std::uint8_t>(i * 37 + 5);
    return entry;
}

TEST(PictureFromImage, GivesTheSamePicturesAsWrappingTheIconForFixturesOfEveryKind) {
    const int large = GetSystemMetrics(SM_CXICON);
    const int small = GetSystemMetrics(SM_CXSMICON);
    auto png = [](int side) {
        fixtures::IconEntry entry = fixtures::PngEntry(side, side);
        entry.image = DecodablePng(side);
        return entry;
    };
    std::vector<fixtures::IconEntry> everyDepth;
    for (const std::uint16_t bits : {1, 4, 8, 24, 32})
        for (const int side : {small, large}) everyDepth.push_back(PatternedDib(side, bits));
    struct Case {
        const wchar_t* name;
        ByteVec bytes;
        int direct;  // pictures expected straight from the image
    };
    const std::vector<Case> cases = {
        {L"1 bpp.ico", fixtures::IcoFile({PatternedDib(small, 1), PatternedDib(large, 1)}), 2},
        {L"4 bpp.ico", fixtures::IcoFile({PatternedDib(small, 4), PatternedDib(large, 4)}), 2},
        {L"8 bpp.ico", fixtures::IcoFile({PatternedDib(small, 8), PatternedDib(large, 8)}), 2},
        {L"24 bpp.ico", fixtures::IcoFile({PatternedDib(small, 24), PatternedDib(large, 24)}), 2},
        {L"32 bpp.ico", fixtures::IcoFile({PatternedDib(small, 32), PatternedDib(large, 32)}), 2},
        {L"png.ico", fixtures::IcoFile({png(small), png(large)}), 2},
        {L"png large, dib small.ico", fixtures::IcoFile({PatternedDib(small, 8), png(large)}), 2},
        {L"depths.ico", fixtures::IcoFile(everyDepth), 2},
        // Only 48: both sizes are scaled, the other way.
        {L"48 only.ico", fixtures::IcoFile({PatternedDib(48, 32)}), 0},
        {L"large only.ico", fixtures::IcoFile({PatternedDib(large, 32)}), 1},
        {L"no mask.ico",
         test::IconFileBytes({{small, 32, 0x80FF0000, false}, {large, 4, 0xFF00FF00, false}}), 2},
        {L"cursor.cur", test::IconFileBytes({{large, 32, 0xFFFFFF00}}, true), 1},
        {L"cursor.ani", test::AnimatedCursorBytes({0xFF00FF00, 0xFFFF00FF}), 1},
    };
    test::TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.name));
        const std::wstring path = folder.File(c.name);
        test::WriteFileBytes(path, c.bytes);
        Tally tally;
        CompareFile(path, tally);
        EXPECT_EQ(tally.differing, 0);
        EXPECT_EQ(tally.direct, c.direct);
    }
}

TEST(PictureFromImage, ThePictureOwnsItsIcon) {
    const int large = GetSystemMetrics(SM_CXICON);
    const ByteVec image = PatternedDib(large, 32).image;
    IconImageData data;
    data.width = data.height = large;
    data.bitCount = 32;
    data.bytes = image;
    std::vector<std::uint8_t> scratch;
    ComPtr<IPictureDisp> picture = PictureFromImage(data, large, large, scratch);
    ASSERT_TRUE(picture);
    const HICON icon = IconHandleOf(picture.Get());
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    picture.Reset();
    EXPECT_FALSE(GetIconInfo(icon, &info)) << "the icon outlived its picture";
}

// What a picture writes back when saved: the picture loader keeps the bytes it was given.
ByteVec SavedBytes(const ComPtr<IPictureDisp>& picture) {
    ComPtr<IPicture> pic;
    ComPtr<IStream> stream;
    LONG size = 0;
    if (FAILED(picture.As(&pic)) || FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)) ||
        FAILED(pic->SaveAsFile(stream.Get(), TRUE, &size)) || size <= 0)
        return {};
    ByteVec bytes(static_cast<std::size_t>(size));
    ULONG read = 0;
    stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);
    stream->Read(bytes.data(), static_cast<ULONG>(size), &read);
    bytes.resize(read);
    return bytes;
}

bool Holds(const ByteVec& bytes, std::string_view text) {
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

IconImageData PngData(const ByteVec& png, int side) {
    IconImageData data;
    data.isPng = true;
    data.width = data.height = side;
    data.bitCount = 32;
    data.bytes = png;
    return data;
}

// The system's decoder gets only the chunks a PNG's pixels need, so a picture never keeps a
// PNG's text or private chunks (it keeps a copy of all it is given), and a PNG whose image
// data runs past what its header needs makes no icon at all, as a broken image.
TEST(PictureFromImage, APngReachesThePictureWithoutItsOtherChunks) {
    using namespace fixtures;
    const int side = GetSystemMetrics(SM_CXSMICON);
    const auto rows = [side](int count) {
        ByteVec raw;
        for (int y = 0; y < count; ++y) {
            raw.push_back(0);
            for (int x = 0; x < side; ++x)
                raw.insert(raw.end(),
                           {static_cast<std::uint8_t>(x * 9), static_cast<std::uint8_t>(y * 9),
                            0x80, static_cast<std::uint8_t>(x * 16 + y)});
        }
        return raw;
    };
    const ByteVec header = PngChunk("IHDR", PngHeaderData(side, side, 8, 6));
    const ByteVec idat = PngChunk("IDAT", StoredZlibStream(rows(side)));
    const ByteVec end = PngChunk("IEND", {});
    const ByteVec clean = PngOf({header, idat, end});
    const ByteVec junk = PngOf({header, PngChunk("tEXt", ByteVec(100000, 'j')),
                                PngChunk("prIv", ByteVec(5000, 'p')), idat, end});
    std::vector<std::uint8_t> scratch;
    const ComPtr<IPictureDisp> fromJunk =
        PictureFromImage(PngData(junk, side), side, side, scratch);
    const ComPtr<IPictureDisp> fromClean =
        PictureFromImage(PngData(clean, side), side, side, scratch);
    ASSERT_TRUE(fromJunk);
    ASSERT_TRUE(fromClean);
    EXPECT_EQ(FactsOf(fromJunk), FactsOf(fromClean));
    const ByteVec saved = SavedBytes(fromJunk);
    EXPECT_FALSE(saved.empty());
    EXPECT_LT(saved.size(), clean.size() + 100) << "the picture keeps more than the pixels need";
    EXPECT_FALSE(Holds(saved, "tEXt") || Holds(saved, "prIv"));

    const ByteVec overLong =
        PngOf({header, PngChunk("IDAT", StoredZlibStream(rows(side + 1))), end});
    EXPECT_FALSE(PictureFromImage(PngData(overLong, side), side, side, scratch));
    IconMaker maker;
    SetLastError(ERROR_OUTOFMEMORY);
    EXPECT_FALSE(maker.Make(PngData(overLong, side), 32, 32));
    EXPECT_EQ(GetLastError(), 0u) << "a refused PNG is a broken image, not a failure of the system";
}

}  // namespace
}  // namespace tavolin
