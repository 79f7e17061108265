// What the tests of clsIconLibrary share: the prefix's real files, the system's own reading of
// them, and a fixture that writes the generated files into a folder of its own.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/Win32Handles.h"
#include "library/IconPixels.h"
#include "library/mdlAPIOLEPicture.h"
#include "support/TestHelpers.h"
#include "support/TestPaths.h"

namespace tavolin::test {

// Where the nsis package keeps its icons, bitmaps and stubs, on the Linux side.
inline constexpr char kNsis[] = "/usr/share/nsis";

std::wstring WindowsPath(const std::wstring& name);
// The files matching `pattern` (a Linux path with a wildcard in its last part), sorted.
inline std::vector<std::wstring> HostFiles(const std::string& pattern) {
    return FilesMatching(HostPath(pattern));
}

int SystemCount(const std::wstring& path);
// The system's icon at one size; one size per call, since asking for two at once gives a
// shrunk copy of the large image as the small one.
UniqueIcon SystemIcon(const std::wstring& path, int index, int size);

IconPixels PicturePixels(const Microsoft::WRL::ComPtr<IPictureDisp>& picture);
std::uint32_t PixelAt(const IconPixels& pixels, int x, int y);

class clsIconLibraryFixtures : public ::testing::Test {
  protected:
    std::wstring Write(const std::wstring& name, const ByteVec& bytes) {
        const std::wstring path = folder_.File(name);
        test::WriteFileBytes(path, bytes);
        return path;
    }
    TempFolder folder_;
};

}  // namespace tavolin::test
