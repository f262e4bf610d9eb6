// Start-up's part in opening the shared database: finding "Data.mdb" and what a failed
// opening does.
#pragma once

#include <QString>
#include <optional>

// The program folder's "Data.mdb", else the remembered "DataBaseFilePath", else the path the
// user types into the prompt, asked again until a file exists there; nothing when the prompt
// is cancelled or answered with blanks. Only a prompted path is written back. A PostgreSQL
// server's address (postgresql://... or postgres://..., libpq's URI) serves as well, remembered
// or typed; a typed one that holds a password or that libpq cannot read is said and asked
// again, never written.
std::optional<QString> LocateDatabase();

// Gives the store LocateDatabase as its locator and start-up's reaction to a failed opening:
// a cancelled prompt ends the program silently, writing nothing; any other failure writes
// "SqlUser", "SqlPSW" and "SqlServer" empty, says why in a message box and ends the program.
// The program does this before its main window loads.
void installStartup();
