// Paths. The suite's files and sources spell folders with "\" and name files in any letter case,
// as Windows paths do; so a "\" becomes "/" and a name that does not exist as written is looked up
// case-insensitively, one component at a time.
// Does: splitting and joining, case-insensitive resolution, current folder, existence checks.
// Does not: touch file contents (see file.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace plat {

// Every "\" becomes "/".
std::string NormalizeSlashes(std::string_view path);

// The form written into the suite's files: every "/" becomes "\".
std::string ToFileFormPath(std::string_view path);

// a + "/" + b; b alone when a is empty or b is absolute.
std::string PathJoin(std::string_view a, std::string_view b);

// Of the last component only: "name.ext" -> "ext" (no dot), "" when there is none.
std::string PathExtension(std::string_view path);
// The last component.
std::string PathFileName(std::string_view path);
// The last component without its extension.
std::string PathStem(std::string_view path);
// Everything before the last component, without the trailing "/"; "" when there is none.
std::string PathFolder(std::string_view path);

// ASCII case-insensitive comparison, as file names and extensions are compared.
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

// The existing path that the name means: as written when it exists, else each component matched
// case-insensitively. A name that matches nothing comes back normalised, with the components
// before the first one that matches nothing resolved, so opening it fails for the true reason
// (a missing file, or a folder the user may not enter).
std::string ResolvePath(std::string_view path);

// True for "/x", "\\x" and drive names ("C:\x", "C:x"), which are not below any folder.
bool IsAbsoluteName(std::string_view name);

// Where a name read from a file (a texture, sound or part a model names) is opened: "\" becomes
// "/" and it is looked up case-insensitively below `folder`, then below `fallback` when one is
// given. An absolute name, or one with a ".." component, is not followed: only its last
// component is looked up, in those folders. The existing file when one is found; otherwise the
// place it was looked for below `folder`, so the reader's own missing-file message names it.
// "" when the name has no last component. The result never lies outside the folders given.
std::string FindNamedFile(std::string_view name, std::string_view folder, std::string_view fallback = {});

bool PathExists(const std::string& path);
bool IsFolder(const std::string& path);
bool CreateFolder(const std::string& path);  // true when it exists afterwards
bool RemoveFile(const std::string& path);

// Names in a folder (no "." or ".."), sorted.
std::vector<std::string> ListFolder(const std::string& path);

std::string CurrentFolder();
bool SetCurrentFolder(const std::string& path);

// Folder of the running program.
std::string ProgramFolder();

}  // namespace plat
