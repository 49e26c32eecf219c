// The manager and the three components: job isolation, results that reach
// the caller, and the edge cases of each operation.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "base/Infra3/Error.h"
#include "media/streamconvertor/StreamConvManager.h"
#include "media/streamconvertor/StreamConvertor.h"
#include "media/streamconvertor/tests/ConvTestUtil.h"
#include "media/streamparser/StreamParser.h"

using namespace sctest;
using namespace Talvo::StreamConvertor;
using Talvo::Component::createComponentObject;

namespace {

// These tests drive the stream converter in two ways: through the CStreamConvManager singleton,
// where Open or OpenFile yields a job handle for InputData, EndPut and Close, and through
// component objects made by name with createComponentObject. Input is mostly a synthetic recording
// from makeRecording; output lands in a Collected through the collect callback or in files under a
// temporary directory, some of which ffprobe then judges. The manager outlives each test and
// components open jobs in it too, so a job left open in one test shows up in the job counts of
// another.
struct Collected {
    int calls = 0;
    Bytes bytes;
};

// The user pointer given to Open comes back here, so each test can tell its own output apart.
// Blocks are joined in arrival order, which lets a test feed the whole result back in as new
// input.
void collect(unsigned char* data, int len, void* user)
{
    auto* c = static_cast<Collected*>(user);
    ++c->calls;
    c->bytes.insert(c->bytes.end(), data, data + len);
}

// With the default segment of 2 seconds at 25 fps this gives 50 pictures, the base for the frame
// thresholds below. It comes back empty when a fixture cannot be made, so check for that before
// relying on the contents.
Bytes smallRecording(Audio audio = Audio::Alaw)
{
    Recording r;
    r.audio = audio;
    return makeRecording(r);
}

// The conversion runs on after startTransform returns, so its progress is polled. 6000 rounds of 5
// ms give up after roughly 30 seconds, and the result is then false instead of a hang.
bool waitDone(IFileToFile* c)
{
    unsigned p = 0;
    for (int i = 0; i < 6000 && p != 100; ++i) {
        c->getProcess(p);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return p == 100;
}

class Components : public ::testing::Test {
protected:
    // Runs before every test, so in one process the library is initialised repeatedly and must
    // tolerate that.
    void SetUp() override { initStreamConvertorComponentLibrary(); }
    CStreamConvManager& m = CStreamConvManager::instance();
    talvo::test::TempDir dir{"sc_components"};
};

}  // namespace

TEST_F(Components, InputBeforeAnyOpenAndBadArguments)
{
    // The buffer's address doubles as a handle the manager never gave out.
    unsigned char b[4] = {};
    EXPECT_EQ(m.InputData(b, b, 4), SCM_ERR_NOT_OPEN);
    void* job = nullptr;
    Collected c;
    ASSERT_EQ(m.Open(0, SC_TYPE_TS, collect, &c, &job), SCM_OK);
    EXPECT_EQ(m.InputData(job, b, 0), SCM_ERR_ARGUMENT);
    EXPECT_EQ(m.InputData(nullptr, b, 4), SCM_ERR_ARGUMENT);
    // Both refused opens receive the variable that holds the live job. The Close below can only
    // succeed if a failed Open leaves that handle as it was.
    EXPECT_EQ(m.Open(0, SC_TYPE_TS, nullptr, &c, &job), SCM_ERR_ARGUMENT);
    EXPECT_EQ(m.Open(0, 15, collect, &c, &job), SCM_ERR_ARGUMENT);
    EXPECT_EQ(m.Close(nullptr), SCM_ERR_HANDLE);
    EXPECT_EQ(m.EndPut(nullptr), SCM_ERR_HANDLE);
    EXPECT_EQ(m.Close(job), SCM_OK);
    EXPECT_EQ(m.Close(job), SCM_ERR_HANDLE);  // a closed job is no longer known
}

TEST_F(Components, LibraryRegistersFactoriesAndTexts)
{
    // Compared byte for byte, including two non-ASCII bytes, so re-encoding the message text would
    // fail here.
    EXPECT_EQ(Talvo::Infra::getErrorMessage(5), std::string("Can\xA1\xAF") + "t Open File, seriously");
    EXPECT_EQ(Talvo::Infra::getErrorMessage(4), "Input Param Error, normal");
    auto c = createComponentObject<IStreamToFile>("UNKNOWN", "flv");
    ASSERT_TRUE(c);
    EXPECT_EQ(std::string(c->getVersion().name), "Application");
    // Cleared first, so that the code read below can only come from the rev_func1 call.
    Talvo::Infra::setLastError(0);
    EXPECT_FALSE(c->rev_func1());
    EXPECT_EQ(Talvo::Infra::getLastError(), kErrorNotImplemented);
}

TEST_F(Components, TransportStreamJobCallsBackPerFrame)
{
    RecordingInfo info;
    Recording r;
    // Without audio the number of callbacks can be compared directly with the number of pictures.
    r.audio = Audio::None;
    const Bytes rec = makeRecording(r, &info);
    ASSERT_FALSE(rec.empty());
    void* job = nullptr;
    Collected c;
    ASSERT_EQ(m.Open(0, SC_TYPE_TS, collect, &c, &job), SCM_OK);
    ASSERT_EQ(m.InputData(job, const_cast<unsigned char*>(rec.data()), static_cast<int>(rec.size())), SCM_OK);
    // A recording's frames carry their lengths: every one comes at once, and
    // the end of the input adds none.
    EXPECT_EQ(c.calls, info.videoFrames);
    ASSERT_EQ(m.EndPut(job), SCM_OK);
    EXPECT_EQ(c.calls, info.videoFrames);
    // Transport stream packets are 188 bytes long, so no remainder means that only whole packets
    // were delivered.
    EXPECT_EQ(c.bytes.size() % 188, 0u);
    m.Close(job);

    // A transport stream's last picture is known to be whole only when the
    // next one starts or the stream ends: it comes at the end of the input.
    void* again = nullptr;
    Collected d;
    // The same first argument, 0, took a DAV recording above and now takes a transport stream, so
    // it does not tie the job to one input format.
    ASSERT_EQ(m.Open(0, SC_TYPE_TS, collect, &d, &again), SCM_OK);
    ASSERT_EQ(m.InputData(again, c.bytes.data(), static_cast<int>(c.bytes.size())), SCM_OK);
    // At least one picture must still be held back here; EndPut releases it and brings the count
    // up to the full number.
    EXPECT_LT(d.calls, info.videoFrames);
    ASSERT_EQ(m.EndPut(again), SCM_OK);
    EXPECT_EQ(d.calls, info.videoFrames);
    m.Close(again);
}

// Stray bytes between two frames of a block: the parser passes them over
// (and says so), and every intact frame of the block is still converted.
TEST_F(Components, DamagedBlockStillDeliversItsIntactFrames)
{
    RecordingInfo info;
    Recording r;
    r.audio = Audio::None;
    Bytes rec = makeRecording(r, &info);
    ASSERT_FALSE(rec.empty());
    const std::string text(rec.begin(), rec.end());
    // Starting at offset 4 passes over a marker at the very start of the recording, so the stray
    // bytes go in further on and not ahead of everything. The string copy is made from a range, so
    // zero bytes do not cut it short.
    const size_t second = text.find("QXAV", 4);
    ASSERT_NE(second, std::string::npos);
    // 0x55 occurs nowhere in the marker text, so the 48 filler bytes cannot look like the start of
    // a frame.
    rec.insert(rec.begin() + static_cast<long>(second), 48, 0x55);
    void* job = nullptr;
    Collected c;
    ASSERT_EQ(m.Open(0, SC_TYPE_TS, collect, &c, &job), SCM_OK);
    EXPECT_EQ(m.InputData(job, rec.data(), static_cast<int>(rec.size())), SCM_OK);
    EXPECT_EQ(c.calls, info.videoFrames);
    m.Close(job);
}

TEST_F(Components, TwoFileJobsKeepTheirOwnFiles)
{
    const Bytes rec = smallRecording(Audio::None);
    ASSERT_FALSE(rec.empty());
    void* a = nullptr;
    void* b = nullptr;
    ASSERT_EQ(m.OpenFile(SC_TYPE_TS, dir.file("a.ts").c_str(), &a), SCM_OK);
    ASSERT_EQ(m.OpenFile(SC_TYPE_PS, dir.file("b.mpg").c_str(), &b), SCM_OK);
    // Blocks of 4096 bytes ignore frame boundaries, and the two jobs take turns. Each job
    // therefore has to keep its own unfinished frame between calls; shared parser state would mix
    // them up.
    for (size_t at = 0; at < rec.size(); at += 4096) {
        const int n = static_cast<int>(std::min<size_t>(4096, rec.size() - at));
        ASSERT_EQ(m.InputData(a, const_cast<unsigned char*>(rec.data() + at), n), SCM_OK);
        ASSERT_EQ(m.InputData(b, const_cast<unsigned char*>(rec.data() + at), n), SCM_OK);
    }
    // Closing one job leaves the other's file open and growing.
    ASSERT_EQ(m.EndPut(a), SCM_OK);
    ASSERT_EQ(m.Close(a), SCM_OK);
    const size_t before = talvo::test::readFile(dir.file("b.mpg")).size();
    ASSERT_EQ(m.InputData(b, const_cast<unsigned char*>(rec.data()), static_cast<int>(rec.size())), SCM_OK);
    ASSERT_EQ(m.EndPut(b), SCM_OK);
    ASSERT_EQ(m.Close(b), SCM_OK);
    EXPECT_GT(talvo::test::readFile(dir.file("b.mpg")).size(), before);
    if (talvo::test::haveProgram("ffprobe")) {
        // Job a saw the 50 pictures once and job b saw them twice, 100 in all. The limits of 40
        // and 80 leave some slack, yet 80 is still out of reach if b's second pass was lost.
        EXPECT_GT(only(probeFrames(dir.file("a.ts")), 'v').size(), 40u);
        EXPECT_GT(only(probeFrames(dir.file("b.mpg"), "-f mpeg"), 'v').size(), 80u);
    }
}

TEST_F(Components, ConversionsRunSideBySide)
{
    if (!talvo::test::haveProgram("ffprobe")) GTEST_SKIP() << "ffprobe is needed";
    RecordingInfo info;
    Recording r;
    const Bytes rec = makeRecording(r, &info);
    ASSERT_FALSE(rec.empty());
    ASSERT_TRUE(writeBytes(dir.file("in.dav"), rec));
    // Each thread makes its own component and reads the same source file. The lambda borrows the
    // test's locals by reference, so both threads must be joined before the test ends.
    auto worker = [&](const std::string& out, bool* ok) {
        auto c = createComponentObject<IFileToFile>("UNKNOWN", "MP4");
        *ok = c && c->open(dir.file("in.dav").c_str(), out.c_str()) && c->startTransform(ErrorCallback()) &&
              waitDone(c.get());
    };
    bool ok1 = false;
    bool ok2 = false;
    std::thread t1(worker, dir.file("one.mp4"), &ok1);
    std::thread t2(worker, dir.file("two.mp4"), &ok2);
    t1.join();
    t2.join();
    // The flags are plain bools written by the threads; reading them is sound only after both
    // joins.
    ASSERT_TRUE(ok1 && ok2);
    for (const char* name : {"one.mp4", "two.mp4"}) {
        EXPECT_EQ(static_cast<int>(only(probeFrames(dir.file(name)), 'v').size()), info.videoFrames) << name;
    }
}

TEST_F(Components, RtpSettingsBelongToTheirJob)
{
    void* rtpIn = nullptr;
    void* rtpOut = nullptr;
    Collected c;
    // Here RTP is the input side, chosen by the first argument; the next job has RTP as its output
    // type. The key prefixes parser_ and package_ follow that split.
    ASSERT_EQ(m.Open(SP_STREAM_RTP, SC_TYPE_TS, collect, &c, &rtpIn), SCM_OK);
    ASSERT_EQ(m.Open(0, SC_TYPE_RTP, collect, &c, &rtpOut), SCM_OK);
    // The job with the RTP parser addresses the parser's settings...
    EXPECT_EQ(m.SetParam(rtpIn, "parser_rtp_payload_type", 96), SCM_OK);
    long long v = 0;
    EXPECT_EQ(m.GetParam(rtpIn, "parser_rtp_payload_type", v), SCM_OK);
    EXPECT_EQ(v, 96);
    // ...and a later job still reaches its own packager.
    EXPECT_EQ(m.SetParam(rtpOut, "package_rtp_ssrc", 5), SCM_OK);
    EXPECT_EQ(m.GetParam(rtpOut, "package_rtp_ssrc", v), SCM_OK);
    EXPECT_EQ(v, 5);
    // An unknown key changes nothing; a job without RTP settings does nothing.
    EXPECT_EQ(m.SetParam(rtpOut, "package_rtp_colour", 1), SCM_OK);
    // A marker value: GetParam answers SCM_OK even for an unknown key and leaves v alone, so the
    // return code does not tell a caller whether a value was found.
    v = 77;
    EXPECT_EQ(m.GetParam(rtpOut, "package_rtp_colour", v), SCM_OK);
    EXPECT_EQ(v, 77);
    EXPECT_EQ(m.GetParam(rtpOut, "package_rtp_ssrc", v), SCM_OK);
    EXPECT_EQ(v, 5);
    EXPECT_EQ(m.SetParam(rtpIn, "parser_rtp_colour", 1), SCM_OK);
    EXPECT_EQ(m.GetParam(rtpIn, "parser_rtp_payload_type", v), SCM_OK);
    EXPECT_EQ(v, 96);
    void* ts = nullptr;
    ASSERT_EQ(m.Open(0, SC_TYPE_TS, collect, &c, &ts), SCM_OK);
    // A job with no RTP side accepts these calls with SCM_OK, while a null handle is still an
    // error.
    EXPECT_EQ(m.SetParam(ts, "package_rtp_ssrc", 5), SCM_OK);
    unsigned char ext[4] = {1, 2, 3, 4};
    unsigned extLen = sizeof ext;
    EXPECT_EQ(m.SetExtInfo(ts, "package_rtp_custom_data", ext, 4), SCM_OK);
    EXPECT_EQ(m.GetExtInfo(ts, "package_rtp_custom_data", ext, extLen), SCM_OK);
    EXPECT_EQ(m.SetParam(nullptr, "package_rtp_ssrc", 5), SCM_ERR_HANDLE);
    m.Close(ts);
    m.Close(rtpIn);
    m.Close(rtpOut);
}

// The length passed to getExtInfo goes in as the buffer's capacity and comes out as the number of
// bytes copied. With 7 offered for 8 stored bytes the call still returns true but sets the length
// to 0, so callers must check the length too.
TEST_F(Components, ExtInfoIsCopiedAndAShortBufferGetsNothing)
{
    auto s = createComponentObject<IStreamToStream>("UNKNOWN", "rtp");
    ASSERT_TRUE(s);
    std::vector<unsigned char> ext = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_TRUE(s->setExtInfo("package_rtp_extension_data", ext.data(), static_cast<unsigned>(ext.size())));
    std::fill(ext.begin(), ext.end(), 0xEE);  // the caller's bytes change
    unsigned char back[16] = {};
    unsigned len = 7;
    EXPECT_TRUE(s->getExtInfo("package_rtp_extension_data", back, len));
    EXPECT_EQ(len, 0u);  // one byte short: nothing copied
    EXPECT_EQ(back[0], 0);
    len = sizeof back;
    ASSERT_TRUE(s->getExtInfo("package_rtp_extension_data", back, len));
    ASSERT_EQ(len, 8u);
    EXPECT_EQ(back[0], 1);
    EXPECT_EQ(back[7], 8);
    EXPECT_TRUE(s->setExtInfo("package_rtp_nothing", ext.data(), 2));  // taken, changes nothing
    len = sizeof back;
    ASSERT_TRUE(s->getExtInfo("package_rtp_extension_data", back, len));
    EXPECT_EQ(len, 8u);
}

// Refusal comes at different points: the manager refuses in its open calls, while a component
// object is created even for an unusable type and fails only at open or put.
TEST_F(Components, TargetsThatCannotDeliverAreRefused)
{
    void* job = nullptr;
    EXPECT_EQ(m.OpenProc(SC_TYPE_TS, [](unsigned char*, int, long long, void*) {}, nullptr, &job), SCM_ERR_ARGUMENT);
    EXPECT_EQ(m.OpenFile(SC_TYPE_MP4_NOSEEK, dir.file("x.mp4").c_str(), &job), SCM_ERR_ARGUMENT);
    EXPECT_EQ(m.OpenFile(SC_TYPE_FLV_STREAM, dir.file("x.flv").c_str(), &job), SCM_ERR_ARGUMENT);
    // A type outside the known range gives the converter error, unlike the known types above that
    // merely do not suit a file target.
    EXPECT_EQ(m.OpenFile(-1, dir.file("x.flv").c_str(), &job), SCM_ERR_CONVERTER);
    EXPECT_EQ(m.Open2(SC_TYPE_TS_NEW, &job), SCM_ERR_ARGUMENT);  // no StreamParser component here
    auto noseek = createComponentObject<IStreamToFile>("UNKNOWN", "MP4NOSEEK");
    ASSERT_TRUE(noseek);
    EXPECT_FALSE(noseek->open(dir.file("n.mp4").c_str()));
    auto unknown = createComponentObject<IStreamToFile>("UNKNOWN", "mkv");
    ASSERT_TRUE(unknown);
    EXPECT_FALSE(unknown->open(dir.file("u.mkv").c_str()));
    EXPECT_TRUE(unknown->close());  // never opened
    auto newTs = createComponentObject<IStreamToStream>("UNKNOWN", "ts_new");
    ASSERT_TRUE(newTs);
    unsigned char b[4] = {};
    EXPECT_FALSE(newTs->put(b, 4));
    EXPECT_FALSE(newTs->putOneFrame(b, 4));
    // Refused opens must leave no job behind. The count is absolute, so this also fails if an
    // earlier test in the same process left a job open.
    EXPECT_EQ(m.JobCount(), 0u);
}

// A second open of a StreamToFile while its job is open is refused: the
// first job stays the component's and its file is finished by close().
TEST_F(Components, StreamToFileRefusesASecondOpen)
{
    // Taken as a baseline, so this test does not depend on the manager being empty.
    const size_t jobs = m.JobCount();
    auto c = createComponentObject<IStreamToFile>("UNKNOWN", "flv");
    ASSERT_TRUE(c);
    ASSERT_TRUE(c->open(dir.file("first.flv").c_str()));
    EXPECT_FALSE(c->open(dir.file("second.flv").c_str()));
    EXPECT_EQ(m.JobCount(), jobs + 1);
    const Bytes rec = smallRecording();
    EXPECT_TRUE(c->put(rec.data(), static_cast<unsigned>(rec.size())));
    EXPECT_TRUE(c->close());
    EXPECT_EQ(m.JobCount(), jobs);
    // An FLV file starts with a 9-byte header and a 4-byte size field, 13 bytes together, so a
    // larger file holds something beyond them.
    EXPECT_GT(talvo::test::readFile(dir.file("first.flv")).size(), 13u);
}

TEST_F(Components, Mp4NoSeekDeliversBlocksWithOffsets)
{
    const Bytes rec = smallRecording();
    ASSERT_FALSE(rec.empty());
    auto c = createComponentObject<IStreamToFile>("UNKNOWN", "mp4noseek");
    ASSERT_TRUE(c);
    // Static, so the lambda can use it without a capture. It keeps its contents when the test is
    // repeated in one process, hence the clear.
    static Bytes file;
    file.clear();
    ASSERT_TRUE(c->open(DataCallback([](const InfoMap& info, IStreamConvertorData* d) {
        const auto at = static_cast<size_t>(info.at("fileoffset"));
        // Blocks are placed by offset and may rewrite earlier bytes, so the buffer only ever
        // grows. A block of 50 at offset 100 makes it 150 long; a later block of 8 at offset 40
        // overwrites in place and leaves it at 150.
        if (file.size() < at + d->getLen()) file.resize(at + d->getLen());
        std::memcpy(file.data() + at, d->getBuffer(), d->getLen());
        return true;
    })));
    ASSERT_TRUE(c->put(rec.data(), static_cast<unsigned>(rec.size())));
    ASSERT_TRUE(c->close());
    long long count = 0;
    // Read after close, so the count has to survive the end of the job.
    ASSERT_TRUE(c->getParam("filecount", count));
    EXPECT_EQ(count, 1);
    ASSERT_TRUE(writeBytes(dir.file("noseek.mp4"), file));
    if (talvo::test::haveProgram("ffprobe")) {
        EXPECT_GT(only(probeFrames(dir.file("noseek.mp4")), 'v').size(), 40u);
    }
}

TEST_F(Components, FileToFileEdges)
{
    auto c = createComponentObject<IFileToFile>("UNKNOWN", "MP4");
    ASSERT_TRUE(c);
    // Starting from -1 shows that getParam really wrote the 0.
    long long count = -1;
    ASSERT_TRUE(c->getParam("filecount", count));
    EXPECT_EQ(count, 0);
    // A failed open must leave the component unopened, which the next two calls rely on. Closing
    // an unopened IFileToFile returns false, whereas an unopened IStreamToFile returned true
    // above.
    EXPECT_FALSE(c->open(dir.file("missing.dav").c_str(), dir.file("out.mp4").c_str()));
    EXPECT_FALSE(c->startTransform(ErrorCallback()));  // nothing open
    EXPECT_FALSE(c->close());
    EXPECT_FALSE(c->setParam("convertmode", 1));  // no job: the mode would be lost
    EXPECT_TRUE(c->setParam("colour", 1));         // any other key is taken
    EXPECT_TRUE(c->setExtInfo("colour", "k", 1));
    EXPECT_FALSE(c->setParam(nullptr, 1));
    // An empty source ends at once with one (empty) MP4 file.
    ASSERT_TRUE(talvo::test::writeFile(dir.file("empty.dav"), ""));
    ASSERT_TRUE(c->open(dir.file("empty.dav").c_str(), dir.file("out.mp4").c_str()));
    ASSERT_TRUE(c->startTransform(ErrorCallback()));
    ASSERT_TRUE(waitDone(c.get()));
    ASSERT_TRUE(c->getParam("filecount", count));
    EXPECT_EQ(count, 1);
    EXPECT_TRUE(c->close());
}

TEST_F(Components, StreamToStreamGetsWhatEachPutMade)
{
    const Bytes rec = smallRecording(Audio::None);
    ASSERT_FALSE(rec.empty());
    auto s = createComponentObject<IStreamToStream>("UNKNOWN", "rtp");
    ASSERT_TRUE(s);
    DataPtr d;
    EXPECT_FALSE(s->get(d));
    // The first 100 bytes are kept inside the component and completed by the next put, which
    // continues at offset 100. Until then get has nothing to hand out.
    ASSERT_TRUE(s->put(rec.data(), 100));  // not a whole frame yet
    EXPECT_FALSE(s->get(d));
    ASSERT_TRUE(s->put(rec.data() + 100, static_cast<unsigned>(rec.size() - 100)));
    ASSERT_TRUE(s->get(d));
    EXPECT_GT(d->getLen(), rec.size() / 2);
    EXPECT_FALSE(s->get(d));  // handed out once
}

TEST_F(Components, CollectorRefusesOutputBeyondItsBuffer)
{
    Recording r;
    r.audio = Audio::None;
    // 2 seconds at 25 fps played 80 times make 4000 pictures, enough to pass the size check below.
    r.segments = {Segment{Video::H264, 640, 360, 25, 2, 80}};
    const Bytes rec = makeRecording(r);
    // More than 4194304 bytes, twice the output limit. As the target is DAV again, the output
    // cannot shrink enough to fit.
    ASSERT_GT(rec.size(), 2u * 2097152u);
    auto s = createComponentObject<IStreamToStream>("UNKNOWN", "dav");
    ASSERT_TRUE(s);
    // One put whose output cannot fit: refused, nothing written past the end.
    EXPECT_FALSE(s->put(rec.data(), static_cast<unsigned>(rec.size())));
    DataPtr d;
    // A refused put can still leave output behind: what was collected stays available to get, and
    // it must not exceed the limit.
    ASSERT_TRUE(s->get(d));
    EXPECT_LE(d->getLen(), 2097152u);
}
