/*
 * Loads, holds and saves the app's settings through one shared object, and builds the demo device
 * and the default favourite group. getConfigFile fills the members from two roots, an array read
 * by position and a dictionary read by key; saveConfigFile builds the same two roots from the
 * members again, so each reader must stay in step with its builder. Old property-list files win
 * over the new archives until a save deletes them. The two account passwords go through the secret
 * store instead, and a newly set app-lock password is kept as a salted hash.
 */
#include "app/core/QXConfigration.h"

#include <mutex>

#include "app/core/MMLogModule.h"
#include "app/core/QXDataBaseOperation.h"
#include "app/core/QXFolderPath.h"
#include "app/core/QXPubfun.h"
#include "base/Log/MobileLog.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/SecretStore.h"

namespace talvo::app {

namespace fd = platform::foundation;

namespace {

constexpr const char* kFile1 = "configFile1";
constexpr const char* kFile2 = "configFile2";
constexpr const char* kOldFile1 = "config.plist";
constexpr const char* kOldFile2 = "config.plist2";
constexpr const char* kSecretService = "app";
constexpr const char* kHashPrefix = "pbkdf2-sha256$";
constexpr uint32_t kDefaultIterations = 100000;

// Guards the creation and the dropping of the instance only; the settings themselves are read and
// written without it.
std::mutex g_instanceMutex;
std::unique_ptr<QXConfigration> g_instance;

// A number, or a text of decimal digits (with blanks and a sign); other
// kinds answer nothing.
std::optional<int64_t> numberOf(const fd::Value& v)
{
    if (v.isNumber()) return v.intValue();
    const std::string* s = v.string();
    if (!s) return std::nullopt;
    size_t i = 0;
    while (i < s->size() && std::isspace(static_cast<unsigned char>((*s)[i]))) ++i;
    if (i < s->size() && ((*s)[i] == '+' || (*s)[i] == '-')) ++i;
    size_t digits = 0;
    while (i < s->size() && std::isdigit(static_cast<unsigned char>((*s)[i]))) ++i, ++digits;
    while (i < s->size() && std::isspace(static_cast<unsigned char>((*s)[i]))) ++i;
    // The text must be used up to its end: " 42 " gives 42, while "12a" stops at the a and an
    // empty text has no digits, so both answer nothing and the caller takes its default.
    if (digits == 0 || i != s->size()) return std::nullopt;
    return v.intValue();
}

// A setting's integer value: that of a number or a text, read as the
// platform reads them (a text by its leading decimal digits, 0 without any).
// Other kinds (a list, a dictionary, data) have no such value: they answer
// nothing and leave the setting as it is (asking one for a number is a fault
// that would end the app).
std::optional<int64_t> settingInteger(const fd::Value& v)
{
    if (v.isNumber() || v.isString()) return v.intValue();
    return std::nullopt;
}

// The boolean value, likewise (a text is true from its first letter Y or T
// or a non-zero digit).
std::optional<bool> settingFlag(const fd::Value& v)
{
    if (v.isNumber() || v.isString()) return v.boolValue();
    return std::nullopt;
}

// Reads a settings file's root: the old property-list file while it exists,
// else the Base64 text of a keyed archive. Nothing when there is no text.
std::optional<fd::Value> readRoot(const char* oldName, const char* name, bool* fromOld)
{
    *fromOld = false;
    const std::string oldPath = QXConfigration::configFilePath(oldName);
    if (fd::FileManager::defaultManager().fileExists(oldPath)) {
        *fromOld = true;
        auto bytes = fd::readFileBytes(oldPath);
        auto root = bytes ? fd::readPropertyList(*bytes) : std::nullopt;
        // An unreadable file answers an empty value, not nothing, so getConfigFile goes on to the
        // second file; the root readers ignore a value of the wrong kind.
        return root ? *root : fd::Value();
    }
    auto bytes = fd::readFileBytes(QXConfigration::configFilePath(name));
    if (!bytes || bytes->empty()) return std::nullopt;
    auto archive = fd::base64Decode(fd::toString(*bytes), fd::Base64Options::IgnoreUnknownCharacters);
    auto root = archive ? fd::unarchiveObject(*archive) : std::nullopt;
    return root ? *root : fd::Value();
}

// Encodes in the reverse order of readRoot: archive first, then Base64. When the root cannot be
// archived, the file on disk stays as it was.
void writeRoot(const char* name, const fd::Value& root)
{
    auto archive = fd::archiveRootObject(root);
    if (!archive) return;
    fd::writePrivateFile(QXConfigration::configFilePath(name), fd::toBytes(fd::base64Encode(*archive)));
}

// Draws a new salt on each call, so the same password gives a different text each time. The
// iteration count and the salt are stored beside the hash, because verifyHash needs both to repeat
// the derivation; a later change of the configured count therefore leaves stored passwords usable.
std::string hashPassword(const std::string& text, uint32_t iterations)
{
    fd::Bytes salt = fd::randomBytes(16);
    fd::Bytes hash = fd::pbkdf2Sha256(text, salt, iterations);
    return std::string(kHashPrefix) + std::to_string(iterations) + "$" + fd::base64Encode(salt) + "$" +
           fd::base64Encode(hash);
}

// Repeats the derivation with the stored count and salt and compares the results. The caller must
// have checked the prefix, since it is cut off here by length alone. For "100000$SALT$HASH" after
// the prefix, a is 6, the salt starts at 7 and the hash follows the second "$".
bool verifyHash(const std::string& stored, const std::string& text)
{
    std::string_view rest = std::string_view(stored).substr(std::string_view(kHashPrefix).size());
    size_t a = rest.find('$');
    if (a == std::string_view::npos) return false;
    size_t b = rest.find('$', a + 1);
    if (b == std::string_view::npos) return false;
    fd::Value iterText{std::string(rest.substr(0, a))};
    auto iterations = numberOf(iterText);
    auto salt = fd::base64Decode(rest.substr(a + 1, b - a - 1));
    auto hash = fd::base64Decode(rest.substr(b + 1));
    // An empty hash must be refused here: the comparison below would run over no bytes, leave diff
    // at 0 and accept any text. The upper bound keeps a damaged count from stalling the app and
    // lies above the 10,000,000 that protectPasswordIterations allows, so the counts written here
    // pass.
    if (!iterations || *iterations < 1 || *iterations > 100000000 || !salt || !hash || hash->empty()) return false;
    fd::Bytes computed = fd::pbkdf2Sha256(text, *salt, static_cast<uint32_t>(*iterations), hash->size());
    if (computed.size() != hash->size()) return false;
    uint8_t diff = 0;
    // Differences are gathered over the whole length instead of stopping at the first, so the time
    // taken does not tell how many leading bytes matched.
    for (size_t i = 0; i < computed.size(); ++i) diff |= static_cast<uint8_t>(computed[i] ^ (*hash)[i]);
    return diff == 0;
}

}  // namespace

// Creates the object on first use, with the mutex held. The constructor must therefore not call
// shareInstance, directly or through a callee, as std::mutex cannot be locked twice by one thread.
QXConfigration& QXConfigration::shareInstance()
{
    std::lock_guard lock(g_instanceMutex);
    if (!g_instance) g_instance = std::make_unique<QXConfigration>();
    return *g_instance;
}

// References obtained from shareInstance before this call dangle afterwards, so callers must fetch
// the instance again.
void QXConfigration::resetShareInstance()
{
    std::lock_guard lock(g_instanceMutex);
    g_instance.reset();
}

QXConfigration::QXConfigration()
{
    // The member already starts as false; the setter is called for its other effect, switching the
    // mobile log off until a "logWrite" setting turns it on.
    setBLogWrite(false);
}

QXConfigration::~QXConfigration()
{
    // A device holds its channels and each channel points back at its device, so emptying the
    // channel lists breaks that ring. Null entries are passed over.
    for (const auto& device : pDevicesArray_)
        if (device) device->m_Channels.clear();
}

std::string QXConfigration::configFilePath(const std::string& name)
{
    return fd::appendingPathComponent(QXFolderPath::supportFolder(), name);
}

std::string QXConfigration::demoAddress()
{
    std::string v = appDefault("DemoDeviceAddress");
    return v.empty() ? "127.0.0.1" : v;
}
std::string QXConfigration::oldDemoAddress()
{
    std::string v = appDefault("OldDemoDeviceAddress");
    return v.empty() ? "192.0.2.1" : v;
}
std::string QXConfigration::demoUser()
{
    return appDefault("DemoDeviceUser");
}
std::string QXConfigration::demoPassword()
{
    return appDefault("DemoDevicePassword");
}
int QXConfigration::demoPort()
{
    auto port = numberOf(fd::Value(appDefault("DemoDevicePort")));
    // Ports outside 1 to 65535 and texts that are no number fall back: "8080" gives 8080, "70000"
    // and "80a" give 37777.
    return port && *port > 0 && *port < 65536 ? static_cast<int>(*port) : 37777;
}
uint32_t QXConfigration::protectPasswordIterations()
{
    auto n = numberOf(fd::Value(appDefault("ProtectPasswordIterations")));
    return n && *n >= 1 && *n <= 10000000 ? static_cast<uint32_t>(*n) : kDefaultIterations;
}

void QXConfigration::setBLogWrite(bool write)
{
    m_bLogWrite = write;
    MMLogModule::enableLog(write);
}

// Keeps the copy in memory and the secret store in step. An empty text is still stored as an item;
// only nullopt removes it. The account name must match the one getConfigFile reads.
void QXConfigration::setDdnsPassword(std::optional<std::string> password)
{
    m_ddnsPassword = std::move(password);
    if (m_ddnsPassword) fd::SecretStore::set(kSecretService, "ddnsPassword", *m_ddnsPassword);
    else fd::SecretStore::remove(kSecretService, "ddnsPassword");
}

void QXConfigration::setClouddiskPassword(std::optional<std::string> password)
{
    m_clouddiskPassword = std::move(password);
    if (m_clouddiskPassword) fd::SecretStore::set(kSecretService, "clouddiskPassword", *m_clouddiskPassword);
    else fd::SecretStore::remove(kSecretService, "clouddiskPassword");
}

void QXConfigration::createSupportFolder()
{
    auto& fm = fd::FileManager::defaultManager();
    const std::string support = QXFolderPath::supportFolder();
    // An old settings file in the support folder means the content is already there, so the move
    // is not repeated.
    if (fm.fileExists(configFilePath(kOldFile1))) return;
    fm.createDirectory(support, true);
    const std::string documents = QXFolderPath::documentFolder();
    auto entries = fm.contentsOfDirectory(documents);
    if (!entries) return;
    for (auto it = entries->rbegin(); it != entries->rend(); ++it) {
        // These three folders stay in the documents folder; everything else moves.
        if (*it == "Videos" || *it == "Captures" || *it == "Door") continue;
        std::string error;
        // A failed move is logged and the loop goes on with the next entry. The error goes through
        // "%s" so that a percent sign in it is not taken as a format.
        if (!fm.moveItem(fd::appendingPathComponent(documents, *it), fd::appendingPathComponent(support, *it), &error))
            MobileLogPrintFull(nullptr, 0, nullptr, 1, "QXConfigration", "%s", error.c_str());
    }
}

// Items are found by position alone, in the order firstRoot writes them, so an array of another
// length is ignored whole. The fourth item is the app-lock password in its stored form and is
// absent when none is set.
void QXConfigration::readFirstRoot(const fd::Value& root)
{
    if (!root.isArray() || (root.count() != 3 && root.count() != 4)) return;
    // The explicit size_t selects access by index; a bare 0 could also pass as a null key.
    if (auto v = settingFlag(root[size_t{0}])) setBDemoAdded(*v);
    if (auto v = settingInteger(root[size_t{1}])) setNPtzStep(static_cast<int>(*v));
    if (auto v = settingFlag(root[size_t{2}])) setBPswProtect(*v);
    if (root.count() == 4 && root[size_t{3}].isString()) m_protectPasswordStr = *root[size_t{3}].string();
}

// Each key is applied on its own: a missing one or one of the wrong kind leaves that member at its
// present value, so files written before a setting existed still load. Values go through the
// setters because some do more than assign: the password setters write to the secret store and
// setBLogWrite switches the log.
void QXConfigration::readSecondRoot(const fd::Value& root)
{
    if (!root.isDictionary()) return;
    auto flag = [&](const char* key, void (QXConfigration::*setter)(bool)) {
        if (auto v = settingFlag(root[key])) (this->*setter)(*v);
    };
    auto integer = [&](const char* key, void (QXConfigration::*setter)(int)) {
        if (auto v = settingInteger(root[key])) (this->*setter)(static_cast<int>(*v));
    };
    auto text = [&](const char* key) -> std::optional<std::string> {
        const fd::Value& v = root[key];
        if (v.isString()) return *v.string();
        return std::nullopt;
    };
    flag("PictureChannel", &QXConfigration::setBPictureChannel);
    integer("fastPlayBackTime", &QXConfigration::setNFastPlayBackTime);
    integer("Snapshot", &QXConfigration::setNSnapshot);
    integer("pushTime", &QXConfigration::setEmPushTime);
    if (auto v = text("ddnscount")) setDdnsAccount(*v);
    if (auto v = text("ddnsPassword")) setDdnsPassword(*v);
    flag("ddnsAutologin", &QXConfigration::setDdnsAutoLogin);
    integer("ddnsType", &QXConfigration::setDdnsType);
    integer("lastP2pType", &QXConfigration::setLastP2PType);
    flag("clouddiskAutologin", &QXConfigration::setClouddiskAutoLogin);
    integer("clouddiskType", &QXConfigration::setClouddiskType);
    if (auto v = text("clouddiskAccount")) setClouddiskAccount(*v);
    if (auto v = text("clouddiskPassword")) setClouddiskPassword(*v);
    flag("showHelper", &QXConfigration::setBShowHelper);
    flag("defaultFavoriteAdded", &QXConfigration::setBDefaultFavoriteAdded);
    flag("showGuide1", &QXConfigration::setBShowGuide1);
    flag("showGuide2", &QXConfigration::setBShowGuide2);
    flag("showGuide3", &QXConfigration::setBShowGuide3);
    flag("showHelp1", &QXConfigration::setBShowHelp1);
    flag("showHelp2", &QXConfigration::setBShowHelp2);
    flag("showHelp3", &QXConfigration::setBShowHelp3);
    flag("showHelp4", &QXConfigration::setBShowHelp4);
    flag("showHelp1_Door", &QXConfigration::setBShowHelp1_door);
    if (auto v = text("appleStoreAppID")) setAppleStoreAppID(*v);
    flag("logWrite", &QXConfigration::setBLogWrite);
    flag("splashShow", &QXConfigration::setBSplashShow);
    flag("joinExperience", &QXConfigration::setBJoinExperience);
    integer("currentControllerIndex", &QXConfigration::setNCurrentControllerIndex);
}

void QXConfigration::getConfigFile()
{
    // The account passwords live in the secret store; a clear one in the
    // file (older versions) is moved there by its setter below.
    if (auto v = fd::SecretStore::get(kSecretService, "ddnsPassword")) m_ddnsPassword = *v;
    // Assigned directly, since the setter would only write the same password back to the store.
    if (auto v = fd::SecretStore::get(kSecretService, "clouddiskPassword")) m_clouddiskPassword = *v;
    bool firstFromOld = false;
    auto first = readRoot(kOldFile1, kFile1, &firstFromOld);
    if (!first) return;
    readFirstRoot(*first);
    bool secondFromOld = false;
    auto second = readRoot(kOldFile2, kFile2, &secondFromOld);
    if (!second) return;
    // Runs after the secret store was read, so a password still in the file replaces the one from
    // the store.
    readSecondRoot(*second);
    const bool clearSecrets = second->has("ddnsPassword") || second->has("clouddiskPassword");
    // secondRoot writes no password keys, so saving is what removes clear passwords from the file.
    // It also replaces the old files with the new ones.
    if (secondFromOld || clearSecrets) saveConfigFile();
}

// Builds the array that readFirstRoot takes apart; with the initial settings it is false, 5,
// false. A new item would change the length, which the reader checks.
fd::Value QXConfigration::firstRoot() const
{
    fd::Value root = fd::Value::array({bDemoAdded(), nPtzStep(), bPswProtect()});
    if (m_protectPasswordStr) root.append(*m_protectPasswordStr);
    return root;
}

// Builds the dictionary that readSecondRoot reads, with the same keys. Some integers are written
// as text and others as numbers; settingInteger accepts both. Optional texts without a value are
// left out.
fd::Value QXConfigration::secondRoot() const
{
    fd::Value d = fd::Value::dictionary();
    d.set("PictureChannel", bPictureChannel());
    d.set("fastPlayBackTime", std::to_string(nFastPlayBackTime()));
    d.set("Snapshot", std::to_string(nSnapshot()));
    d.set("pushTime", emPushTime());
    if (ddnsAccount()) d.set("ddnscount", *ddnsAccount());
    d.set("ddnsAutologin", ddnsAutoLogin());
    d.set("clouddiskAutologin", clouddiskAutoLogin());
    d.set("clouddiskType", std::to_string(clouddiskType()));
    if (clouddiskAccount()) d.set("clouddiskAccount", *clouddiskAccount());
    d.set("ddnsType", std::to_string(ddnsType()));
    d.set("lastP2pType", std::to_string(lastP2PType()));
    d.set("showHelper", bShowHelper());
    d.set("defaultFavoriteAdded", bDefaultFavoriteAdded());
    d.set("showGuide1", bShowGuide1());
    d.set("showGuide2", bShowGuide2());
    d.set("showGuide3", bShowGuide3());
    d.set("showHelp1", bShowHelp1());
    d.set("showHelp2", bShowHelp2());
    d.set("showHelp3", bShowHelp3());
    d.set("showHelp4", bShowHelp4());
    d.set("showHelp1_Door", bShowHelp1_door());
    if (appleStoreAppID()) d.set("appleStoreAppID", *appleStoreAppID());
    d.set("logWrite", bLogWrite());
    d.set("splashShow", bSplashShow());
    d.set("joinExperience", bJoinExperience());
    d.set("currentControllerIndex", nCurrentControllerIndex());
    return d;
}

// The plain setters change memory only, so a change lasts beyond this run only after this call.
// The old files have to go because readRoot prefers them: one left behind would hide the new
// settings at the next start.
void QXConfigration::saveConfigFile()
{
    auto& fm = fd::FileManager::defaultManager();
    writeRoot(kFile1, firstRoot());
    fm.removeItem(configFilePath(kOldFile1));
    writeRoot(kFile2, secondRoot());
    fm.removeItem(configFilePath(kOldFile2));
}

void QXConfigration::setProtectPassword(const std::optional<std::string>& password)
{
    m_protectPasswordStr =
        password ? std::optional(hashPassword(*password, protectPasswordIterations())) : std::nullopt;
    saveConfigFile();
}

bool QXConfigration::checkProtectPassword(const std::string& text)
{
    if (!m_protectPasswordStr) return text.empty();
    const std::string& stored = *m_protectPasswordStr;
    // The prefix tells the two stored forms apart; a text without it is compared as a clear
    // password.
    if (stored.rfind(kHashPrefix, 0) == 0) return verifyHash(stored, text);
    if (stored != text) return false;
    // A clear password of an older version: matched once, then kept hashed.
    setProtectPassword(text);
    return true;
}

// The device gets its channels before it goes to the database, so it is handed over complete, and
// it joins the list in memory last. bDemoAdded is left to the caller, and a second call would add
// a second device.
void QXConfigration::addDemoDevice()
{
    auto device = std::make_shared<QXDevice>();
    device->m_szDeviceName = "Demo";
    device->m_szIP = demoAddress();
    device->m_szUser = demoUser();
    device->m_szPassword = demoPassword();
    device->m_nPort = demoPort();
    device->m_ddnsType = 3;
    device->m_emPushType = 1;
    const std::string prefix = QXPubfun::DPLocalizedString("remote_chn_num");
    for (int i = 0; i < 4; ++i) {
        auto channel = std::make_shared<QXChannel>();
        channel->m_nChannel = i;
        channel->m_pDevice = device;
        char number[8];
        // Channel numbers count from 0 but names from 1: channel 0 ends in "01" and channel 3 in
        // "04".
        std::snprintf(number, sizeof number, "%02d", i + 1);
        channel->m_szName = cutToField(prefix + number, 63);
        device->m_Channels.push_back(std::move(channel));
    }
    QXDataBaseOperation::shareInstance().addDevice(device);
    pDevicesArray_.push_back(device);
}

std::shared_ptr<QXMultiFavor> QXConfigration::addDefaultFavorGroup()
{
    return addDefaultFavorGroup(pDevicesArray_);
}

// Gathers the favourite channels in device order, then channel order. The group shares the channel
// objects with the devices, so a change to a channel shows in both. A group without any channels
// is stored all the same, and bDefaultFavoriteAdded is left to the caller.
std::shared_ptr<QXMultiFavor> QXConfigration::addDefaultFavorGroup(
    const std::vector<std::shared_ptr<QXDevice>>& devices)
{
    auto group = std::make_shared<QXMultiFavor>();
    group->m_nWndMod = -1;
    group->m_szName = QXPubfun::DPLocalizedString("default_favorite");
    group->m_nType = 0;
    for (const auto& device : devices) {
        if (!device) continue;
        for (const auto& channel : device->m_Channels)
            if (channel && channel->m_bFavor) group->m_pChannels.push_back(channel);
    }
    QXDataBaseOperation::shareInstance().addMultiFavor(group);
    return group;
}

}  // namespace talvo::app
