// modIni: the settings file "UserDefault.ini", the program's folder and the desktop shell.
#pragma once

#include <QString>

// True while the program's folder may be written (the portable use); false for a program
// installed system-wide. The permission bits decide, also for an account that could override
// them.
bool AppFolderWritable();

// The settings file used when no path is given: AppFolder() + "UserDefault.ini" while
// AppFolderWritable(), else "UserDefault.ini" in the user's configuration folder
// (QStandardPaths::AppConfigLocation), as for a program installed system-wide.
QString DefaultSettingsFile();

// Stores value under key in section "UserDefault" of filePath (default: DefaultSettingsFile(),
// whose folder is made when it is the user's configuration folder). Creates the file and
// section when missing and keeps every other line as it was; the file is replaced atomically.
// A failure to write is not reported.
void WriteSetting(const QString& key, const QString& value, const QString& filePath = QString());

// The value stored under key in section "UserDefault", whole; empty when the file, the
// section or the key is missing. Section and key names are matched ignoring letter case;
// of repeated sections or keys the first wins. Without a path, when the settings live in the
// user's configuration folder, a key that the user's file lacks is read from the settings
// file in the program's folder and then from "UserDefault.ini" in the system's configuration
// folders (/etc/xdg/<application>/), where an administrator may set it for every user.
QString ReadSetting(const QString& key, const QString& filePath = QString());

// The folder holding the program, ending in exactly one native separator.
QString AppFolder();

// Hands a file path or an address to the desktop shell to be opened. Not reported.
void ShellOpen(const QString& target);

// Tests point AppFolder() at a temporary folder; an empty folder restores the real one.
void setAppFolderForTesting(const QString& folder);
