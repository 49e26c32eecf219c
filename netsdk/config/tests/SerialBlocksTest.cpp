// Serial lines against the demo device: the decoder and port blocks with
// the baud table both ways, the function mask's names and positions,
// untouched bytes kept, refusals before anything is sent, and the extended
// form's further ports.
#include "netsdk/config/ConfigBlocks.h"

#include "netsdk/config/tests/ConfigTestUtil.h"
#include "tools/demo-device/DemoConfigBlocks.h"

#include <string>
#include <vector>

using namespace configtest;

namespace {

// Expected when the decoder block could not be written, whether or not the port block was.
constexpr uint32_t kSerialPartly = 0x8000003C;

// Packs names the way the device lists them: 20 bytes for each, padded with zeros and without
// separators.
std::string nameList(std::initializer_list<const char*> list)
{
    std::string out;
    for (const char* n : list) {
        std::string slot(20, '\0');
        // Copies no terminator, so a name may fill its slot completely; one longer than 20
        // characters would run past the slot.
        std::memcpy(slot.data(), n, std::strlen(n));
        out += slot;
    }
    return out;
}

}  // namespace

TEST(SerialFunctions, NamesAndPositionsOfTheMask)
{
    // 0x16 has bits 1, 2 and 4 set, so of these five names the second, third and fifth are wanted.
    const std::string names = nameList({"F0", "F1", "Nineteen-Characters", "F3", "F4"});
    char out[10][16];
    // The slots start full of 'x' and the count at 99, so the string and count checks pass only if
    // the call writes the terminators and the count itself.
    std::memset(out, 'x', sizeof out);
    uint32_t count = 99;
    devconfig::GetMaskedFuncName(names.data(), static_cast<int>(names.size()), 0x16, out, 10, &count);
    ASSERT_EQ(count, 3u);
    EXPECT_STREQ(out[0], "F1");
    EXPECT_STREQ(out[1], "Nineteen-Charac");  // cut to its slot
    EXPECT_STREQ(out[2], "F4");
    // Names past the list's length and past the slots are not copied.
    devconfig::GetMaskedFuncName(names.data(), 4 * 20, 0x16, out, 10, &count);
    // 4 * 20 bytes hold only the names of bits 0 to 3, so bit 4 of the mask has no name and is not
    // counted.
    EXPECT_EQ(count, 2u);
    devconfig::GetMaskedFuncName(names.data(), static_cast<int>(names.size()), 0x16, out, 1, &count);
    EXPECT_EQ(count, 1u);
    devconfig::GetMaskedFuncName(nullptr, 100, 0x16, out, 10, &count);
    // Without a list the count is not touched; the 1 is left from the call before.
    EXPECT_EQ(count, 1u);

    // A function's position is the number of mask bits set below it. For function 4 and mask 0x16
    // these are bits 1 and 2, giving 2; function 40 lies above all 32 bits of a full mask and
    // gives 32.
    const struct {
        uint8_t function;
        uint32_t mask;
        uint8_t index;
    } rows[] = {{4, 0x16, 2}, {1, 0x16, 0}, {2, 0x16, 1}, {0, 0xFFFFFFFF, 0}, {40, 0xFFFFFFFF, 32}, {31, 0x80000001, 1}};
    for (const auto& r : rows) {
        uint8_t index = 99;
        devconfig::GetMaskedFuncIndex(&index, r.function, r.mask);
        EXPECT_EQ(index, r.index) << int(r.function);
        // The index is tested first so that function 40 never reaches the shift, which is
        // undefined for a 32-bit value from 32 on. Only functions the mask offers have a way back.
        if (r.index < 32 && (r.mask >> r.function & 1u) != 0) {
            EXPECT_EQ(devconfig::FunctionOfIndex(r.index, r.mask), r.function);
        }
    }
    // Three bits are set in 0x16, so the positions are 0 to 2 and position 3 has no function; an
    // empty mask has no positions at all.
    EXPECT_EQ(devconfig::FunctionOfIndex(3, 0x16), -1);
    EXPECT_EQ(devconfig::FunctionOfIndex(0, 0), -1);
}

