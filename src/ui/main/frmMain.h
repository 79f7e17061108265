// The main window: a display box with the current icon, a scroll bar that chooses it and
// a status line. Every command is in the popup menu; the handlers keep the names of the
// controls and events they serve (picDisp_Paint, mnuPopupFileOpen_Click, Form_KeyDown).
//
// The program object (app/mdlMain.h) makes the window and gives it what it uses: the icon
// library, the settings and the program's lifetime, through which Unload ends the program.
// Nothing here includes app/; the window reaches the single instances only through these.
//
// The class is split by concern over several files:
//   frmMain.cpp          window classes, creation, message routing to the handlers (the drop
//                        target's events included), Load/Unload
//   frmMainLayout.cpp    InitializeWindow, ArrangeControls, SetClientSize
//   frmMainDisplay.cpp   DrawCurrentIcon, ApplyLibrary, next/previous, paint and scroll events
//   frmMainMenu.cpp      RefreshMenuState, the three triggers, the chosen item's dispatch, exit
//   frmMainCommands.cpp  view commands and the key-down shortcuts
//   frmMainFiles.cpp     open dialog, recent files, drag and drop, the load sequence
//   frmMainSave.cpp      save as icon file, copy to the clipboard
//   frmMainAbout.cpp     the about box
// and uses classes of its own folder that know nothing of it:
//   PopupMenu            the popup menu (PopupMenu.h): the MenuTree the window writes, the
//                        real menu built from it for each popup, the item chosen
//   DropTarget           the display box's OLE drop target: sends each drag event to the box
//   MenuTree, Palette, KeyMap   the menu's items, the colours, the one key table (portable)
//
// Where each concern lives, from the window down:
//   the keys      KeyMap.h: each shortcut's key, modifiers, command and menu text, once;
//                 frmMainCommands.cpp runs them, frmMainMenu.cpp shows their texts
//   the save      frmMainSave.cpp: the dialogs and the messages; the file's bytes come from
//                 library/IconFileWriter_win.h (the icon on show; IconFileWriter.h the
//                 format, IconAllSizes.h every size), common/WholeFile.h writes them
//   the dpi       ui/shared/WindowDpi.h (a window's dpi, the metrics at it),
//                 ui/shared/DpiScale.h (lengths at a dpi), common/ScreenDpi.h (the
//                 screen's); frmMainLayout.cpp lays the window out at its dpi
//   the texts     MainWindowTexts.h; those other folders show too, common/MessageTexts.h
//   the about box ui/about/frmAbout.h, opened by frmMainAbout.cpp
#pragma once

#include <windows.h>
#include <objidl.h>
#include <ocidl.h>
#include <olectl.h>
#include <wrl/client.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/Win32Handles.h"
#include "library/IconSizes.h"
#include "ui/main/IconFrame.h"
#include "ui/main/MenuTree.h"
#include "ui/shared/DpiScale.h"

namespace tavolin {

class clsIconLibrary;
class clsTavolinSettings;
class PopupMenu;
class DropTarget;
class ProgramLifetime;
struct DragEvent;

class frmMain {
  public:
    // The window shows `library` with `settings` and ends the program through `lifetime`;
    // all three outlive it.
    frmMain(clsIconLibrary& library, clsTavolinSettings& settings, ProgramLifetime& lifetime);
    ~frmMain();
    frmMain(const frmMain&) = delete;
    frmMain& operator=(const frmMain&) = delete;

    // Creates the window and its controls, raises Load (InitializeWindow, then shows the
    // window). Errors pass to the caller, start-up, which reports them and ends the program.
    void Load();
    // Closes the window in any way the user can (exit item, close button, Alt+F4): raises
    // Unload, which ends the program.
    void Unload();

    HWND Hwnd() const { return hwnd_; }
    HWND picBox() const { return picBox_; }
    HWND picDisp() const { return picDisp_; }
    HWND vsbSelIcon() const { return vsbSelIcon_; }
    HWND picClipImage() const { return picClipImage_; }
    HWND lblStatus() const { return lblStatus_; }
    HFONT Font() const { return font_.get(); }
    PopupMenu& Menu() { return *menu_; }

    // Key preview: the message loop hands every key message here before it is dispatched
    // to the control with the focus; the key still reaches that control afterwards.
    void PreviewKeyMessage(const MSG& msg);

