// The app's one settings object: the in-memory lists of the camera mode
// (filled and kept on disk by the device database) and the app's own
// settings, kept in "configFile1" and "configFile2" of the support folder
// (each one line of Base64 text of a keyed archive: an array of 3 or 4
// items, and a dictionary of settings by key). It also moves what old app
// versions left in the documents folder, builds the demo device and the
// default favourite group.
//
// Secrets stay out of the files: the app-lock password is kept as
// "pbkdf2-sha256$ITER$SALT$HASH"; the DDNS and cloud-disk passwords live in
// the secret store (service "app") and a legacy value found in
// "configFile2" is moved there and left out of the next save. Both files are
// written owner-only (0600).
//
// The lists belong to the main thread: the device database swaps in what its
// loaders build on other threads through the main queue.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/Models.h"
#include "app/core/QXEmap.h"
#include "platform/foundation/Value.h"

namespace talvo::app {

class QXConfigration {
public:
    static QXConfigration& shareInstance();
    // Drops the one instance, so the next `shareInstance` starts afresh (a
    // new platform start in tests).
    static void resetShareInstance();

    QXConfigration();
    // Drops the devices for good (their channels let go of them).
    ~QXConfigration();

    // The support folder's path with the name appended.
    static std::string configFilePath(const std::string& name);
    // Makes the support folder and moves old content of the documents folder
    // into it (nothing when "config.plist" is there).
    void createSupportFolder();
    // Reads the settings files (the old ones first while they exist).
    void getConfigFile();
    // Writes both settings files and deletes the old ones.
    void saveConfigFile();
    // Builds the demo device, stores it and appends it to the device list.
    void addDemoDevice();
    // Builds and stores the default favourite group; the caller adds it to
    // `pMultiChannelsArray_`.
    std::shared_ptr<QXMultiFavor> addDefaultFavorGroup();
    // The same over a device list the loader has not handed over yet.
    std::shared_ptr<QXMultiFavor> addDefaultFavorGroup(const std::vector<std::shared_ptr<QXDevice>>& devices);

    // The app lock's password: nil removes it, any text (empty included) is
    // stored hashed. Saves the settings files.
    void setProtectPassword(const std::optional<std::string>& password);
    // Whether the text opens the lock: a stored password equal to it, or no
    // password and an empty text. A legacy clear password matches once and
    // is then stored hashed.
    bool checkProtectPassword(const std::string& text);
    // The stored form ("pbkdf2-sha256$ITER$SALT$HASH", or legacy clear text).
    const std::optional<std::string>& protectPasswordStr() const { return m_protectPasswordStr; }
    void setProtectPasswordStr(std::optional<std::string> stored) { m_protectPasswordStr = std::move(stored); }

    // The demo device's settings (the app's defaults, "Defaults.plist").
    static std::string demoAddress();
    static std::string oldDemoAddress();
    static std::string demoUser();
    static std::string demoPassword();
    static int demoPort();
    // PBKDF2 iterations of the app-lock password (default 100,000).
    static uint32_t protectPasswordIterations();

#define QX_SETTING(Type, name, Setter, initial) \
public:                                         \
    Type name() const                           \
    {                                           \
        return m_##name;                        \
    }                                           \
    void Setter(Type value)                     \
    {                                           \
        m_##name = value;                       \
    }                                           \
                                                \
private:                                        \
    Type m_##name = initial;

    QX_SETTING(bool, ddnsAutoLogin, setDdnsAutoLogin, false)
    QX_SETTING(bool, bDemoAdded, setBDemoAdded, false)
    QX_SETTING(bool, bDefaultFavoriteAdded, setBDefaultFavoriteAdded, false)
    QX_SETTING(bool, bPswProtect, setBPswProtect, false)
    QX_SETTING(bool, bPictureChannel, setBPictureChannel, false)
    QX_SETTING(bool, clouddiskAutoLogin, setClouddiskAutoLogin, false)
    QX_SETTING(bool, bShowHelper, setBShowHelper, false)
    QX_SETTING(bool, ddnsLogin, setDdnsLogin, false)
    QX_SETTING(bool, bSplashShow, setBSplashShow, false)
    QX_SETTING(bool, bJoinExperience, setBJoinExperience, true)
    QX_SETTING(bool, bShowGuide1, setBShowGuide1, true)
    QX_SETTING(bool, bShowGuide2, setBShowGuide2, true)
    QX_SETTING(bool, bShowGuide3, setBShowGuide3, true)
    QX_SETTING(bool, bShowHelp1, setBShowHelp1, true)
    QX_SETTING(bool, bShowHelp2, setBShowHelp2, true)
    QX_SETTING(bool, bShowHelp3, setBShowHelp3, true)
    QX_SETTING(bool, bShowHelp4, setBShowHelp4, true)
    QX_SETTING(bool, bShowHelp1_door, setBShowHelp1_door, true)
    QX_SETTING(int, ddnsType, setDdnsType, 0)
    QX_SETTING(int, lastP2PType, setLastP2PType, 0)
    QX_SETTING(int, nPtzStep, setNPtzStep, 5)
    QX_SETTING(int, emPushTime, setEmPushTime, 2)
    QX_SETTING(int, nFastPlayBackTime, setNFastPlayBackTime, 30)
    QX_SETTING(int, nSnapshot, setNSnapshot, 1)
    QX_SETTING(int, clouddiskType, setClouddiskType, 0)
    QX_SETTING(int, nCurrentControllerIndex, setNCurrentControllerIndex, 0)
    QX_SETTING(std::optional<std::string>, ddnsAccount, setDdnsAccount, std::nullopt)
    QX_SETTING(std::optional<std::string>, clouddiskAccount, setClouddiskAccount, std::nullopt)
    QX_SETTING(std::optional<std::string>, appleStoreAppID, setAppleStoreAppID, std::nullopt)
    QX_SETTING(platform::foundation::Bytes, deviceToken, setDeviceToken, {})
#undef QX_SETTING

public:
    bool bLogWrite() const
    {
        return m_bLogWrite;
    }
    // Also switches the mobile log.
    void setBLogWrite(bool write);
    // Kept in the secret store (service "app", accounts "ddnsPassword" and
    // "clouddiskPassword"); nil removes the item.
    std::optional<std::string> ddnsPassword() const
    {
        return m_ddnsPassword;
    }
    void setDdnsPassword(std::optional<std::string> password);
    std::optional<std::string> clouddiskPassword() const
    {
        return m_clouddiskPassword;
    }
    void setClouddiskPassword(std::optional<std::string> password);

    std::vector<std::shared_ptr<QXDevice>> pDevicesArray_;
    std::vector<std::shared_ptr<QXMultiFavor>> pMultiFavorsArray_;
    std::vector<std::shared_ptr<QXMultiFavor>> pMultiChannelsArray_;
    std::vector<std::shared_ptr<QXMultiFavor>> pMemoryFavors_;
    std::vector<std::shared_ptr<QXEmap>> pEMapsArray_;
    std::vector<std::shared_ptr<QXEvent>> pEventsArray_;

private:
    void readFirstRoot(const platform::foundation::Value& root);
    void readSecondRoot(const platform::foundation::Value& root);
    platform::foundation::Value firstRoot() const;
    platform::foundation::Value secondRoot() const;

    bool m_bLogWrite = false;
    std::optional<std::string> m_ddnsPassword;
    std::optional<std::string> m_clouddiskPassword;
    std::optional<std::string> m_protectPasswordStr;
};

}  // namespace talvo::app
