#include "ui/about/VersionText.h"

namespace tavolin {
namespace {

// The last `count` characters of `text`, or all of it when it is shorter.
std::wstring Right(const std::wstring& text, std::size_t count) {
    return text.size() <= count ? text : text.substr(text.size() - count);
}

}  // namespace

std::wstring FormatVersionText(int major, int minor, int revision) {
    return std::to_wstring(major) + L"." + Right(L"0" + std::to_wstring(minor), 2) + L"." +
           Right(L"000" + std::to_wstring(revision), 4);
}

}  // namespace tavolin