TEST(LayoutCodec, BaudAndOffsetRows)
{
    struct Rec {
        uint8_t baud;
        uint8_t bits;
    };
    // The first row turns a 4-byte rate into a one-byte table index. The second keeps a byte less
    // 5, so 8 in the block reads as 3 and 3 is written as 8.
    const devconfig::FieldRow rows[] = {{0, 4, offsetof(Rec, baud), devconfig::Conv::Baud},
                                        {4, 1, offsetof(Rec, bits), devconfig::Conv::Offset, 5}};
    const struct {
        uint32_t rate;
        uint8_t index;
    } cases[] = {{300, 0}, {9600, 5}, {115200, 9}, {14400, QX_BAUD_UNLISTED}, {0, QX_BAUD_UNLISTED}};
    for (const auto& c : cases) {
        // Low byte first; the fourth byte can be a fixed 0 because the rates used here fit in 24
        // bits.
        std::vector<unsigned char> b = {static_cast<unsigned char>(c.rate), static_cast<unsigned char>(c.rate >> 8),
                                        static_cast<unsigned char>(c.rate >> 16), 0, 8};
        Rec r{};
        devconfig::DecodeFields(rows, b, &r);
        EXPECT_EQ(r.baud, c.index) << c.rate;
        EXPECT_EQ(r.bits, 3);
        // Encoding what was just decoded must give back the same bytes, also for 14400 and 0:
        // their index is the unlisted mark, which makes the encoder leave the rate alone.
        const auto before = b;
        devconfig::EncodeFields(rows, &r, b);
        EXPECT_EQ(b, before) << c.rate;
    }
    // The two directions in one routine: 0..9 are indexes, the listed rates
    // above 300 give theirs, everything else 0.
    const struct {
        uint32_t value;
        int result;
    } both[] = {{0, 300}, {5, 9600}, {9, 115200}, {10, 0},  {300, 0},   {600, 1},
                {9600, 5}, {115200, 9}, {14400, 0}, {12, 0}, {0xFFFFFFFF, 0}};
    // A result of 0 is ambiguous: 300 gives it as its own index, and values outside the table give
    // it too. Small values are taken as indexes first, so 5 gives 9600 and 9600 gives 5.
    for (const auto& c : both) EXPECT_EQ(devconfig::ChangeBaudRate(c.value), c.result) << c.value;
    // Index to rate; an index outside the table writes 0, the mark of an
    // unlisted rate leaves the bytes.
    std::vector<unsigned char> b(5, 0xA5);
    // Index 7 is 38400, or 0x9600, stored as 00 96 00 00; the bits value 2 goes out as 2 + 5 = 7.
    Rec r{7, 2};
    devconfig::EncodeFields(rows, &r, b);
    EXPECT_EQ(b, (std::vector<unsigned char>{0x00, 0x96, 0x00, 0x00, 7}));  // 38400
    // This step has to come while the bytes still hold 38400; after index 12 has zeroed them,
    // leaving them alone could not be told from writing 0.
    r.baud = QX_BAUD_UNLISTED;
    devconfig::EncodeFields(rows, &r, b);
    EXPECT_EQ(b[1], 0x96);
    r.baud = 12;
    devconfig::EncodeFields(rows, &r, b);
    EXPECT_EQ(b, (std::vector<unsigned char>{0x00, 0x00, 0x00, 0x00, 7}));
}

