// Offering to convert a "Data.mdb" that turns out to be an Access database, and converting it
// with a progress window: the original kept unchanged beside it under a name the question
// states, the converted database taking its place.
#pragma once

#include "store/access/accessreport.h"

#include <QString>

class QWidget;

struct AccessConversion {
    enum class Outcome { Converted, Declined, Failed };
    Outcome outcome = Outcome::Declined;
    QString databasePath; // Converted: the converted database, at the path the Access file had
    QString keptPath;     // Converted: where the Access original now is, unchanged
    QString message;      // Failed: why, in Chinese, for the caller to show
    AccessImportReport report; // the converter's account (empty when declined)
};

// The first free name beside accessPath for keeping the original: "Data-Access备份.mdb" for
// "Data.mdb", then "Data-Access备份2.mdb", 3 and so on. Never the name of an existing file.
QString AccessBackupPath(const QString& accessPath);

// Asks (through the Dialogs seam) whether the Access database at accessPath is to be
// converted, naming the file the original will be kept as. 否: Declined, nothing written.
// 是: converts it into a new file beside it while a progress window shows the tables, then
// renames the original to AccessBackupPath and the new file to accessPath; Converted, with
// databasePath == accessPath. Any failure: Failed with the reason; the original is left, or
// put back, at accessPath unchanged and no new file remains. Shows no failure itself.
AccessConversion OfferAccessConversion(const QString& accessPath, QWidget* parent = nullptr);
