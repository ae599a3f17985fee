#pragma once
// Handing files and addresses to the desktop without a command interpreter: xdg-open for opening,
// the file manager's D-Bus ShowItems call (through gdbus) for revealing a file.
#include <string>

#include "base/error.h"

namespace brisklet::app {

// Opens a file or an address with its default application; fails only when xdg-open cannot start.
Status OpenWithDefaultApp(const std::string& target);
// Shows the file selected in the file manager; when the file manager does not answer the D-Bus
// call, opens the file's folder instead. Fails only when nothing could be started.
Status RevealInFileManager(const std::string& path);

// "file://" address of an absolute path, every byte outside the unreserved set and "/" escaped.
std::string FileURI(const std::string& absolutePath);
// True for an http:// or https:// address with a host.
bool IsWebAddress(const std::string& address);

}  // namespace brisklet::app
