// Stands in for an installed program: records the folder it was started in
// and its command line beside itself, as code page 936 text, then ends.
#include <windows.h>

#include <string>

#include "utils/wide_text.h"
#include "utils/win32_handles.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring record = self;
    record = record.substr(0, record.find_last_of(L'\\') + 1) + L"launch-record.txt";
    wchar_t folder[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, folder);
    const std::string text = sfx::Cp936Of(folder) + "\n" + sfx::Cp936Of(GetCommandLineW()) + "\n";
    sfx::UniqueFile file(
        CreateFileW(record.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    return file && WriteFile(file.get(), text.data(), DWORD(text.size()), &written, nullptr) ? 0 : 1;
}
