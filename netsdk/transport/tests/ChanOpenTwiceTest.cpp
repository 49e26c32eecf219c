// A channel that is open is not opened a second time: for every kind whose
// open record names what it serves (the query of a search, the connection of
// a download, the mode of an upgrade, the registered control, the kind of a
// configuration write, the serial port, the talk index, the capture channel,
// the GPS subscription), a second open of the same record is refused with
// 0x90001003 while another record of the kind still opens.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "netsdk/transport/tests/ChanTestUtil.h"

using namespace chantest;

namespace {

// Goes into every open record as its callback. The tests look only at what opening and looking up
// return, so it drops its arguments and answers 0.
int ignore(afk_channel_s*, unsigned char*, unsigned int, void*, void*) { return 0; }

// One kind: how to fill its open record for the first open (`same` false
// for the other record, which must open beside it).
struct Row {
    const char* name;
    ChannelKind kind;
    // Fills a record and returns a pointer to it. The storage belongs to the test body and is
    // captured by reference, so it has to outlive the rows and the channels opened from them. A
    // null result for `other` means the row has no second record to try.
    std::function<void*(bool other)> record;
};

class OpenTwiceTest : public DeviceFixture {
protected:
    void SetUp() override
    {
        startDevice(account(5));
        // Nothing is answered: every channel stays open until it is closed.
        m_dev->setSilent(true);
    }
    afk_device_s* d() { return m_session->d; }
};

}  // namespace

