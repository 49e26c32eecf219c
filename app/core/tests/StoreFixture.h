// A started platform with a fresh settings store and device database over
// the sandbox's support folder, and the sqlite3 shell as the judge of the
// stored file.
#pragma once

#include <sys/stat.h>

#include <string>

#include "AppCoreFixture.h"
#include "app/core/QXConfigration.h"
#include "app/core/QXDataBaseOperation.h"
#include "platform/foundation/NotificationCenter.h"

namespace talvo::app::test {

class StoreTest : public AppCoreTest {
protected:
    void SetUp() override
    {
        AppCoreTest::SetUp();
        restartStore();
    }
    void TearDown() override
    {
        for (const auto& d : m_made) d->m_Channels.clear();
        QXDataBaseOperation::resetShareInstance();
        QXConfigration::resetShareInstance();
        AppCoreTest::TearDown();
    }

    // A new run of the app over the same sandbox: fresh objects, counters at 0.
    void restartStore()
    {
        QXDataBaseOperation::resetShareInstance();
        QXConfigration::resetShareInstance();
        QXConfigration::shareInstance().createSupportFolder();
    }
    // The start-up's loads.
    void loadAll()
    {
        auto& db = QXDataBaseOperation::shareInstance();
        ASSERT_TRUE(db.createDevicesSQL()) << db.lastError();
        ASSERT_TRUE(db.GetDevicesFromSql());
        ASSERT_TRUE(db.GetChannelRelatedObjectsFromSql());
        ASSERT_TRUE(db.GetEventsFromSql());
    }

    static QXConfigration& config() { return QXConfigration::shareInstance(); }
    static QXDataBaseOperation& db() { return QXDataBaseOperation::shareInstance(); }
    static std::string dbPath() { return QXDataBaseOperation::databaseFilePath(); }

    // The sqlite3 shell's answer to the statements (list mode, "|" between
    // columns); fails the test when the shell fails.
    static std::string sqlite(const std::string& statements)
    {
        std::string script = "/tmp/talvo-sql-" + std::to_string(::getpid()) + ".sql";
        EXPECT_TRUE(talvo::test::writeFile(script, statements));
        auto r = talvo::test::runCommand("sqlite3 -batch '" + dbPath() + "' < " + script, true);
        std::remove(script.c_str());
        EXPECT_EQ(r.status, 0) << r.output;
        return r.output;
    }

    static int modeOf(const std::string& path)
    {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
    }

    // Counts the notifications of these names while the test runs.
    struct Heard {
        std::vector<std::string> names;
        std::vector<platform::foundation::NotificationCenter::Token> tokens;
        explicit Heard(std::initializer_list<const char*> which)
        {
            for (const char* n : which)
                tokens.push_back(platform::foundation::NotificationCenter::defaultCenter().addObserver(
                    n, {}, [this](const platform::foundation::Notification& note) { names.push_back(note.name); }));
        }
        ~Heard()
        {
            for (auto t : tokens) platform::foundation::NotificationCenter::defaultCenter().removeObserver(t);
        }
    };

    // A device with channels 0 to n-1 (let go of at the end of the test).
    std::shared_ptr<QXDevice> makeDevice(const std::string& name, int channels, const std::string& password)
    {
        auto d = std::make_shared<QXDevice>();
        m_made.push_back(d);
        d->m_szDeviceName = name;
        d->m_szIP = "127.0.0.1";
        d->m_szUser = "admin";
        d->m_szPassword = password;
        for (int i = 0; i < channels; ++i) {
            auto c = std::make_shared<QXChannel>();
            c->m_nChannel = i;
            c->m_pDevice = d;
            c->m_szName = name + "-" + std::to_string(i);
            d->m_Channels.push_back(c);
        }
        return d;
    }

    std::vector<std::shared_ptr<QXDevice>> m_made;
};

}  // namespace talvo::app::test
