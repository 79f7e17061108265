#include "library/clsIconLibrary.h"

#include "common/MessageTexts.h"
#include "common/RaisedError.h"
#include "common/mdlAPIBase.h"
#include "library/IconFileParser.h"
#include "library/HandleBudget_win.h"
#include "library/IconHandles.h"
#include "library/MappedFile.h"
#include "library/mdlAPIOLEPicture.h"

namespace tavolin {

namespace {

using Microsoft::WRL::ComPtr;

// Every icon of the file in both sizes, made in one pass before the library is touched.
struct IconHandleSet {
    std::vector<UniqueIcon> large;
    std::vector<UniqueIcon> small;
    bool any = false;
    DWORD lastError = 0;  // what the last refused handle left
};

// One handle; a null one records the error the system left with it. A handle refused for
// want of room fails the whole load (the handles made so far go with the set): the system
// said so, or it cannot make even a one-pixel icon any more.
void Keep(UniqueIcon icon, UniqueIcon& slot, IconHandleSet& set, IconHandleBudget& budget) {
    if (icon) {
        set.any = true;
        slot = std::move(icon);
        budget.Made();
        return;
    }
    const DWORD error = GetLastError();
    if (IsOutOfResources(error)) RaiseApiError(error, kNoIconText);
    if (!SystemCanMakeAnIcon()) RaiseApiError(ERROR_NO_MORE_USER_HANDLES, kNoIconText);
    if (error != 0) set.lastError = error;
}

// Chooses the image of each group for one size. The groups of one file mostly share one
// layout of sizes and depths (each group of Wine's own modules holds the same ten images), and
// the system's choice reads nothing else, so a group laid out like one met before takes the
// same image without asking the system again. A few layouts are remembered, not just the last:
// files whose groups alternate between layouts would otherwise ask for every group, and under
// Wine each question costs about as much as making the icon.
class ImageChooser {
  public:
    ImageChooser(int cx, int cy) : cx_(cx), cy_(cy) {}
    int cx() const { return cx_; }
    int cy() const { return cy_; }

    int Choose(const std::vector<std::uint8_t>& directory, std::size_t imageCount) {
        for (const Remembered& known : remembered_) {
            if (SameLayout(directory, known.directory)) return known.choice;
        }
        const int choice = ChooseIconImage(directory, imageCount, cx_, cy_);
        // Bounded, so a file of thousands of distinct layouts costs no more than asking.
        if (remembered_.size() == kRemembered) remembered_.erase(remembered_.begin());
        remembered_.push_back({directory, choice});
        return choice;
    }

  private:
    // Two directories alike in everything but the byte counts of their images.
    static bool SameLayout(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
        constexpr std::size_t kHeader = 6, kEntry = 14, kBytesInRes = 8;
        if (a.size() != b.size() || a.size() < kHeader) return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            const std::size_t inEntry = (i - kHeader) % kEntry;
            const bool byteCount =
                i >= kHeader && inEntry >= kBytesInRes && inEntry < kBytesInRes + 4;
            if (!byteCount && a[i] != b[i]) return false;
        }
        return true;
    }

    struct Remembered {
        std::vector<std::uint8_t> directory;
        int choice;
    };
    static constexpr std::size_t kRemembered = 8;

    int cx_;
    int cy_;
    std::vector<Remembered> remembered_;
};

// The icon of the group's image for one size (decoded once however many groups share it
// where decoding costs more than a copy).
UniqueIcon IconOfGroup(const IconGroupData& group, const std::vector<std::uint8_t>& directory,
                       ImageChooser& chooser, IconMaker& maker) {
    const int index = chooser.Choose(directory, group.images.size());
    if (index < 0) return {};
    return maker.Make(group.images[static_cast<std::size_t>(index)], chooser.cx(), chooser.cy());
}

// Icon handles a load wants: two for every group that has an image to make them from.
std::int64_t IconsWanted(const ParsedIconFile& parsed, std::size_t count) {
    if (parsed.bitmap) return 2;
    std::int64_t groups = 0;
    for (std::size_t i = 0; i < count; ++i) groups += parsed.icons[i].images.empty() ? 0 : 1;
    return 2 * groups;
}

IconHandleSet MakeIconHandles(const ParsedIconFile& parsed, std::size_t count,
                              const IconSizes& sizes) {
    ImageChooser large(sizes.largeWidth, sizes.largeHeight);
    ImageChooser small(sizes.smallWidth, sizes.smallHeight);
    IconHandleBudget budget(IconsWanted(parsed, count));
    IconHandleSet set;
    set.large.resize(count);
    set.small.resize(count);
    if (parsed.bitmap) {
        SetLastError(0);
        std::vector<UniqueIcon> icons =
            IconsFromBitmap(*parsed.bitmap, {{large.cx(), large.cy()}, {small.cx(), small.cy()}});
        Keep(std::move(icons[0]), set.large[0], set, budget);
        Keep(std::move(icons[1]), set.small[0], set, budget);
        return set;
    }
    IconMaker maker;
    for (std::size_t i = 0; i < count; ++i) {
        const IconGroupData& group = parsed.icons[i];
        if (group.images.empty()) continue;
        const std::vector<std::uint8_t> directory = BuildResourceDirectory(group);
        SetLastError(0);
        Keep(IconOfGroup(group, directory, large, maker), set.large[i], set, budget);
        SetLastError(0);
        Keep(IconOfGroup(group, directory, small, maker), set.small[i], set, budget);
    }
    return set;
}

}  // namespace

