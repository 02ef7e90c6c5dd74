// The machine-wide places of the platform layer. LEXVAN_ROOT moves all of them under one
// folder, so that tests, demos and several servers on one machine stay apart.
#pragma once

#include <string>

// $LEXVAN_ROOT, or empty when it is not set (an installed system).
std::string GetLexvanRoot();
// Where named kernel objects live: $LEXVAN_ROOT/run, else /run/lexvan (for root, and for
// every other account once it exists) or $XDG_RUNTIME_DIR/lexvan (else /tmp/lexvan-<uid>).
std::string GetNamedObjectDir();
// The event log file: $LEXVAN_ROOT/log/events.log, else /var/log/lexvan/events.log.
std::string GetEventLogPath();
// The temporary directory with a trailing '/': $TMPDIR or /tmp.
std::string GetTempDir();

// Creates a folder and its missing parents (mode 0755 & ~umask). True when it exists afterwards.
bool MakeDirectories(const std::string& path);
