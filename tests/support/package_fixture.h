// Packages for tests, built with a salt of the tests' own.
#pragma once

#include <string>

#include "package/package_layout.h"
#include "package/package_writer.h"

namespace sfx::test {

// 79 bytes: "test salt 测试用的盐值" in code page 936, then 'x' up to the size.
std::string TestSalt();

std::string Field(ByteView name, ByteView value);
std::string Field(PackageField field, ByteView value);

// "<安装数据>" data "</安装数据>" "<完整性校验>" check "</完整性校验>"
std::string PackageOf(ByteView installData, ByteView checkText);
// A package whose check text matches `installData` under TestSalt().
std::string CheckedPackageOf(ByteView installData);

}  // namespace sfx::test