namespace {

// Loads the demo device's serial blocks, and its device blocks for the port count. The tests
// compare with the same demo blocks, so they describe only the bytes that differ.
class SerialBlocksTest : public ConfigTest {
protected:
    void SetUp() override
    {
        ConfigTest::SetUp();
        // The extended form reads the port count from the device attributes.
        talvo::demo::installDeviceBlockImages(*m_dev, m_services);
        talvo::demo::installSerialBlockImages(m_services);
    }
    // Uses EXPECT because ASSERT cannot be used in a function that returns a value; after a failed
    // read the caller still gets the record.
    QXDEV_COMM_CFG read()
    {
        QXDEV_COMM_CFG c{};
        EXPECT_EQ(m_config->GetDevConfig_ComCfg(dev(), c, 1000), 0);
        return c;
    }
    // Reads the flags, changes one byte and stores them again, so the other support flags stay as
    // they were. The byte must be below 80.
    void setSupportFlag(std::size_t byte, uint8_t value)
    {
        unsigned char flags[80];
        dev()->get_info(dev(), DeviceInfo::UserRights, flags);
        flags[byte] = value;
        dev()->set_info(dev(), DeviceInfo::UserRights, flags);
    }
};

}  // namespace

TEST_F(SerialBlocksTest, ReadsDecodersNamesAndThePort)
{
    const QXDEV_COMM_CFG c = read();
    EXPECT_EQ(c.dwSize, sizeof c);
    ASSERT_EQ(c.dwDecoderProtocolNum, 3u);
    EXPECT_STREQ(c.szDecoderProtocolName[0], "PELCOD");
    EXPECT_STREQ(c.szDecoderProtocolName[2], "TWENTY-CHARA");
    ASSERT_EQ(c.dwComFunctionNum, 3u);
    EXPECT_STREQ(c.szComFunctionName[0], "KeyBoard");
    EXPECT_STREQ(c.szComFunctionName[1], "Transparent-Cha");
    EXPECT_STREQ(c.szComFunctionName[2], "Protocol-Adapte");
    const QX_PTZ_DECODER& d = c.stDecoder[0];
    EXPECT_EQ(d.baudRate, 5);
    EXPECT_EQ(d.dataBits, 3);
    EXPECT_EQ(d.parity, 2);
    EXPECT_EQ(d.stopBits, 0);
    EXPECT_EQ(d.address, 1);
    EXPECT_EQ(d.protocol, 0);
    EXPECT_EQ(d.matrixNumber, 3);
    EXPECT_EQ(d.byDeviceValue, 0x77);
    // 14400 is not in the baud table, so the record has the unlisted mark where an index would be.
    EXPECT_EQ(c.stDecoder[1].baudRate, QX_BAUD_UNLISTED);  // 14400
    EXPECT_EQ(c.stDecoder[1].protocol, 1);
    EXPECT_EQ(c.stDecoder[2].baudRate, 0);  // 300
    EXPECT_EQ(c.stDecoder[15].address, 16);
    // The port holds a function number, the record its position among the functions the mask
    // offers: function 4 is the third of them, hence 2.
    EXPECT_EQ(c.stComPort.protocol, 2);  // function 4
    EXPECT_EQ(c.stComPort.baudRate, 9);
    EXPECT_EQ(c.stComPort.dataBits, 3);
    EXPECT_EQ(c.stComPort.parity, 1);

    // Lists and blocks of the wrong length.
    m_services.setProtocolList(0, std::string(61, 'p'), 0);
    QXDEV_COMM_CFG bad{};
    EXPECT_EQ(m_config->GetDevConfig_ComCfg(dev(), bad, 1000), code(NET_RETURN_DATA_ERROR));
    // 60 bytes are three whole names again, so the next refusal can come only from the decoder
    // block, which is one byte short of 16 * 32 = 512.
    m_services.setProtocolList(0, std::string(60, 'p'), 0);
    m_services.setBlock(5, 0, std::string(511, '\0'));
    EXPECT_EQ(m_config->GetDevConfig_ComCfg(dev(), bad, 1000), code(NET_RETURN_DATA_ERROR));
    // A device without decoders reads only its port.
    setSupportFlag(57, 0);
    // The decoder block is still the short one here, so the read succeeds only if that block is
    // not used; exactly one more 0xA3 request is expected.
    const std::size_t reads = seen(0xA3);
    const QXDEV_COMM_CFG port = read();
    EXPECT_EQ(port.dwDecoderProtocolNum, 0u);
    EXPECT_EQ(port.stComPort.baudRate, 9);
    EXPECT_EQ(seen(0xA3), reads + 1);
}

