// The display box's OLE drop target: it forwards every drag event to the main window's
// handlers, which decide the effect.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <wrl/client.h>

namespace tavolin {

class frmMain;

class DropTarget final : public IDropTarget {
  public:
    static Microsoft::WRL::ComPtr<DropTarget> Create(frmMain& form);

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
    explicit DropTarget(frmMain& form) : form_(form) {}
    ~DropTarget() = default;

    frmMain& form_;
    LONG refs_ = 1;
    // The data of the drag in progress; DragOver does not receive it again.
    Microsoft::WRL::ComPtr<IDataObject> data_;
};

}  // namespace tavolin
