// modIni: the settings file "UserDefault.ini", the program's folder and the desktop shell.
#pragma once

#include <QString>

// Stores value under key in section "UserDefault" of filePath (default: AppFolder() +
// "UserDefault.ini"). Creates the file and section when missing and keeps every other line
// as it was; the file is replaced atomically. A failure to write is not reported.
void WriteSetting(const QString& key, const QString& value, const QString& filePath = QString());

// The value stored under key in section "UserDefault", whole; empty when the file, the
// section or the key is missing. Section and key names are matched ignoring letter case;
// of repeated sections or keys the first wins.
QString ReadSetting(const QString& key, const QString& filePath = QString());

// The folder holding the program, ending in exactly one native separator.
QString AppFolder();

// Hands a file path or an address to the desktop shell to be opened. Not reported.
void ShellOpen(const QString& target);

// Tests point AppFolder() at a temporary folder; an empty folder restores the real one.
void setAppFolderForTesting(const QString& folder);
