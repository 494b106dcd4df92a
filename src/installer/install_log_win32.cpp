/*
 * Appends the course of an install to a UTF-8 text file. Open writes a local time stamp with the
 * installer's name, Line adds one entry, and End records the exit code and closes the file.
 */
#include "installer/install_log_win32.h"

#include <cstdio>
#include <string>

#include "utils/wide_text.h"

namespace sfx {
namespace {

AnsiText Utf8OfText(ByteView cp936) { return Utf8Of(WideOf(cp936)); }

}  // namespace

void InstallLog::Open(ByteView path, ByteView installerName) {
    // Append access with OPEN_ALWAYS keeps the entries of earlier runs and adds after them.
    file_ = UniqueFile(CreateFileW(WideOf(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04u-%02u-%02u %02u:%02u:%02u ", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond);
    Write(stamp + Utf8OfText(installerName));
}

void InstallLog::Line(ByteView text) { Write(Utf8OfText(text)); }

void InstallLog::End(std::int32_t exitCode) {
    Write("exit code " + std::to_string(exitCode));
    file_.reset();
}

void InstallLog::Write(const AnsiText& utf8) {
    // Without an open file, as after End, lines are dropped silently.
    if (!file_) return;
    const AnsiText line = utf8 + "\r\n";
    DWORD written = 0;
    WriteFile(file_.get(), line.data(), DWORD(line.size()), &written, nullptr);
}

}  // namespace sfx
