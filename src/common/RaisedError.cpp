#include "common/RaisedError.h"

#include <new>

#include "common/MessageTexts.h"

namespace tavolin {

std::wstring StandardErrorText(std::int32_t number) {
    switch (number) {
        case ErrInvalidArgument: return L"プロシージャの呼び出し、または引数が不正です。";
        case ErrOverflow: return L"オーバーフローしました。";
        case ErrSubscriptOutOfRange: return L"インデックスが有効範囲にありません。";
        case ErrRegistryAccess: return L"システム レジストリにアクセスできません。";
    }
    return {};
}

void RaiseStandardError(std::int32_t number) {
    throw RaisedError{number, StandardErrorText(number)};
}

std::wstring CurrentErrorDescription() {
    try {
        throw;
    } catch (const RaisedError& error) {
        return error.Description;
    } catch (const std::bad_alloc&) {
        return kOutOfMemoryText;
    } catch (...) {
        return kUnexpectedErrorText;
    }
}

}  // namespace tavolin
