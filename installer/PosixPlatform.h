// TPlatform on POSIX systems, for running and testing the installer's logic natively:
// '/' separates folders and a given folder stands in for the Windows directory.
#pragma once

#include "KopiroCore.h"

namespace installer {

class TPosixPlatform : public TPlatform {
  public:
    // `current` stands in for the process's current directory when it is not empty.
    TPosixPlatform(std::string exe, std::string parameter, std::string windowsDirectory, std::string current = "")
        : Exe(std::move(exe)), Parameter(std::move(parameter)), Windows(std::move(windowsDirectory)),
          Current(std::move(current)) {}
    char Separator() const override { return '/'; }
    std::string CurrentDirectory() override;
    std::string ExecutablePath() override { return Exe; }
    std::string Parameter1() override { return Parameter; }
    std::string WindowsDirectory() override { return Windows; }
    bool FileExists(const std::string &path) override;
    TCopyResult CopyToNew(const std::string &from, const std::string &to) override;
    bool MoveNoReplace(const std::string &from, const std::string &to) override;
    void Remove(const std::string &path) override;
    unsigned long ProcessId() override;

  private:
    std::string Exe, Parameter, Windows, Current;
};

} // namespace installer
