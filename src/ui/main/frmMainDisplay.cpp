// Drawing the current icon and stepping through the icons. The scroll bar's position is
// the only copy of the current index.
//
// The display is composed in memory (IconFrame) and put on the screen in one blit, so thumb
// drags and repeated steps to the next or previous icon never flicker.
//
// Reading an icon's pixels from its handle and composing the frame cost far more than the
// blit, and every repaint draws again, so the last frame is kept: a drawing of the same state
// only blits. Reading the pixels (under Wine
// GetIconInfo, a copy of the icon's bitmaps) is most of a step's own cost, so the pixels of
// the current icon's neighbours are read while the program is idle, before the next step
// asks for them.
#include "ui/main/frmMain.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "common/RaisedError.h"
#include "common/Win32Handles.h"
#include "library/IconPixelsReader_win.h"
#include "library/clsIconLibrary.h"
#include "library/mdlAPIOLEPicture.h"
#include "settings/clsTavolinSettings.h"
#include "ui/main/MainWindowTexts.h"
#include "ui/main/ReachableIcons.h"
#include "ui/shared/UiFontAndColor.h"

namespace tavolin {
namespace {

constexpr std::uint32_t kButtonFace = 0x8000000F;

SCROLLINFO ScrollInfo(UINT mask) {
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = mask;
    return info;
}

// Empty when the handle cannot be read; the display then shows the background alone. None
// when `stop` answered true before the read was done.
std::optional<IconRaster> ReadRasterUnless(HICON icon, const std::function<bool()>& stop) {
    try {
        const std::optional<IconHandlePixels> read = ReadIconPixelsUnless(icon, stop);
        if (!read) return std::nullopt;
        return IconRaster::FromPixels(read->pixels, read->monochrome);
    } catch (const RaisedError&) {
        return IconRaster{};
    }
}

IconRaster ReadRaster(HICON icon) {
    return *ReadRasterUnless(icon, [] { return false; });
}

// Whether a message waits in the thread's queue: the reading ahead gives way to it at once.
bool InputWaiting() {
    return HIWORD(GetQueueStatus(QS_ALLINPUT)) != 0;
}

void Present(HDC target, const IconFrame& frame) {
    if (frame.Pixels().empty()) return;
    BITMAPINFO info = TopDown32BitmapInfo(frame.Width(), frame.Height());
    SetDIBitsToDevice(
        target, 0, 0, static_cast<DWORD>(frame.Width()), static_cast<DWORD>(frame.Height()), 0, 0,
        0, static_cast<UINT>(frame.Height()), frame.Pixels().data(), &info, DIB_RGB_COLORS);
}

// What a picture's pixels are known by (all zero for no picture).
PictureKey PictureKeyOf(IPictureDisp* picture) {
    PictureKey key;
    Microsoft::WRL::ComPtr<IPicture> pic;
    if (!picture || FAILED(picture->QueryInterface(IID_PPV_ARGS(&pic)))) return key;
    OLE_XSIZE_HIMETRIC width = 0;
    OLE_YSIZE_HIMETRIC height = 0;
    pic->get_Width(&width);
    pic->get_Height(&height);
    key.picture = picture;
    key.icon = IconHandleOf(picture);
    key.width = width;
    key.height = height;
    return key;
}

}  // namespace

const frmMain::KeptRaster* frmMain::FindKept(const PictureKey& key) {
    for (auto kept = rasters_.begin(); kept != rasters_.end(); ++kept) {
        if (kept->key != key) continue;
        // Used again: it moves to the end, the last to be let go of.
        std::rotate(kept, kept + 1, rasters_.end());
        return &rasters_.back();
    }
    return nullptr;
}

frmMain::KeptRaster& frmMain::Keep(const Microsoft::WRL::ComPtr<IPictureDisp>& picture,
                                   const PictureKey& key, IconRaster raster) {
    if (rasters_.size() >= kKeptRasters) rasters_.erase(rasters_.begin());
    rasters_.push_back({picture, key, std::move(raster)});
    return rasters_.back();
}

const IconRaster& frmMain::RasterOf(const Microsoft::WRL::ComPtr<IPictureDisp>& picture,
                                    const PictureKey& key) {
    if (const KeptRaster* kept = FindKept(key)) return kept->raster;
    return Keep(picture, key, ReadRaster(static_cast<HICON>(const_cast<void*>(key.icon)))).raster;
}

Microsoft::WRL::ComPtr<IPictureDisp> frmMain::PictureAt(std::int32_t index) const {
    if (Settings().IconSize() == kIconSizeLarge) return IconLibrary().LargeSizeIcon(index);
    return IconLibrary().SmallSizeIcon(index);
}

bool frmMain::ReadAheadOne() {
    if (!readAheadPending_) return false;
    const std::int32_t count = IconLibrary().Count();
    const std::int32_t index = ScrollValue();
    for (const std::int32_t neighbour : {index + lastStep_, index - lastStep_}) {
        if (neighbour < 0 || neighbour >= count) continue;
        const Microsoft::WRL::ComPtr<IPictureDisp> picture = PictureAt(neighbour);
        const PictureKey key = PictureKeyOf(picture.Get());
        if (!picture || key.icon == nullptr) continue;
        if (std::any_of(rasters_.begin(), rasters_.end(),
                        [&key](const KeptRaster& raster) { return raster.key == key; }))
            continue;
        // A read gives way to a message that arrives while it runs; it starts again later.
        std::optional<IconRaster> raster =
            ReadRasterUnless(static_cast<HICON>(const_cast<void*>(key.icon)), &InputWaiting);
        if (!raster) return true;
        const KeptRaster& kept = Keep(picture, key, std::move(*raster));
        if (neighbour == index + lastStep_) {
            Microsoft::WRL::ComPtr<IPictureDisp> shown;
            const FrameKey frame = FrameKeyAt(neighbour, shown);
            if (frame.picture == key && frame.width > 0 && frame.height > 0)
                ahead_.Compose(frame, &kept.raster);
        }
        return true;
    }
    readAheadPending_ = false;
    return false;
}

// What the display shows for the current state: the library, the scroll position, the
// settings and the display box's size. `picture` receives the picture it draws.
FrameKey frmMain::CurrentFrameKey(Microsoft::WRL::ComPtr<IPictureDisp>& picture) const {
    return FrameKeyAt(ScrollValue(), picture);
}

FrameKey frmMain::FrameKeyAt(std::int32_t index,
                             Microsoft::WRL::ComPtr<IPictureDisp>& picture) const {
    RECT area;
    GetClientRect(picDisp_, &area);
    FrameKey key;
    key.width = area.right > 0 ? area.right : 0;
    key.height = area.bottom > 0 ? area.bottom : 0;
    if (!HasIcons()) {
        // The empty state shows the button face whatever the background setting says.
        key.back = ResolveColor(kButtonFace);
        return key;
    }
    picture = PictureAt(index);
    const clsTavolinSettings& settings = Settings();
    key.picture = PictureKeyOf(picture.Get());
    key.dispWidth = DesignPixels(settings.DispWidth());
    key.dispHeight = DesignPixels(settings.DispHeight());
    key.stretch = settings.Stretch();
    key.back = ResolveColor(settings.BackColor());
    return key;
}

// Called wherever the state it shows changes (a load, a step, a setting): the kept frame,
// the pixels read ahead and the status line follow the state here, and nowhere else.
void frmMain::DrawCurrentIcon() {
    const bool hasIcons = HasIcons();
    Microsoft::WRL::ComPtr<IPictureDisp> picture;
    const FrameKey key = CurrentFrameKey(picture);
    if (!hasIcons) {
        // No picture stays held: the emptied library has let go of all of them.
        rasters_.clear();
        ahead_ = IconFrame{};
        readAheadPending_ = false;
        if (!frame_.Shows(key)) frame_.Compose(key, nullptr);
    } else if (!frame_.Shows(key)) {
        const bool drawn = picture && key.width > 0 && key.height > 0;
        if (drawn && ahead_.Shows(key)) {
            // Composed from the same pixels for the same key: the same frame. The icon's
            // pixels become the last let go of, as a drawing that composes makes them.
            FindKept(key.picture);
            std::swap(frame_, ahead_);
        } else {
            frame_.Compose(key, drawn ? &RasterOf(picture, key.picture) : nullptr);
        }
        readAheadPending_ = true;
    }
    // The status line is written before the frame goes up: the same two changes, but under
    // Wine a step then reaches the screen 0.3 ms (15 %) sooner (bench/README.md).
    SetStatusText(!hasIcons ? std::wstring(kNoIconsText)
                            : std::to_wstring(ScrollValue() + 1) + L"/" +
                                  std::to_wstring(IconLibrary().Count()));
    if (const WindowDC dc(picDisp_); dc.get()) Present(dc.get(), frame_);
}

// Paints only: the state's frame into `target`, changing nothing. Every change of the state
// has drawn through DrawCurrentIcon, so the kept frame is the state's; were it not, the
// frame is composed apart, from pixels already kept or read for this paint alone.
void frmMain::PaintCurrentIcon(HDC target) const {
    Microsoft::WRL::ComPtr<IPictureDisp> picture;
    const FrameKey key = CurrentFrameKey(picture);
    if (frame_.Shows(key)) {
        Present(target, frame_);
        return;
    }
    IconFrame apart;
    if (!picture || key.width <= 0 || key.height <= 0) {
        apart.Compose(key, nullptr);
    } else if (const auto kept = std::find_if(
                   rasters_.begin(), rasters_.end(),
                   [&key](const KeptRaster& raster) { return raster.key == key.picture; });
               kept != rasters_.end()) {
        apart.Compose(key, &kept->raster);
    } else {
        const IconRaster raster =
            ReadRaster(static_cast<HICON>(const_cast<void*>(key.picture.icon)));
        apart.Compose(key, &raster);
    }
    Present(target, apart);
}

void frmMain::SetStatusText(const std::wstring& text) {
    // A setting or a redraw of the same icon leaves the text as it is; it is not redrawn then.
    const int length = GetWindowTextLengthW(lblStatus_);
    std::wstring current(static_cast<size_t>(length) + 1, L'\0');
    current.resize(static_cast<size_t>(GetWindowTextW(lblStatus_, current.data(), length + 1)));
    if (current != text) SetWindowTextW(lblStatus_, text.c_str());
}

void frmMain::ApplyLibrary() {
    // The pixels read ahead belong to the pictures of the last file.
    rasters_.clear();
    ahead_ = IconFrame{};
    ArrangeControls();
    const std::int32_t count = IconLibrary().Count();
    const std::int16_t before = ScrollValue();
    SCROLLINFO range = ScrollInfo(SIF_RANGE);
    GetScrollInfo(vsbSelIcon_, SB_CTL, &range);
    if (HasIcons()) {
        EnableWindow(vsbSelIcon_, TRUE);
        range.nMin = 0;
        if (count > kMaxReachableIcons) RaiseStandardError(ErrOverflow);
        range.nMax = count - 1;
    } else {
        EnableWindow(vsbSelIcon_, FALSE);
        range.nMin = 0;
        range.nMax = 0;
    }
    // The scroll bar keeps its position inside the new range; a position it had to move
    // raises Change as any other change does, and Change has then drawn the new state: a
    // load draws once.
    SetScrollInfo(vsbSelIcon_, SB_CTL, &range, TRUE);
    if (ScrollValue() != before)
        vsbSelIcon_Change();
    else
        DrawCurrentIcon();
}

// The position moves by one inside the range, so the scroll bar's Change always runs and
// draws the new icon: drawing it again here would only put the same frame up twice.
void frmMain::mnuPopupViewNext_Click() {
    const std::int16_t value = ScrollValue();
    if (value < ScrollMax()) {
        lastStep_ = 1;
        SetScrollValue(value + 1);
    }
}

void frmMain::mnuPopupViewPrev_Click() {
    const std::int16_t value = ScrollValue();
    if (value > ScrollMin()) {
        lastStep_ = -1;
        SetScrollValue(value - 1);
    }
}

void frmMain::picDisp_Paint(HDC target) {
    PaintCurrentIcon(target);
}

void frmMain::vsbSelIcon_Change() {
    DrawCurrentIcon();
}

void frmMain::vsbSelIcon_Scroll() {
    DrawCurrentIcon();
}

void frmMain::OnScrollNotification(WORD code) {
    SCROLLINFO info = ScrollInfo(SIF_ALL);
    GetScrollInfo(vsbSelIcon_, SB_CTL, &info);
    int position = info.nPos;
    switch (code) {
        case SB_LINEUP:
        case SB_PAGEUP: position -= 1; break;
        case SB_LINEDOWN:
        case SB_PAGEDOWN: position += 1; break;
        case SB_TOP: position = info.nMin; break;
        case SB_BOTTOM: position = info.nMax; break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: {
            // The 16-bit word of the message would cut large positions; the track position
            // of the control is exact.
            SCROLLINFO track = ScrollInfo(SIF_POS);
            track.nPos = info.nTrackPos;
            SetScrollInfo(vsbSelIcon_, SB_CTL, &track, TRUE);
            // The end of a thumb drag is a change even when Scroll already drew it.
            if (code == SB_THUMBTRACK)
                vsbSelIcon_Scroll();
            else
                vsbSelIcon_Change();
            return;
        }
        default: return;  // SB_ENDSCROLL
    }
    SetScrollValue(position);
}

std::int16_t frmMain::ScrollValue() const {
    SCROLLINFO info = ScrollInfo(SIF_POS);
    GetScrollInfo(vsbSelIcon_, SB_CTL, &info);
    return static_cast<std::int16_t>(info.nPos);
}

std::int16_t frmMain::ScrollMin() const {
    SCROLLINFO info = ScrollInfo(SIF_RANGE);
    GetScrollInfo(vsbSelIcon_, SB_CTL, &info);
    return static_cast<std::int16_t>(info.nMin);
}

std::int16_t frmMain::ScrollMax() const {
    SCROLLINFO info = ScrollInfo(SIF_RANGE);
    GetScrollInfo(vsbSelIcon_, SB_CTL, &info);
    return static_cast<std::int16_t>(info.nMax);
}

void frmMain::SetScrollValue(int value) {
    const std::int16_t before = ScrollValue();
    SCROLLINFO info = ScrollInfo(SIF_POS);
    info.nPos = value;
    // The control keeps the position inside its range. It redraws its thumb at once, which
    // costs less than leaving it to the next paint of the window.
    SetScrollInfo(vsbSelIcon_, SB_CTL, &info, TRUE);
    if (ScrollValue() != before) vsbSelIcon_Change();
}

bool frmMain::HasIcons() const {
    return IconLibrary().Count() > 0;
}

Microsoft::WRL::ComPtr<IPictureDisp> frmMain::CurrentPicture() const {
    return PictureAt(ScrollValue());
}

}  // namespace tavolin
