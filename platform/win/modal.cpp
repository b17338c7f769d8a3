// Modal requests: each goes to the host on the main thread. A request from another thread is
// run there through the main queue's sent list, so the main thread's message calls answer it.
#include "platform/win/modal.h"

#include <cstdio>

#include "platform/base/path.h"
#include "platform/host/host.h"
#include "platform/win/win_internal.h"

namespace plat {

namespace {

// Runs the call on the main thread and hands back its result.
template <class Result, class Call>
Result OnMainThread(Call call) {
    std::shared_ptr<detail::Queue> main = detail::MainQueue();
    if (main == detail::CurrentQueue()) return call();
    Result result{};
    detail::RunOnThread(main, [&] {
        result = call();
        return LResult{0};
    });
    return result;
}

// The chosen path spelled as the file system has it: an existing file whose name differs only in
// case is that file (a save over "cube.ZVP" beside "cube.zvp" replaces it instead of making a
// second one); a new file keeps its name in its folder as found.
std::string AsOnDisk(const std::string& path) {
    const std::string whole = ResolvePath(path);
    if (PathExists(whole)) return whole;
    const std::string folder = PathFolder(path);
    return folder.empty() ? path : PathJoin(ResolvePath(folder), PathFileName(path));
}

Host* HostOrComplain(const char* what, const std::string& detail) {
    Host* host = CurrentHost();
    if (!host) std::fprintf(stderr, "no host to answer the %s \"%s\"; cancelled\n", what, detail.c_str());
    return host;
}

}  // namespace

MessageBoxResult ShowMessageBox(const MessageBoxRequest& request) {
    return OnMainThread<MessageBoxResult>([&] {
        Host* host = HostOrComplain("message box", request.text);
        return host ? host->AnswerMessageBox(request) : MessageBoxResult::Cancel;
    });
}

std::vector<FileFilter> ParseFilterList(std::string_view list) {
    std::vector<FileFilter> out;
    size_t at = 0;
    auto next = [&](std::string& into) {
        if (at >= list.size()) return false;
        size_t end = list.find('\0', at);
        if (end == std::string_view::npos) end = list.size();
        into = std::string(list.substr(at, end - at));
        at = end + 1;
        return !into.empty();
    };
    FileFilter f;
    while (next(f.description) && next(f.pattern)) out.push_back(f);
    return out;
}

FileChooserResult ChooseFile(const FileChooserRequest& request) {
    return OnMainThread<FileChooserResult>([&]() -> FileChooserResult {
        Host* host = HostOrComplain(request.save ? "save chooser" : "open chooser", request.title);
        if (!host) return {};
        FileChooserResult answer = host->AnswerFileChooser(request);
        if (!answer.ok || answer.path.empty()) return {};
        std::string path = NormalizeSlashes(answer.path);
        if (path[0] != '/') {
            std::string base = request.initialFolder.empty() ? CurrentFolder() : NormalizeSlashes(request.initialFolder);
            if (!base.empty() && base[0] != '/') base = PathJoin(CurrentFolder(), base);
            path = PathJoin(base, path);
        }
        if (!request.defaultExtension.empty() && PathExtension(path).empty()) path += "." + request.defaultExtension;
        path = AsOnDisk(path);
        FileChooserResult result;
        result.path = path;
        result.title = PathFileName(path);
        result.folder = PathFolder(path);
        if (result.folder.empty()) result.folder = "/";
        if (request.save && request.overwritePrompt && PathExists(path)) {
            MessageBoxRequest ask;
            ask.owner = request.owner;
            ask.caption = request.title.empty() ? std::string("名前を付けて保存") : request.title;
            ask.text = result.title + " は既に存在します。\n上書きしますか?";
            ask.buttons = MessageBoxButtons::YesNo;
            ask.icon = MessageBoxIcon::Warning;
            if (host->AnswerMessageBox(ask) != MessageBoxResult::Yes) return {};
        }
        // Callers open the title relative to the current folder; a folder we cannot enter would
        // make them open the wrong file, so that is a failure, not a choice.
        if (!SetCurrentFolder(result.folder)) return {};
        result.ok = true;
        return result;
    });
}

FolderChooserResult ChooseFolder(const FolderChooserRequest& request) {
    return OnMainThread<FolderChooserResult>([&]() -> FolderChooserResult {
        Host* host = HostOrComplain("folder chooser", request.title);
        if (!host) return {};
        FolderChooserResult answer = host->AnswerFolderChooser(request);
        if (!answer.ok || answer.folder.empty()) return {};
        answer.folder = NormalizeSlashes(answer.folder);
        if (answer.folder[0] != '/') answer.folder = PathJoin(CurrentFolder(), answer.folder);
        return answer;
    });
}

ColourChooserResult ChooseColour(const ColourChooserRequest& request) {
    return OnMainThread<ColourChooserResult>([&]() -> ColourChooserResult {
        Host* host = HostOrComplain("colour chooser", "");
        if (!host) return {};
        ColourChooserResult answer = host->AnswerColourChooser(request);
        answer.colour &= 0x00FFFFFFu;
        return answer.ok ? answer : ColourChooserResult{};
    });
}

}  // namespace plat
