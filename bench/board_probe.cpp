// The black-box check's stopwatch, for programs watched from outside:
//   board_probe settle IDLE_MS PROGRAM [ARGS...]
//     starts PROGRAM and waits until it has done no work for IDLE_MS; prints the milliseconds
//     from the start to its last work ("settled"), the processor time it used, its peak
//     resident memory, the shared libraries it has loaded and its threads, then ends it. Work is running for a quarter of the time or more between
//     two looks (2 ms apart): a program that follows other copies looks at its database file
//     four times a second for well under a millisecond, which is no work.
//   board_probe release DATABASE QUERY [READER_MS]
//     releases the mouse button (xdotool mouseup 1) and prints the milliseconds until QUERY
//     on DATABASE returns a row: mouse-up to the row in the file or on the server. With
//     READER_MS, another session holds the database from just before the mouse-up for that
//     long: on a file a reader (a read transaction, SQLite's shared lock), as another desk's
//     look would; on a server tblMap locked in SHARE mode (what a session reading the table
//     steadily takes: reads go on, every write waits).
//   board_probe change DATABASE STATEMENT X Y W H
//     runs STATEMENT on DATABASE (another desk's change) and prints the milliseconds from its
//     commit to the screen's pixels in the rectangle X Y W H (root window) changing.
//   board_probe idle PID SECONDS
//     prints the processor time the running process PID spends over the next SECONDS, as a
//     percentage of one core.
// DATABASE is a file's path or a server's postgresql:// address.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <libpq-fe.h>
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
#include <optional>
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

// A file's or a server's database, asked plain questions.
class Database {
public:
    explicit Database(const char* address)
    {
        if (std::strncmp(address, "postgresql:", 11) == 0 || std::strncmp(address, "postgres:", 9) == 0) {
            mServer = PQconnectdb(address);
            if (PQstatus(mServer) != CONNECTION_OK) {
                std::fprintf(stderr, "cannot reach %s: %s", address, PQerrorMessage(mServer));
                PQfinish(mServer);
                mServer = nullptr;
            }
        } else if (sqlite3_open_v2(address, &mFile, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "cannot open %s\n", address);
            sqlite3_close(mFile);
            mFile = nullptr;
        }
    }
    ~Database()
    {
        if (mServer)
            PQfinish(mServer);
        sqlite3_close(mFile);
    }
    bool ok() const { return mServer || mFile; }
    bool isFile() const { return mFile != nullptr; }
    // Whether query returns a row.
    bool found(const char* query)
    {
        if (mServer) {
            PGresult* result = PQexec(mServer, query);
            const bool row = PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) > 0;
            PQclear(result);
            return row;
        }
        sqlite3_stmt* st = nullptr;
        bool row = false;
        if (sqlite3_prepare_v2(mFile, query, -1, &st, nullptr) == SQLITE_OK)
            row = sqlite3_step(st) == SQLITE_ROW;
        sqlite3_finalize(st);
        return row;
    }
    // Runs statements (committed when it returns); false, said, when they fail.
    bool run(const char* statements)
    {
        if (mServer) {
            PGresult* result = PQexec(mServer, statements);
            const ExecStatusType status = PQresultStatus(result);
            PQclear(result);
            if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
                return true;
            std::fprintf(stderr, "%s", PQerrorMessage(mServer));
            return false;
        }
        char* error = nullptr;
        // A writer of the program may hold the file for a moment.
        sqlite3_busy_timeout(mFile, 5000);
        if (sqlite3_exec(mFile, statements, nullptr, nullptr, &error) == SQLITE_OK)
            return true;
        std::fprintf(stderr, "%s\n", error ? error : "failed");
        sqlite3_free(error);
        return false;
    }

private:
    PGconn* mServer = nullptr;
    sqlite3* mFile = nullptr;
};

int release(const char* database, const char* query, int readerMs)
{
    Database db(database);
    if (!db.ok())
        return 1;
    // The reader: SQLite's shared lock is taken by the first read of a transaction and held
    // until it ends.
    std::optional<Database> reader;
    if (readerMs > 0) {
        reader.emplace(database);
        const char* hold = reader->isFile() ? "BEGIN; SELECT count(*) FROM tblMap;"
                                            : "BEGIN; LOCK TABLE \"tblMap\" IN SHARE MODE;";
        if (!reader->ok() || !reader->run(hold))
            return 1;
    }
    if (std::system("xdotool mouseup 1") != 0)
        return 1;
    // The event has reached the X server once xdotool has returned.
    const double start = nowMs();
    bool readerDone = readerMs <= 0;
    for (;;) {
        if (!readerDone && nowMs() - start >= readerMs) {
            reader->run("COMMIT");
            readerDone = true;
        }
        if (db.found(query))
            break;
        if (nowMs() - start > 20000) {
            std::fprintf(stderr, "no row after 20 s\n");
            return 1;
        }
        usleep(200);
    }
    std::printf("release_ms %.2f\n", nowMs() - start);
    if (!readerDone)
        reader->run("COMMIT");
    return 0;
}

int change(const char* database, const char* statement, int x, int y, int width, int height)
{
    Database db(database);
    if (!db.ok())
        return 1;
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    const Window root = DefaultRootWindow(display);
    const auto grab = [&] {
        XImage* image = XGetImage(display, root, x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
        std::string pixels;
        if (image) {
            pixels.assign(image->data, size_t(image->bytes_per_line) * size_t(image->height));
            XDestroyImage(image);
        }
        return pixels;
    };
    const std::string before = grab();
    if (before.empty() || !db.run(statement)) {
        XCloseDisplay(display);
        return 1;
    }
    const double start = nowMs();
    int status = 0;
    while (grab() == before) {
        if (nowMs() - start > 20000) {
            std::fprintf(stderr, "nothing changed on screen after 20 s\n");
            status = 1;
            break;
        }
        usleep(300);
    }
    if (status == 0)
        std::printf("change_ms %.2f\n", nowMs() - start);
    XCloseDisplay(display);
    return status;
}

int idle(pid_t pid, double seconds)
{
    const long long before = runNs(pid);
    const double start = nowMs();
    usleep(useconds_t(seconds * 1e6));
    const long long after = runNs(pid);
    if (before < 0 || after < 0) {
        std::fprintf(stderr, "no process %d\n", int(pid));
        return 1;
    }
    std::printf("idle_cpu_percent %.3f\n", double(after - before) / 1e6 / (nowMs() - start) * 100.0);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && std::strcmp(argv[1], "settle") == 0)
        return settle(std::atoi(argv[2]), argv + 3);
    if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "release") == 0)
        return release(argv[2], argv[3], argc == 5 ? std::atoi(argv[4]) : 0);
    if (argc == 8 && std::strcmp(argv[1], "change") == 0)
        return change(argv[2], argv[3], std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]), std::atoi(argv[7]));
    if (argc == 4 && std::strcmp(argv[1], "idle") == 0)
        return idle(pid_t(std::atoi(argv[2])), std::atof(argv[3]));
    std::fprintf(stderr, "usage: board_probe settle IDLE_MS PROGRAM [ARGS...]\n"
                         "       board_probe release DATABASE QUERY [READER_MS]\n"
                         "       board_probe change DATABASE STATEMENT X Y W H\n"
                         "       board_probe idle PID SECONDS\n");
    return 2;
}
