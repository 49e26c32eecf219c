/*
 * Keeps small secrets in one property list of sealed values and supplies the OpenSSL calls and the
 * file write this takes. Operations on items take one mutex and read the whole items file again;
 * those that change something write the whole list back, and nothing is cached between calls.
 * Values are sealed on the way in and opened on the way out, so the item lists in memory hold
 * sealed bytes. Only storing a value can create the key; looking up and removing never do.
 */
#include "platform/foundation/SecretStore.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/foundation/Data.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"

namespace talvo::platform::foundation {

namespace {

// A sealed value is the nonce, then the ciphertext, then the tag, so changing either of those
// sizes makes stored items unreadable. AES-256 fixes the key at 32 bytes.
constexpr size_t kKeySize = 32;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;

// Covers the whole read, change and write of the items file, so two threads cannot lose each
// other's update. It is not recursive: the public operations that lock it must not call one
// another.
std::mutex& storeMutex()
{
    static std::mutex m;
    return m;
}

std::string keychainFolder()
{
    auto library = searchPathForDirectories(SearchPathDirectory::Library, true);
    return appendingPathComponent(library.empty() ? homeDirectory() + "/Library" : library[0], "Keychain");
}

// The additional data that ties a sealed value to its item.
std::string itemTag(std::string_view service, std::string_view account)
{
    std::string tag(service);
    // The NUL marks where the service ends. Without it ("ab", "c") and ("a", "bc") would share a
    // tag, and a sealed value moved between them would still open.
    tag.push_back('\0');
    tag.append(account);
    return tag;
}

// The sandbox's key, made on first use when `create` is set.
std::optional<Bytes> loadKey(bool create, std::string* error)
{
    const std::string path = SecretStore::keyPath();
    if (auto bytes = readFileBytes(path); bytes && bytes->size() == kKeySize) return bytes;
    if (!create) return std::nullopt;
    // A file that exists but gave no usable key is left alone, because a new key written over it
    // could not open the values sealed under the old one.
    if (FileManager::defaultManager().fileExists(path)) {
        if (error) *error = "the key file is damaged";
        return std::nullopt;
    }
    if (!FileManager::defaultManager().createDirectory(keychainFolder(), true, error)) return std::nullopt;
    ::chmod(keychainFolder().c_str(), 0700);
    Bytes key = randomBytes(kKeySize);
    if (key.size() != kKeySize || !writePrivateFile(path, key, error)) return std::nullopt;
    return key;
}

struct Item {
    std::string service;
    std::string account;
    Bytes sealed;
};

// Whether the item is the one of (service, account).
auto isItem(std::string_view service, std::string_view account)
{
    return [service, account](const Item& i) { return i.service == service && i.account == account; };
}

// Tells a missing file from a bad one: no file is an empty list, but one that cannot be read or
// parsed gives nothing. Callers that write must then stop, since saving would replace the file and
// lose its items.
std::optional<std::vector<Item>> loadItems(std::string* error)
{
    std::vector<Item> items;
    auto bytes = readFileBytes(SecretStore::itemsPath());
    if (!bytes) {
        if (FileManager::defaultManager().fileExists(SecretStore::itemsPath())) {
            if (error) *error = "the items file cannot be read";
            return std::nullopt;
        }
        return items;
    }
    auto root = readPropertyList(*bytes);
    if (!root || !root->isArray()) {
        if (error) *error = "the items file is damaged";
        return std::nullopt;
    }
    for (const Value& v : *root->arrayItems()) {
        const Value& s = v["service"];
        const Value& a = v["account"];
        const Value& d = v["sealed"];
        if (!s.isString() || !a.isString() || !d.data()) continue;
        items.push_back({*s.string(), *a.string(), *d.data()});
    }
    return items;
}

bool saveItems(const std::vector<Item>& items, std::string* error)
{
    Value root = Value::array();
    for (const Item& item : items) {
        Value entry;
        entry.set("service", item.service);
        entry.set("account", item.account);
        entry.set("sealed", item.sealed);
        root.append(std::move(entry));
    }
    auto bytes = writePropertyList(root, PlistFormat::Binary, error);
    return bytes && writePrivateFile(SecretStore::itemsPath(), *bytes, error);
}

// Returns one buffer: an 8-byte value gives 12 + 8 + 16 = 36 bytes. Each call draws a new random
// nonce, as GCM must not use a nonce twice with the same key.
std::optional<Bytes> seal(const Bytes& key, const std::string& aad, std::string_view value)
{
    Bytes out = randomBytes(kNonceSize);
    if (out.size() != kNonceSize) return std::nullopt;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (!ctx) return std::nullopt;
    // The cipher is chosen first without key or nonce, because the nonce length has to be set
    // before the nonce is handed over.
    bool ok = EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
              EVP_EncryptInit_ex(ctx, nullptr, nullptr, key.data(), out.data()) == 1;
    int len = 0;
    // The null output marks this input as additional data, which is authenticated but not stored;
    // it has to go in before the text.
    if (ok)
        ok = EVP_EncryptUpdate(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(aad.data()),
                               static_cast<int>(aad.size())) == 1;
    // Growing the buffer may move it, but the context already has its own copy of the nonce.
    out.resize(kNonceSize + value.size() + kTagSize);
    if (ok && !value.empty())
        ok = EVP_EncryptUpdate(ctx, out.data() + kNonceSize, &len, reinterpret_cast<const unsigned char*>(value.data()),
                               static_cast<int>(value.size())) == 1;
    // GCM adds no padding, so this writes no bytes, yet the tag can be read only after it.
    if (ok) ok = EVP_EncryptFinal_ex(ctx, out.data() + kNonceSize + value.size(), &len) == 1;
    if (ok) ok = EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kTagSize, out.data() + kNonceSize + value.size()) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) return std::nullopt;
    return out;
}

