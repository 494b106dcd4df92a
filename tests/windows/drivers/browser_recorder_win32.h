// A recording stand-in for the web browser: the prefix's web-page handlers
// point at sfx_record_browser.exe (beside the test program), which writes the
// address it receives into a file.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "utils/win32_handles.h"

namespace sfx::test {

// Points the prefix's web-page handlers at the recording browser and puts
// back what was there before.
class RecordingBrowser {
public:
    // The folder is cut after the last backslash: C:\t\test.exe gives C:\t\. The recorder gets two
    // arguments, the record file and "%1", which the shell replaces with the address to open. Each
    // is quoted because it may hold spaces.
    explicit RecordingBrowser(const std::string& recordFile) {
        char self[MAX_PATH] = {};
        GetModuleFileNameA(nullptr, self, MAX_PATH);
        std::string folder(self);
        folder.resize(folder.find_last_of('\\') + 1);
        const std::string command = "\"" + folder + "sfx_record_browser.exe\" \"" + recordFile + "\" \"%1\"";
        for (const char* key : {"http\\shell\\open\\command", "https\\shell\\open\\command",
                                "htmlfile\\shell\\open\\command"})
            Replace(key, command);
        // Makes .htm files belong to the class whose open command was replaced just above.
        Replace(".htm", "htmlfile");
    }
    // Undone last to first: if one key was replaced twice, the oldest saved value is written last
    // and stays.
    ~RecordingBrowser() {
        for (auto entry = replaced_.rbegin(); entry != replaced_.rend(); ++entry) Restore(*entry);
    }
    // A copy would hold the same saved entries and restore them a second time.
    RecordingBrowser(const RecordingBrowser&) = delete;
    RecordingBrowser& operator=(const RecordingBrowser&) = delete;

private:
    // Two flags, because a key can exist without a default value. Such a key must stay and lose
    // only its value, while a key that was not there goes away altogether.
    struct Replaced {
        std::string key;
        bool keyExisted;
        bool hadValue;
        std::string value;
    };

    // The old state is read before the new value is written; the other way round, the saved value
    // would be the recorder's own command.
    void Replace(const std::string& key, const std::string& value) {
        Replaced before{key, false, false, {}};
        HKEY opened = nullptr;
        DWORD disposition = 0;
        RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &opened, &disposition);
        UniqueRegistryKey handle(opened);
        // The create call opens an existing key too; only the disposition tells the two apart.
        before.keyExisted = disposition == REG_OPENED_EXISTING_KEY;
        char old[1024] = {};
        // One byte less than the buffer, which starts as zeros: a stored text of up to 1023 bytes
        // stays terminated even if it was saved without its null.
        DWORD size = sizeof old - 1;
        before.hadValue = RegQueryValueExA(opened, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(old), &size) ==
                          ERROR_SUCCESS;
        before.value = old;
        RegSetValueExA(opened, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), DWORD(value.size() + 1));
        replaced_.push_back(before);
    }

    static void Restore(const Replaced& entry) {
        if (!entry.keyExisted) {
            RegDeleteKeyA(HKEY_CLASSES_ROOT, entry.key.c_str());
            return;
        }
        HKEY opened = nullptr;
        // Created, not opened: a test may have removed it.
        if (RegCreateKeyExA(HKEY_CLASSES_ROOT, entry.key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &opened,
                            nullptr) != ERROR_SUCCESS)
            return;
        UniqueRegistryKey handle(opened);
        if (entry.hadValue)
            RegSetValueExA(opened, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(entry.value.c_str()),
                           DWORD(entry.value.size() + 1));
        else
            RegDeleteValueA(opened, nullptr);
    }

    std::vector<Replaced> replaced_;
};

}  // namespace sfx::test
