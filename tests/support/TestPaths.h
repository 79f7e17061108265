// Where the Wine tests find their fixtures, and folders of their own to write into.
#pragma once

#include <string>
#include <vector>

#include "support/TestHelpers.h"

namespace tavolin::test {

// A file of the source tree, as a Windows path (Z:\...).
std::wstring SourcePath(const std::wstring& relative);

// A Linux path (such as /usr/share/nsis/...) as a Windows path (Z:\...).
std::wstring HostPath(const std::string& linuxPath);

// C:\windows\system32\<name> of the prefix.
std::wstring SystemPath(const std::wstring& name);

bool FileExistsW(const std::wstring& path);

// The files (not folders) matching `pattern`, a Windows path with a wildcard in its last part,
// sorted.
std::vector<std::wstring> FilesMatching(const std::wstring& pattern);

// A fresh empty folder under the temp folder, removed with everything in it at the end.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::wstring& Path() const { return path_; }
    std::wstring File(const std::wstring& name) const { return path_ + L"\\" + name; }

  private:
    std::wstring path_;
};

}  // namespace tavolin::test
