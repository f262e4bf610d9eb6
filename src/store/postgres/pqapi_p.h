// libpq, the PostgreSQL client library, loaded the first time a server is used: a program
// that works on a file never pays for loading it and the libraries it needs (about 9 ms of
// every start). Files that call libpq include this header instead of <libpq-fe.h>; each call
// goes through the table pqApi() fills.
#pragma once

#include <libpq-fe.h>

#define TOLVARIN_PQ_FUNCTIONS(F) \
    F(PQbackendPID) \
    F(PQclear) \
    F(PQcmdTuples) \
    F(PQconnectPoll) \
    F(PQconnectStartParams) \
    F(PQconninfo) \
    F(PQconninfoFree) \
    F(PQconninfoParse) \
    F(PQconsumeInput) \
    F(PQdescribePortal) \
    F(PQenterPipelineMode) \
    F(PQerrorMessage) \
    F(PQexec) \
    F(PQexecParams) \
    F(PQexecPrepared) \
    F(PQexitPipelineMode) \
    F(PQfinish) \
    F(PQfname) \
    F(PQfreemem) \
    F(PQftype) \
    F(PQgetCopyData) \
    F(PQgetResult) \
    F(PQgetisnull) \
    F(PQgetlength) \
    F(PQgetvalue) \
    F(PQmakeEmptyPGresult) \
    F(PQnfields) \
    F(PQnotifies) \
    F(PQntuples) \
    F(PQparameterStatus) \
    F(PQpingParams) \
    F(PQpipelineSync) \
    F(PQprepare) \
    F(PQresultErrorField) \
    F(PQresultErrorMessage) \
    F(PQresultStatus) \
    F(PQsendQueryParams) \
    F(PQsendQueryPrepared) \
    F(PQsocket) \
    F(PQstatus) \
    F(PQtransactionStatus) \
    F(PQunescapeBytea)

struct PqApi {
#define TOLVARIN_PQ_MEMBER(name) decltype(&::name) name = nullptr;
    TOLVARIN_PQ_FUNCTIONS(TOLVARIN_PQ_MEMBER)
#undef TOLVARIN_PQ_MEMBER
};

// Loads libpq at the first call; throws StoreError, naming the library, when it cannot be
// loaded or lacks a function.
const PqApi& pqApi();
// Whether libpq has been loaded into the program, by this table or by anything else.
bool pqLoaded();

#ifndef TOLVARIN_PQ_LOADER
#define PQbackendPID pqApi().PQbackendPID
#define PQclear pqApi().PQclear
#define PQcmdTuples pqApi().PQcmdTuples
#define PQconnectPoll pqApi().PQconnectPoll
#define PQconnectStartParams pqApi().PQconnectStartParams
#define PQconninfo pqApi().PQconninfo
#define PQconninfoFree pqApi().PQconninfoFree
#define PQconninfoParse pqApi().PQconninfoParse
#define PQconsumeInput pqApi().PQconsumeInput
#define PQdescribePortal pqApi().PQdescribePortal
#define PQenterPipelineMode pqApi().PQenterPipelineMode
#define PQerrorMessage pqApi().PQerrorMessage
#define PQexec pqApi().PQexec
#define PQexecParams pqApi().PQexecParams
#define PQexecPrepared pqApi().PQexecPrepared
#define PQexitPipelineMode pqApi().PQexitPipelineMode
#define PQfinish pqApi().PQfinish
#define PQfname pqApi().PQfname
#define PQfreemem pqApi().PQfreemem
#define PQftype pqApi().PQftype
#define PQgetCopyData pqApi().PQgetCopyData
#define PQgetResult pqApi().PQgetResult
#define PQgetisnull pqApi().PQgetisnull
#define PQgetlength pqApi().PQgetlength
#define PQgetvalue pqApi().PQgetvalue
#define PQmakeEmptyPGresult pqApi().PQmakeEmptyPGresult
#define PQnfields pqApi().PQnfields
#define PQnotifies pqApi().PQnotifies
#define PQntuples pqApi().PQntuples
#define PQparameterStatus pqApi().PQparameterStatus
#define PQpingParams pqApi().PQpingParams
#define PQpipelineSync pqApi().PQpipelineSync
#define PQprepare pqApi().PQprepare
#define PQresultErrorField pqApi().PQresultErrorField
#define PQresultErrorMessage pqApi().PQresultErrorMessage
#define PQresultStatus pqApi().PQresultStatus
#define PQsendQueryParams pqApi().PQsendQueryParams
#define PQsendQueryPrepared pqApi().PQsendQueryPrepared
#define PQsocket pqApi().PQsocket
#define PQstatus pqApi().PQstatus
#define PQtransactionStatus pqApi().PQtransactionStatus
#define PQunescapeBytea pqApi().PQunescapeBytea
#endif