TEST_F(SerialBlocksTest, ThroughTheClientFunctionsEveryByteStays)
{
    QXDEV_COMM_CFG c{};
    uint32_t returned = 0;
    ASSERT_EQ(CLIENT_GetDevConfig(m_login, 6, 0, &c, sizeof c, &returned, 1000), 1) << std::hex << CLIENT_GetLastError();
    EXPECT_EQ(returned, sizeof c);
    ASSERT_EQ(CLIENT_SetDevConfig(m_login, 6, 0, &c, sizeof c, 1000), 1) << std::hex << CLIENT_GetLastError();
    // Compares the whole blocks, so fields with no place in the record and the unlisted 14400 have
    // to come back from the device's own bytes.
    EXPECT_EQ(m_services.block(5, 0), talvo::demo::demoDecoderBlock());
    EXPECT_EQ(m_services.block(1, 0), talvo::demo::demoPortBlock());
    EXPECT_EQ(CLIENT_GetDevConfig(m_login, 6, 0, &c, sizeof c - 1, &returned, 1000), 0);
    EXPECT_EQ(CLIENT_SetDevConfig(m_login, 6, 0, &c, sizeof c - 1, 1000), 0);
}

TEST_F(SerialBlocksTest, ChangesReachTheirBytesAndBadValuesAreRefused)
{
    QXDEV_COMM_CFG c = read();
    c.stDecoder[0].baudRate = 7;
    c.stDecoder[0].address = 200;
    c.stComPort.protocol = 0;
    c.stComPort.baudRate = 0;
    ASSERT_EQ(m_config->SetDevConfig_ComCfg(dev(), &c, 1000), 0);
    std::string decoders = talvo::demo::demoDecoderBlock();
    // The rate takes bytes 8 to 11 of a decoder's record. 9600 and 38400 differ only in the lower
    // two, 80 25 against 00 96, so the upper two need no change.
    decoders[8] = 0x00;  // 38400
    decoders[9] = static_cast<char>(0x96);
    decoders[16] = static_cast<char>(200);
    EXPECT_EQ(m_services.block(5, 0), decoders);  // channel 1's 14400 stays
    std::string port = talvo::demo::demoPortBlock();
    port[8] = 1;  // the first function the mask offers
    port[12] = 0x2C;  // 300
    port[13] = 0x01;
    // The old rate, 115200, is 0x1C200 and uses the third byte, so all four bytes have to be
    // rewritten for 300.
    port[14] = port[15] = 0;
    EXPECT_EQ(m_services.block(1, 0), port);

    // Values outside the tables go as the rules give them: an index beyond
    // the baud table as rate 0, a function beyond the mask as number 32.
    QXDEV_COMM_CFG b = c;
    // The out-of-range values go into a copy, so that c stays usable for the steps below.
    b.stDecoder[3].baudRate = 12;
    b.stComPort.protocol = 3;  // the mask offers three functions
    ASSERT_EQ(m_config->SetDevConfig_ComCfg(dev(), &b, 1000), 0);
    // Decoder 3 starts at 3 * 32, and its rate is 8 bytes further.
    EXPECT_EQ(get32(m_services.block(5, 0), 3 * 32 + 8), 0u);
    EXPECT_EQ(m_services.block(1, 0)[8], 32);
    EXPECT_EQ(m_config->SetDevConfig_ComCfg(dev(), nullptr, 1000), code(NET_INVALID_HANDLE));

    // A decoder block that cannot be written is reported after the port is written.
    m_services.setWriteStatus(5, 2);
    c.stComPort.protocol = 1;
    EXPECT_EQ(m_config->SetDevConfig_ComCfg(dev(), &c, 1000), code(kSerialPartly));
    // Position 1 is function 2. Finding it in the block shows that the port was still written
    // after the decoder block had been refused.
    EXPECT_EQ(m_services.block(1, 0)[8], 2);
    // Now the port block is a byte short as well, and the result is still the one for the decoder
    // block.
    m_services.setBlock(1, 0, std::string(15, '\0'));
    EXPECT_EQ(m_config->SetDevConfig_ComCfg(dev(), &c, 1000), code(kSerialPartly));
}

