// The black-box check's stopwatch, for programs watched from outside:
//   board_probe settle IDLE_MS PROGRAM [ARGS...]
//     starts PROGRAM and waits until it has done no work for IDLE_MS; prints the milliseconds
//     from the start to its last work ("settled"), the processor time it used, its peak
//     resident memory, the shared libraries it has loaded and its threads, then ends it. Work is running for a quarter of the time or more between
//     two looks (2 ms apart): a program that follows other copies looks at its database file
//     four times a second for well under a millisecond, which is no work.
//   board_probe release DATABASE QUERY
//     releases the mouse button (xdotool mouseup 1) and prints the milliseconds until QUERY
//     on DATABASE returns a row: mouse-up to the row in the file.
#include <sqlite3.h>

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>

namespace {

double nowMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Nanoseconds every thread of the process has run.
long long runNs(pid_t pid)
{
    long long total = 0;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (!dir)
        return -1;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream stat(tasks + "/" + entry->d_name + "/schedstat");
        long long ns = 0;
        if (stat >> ns)
            total += ns;
    }
    closedir(dir);
    return total;
}

long long statusKb(pid_t pid, const char* field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0)
            return std::atoll(line.c_str() + std::strlen(field));
    }
    return -1;
}

// The shared libraries the process has mapped, each file once.
std::set<std::string> librariesOf(pid_t pid)
{
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    std::set<std::string> files;
    while (std::getline(maps, line)) {
        const size_t at = line.find('/');
        if (at != std::string::npos && line.find(".so", at) != std::string::npos)
            files.insert(line.substr(at));
    }
    return files;
}

int settle(int idleMs, char** program)
{
    const double start = nowMs();
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(program[0], program);
        std::perror("exec");
        _exit(127);
    }
    long long lastRun = -1;
    double lastLook = start;
    double lastChange = start;
    long long peakKb = 0;
    for (;;) {
        usleep(2000);
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            std::fprintf(stderr, "the program ended before it settled\n");
            return 1;
        }
        const long long run = runNs(pid);
        const long long hwm = statusKb(pid, "VmHWM:");
        if (hwm > peakKb)
            peakKb = hwm;
        const double now = nowMs();
        const bool worked = lastRun < 0 || double(run - lastRun) / 1e6 >= (now - lastLook) / 4;
        lastRun = run;
        lastLook = now;
        if (worked)
            lastChange = now;
        else if (now - lastChange >= idleMs)
            break;
    }
    const std::set<std::string> libraries = librariesOf(pid);
    std::printf("settled_ms %.1f cpu_ms %.1f peak_kb %lld libraries %zu threads %lld\n",
                lastChange - start, double(lastRun) / 1e6, peakKb, libraries.size(),
                statusKb(pid, "Threads:"));
    // With PROBE_LIBS naming a file, their paths go there, one a line.
    if (const char* to = std::getenv("PROBE_LIBS")) {
        std::ofstream out(to);
        for (const std::string& f : libraries)
            out << f << "\n";
    }
    std::fflush(stdout);
    if (!std::getenv("PROBE_KEEP")) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    } else {
        std::printf("pid %d\n", int(pid));
    }
    return 0;
}

int release(const char* database, const char* query)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database, &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "cannot open %s\n", database);
        return 1;
    }
    if (std::system("xdotool mouseup 1") != 0)
        return 1;
    // The event has reached the X server once xdotool has returned.
    const double start = nowMs();
    for (;;) {
        sqlite3_stmt* st = nullptr;
        bool found = false;
        if (sqlite3_prepare_v2(db, query, -1, &st, nullptr) == SQLITE_OK)
            found = sqlite3_step(st) == SQLITE_ROW;
        sqlite3_finalize(st);
        if (found)
            break;
        if (nowMs() - start > 20000) {
            std::fprintf(stderr, "no row after 20 s\n");
            return 1;
        }
        usleep(200);
    }
    std::printf("release_ms %.2f\n", nowMs() - start);
    sqlite3_close(db);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && std::strcmp(argv[1], "settle") == 0)
        return settle(std::atoi(argv[2]), argv + 3);
    if (argc == 4 && std::strcmp(argv[1], "release") == 0)
        return release(argv[2], argv[3]);
    std::fprintf(stderr, "usage: board_probe settle IDLE_MS PROGRAM [ARGS...]\n"
                         "       board_probe release DATABASE QUERY\n");
    return 2;
}
