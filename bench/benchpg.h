// Plain libpq for the server benchmarks: connecting, running a statement, databases of their
// own on the server the PG* environment names (pg_virtualenv -t), dropped at the end, and the
// stored map the desk benchmarks lay out there.
#pragma once

#include "store/schema.h"

#include <QString>
#include <QUuid>
#include <QtGlobal>
#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

inline PGconn* connectTo(const std::string& dbname)
{
    const char* keywords[] = {"dbname", nullptr};
    const char* values[] = {dbname.c_str(), nullptr};
    PGconn* c = PQconnectdbParams(keywords, values, 0);
    if (PQstatus(c) != CONNECTION_OK) {
        std::fprintf(stderr, "bench: %s\n", PQerrorMessage(c));
        std::exit(1);
    }
    return c;
}

// Runs sql; a failure ends the benchmark, naming the statement.
inline void run(PGconn* c, const char* sql)
{
    PGresult* r = PQexec(c, sql);
    if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK) {
        std::fprintf(stderr, "bench: %s: %s\n", sql, PQerrorMessage(c));
        std::exit(1);
    }
    PQclear(r);
}

inline std::vector<std::string>& madeDatabases()
{
    static std::vector<std::string> names;
    return names;
}

// A new empty database of a name of its own, dropped by dropMadeDatabases().
inline std::string makeServerDatabase()
{
    const std::string name = "tolvarin_bench_"
        + QUuid::createUuid().toString(QUuid::Id128).left(16).toStdString();
    PGconn* admin = PQconnectdb("");
    run(admin, ("CREATE DATABASE " + name).c_str());
    PQfinish(admin);
    madeDatabases().push_back(name);
    return name;
}

inline void dropMadeDatabases()
{
    PGconn* admin = PQconnectdb("");
    for (const std::string& name : madeDatabases())
        run(admin, ("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)").c_str());
    PQfinish(admin);
    madeDatabases().clear();
}

// The program's address of a database on that server.
inline QString addressOf(const std::string& name)
{
    const QString host = qEnvironmentVariable("PGHOST");
    const QString port = qEnvironmentVariable("PGPORT");
    if (host.isEmpty() || host.startsWith(QLatin1Char('/')))
        return QStringLiteral("postgresql:///") + QString::fromStdString(name);
    return QStringLiteral("postgresql://") + host + (port.isEmpty() ? QString() : ":" + port)
        + QLatin1Char('/') + QString::fromStdString(name);
}

// Whether the PG* environment names a server that answers; says so when not.
inline bool serverNamed(const char* program)
{
    if (PQping("") == PQPING_OK
        && (qEnvironmentVariableIsSet("PGHOST") || qEnvironmentVariableIsSet("PGPORT")
            || qEnvironmentVariableIsSet("PGSERVICE")))
        return true;
    std::printf("%s: no PostgreSQL server named in the PG* environment; skipped "
                "(run it as pg_virtualenv -t %s)\n",
                program, program);
    return false;
}

// The stored icons spread evenly over the ten categories (so that every toolbox icon has room),
// in 26 rows and 16 columns of places with small offsets, as the board benchmark lays them.
inline const char* const kLayout =
    "WITH cats(k, name, disp) AS (VALUES (0,'usrHotel','酒店宾馆'),(1,'usrFactory','企业工厂'),"
    "(2,'usrGov','行政区'),(3,'usrShool','学校'),(4,'usrHospital','医院'),(5,'usrBank','银行网点'),"
    "(6,'usrPost','邮政网点'),(7,'usrHouse','住宅区'),(8,'usrMine','矿产资源'),(9,'usrMarket','大型商场')) "
    "SELECT name || (n / 10 + 1), disp || (n / 10 + 2), 100 + (n * 37 % 26) * 520, "
    "1095 + (n * 53 % 16) * 1100 + (n % 7) * 13.5, 540, 1095 FROM %1 JOIN cats ON cats.k = n % 10 "
    "ORDER BY n";

struct ServerMap {
    std::string name;
    QString address;
};

inline const ServerMap& serverMap(int stored)
{
    static std::map<int, ServerMap> maps;
    auto it = maps.find(stored);
    if (it != maps.end())
        return it->second;
    ServerMap m{makeServerDatabase(), {}};
    m.address = addressOf(m.name);
    CreateEmptyDatabase(m.address);
    PGconn* c = connectTo(m.name);
    const QString fill = QStringLiteral("INSERT INTO \"tblMap\" (\"CtlName\", \"ItemName\", \"Top\", "
                                        "\"Left\", \"Height\", \"Width\") ")
        + QString::fromUtf8(kLayout).arg(QStringLiteral("generate_series(0, %1) n").arg(stored - 1));
    run(c, fill.toUtf8().constData());
    run(c, "VACUUM ANALYZE");
    PQfinish(c);
    return maps.emplace(stored, m).first->second;
}
