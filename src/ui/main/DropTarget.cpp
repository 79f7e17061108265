#include "ui/main/DropTarget.h"

#include "ui/main/frmMain.h"

namespace tavolin {
namespace {

// Nothing may unwind into OLE's drag loop: a failure refuses the drop instead.
template <class Body>
HRESULT Guarded(DWORD* effect, Body&& body) noexcept {
    try {
        body();
        return S_OK;
    } catch (...) {
        if (effect) *effect = DROPEFFECT_NONE;
        return E_UNEXPECTED;
    }
}

}  // namespace

Microsoft::WRL::ComPtr<DropTarget> DropTarget::Create(frmMain& form) {
    Microsoft::WRL::ComPtr<DropTarget> target;
    target.Attach(new DropTarget(form));
    return target;
}

HRESULT DropTarget::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDropTarget) {
        *object = static_cast<IDropTarget*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG DropTarget::AddRef() {
    return static_cast<ULONG>(InterlockedIncrement(&refs_));
}

ULONG DropTarget::Release() {
    const LONG left = InterlockedDecrement(&refs_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
}

HRESULT DropTarget::DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) {
    return Guarded(effect, [&] {
        data_ = data;
        form_.picDisp_OLEDragOver(data, effect);
    });
}

// OLE passes the data object only to DragEnter and Drop; DragOver answers for the one kept.
HRESULT DropTarget::DragOver(DWORD, POINTL, DWORD* effect) {
    return Guarded(effect, [&] { form_.picDisp_OLEDragOver(data_.Get(), effect); });
}

HRESULT DropTarget::DragLeave() {
    data_.Reset();
    return S_OK;
}

HRESULT DropTarget::Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) {
    data_.Reset();
    return Guarded(effect, [&] { form_.picDisp_OLEDragDrop(data, effect); });
}

}  // namespace tavolin