// Takes each kind through the same steps: open a record, find it open, be refused a second open,
// open a different record beside it, then close the first and find it gone.
TEST_F(OpenTwiceTest, ASecondOpenOfTheSameRecordIsRefused)
{
    // Slot 0 holds the first record and slot 1 the other one, indexed by the bool itself. Separate
    // slots matter because the first record is looked up again after the other has been filled.
    afk_search_channel_param_s search[2]{};
    afk_download_channel_param_s download[2]{};
    afk_download_channel_param_s synopsis[2]{};
    afk_upgrade_channel_param_s upgrade{};
    afk_control_channel_param_s control{};
    afk_config_channel_param_s config[2]{};
    afk_trans_channel_param_s trans[2]{};
    afk_talk_channel_param_s talk[2]{};
    afk_snap_channel_param_s snap[2]{};
    afk_gps_channel_param_s gps[2]{};
    // Both capture records point at this one array, so it is declared outside the row's function
    // and lives as long as the test.
    uint32_t words[10] = {1, 0, 0, 2, 0, 5, 0, 0, 0, 0};

    const std::vector<Row> rows = {
        {"search", ChannelKind::Search,
         [&](bool other) -> void* {
             auto& p = search[other];
             p.fun = ignore;
             p.queryType = other ? SearchQuery::ChannelNames : SearchQuery::RecordFiles;
             p.query.startTime[0] = p.query.endTime[0] = 2026;
             return &p;
         }},
        {"download", ChannelKind::Download,
         [&](bool other) -> void* {
             auto& p = download[other];
             p.fun = ignore;
             p.conn.nConnectID = other ? 2 : 1;
             p.file.channel = p.conn.nConnectID;
             p.file.clusterNo = 1;
             p.start = 1;
             return &p;
         }},
        {"synopsis download", ChannelKind::SynopsisDownload,
         [&](bool other) -> void* {
             auto& p = synopsis[other];
             p.fun = ignore;
             p.conn.nConnectID = other ? 12 : 11;
             // The file is the same in both records, so only the connection number, 11 or 12,
             // tells them apart.
             p.file.channel = 1;
             p.file.clusterNo = 1;
             p.start = 1;
             return &p;
         }},
        {"upgrade", ChannelKind::Upgrade,
         [&](bool other) -> void* {
             if (other) return nullptr;
             upgrade.fun = ignore;
             upgrade.mode = UpgradeMode::ConfigImport;
             return &upgrade;
         }},
        {"control", ChannelKind::Control,
         [&](bool other) -> void* {
             if (other) return nullptr;
             control.fun = ignore;
             control.type = 4;
             control.kind = 3;
             return &control;
         }},
        {"config", ChannelKind::Config,
         [&](bool other) -> void* {
             auto& p = config[other];
             p.fun = ignore;
             p.kind = other ? ConfigKind::ForceIFrame : ConfigKind::Bandwidth;
             // Equal in both records; only the kind of write differs.
             p.bandwidth = 512;
             return &p;
         }},
        {"transparent", ChannelKind::Transparent,
         [&](bool other) -> void* {
             auto& p = trans[other];
             p.fun = ignore;
             // The first record has only bit 16 set (65536) and the other only bit 0, so the two
             // values share no bit.
             p.port = other ? 1u : (1u << 16);
             p.settings[0] = 9;
             return &p;
         }},
        {"talk", ChannelKind::Talk,
         [&](bool other) -> void* {
             auto& p = talk[other];
             p.fun = ignore;
             p.no = other ? 1 : 0;
             p.word = 3;
             return &p;
         }},
        {"capture", ChannelKind::Capture,
         [&](bool other) -> void* {
             auto& p = snap[other];
             p.fun = ignore;
             p.no = other ? 1 : 0;
             p.bufferSize = 20000;
             p.request = words;
             return &p;
         }},
        {"gps", ChannelKind::Gps,
         [&](bool other) -> void* {
             auto& p = gps[other];
             p.fun = ignore;
             p.words[2] = static_cast<int32_t>(other ? GpsSubscription::TemperatureHumidity : GpsSubscription::Alarm);
             return &p;
         }},
    };

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        int error = -1;
        void* first = row.record(false);
        afk_channel_s* a = d()->open_channel(d(), row.kind, first, &error);
        // A failed first open ends the whole test, so the kinds after it are not tried.
        ASSERT_NE(a, nullptr) << std::hex << error;
        EXPECT_EQ(d()->channel_is_opened(d(), row.kind, first), 1);
        // Reset so that the code checked below can only come from the refused open.
        error = -1;
        EXPECT_EQ(d()->open_channel(d(), row.kind, first, &error), nullptr);
        // The code is above the largest int and arrives as a negative number, hence the cast
        // before comparing.
        EXPECT_EQ(static_cast<uint32_t>(error), 0x90001003u);
        afk_channel_s* b = nullptr;
        if (void* other = row.record(true); other != nullptr) {
            // Looked up while the first record is still open: a match on the kind alone would
            // answer 1 here.
            EXPECT_EQ(d()->channel_is_opened(d(), row.kind, other), 0);
            b = d()->open_channel(d(), row.kind, other, &error);
            EXPECT_NE(b, nullptr) << "another record of the kind opens: " << std::hex << error;
        }
        // The first channel closes while the other stays open, so the lookup below must not take
        // the other for it.
        a->close(a);
        EXPECT_EQ(d()->channel_is_opened(d(), row.kind, first), 0) << "closed, it may be opened again";
        // A failed open of the other record does not stop the test, so the pointer can be null
        // here.
        if (b != nullptr) b->close(b);
    }
}

// Opens one text request record twice, with transaction 7 both times, and expects two channels.
TEST_F(OpenTwiceTest, KindsWithoutARecordKeyAreNeverFoundOpen)
{
    afk_request_channel_param_s r{};
    r.fun = ignore;
    r.requestType = TextRequest::TvConfigQuery;
    r.transactionId = 7;
    int error = -1;
    afk_channel_s* a = d()->open_channel(d(), ChannelKind::Request, &r, &error);
    ASSERT_NE(a, nullptr) << std::hex << error;
    // The channel is open at this point, yet the lookup answers 0.
    EXPECT_EQ(d()->channel_is_opened(d(), ChannelKind::Request, &r), 0);
    afk_channel_s* b = d()->open_channel(d(), ChannelKind::Request, &r, &error);
    EXPECT_NE(b, nullptr) << "text requests are not looked up before they open";
    if (b != nullptr) b->close(b);
    a->close(a);
    // These kinds are given by number, and the number is printed on failure to show which one was
    // reported open.
    for (int kind : {13, 14, 15, 16}) EXPECT_EQ(d()->channel_is_opened(d(), ChannelKind{kind}, &r), 0) << kind;
}
