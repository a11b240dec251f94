// A product's registration among the installed programs: its key under
// Software\Microsoft\Windows\CurrentVersion\Uninstall\<id>, in the hive of
// the installation's scope: HKLM for a machine-wide one, HKCU for a
// per-user one, never the other.  The system's list of installed programs
// shows it and starts its uninstaller from UninstallString
// (QuietUninstallString for a silent removal).  Wide registry calls
// throughout, in the view given (wow64.h, ProductRegistryView: the 64-bit
// one for a 64-bit product).
#ifndef TRNX_ENGINE_REFERENCE_REGISTRATION_H
#define TRNX_ENGINE_REFERENCE_REGISTRATION_H

#include "platform/win32.h"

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

// Looks for the product's key in `scope`'s hive and `view`: an upgrade
// finds the version of its own scope only.  False when it is not there.
bool FindRegisteredProduct(const char *id, RegistryScope scope, REGSAM view, RegisteredProduct *out);

// True when this run may create a key under the Uninstall key of
// `scope`'s hive in `view` (creating that key when it is missing, as the
// first registration would): false for a machine-wide installation run
// without an administrator's rights.
bool CanRegister(RegistryScope scope, REGSAM view);

// The test suite makes a registry write fail part-way, which no real
// registry does on demand: with TRNX_TEST_REGISTRATION_WRITES=N in the
// environment, the registry writes of a run (its registry values, then its
// registration) after the first N fail.  Unset (as for every user),
// nothing is held back.  ReadRegistryWriteLimit reads the variable (once a
// run, before its first write); MayWriteRegistry says whether one more
// write may go.
void ReadRegistryWriteLimit();
bool MayWriteRegistry();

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
bool WriteRegistration(RegistryScope scope, REGSAM view, const ProductRegistration &values);

// Deletes the product's key in `scope`'s hive (in both, for SCOPE_NONE:
// an uninstall record written before there were scopes) and `view`, when
// its InstallLocation is `location` (or it has none), so that the
// uninstaller of one installation never removes another's registration.
// True when no key of this installation remains.
bool RemoveRegistration(const char *id, const char *location, RegistryScope scope, REGSAM view);

}  // namespace reference_engine

#endif