    // --- layout (frmMainLayout.cpp)
    void InitializeWindow();
    void ArrangeControls();
    // `width` and `height` are the wanted inner size in the target's own unit (pixels for
    // every window here); the target keeps its position.
    void SetClientSize(HWND target, float width, float height);
    // The dpi the window lays itself out and draws at: its monitor's, or the one the last
    // dpi change named.
    UINT Dpi() const { return dpi_; }
    // A design length in pixels at 96 dpi (the display sizes) at the window's dpi.
    int DesignPixels(int pixelsAt96) const;
    // The system's large and small icon sizes at the window's dpi: the sizes of its pictures.
    IconSizes IconSizesAtDpi() const;
    // WM_DPICHANGED: the window moves to `suggested` (the system's rectangle for the new
    // dpi), lays itself out at `dpi` and has the library make its pictures again at the new
    // sizes, keeping the current icon. Pictures that cannot be made again (the file is gone)
    // stay as they were and are drawn at the new display size.
    void Form_DpiChanged(UINT dpi, const RECT& suggested);

    // --- display and navigation (frmMainDisplay.cpp)
    void DrawCurrentIcon();
    void ApplyLibrary();
    void mnuPopupViewNext_Click();
    void mnuPopupViewPrev_Click();
    void picDisp_Paint(HDC target);
    void vsbSelIcon_Change();
    void vsbSelIcon_Scroll();
    // The scroll bar keeps the only copy of the current index (16-bit signed semantics).
    std::int16_t ScrollValue() const;
    std::int16_t ScrollMin() const;
    std::int16_t ScrollMax() const;
    // Sets the position and raises Change, as the scroll control does for a program change.
    void SetScrollValue(int value);
    // The picture the display shows: large or small per IconSize at the scroll position.
    Microsoft::WRL::ComPtr<IPictureDisp> CurrentPicture() const;
    // Idle work, run by the message loop while no message waits: reads the pixels of one
    // neighbour of the current icon ahead (the one in the direction of the last step first),
    // giving way, with nothing read, to a message that arrives meanwhile. False when there is
    // nothing left to read.
    bool ReadAheadOne();
    bool ReadAheadPending() const { return readAheadPending_; }

    // --- popup menu (frmMainMenu.cpp)
    void RefreshMenuState();
    void picDisp_MouseDown(int button, int shift, float x, float y);
    void Form_KeyUp(int keyCode, int shift);
    void mnuPopupExit_Click();
    // Runs a chosen menu item's Click handler.
    void OnMenuItem(MenuItem chosen);

    // --- view commands and shortcuts (frmMainCommands.cpp)
    void mnuPopupFileIconSizeItem_Click(std::int16_t index);
    void mnuPopupViewSizeItem_Click(std::int16_t index);
    void mnuPopupViewSizeStretch_Click();
    void mnuPopupViewBackColorItem_Click(std::int16_t index);
    void Form_KeyDown(int keyCode, int shift);

    // --- opening files (frmMainFiles.cpp)
    void mnuPopupFileOpen_Click();
    void mnuPopupFileHistoryItem_Click(std::int16_t index);
    void picDisp_OLEDragOver(IDataObject* data, DWORD* effect);
    void picDisp_OLEDragDrop(IDataObject* data, DWORD* effect);
    // LoadLibrary, ApplyLibrary, HistoryAdd; raises on the first failing step.
    void RunLoadSequence(const std::wstring& path);
    // Makes picDisp an OLE drop target (call once picDisp exists, OLE initialised) and
    // withdraws it again (call before picDisp is destroyed). Both are safe to repeat; a
    // registration the system refuses raises, with the system's text.
    void RegisterDropTarget();
    void RevokeDropTarget();
    // Under Wine, IDropTarget::Drop runs inside the X handling of the drag, which takes no
    // further input until Drop returns: a message box shown there can never be answered.
    // The drop's messages are therefore shown right after it, from the message queue.
    void ShowErrorAfterDrop(std::wstring description);
    static constexpr UINT kMsgShowErrorsAfterDrop = WM_APP + 1;
    // Posted by Load: the work the first paint does not wait for (the drop target).
    static constexpr UINT kMsgAfterFirstPaint = WM_APP + 2;

    // --- saving and copying (frmMainSave.cpp)
    void mnuPopupFileSave_Click();
    // Every image of the icon on show, as its file holds it, in one .ico file; the current
    // picture where the icon has no group of sizes.
    void mnuPopupFileSaveAll_Click();
    void mnuPopupEditCopy_Click();

    // --- about box (frmMainAbout.cpp)
    void mnuPopupAbout_Click();

    // Shows a critical (style 16) message box over the main window with the program title.
    void ShowError(const std::wstring& description) const noexcept;
    // Inside a catch block: the same for the error being handled; never throws, so the
    // window procedures end their error path with it.
    void ShowCurrentError() const noexcept;

