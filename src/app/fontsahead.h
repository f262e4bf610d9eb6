// The fonts read while the program starts, on a short-lived thread: the system's font
// configuration while the application object connects to the display, then Qt's list of the
// fonts while the main window is being made, so that its first measured text finds both.
#pragma once

#include <thread>

class FontsAhead {
public:
    // Made before the application object: begins reading the font configuration.
    FontsAhead();
    ~FontsAhead();
    FontsAhead(const FontsAhead&) = delete;
    FontsAhead& operator=(const FontsAhead&) = delete;

    // Once the application object exists: Qt's list of the fonts, made from that configuration.
    void applicationMade();
    // Waits until the reading is over; the thread has ended then.
    void finish();

private:
    std::thread mThread;
};