std::optional<std::string> open(const Bytes& key, const std::string& aad, const Bytes& sealed)
{
    // Nonce and tag alone take 28 bytes, the sealed form of an empty value; anything shorter would
    // make the subtraction below wrap around.
    if (sealed.size() < kNonceSize + kTagSize) return std::nullopt;
    const size_t textSize = sealed.size() - kNonceSize - kTagSize;
    std::string text(textSize, '\0');
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (!ctx) return std::nullopt;
    int len = 0;
    Bytes tag(sealed.end() - kTagSize, sealed.end());
    bool ok = EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
              EVP_DecryptInit_ex(ctx, nullptr, nullptr, key.data(), sealed.data()) == 1 &&
              EVP_DecryptUpdate(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(aad.data()),
                                static_cast<int>(aad.size())) == 1;
    if (ok && textSize > 0)
        ok = EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(text.data()), &len, sealed.data() + kNonceSize,
                               static_cast<int>(textSize)) == 1;
    if (ok) ok = EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) == 1;
    unsigned char rest[16];
    // The tag is checked here; until this succeeds the decrypted text is unverified and must not
    // be returned.
    if (ok) ok = EVP_DecryptFinal_ex(ctx, rest, &len) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) return std::nullopt;
    return text;
}

}  // namespace

std::string SecretStore::itemsPath()
{
    return appendingPathComponent(keychainFolder(), "items");
}
std::string SecretStore::keyPath()
{
    return appendingPathComponent(keychainFolder(), "key");
}

// Gives up before saving if the key, the list or the sealing fails, so the items file stays as it
// was. An existing item keeps its place and gets new sealed bytes; a new one goes to the end.
bool SecretStore::set(std::string_view service, std::string_view account, std::string_view value, std::string* error)
{
    std::lock_guard lock(storeMutex());
    auto key = loadKey(true, error);
    if (!key) return false;
    auto items = loadItems(error);
    if (!items) return false;
    auto sealed = seal(*key, itemTag(service, account), value);
    if (!sealed) {
        if (error) *error = "sealing failed";
        return false;
    }
    auto it = std::find_if(items->begin(), items->end(), isItem(service, account));
    if (it != items->end()) it->sealed = std::move(*sealed);
    else items->push_back({std::string(service), std::string(account), std::move(*sealed)});
    return saveItems(*items, error);
}

