/*
 * Checks that a report engine stays closed and gives a reason, and that every table of a job is
 * sent the same database path. The state is asked of the class, not of an object, yet it follows
 * the object's life: missing before it, closed while it exists, missing again afterwards. A job
 * that only records its calls shows which tables were set, and with what.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "reports/RPEngine.h"

namespace {

class CFakeJob : public CRPEJob {
public:
    int GetTableCount() override { return 3; }
    bool SetTableLocation(int table, const CRPETableLocation& location) override {
        tables.push_back(table);
        sizes.push_back(location.StructSize);
        locations.emplace_back(location.Location);
        return true;
    }
    std::vector<int> tables;
    std::vector<int> sizes;
    std::vector<std::string> locations;
};

TEST(ReportEngine, NeverOpensAndSaysWhy) {
    EXPECT_EQ(CRPEngine::GetEngineState(), CRPEngine::EngineMissing);
    {
        CRPEngine engine;
        EXPECT_EQ(CRPEngine::GetEngineState(), CRPEngine::EngineClosed);
        EXPECT_TRUE(engine.GetErrorText().empty());
        EXPECT_FALSE(engine.Open());
        EXPECT_FALSE(engine.GetErrorText().empty());
        EXPECT_EQ(CRPEngine::GetEngineState(), CRPEngine::EngineClosed);
    }
    EXPECT_EQ(CRPEngine::GetEngineState(), CRPEngine::EngineMissing);
}

TEST(ReportEngine, EveryTableOfAJobPointsAtTheDatabase) {
    CFakeJob job;
    SetReportTablesLocation(job, "/var/lib/talvero/Talvero.db");
    EXPECT_EQ(job.tables, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(job.sizes, (std::vector<int>{258, 258, 258}));
    EXPECT_EQ(job.locations[2], "/var/lib/talvero/Talvero.db");

    CFakeJob longJob;
    // The path is 301 characters long and 254 of them arrive.
    SetReportTablesLocation(longJob, "/" + wxString('d', 300));
    EXPECT_EQ(longJob.locations[0].size(), 254u);
}

}  // namespace
