#include "runtime/core/file_report.h"

#include "platform/base/file.h"
#include "runtime/core/log.h"

namespace {

void Report(const char* logFormat, const std::string& path, const std::string& reason, FileAsker asker) {
    // The path and the reason come from the user and from files: they fill "%s", never a format.
    if (reason.empty())
        Log_Print(logFormat, path.c_str(), "");
    else
        Log_Print(logFormat, path.c_str(), (" (" + reason + ")").c_str());
    if (asker == FileAsker::User) Lib_ShowMessage(path + " を開くことができませんでした。");
}

}  // namespace

void Lib_ReportCannotOpen(const std::string& path, const std::string& reason, FileAsker asker) {
    Report("%s を開くことができませんでした。%s", path, reason, asker);
}

void Lib_ReportLoadError(const std::string& path, const std::string& reason, FileAsker asker) {
    Report("*** ERROR *** %s Loadできませんでした。%s", path, reason, asker);
}

std::string Lib_OpenErrorReason(int error) { return error != 0 ? plat::ErrorText(error) : std::string(); }
