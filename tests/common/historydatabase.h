// The fresh database of a change-history test, for the global row's engine as EngineDatabase
// makes it, with its history made and the desk and user the history names this desk's
// writes by ("desk-a", "clerk").
#pragma once

#include "tempdatabase.h"

#include "store/changehistory.h"
#include "store/currentdb.h"

#include <QTest>

#include <memory>

namespace historytesting {

inline void makeHistoryDatabase(std::unique_ptr<TempDatabase>& folder)
{
    QFETCH_GLOBAL(TestEngine, engine);
    REQUIRE_ENGINE(engine);
    qputenv("TOLVARIN_DESK", "desk-a");
    qputenv("USER", "clerk");
    auto made = std::make_unique<TempDatabase>(TempDatabase::Start::WithDatabase, engine);
    QVERIFY(history::EnsureChangeHistory(gCurrentDb().connectionName()));
    folder = std::move(made);
}

} // namespace historytesting

// For init(): says whether folder now holds the database; where not, the test function is
// skipped (its engine cannot run here) or has failed.
inline bool openHistoryDatabase(std::unique_ptr<TempDatabase>& folder)
{
    folder.reset();
    historytesting::makeHistoryDatabase(folder);
    return folder != nullptr;
}
