// The device database and the settings store.
//
// - Loading 1,000 devices x 16 channels, 200 groups x 16 entries and 10,000
//   events (the schema step and the three loaders) in a process of its own,
//   beside the sqlite3 shell running the same SELECT texts (expanded per
//   device and group) on the same file, whole process each.
// - Adding a device with 64 channels: our one transaction beside the same
//   statements committed one by one, and beside the sqlite3 shell running
//   them in one transaction (whole process: its start-up included).
// - The settings files read and written, and the app-lock check beside
//   python's hashlib.pbkdf2_hmac with the same parameters (timed inside
//   python).
#include <sqlite3.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "app/core/DeviceDatabaseSql.h"
#include "app/core/QXConfigration.h"
#include "app/core/QXDataBaseOperation.h"
#include "bench/PairRatio.h"
#include "bench/ProcessRun.h"
#include "platform/foundation/Platform.h"
#include "platform/foundation/SecretStore.h"
#include "app/core/AppResources.h"

namespace {

namespace app = talvo::app;
namespace fd = talvo::platform::foundation;
namespace sql = talvo::app::sql;
namespace tb = talvo::bench;

// populate and loaderScript both take their loop bounds from these constants, so the shell runs
// one query per stored device and group, just as the file was filled.
constexpr int kDevices = 1000;
constexpr int kChannels = 16;
constexpr int kGroups = 200;
constexpr int kEvents = 10000;

// The caller owns the returned platform and must keep it alive while the shared instances are in
// use. The main process and the load worker pass the same home, which is how both reach the same
// database file.
std::unique_ptr<fd::ScopedPlatform> startPlatform(const std::string& home)
{
    fd::PlatformConfig config;
    config.home = home;
    config.bundle = TALVO_APP_RESOURCES;
    return std::make_unique<fd::ScopedPlatform>(config);
}

// Any SQL error ends the whole process, so a half-filled file is never measured. The message shows
// the first 60 characters of the statement.
void exec(sqlite3* db, const std::string& text)
{
    char* error = nullptr;
    if (sqlite3_exec(db, text.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", text.substr(0, 60).c_str(), error ? error : "?");
        std::exit(1);
    }
}

// The stored lists of the load pair, written straight into the file.
void populate(const std::string& path)
{
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    // One transaction spans all 31,400 inserts (1,000 + 1,000 + 16,000 + 200 + 3,200 + 10,000).
    // Without it SQLite would commit each row by itself and the set-up would take far longer.
    exec(db, "BEGIN");
    for (int d = 1; d <= kDevices; ++d) {
        // No column list is given, so the nine values must match the number and order of the
        // table's columns. The tables must exist already; main creates them before calling
        // populate.
        exec(db, "INSERT INTO DEVICES VALUES(" + std::to_string(d) + ",'dev" + std::to_string(d) +
                     "','10.0.0.1',37777,'admin','',1,'30qxomlevi0123456789ivelmoxq[{\"Code\":\"VideoMotion\"}]"
                     "ivelmoxqalarmtype=1',0)");
        exec(db,
             "INSERT INTO DEVICESEX (DEVICEID, PREVIEWSTREAM, PLAYBACKSTREAM) VALUES(" + std::to_string(d) + ",1,1)");
        // Channel ids run without gaps over all devices: device 2, channel 0 gets (2 - 1) * 16 + 0
        // + 1 = 17, and the last one is 16,000.
        for (int c = 0; c < kChannels; ++c)
            exec(db, "INSERT INTO CHANNELS VALUES(" + std::to_string((d - 1) * kChannels + c + 1) + "," +
                         std::to_string(d) + ",'channel " + std::to_string(c) + "'," + std::to_string(c) + ",0,0,0)");
    }
    for (int g = 1; g <= kGroups; ++g) {
        exec(db, "INSERT INTO MULTIFAVOR VALUES(" + std::to_string(g) + ",'group " + std::to_string(g) + "',0,0)");
        // The modulo keeps each reference on a stored device id, 1 to 1,000. Group 1 takes devices
        // 8 to 23; group 142 starts at 995 and wraps to 1 at its seventh entry. The 16 devices of
        // one group are distinct.
        for (int e = 0; e < 16; ++e)
            exec(db, "INSERT INTO R_FAVOR_CHANNEL VALUES(" + std::to_string(g) + "," +
                         std::to_string((g * 7 + e) % kDevices + 1) + "," + std::to_string(e) + ",-1,-1)");
    }
    exec(db, sql::kCreateEventsEx);
    // Events are spread evenly, ten to a device: event 17 goes to device 18, channel 1, and event
    // 1,000 wraps to device 1.
    for (int e = 1; e <= kEvents; ++e)
        exec(db, "INSERT INTO EVENTSEX VALUES(" + std::to_string(e) + "," + std::to_string(e % kDevices + 1) + "," +
                     std::to_string(e % kChannels) + ",'VideoMotion','2015-03-05 08:09:10',0)");
    // The commit has to come before the close, since closing a connection with an open transaction
    // rolls it back.
    exec(db, "COMMIT");
    sqlite3_close(db);
}

// The loader's SELECT texts, expanded per device and group, for the shell.
std::string loaderScript()
{
    // The statement texts are printf formats that take a device or group id. With the constants
    // above the script holds 3,207 queries, plus the statement creating the events table.
    std::string s = std::string(sql::kSelectDevices) + ";\n";
    char buf[512];
    // The text is the outer loop, so all 1,000 kSelectDeviceEx queries come before the first
    // kSelectChannels query. An expanded statement has to fit in 511 characters, because snprintf
    // cuts off the rest.
    for (const char* text : {sql::kSelectDeviceEx, sql::kSelectChannels})
        for (int d = 1; d <= kDevices; ++d) {
            std::snprintf(buf, sizeof buf, text, d);
            s += std::string(buf) + ";\n";
        }
    s += std::string(sql::kSelectMaxFavorID) + ";\n";
    for (int d = 1; d <= kDevices; ++d) {
        std::snprintf(buf, sizeof buf, sql::kSelectAlarmouts, d);
        s += std::string(buf) + ";\n";
    }
    s += std::string(sql::kSelectMemories) + ";\n" + sql::kSelectViews + ";\n" + sql::kSelectGroups + ";\n";
    for (int g = 1; g <= kGroups; ++g) {
        std::snprintf(buf, sizeof buf, sql::kSelectGroupRows, g);
        s += std::string(buf) + ";\n";
    }
    s += std::string(sql::kSelectEmaps) + ";\n" + sql::kCreateEventsEx + "\n" + sql::kSelectEvents + ";\n";
    return s;
}

// Runs in the child process that main starts with the argument "load". The steps are chained with
// &&, so the schema step comes first, a failing step stops the later ones, and the exit code
// becomes 1.
int loadWorker(const std::string& home)
{
    auto platform = startPlatform(home);
    auto& db = app::QXDataBaseOperation::shareInstance();
    bool ok = db.createDevicesSQL() && db.GetDevicesFromSql() && db.GetChannelRelatedObjectsFromSql() &&
              db.GetEventsFromSql();
    auto& c = app::QXConfigration::shareInstance();
    std::printf("devices=%zu groups=%zu events=%zu\n", c.pDevicesArray_.size(), c.pMultiChannelsArray_.size(),
                c.pEventsArray_.size());
    // Both shared instances go before the platform does: it is a local of this function and is
    // destroyed at the return.
    app::QXDataBaseOperation::resetShareInstance();
    app::QXConfigration::resetShareInstance();
    return ok ? 0 : 1;
}

// Builds a new object on each call. The callers do this inside the timed part, so constructing the
// 64 channels counts towards our side.
std::shared_ptr<app::QXDevice> device64()
{
    auto d = std::make_shared<app::QXDevice>();
    d->m_szDeviceName = "sixty-four";
    d->m_szIP = "10.0.0.2";
    d->m_szUser = "admin";
    d->m_szPassword = "secret";
    for (int i = 0; i < 64; ++i) {
        auto c = std::make_shared<app::QXChannel>();
        c->m_nChannel = i;
        c->m_szName = "channel " + std::to_string(i);
        d->m_Channels.push_back(c);
    }
    return d;
}

// The add statements committed one by one (each statement its own commit).
bool addCommitEach(sqlite3* db, int id)
{
    // No BEGIN is issued, so each step is a commit of its own, 66 for one device (1 + 1 + 64). An
    // insert returns no rows, so SQLITE_DONE means success; a duplicate id, for example, gives
    // another code. The statement is finalized in both cases.
    auto run = [&](const char* text, const std::function<void(sqlite3_stmt*)>& bind) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, text, -1, &st, nullptr) != SQLITE_OK) return false;
        bind(st);
        bool ok = sqlite3_step(st) == SQLITE_DONE;
        sqlite3_finalize(st);
        return ok;
    };
    bool ok = run(sql::kInsertDevice, [&](sqlite3_stmt* st) {
        sqlite3_bind_int(st, 1, id);
        // SQLITE_STATIC makes SQLite keep the pointer without copying, which is fine for literals
        // because they outlive the statement.
        sqlite3_bind_text(st, 2, "sixty-four", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 3, "10.0.0.2", -1, SQLITE_STATIC);
        sqlite3_bind_int(st, 4, 37777);
        sqlite3_bind_text(st, 5, "admin", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 6, "", -1, SQLITE_STATIC);
        sqlite3_bind_int(st, 7, 0);
        sqlite3_bind_text(st, 8, "", -1, SQLITE_STATIC);
        sqlite3_bind_int(st, 9, 0);
    });
    ok = ok && run(sql::kInsertDeviceEx, [&](sqlite3_stmt* st) {
             sqlite3_bind_int(st, 1, id);
             sqlite3_bind_int(st, 2, 1);
             sqlite3_bind_int(st, 3, 1);
         });
    // The loop stops at the first failed insert. Rows written before it stay in the file, as each
    // was already committed.
    for (int i = 0; ok && i < 64; ++i) {
        std::string name = "channel " + std::to_string(i);
        ok = run(sql::kInsertChannel, [&](sqlite3_stmt* st) {
            // Leaves room for 1,000 channel ids per device: device 500001 uses 500001000 to
            // 500001063, far above the populated 1 to 16,000 and still within a 32-bit int.
            sqlite3_bind_int(st, 1, id * 1000 + i);
            sqlite3_bind_int(st, 2, id);
            sqlite3_bind_text(st, 3, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(st, 4, i);
            sqlite3_bind_int(st, 5, 0);
            sqlite3_bind_int(st, 6, 0);
        });
    }
    return ok;
}

