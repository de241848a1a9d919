// Compiled with a front end's include directories by the test
// FrontEndLayeringTest, which passes only when the compiler cannot find the
// engine header below: the command-line tool and the desktop utility see the
// public API (include/varnex/) and nothing of the engine.
#include "varnex/varnex_table.h"

#include "engine/base/coding.h"

int main() { return 0; }
