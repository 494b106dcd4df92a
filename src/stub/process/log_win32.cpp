/*
 * Appends a run's status lines to one file, converting code page 936 text to UTF-8 by way of
 * UTF-16. Open, Line and End all go through Write, which does nothing while no file is held, so
 * callers can log without asking whether a log exists.
 */
#include "stub/process/log_win32.h"

#include <string>

#include "utils/wide_text.h"

namespace sfx {
namespace {

AnsiText Utf8OfText(ByteView cp936) { return Utf8Of(WideOf(cp936)); }

// `value` in at least `width` digits. Formatted here: snprintf would bring
// MinGW's whole printf, floating point included, into the stub.
AnsiText Digits(unsigned value, std::size_t width) {
    AnsiText digits = std::to_string(value);
    // The comparison keeps the unsigned subtraction from wrapping: 7 in width 2 becomes "07", 2024
    // in width 2 stays "2024".
    return AnsiText(width > digits.size() ? width - digits.size() : 0, '0') + digits;
}

}  // namespace

void InstallLog::Open(ByteView path, ByteView installerName) {
    // Append access alone puts each write at the file's end, and OPEN_ALWAYS keeps what earlier
    // runs wrote.
    file_ = UniqueFile(CreateFileW(WideOf(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    SYSTEMTIME now{};
    GetLocalTime(&now);
    const AnsiText stamp = Digits(now.wYear, 4) + '-' + Digits(now.wMonth, 2) + '-' + Digits(now.wDay, 2) + ' ' +
                           Digits(now.wHour, 2) + ':' + Digits(now.wMinute, 2) + ':' + Digits(now.wSecond, 2) + ' ';
    Write(stamp + Utf8OfText(installerName));
}

void InstallLog::Line(ByteView text) { Write(Utf8OfText(text)); }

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