// Writes the same 66 rows as addCommitEach, with the same id rule, but between one BEGIN and
// COMMIT. The id must be new for each script, or the inserts could collide with earlier rows.
std::string addScript(int id)
{
    std::string s = "BEGIN;\n";
    s += "INSERT INTO DEVICES (ID, NAME, IP, PORT, USER, PASSWORD, PUSH , ALARMS, DDNSTYPE) VALUES(" +
         std::to_string(id) + ",'sixty-four','10.0.0.2',37777,'admin','',0,'',0);\n";
    s +=
        "INSERT INTO DEVICESEX ( DEVICEID ,  PREVIEWSTREAM , PLAYBACKSTREAM) VALUES(" + std::to_string(id) + ",1,1);\n";
    for (int i = 0; i < 64; ++i)
        s += "INSERT INTO CHANNELS (ID, DEVICEID ,  NAME , CHANNELID, HAVEVTO, ZEROCHANNELNUMBER) VALUES(" +
             std::to_string(id * 1000 + i) + "," + std::to_string(id) + ",'channel " + std::to_string(i) + "'," +
             std::to_string(i) + ",0,0);\n";
    return s + "COMMIT;\n";
}

std::string g_home;

void BM_GetConfigFile(benchmark::State& state)
{
    // Saving once before the loop makes sure there is a current file to read; the benchmark's
    // clock starts with the loop, so this save is not counted.
    auto& c = app::QXConfigration::shareInstance();
    c.saveConfigFile();
    for (auto _ : state) c.getConfigFile();
}
BENCHMARK(BM_GetConfigFile)->Unit(benchmark::kMillisecond);

