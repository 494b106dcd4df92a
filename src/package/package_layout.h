// The tagged layout of an installation package.
//
//   "<安装数据>" InstallData "</安装数据>" "<完整性校验>" check text (54) "</完整性校验>"
//
// InstallData is a run of "<name>" value "</name>" fields, back to back. A
// value is raw bytes, ended only by its closing tag. Tag names are code page
// 936 bytes; they are spelled as escapes so the sources stay charset-neutral.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "utils/bytes.h"

namespace sfx {

// Code page 936 bytes of the tag names.
namespace tag_names {
inline constexpr ByteView kInstallData = "\xB0\xB2\xD7\xB0\xCA\xFD\xBE\xDD";              // 安装数据
inline constexpr ByteView kIntegrityCheck = "\xCD\xEA\xD5\xFB\xD0\xD4\xD0\xA3\xD1\xE9";   // 完整性校验
}  // namespace tag_names

enum class PackageField {
    ArchiveBytes,
    LicenceTitle,
    LicenceText,
    AgreementTitle,
    AgreementText,
    IconBytes,
    CoverBytes,
    RunAfterInstall,
    ProcessesToEnd,
    ShortcutSpec,
    SoftwareName,
    HelpPageAddress,
    UninstallSettings,
    UninstallRecord,
    UninstallerImage,
    UninstallRecordFile,
};

enum class FieldKind { Bytes, Text };

struct PackageFieldInfo {
    PackageField field;
    ByteView tagName;      // code page 936
    const char* label;     // ASCII name for tools and messages
    FieldKind kind;
    // Written only when it has a value: packages that do not use it stay as
    // they were, byte for byte, and older installers never meet it.
    bool optional = false;
};

// The inner fields in the order the packer writes them (archive last, so the
// other values stay clear of archive bytes; the reader does not need it).
// UninstallRecord lives only in a record file (and in older uninstallers);
// UninstallRecordFile only in an uninstaller's own package. An installer
// reads neither.
inline constexpr std::array<PackageFieldInfo, 16> kPackageFields = {{
    {PackageField::LicenceTitle, "\xD0\xED\xBF\xC9\xD0\xAD\xD2\xE9\xB1\xEA\xCC\xE2", "LicenceTitle", FieldKind::Text},      // 许可协议标题
    {PackageField::LicenceText, "\xD0\xED\xBF\xC9\xD0\xAD\xD2\xE9\xC4\xDA\xC8\xDD", "LicenceText", FieldKind::Text},        // 许可协议内容
    {PackageField::AgreementTitle, "\xB0\xB2\xD7\xB0\xD0\xAD\xD2\xE9\xB1\xEA\xCC\xE2", "AgreementTitle", FieldKind::Text},  // 安装协议标题
    {PackageField::AgreementText, "\xB0\xB2\xD7\xB0\xD0\xAD\xD2\xE9\xC4\xDA\xC8\xDD", "AgreementText", FieldKind::Text},    // 安装协议内容
    {PackageField::IconBytes, "\xC8\xED\xBC\xFE\xCD\xBC\xB1\xEA", "IconBytes", FieldKind::Bytes},                            // 软件图标
    {PackageField::CoverBytes, "\xC8\xED\xBC\xFE\xB7\xE2\xC3\xE6", "CoverBytes", FieldKind::Bytes},                          // 软件封面
    {PackageField::RunAfterInstall, "\xB0\xB2\xD7\xB0\xBA\xF3\xD4\xCB\xD0\xD0", "RunAfterInstall", FieldKind::Text},        // 安装后运行
    {PackageField::ProcessesToEnd, "\xB0\xB2\xD7\xB0\xC7\xB0\xBD\xE1\xCA\xF8\xBD\xF8\xB3\xCC", "ProcessesToEnd", FieldKind::Text},  // 安装前结束进程
    {PackageField::ShortcutSpec, "\xB4\xB4\xBD\xA8\xD7\xC0\xC3\xE6\xBF\xEC\xBD\xDD\xB7\xBD\xCA\xBD", "ShortcutSpec", FieldKind::Text},  // 创建桌面快捷方式
    {PackageField::SoftwareName, "\xC8\xED\xBC\xFE\xC3\xFB\xB3\xC6", "SoftwareName", FieldKind::Text},                      // 软件名称
    {PackageField::HelpPageAddress, "\xB0\xB2\xD7\xB0\xB3\xF6\xB4\xED\xB4\xF2\xBF\xAA\xD6\xB8\xB6\xA8\xCD\xF8\xD2\xB3", "HelpPageAddress", FieldKind::Text},  // 安装出错打开指定网页
    {PackageField::UninstallSettings, "\xD0\xB6\xD4\xD8\xC9\xE8\xD6\xC3", "UninstallSettings", FieldKind::Text, true},  // 卸载设置
    {PackageField::UninstallRecord, "\xD0\xB6\xD4\xD8\xBC\xC7\xC2\xBC", "UninstallRecord", FieldKind::Text, true},      // 卸载记录
    // The uninstaller the installer writes, each '<' escaped (see tag_escape.h).
    {PackageField::UninstallerImage, "\xD0\xB6\xD4\xD8\xB3\xCC\xD0\xF2", "UninstallerImage", FieldKind::Bytes, true},  // 卸载程序
    {PackageField::UninstallRecordFile, "\xD0\xB6\xD4\xD8\xBC\xC7\xC2\xBC\xCE\xC4\xBC\xFE", "UninstallRecordFile", FieldKind::Text, true},  // 卸载记录文件
    {PackageField::ArchiveBytes, "\xB0\xB2\xD7\xB0\xB3\xCC\xD0\xF2\xCE\xC4\xBC\xFE", "ArchiveBytes", FieldKind::Bytes},      // 安装程序文件
}};

const PackageFieldInfo& FieldInfo(PackageField field);

// Whether a writer puts the field with this value into InstallData.
inline bool IsFieldWritten(const PackageFieldInfo& info, ByteView value) { return !info.optional || !value.empty(); }

// The installer copies every value but the archive out of its file; none
// may be larger than this.
inline constexpr std::uint64_t kLargestCopiedField = std::uint64_t(64) << 20;

inline std::string OpeningTag(ByteView name) { return "<" + std::string(name) + ">"; }
inline std::string ClosingTag(ByteView name) { return "</" + std::string(name) + ">"; }

}  // namespace sfx
