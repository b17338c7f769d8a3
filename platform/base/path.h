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
// case-insensitively. A name that matches nothing comes back normalised but otherwise unchanged.
std::string ResolvePath(std::string_view path);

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
