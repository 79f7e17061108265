// The about box: a modal dialog from an in-memory template whose controls are then placed
// in pixels at the box's dpi (AboutLayout), from their places in twips and their texts
// measured in its own font, so no text is cut whatever the dpi and the font.
#include <windows.h>
#include <winver.h>  // not part of a lean windows.h

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string_view>
#include <vector>

#include "common/Win32Handles.h"
#include "common/mdlAPIBase.h"
#include "resource.h"
#include "ui/about/AboutLayout.h"
#include "ui/about/AboutTexts.h"
#include "ui/about/VersionText.h"
#include "ui/about/frmAbout.h"
#include "ui/shared/DpiScale.h"
#include "ui/shared/UiFontAndColor.h"
#include "ui/shared/WindowDpi.h"

namespace tavolin {
namespace {

constexpr DWORD kBoxStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;

constexpr int kControlIds[] = {kIdImgIcon,    kIdLblTitle, kIdLblCopyright,
                               kIdLblVersion, kIdCmdOK,    kIdCmdSystemInfo};

// ---------------------------------------------------------------------------------------
// The dialog template (DLGTEMPLATEEX and its items, laid out as the dialog manager reads
// them: WORD fields, strings in place, every item on a DWORD boundary).

class TemplateWriter {
  public:
    void Word(WORD w) { words_.push_back(w); }
    void Dword(DWORD d) {
        Word(LOWORD(d));
        Word(HIWORD(d));
    }
    void Text(std::wstring_view text) {
        for (wchar_t c : text) Word(static_cast<WORD>(c));
        Word(0);
    }
    void AlignToDword() {
        if (words_.size() % 2) Word(0);
    }
    void Item(int id, WORD classAtom, DWORD style, std::wstring_view text) {
        AlignToDword();
        Dword(0);                             // help id
        Dword(0);                             // extended style
        Dword(style);                         // WS_CHILD and the rest
        for (int i = 0; i < 4; ++i) Word(0);  // placed in pixels at WM_INITDIALOG
        Dword(static_cast<DWORD>(id));
        Word(0xFFFF);  // a predefined class, by atom
        Word(classAtom);
        Text(text);
        Word(0);  // no creation data
    }
    const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

  private:
    std::vector<WORD> words_;
};

constexpr WORD kButtonAtom = 0x0080;
constexpr WORD kStaticAtom = 0x0082;

// Tab order follows the order here: OK first, System Information second.
TemplateWriter BuildTemplate() {
    TemplateWriter t;
    t.Word(1);       // dlgVer
    t.Word(0xFFFF);  // signature of DLGTEMPLATEEX
    t.Dword(0);      // help id
    t.Dword(0);      // extended style
    t.Dword(kBoxStyle);
    t.Word(static_cast<WORD>(std::size(kControlIds)));
    for (int i = 0; i < 4; ++i) t.Word(0);  // sized and centred at WM_INITDIALOG
    t.Word(0);                              // no menu
    t.Word(0);                              // the dialog class
    t.Text(L"");                            // caption: set by Form_Load
    constexpr DWORD child = WS_CHILD | WS_VISIBLE;
    t.Item(kIdCmdOK, kButtonAtom, child | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, kAboutOKText);
    t.Item(kIdCmdSystemInfo, kButtonAtom, child | WS_TABSTOP | BS_PUSHBUTTON, kAboutSystemInfoText);
    t.Item(kIdImgIcon, kStaticAtom, child | SS_ICON | SS_REALSIZECONTROL, L"");
    // The labels show data, not captions: an "&" in them is a character, not an access key.
    constexpr DWORD label = child | SS_LEFT | SS_NOPREFIX;
    t.Item(kIdLblTitle, kStaticAtom, label, L"");
    t.Item(kIdLblCopyright, kStaticAtom, label, L"");
    t.Item(kIdLblVersion, kStaticAtom, label, L"");
    return t;
}

// ---------------------------------------------------------------------------------------
// The program's version record.

// A step of the box's Load that failed: Load skips it and goes on with the next, and no one
// is told why, so the failure carries nothing.
struct SkippedStep {};
[[noreturn]] void SkipStep() {
    throw SkippedStep{};
}

// A copy of a module's VS_VERSION_INFO resource, read with VerQueryValueW. The copy is
// writable and twice the resource's size, the room GetFileVersionInfoW would give it.
class VersionRecord {
  public:
    explicit VersionRecord(HMODULE module) {
        HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(VS_VERSION_INFO), RT_VERSION);
        if (!found) SkipStep();
        HGLOBAL loaded = LoadResource(module, found);
        const void* bytes = loaded ? LockResource(loaded) : nullptr;
        const DWORD size = SizeofResource(module, found);
        if (!bytes || size == 0) SkipStep();
        data_.assign(static_cast<std::size_t>(size) * 2, 0);
        std::memcpy(data_.data(), bytes, size);
    }

