/*
 * Builds a small app out of the platform's own controls, with its bundle files written from string
 * literals. The delegate puts a navigation controller around the home list; a tapped row pushes a
 * page or presents an alert, a sheet or the photo picker, and those three report back into the
 * home screen's status label. Texts are looked up by key when a screen builds them, so
 * writeDemoBundle has to run before the app is launched.
 */
#include "platform/driver/demo/DemoApp.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Url.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ImagePicker.h"
#include "platform/ui/Navigation.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/WebView.h"

namespace talvo::platform::driver::demo {

namespace fd = foundation;
using namespace ui;

namespace {

// Text limit of the password field, in UTF-8 bytes (below).
constexpr size_t kPasswordLimit = 32;

std::string text(const std::string& key) { return fd::Bundle::main().localizedString(key); }

// The page behind row 0. It is the password field's delegate, so the length limit and the Return
// key are decided here. Nothing is saved: the controls start from the values set in viewDidLoad
// each time the page is pushed, because the home list makes a new controller for every visit.
class SettingsController : public ViewController, public TextFieldDelegate {
public:
    void viewDidLoad() override
    {
        setTitle(text("demo_settings"));
        view().setBackgroundColor(Color::whiteColor());
        auto lockLabel = std::make_shared<Label>(Rect(15, 20, 200, 31));
        lockLabel->setText(text("demo_lock"));
        view().addSubview(lockLabel);
        m_lock = std::make_shared<Switch>(Rect(254, 20, 0, 0));
        // The console test taps the switch as #20, so the tag has to stay in step with that
        // script.
        m_lock->setTag(20);
        // m_state is created further down. That works because the handler reads it only when the
        // switch changes, not while it is being registered.
        m_lock->addTarget([this](Control&) { m_state->setText(m_lock->isOn() ? text("demo_on") : text("demo_off")); },
                          kControlEventValueChanged);
        view().addSubview(m_lock);
        m_password = std::make_shared<TextField>(Rect(15, 70, 290, 31));
        m_password->setPlaceholder(text("demo_password"));
        m_password->setSecureTextEntry(true);
        m_password->setReturnKeyType(ReturnKeyType::Done);
        m_password->setDelegate(this);
        view().addSubview(m_password);
        m_volume = std::make_shared<Slider>(Rect(15, 120, 290, 31));
        m_volume->setMaximumValue(100);
        m_volume->setValue(50);
        view().addSubview(m_volume);
        m_stream = std::make_shared<SegmentedControl>(std::vector<std::string>{text("demo_main"), text("demo_extra")});
        m_stream->setFrame(Rect(15, 170, 290, 29));
        m_stream->setSelectedSegmentIndex(1);
        view().addSubview(m_stream);
        m_state = std::make_shared<Label>(Rect(15, 220, 290, 21));
        // The handler above runs only on a change, so the text for the switch's initial off state
        // is set by hand.
        m_state->setText(text("demo_off"));
        view().addSubview(m_state);
    }

    // The lock prompt's rule: the current bytes plus the new ones stay
    // below 32 (a deletion is always allowed).
    bool textField(TextField& field, Range, const std::string& replacement) override
    {
        // The sum counts bytes, not characters: with 30 bytes in the field a one-byte letter makes
        // 31 and is accepted, while a two-byte letter makes 32 and is refused.
        return replacement.empty() || field.text().size() + replacement.size() < kPasswordLimit;
    }

    bool textFieldShouldReturn(TextField& field) override
    {
        // Giving up first responder is what ends the editing and puts the keyboard away; the typed
        // text stays in the field.
        field.resignFirstResponder();
        return true;
    }

private:
    std::shared_ptr<Switch> m_lock;
    std::shared_ptr<TextField> m_password;
    std::shared_ptr<Slider> m_volume;
    std::shared_ptr<SegmentedControl> m_stream;
    std::shared_ptr<Label> m_state;
};

// Shows both help pages in one web view. The left bar button first steps back through the web
// history and pops the screen only when there is none left, so after following one link it takes
// two presses to get back to the list.
class HelpController : public ViewController, public WebViewDelegate {
public:
    void viewDidLoad() override
    {
        setTitle(text("demo_help"));
        m_web = std::make_shared<WebView>(view().bounds());
        // The web view starts with the bounds the page has at load time; the mask lets it follow
        // when the page is resized later.
        m_web->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
        m_web->setDelegate(this);
        view().addSubview(m_web);
        // The controller's own navigation item holds this button, so a strong capture would form a
        // cycle and keep the controller alive after it is popped. The weak pointer is typed as
        // Responder, hence the cast back in the handler.
        std::weak_ptr<Responder> weak = weak_from_this();
        navigationItem().setLeftBarButtonItem(BarButtonItem::withTitle(text("demo_back"), BarButtonItem::Style::Plain, [weak](BarButtonItem&) {
            auto self = std::static_pointer_cast<HelpController>(weak.lock());
            if (!self) return;
            if (self->m_web->canGoBack())
                self->m_web->goBack();
            else
                self->navigationController()->popViewControllerAnimated(true);
        }));
        // If the bundle has no help page nothing is loaded, and the title set above stays.
        if (auto path = fd::Bundle::main().pathForResource("help", "html")) m_web->loadRequest(fd::Url::fileUrl(*path));
    }

