// The interface a host implements: it answers modal requests, shows what windows present and
// says how big the screen is. The window system asks the host installed with SetHost.
// Does: nothing by itself; headless.h is the test host, the desktop host lives beside it.
// Does not: own windows (the window system does) or deliver input (hosts call the Input*
// functions of win.h, as tests do).
#pragma once

#include "platform/win/modal.h"
#include "platform/win/win.h"

namespace plat {

class Host {
public:
    virtual ~Host() = default;
    // Called on the main thread only; a request from another thread has been marshalled.
    virtual MessageBoxResult AnswerMessageBox(const MessageBoxRequest& request) = 0;
    // The chosen path (ok set) or a cancel; title and folder are filled in by the window system.
    virtual FileChooserResult AnswerFileChooser(const FileChooserRequest& request) = 0;
    virtual FolderChooserResult AnswerFolderChooser(const FolderChooserRequest& request) = 0;
    virtual ColourChooserResult AnswerColourChooser(const ColourChooserRequest& request) = 0;
    // A window's surface holds a new image.
    virtual void Present(Window window) { (void)window; }
    virtual Point ScreenSize() const = 0;
};

// Installs the host (none: modal requests are cancelled with a line on stderr).
void SetHost(Host* host);
Host* CurrentHost();

}  // namespace plat