void BM_SaveConfigFile(benchmark::State& state)
{
    auto& c = app::QXConfigration::shareInstance();
    for (auto _ : state) c.saveConfigFile();
}
BENCHMARK(BM_SaveConfigFile)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // The worker branch must come before everything else. Otherwise the child process would set up
    // its own folder, run all the benchmarks and start further workers.
    if (argc == 3 && std::string(argv[1]) == "load") return loadWorker(argv[2]);

    // The process id keeps the folders of simultaneous runs apart. Everything written below goes
    // under this root, which is removed at the end.
    const std::string root = std::filesystem::temp_directory_path() / ("talvo-dbbench-" + std::to_string(::getpid()));
    g_home = root + "/home";
    std::filesystem::create_directories(g_home);
    {
        // This platform lives just for the set-up. The app creates the folder and the tables, then
        // its database instance is dropped before populate fills the file through a connection of
        // its own.
        auto platform = startPlatform(g_home);
        app::QXConfigration::shareInstance().createSupportFolder();
        app::QXDataBaseOperation::shareInstance().createDevicesSQL();
        app::QXDataBaseOperation::resetShareInstance();
        populate(app::QXDataBaseOperation::databaseFilePath());
    }
    // A second platform on the same home serves the rest of the run and is ended explicitly before
    // the folder is removed.
    auto platform = startPlatform(g_home);
    const std::string dbFile = app::QXDataBaseOperation::databaseFilePath();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    // Load: whole process each, the same file.
    const std::string script = root + "/load.sql";
    // The temporary stream is closed at the end of this statement, so the script is complete on
    // disk before the shell reads it.
    std::ofstream(script) << loaderScript();
    tb::PairTimes load;
    bool ok = tb::alternate(
        5,
        [&] {
            auto r = tb::runProcess(tb::workerCommand("load", g_home));
            return r.seconds;
        },
        [&] {
            // The rows go to /dev/null, so the shell's time includes formatting its output but no
            // terminal.
            return tb::runProcess("sqlite3 -batch " + tb::quoted(dbFile) + " < " + tb::quoted(script) + " > /dev/null")
                .seconds;
        },
        load);
    if (ok) tb::printPair("load", "schema step and the three loaders", "sqlite3 -batch, the same SELECT texts", load);

    // Adding a device with 64 channels.
    auto& db = app::QXDataBaseOperation::shareInstance();
    // The schema step and the loading of the stored devices happen here, outside the timed adds
    // that follow.
    db.createDevicesSQL();
    db.GetDevicesFromSql();
    sqlite3* raw = nullptr;
    sqlite3_open(dbFile.c_str(), &raw);
    // Our instance and this raw connection write to the same file. If one meets the other's lock,
    // the raw side waits up to 2 seconds instead of failing at once with SQLITE_BUSY.
    sqlite3_busy_timeout(raw, 2000);
    // Ids for the raw sides start at 500001, well above the populated 1 to 1,000. Both pairs below
    // share the counter, so the shell's adds continue after the ids of the first pair.
    int nextRaw = 500000;
    tb::PairTimes add;
    ok = tb::alternate(
        10, [&] { return tb::timed([&] { return db.addDevice(device64()); }); },
        [&] { return tb::timed([&] { return addCommitEach(raw, ++nextRaw); }); }, add);
    if (ok) tb::printPair("add 64", "addDevice, one transaction", "the same statements committed one by one", add);
    tb::PairTimes cli;
    ok = tb::alternate(
        10, [&] { return tb::timed([&] { return db.addDevice(device64()); }); },
        [&] {
            const std::string f = root + "/add.sql";
            // A new script is needed each round because the ids change. Writing it is not part of
            // the result, which is the time of the shell process alone.
            std::ofstream(f) << addScript(++nextRaw);
            return tb::runProcess("sqlite3 -batch " + tb::quoted(dbFile) + " < " + tb::quoted(f)).seconds;
        },
        cli);
    if (ok)
        tb::printPair("add 64 vs shell", "addDevice, one transaction", "sqlite3 shell process, one transaction", cli);
    sqlite3_close(raw);

    // The app-lock check beside python's PBKDF2 (timed inside python).
    auto& c = app::QXConfigration::shareInstance();
    // Stored once, outside the timing. The check below uses the same text, so it measures the
    // accepted case, and its result is passed to timed as the outcome.
    c.setProtectPassword(std::string("1234"));
    tb::PairTimes lock;
    ok = tb::alternate(
        5, [&] { return tb::timed([&] { return c.checkProtectPassword("1234"); }); },
        [&] {
            // The clock starts after the imports and the making of the salt, so python's start-up
            // is excluded. If no time can be read from the output, the side returns -1.0 instead
            // of a duration.
            auto r = tb::runProcess(
                "python3 -c \"import hashlib,time,os;s=os.urandom(16);t=time.perf_counter();"
                "hashlib.pbkdf2_hmac('sha256',b'1234',s,100000);print('t=%f'%(time.perf_counter()-t))\"");
            double t = tb::valueOf(r.output, "t");
            return t > 0 ? t : -1.0;
        },
        lock);
    if (ok)
        tb::printPair("lock check", "checkProtectPassword, 100,000 iterations", "python3 hashlib.pbkdf2_hmac", lock);

    // Order matters here: the shared instances are dropped while the platform still exists, then
    // the platform ends, and the folder is deleted last.
    app::QXDataBaseOperation::resetShareInstance();
    app::QXConfigration::resetShareInstance();
    platform.reset();
    std::filesystem::remove_all(root);
    return 0;
}
