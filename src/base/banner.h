// The application's title, version, banner text and home page.
#pragma once

#include <QString>

inline constexpr const char* kAppTitle = "Tolvarin";
inline constexpr int kAppMajor = 1;
inline constexpr int kAppMinor = 0;
inline constexpr int kAppRevision = 0;

QString AppBannerHead();
QString AppBannerTail();
// Head followed by tail, nothing between them.
QString AppBanner();

// The caption followed by "-" and the banner; a caption that holds it already, as it is.
QString StampedCaption(const QString& caption);
// For every loaded top-level window whose caption does not hold the banner anywhere, appends
// "-" and the banner; a caption that holds it already is left as it is.
void StampCaptions();

// The help page: beside the program in its build or portable folder, else where an install
// puts it (<prefix>/share/tolvarin/help/index.html for <prefix>/bin/tolvarin); the one beside
// the program when neither is there.
QString HomePageFile();
// HomePageFile() as a file address.
QString HomePageAddress();
// Hands the home page to the desktop shell; the outcome is ignored.
void OpenHomePage();

// The database path offered by the prompt when none is known (a shared copy on a file server).
QString DefaultNetworkDatabasePath();
