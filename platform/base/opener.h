// Opening a document or an address with the desktop's opener (xdg-open), given as one argument,
// never through a shell. Hosts may replace the opener (the headless host records the request).
#pragma once

#include <functional>
#include <string>

namespace plat {

using DesktopOpener = std::function<bool(const std::string& target)>;

bool OpenWithDesktop(const std::string& target);

// Replaces the opener; an empty function restores xdg-open.
void SetDesktopOpener(DesktopOpener opener);

}  // namespace plat
