// A data object as a drag source hands it over: a file list (CF_HDROP, wide DROPFILES)
// and/or a Unicode text, nothing else.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <shlobj.h>
#include <wrl/client.h>

#include <cstring>
#include <string>
#include <vector>

namespace tavolin::test {

// Answers an OLE drop or paste from memory: the factory that built it fixes whether it offers a
// file list or a text. QueryGetData decides what is on offer, and GetData asks it first, then
// builds a fresh global block on each call, so one object can be read repeatedly. The object lives
// on the heap by its reference count alone. Enumerating formats, storing data and change
// notifications are refused, so a receiver has to ask for a format by name.
class HandMadeDataObject final : public IDataObject {
  public:
    static Microsoft::WRL::ComPtr<IDataObject> Files(const std::vector<std::wstring>& paths) {
        // The count starts at 1 for the creator, and Attach takes over that reference without
        // adding one. Assigning the raw pointer instead would raise the count to 2 and the object
        // would never be deleted.
        auto* object = new HandMadeDataObject();
        object->files_ = paths;
        // Set apart from the paths, so an object made from an empty list still offers CF_HDROP and
        // does not turn into a text object.
        object->hasFiles_ = true;
        Microsoft::WRL::ComPtr<IDataObject> result;
        result.Attach(object);
        return result;
    }
    static Microsoft::WRL::ComPtr<IDataObject> Text(const std::wstring& text) {
        auto* object = new HandMadeDataObject();
        object->text_ = text;
        Microsoft::WRL::ComPtr<IDataObject> result;
        result.Attach(object);
        return result;
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (riid == IID_IUnknown || riid == IID_IDataObject) {
            *out = static_cast<IDataObject*>(this);
            // The pointer handed out carries its own reference, which the caller gives back
            // through Release.
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        // The new count is kept in a local because the member no longer exists once the object has
        // deleted itself.
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
        const HRESULT offered = QueryGetData(format);
        // A refused format returns here with the caller's medium untouched.
        if (offered != S_OK) return offered;
        *medium = {};
        medium->tymed = TYMED_HGLOBAL;
        // The block passes to the receiver: the cleared medium names no other owner, so
        // ReleaseStgMedium frees it. QueryGetData has let through just two formats, so whatever is
        // not CF_HDROP is text.
        medium->hGlobal = format->cfFormat == CF_HDROP ? MakeDropFiles() : MakeText();
        ++getDataCalls_;
        return medium->hGlobal ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
        if (!format) return E_INVALIDARG;
        // The field is a set of bits, so a request that accepts several media passes as long as
        // global memory is among them.
        if (!(format->tymed & TYMED_HGLOBAL)) return DV_E_TYMED;
        if (format->cfFormat == CF_HDROP && hasFiles_) return S_OK;
        if (format->cfFormat == CF_UNICODETEXT && !hasFiles_) return S_OK;
        return DV_E_FORMATETC;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
        out->ptd = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }

  private:
    HandMadeDataObject() = default;
    // Private, so the object cannot be put on the stack, where Release would delete memory that
    // new never gave.
    ~HandMadeDataObject() = default;

    // DROPFILES, then each path with its NUL, then one more NUL.
    HGLOBAL MakeDropFiles() const {
        std::wstring list;
        for (const auto& path : files_) list += path + L'\0';
        // The list ends with an empty name; an empty list is that name alone, doubled so
        // that no reader runs past it.
        list += files_.empty() ? std::wstring(2, L'\0') : std::wstring(1, L'\0');
        // For the single path "a" the list is three characters, so the block is the 20-byte header
        // plus 6 bytes.
        const SIZE_T bytes = sizeof(DROPFILES) + list.size() * sizeof(wchar_t);
        HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
        if (!memory) return nullptr;
        auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
        // Offset from the start of the block to the first name, which here follows the header
        // directly.
        drop->pFiles = sizeof(DROPFILES);
        drop->fWide = TRUE;
        std::memcpy(reinterpret_cast<BYTE*>(drop) + sizeof(DROPFILES), list.data(),
                    list.size() * sizeof(wchar_t));
        GlobalUnlock(memory);
        return memory;
    }
    HGLOBAL MakeText() const {
        // Counts the closing NUL, which c_str supplies: "ab" takes 6 bytes, and an empty text
        // still gives a 2-byte block.
        const SIZE_T bytes = (text_.size() + 1) * sizeof(wchar_t);
        HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
        if (!memory) return nullptr;
        std::memcpy(GlobalLock(memory), text_.c_str(), bytes);
        GlobalUnlock(memory);
        return memory;
    }

    ULONG refs_ = 1;
    bool hasFiles_ = false;
    std::vector<std::wstring> files_;
    std::wstring text_;
    int getDataCalls_ = 0;
};

}  // namespace tavolin::test
