// The backends paced by the clock: null and recording output; silence, WAV
// file and tone input.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <numbers>
#include <thread>

#include "platform/audio/Backends.h"

namespace talvo::platform::audio::detail {

namespace {

constexpr auto kMaxLateness = std::chrono::seconds(1);
constexpr size_t kWavHeaderSize = 44;
constexpr uint16_t kWavFormatPcm = 1;

void put16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
void put32(uint8_t* p, uint32_t v) { put16(p, uint16_t(v)); put16(p + 2, uint16_t(v >> 16)); }
uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
// The upper half is widened to 32 bits before the shift; as a promoted int, a value of 0x8000 or
// more would overflow.
uint32_t get32(const uint8_t* p) { return get16(p) | uint32_t(get16(p + 2)) << 16; }

// A canonical 44-byte PCM WAV header. WAV stores 8-bit samples unsigned.
void wavHeader(uint8_t* h, const StreamFormat& f, uint32_t dataBytes)
{
    std::memcpy(h, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes, hence 44 - 8 = 36 plus the samples: 1000
    // data bytes give 1036.
    put32(h + 4, 36 + dataBytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, kWavFormatPcm);
    put16(h + 22, uint16_t(f.channels));
    put32(h + 24, uint32_t(f.sampleRate));
    // Bytes per second: 8000 Hz in 16-bit mono gives 8000 * 2 = 16000.
    put32(h + 28, uint32_t(f.sampleRate) * f.bytesPerFrame());
    put16(h + 32, uint16_t(f.bytesPerFrame()));
    put16(h + 34, uint16_t(f.bitsPerChannel));
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, dataBytes);
}

// Sound gathered from every RecordingSink of the process, with the format of the latest open. The
// mutex guards both, as output threads append while tests read through Recording.
struct RecordingStore {
    std::mutex m;
    std::vector<uint8_t> bytes;
    StreamFormat format;
};

RecordingStore& store()
{
    static RecordingStore* s = new RecordingStore;  // lives as long as the process
    return *s;
}

// Discards the sound but takes as long over it as a device would. RecordingSink builds on it, so
// both share one pacing.
class NullSink : public OutputSink {
public:
    explicit NullSink(const Configuration& c) : m_pacer(c.pace), m_period(c.periodFrames) {}
    bool open(const StreamFormat& format, unsigned& periodFrames) override
    {
        m_format = format;
        periodFrames = m_period;
        m_pacer.reset();
        return true;
    }
    bool write(const uint8_t*, size_t bytes) override
    {
        // The byte count is turned back into frames, which is what the pacer counts in. The floor
        // of 1 keeps a format with zero bytes per frame from dividing by zero, since open accepts
        // any format.
        m_pacer.wait(unsigned(bytes / std::max(1u, m_format.bytesPerFrame())), m_format.sampleRate);
        return true;
    }
    void close() override {}
    std::string name() const override { return "null"; }

protected:
    Pacer m_pacer;
    unsigned m_period;
    StreamFormat m_format;
};

class RecordingSink : public NullSink {
public:
    explicit RecordingSink(const Configuration& c) : NullSink(c), m_path(c.recordingPath) {}
    // Completes the header if the owner never called close; a second close finds m_file null and
    // does nothing.
    ~RecordingSink() override { close(); }
    bool open(const StreamFormat& format, unsigned& periodFrames) override
    {
        NullSink::open(format, periodFrames);
        {
            // Only the format is replaced here. Sound from earlier opens stays in the store until
            // Recording::clear, so bytes of different formats can follow one another.
            std::lock_guard lk(store().m);
            store().format = format;
        }
        if (!m_path.empty()) {
            // "wb" truncates, so the file holds the sound since the latest open, while the memory
            // store keeps growing.
            m_file = std::fopen(m_path.c_str(), "wb");
            m_written = 0;
            uint8_t h[kWavHeaderSize];
            // A placeholder with a data size of 0 reserves the first 44 bytes; close overwrites it
            // once the length is known. If the file can't be opened, recording goes on in memory
            // alone.
            wavHeader(h, format, 0);
            if (m_file) std::fwrite(h, 1, sizeof h, m_file);
        }
        return true;
    }
    bool write(const uint8_t* data, size_t bytes) override
    {
        {
            std::lock_guard lk(store().m);
            store().bytes.insert(store().bytes.end(), data, data + bytes);
        }
        if (m_file) {
            // The flip to unsigned works on a copy because the caller's data is const; the store
            // above has already kept the samples signed. Signed silence 0x00 becomes 0x80 in the
            // file, and -128 (0x80) becomes 0x00.
            std::vector<uint8_t> copy(data, data + bytes);
            if (m_format.bitsPerChannel == 8)
                for (auto& b : copy) b ^= 0x80;  // WAV's 8-bit samples are unsigned
            // Counts the bytes fwrite accepted, not those asked for, so the final header matches
            // what reached the file.
            m_written += uint32_t(std::fwrite(copy.data(), 1, copy.size(), m_file));
        }
        // The base call comes last and does the waiting, so the period is already stored when the
        // thread sleeps.
        return NullSink::write(data, bytes);
    }
    void close() override
    {
        if (!m_file) return;
        uint8_t h[kWavHeaderSize];
        wavHeader(h, m_format, m_written);
        // Back to the start to overwrite the placeholder with a header of the same 44 bytes; the
        // samples after it are untouched.
        std::fseek(m_file, 0, SEEK_SET);
        std::fwrite(h, 1, sizeof h, m_file);
        std::fclose(m_file);
        m_file = nullptr;
    }
    std::string name() const override { return "recording"; }

private:
    std::string m_path;
    FILE* m_file = nullptr;
    uint32_t m_written = 0;
};

// Input paced by the clock; subclasses make the samples.
class ClockSource : public InputSourceBackend {
public:
    explicit ClockSource(const Configuration& c) : m_pacer(c.pace), m_period(c.periodFrames) {}
    bool open(const StreamFormat& format, unsigned& periodFrames) override
    {
        m_format = format;
        periodFrames = m_period;
        m_pacer.reset();
        // Refusing a format with zero bytes per frame here is what lets read divide by
        // bytesPerFrame without a check of its own.
        return format.bytesPerFrame() > 0;
    }
    bool read(uint8_t* data, size_t bytes) override
    {
        // Waits first and produces afterwards. The first period after open is due at once, since
        // the pacer was just reset; later ones come a period apart.
        m_pacer.wait(unsigned(bytes / m_format.bytesPerFrame()), m_format.sampleRate);
        produce(data, bytes);
        return true;
    }
    void close() override {}

protected:
    virtual void produce(uint8_t* data, size_t bytes) { std::memset(data, 0, bytes); }
    Pacer m_pacer;
    unsigned m_period;
    StreamFormat m_format;
};

class SilenceSource : public ClockSource {
public:
    using ClockSource::ClockSource;
    std::string name() const override { return "silence"; }
};

class ToneSource : public ClockSource {
public:
    explicit ToneSource(const Configuration& c) : ClockSource(c), m_hz(c.toneHz), m_amplitude(c.toneAmplitude) {}
    std::string name() const override { return "tone"; }

protected:
    void produce(uint8_t* data, size_t bytes) override
    {
        const unsigned width = m_format.bitsPerChannel / 8;
        // Writes whole frames only, with the same value in each channel. At 440 Hz, 8000 Hz and
        // amplitude 0.5, frame 1 is 0.5 * sin(2 * pi * 440 / 8000), about 0.1694, stored in 16
        // bits as 5550.
        for (size_t i = 0; i + m_format.bytesPerFrame() <= bytes; i += m_format.bytesPerFrame()) {
            double v = m_amplitude * std::sin(2 * std::numbers::pi * m_hz * double(m_frame++) / m_format.sampleRate);
            for (unsigned ch = 0; ch < m_format.channels; ++ch) {
                uint8_t* p = data + i + ch * width;
                if (width == 1) {
                    p[0] = uint8_t(int8_t(std::lround(v * 127)));
                } else {
                    put16(p, uint16_t(int16_t(std::lround(v * 32767))));
                }
            }
        }
    }

private:
    double m_hz;
    double m_amplitude;
    // Runs on across periods, so the sine continues without a jump at period borders; open does
    // not reset it.
    uint64_t m_frame = 0;
};

class FileSource : public ClockSource {
public:
    explicit FileSource(const Configuration& c) : ClockSource(c), m_path(c.inputFile) {}
    bool open(const StreamFormat& format, unsigned& periodFrames) override
    {
        if (!ClockSource::open(format, periodFrames)) return false;
        // Each open reads the file again and plays it from the start. A file that is absent or
        // doesn't match leaves m_samples empty, and open still succeeds: the source then delivers
        // silence.
        m_samples.clear();
        m_position = 0;
        load();
        return true;
    }
    std::string name() const override { return "file"; }

protected:
    void produce(uint8_t* data, size_t bytes) override
    {
        // m_position never passes the size, so the subtraction can't wrap. With 2500 bytes and
        // periods of 1024, the third call copies the last 452 and zeroes 572; later calls copy
        // nothing and give silence.
        size_t n = std::min(bytes, m_samples.size() - m_position);
        if (n) std::memcpy(data, m_samples.data() + m_position, n);
        std::memset(data + n, 0, bytes - n);
        m_position += n;
    }

private:
    // Keeps the samples when the file's format is the capture's.
    void load()
    {
        std::ifstream in(m_path, std::ios::binary);
        std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) || std::memcmp(file.data() + 8, "WAVE", 4)) return;
        bool formatMatches = false;
        // Walks the chunks after the 12-byte RIFF header, each an id, a 32-bit size and a body;
        // unknown chunks are skipped. The loop condition guarantees the 8 bytes that are read
        // before the body.
        for (size_t pos = 12; pos + 8 <= file.size();) {
            uint32_t size = get32(&file[pos + 4]);
            size_t body = pos + 8;
            // Clamped to what the file really holds, so a truncated file or an overstated size
            // gives the samples present instead of a read past the end.
            size_t avail = std::min<size_t>(size, file.size() - body);
            if (!std::memcmp(&file[pos], "fmt ", 4) && avail >= 16) {
                formatMatches = get16(&file[body]) == kWavFormatPcm && get16(&file[body + 2]) == m_format.channels &&
                                get32(&file[body + 4]) == uint32_t(m_format.sampleRate) &&
                                get16(&file[body + 14]) == m_format.bitsPerChannel;
            } else if (!std::memcmp(&file[pos], "data", 4)) {
                // Relies on "fmt " coming before "data": without a matching format by now, the
                // samples are dropped. The first data chunk ends the search either way.
                if (formatMatches) {
                    m_samples.assign(file.begin() + long(body), file.begin() + long(body + avail));
                    if (m_format.bitsPerChannel == 8)
                        for (auto& b : m_samples) b ^= 0x80;  // unsigned in the file, signed here
                }
                return;
            }
            // Chunks start at even offsets, so an odd size is followed by a pad byte: a body of 5
            // bytes moves on by 6.
            pos = body + size + (size & 1);
        }
    }