std::optional<std::string> SecretStore::get(std::string_view service, std::string_view account)
{
    std::lock_guard lock(storeMutex());
    auto items = loadItems(nullptr);
    if (!items) return std::nullopt;
    auto it = std::find_if(items->begin(), items->end(), isItem(service, account));
    if (it == items->end()) return std::nullopt;
    // Asks for the key without creating one, since a new key could not open an item that is
    // already sealed.
    auto key = loadKey(false, nullptr);
    if (!key) return std::nullopt;
    return open(*key, itemTag(service, account), it->sealed);
}

bool SecretStore::remove(std::string_view service, std::string_view account, std::string* error)
{
    std::lock_guard lock(storeMutex());
    auto items = loadItems(error);
    if (!items) return false;
    auto it = std::remove_if(items->begin(), items->end(), isItem(service, account));
    if (it == items->end()) return true;
    items->erase(it, items->end());
    return saveItems(*items, error);
}

std::map<std::string, std::string> SecretStore::values(std::string_view service)
{
    std::lock_guard lock(storeMutex());
    std::map<std::string, std::string> out;
    auto items = loadItems(nullptr);
    auto key = loadKey(false, nullptr);
    if (!items || !key) return out;
    // Opens the items directly, as calling get here would lock the mutex a second time.
    for (const Item& i : *items)
        if (i.service == service)
            if (auto v = open(*key, itemTag(i.service, i.account), i.sealed)) out[i.account] = std::move(*v);
    return out;
}

std::vector<std::pair<std::string, std::string>> SecretStore::accounts()
{
    std::lock_guard lock(storeMutex());
    std::vector<std::pair<std::string, std::string>> out;
    if (auto items = loadItems(nullptr))
        for (const Item& i : *items) out.emplace_back(i.service, i.account);
    std::sort(out.begin(), out.end());
    return out;
}

// Gives an empty array on failure, so callers compare the size with what they asked for.
Bytes randomBytes(size_t count)
{
    Bytes out(count);
    if (count > 0 && RAND_bytes(out.data(), static_cast<int>(count)) != 1) return {};
    return out;
}

Bytes pbkdf2Sha256(std::string_view password, const Bytes& salt, uint32_t iterations, size_t length)
{
    Bytes out(length);
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                          static_cast<int>(salt.size()), static_cast<int>(iterations), EVP_sha256(),
                          static_cast<int>(length), out.data()) != 1)
        return {};
    return out;
}

// Writes and syncs a temporary file in the same folder before renaming it, as a rename replaces
// its target in one step only within one file system. Readers see the old file or the new one,
// whole.
bool writePrivateFile(const std::string& path, const Bytes& data, std::string* error)
{
    const std::string temp = path + ".tmp" + std::to_string(::getpid());
    // The mode given here applies only to a newly created file, so it is set again below in case
    // one with this name was left over.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    auto fail = [&](const char* what) {
        // errno is read before close and unlink, which may change it.
        if (error) *error = std::string(what) + ": " + std::strerror(errno);
        if (fd >= 0) ::close(fd);
        ::unlink(temp.c_str());
        return false;
    };
    if (fd < 0) return fail("cannot create");
    ::fchmod(fd, 0600);
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail("cannot write");
        }
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0) return fail("cannot sync");
    if (::close(fd) != 0) {
        // The descriptor counts as gone even when close reports an error, so fail must not close
        // it again.
        fd = -1;
        return fail("cannot close");
    }
    fd = -1;
    if (::rename(temp.c_str(), path.c_str()) != 0) return fail("cannot replace");
    return true;
}

}  // namespace talvo::platform::foundation
