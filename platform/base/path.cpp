/*
 * Splits, joins and compares paths as text, and looks names up on disk where letter case may
 * differ. The splitting and joining functions normalise slashes first, so they take either kind.
 * ResolvePath is the centre of the lookup: it goes down the path with PathExists, ListFolder and
 * EqualsIgnoreCase, and FindNamedFile and SetCurrentFolder build on it. PathExists, IsFolder,
 * ListFolder and RemoveFile use the name as given, so a caller who wants case ignored resolves it
 * first.
 */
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
    // Tested after normalising, so a `b` that starts with "\" counts as absolute too.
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
    // Searching only the last component keeps a dot in a folder name out of it: "a.b/c" has no
    // extension. The last dot counts, so "x.tar.gz" gives "gz" and the stem "x.tar".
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
    // The root keeps its slash, since an empty result means that the path names no folder.
    if (slash == 0) return "/";
    return s.substr(0, slash);
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        // Only A to Z are folded. Bytes of multi-byte UTF-8 characters lie outside that range and
        // must match exactly.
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
    // The second check covers a folder that something else created after the first one. mkdir()
    // makes one level only, so the parent must exist.
    return mkdir(p.c_str(), 0777) == 0 || IsFolder(p);
}

bool RemoveFile(const std::string& path) {
    return unlink(path.c_str()) == 0;
}

std::vector<std::string> ListFolder(const std::string& path) {
    std::vector<std::string> names;
    DIR* dir = opendir(path.empty() ? "." : path.c_str());
    // A folder that cannot be opened gives the same empty list as one with no entries.
    if (!dir) return names;
    while (dirent* e = readdir(dir)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    closedir(dir);
    // readdir() promises no order. Sorting makes ResolvePath choose the same entry each time when
    // names differ only in case: "README" comes before "Readme".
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
        // `pos` is already past the slash, so this steps back to the start of the component. In
        // "Data/Tex/a", "Tex" ends at 8 and `pos` is 9, which gives 9 - 3 - 1 = 5.
        const std::size_t partStart = pos - part.size() - 1;
        if (part != "." && part != ".." && !PathExists(candidate)) {
            std::string found;
            for (const std::string& name : ListFolder(resolved.empty() ? "." : resolved)) {
                if (EqualsIgnoreCase(name, part)) {
                    found = name;
                    break;
                }
            }
            // Nothing below a missing component can be looked up, so the rest is added as written.
            if (found.empty()) return resolved + s.substr(partStart);
            candidate = resolved + found;
        }
        resolved = candidate;
        // A slash is added only where the input had one, so a trailing slash survives, while
        // "a//b" shrinks to "a/b" because empty components are skipped.
        if (end < s.size()) resolved += '/';
    }
    return resolved;
}

bool IsAbsoluteName(std::string_view name) {
    if (!name.empty() && (name[0] == '/' || name[0] == '\\')) return true;
    // A name shorter than two bytes leaves `c` at 0, which fails the letter test before name[1] is
    // read.
    const unsigned char c = name.size() >= 2 ? static_cast<unsigned char>(name[0]) : 0;
    return ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) && name[1] == ':';
}

namespace {

// Compares whole components, so "a/../b" matches but "..a" and "a..b" do not. Expects "/" as the
// separator.
bool ClimbsOut(const std::string& normal) {
    std::size_t start = 0;
    while (start <= normal.size()) {
        std::size_t end = normal.find('/', start);
        if (end == std::string::npos) end = normal.size();
        if (normal.compare(start, end - start, "..") == 0) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

std::string FindNamedFile(std::string_view name, std::string_view folder, std::string_view fallback) {
    std::string relative = NormalizeSlashes(name);
    if (IsAbsoluteName(name) || ClimbsOut(relative)) {
        // A drive name may have no slash at all ("C:wood.bmp").
        if (relative.size() >= 2 && relative[1] == ':' && IsAbsoluteName(relative)) relative.erase(0, 2);
        // Drops the folders: "../../tex/wood.bmp" becomes "wood.bmp".
        relative = PathFileName(relative);
    }
    while (relative.rfind("./", 0) == 0) relative.erase(0, 2);
    const std::string last = PathFileName(relative);
    // A name that ends in a slash, or is only dots, leaves no file to look for.
    if (last.empty() || last == "." || last == "..") return std::string();
    auto below = [&](std::string_view f) { return f.empty() ? relative : PathJoin(f, relative); };
    const std::string inFolder = ResolvePath(below(folder));
    if (PathExists(inFolder)) return inFolder;
    if (!fallback.empty()) {
        const std::string inFallback = ResolvePath(below(fallback));
        if (PathExists(inFallback)) return inFallback;
    }
    return below(folder);
}

std::string CurrentFolder() {
    char buffer[PATH_MAX];
    if (!getcwd(buffer, sizeof(buffer))) return std::string();
    return buffer;
}

bool SetCurrentFolder(const std::string& path) {
    // Resolved first, because chdir() itself matches letter case exactly on a case-sensitive file
    // system.
    std::string p = ResolvePath(path);
    return !p.empty() && chdir(p.c_str()) == 0;
}

std::string ProgramFolder() {
    char buffer[PATH_MAX];
    // readlink() writes no terminator, so one byte is held back for the zero added below. When the
    // link cannot be read, the current folder stands in.
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (n <= 0) return CurrentFolder();
    buffer[n] = 0;
    return PathFolder(buffer);
}

}  // namespace plat
