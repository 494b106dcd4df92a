// Stands in for the web browser in the OpenWebPage tests: writes the
// arguments after the record file's name, one a line, into that file.
//   sfx_record_browser RECORD-FILE ARGUMENTS...
#include <windows.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    std::string record;
    for (int i = 2; i < argc; ++i) {
        if (i > 2) record += '\n';
        record += argv[i];
    }
    // Written aside and renamed, so that the test never reads half a record.
    const std::string part = std::string(argv[1]) + ".part";
    FILE* file = std::fopen(part.c_str(), "wb");
    if (!file) return 1;
    std::fwrite(record.data(), 1, record.size(), file);
    std::fclose(file);
    return MoveFileExA(part.c_str(), argv[1], MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
