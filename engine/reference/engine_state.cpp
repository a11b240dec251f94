// The reference engine's one record and the title every part shows.
#include "engine/reference/engine_state.h"

namespace reference_engine {

Engine gEngine;

// The script's title, which the entry point has filled with the package's
// own when the script names none; "Setup" when neither has one.
const char *Title() { return gEngine.script.szTitle[0] ? gEngine.script.szTitle : "Setup"; }

}  // namespace reference_engine
