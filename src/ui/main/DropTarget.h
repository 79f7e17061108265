// The display box's OLE drop target. It knows only the window it serves: every drag event
// is sent to that window as a message (kMsgDragOver, kMsgDragDrop), and the window's own
// message routing hands it to the form's handlers, which decide the effect.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <wrl/client.h>

namespace tavolin {

// What a drag message carries in its lParam. The handler sets `effect`; `failed` tells the
// drop target that the handler raised an error (the drag is then refused).
struct DragEvent {
    IDataObject* data = nullptr;
    DWORD* effect = nullptr;
    bool failed = false;
};
inline constexpr UINT kMsgDragOver = WM_APP + 10;  // drag enter and drag over
inline constexpr UINT kMsgDragDrop = WM_APP + 11;

class DropTarget final : public IDropTarget {
  public:
    static Microsoft::WRL::ComPtr<DropTarget> Create(HWND window);

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IDropTarget
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keyState, POINTL point,
                                        DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragOver(DWORD keyState, POINTL point, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragLeave() override;
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keyState, POINTL point,
                                   DWORD* effect) override;

  private:
    explicit DropTarget(HWND window) : window_(window) {}
    ~DropTarget() = default;
    HRESULT Send(UINT message, IDataObject* data, DWORD* effect) noexcept;

    HWND window_;
    LONG refs_ = 1;
    // The data of the drag in progress; DragOver does not receive it again.
    Microsoft::WRL::ComPtr<IDataObject> data_;
};

}  // namespace tavolin
