// TPlatform on Windows: the process's folders, parameter 1, the Windows directory and
// the file calls of the Win32 API (ANSI).
#pragma once

#include "KopiroCore.h"

namespace installer {

class TWin32Platform : public TPlatform {
  public:
    char Separator() const override { return '\\'; }
    std::string CurrentDirectory() override;
    std::string ExecutablePath() override;
    std::string Parameter1() override;
    std::string WindowsDirectory() override;
    bool FileExists(const std::string &path) override;
    TCopyResult CopyToNew(const std::string &from, const std::string &to) override;
    bool MoveNoReplace(const std::string &from, const std::string &to) override;
    void Remove(const std::string &path) override;
    unsigned long ProcessId() override;
};

} // namespace installer