    VS_FIXEDFILEINFO Fixed() {
        void* value = nullptr;
        UINT length = 0;
        if (!VerQueryValueW(data_.data(), L"\\", &value, &length) ||
            length < sizeof(VS_FIXEDFILEINFO) ||
            static_cast<const VS_FIXEDFILEINFO*>(value)->dwSignature != VS_FFI_SIGNATURE)
            SkipStep();
        return *static_cast<const VS_FIXEDFILEINFO*>(value);
    }

    // A text of the Japanese Unicode string table, cut at its first NUL.
    std::wstring Text(std::wstring_view name) {
        const std::wstring block = L"\\StringFileInfo\\041104b0\\" + std::wstring(name);
        void* value = nullptr;
        UINT length = 0;
        if (!VerQueryValueW(data_.data(), block.c_str(), &value, &length) || !value) SkipStep();
        const auto* chars = static_cast<const wchar_t*>(value);
        std::wstring text(chars, length);
        return text.substr(0, text.find(L'\0'));
    }

  private:
    std::vector<BYTE> data_;
};

// ---------------------------------------------------------------------------------------
// The box.

class frmAbout {
  public:
    explicit frmAbout(HMODULE source) : source_(source) {}

    void Show(HWND owner) {
        const TemplateWriter boxTemplate = BuildTemplate();
        if (DialogBoxIndirectParamW(GetModuleHandleW(nullptr), boxTemplate.Get(), owner, &Proc,
                                    reinterpret_cast<LPARAM>(this)) == -1)
            RaiseApiError(GetLastError(), kCannotShowAboutText);
        // What ended the box early reaches the owner's handler, out of the system's code.
        if (failure_) std::rethrow_exception(failure_);
    }

  private:
    static INT_PTR CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
        auto* self = reinterpret_cast<frmAbout*>(GetWindowLongPtrW(hwnd, DWLP_USER));
        if (msg == WM_INITDIALOG) {
            self = reinterpret_cast<frmAbout*>(lp);
            self->hwnd_ = hwnd;
            SetWindowLongPtrW(hwnd, DWLP_USER, lp);
        }
        if (!self) return FALSE;
        try {
            return self->OnMessage(msg, wp, lp);
        } catch (...) {
            // The box drops the failures it expects where they happen; anything else (out of
            // memory) ends it and is raised again once the dialog has returned, since nothing
            // may unwind into the system's code.
            if (!self->failure_) self->failure_ = std::current_exception();
            EndDialog(hwnd, IDCANCEL);
        }
        return FALSE;
    }

    INT_PTR OnMessage(UINT msg, WPARAM wp, LPARAM lp) {
        switch (msg) {
            case WM_INITDIALOG: OnInitDialog(); return TRUE;  // focus on cmdOK
            case WM_DPICHANGED:
                if (lp) OnDpiChanged(LOWORD(wp), *reinterpret_cast<const RECT*>(lp));
                return TRUE;
            case WM_CTLCOLORSTATIC:
                return OnCtlColorStatic(reinterpret_cast<HDC>(wp), reinterpret_cast<HWND>(lp));
            case WM_COMMAND:
                if (HIWORD(wp) == BN_CLICKED) OnCommand(LOWORD(wp));
                return TRUE;
        }
        return FALSE;
    }

    void OnCommand(int id) {
        switch (id) {
            case kIdCmdOK: cmdOK_Click(); break;
            case IDCANCEL: cmdOK_Click(); break;  // Esc and the close button
            case kIdCmdSystemInfo: cmdSystemInfo_Click(); break;
        }
    }

