#include "editor/shell/program.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "editor/shell/entry.h"
#include "platform/gfx/device.h"
#include "platform/host/desktop.h"
#include "platform/win/win.h"
#include "runtime/core/lib_core.h"

namespace {

int CloseAfterPassesFromEnvironment() {
    const char* value = std::getenv("QUILLON_CLOSE_AFTER_PASSES");
    if (!value || !*value) return 0;
    char* end = nullptr;
    long n = std::strtol(value, &end, 10);
    return (*end == '\0' && n > 0 && n < 1000000000L) ? static_cast<int>(n) : 0;
}

}  // namespace

std::string Shell_CommandLineFromArgs(int argc, char** argv) {
    // A desktop hands a document over as one argument; the entry takes it as one quoted path.
    if (argc < 2 || !argv[1] || !*argv[1]) return {};
    return std::string("\"") + argv[1] + "\"";
}

int Shell_RunProgram(int argc, char** argv) {
    plat::DesktopHost host;
    plat::DesktopOptions desktop;
    desktop.title = kLibTitle;
    std::string error;
    if (!host.Open(desktop, &error)) {
        std::fprintf(stderr, "quillon: no desktop: %s\n", error.c_str());
        return -1;
    }

    Lib_StartGlobals();
    Dev.factory = [&host](plat::gfx::DeviceDesc desc, std::string* err) {
        // The device draws with the host's own context; the host outlives it.
        desc.context = host.DeviceContext();
        return plat::gfx::Device::Create(std::move(desc), err);
    };

    ShellEntryOptions options;
    options.commandLine = Shell_CommandLineFromArgs(argc, argv);
    options.closeAfterIdlePasses = CloseAfterPassesFromEnvironment();
    // The host draws about sixty times a second, however fast the idle passes turn.
    auto lastFrame = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    options.hostPump = [&] {
        if (!plat::IsWindow(host.MainWindow()) && plat::IsWindow(ZV.mainWindow)) host.SetMainWindow(ZV.mainWindow);
        auto now = std::chrono::steady_clock::now();
        if (now - lastFrame < std::chrono::milliseconds(16)) return;
        lastFrame = now;
        host.Frame();
    };

    const int code = Shell_WinMain(options);
    Lib_StopGlobals();
    Dev.factory = nullptr;
    plat::ResetWindowSystem();
    return code;
}
