#include "commands/uninstaller_image.h"

#include "commands/inspect_command.h"
#include "package/installer_image.h"
#include "package/package_scan.h"
#include "package/tag_escape.h"
#include "pe/pe_image.h"
#include "plans/uninstall_record.h"

namespace sfx::packer {

std::string UninstallerPackageProblem(ByteView image, ByteView salt) {
    const ByteView package = LocateInstallPackage(image);
    if (package.empty()) return "it carries no package";
    const PackageContents contents = ScanPackageContents(package);
    if (!contents.CheckHolds(salt)) return "its package's check text does not verify";
    const ByteBuffer expected = BuildUninstallerPackage(salt);
    if (contents.installData != ScanPackageContents(expected).installData)
        return "its package is not the uninstaller's (the record file's name, " +
               std::string(kUninstallRecordFileName) + ", and nothing else)";
    return {};
}

bool MakeUninstallerImage(const BuildRequest& request, ByteView stub, ByteView icon, const FileTexts& texts,
                          ByteBuffer& image, std::string& error) {
    ByteBuffer uninstallerStub(stub);
    std::vector<ResourceEntry> resources;
    if (!PrepareStubFile(request, StubFileRole::Uninstaller, icon, texts, uninstallerStub, resources, error))
        return false;
    const std::string prefix = NameOfOption(request, "--uninstall") + ": ";
    std::string problem;
    if (!BuildUninstallerImage(uninstallerStub, request.salt, image, problem) || !StorePeChecksum(image, problem) ||
        !CheckInstallerImage(image, resources, problem, "uninstaller")) {
        error = prefix + problem;
        return false;
    }
    if (!(problem = UninstallerPackageProblem(image, request.salt)).empty()) {
        error = prefix + "the uninstaller does not read back: " + problem;
        return false;
    }
    return true;
}

UninstallerReport ReportUninstaller(ByteView escaped, ByteView salt) {
    UninstallerReport report;
    report.escapedSize = escaped.size();
    report.decodes = UnescapeTagBytes(escaped, report.image);
    if (!report.decodes) return report;
    report.packageProblem = UninstallerPackageProblem(report.image, salt);
    report.signature = ReadSignature(report.image);
    return report;
}

std::string UninstallerProblem(const UninstallerReport& report) {
    if (!report.decodes)
        return "its bytes do not decode (a '<' not followed by a NUL byte): the installer would refuse the package";
    if (!report.packageProblem.empty()) return report.packageProblem;
    if (!SignatureHolds(report.signature))
        return report.signature.problem.empty() ? "its signed hash does not match it: it was changed after signing"
                                                : "its signature cannot be read";
    return {};
}

}  // namespace sfx::packer
