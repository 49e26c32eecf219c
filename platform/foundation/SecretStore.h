// The secret store: small secrets (passwords) kept by (service, account) in
// one file of the sandbox's Library folder ("Keychain/items"), each value
// sealed with AES-256-GCM under the sandbox's own key file
// ("Keychain/key"); both files are readable by the owner only (0600). The
// store is shared by every thread.
//
// Also here, for whoever keeps secrets: random bytes, PBKDF2-HMAC-SHA256 and
// the owner-only atomic file write.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/Value.h"

namespace talvo::platform::foundation {

class SecretStore {
public:
    // Stores (or replaces) the value of the item; false (with the reason)
    // when the store's files cannot be written.
    static bool set(std::string_view service, std::string_view account, std::string_view value,
                    std::string* error = nullptr);
    // The value; nothing when there is no such item or it does not open
    // (another key, damaged file).
    static std::optional<std::string> get(std::string_view service, std::string_view account);
    // Removes the item; true also when there was none.
    static bool remove(std::string_view service, std::string_view account, std::string* error = nullptr);
    // Every value of one service by account, in one reading of the file
    // (items that do not open are left out).
    static std::map<std::string, std::string> values(std::string_view service);
    // The (service, account) pairs of the items, sorted; never the values.
    static std::vector<std::pair<std::string, std::string>> accounts();

    // The two files of the present sandbox.
    static std::string itemsPath();
    static std::string keyPath();
};

// Bytes from the system's random generator.
Bytes randomBytes(size_t count);

// PBKDF2 with HMAC-SHA256 (RFC 8018), `length` bytes of derived key.
Bytes pbkdf2Sha256(std::string_view password, const Bytes& salt, uint32_t iterations, size_t length = 32);

// Writes the file atomically (a temporary file beside it, renamed over it)
// with mode 0600 from the first byte on.
bool writePrivateFile(const std::string& path, const Bytes& data, std::string* error = nullptr);

}  // namespace talvo::platform::foundation