    void cmdOK_Click() { EndDialog(hwnd_, IDOK); }
    void cmdSystemInfo_Click() { StartSystemInfo(hwnd_); }

    // lblTitle is black whatever the system's text colour.
    INT_PTR OnCtlColorStatic(HDC dc, HWND control) {
        if (GetDlgCtrlID(control) != kIdLblTitle) return FALSE;
        SetTextColor(dc, RGB(0, 0, 0));
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
    }

    void OnInitDialog() {
        dpi_ = static_cast<int>(WindowDpi(hwnd_));
        ApplyFont();
        Form_Load();
        LayOut();
        CentreOnOwner();
    }

    // Moved to a monitor of another density: the system's rectangle for the new dpi gives
    // the place; the size follows from the texts at the new dpi.
    void OnDpiChanged(UINT dpi, const RECT& suggested) {
        if (dpi == 0) return;
        dpi_ = static_cast<int>(dpi);
        ApplyFont();
        try {
            ShowProgramIcon();
        } catch (const SkippedStep&) {
            // The icon of the old size stays.
        }
        SetWindowPos(hwnd_, nullptr, suggested.left, suggested.top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        LayOut();
        InvalidateRect(hwnd_, nullptr, TRUE);
    }

    // "MS UI Gothic" 9 pt with the Japanese character set, for the box's dpi; the system
    // substitutes a Japanese face where that one is missing.
    void ApplyFont() {
        UniqueFont font = CreateUiFont(dpi_);
        if (!font) return;
        SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), FALSE);
        for (const int id : kControlIds)
            SendDlgItemMessageW(hwnd_, id, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), FALSE);
        font_ = std::move(font);  // the controls have let go of the old one
    }

    // A control's text as the control lays it out: a label's wrapped at `wrapWidth`, a
    // button's caption on one line without its access key's marker.
    TextSize MeasureText(HDC dc, int id, int wrapWidth) {
        HWND control = GetDlgItem(hwnd_, id);
        const int length = GetWindowTextLengthW(control);
        std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
        text.resize(static_cast<std::size_t>(GetWindowTextW(control, text.data(), length + 1)));
        if (text.empty()) return {};
        RECT need{0, 0, wrapWidth, 0};
        const UINT format =
            wrapWidth > 0 ? DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX : DT_CALCRECT | DT_SINGLELINE;
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &need, format);
        return {need.right - need.left, need.bottom - need.top};
    }

    AboutTexts MeasureTexts() {
        AboutTexts texts;
        const WindowDC dc(hwnd_);
        if (!dc.get()) return texts;
        const SelectedObject font(dc.get(), font_.get());
        const int wrap = AboutLabelWrapWidth(dpi_);
        texts.title = MeasureText(dc.get(), kIdLblTitle, wrap);
        texts.copyright = MeasureText(dc.get(), kIdLblCopyright, wrap);
        texts.version = MeasureText(dc.get(), kIdLblVersion, wrap);
        texts.ok = MeasureText(dc.get(), kIdCmdOK, 0);
        texts.systemInfo = MeasureText(dc.get(), kIdCmdSystemInfo, 0);
        return texts;
    }

    void LayOut() {
        const AboutLayout layout = LayOutAboutBox(dpi_, MeasureTexts());
        const std::pair<int, AboutPlace> places[] = {{kIdImgIcon, layout.icon},
                                                     {kIdLblTitle, layout.title},
                                                     {kIdLblCopyright, layout.copyright},
                                                     {kIdLblVersion, layout.version},
                                                     {kIdCmdOK, layout.ok},
                                                     {kIdCmdSystemInfo, layout.systemInfo}};
        for (const auto& [id, place] : places)
            SetWindowPos(GetDlgItem(hwnd_, id), nullptr, place.x, place.y, place.width,
                         place.height, SWP_NOZORDER | SWP_NOACTIVATE);
        SetInnerSize(layout.innerWidth, layout.innerHeight);
    }

    // The outer size that gives the inner size, read back from the window itself so any
    // border and caption height comes out right.
    void SetInnerSize(int innerWidth, int innerHeight) {
        RECT outer{}, inner{};
        GetWindowRect(hwnd_, &outer);
        GetClientRect(hwnd_, &inner);
        const int width = (outer.right - outer.left) - inner.right + innerWidth;
        const int height = (outer.bottom - outer.top) - inner.bottom + innerHeight;
        SetWindowPos(hwnd_, nullptr, 0, 0, width, height,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    // Centred on the owner, kept inside the work area of the owner's monitor so a box over
    // an owner near the screen edge (or minimised) can still be seen and closed.
    void CentreOnOwner() {
        RECT box{};
        GetWindowRect(hwnd_, &box);
        const int width = box.right - box.left;
        const int height = box.bottom - box.top;
        HWND owner = GetWindow(hwnd_, GW_OWNER);
        MONITORINFO monitor{};
        monitor.cbSize = sizeof(monitor);
        GetMonitorInfoW(MonitorFromWindow(owner ? owner : hwnd_, MONITOR_DEFAULTTOPRIMARY),
                        &monitor);
        const RECT& work = monitor.rcWork;
        RECT area = work;
        if (owner && !IsIconic(owner)) GetWindowRect(owner, &area);
        int x = area.left + ((area.right - area.left) - width) / 2;
        int y = area.top + ((area.bottom - area.top) - height) / 2;
        x = std::max<int>(work.left, std::min<int>(x, work.right - width));
        y = std::max<int>(work.top, std::min<int>(y, work.bottom - height));
        SetWindowPos(hwnd_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    // Each step stands alone: a failed one is dropped, leaves its target as it was and the
    // next one runs. A failure that is not the step's own (out of memory) ends the box.
    void Form_Load() {
        const auto step = [](auto&& action) {
            try {
                action();
            } catch (const SkippedStep&) {
            }
        };
        step([&] { SetCaption(); });
        std::wstring versionText;
        step([&] { versionText = ReadVersionText(); });
        step([&] { SetLabel(kIdLblVersion, kAboutVersionPrefix + versionText); });
        step([&] { SetLabel(kIdLblTitle, VersionRecord(source_).Text(L"ProductName")); });
        step([&] { SetLabel(kIdLblCopyright, VersionRecord(source_).Text(L"LegalCopyright")); });
        step([&] { ShowProgramIcon(); });
    }

    void SetCaption() {
        const std::wstring caption = std::wstring(kAppTitle) + kAboutCaptionSuffix;
        if (!SetWindowTextW(hwnd_, caption.c_str())) SkipStep();
    }

    // Major and minor of the file version, and its last field as the revision.
    std::wstring ReadVersionText() {
        const VS_FIXEDFILEINFO fixed = VersionRecord(source_).Fixed();
        return FormatVersionText(HIWORD(fixed.dwFileVersionMS), LOWORD(fixed.dwFileVersionMS),
                                 LOWORD(fixed.dwFileVersionLS));
    }

    void SetLabel(int id, const std::wstring& text) {
        if (!SetDlgItemTextW(hwnd_, id, text.c_str())) SkipStep();
    }

    // At the size AboutLayout gives it (kIcon) at the box's dpi: 32 by 32 pixels at 96 dpi.
    void ShowProgramIcon() {
        const int size = LayOutAboutBox(dpi_, {}).icon.width;
        UniqueIcon icon(static_cast<HICON>(
            LoadImageW(source_, MAKEINTRESOURCEW(IDI_TAVOLIN), IMAGE_ICON, size, size, 0)));
        if (!icon) SkipStep();
        SendDlgItemMessageW(hwnd_, kIdImgIcon, STM_SETICON, reinterpret_cast<WPARAM>(icon.get()),
                            0);
        icon_ = std::move(icon);
    }

    HMODULE source_;
    HWND hwnd_ = nullptr;
    int dpi_ = kDesignDpi;  // until the box knows its monitor
    UniqueFont font_;       // both outlive the dialog's controls: the box ends before frmAbout
    UniqueIcon icon_;
    std::exception_ptr failure_;
};

}  // namespace

void ShowAboutBox(HWND owner) {
    ShowAboutBox(owner, GetModuleHandleW(nullptr));
}

void ShowAboutBox(HWND owner, HMODULE source) {
    frmAbout(source).Show(owner);
}

}  // namespace tavolin
