// Drawing the current icon and stepping through the icons. The scroll bar's position is
// the only copy of the current index.
//
// The display is composed in memory and put on the screen in one blit, so thumb drags and
// repeated steps never flicker. The icon is enlarged by pixel replication and its alpha is
// blended over the background here, not by DrawIconEx, so that an enlarged icon shows its
// true pixels as crisp blocks and looks the same on Windows and under Wine.
//
// Reading an icon's pixels from its handle and composing the frame cost far more than the
// blit, and every step draws twice (the scroll bar's Change, then the command itself), so the
// last icon's pixels and the last frame are kept: a drawing of the same state only blits.
#include "ui/main/frmMain.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/RaisedError.h"
#include "common/UiFontAndColor.h"
#include "common/Win32Handles.h"
#include "library/IconPixelsReader_win.h"
#include "library/clsIconLibrary.h"
#include "library/mdlAPIOLEPicture.h"
#include "settings/clsTavolinSettings.h"

namespace tavolin {
namespace {

constexpr wchar_t kNoIcons[] = L"アイコンなし";
constexpr std::uint32_t kButtonFace = 0x8000000F;

SCROLLINFO ScrollInfo(UINT mask) {
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = mask;
    return info;
}

// 0xAARRGGBB, the layout of a 32-bit top-down DIB.
std::uint32_t ToPixel(COLORREF color) {
    return (static_cast<std::uint32_t>(GetRValue(color)) << 16) |
           (static_cast<std::uint32_t>(GetGValue(color)) << 8) | GetBValue(color);
}

std::uint32_t Blend(std::uint32_t source, std::uint32_t background) {
    const std::uint32_t alpha = source >> 24;
    if (alpha == 255) return source & 0xFFFFFFu;
    if (alpha == 0) return background;
    std::uint32_t result = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const std::uint32_t s = (source >> shift) & 0xFFu;
        const std::uint32_t b = (background >> shift) & 0xFFu;
        result |= ((s * alpha + b * (255 - alpha) + 127) / 255) << shift;
    }
    return result;
}

void Present(HDC target, const std::vector<std::uint32_t>& frame, int width, int height) {
    BITMAPINFO info = TopDown32BitmapInfo(width, height);
    SetDIBitsToDevice(target, 0, 0, static_cast<DWORD>(width), static_cast<DWORD>(height), 0, 0, 0,
                      static_cast<UINT>(height), frame.data(), &info, DIB_RGB_COLORS);
}

}  // namespace

frmMain::IconRaster frmMain::IconRaster::Read(HICON icon) {
    IconHandlePixels read;
    try {
        read = ReadIconPixels(icon);
    } catch (const RaisedError&) {
        return {};
    }
    const IconPixels& source = read.pixels;
    const size_t count = static_cast<size_t>(source.width) * static_cast<size_t>(source.height);
    IconRaster pixels;
    pixels.width = source.width;
    pixels.height = source.height;
    pixels.bgra.resize(count);
    pixels.invert.assign(count, false);
    const bool hasAlpha = HasAlpha(source);
    for (int y = 0; y < source.height; ++y)
        for (int x = 0; x < source.width; ++x) {
            const size_t i = static_cast<size_t>(y) * source.width + x;
            const std::uint8_t* px = &source.bgra[i * 4];
            const std::uint32_t color =
                static_cast<std::uint32_t>(px[0] | px[1] << 8 | px[2] << 16);
            const bool andBit = MaskBit(source, static_cast<size_t>(y), x);
            if (read.monochrome) {
                pixels.bgra[i] = andBit ? 0 : (color | 0xFF000000u);
                pixels.invert[i] = andBit && color != 0;
            } else {
                // Without alpha (icons of 24 bits or fewer) the mask alone says what is
                // transparent.
                const std::uint32_t alpha = hasAlpha ? px[3] : (andBit ? 0 : 255);
                pixels.bgra[i] = color | (alpha << 24);
            }
        }
    return pixels;
}

