// Every icon of one file, each in the system's large and small icon size, as picture objects
// ready to draw, save and copy.
//
// windows.h defines LoadLibrary as a macro (LoadLibraryW). This header undefines it after
// including windows.h, so the method keeps its name in every file that includes this header;
// windows.h included later does not bring the macro back (its headers are guarded). Code that
// wants the system function calls LoadLibraryW by its own name.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <olectl.h>
#include <wrl/client.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/Win32Handles.h"
#include "library/IconSizes.h"
#include "library/MappedFile.h"

#undef LoadLibrary

namespace tavolin {

// The system's large and small icon sizes, read now (they follow its settings and its dpi).
IconSizes SystemIconSizes();

class clsIconLibrary {
  public:
    clsIconLibrary() = default;
    clsIconLibrary(const clsIconLibrary&) = delete;
    clsIconLibrary& operator=(const clsIconLibrary&) = delete;

    // Replaces the icons with those of the file `PathName`: every icon of an icon, cursor or
    // animated cursor file (its one icon), a bitmap file (as one opaque icon) or a program or
    // library (each icon group, in the system's order). A file with no icons empties the
    // library. Raises the file error of opening the file (2, 3, 5, 123...; a folder is 5) or
    // ErrApiCallFailed when the file is broken, no icon could be made, or the system has no
    // room for all of its icons (decided before they are made where the system's quota says
    // so); raises 6 (overflow) when the file holds more than nMaxCount icons, which a caller
    // that can only show so many passes. Every error leaves the library as it was and
    // releases whatever the load had made.
    void LoadLibrary(const std::wstring& PathName, std::int32_t nMaxCount = INT32_MAX);
    // The same, with the pictures made at `sizes` instead of the system's sizes.
    void LoadLibrary(const std::wstring& PathName, std::int32_t nMaxCount, const IconSizes& sizes);

    // Makes every picture again at `sizes` from the file of the last load that filled the
    // library (a screen of another density wants other sizes). False, with the pictures as
    // they were, when the library is empty or the file can no longer be read, holds no icons
    // or more than nMaxCount now; the file's icons as they are now otherwise.
    bool RemakeAt(const IconSizes& sizes, std::int32_t nMaxCount = INT32_MAX) noexcept;

    // The sizes the pictures of the last load were made at.
    const IconSizes& Sizes() const { return sizes_; }

    // A new reference to icon nIndex in the small or large size; null when the system could
    // not make that one icon. Raises 9 for an index outside 0 to Count() - 1.
    Microsoft::WRL::ComPtr<IPictureDisp> SmallSizeIcon(std::int32_t nIndex) const;
    Microsoft::WRL::ComPtr<IPictureDisp> LargeSizeIcon(std::int32_t nIndex) const;

    std::int32_t Count() const { return static_cast<std::int32_t>(large_.size()); }

    // Icon nIndex as the loaded file holds it, every image byte for byte, as the bytes of one
    // .ico file (IconAllSizes.h); nothing for an icon without a group of sizes (a cursor, an
    // animated cursor, a bitmap). Reads the file again: raises its file error when it cannot
    // be opened (2 when it is gone), ErrApiCallFailed with kFileChangedText when it is not the
    // file the icons were loaded from any more, ErrApiCallFailed with kNoIconText when no
    // image of the icon can be read, and 9 for an index outside 0 to Count() - 1.
    std::optional<std::vector<std::uint8_t>> StoredIconFile(std::int32_t nIndex) const;

  private:
    // One icon in one size: the handle the load made, until a caller first asks for its
    // picture, which then owns it. Wrapping a handle reads its bitmaps back (under Wine
    // nearly the cost of making the icon), so a load pays it only for the icons that are
    // shown, saved or copied; and a handle keeps no copy of the image's bytes, which a
    // picture made by the system's picture loader holds for its whole life.
    struct Icon {
        UniqueIcon handle;
        Microsoft::WRL::ComPtr<IPictureDisp> picture;
    };
    using Icons = std::vector<Icon>;

    // Null when the system could not make the icon or cannot wrap it now; a refused wrap
    // leaves the handle, to be wrapped at the next request.
    static Microsoft::WRL::ComPtr<IPictureDisp> PictureOf(Icon& icon);

    void Clear() noexcept;
    void Replace(Icons& large, Icons& small) noexcept;
    // False, with nothing changed, when the file holds no icons and `keepWhenEmpty`.
    bool Load(const std::wstring& PathName, std::int32_t nMaxCount, const IconSizes& sizes,
              bool keepWhenEmpty);

    // Mutable: a picture is made the first time a const getter asks for it.
    mutable Icons large_;
    mutable Icons small_;
    std::wstring path_;    // the file the pictures come from; empty while there are none
    FileVersion version_;  // of that file, as the load read it
    IconSizes sizes_;
};

}  // namespace tavolin
