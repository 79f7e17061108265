#include "ui/main/DropTarget.h"

namespace tavolin {

Microsoft::WRL::ComPtr<DropTarget> DropTarget::Create(HWND window) {
    Microsoft::WRL::ComPtr<DropTarget> target;
    target.Attach(new DropTarget(window));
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

// Sent, not posted: the window answers before OLE's drag loop goes on. A window that does
// not handle the message (gone, or the program has ended) leaves the drag refused, and so
// does a handler that failed: nothing may unwind into OLE's drag loop.
HRESULT DropTarget::Send(UINT message, IDataObject* data, DWORD* effect) noexcept {
    DWORD answer = DROPEFFECT_NONE;
    DragEvent event{data, &answer, false};
    SendMessageW(window_, message, 0, reinterpret_cast<LPARAM>(&event));
    if (effect) *effect = event.failed ? DROPEFFECT_NONE : answer;
    return event.failed ? E_UNEXPECTED : S_OK;
}

HRESULT DropTarget::DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) {
    data_ = data;
    return Send(kMsgDragOver, data, effect);
}

// OLE passes the data object only to DragEnter and Drop; DragOver answers for the one kept.
HRESULT DropTarget::DragOver(DWORD, POINTL, DWORD* effect) {
    return Send(kMsgDragOver, data_.Get(), effect);
}

HRESULT DropTarget::DragLeave() {
    data_.Reset();
    return S_OK;
}

HRESULT DropTarget::Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) {
    data_.Reset();
    return Send(kMsgDragDrop, data, effect);
}

}  // namespace tavolin
