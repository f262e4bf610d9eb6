// Plain libpq for the server benchmarks: connecting, running a statement, databases of their
// own on the server the PG* environment names (pg_virtualenv -t), dropped at the end.
#pragma once

#include <QString>
#include <QUuid>
#include <QtGlobal>
#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>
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
