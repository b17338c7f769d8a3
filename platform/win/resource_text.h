// Our plain text format for menu and dialog templates (described in resources/README.md), its
// parser, and the resource files embedded into the program at build time.
// Does: parse a whole file or refuse it whole with "name:line: message"; register what it holds in
// the template registry (resource.h). Does not: build menus or dialogs (menu.h, dialog.h do).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/win/resource.h"

namespace plat {

struct ResourceSet {
    std::vector<MenuTemplate> menus;
    std::vector<DialogTemplate> dialogs;
};

// Parses one resource text. `sourceName` starts every error message ("menus.res.txt:12: ...").
// On failure `error` holds the first problem and `out` is left empty.
bool ParseResourceText(std::string_view text, std::string_view sourceName, ResourceSet& out, std::string& error);

// Parses and, when the whole text is good, registers every template in it. Nothing is registered
// from a text with an error.
bool LoadResourceText(std::string_view text, std::string_view sourceName, std::string& error);

// The files of resources/ as the build embedded them (name relative to resources/, bytes as in
// the file).
struct EmbeddedResourceFile {
    const char* name;
    const unsigned char* bytes;
    std::size_t size;
};
std::vector<EmbeddedResourceFile> EmbeddedResourceFiles();

// Loads every embedded resource file. False at the first file with an error (`error` says which
// and where); the files before it stay registered.
bool LoadEmbeddedResources(std::string& error);

}  // namespace plat
