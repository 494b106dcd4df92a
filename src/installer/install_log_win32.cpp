#include "installer/install_log_win32.h"

#include <cstdio>
#include <string>

namespace sfx {
namespace {

constexpr UINT kTextCodePage = 936;

AnsiText Utf8Of(ByteView cp936) {
    if (cp936.empty()) return {};
    const int wideLength = MultiByteToWideChar(kTextCodePage, 0, cp936.data(), int(cp936.size()), nullptr, 0);
    std::wstring wide(std::size_t(wideLength > 0 ? wideLength : 0), L'\0');
    MultiByteToWideChar(kTextCodePage, 0, cp936.data(), int(cp936.size()), wide.data(), wideLength);
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
    AnsiText utf8(std::size_t(length > 0 ? length : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

}  // namespace

void InstallLog::Open(ByteView path, ByteView installerName) {
    file_ = UniqueFile(CreateFileA(AnsiText(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04u-%02u-%02u %02u:%02u:%02u ", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond);
    Write(stamp + Utf8Of(installerName));
}

void InstallLog::Line(ByteView text) { Write(Utf8Of(text)); }

void InstallLog::End(std::int32_t exitCode) {
    Write("exit code " + std::to_string(exitCode));
    file_.reset();
}

void InstallLog::Write(const AnsiText& utf8) {
    if (!file_) return;
    const AnsiText line = utf8 + "\r\n";
    DWORD written = 0;
    WriteFile(file_.get(), line.data(), DWORD(line.size()), &written, nullptr);
}

}  // namespace sfx
