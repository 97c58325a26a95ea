// LFeduApp on Linux: the client core in GTK windows with WebKit views.
#pragma once

namespace lf::client::gtk {

// The whole program: one copy per user session, the start sequence, the main loop.
// Returns the process's exit code.
int RunClientProgram(int argc, char** argv);

}  // namespace lf::client::gtk
