// The target folder and the files the engine puts in it, as one
// transaction: every file is made new (a file already there is first
// moved aside, under a new name in its own folder), every file and folder
// made is remembered, and a run that does not finish takes them all back
// and puts the replaced files back.  Nothing half-installed is left behind
// and nothing of the user's is lost.  A link inside the target on the way
// to a file is found before anything is written through it.  Paths are
// UTF-8, given to Windows' wide calls through wide_text.h; Windows' path
// limit, MAX_PATH, counts their UTF-16 units.
#ifndef TRNX_ENGINE_REFERENCE_TARGET_FILES_H
#define TRNX_ENGINE_REFERENCE_TARGET_FILES_H

#include "engine/reference/install_script.h"
#include "engine/reference/wide_text.h"
#include "platform/win32.h"

#include <string>

namespace reference_engine {

// The folder to install into, in gEngine.szTarget: /D= first, then the
// script's target with its variables expanded, else the programs folder
// and the title.  Trailing separators are dropped (a drive's root keeps
// its own).  False when the folder is not absolute, or /D= gave one too
// long.
bool ChooseTarget(const EngineTail &tail);

// Makes `folder` (UTF-8; '/' taken as '\\', trailing separators dropped)
// the target, as ChooseTarget does with the folder it chose: the folder
// page's choice.  False, leaving the target as it was, when it is not an
// absolute folder that fits a path.
bool TakeTarget(const char *folder);

// Joins the target folder and a relative name into `out` (kPathRoom
// bytes).  False when the result would not fit, or would be a path of
// MAX_PATH UTF-16 units or more.
bool JoinTarget(const char *name, char *out);

// Makes `folder` and every missing folder above it, remembering those it
// made.  True when the folder exists afterwards.
bool MakeFolders(const char *folder);

// Finds the first component of `path` below the target folder (the
// folders on the way and the file itself) that exists as a reparse point;
// copies it into `link` (kPathRoom bytes) and returns true when there is
// one.  The target folder itself is the user's choice and may be one.
bool FindLinkInTarget(const char *path, char *link);

// Makes `path` as a new file for writing: a file that lies there is kept
// aside first, and the file is created only if none lies there then, so
// the run never writes into a file it did not make.  HFILE_ERROR when it
// cannot be made.
HFILE CreateNewFile(const char *path);

// Writes `text` as the whole of a new file at `path`: made new (a file
// already there is kept aside first), written in one call, and deleted
// again when that write comes up short, so the file is there in full or
// not at all.
bool WriteWholeFile(const char *path, const std::string &text);

// Takes back what this run made: its files, newest first; then puts back
// the files it replaced; then removes its folders, newest first (a folder
// that still holds something else stays).  Each step goes into the
// journal.
void TakeBack();

// The installation has succeeded: the replaced files kept aside go.
void ForgetKeptAside();

}  // namespace reference_engine

#endif