// Each frame pixel takes the nearest icon pixel (replication for whole-number enlargements).
// Over a plain background every copy of an icon pixel comes out the same, so each icon pixel
// is blended once, each frame column's source column is worked out once, and a frame row that
// repeats the source row of the row above is a copy of it.
void frmMain::IconRaster::DrawInto(std::vector<std::uint32_t>& frame, int frameWidth,
                                   int frameHeight, int drawWidth, int drawHeight,
                                   std::uint32_t background) const {
    if (width <= 0 || height <= 0 || drawWidth <= 0 || drawHeight <= 0) return;
    const int right = drawWidth < frameWidth ? drawWidth : frameWidth;
    const int bottom = drawHeight < frameHeight ? drawHeight : frameHeight;
    std::vector<std::uint32_t> shade(bgra.size());
    for (size_t i = 0; i < shade.size(); ++i)
        shade[i] = invert[i] ? (~background & 0xFFFFFFu) : Blend(bgra[i], background);
    std::vector<size_t> sourceColumn(static_cast<size_t>(right));
    for (int x = 0; x < right; ++x)
        sourceColumn[static_cast<size_t>(x)] =
            static_cast<size_t>(static_cast<long long>(x) * width / drawWidth);
    const size_t stride = static_cast<size_t>(frameWidth);
    int previousSource = -1;
    for (int y = 0; y < bottom; ++y) {
        const int sy = static_cast<int>(static_cast<long long>(y) * height / drawHeight);
        std::uint32_t* row = &frame[static_cast<size_t>(y) * stride];
        if (sy == previousSource) {
            std::copy(row - stride, row - stride + right, row);
            continue;
        }
        const std::uint32_t* source = &shade[static_cast<size_t>(sy) * static_cast<size_t>(width)];
        for (int x = 0; x < right; ++x) row[x] = source[sourceColumn[static_cast<size_t>(x)]];
        previousSource = sy;
    }
}

const frmMain::IconRaster& frmMain::RasterOf(const Microsoft::WRL::ComPtr<IPictureDisp>& picture,
                                             const PictureKey& key) {
    if (rasterPicture_ && rasterKey_ == key) return raster_;
    rasterPicture_.Reset();
    raster_ = IconRaster::Read(key.icon);
    rasterPicture_ = picture;
    rasterKey_ = key;
    return raster_;
}

void frmMain::ComposeFrame(const FrameKey& key,
                           const Microsoft::WRL::ComPtr<IPictureDisp>& picture) {
    frameKept_ = false;
    const std::uint32_t background = ToPixel(key.back);
    frame_.assign(static_cast<size_t>(key.width) * static_cast<size_t>(key.height), background);
    if (picture && !frame_.empty()) {
        const IconRaster& icon = RasterOf(picture, key.picture);
        if (key.stretch)
            icon.DrawInto(frame_, key.width, key.height, key.dispWidth, key.dispHeight, background);
        else
            icon.DrawInto(frame_, key.width, key.height, icon.width, icon.height, background);
    }
    frameKey_ = key;
    frameKept_ = true;
}

void frmMain::DrawCurrentIcon() {
    const WindowDC dc(picDisp_);
    if (!dc.get()) return;
    DrawCurrentIconInto(dc.get());
}

void frmMain::DrawCurrentIconInto(HDC target) {
    const std::int32_t count = IconLibrary().Count();
    RECT area;
    GetClientRect(picDisp_, &area);
    FrameKey key;
    key.width = area.right > 0 ? area.right : 0;
    key.height = area.bottom > 0 ? area.bottom : 0;
    if (count <= 0) {
        // The empty state shows the button face whatever the background setting says. No
        // picture stays held: the emptied library has let go of all of them.
        rasterPicture_.Reset();
        raster_ = {};
        key.back = ResolveColor(kButtonFace);
        if (!frameKept_ || !(frameKey_ == key)) ComposeFrame(key, nullptr);
        if (!frame_.empty()) Present(target, frame_, key.width, key.height);
        SetStatusText(kNoIcons);
        return;
    }
    const std::int16_t index = ScrollValue();
    const Microsoft::WRL::ComPtr<IPictureDisp> picture = CurrentPicture();
    const clsTavolinSettings& settings = Settings();
    // The picture's pixels are known by the picture (held while cached), its icon handle,
    // which a live picture never changes, and its size.
    key.picture.picture = picture.Get();
    Microsoft::WRL::ComPtr<IPicture> pic;
    if (picture && SUCCEEDED(picture.As(&pic))) {
        key.picture.icon = IconHandleOf(picture.Get());
        pic->get_Width(&key.picture.width);
        pic->get_Height(&key.picture.height);
    }
    key.dispWidth = settings.DispWidth();
    key.dispHeight = settings.DispHeight();
    key.stretch = settings.Stretch();
    key.back = ResolveColor(settings.BackColor());
    if (!frameKept_ || !(frameKey_ == key)) ComposeFrame(key, picture);
    if (!frame_.empty()) Present(target, frame_, key.width, key.height);
    SetStatusText(std::to_wstring(index + 1) + L"/" + std::to_wstring(count));
}