TEST_F(SerialBlocksTest, TheExtendedFormCarriesTheFurtherPorts)
{
    QXDEV_COMM_CFG_EX c{};
    ASSERT_EQ(m_config->GetDevConfig_ComCfg_EX(dev(), c, 1000), 0);
    EXPECT_EQ(c.dwSize, sizeof c);
    ASSERT_EQ(c.dwComPortNum, 4u);
    EXPECT_EQ(c.dwComFunctionNum, 3u);
    // Port 0 comes from the same block as in the plain form; the further ports come from block
    // 152, which therefore starts with port 1.
    EXPECT_EQ(c.stComPort[0].protocol, 2);
    EXPECT_EQ(c.stComPort[1].protocol, 0);
    EXPECT_EQ(c.stComPort[1].baudRate, 4);
    EXPECT_EQ(c.stComPort[2].protocol, 1);
    EXPECT_EQ(c.stComPort[2].baudRate, 7);
    EXPECT_EQ(c.stComPort[3].protocol, 2);
    EXPECT_EQ(c.stDecoder[0].baudRate, 5);
    ASSERT_EQ(m_config->SetDevConfig_ComCfg_EX(dev(), &c, 1000), 0);
    EXPECT_EQ(m_services.block(152, 0), talvo::demo::demoMorePortsBlock());
    EXPECT_EQ(m_services.block(5, 0), talvo::demo::demoDecoderBlock());

    c.stComPort[3].baudRate = 9;
    ASSERT_EQ(m_config->SetDevConfig_ComCfg_EX(dev(), &c, 1000), 0);
    // Port 3 is the third 16-byte record of the block, at 32, with its rate 12 bytes in: 32 + 12 =
    // 44. The length is given because the text holds zero bytes.
    EXPECT_EQ(m_services.block(152, 0).substr(44, 4), std::string("\x00\xC2\x01\x00", 4));  // 115200
    c.stComPort[2].protocol = 5;
    ASSERT_EQ(m_config->SetDevConfig_ComCfg_EX(dev(), &c, 1000), 0);
    // Port 2 starts at 16 and its function number is at 8 in the record. Position 5 is beyond the
    // three functions offered, so 32 is written, as for the first port.
    EXPECT_EQ(m_services.block(152, 0)[16 + 8], 32);

    // One port: no further block; twenty: sixteen, and a block of another length leaves them.
    std::string attribute(32, '\0');
    // Byte 9 of this attribute is the port count that the extended form goes by.
    attribute[9] = 1;
    m_services.setSystemInfo(1, attribute);
    ASSERT_EQ(m_config->GetDevConfig_ComCfg_EX(dev(), c, 1000), 0);
    EXPECT_EQ(c.dwComPortNum, 1u);
    attribute[9] = 20;
    m_services.setSystemInfo(1, attribute);
    ASSERT_EQ(m_config->GetDevConfig_ComCfg_EX(dev(), c, 1000), 0);
    EXPECT_EQ(c.dwComPortNum, 16u);
    // The first read gave 4 for this port, so the 0 shows that an earlier value does not stay in
    // the record when the further block has an unsuitable length.
    EXPECT_EQ(c.stComPort[1].baudRate, 0);
    std::size_t wide = 0;
    for (const auto& r : m_services.requests()) wide += r.type == 152 ? 1 : 0;
    EXPECT_GE(wide, 1u);
}