    // Runs after each finished load, so the title follows the page when a link is opened or the
    // history goes back.
    void webViewDidFinishLoad(WebView& web) override { setTitle(web.documentTitle()); }

private:
    std::shared_ptr<WebView> m_web;
};

// The root list. It is data source and delegate of the table and also the delegate of the sheet
// and the picker, so every result arrives in this object and ends up in m_status.
class HomeController : public ViewController,
                       public TableViewDataSource,
                       public TableViewDelegate,
                       public ActionSheetDelegate,
                       public ImagePickerControllerDelegate {
public:
    void loadView() override
    {
        // The root view is made at full screen size here, which gives viewDidLoad a width to size
        // the table from.
        auto root = std::make_shared<View>(Screen::bounds());
        root->setBackgroundColor(Color::whiteColor());
        setView(root);
    }

    void viewDidLoad() override
    {
        setTitle(text("demo_title"));
        // The position of a key is the row number that the selection switch tests, so reordering
        // the keys means reordering the cases. The table's height of 44 * 5 allows for exactly
        // these five rows; with scrolling off, a sixth would be out of reach.
        m_rows = {"demo_settings", "demo_alert", "demo_sheet", "demo_help", "demo_photos"};
        m_table = std::make_shared<TableView>(Rect(0, 0, view().bounds().width(), 44 * 5));
        m_table->setDataSource(this);
        m_table->setDelegate(this);
        m_table->setScrollEnabled(false);
        view().addSubview(m_table);
        // The top is 44 * 5 + 20 = 240, which leaves a gap of 20 under the table.
        m_status = std::make_shared<Label>(Rect(15, 44 * 5 + 20, 290, 21));
        // The driver's tests look this label up as #7.
        m_status->setTag(7);
        view().addSubview(m_status);
    }

    long tableView_numberOfRowsInSection(TableView&, long) override { return static_cast<long>(m_rows.size()); }

    std::shared_ptr<TableViewCell> tableView_cellForRowAtIndexPath(TableView& table, IndexPath ip) override
    {
        // Null means that no cell is free for reuse. The new one gets the same identifier so that
        // it can be found here later, and the text is set in both cases because a reused cell
        // still carries that of its former row.
        auto cell = table.dequeueReusableCellWithIdentifier("Cell");
        if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "Cell");
        cell->textLabel().setText(text(m_rows[static_cast<size_t>(ip.row)]));
        cell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
        return cell;
    }

    void tableView_didSelectRowAtIndexPath(TableView& table, IndexPath ip) override
    {
        // Cleared before the action, so the row is not left highlighted when the user comes back.
        table.deselectRowAtIndexPath(ip, true);
        switch (ip.row) {
        case 0: navigationController()->pushViewController(std::make_shared<SettingsController>(), true); break;
        case 1: showNameAlert(); break;
        case 2: {
            // The delete title is passed separately from the list of other buttons. The console
            // script picks the copy button as index 1.
            auto sheet = std::make_shared<ActionSheet>("", this, text("demo_cancel"), text("demo_delete"),
                                                       std::vector<std::string>{text("demo_copy")});
            sheet->showInView(&view());
            break;
        }
        case 3: navigationController()->pushViewController(std::make_shared<HelpController>(), true); break;
        case 4: {
            auto picker = std::make_shared<ImagePickerController>();
            picker->setPickerDelegate(this);
            presentViewController(picker, true);
            break;
        }
        default: break;
        }
    }

    void actionSheet_clickedButtonAtIndex(ActionSheet&, long index) override
    {
        // Writes the sheet's name and the index, for example the key's text followed by " 1"; the
        // console script waits for exactly that.
        m_status->setText(text("demo_sheet") + " " + std::to_string(index));
    }

    void imagePickerController_didFinishPickingMediaWithInfo(ImagePickerController& picker, const fd::Value& info) override
    {
        // The image is null when the info holds none; the label is then emptied, and the picker is
        // dismissed either way.
        auto image = info[kImagePickerOriginalImage].objectAs<Image>();
        m_status->setText(image ? image->name() : std::string());
        picker.dismissViewControllerAnimated(true);
    }