void frmMain::SetStatusText(const std::wstring& text) {
    // Repaints call this too; an unchanged label is not redrawn.
    const int length = GetWindowTextLengthW(lblStatus_);
    std::wstring current(static_cast<size_t>(length) + 1, L'\0');
    current.resize(static_cast<size_t>(GetWindowTextW(lblStatus_, current.data(), length + 1)));
    if (current != text) SetWindowTextW(lblStatus_, text.c_str());
}

void frmMain::ApplyLibrary() {
    ArrangeControls();
    const std::int32_t count = IconLibrary().Count();
    const std::int16_t before = ScrollValue();
    SCROLLINFO range = ScrollInfo(SIF_RANGE);
    GetScrollInfo(vsbSelIcon_, SB_CTL, &range);
    if (count > 0) {
        EnableWindow(vsbSelIcon_, TRUE);
        range.nMin = 0;
        SetScrollInfo(vsbSelIcon_, SB_CTL, &range, TRUE);
        // The maximum is a 16-bit signed number.
        if (count - 1 > INT16_MAX) RaiseStandardError(kErrOverflow);
        range.nMax = count - 1;
    } else {
        EnableWindow(vsbSelIcon_, FALSE);
        range.nMin = 0;
        range.nMax = 0;
    }
    // The scroll bar keeps its position inside the new range; a position it had to move
    // raises Change as any other change does.
    SetScrollInfo(vsbSelIcon_, SB_CTL, &range, TRUE);
    if (ScrollValue() != before) vsbSelIcon_Change();
    DrawCurrentIcon();
}

void frmMain::mnuPopupViewNext_Click() {
    const std::int16_t value = ScrollValue();
    if (value < ScrollMax()) {
        SetScrollValue(value + 1);
        DrawCurrentIcon();
    }
}

void frmMain::mnuPopupViewPrev_Click() {
    const std::int16_t value = ScrollValue();
    if (value > ScrollMin()) {
        SetScrollValue(value - 1);
        DrawCurrentIcon();
    }
}

void frmMain::picDisp_Paint(HDC target) {
    DrawCurrentIconInto(target);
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
        case SB_THUMBTRACK: {
            // The 16-bit word of the message would cut large positions; the track position
            // of the control is exact.
            SCROLLINFO track = ScrollInfo(SIF_POS);
            track.nPos = info.nTrackPos;
            SetScrollInfo(vsbSelIcon_, SB_CTL, &track, TRUE);
            vsbSelIcon_Scroll();
            return;
        }
        case SB_THUMBPOSITION: {
            SCROLLINFO track = ScrollInfo(SIF_POS);
            track.nPos = info.nTrackPos;
            SetScrollInfo(vsbSelIcon_, SB_CTL, &track, TRUE);
            // The end of a thumb drag is a change even when Scroll already drew it.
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

Microsoft::WRL::ComPtr<IPictureDisp> frmMain::CurrentPicture() const {
    const std::int16_t index = ScrollValue();
    if (Settings().IconSize() == 1) return IconLibrary().LargeSizeIcon(index);
    return IconLibrary().SmallSizeIcon(index);
}

}  // namespace tavolin
