// The add-device form of the device manager: name, address, port, user and
// password, one field each; saving checks them, stores the device in the
// device database (its password in the secret store), lists it and goes
// back. A refused value keeps the form and tips why. Given a stored device
// (`setEditedDevice`) the same form edits it: the fields start with its
// entry, and saving rewrites its rows and logs it out, so that its next
// use logs in with the new entry.
#pragma once
#ifndef TALVO_INSIDE_app_shell
#error "app_shell keeps this header to itself: include app/shell/ShellSupport.h"
#endif

#include <array>
#include <memory>
#include <string>

#include "app/shell/MMViewController.h"
#include "platform/ui/TextInput.h"

namespace talvo::app {

class QXDevice;

class QXAddDeviceViewController : public MMViewController, public platform::ui::TextFieldDelegate {
public:
    std::string className() const override { return "QXAddDeviceViewController"; }

    enum Field { kName = 0, kAddress = 1, kPort = 2, kUser = 3, kPassword = 4, kFieldCount = 5 };
    // A field holds at most this many UTF-8 bytes.
    static constexpr std::size_t kMaxBytes = 63;
    // The fields' tags: the base plus the field's number.
    static constexpr int kFieldTagBase = 701;

    // Before the page loads: the stored device the form edits.
    void setEditedDevice(std::shared_ptr<QXDevice> device) { m_edited = std::move(device); }
    const std::shared_ptr<QXDevice>& editedDevice() const { return m_edited; }

    void viewDidLoad() override;
    platform::ui::TextField& field(Field which) { return *m_fields[which]; }
    // Checks and stores the form (a new device, or the edited one); the
    // stored device, or nullptr with the refusal's key in lastRefusal().
    std::shared_ptr<QXDevice> save();
    const std::string& lastRefusal() const { return m_refusal; }

    bool textField(platform::ui::TextField& field, platform::ui::Range range, const std::string& replacement) override;
    bool textFieldShouldReturn(platform::ui::TextField& field) override;

private:
    void refuse(const std::string& key);
    std::shared_ptr<QXDevice> saveEdited(const std::string& name, const std::string& address, int port,
                                         const std::string& user);

    std::array<std::shared_ptr<platform::ui::TextField>, kFieldCount> m_fields;
    std::string m_refusal;
    std::shared_ptr<QXDevice> m_edited;
};

}  // namespace talvo::app
