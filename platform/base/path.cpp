#include "platform/base/path.h"

#include <algorithm>
#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

std::string NormalizeSlashes(std::string_view path) {
    std::string s(path);
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

std::string ToFileFormPath(std::string_view path) {
    std::string s(path);
    std::replace(s.begin(), s.end(), '/', '\\');
    return s;
}

std::string PathJoin(std::string_view a, std::string_view b) {
    std::string nb = NormalizeSlashes(b);
    if (a.empty() || (!nb.empty() && nb[0] == '/')) return nb;
    std::string na = NormalizeSlashes(a);
    if (na.back() != '/') na += '/';
    return na + nb;
}

std::string PathFileName(std::string_view path) {
    std::string s = NormalizeSlashes(path);
    size_t slash = s.rfind('/');
    return slash == std::string::npos ? s : s.substr(slash + 1);
}

std::string PathExtension(std::string_view path) {
    std::string name = PathFileName(path);
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::string PathStem(std::string_view path) {
    std::string name = PathFileName(path);
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string PathFolder(std::string_view path) {
    std::string s = NormalizeSlashes(path);
    size_t slash = s.rfind('/');
    if (slash == std::string::npos) return std::string();
    if (slash == 0) return "/";
    return s.substr(0, slash);
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool PathExists(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0;
}

bool IsFolder(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CreateFolder(const std::string& path) {
    std::string p = NormalizeSlashes(path);
    if (IsFolder(p)) return true;
    return mkdir(p.c_str(), 0777) == 0 || IsFolder(p);
}

bool RemoveFile(const std::string& path) {
    return unlink(path.c_str()) == 0;
}

std::vector<std::string> ListFolder(const std::string& path) {
    std::vector<std::string> names;
    DIR* dir = opendir(path.empty() ? "." : path.c_str());
    if (!dir) return names;
    while (dirent* e = readdir(dir)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

std::string ResolvePath(std::string_view path) {
    std::string s = NormalizeSlashes(path);
    if (s.empty() || PathExists(s)) return s;

    // Walk the components; each one that is missing as written is matched without case.
    std::string resolved = s[0] == '/' ? "/" : "";
    size_t pos = s[0] == '/' ? 1 : 0;
    while (pos <= s.size()) {
        size_t end = s.find('/', pos);
        if (end == std::string::npos) end = s.size();
        std::string part = s.substr(pos, end - pos);
        pos = end + 1;
        if (part.empty()) continue;
        std::string candidate = resolved + part;
        if (part != "." && part != ".." && !PathExists(candidate)) {
            std::string found;
            for (const std::string& name : ListFolder(resolved.empty() ? "." : resolved)) {
                if (EqualsIgnoreCase(name, part)) {
                    found = name;
                    break;
                }
            }
            if (found.empty()) return s;
            candidate = resolved + found;
        }
        resolved = candidate;
        if (end < s.size()) resolved += '/';
    }
    return resolved;
}

std::string CurrentFolder() {
    char buffer[PATH_MAX];
    if (!getcwd(buffer, sizeof(buffer))) return std::string();
    return buffer;
}

bool SetCurrentFolder(const std::string& path) {
    std::string p = ResolvePath(path);
    return !p.empty() && chdir(p.c_str()) == 0;
}

std::string ProgramFolder() {
    char buffer[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (n <= 0) return CurrentFolder();
    buffer[n] = 0;
    return PathFolder(buffer);
}

}  // namespace plat
