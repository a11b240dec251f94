// A product's registration among the installed programs: its key under
// Software\Microsoft\Windows\CurrentVersion\Uninstall\<id>, machine-wide
// (HKLM) when the run may write there, else for the user (HKCU).  The
// system's list of installed programs shows it and starts its uninstaller
// from UninstallString (QuietUninstallString for a silent removal).  Wide
// registry calls throughout; keys go to the registry's default view.
#ifndef TRNX_ENGINE_REFERENCE_REGISTRATION_H
#define TRNX_ENGINE_REFERENCE_REGISTRATION_H

#include <string>

namespace reference_engine {

// Where a product's key lies.
enum RegistryScope { SCOPE_NONE, SCOPE_MACHINE, SCOPE_USER };

// "HKLM" or "HKCU" (or "none"), for logs and boxes.
const char *ScopeName(RegistryScope scope);

// What a registered product's key says of the installation.
struct RegisteredProduct {
    RegistryScope scope;
    std::string version;   // DisplayVersion, "" when absent or unreadable
    std::string location;  // InstallLocation, "" when absent or unreadable
};

// True when `a` and `b` name the same folder, ignoring case (Windows'
// upper-case table) and trailing separators.
bool IsSameFolder(const std::string &a, const std::string &b);

// Looks for the product's key in HKLM, then in HKCU.  False when it is in
// neither.
bool FindRegisteredProduct(const char *id, RegisteredProduct *out);

// The scope a new registration goes to: HKLM when this run may create a
// key under its Uninstall key, else HKCU.
RegistryScope ChooseRegistryScope();

// The values of a registration, in the engine's single-byte text.
struct ProductRegistration {
    std::string id, name, version, publisher, url;
    std::string location;   // the target folder
    std::string uninstaller;  // the uninstaller's full path
    std::string icon;       // a full path: the product's icon file or the uninstaller
    unsigned long sizeKiB;  // the installation's size, rounded up
    unsigned versionMajor, versionMinor;
};

// Writes the key in `scope` with every value (engine/reference/README.md
// lists them), the date of today as InstallDate.  When a value cannot be
// written, a key that this call created is deleted again, and a key that
// was there (an older version's) gets back every value it had, with its
// type and bytes, and loses those it had not.  False then.
bool WriteRegistration(RegistryScope scope, const ProductRegistration &values);

// Deletes the product's key wherever it lies, when its InstallLocation is
// `location` (or it has none), so that the uninstaller of one installation
// never removes another's registration.  True when no key of this
// installation remains.
bool RemoveRegistration(const char *id, const char *location);

}  // namespace reference_engine

#endif
