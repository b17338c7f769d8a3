// Modal requests: message boxes and the file, folder and colour choosers. The host answers them
// (platform/host/host.h): the headless host from a test's script, the desktop host on screen.
// Does: marshal a request made off the main thread to the main thread (whose message pump
// answers it while the caller waits); turn a chosen file into its title and folder and make that
// folder the current folder; ask the overwrite question of a save chooser.
// Does not: draw anything, or remember folders between requests (callers do).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/win.h"

namespace plat {

enum class MessageBoxButtons { Ok, YesNo };
enum class MessageBoxIcon { None, Information, Warning, Error, Question };
enum class MessageBoxResult { Cancel, Ok, Yes, No };  // Cancel: no answer (no host, failed script)

struct MessageBoxRequest {
    Window owner{};
    std::string text{};
    std::string caption{};
    MessageBoxButtons buttons = MessageBoxButtons::Ok;
    MessageBoxIcon icon = MessageBoxIcon::None;
};

// From any thread. Off the main thread it waits until the main thread's message calls answer it.
MessageBoxResult ShowMessageBox(const MessageBoxRequest& request);

struct FileFilter {
    std::string description{};  // "ZVP Files (*.zvp)"
    std::string pattern{};      // "*.zvp"; several patterns separated by ';'
};
// Filters from a list of zero-separated description / pattern pairs ended by an empty entry.
std::vector<FileFilter> ParseFilterList(std::string_view list);

struct FileChooserRequest {
    Window owner{};
    bool save = false;
    std::string title{};
    std::vector<FileFilter> filters{};
    std::string initialFolder{};     // "" lets the host choose
    std::string initialName{};       // proposed file name
    std::string defaultExtension{};  // without the dot; added to a chosen name that has none
    bool overwritePrompt = false;  // save: ask before replacing an existing file
};

struct FileChooserResult {
    bool ok = false;
    std::string path{};    // the full path chosen
    std::string title{};   // the file name alone
    std::string folder{};  // its folder, now the current folder
};

// Main thread. On OK the chosen folder becomes the current folder. A name that does not exist as
// written but matches an existing file without case is that file (title and path as on disk), so
// a save replaces it. A save with the overwrite question asks a Yes/No message box when the file
// exists; No cancels.
FileChooserResult ChooseFile(const FileChooserRequest& request);

struct FolderChooserRequest {
    Window owner{};
    std::string title{};
    std::string initialSelection{};  // folder selected when it opens
};

struct FolderChooserResult {
    bool ok = false;
    std::string folder{};
};

FolderChooserResult ChooseFolder(const FolderChooserRequest& request);

struct ColourChooserRequest {
    Window owner{};
    std::uint32_t initial = 0;  // 0x00RRGGBB
    bool fullOpen = false;      // the custom colour part opened at once
    std::array<std::uint32_t, 16>* customColours = nullptr;  // read and updated by the chooser
};

struct ColourChooserResult {
    bool ok = false;
    std::uint32_t colour = 0;  // 0x00RRGGBB
};

ColourChooserResult ChooseColour(const ColourChooserRequest& request);

}  // namespace plat