    std::string m_path;
    std::vector<uint8_t> m_samples;
    size_t m_position = 0;
};

}  // namespace

// Sleeps until the current deadline, then sets the next one. 512 frames at 8000 Hz put it 64 ms
// later, or 32 ms at a pace of 2.
void Pacer::wait(unsigned frames, double rate)
{
    if (rate <= 0) return;
    auto now = std::chrono::steady_clock::now();
    // A delay under a second is made up, as the overdue deadlines return at once. Beyond that the
    // missed time is dropped, which avoids a long burst of periods after a stall.
    if (now - m_next > kMaxLateness) m_next = now;
    std::this_thread::sleep_until(m_next);
    // Added to the previous deadline and not to the current time, so late wake-ups don't add up to
    // drift.
    m_next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(frames / rate / m_pace));
}

std::unique_ptr<OutputSink> makeNullSink(const Configuration& c) { return std::make_unique<NullSink>(c); }
std::unique_ptr<OutputSink> makeRecordingSink(const Configuration& c) { return std::make_unique<RecordingSink>(c); }
std::unique_ptr<InputSourceBackend> makeSilenceSource(const Configuration& c) { return std::make_unique<SilenceSource>(c); }
std::unique_ptr<InputSourceBackend> makeFileSource(const Configuration& c) { return std::make_unique<FileSource>(c); }
std::unique_ptr<InputSourceBackend> makeToneSource(const Configuration& c) { return std::make_unique<ToneSource>(c); }

}  // namespace talvo::platform::audio::detail

namespace talvo::platform::audio {

std::vector<uint8_t> Recording::bytes()
{
    std::lock_guard lk(detail::store().m);
    // Returns a copy made under the lock, so the caller can examine it while a unit goes on
    // recording; size() avoids that copy.
    return detail::store().bytes;
}

StreamFormat Recording::format()
{
    std::lock_guard lk(detail::store().m);
    return detail::store().format;
}

size_t Recording::size()
{
    std::lock_guard lk(detail::store().m);
    return detail::store().bytes.size();
}

void Recording::clear()
{
    std::lock_guard lk(detail::store().m);
    // The format stays, as a sink that is already open sets it only in open.
    detail::store().bytes.clear();
}

}  // namespace talvo::platform::audio
