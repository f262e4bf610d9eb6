// Start-up's part in opening the shared database: finding "Data.mdb" and what a failed
// opening does.
#pragma once

#include <QString>
#include <optional>

// The program folder's "Data.mdb", else the remembered "DataBaseFilePath", else the path the
// user types into the prompt, asked again until a file exists there; nothing when the prompt
// is cancelled or answered with blanks. Only a prompted path is written back.
std::optional<QString> LocateDatabase();

// Gives the store LocateDatabase as its locator and start-up's reaction to a failed opening:
// a cancelled prompt ends the program silently, writing nothing; any other failure writes
// "SqlUser", "SqlPSW" and "SqlServer" empty, says why in a message box and ends the program.
// And, for the rest of the run, a busy cursor and a waiting window while a connection waits
// for a lock another program holds (LockWaitIndicator). The program does this before its main
// window loads.
void installStartup();
