// The benchmarks' summary figures: the median of the repetitions, never the last one; a single
// run as it is; counters alike; the library's median when only aggregates are reported.
#include "figures.h"

#include <QTest>
#include <sstream>

namespace {

using Run = benchmark::BenchmarkReporter::Run;

// Builds one repetition as the library would report it. With iterations at 1 and the unit in
// seconds, the library's per-iteration time comes out as the seconds passed in.
Run iteration(const std::string& function, const std::string& args, double seconds,
              double counter = 0)
{
    Run run;
    run.run_name.function_name = function;
    run.run_name.args = args;
    // The library's full run name would end in /repeats:3/manual_time, yet the tests look figures
    // up as BM_Open/100, so these two parts must stay out of the reporter's key.
    run.run_name.repetitions = "repeats:3";
    run.run_name.time_type = "manual_time";
    run.run_type = Run::RT_Iteration;
    run.iterations = 1;
    run.time_unit = benchmark::kSecond;
    run.real_accumulated_time = seconds;
    run.cpu_accumulated_time = seconds;
    run.counters["ratio"] = benchmark::Counter(counter);
    return run;
}

Run aggregate(const std::string& function, const std::string& name, double seconds)
{
    // The seconds double as the ratio counter, so a median aggregate of 3 must give both a time
    // and a ratio of 3.
    Run run = iteration(function, std::string(), seconds, seconds);
    run.run_type = Run::RT_Aggregate;
    run.aggregate_name = name;
    return run;
}

} // namespace

class tst_Figures : public QObject {
    Q_OBJECT
private slots:
    void medianOfRepetitions()
    {
        std::ostringstream out;
        FigureReporter reporter;
        // The stream is declared before the reporter so that it outlives it.
        reporter.SetOutputStream(&out);
        reporter.SetErrorStream(&out);
        // Sorted, the times are 2, 4, 9 and the ratios 0.5, 1.5, 4.0; the middle values belong to
        // the first run.
        reporter.ReportRuns({iteration("BM_Open", "100", 4, 1.5), iteration("BM_Open", "100", 2, 0.5),
                             iteration("BM_Open", "100", 9, 4.0)});
        reporter.ReportRuns({aggregate("BM_Open", "mean", 5), aggregate("BM_Open", "median", 4)});
        QCOMPARE(reporter.time("BM_Open/100"), 4.0); // the last repetition took 9
        // The median aggregate carries a ratio of 4, so 1.5 can only come from the repetitions.
        QCOMPARE(reporter.counter("BM_Open/100", "ratio"), 1.5);
        QVERIFY(reporter.has("BM_Open/100"));
        QVERIFY(!reporter.has("BM_Other"));
    }

    void singleRunAsItIs()
    {
        std::ostringstream out;
        FigureReporter reporter;
        reporter.SetOutputStream(&out);
        reporter.SetErrorStream(&out);
        reporter.ReportRuns({iteration("BM_Paint", "", 7, 2.0)});
        QCOMPARE(reporter.time("BM_Paint"), 7.0);
        QCOMPARE(reporter.counter("BM_Paint", "ratio"), 2.0);
    }

    void evenCountTakesTheMiddleTwo()
    {
        // Sorted 1, 3, 6, 8: (3 + 6) / 2 = 4.5. An empty list gives 0.
        QCOMPARE(FigureReporter::median({8, 1, 3, 6}), 4.5);
        QCOMPARE(FigureReporter::median({}), 0.0);
    }

    void onlyAggregatesReported()
    {
        std::ostringstream out;
        FigureReporter reporter;
        reporter.SetOutputStream(&out);
        reporter.SetErrorStream(&out);
        // The median stands between the others, so taking the first or last aggregate would fail.
        reporter.ReportRuns({aggregate("BM_Upsert", "mean", 5), aggregate("BM_Upsert", "median", 3),
                             aggregate("BM_Upsert", "stddev", 1)});
        QCOMPARE(reporter.time("BM_Upsert"), 3.0);
        QCOMPARE(reporter.counter("BM_Upsert", "ratio"), 3.0);
    }
};

QTEST_APPLESS_MAIN(tst_Figures)
#include "tst_figures.moc"
