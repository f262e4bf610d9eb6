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

// The help page shipped beside the program, as a file address.
QString HomePageAddress();
// Hands the home page to the desktop shell; the outcome is ignored.
void OpenHomePage();

// The database path offered by the prompt when none is known (a shared copy on a file server).
QString DefaultNetworkDatabasePath();
