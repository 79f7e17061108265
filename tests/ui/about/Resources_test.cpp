// The program's own resources, as linked into this test exe like into Tavolin.exe.
#include <windows.h>
#include <shlwapi.h>
#include <winver.h>

#include <gtest/gtest.h>

#include <cstring>
#include <cwctype>
#include <string>
#include <vector>

#include "resource.h"

namespace tavolin {
namespace {

#pragma pack(push, 2)
struct GroupIconEntry {  // GRPICONDIRENTRY
    BYTE width, height, colorCount, reserved;
    WORD planes, bitCount;
    DWORD bytesInRes;
    WORD id;
};
#pragma pack(pop)

// Every size Windows asks for at the usual DPIs has an image of its own, so nothing is
// scaled: the window's icons at 100 to 200 %, Explorer's views up to its largest. The 32 and
// 16 pixel images stay the classic 16-colour ones; the large ones are PNG entries.
TEST(Resources, IconOneHoldsAnImageForEverySize) {
    HMODULE self = GetModuleHandleW(nullptr);
    HRSRC group = FindResourceW(self, MAKEINTRESOURCEW(IDI_TAVOLIN), RT_GROUP_ICON);
    ASSERT_TRUE(group);
    const auto* bytes = static_cast<const BYTE*>(LockResource(LoadResource(self, group)));
    ASSERT_TRUE(bytes);
    const WORD count = *reinterpret_cast<const WORD*>(bytes + 4);
    ASSERT_GE(SizeofResource(self, group), 6u + count * sizeof(GroupIconEntry));
    const auto* entries = reinterpret_cast<const GroupIconEntry*>(bytes + 6);
    for (int size : {16, 20, 24, 32, 40, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        const GroupIconEntry* found = nullptr;
        for (int i = 0; i < count; ++i)
            if ((entries[i].width ? entries[i].width : 256) == size &&
                (entries[i].height ? entries[i].height : 256) == size)
                found = &entries[i];
        ASSERT_TRUE(found);
        // The system picks this very image when asked for the size.
        EXPECT_EQ(LookupIconIdFromDirectoryEx(const_cast<BYTE*>(bytes), TRUE, size, size, 0),
                  found->id);
        const bool classic = size == 32 || size == 16;
        EXPECT_EQ(found->bitCount, classic ? 4 : 32);
        EXPECT_EQ(found->colorCount, classic ? 16 : 0);
        HRSRC image = FindResourceW(self, MAKEINTRESOURCEW(found->id), RT_ICON);
        ASSERT_TRUE(image);
        const auto* data = static_cast<const BYTE*>(LockResource(LoadResource(self, image)));
        ASSERT_TRUE(data);
        const bool png = SizeofResource(self, image) > 8 && memcmp(data, "\x89PNG", 4) == 0;
        EXPECT_EQ(png, size >= 64);
    }
}

// The mask or the alpha channel makes the corners transparent and the middle opaque, at every
// size, the PNG ones included.
TEST(Resources, IconCornersAreTransparent) {
    for (int size : {16, 20, 24, 32, 40, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        HICON icon = static_cast<HICON>(LoadImageW(
            GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_TAVOLIN), IMAGE_ICON, size, size, 0));
        ASSERT_TRUE(icon);
        HDC screen = GetDC(nullptr);
        HDC dc = CreateCompatibleDC(screen);
        HBITMAP bitmap = CreateCompatibleBitmap(screen, size, size);
        HGDIOBJ old = SelectObject(dc, bitmap);
        const COLORREF back = RGB(255, 0, 255);  // not in the 16-colour palette
        HBRUSH brush = CreateSolidBrush(back);
        RECT all{0, 0, size, size};
        FillRect(dc, &all, brush);
        DrawIconEx(dc, 0, 0, icon, size, size, 0, nullptr, DI_NORMAL);
        for (POINT corner :
             {POINT{0, 0}, POINT{size - 1, 0}, POINT{0, size - 1}, POINT{size - 1, size - 1}})
            EXPECT_EQ(GetPixel(dc, corner.x, corner.y), back) << corner.x << "," << corner.y;
        EXPECT_NE(GetPixel(dc, size / 2, size / 2), back);
        SelectObject(dc, old);
        DeleteObject(brush);
        DeleteObject(bitmap);
        DeleteDC(dc);
        ReleaseDC(nullptr, screen);
        DestroyIcon(icon);
    }
}

// Read the way Explorer reads it: through the file, not the module's loaded resources.
TEST(Resources, VersionRecordHoldsTheProgramsVersionAndTexts) {
    wchar_t self[MAX_PATH] = {};
    ASSERT_TRUE(GetModuleFileNameW(nullptr, self, MAX_PATH));
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(self, &ignored);
    ASSERT_GT(size, 0u);
    std::vector<BYTE> data(size);
    ASSERT_TRUE(GetFileVersionInfoW(self, 0, size, data.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(7, 1));
    EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(18, 0));
    EXPECT_EQ(fixed->dwProductVersionMS, MAKELONG(7, 1));
    EXPECT_EQ(fixed->dwProductVersionLS, MAKELONG(18, 0));

    WORD* translation = nullptr;
    ASSERT_TRUE(VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation",
                               reinterpret_cast<void**>(&translation), &length));
    ASSERT_EQ(length, 4u);
    EXPECT_EQ(translation[0], 0x411);
    EXPECT_EQ(translation[1], 1200);

    const std::pair<const wchar_t*, const wchar_t*> texts[] = {
        {L"FileVersion", L"1.07.0018"},
        {L"ProductVersion", L"1.07.0018"},
        {L"ProductName", L"Tavolin"},
        {L"LegalCopyright", L"Copyright (C) 2026 The Tavolin Authors"},
        {L"OriginalFilename", L"Tavolin.exe"},
    };
    for (const auto& [name, want] : texts) {
        const std::wstring block = std::wstring(L"\\StringFileInfo\\041104b0\\") + name;
        wchar_t* text = nullptr;
        ASSERT_TRUE(
            VerQueryValueW(data.data(), block.c_str(), reinterpret_cast<void**>(&text), &length))
            << name;
        EXPECT_STREQ(text, want) << name;
    }
}

// The manifest's assembly version is the program's version, the one the version record holds.
TEST(Resources, ManifestNamesTheProgramsVersion) {
    HMODULE self = GetModuleHandleW(nullptr);
    HRSRC found = FindResourceW(self, MAKEINTRESOURCEW(1), RT_MANIFEST);
    ASSERT_TRUE(found);
    const auto* bytes = static_cast<const char*>(LockResource(LoadResource(self, found)));
    ASSERT_TRUE(bytes);
    const std::string manifest(bytes, SizeofResource(self, found));
    const auto identity = manifest.find("<assemblyIdentity");
    ASSERT_NE(identity, std::string::npos);
    const auto version = manifest.find("version=\"", identity);
    ASSERT_NE(version, std::string::npos);
    const auto start = version + std::strlen("version=\"");
    EXPECT_EQ(manifest.substr(start, manifest.find('"', start) - start), "1.7.0.18");
}

// The manifest is what selects version 6 of the common controls: the process's activation
// context redirects comctl32.dll to the side-by-side assembly. (Wine's DllGetVersion says 5
// even for that copy, so the version number cannot tell.)
TEST(Resources, ManifestSelectsCommonControls6) {
    ACTCTX_SECTION_KEYED_DATA redirect{};
    redirect.cbSize = sizeof(redirect);
    EXPECT_TRUE(FindActCtxSectionStringW(0, nullptr, ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION,
                                         L"comctl32.dll", &redirect));
    HMODULE controls = GetModuleHandleW(L"comctl32.dll");
    ASSERT_TRUE(controls);
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(controls, path, MAX_PATH);
    std::wstring loaded(path);
    for (wchar_t& c : loaded) c = static_cast<wchar_t>(towlower(c));
    EXPECT_NE(loaded.find(L"microsoft.windows.common-controls_6595b64144ccf1df_6."),
              std::wstring::npos)
        << "loaded from " << path;
}

// The system reads the program's dpi awareness from the manifest: per monitor, so it never
// stretches the windows as bitmaps. (Wine 8 answers per monitor for the manifest's list, but
// its context does not compare equal to version 2's, so the version is not asked here.)
TEST(Resources, ManifestDeclaresPerMonitorDpiAwareness) {
    using GetContextFn = DPI_AWARENESS_CONTEXT(WINAPI*)();
    using AwarenessFn = int(WINAPI*)(DPI_AWARENESS_CONTEXT);
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    const auto getContext = reinterpret_cast<GetContextFn>(
        reinterpret_cast<void*>(GetProcAddress(user32, "GetThreadDpiAwarenessContext")));
    const auto awareness = reinterpret_cast<AwarenessFn>(
        reinterpret_cast<void*>(GetProcAddress(user32, "GetAwarenessFromDpiAwarenessContext")));
    ASSERT_TRUE(getContext && awareness) << "the system's dpi functions";
    EXPECT_EQ(awareness(getContext()), 2) << "DPI_AWARENESS_PER_MONITOR_AWARE";
}

}  // namespace
}  // namespace tavolin
