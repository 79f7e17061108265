#include "library/clsIconLibraryFixture.h"

#include <shellapi.h>

namespace tavolin::test {

std::wstring WindowsPath(const std::wstring& name) {
    wchar_t folder[MAX_PATH] = {};
    GetWindowsDirectoryW(folder, MAX_PATH);
    return std::wstring(folder) + L"\\" + name;
}

int SystemCount(const std::wstring& path) {
    return static_cast<int>(ExtractIconExW(path.c_str(), -1, nullptr, nullptr, 0));
}

UniqueIcon SystemIcon(const std::wstring& path, int index, int size) {
    HICON icon = nullptr;
    UINT id = 0;
    if (PrivateExtractIconsW(path.c_str(), index, size, size, &icon, &id, 1, 0) != 1) return {};
    return UniqueIcon(icon);
}

IconPixels PicturePixels(const Microsoft::WRL::ComPtr<IPictureDisp>& picture) {
    return ReadIconPixels(IconHandleOf(picture.Get()));
}

std::uint32_t PixelAt(const IconPixels& pixels, int x, int y) {
    return pixels.color.at(static_cast<std::size_t>(y) * pixels.width + x);
}

}  // namespace tavolin::test
