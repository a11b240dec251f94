// The uninstaller that an installation of a product writes into its target
// folder: itself a package, made of the running package's stub image, its
// header and its engine item, with no splash and a short uninstall script
// in place of the installation's (`uninstall <id>` and the identity
// lines).  So the same stub and engine remove what they installed, and
// `trnx info uninstall.exe` reads it as any package.
#ifndef TRNX_ENGINE_REFERENCE_UNINSTALLER_IMAGE_H
#define TRNX_ENGINE_REFERENCE_UNINSTALLER_IMAGE_H

#include "platform/win32.h"

#include <string>

namespace reference_engine {

// The uninstaller's bytes for the product of gEngine.script, read from the
// running package (pszArchivePath, lPayloadStart, the size table).  False
// when the package cannot be read back or its first items do not lie
// where its header says.
bool ComposeUninstaller(std::string *image);

// The uninstaller's script for the product of gEngine.script.
std::string UninstallerScript();

}  // namespace reference_engine

#endif
