// The progress panel that the engine draws on the stub's background once
// the splash is gone: the title, the current step, a bar and its
// percentage, in the lower third of the background.
#ifndef TRNX_ENGINE_REFERENCE_PROGRESS_PANEL_H
#define TRNX_ENGINE_REFERENCE_PROGRESS_PANEL_H

#include "platform/win32.h"

namespace reference_engine {

// How far the installation has come, 0 to 100, counted in compressed
// bytes: those of the finished items and the current item's read so far.
// 100 once the run is done.
int ProgressPercent();

// Asks for the panel to be drawn again; no effect while silent or before
// the background is shown.
void InvalidatePanel();

// Makes `format` with `name` put in (one %s) the panel's second line,
// has the panel drawn again and pumps the messages, so the step shows
// before it begins.
void SetStatus(const char *format, const char *name);

// Draws the panel into `dc`, the stub's paint context of the background
// (valid only during the call), and remembers the percentage drawn.
void DrawProgressPanel(HDC dc);

// Shows the panel's Cancel button (page_panel.h) and gives it the
// keyboard, for the copy; its click asks "Cancel the installation?" and a
// yes stops the run, which is taken back.  Nothing when silent.
void ShowProgressCancel();

// Takes the Cancel button away once the copy is over.
void HideProgressCancel();

}  // namespace reference_engine

#endif