    // Cancelling leaves the status label as it was.
    void imagePickerControllerDidCancel(ImagePickerController& picker) override { picker.dismissViewControllerAnimated(true); }

private:
    // Asks for a name and copies it to the status label on OK. The cancel action has no handler,
    // so the label then keeps its text.
    void showNameAlert()
    {
        auto alert = AlertController::alertControllerWithTitle(text("demo_name"), "", AlertControllerStyle::Alert);
        alert->addTextFieldWithConfigurationHandler([](TextField& f) { f.setPlaceholder(text("demo_name")); });
        // The alert owns its actions, so an action that held the alert strongly would keep both
        // alive for good. The OK handler does nothing unless the alert and this screen both still
        // exist; its front() relies on the text field added above.
        std::weak_ptr<AlertController> weakAlert = alert;
        std::weak_ptr<Responder> weak = weak_from_this();
        alert->addAction(AlertAction::actionWithTitle(text("demo_cancel"), AlertActionStyle::Cancel, nullptr));
        alert->addAction(AlertAction::actionWithTitle(text("demo_ok"), AlertActionStyle::Default, [weak, weakAlert](AlertAction&) {
            auto self = std::static_pointer_cast<HomeController>(weak.lock());
            auto a = weakAlert.lock();
            if (self && a) self->m_status->setText(a->textFields().front()->text());
        }));
        presentViewController(alert, true);
    }

    std::vector<std::string> m_rows;
    std::shared_ptr<TableView> m_table;
    std::shared_ptr<Label> m_status;
};

// Owns the window, and through it the whole screen tree, for as long as the delegate lives.
class DemoDelegate : public fd::ApplicationDelegate {
public:
    bool didFinishLaunching(fd::Application&, const fd::Value&) override
    {
        m_window = std::make_shared<Window>();
        m_window->makeKeyAndVisible();
        auto nav = std::make_shared<NavigationController>(std::make_shared<HomeController>());
        nav->navigationBar().setTranslucent(false);
        m_window->setRootViewController(nav);
        return true;
    }

private:
    std::shared_ptr<Window> m_window;
};

}  // namespace

// Creates the language folder together with the folders above it, since the console passes a
// bundle path that does not exist yet. The other files rely on that folder being there, so this
// step comes first.
void writeDemoBundle(const std::string& bundlePath)
{
    auto& fm = fd::FileManager::defaultManager();
    fm.createDirectory(bundlePath + "/en.lproj", true);
    fd::writeFileBytes(bundlePath + "/Info.plist",
                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                       "<key>CFBundleIdentifier</key><string>demo.console</string>"
                       "<key>UIViewControllerBasedStatusBarAppearance</key><false/></dict></plist>\n",
                       false);
    // Each key that the screens pass to text() needs an entry here.
    fd::writeFileBytes(bundlePath + "/en.lproj/Localizable.strings",
                       "\"demo_title\" = \"Demo\";\n\"demo_settings\" = \"Settings\";\n\"demo_alert\" = \"Alert\";\n"
                       "\"demo_sheet\" = \"Sheet\";\n\"demo_help\" = \"Help\";\n\"demo_photos\" = \"Photos\";\n"
                       "\"demo_lock\" = \"Lock\";\n\"demo_on\" = \"On\";\n\"demo_off\" = \"Off\";\n"
                       "\"demo_password\" = \"Password\";\n\"demo_main\" = \"Main\";\n\"demo_extra\" = \"Extra\";\n"
                       "\"demo_name\" = \"Name\";\n\"demo_ok\" = \"OK\";\n\"demo_cancel\" = \"Cancel\";\n"
                       "\"demo_delete\" = \"Delete\";\n\"demo_copy\" = \"Copy\";\n\"demo_back\" = \"Back\";\n",
                       false);
    // The two pages link to each other by relative name, so both files must lie in the same
    // folder. The link gives the web view a history, which the back button on the help screen
    // needs for its first branch.
    fd::writeFileBytes(bundlePath + "/help.html",
                       "<html><head><title>Help</title></head><body><p>Welcome.</p>"
                       "<a href=\"more.html\">More help</a></body></html>\n",
                       false);
    fd::writeFileBytes(bundlePath + "/more.html",
                       "<html><head><title>More</title></head><body><a href=\"help.html\">Start</a></body></html>\n", false);
}

std::shared_ptr<fd::ApplicationDelegate> makeDemoApp() { return std::make_shared<DemoDelegate>(); }

}  // namespace talvo::platform::driver::demo
