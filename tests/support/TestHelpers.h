// What every test shares, natively and under Wine: one byte-vector type, whole files in and
// out, the names in a folder, and wide text narrowed for test messages.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tavolin::test {

using ByteVec = std::vector<std::uint8_t>;

// Every byte of a file; empty when it cannot be read.
ByteVec ReadAll(const std::filesystem::path& path);

// Creates or replaces the file with `bytes`; throws std::runtime_error naming the file when
// it cannot.
void WriteFileBytes(const std::filesystem::path& path, const ByteVec& bytes);

// The names in a folder, sorted; none when it cannot be listed.
std::vector<std::wstring> NamesIn(const std::filesystem::path& folder);

// UTF-8 of a wide text (UTF-16 or UTF-32, as wchar_t is); a lone surrogate becomes U+FFFD.
std::string Narrow(std::wstring_view text);

}  // namespace tavolin::test
