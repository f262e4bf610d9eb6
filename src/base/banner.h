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

// For every loaded top-level window whose caption does not hold the banner anywhere, appends
// "-" and the banner; a caption that holds it already is left as it is.
void StampCaptions();

// The help page shipped beside the program, as a file address.
QString HomePageAddress();
// Hands the home page to the desktop shell; the outcome is ignored.
void OpenHomePage();

// The database path offered by the prompt when none is known (a shared copy on a file server).
QString DefaultNetworkDatabasePath();
