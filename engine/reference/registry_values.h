// The registry values of an installation (the script's registry-value
// lines, registry_lines.h): written once the files and the log are in
// place, in the product's registry view (wow64.h), and taken back as the
// files are when the run fails: a value that was there before gets back
// its type and bytes, a value made anew is deleted, and a key is deleted
// only when this run made it and it is empty.  A product's uninstall
// record lists the values and keys the installation made, which its
// uninstaller removes; a value that was there before the installation is
// not listed, and stays as the user has it.
#ifndef TRNX_ENGINE_REFERENCE_REGISTRY_VALUES_H
#define TRNX_ENGINE_REFERENCE_REGISTRY_VALUES_H

#include "engine/reference/uninstall_record.h"

#include <string>
#include <vector>

namespace reference_engine {

// Writes every value of the script, in order, making the keys on their
// way; %TARGET% in a text stands for the installation folder.  Each step
// goes into the journal.  Returns RESULT_INSTALLED, else the run has ended
// (GiveUp, which takes the values back) with the result returned.
int WriteRegistryValues();

// Takes back what WriteRegistryValues wrote, newest first: old values get
// their type and bytes back, new ones go, then the keys it made, each
// once empty.  GiveUp calls it; nothing when nothing was written.
void TakeBackRegistryValues();

// Adds to `record` the values this run made anew and the keys it made,
// each once (an upgrade's record carries the older version's already).
void AddRegistryToRecord(UninstallRecord *record);

// The uninstaller's part: deletes the record's values, then its keys,
// deepest first, each only when empty, in the record's view.  A value or
// key that is gone already is no fault; one that cannot be removed is
// named in `failed`.
void RemoveRecordedRegistry(const UninstallRecord &record, std::vector<std::string> *failed);

}  // namespace reference_engine

#endif
