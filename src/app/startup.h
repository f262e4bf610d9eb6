// Start-up's part in opening the shared database: finding "Data.mdb", what an Access file
// found there and a failed opening do.
#pragma once

#include <QString>
#include <optional>

// The program folder's "Data.mdb", else the remembered "DataBaseFilePath", else the path the
// user types into the prompt, asked again until a file exists there; nothing when the prompt
// is cancelled or answered with blanks. Only a prompted path is written back.
// A program whose folder cannot be written (installed system-wide) offers UserDatabasePath()
// as the prompt's first default answer, and for an answer that names no file yet offers to
// create an empty database there: 是 makes it (its folder too) and takes it; 否, or a creation
// that fails (said in a message), brings the prompt back with the answer as default.
// A PostgreSQL server's address (postgresql://... or postgres://..., libpq's URI) serves as
// well, remembered or typed; a typed one that holds a password or that libpq cannot read is
// said and asked again, never written.
// When nothing at all is at the remembered path (a share that is not mounted), the prompt names
// that database and offers it as its default: 确定 tries it again (taken when it is there now,
// asked again when not, never made anew there and never written back). Only another answer the
// user types replaces it, and an offer to create a new database then says plainly that the
// new, empty one takes the remembered one's place.
std::optional<QString> LocateDatabase();

// The database LocateDatabase finds without asking (the program folder's "Data.mdb", else the
// remembered one, when it is there); empty when it would ask. Looks, changes nothing.
QString LikelyDatabase();
// Begins opening LikelyDatabase() on a thread of its own, taken when the load handler opens
// that database (which may still ask the user, and says what is wrong, as ever).
void OpenLikelyDatabaseAhead();

// The user's own database: "Data.mdb" in the user's data folder
// (QStandardPaths::AppDataLocation); empty when the system names no such folder.
QString UserDatabasePath();

// When the file at path is an Access database, asks whether to convert it
// (OfferAccessConversion). 是: returns path, which now holds the converted database, the
// original kept unchanged beside it. 否: returns path untouched, so that opening it fails as it
// does for any file that is not a database of this program. Throws StoreError with the reason
// when the file cannot be converted (asking nothing then) or the conversion fails; the
// original is left as it was. Any other path is returned as it is.
QString ConvertAccessDatabase(const QString& path);

// Gives the store its locator (LocateDatabase, then ConvertAccessDatabase on what it found)
// and start-up's reaction to a failed opening: a cancelled prompt ends the program silently,
// writing nothing; any other failure writes "SqlUser", "SqlPSW" and "SqlServer" empty, says
// why in a message box and ends the program. And, for the rest of the run, a busy cursor and
// a waiting window while a connection waits for a lock another program holds
// (LockWaitIndicator). The program does this before its main window loads.
void installStartup();