  private:
    // The single instances the handlers work on, and the end of the program.
    clsIconLibrary& IconLibrary() const { return library_; }
    clsTavolinSettings& Settings() const { return settings_; }
    // Whether the library holds an icon: what the empty state, the commands and the menu's
    // enabled items all ask.
    bool HasIcons() const;

    // The form's and the picture boxes' one procedure: finds the form, dispatches to the two
    // handlers below.
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    LRESULT OnFormMessage(UINT msg, WPARAM wp, LPARAM lp);
    LRESULT OnPictureBoxMessage(HWND box, UINT msg, WPARAM wp, LPARAM lp);
    void CreateControls();
    // The scroll bar's width and the status line's height (kScrollBarWidthTwips,
    // kStatusLineHeightTwips) at the window's dpi; ArrangeControls keeps both.
    void ApplyDesignSizes();
    void LoadFormIcons();
    // Makes the library's pictures at the sizes of the window's dpi when they are not.
    void RemakePicturesForDpi();

    clsIconLibrary& library_;
    clsTavolinSettings& settings_;
    ProgramLifetime& lifetime_;
    HWND hwnd_ = nullptr;
    HWND picBox_ = nullptr;
    HWND picDisp_ = nullptr;
    HWND vsbSelIcon_ = nullptr;
    HWND picClipImage_ = nullptr;
    HWND lblStatus_ = nullptr;
    UniqueFont font_;        // freed after the window that uses it
    UINT dpi_ = kDesignDpi;  // until the window knows its monitor
    std::unique_ptr<PopupMenu> menu_;
    Microsoft::WRL::ComPtr<DropTarget> dropTarget_;
    bool unloaded_ = false;

    // --- window: creation, routing, drawing (frmMain.cpp, frmMainDisplay.cpp)
    void OnScrollNotification(WORD code);  // vsbSelIcon's WM_VSCROLL: Change or Scroll
    // The popup at a point on the screen; the chosen item's Click runs before it returns.
    void ShowPopupMenu(POINT screenPoint);
    void OnDragMessage(UINT msg, DragEvent& drag) noexcept;  // the drop target's messages
    // The frame of the current state, and the picture it shows (none when empty).
    FrameKey CurrentFrameKey(Microsoft::WRL::ComPtr<IPictureDisp>& picture) const;
    // The frame the state would have with the icon at `index` current, and its picture.
    FrameKey FrameKeyAt(std::int32_t index, Microsoft::WRL::ComPtr<IPictureDisp>& picture) const;
    // WM_PAINT's and WM_PRINTCLIENT's drawing: the current state into `target`, nothing more.
    void PaintCurrentIcon(HDC target) const;
    void SetStatusText(const std::wstring& text);
    UniqueIcon bigIcon_;  // the window's icons, released after the window
    UniqueIcon smallIcon_;

    // --- files: messages of a drop, waiting for the drop to return (frmMainFiles.cpp)
    void ShowErrorsAfterDrop();
    std::vector<std::wstring> errorsAfterDrop_;

    // --- display cache (frmMainDisplay.cpp): what the last drawing read and composed.
    // Every repaint draws again; drawing an unchanged state only puts the kept frame on the
    // screen. Rasters are kept for the current icon and, read ahead
    // while the program is idle, its neighbours, so that a step either way finds its pixels
    // ready. Each kept picture is held, so that its icon handle, which keys the pixels,
    // cannot be reused by another icon while it is kept; a load drops them all.
    struct KeptRaster {
        Microsoft::WRL::ComPtr<IPictureDisp> picture;
        PictureKey key;
        IconRaster raster;
    };
    static constexpr std::size_t kKeptRasters = 3;  // the current icon and two neighbours
    const IconRaster& RasterOf(const Microsoft::WRL::ComPtr<IPictureDisp>& picture,
                               const PictureKey& key);
    const KeptRaster* FindKept(const PictureKey& key);
    KeptRaster& Keep(const Microsoft::WRL::ComPtr<IPictureDisp>& picture, const PictureKey& key,
                     IconRaster raster);
    Microsoft::WRL::ComPtr<IPictureDisp> PictureAt(std::int32_t index) const;
    std::vector<KeptRaster> rasters_;  // most recently used last
    bool readAheadPending_ = false;    // a neighbour may still be unread
    int lastStep_ = 1;                 // +1 after the next icon, -1 after the previous one
    IconFrame frame_;
    // The frame of the next icon in the direction of the last step, composed when its pixels
    // are read ahead: the step to it then only puts it up.
    IconFrame ahead_;
};

}  // namespace tavolin
