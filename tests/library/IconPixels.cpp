#include "library/IconPixels.h"

#include "common/Unique.h"

#include <algorithm>

namespace tavolin::test {

namespace {

using UniqueBitmap = Unique<HBITMAP, &DeleteObject>;

std::vector<std::uint32_t> ReadBitmap32(HBITMAP bitmap, int width, int height) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    const HDC screen = GetDC(nullptr);
    const int lines = GetDIBits(screen, bitmap, 0, height, pixels.data(), &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    if (lines != height) pixels.clear();
    return pixels;
}

}  // namespace

IconPixels ReadIconPixels(HICON icon) {
    IconPixels result;
    ICONINFO info{};
    if (!icon || !GetIconInfo(icon, &info)) return result;
    const UniqueBitmap color(info.hbmColor);
    const UniqueBitmap mask(info.hbmMask);
    BITMAP maskBitmap{};
    if (!mask || !GetObjectW(mask.get(), sizeof(maskBitmap), &maskBitmap)) return result;
    result.hasColor = static_cast<bool>(color);
    result.width = maskBitmap.bmWidth;
    result.height = result.hasColor ? maskBitmap.bmHeight : maskBitmap.bmHeight / 2;
    if (color) result.color = ReadBitmap32(color.get(), result.width, result.height);
    result.mask = ReadBitmap32(mask.get(), maskBitmap.bmWidth, maskBitmap.bmHeight);
    for (std::uint32_t& m : result.mask) m &= 0x00FFFFFF;
    return result;
}

std::vector<std::uint32_t> DrawnOver(std::uint32_t background, int width, int height,
                                     const Painter& paint) {
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    const UniqueBitmap target(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    const Unique<HDC, &DeleteDC> dc(CreateCompatibleDC(nullptr));
    if (!target || !dc || !bits) return {};
    const HGDIOBJ old = SelectObject(dc.get(), target.get());
    auto* pixels = static_cast<std::uint32_t*>(bits);
    const std::size_t count = static_cast<std::size_t>(width) * height;
    std::fill(pixels, pixels + count, background);
    paint(dc.get(), width, height);
    GdiFlush();
    SelectObject(dc.get(), old);
    std::vector<std::uint32_t> drawn(pixels, pixels + count);
    for (std::uint32_t& p : drawn) p &= 0x00FFFFFF;
    return drawn;
}

Shot ShotOf(const IconPixels& pixels, const Painter& paint) {
    Shot shot;
    if (pixels.width <= 0) return shot;
    shot.present = true;
    shot.pixels = pixels;
    shot.overWhite = DrawnOver(0x00FFFFFF, pixels.width, pixels.height, paint);
    shot.overBlack = DrawnOver(0, pixels.width, pixels.height, paint);
    return shot;
}

// The system's icon, drawn by the system.
Shot ShotOfIcon(HICON icon) {
    return ShotOf(ReadIconPixels(icon), [icon](HDC dc, int w, int h) {
        DrawIconEx(dc, 0, 0, icon, w, h, 0, nullptr, DI_NORMAL);
    });
}

namespace {

void PutWords(std::vector<std::uint32_t>& out, const std::vector<std::uint32_t>& words) {
    out.push_back(static_cast<std::uint32_t>(words.size()));
    out.insert(out.end(), words.begin(), words.end());
}

bool TakeWords(const std::vector<std::uint32_t>& in, std::size_t& at,
               std::vector<std::uint32_t>& words) {
    if (at >= in.size() || in[at] > in.size() - at - 1) return false;
    words.assign(in.begin() + static_cast<std::ptrdiff_t>(at + 1),
                 in.begin() + static_cast<std::ptrdiff_t>(at + 1 + in[at]));
    at += 1 + words.size();
    return true;
}

}  // namespace

bool WriteShot(const std::wstring& path, const Shot& shot) {
    std::vector<std::uint32_t> words = {
        shot.present ? 1u : 0u, static_cast<std::uint32_t>(shot.pixels.width),
        static_cast<std::uint32_t>(shot.pixels.height), shot.pixels.hasColor ? 1u : 0u};
    for (const auto* plane :
         {&shot.pixels.color, &shot.pixels.mask, &shot.overWhite, &shot.overBlack})
        PutWords(words, *plane);
    const Unique<HANDLE, &CloseHandle> file(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const DWORD bytes = static_cast<DWORD>(words.size() * sizeof(std::uint32_t));
    return WriteFile(file.get(), words.data(), bytes, &written, nullptr) && written == bytes;
}

Shot ReadShot(const std::wstring& path) {
    const Unique<HANDLE, &CloseHandle> file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ,
                                                        nullptr, OPEN_EXISTING, 0, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) return {};
    const DWORD size = GetFileSize(file.get(), nullptr);
    std::vector<std::uint32_t> words(size / sizeof(std::uint32_t));
    DWORD read = 0;
    if (words.size() < 4 || !ReadFile(file.get(), words.data(), size, &read, nullptr) ||
        read != size)
        return {};
    Shot shot;
    shot.present = words[0] != 0;
    shot.pixels.width = static_cast<int>(words[1]);
    shot.pixels.height = static_cast<int>(words[2]);
    shot.pixels.hasColor = words[3] != 0;
    std::size_t at = 4;
    for (auto* plane : {&shot.pixels.color, &shot.pixels.mask, &shot.overWhite, &shot.overBlack})
        if (!TakeWords(words, at, *plane)) return {};
    return shot;
}

}  // namespace tavolin::test