IconSizes SystemIconSizes() {
    return {GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), GetSystemMetrics(SM_CXSMICON),
            GetSystemMetrics(SM_CYSMICON)};
}

void clsIconLibrary::LoadLibrary(const std::wstring& PathName, std::int32_t nMaxCount) {
    // Read at every load: the sizes follow the system's settings (and its dpi).
    Load(PathName, nMaxCount, SystemIconSizes(), false);
}

void clsIconLibrary::LoadLibrary(const std::wstring& PathName, std::int32_t nMaxCount,
                                 const IconSizes& sizes) {
    Load(PathName, nMaxCount, sizes, false);
}

bool clsIconLibrary::RemakeAt(const IconSizes& sizes, std::int32_t nMaxCount) noexcept {
    if (Count() <= 0 || path_.empty()) return false;
    try {
        // A copy: a successful load replaces path_ with the same text.
        const std::wstring path = path_;
        return Load(path, nMaxCount, sizes, true);
    } catch (...) {
        return false;
    }
}

bool clsIconLibrary::Load(const std::wstring& PathName, std::int32_t nMaxCount,
                          const IconSizes& sizes, bool keepWhenEmpty) {
    // Opening the file is the file query: a missing file, a bad name or a folder fails
    // here, before anything has changed.
    const MappedFile file(PathName);
    ParsedIconFile parsed;
    try {
        parsed = ParseIconFile(file.Bytes());
    } catch (const IconFormatError&) {
        RaiseApiError(0, kNoIconText);
    }
    const int count = parsed.Count();
    if (count <= 0) {
        if (keepWhenEmpty) return false;
        Clear();
        return true;
    }
    if (count > nMaxCount) RaiseStandardError(ErrOverflow);
    IconHandleSet handles = MakeIconHandles(parsed, static_cast<std::size_t>(count), sizes);
    if (!handles.any) RaiseApiError(handles.lastError, kNoIconText);

    Icons large(handles.large.size());
    Icons small(handles.small.size());
    for (std::size_t i = 0; i < large.size(); ++i) {
        large[i].handle = std::move(handles.large[i]);
        small[i].handle = std::move(handles.small[i]);
    }
    Replace(large, small);
    path_ = PathName;
    version_ = file.Version();
    sizes_ = sizes;
    return true;
}

ComPtr<IPictureDisp> clsIconLibrary::SmallSizeIcon(std::int32_t nIndex) const {
    if (nIndex < 0 || nIndex >= Count()) RaiseStandardError(ErrSubscriptOutOfRange);
    return PictureOf(small_[static_cast<std::size_t>(nIndex)]);
}

ComPtr<IPictureDisp> clsIconLibrary::LargeSizeIcon(std::int32_t nIndex) const {
    if (nIndex < 0 || nIndex >= Count()) RaiseStandardError(ErrSubscriptOutOfRange);
    return PictureOf(large_[static_cast<std::size_t>(nIndex)]);
}

ComPtr<IPictureDisp> clsIconLibrary::PictureOf(Icon& icon) {
    if (!icon.picture && icon.handle) {
        icon.picture = CreateIconPicture(icon.handle.get());
        if (icon.picture) icon.handle.release();
    }
    return icon.picture;
}

void clsIconLibrary::Clear() noexcept {
    Icons noLarge;
    Icons noSmall;
    Replace(noLarge, noSmall);
    path_.clear();
}

// Both sequences, and Count with them, change together; the icons let go of here are released
// when the caller's vectors go, unless someone else still holds their pictures.
void clsIconLibrary::Replace(Icons& large, Icons& small) noexcept {
    large_.swap(large);
    small_.swap(small);
}

}  // namespace tavolin
