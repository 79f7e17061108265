#include "common/RaisedError.h"

namespace tavolin {

std::wstring StandardErrorText(std::int32_t number) {
    switch (number) {
        case kErrOverflow: return L"オーバーフローしました。";
        case kErrSubscriptOutOfRange: return L"インデックスが有効範囲にありません。";
        case kErrRegistryAccess: return L"システム レジストリにアクセスできません。";
    }
    return {};
}

void RaiseStandardError(std::int32_t number) {
    throw RaisedError{number, StandardErrorText(number)};
}

}  // namespace tavolin
