/*
 * Runs the page that shows one e-map and lets the user edit it. What is on screen is a working
 * copy; the stored e-map, _MapEdit, changes only after a name has been accepted. viewWillAppear
 * fills the copy, the map view works on the same object, and Save leads through the name prompt to
 * saveEmapNameOKBtnClicked, which copies the result back and hands it to the database. _bEditing
 * decides the layout, what the right button does and whether a tapped marker opens the live page.
 * m_bNextViewShowed marks a return from the chooser or the picker, so that unsaved edits outlive
 * the trip.
 */
#include "app/live/QXEmapViewController.h"

#include <algorithm>
#include <cmath>

#include "app/core/Palette.h"
#include "app/core/QXConfigration.h"
#include "app/core/QXDataBaseOperation.h"
#include "app/core/QXHudPrecess.h"
#include "app/core/QXPubfun.h"
#include "app/live/QXEmapLivePreviewViewController.h"
#include "app/shell/QXUIButtonHelper.h"
#include "app/shell/ShellSupport.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/Device.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Font.h"
#include "platform/ui/Navigation.h"
#include "platform/ui/Window.h"

namespace talvo::app {

namespace fd = platform::foundation;

namespace {

// One opener serves all pages. It is built at the first call, so it does not depend on the
// start-up order of other statics, and it is returned by reference so that the setter can assign
// it. It stays empty until then, which addChannel() checks.
QXEmapViewController::ChannelChooserOpener& chooserOpener()
{
    static QXEmapViewController::ChannelChooserOpener opener;
    return opener;
}

// A key whose text comes back empty shows no tip at all.
void pageTip(const char* key)
{
    std::string text = QXPubfun::DPLocalizedString(key);
    if (!text.empty()) QXHudPrecess::sharedInstance().ShowTips(text, 1.0, nullptr);
}

bool isPad()
{
    return fd::Device::userInterfaceIdiom() == fd::Idiom::Tablet;
}

// Short and long side of the main screen.
double shortSide()
{
    // Taking the minimum, and the maximum in longSide(), makes the result independent of how the
    // screen is turned: 320 x 568 and 568 x 320 both give 320 here.
    const auto s = fd::Device::screenBounds();
    return std::min(s.width, s.height);
}

double longSide()
{
    const auto s = fd::Device::screenBounds();
    return std::max(s.width, s.height);
}

// The map's place in viewing mode on a phone.
ui::Rect phoneViewingFrame(double viewWidth)
{
    // Centres the 370-point map in the height left after 64 points: a long side of 568 gives (568
    // - 64 - 370) * 0.5 = 67. A long side below 434 would give a negative top.
    const float top = static_cast<float>(longSide() - 64 - 370) * 0.5f;
    return ui::Rect(5, top, viewWidth - 10, 370);
}

// Strips blanks at both ends only, so " a b " becomes "a b"; line breaks are not stripped. Text of
// nothing but blanks has no first position, and substr would throw on it, hence the early return.
std::string trimmedOfSpacesAndTabs(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Makes new marker objects, so a marker changed in one e-map leaves the other alone; only the
// device is the same one on both sides. Used in both directions, when the working copy is filled
// and when it is saved. The list must hold no null markers, as each is dereferenced.
std::vector<std::shared_ptr<QXEmapChannel>> copyMarkers(const QXEmap& map)
{
    std::vector<std::shared_ptr<QXEmapChannel>> out;
    for (const auto& m : map.pChannels) {
        auto copy = std::make_shared<QXEmapChannel>();
        copy->pDevice = m->pDevice;
        copy->nChannel = m->nChannel;
        copy->dx = m->dx;
        copy->dy = m->dy;
        out.push_back(std::move(copy));
    }
    return out;
}

}  // namespace

// The working copy exists from construction on and is never replaced in this class, only refilled
// in place. The map view holds the same pointer, so a new object here would leave it drawing the
// old one.
QXEmapViewController::QXEmapViewController() : workingCopy(std::make_shared<QXEmap>()) {}

// Applies to every page from the next addChannel() on. Passing an empty opener brings the built-in
// chooser back.
void QXEmapViewController::setChannelChooserOpener(ChannelChooserOpener opener)
{
    chooserOpener() = std::move(opener);
}

unsigned QXEmapViewController::supportedInterfaceOrientations() const
{
    return ui::kOrientationMaskPortrait;
}

// Builds the toolbar, the map view and the right button once. UpdateUIWithAnimation() uses the
// toolbar and the map view, so it may be called only after both exist.
void QXEmapViewController::viewDidLoad()
{
    MMViewController::viewDidLoad();
    const double S = shortSide(), L = longSide();
    // The buttons belong to the page's own views, so their handlers hold it weakly; a strong
    // pointer would keep the page alive through its own buttons. Once the page is gone, the
    // handlers do nothing.
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    auto self = [weak] { return std::dynamic_pointer_cast<QXEmapViewController>(weak.lock()); };

    editToolbar_ = std::make_shared<ui::View>(ui::Rect(0, L - 64 - 46, S, 46));
    auto toolbarBackground = std::make_shared<ui::ImageView>(ui::Rect(0, 0, S, 46));
    toolbarBackground->setImage(bundleImage("common_softkey_bg_n"));
    editToolbar_->addSubview(toolbarBackground);
    // The gap that spreads three 39-point buttons between margins of 50: 217 is 3 * 39 + 2 * 50.
    // With S = 320 the gap is 51 after truncation, and the buttons start at 50, 51 + 89 = 140 and
    // 2 * 51 + 128 = 230.
    const int O = static_cast<int>((S - 217) * 0.5);
    struct ToolButton {
        double x;
        const char* image;
        void (QXEmapViewController::*action)();
    } buttons[] = {
        {50, "map_softkey_addpic", &QXEmapViewController::selectBackground},
        {O + 89.0, "map_softkey_addemap", &QXEmapViewController::addChannel},
        {2.0 * O + 128, "map_softkey_del", &QXEmapViewController::deleteChannel},
    };
    for (const auto& b : buttons) {
        auto button = std::make_shared<ui::Button>(ui::Rect(b.x, 3, 39, 39), ui::ButtonType::Custom);
        button->setImage(ui::Image::imageNamed(std::string(b.image) + "_n.png"), ui::kControlStateNormal);
        button->setImage(ui::Image::imageNamed(std::string(b.image) + "_h.png"), ui::kControlStateHighlighted);
        // The action is copied into the handler because b refers to a local array that no longer
        // exists when the button is tapped.
        button->addTarget(
            [self, action = b.action](ui::Control&) {
                if (auto page = self()) ((*page).*action)();
            },
            ui::kControlEventTouchUpInside);
        editToolbar_->addSubview(button);
    }
    view().addSubview(editToolbar_);

    const double w = view().frame().width(), h = view().frame().height();
    // This frame is provisional: UpdateUIWithAnimation() sets the one for the current mode further
    // down.
    _MapView = std::make_shared<QXEmapView>(isPad() ? ui::Rect(20, 120, w - 40, h - 180) : phoneViewingFrame(w));
    _MapView->setUserInteractionEnabled(true);
    _MapView->setDelegate(this);
    _MapView->_bEditable = _bEditing;
    _MapView->_EMap = workingCopy;
    view().addSubview(_MapView);

    m_rightButton = std::make_shared<ui::Button>(ui::Rect(0, 0, 32, 32), ui::ButtonType::Custom);
    m_rightButton->addTarget(
        [self](ui::Control&) {
            if (auto page = self()) page->Save();
        },
        ui::kControlEventTouchUpInside);
    bool imageSet = false;
    // A page that may not edit, or that offers the edit icon first, starts in viewing mode.
    // Otherwise _bEditing keeps the value it was given before the view loaded.
    if (!_bEditable || m_bRightButtonIsEditable) {
        _bEditing = false;
    } else {
        setRightButtonImages(false);
        imageSet = true;
    }
    setRightBarButtonItem(navigationItem(), ui::BarButtonItem::withCustomView(m_rightButton));
    QXUIButtonHelper::initNavigationButton(*this, ui::Rect(0, 0, 32, 32), "common_nav_back_n", "common_nav_back_h", 0,
                                           [self] {
                                               if (auto page = self()) page->Back();
                                           });
    UpdateUIWithAnimation(false);
    // Cleared so that the first appearance fills the working copy.
    m_bNextViewShowed = false;
    view().setBackgroundColor(ui::Color::whiteColor());
    if (m_bRightButtonIsEditable) {
        setRightButtonImages(true);
        imageSet = true;
    }
    m_rightButton->setHidden(!imageSet);
}

// Changes the icon only; what a press does depends on _bEditing in Save(), so callers have to keep
// the two in step. It also unhides the button, and does nothing before viewDidLoad has made one.
void QXEmapViewController::setRightButtonImages(bool edit)
{
    if (!m_rightButton) return;
    const std::string base = edit ? "common_nav_edit" : "common_nav_save";
    m_rightButton->setBackgroundImage(bundleImage(base + "_n"), ui::kControlStateNormal);
    m_rightButton->setBackgroundImage(bundleImage(base + "_h"), ui::kControlStateHighlighted);
    m_rightButton->setHidden(false);
}

// Both modes go through one block, run inside a half-second animation or directly. While editing,
// the map ends higher to leave room below it: on a tablet 25 + h - 70 puts its lower edge 45
// points above the bottom, against 25 points in viewing mode.
void QXEmapViewController::UpdateUIWithAnimation(bool animated)
{
    const double w = view().frame().width(), h = view().frame().height();
    auto apply = [this, w, h] {
        if (_bEditing) {
            editToolbar_->setAlpha(1);
            _MapView->setFrame(isPad() ? ui::Rect(20, 25, w - 40, h - 70) : ui::Rect(5, 0, w - 10, h - 90));
        } else {
            editToolbar_->setAlpha(0);
            _MapView->setFrame(isPad() ? ui::Rect(20, 25, w - 40, h - 50) : phoneViewingFrame(w));
        }
    };
    if (animated) ui::View::animate(0.5, 0, ui::View::kAnimationCurveEaseIn, apply);
    else apply();
}

// Empties the copy first, so unsaved edits are lost. Without a stored e-map the id stays 0 and the
// picture path stays empty, and the empty path is what makes viewDidAppear open the picker.
void QXEmapViewController::fillWorkingCopy()
{
    workingCopy->pChannels.clear();
    workingCopy->szImagePath = "";
    workingCopy->szName = "";
    workingCopy->nMapID = 0;
    if (_MapEdit) {
        workingCopy->nMapID = _MapEdit->nMapID;
        workingCopy->szName = _MapEdit->szName.str();
        workingCopy->szImagePath = _MapEdit->szImagePath.str();
        workingCopy->pChannels = copyMarkers(*_MapEdit);
    }
}

void QXEmapViewController::viewWillAppear(bool animated)
{
    MMViewController::viewWillAppear(animated);
    // Skipped on return from the chooser or the picker, as a refill would throw away the marker or
    // picture just added. Otherwise the order counts: the picked file is dropped, the copy gets
    // the stored picture path back, and only then does Refresh() draw it.
    if (!m_bNextViewShowed) {
        // Tablets keep the working copy on return from the chooser or the
        // picker as phones do.
        _MapView->discardPickedPicture();
        fillWorkingCopy();
        UpdateUIWithAnimation(false);
        _MapView->_bEditable = _bEditing;
        _MapView->Refresh();
    }
    navigationItem().setTitle(pageTitle);
    setTitle(pageTitle);
    setRightButtonImages(m_bRightButtonIsEditable);
}

// Opens the picker unasked for an e-map without a picture, but not right after the picker or the
// chooser was left.
void QXEmapViewController::viewDidAppear(bool animated)
{
    MMViewController::viewDidAppear(animated);
    if (workingCopy->szImagePath.empty() && !m_bNextViewShowed) selectBackground();
    // Reset here and not in viewWillAppear, because both appearance methods have to read it first.
    m_bNextViewShowed = false;
    // addChannel() puts a marker on the map before a channel is chosen, so the chooser may have
    // been left with that marker still unbound.
    _MapView->deleteSelectedIfnotAttached();
}

void QXEmapViewController::willAnimateRotationToInterfaceOrientation(ui::InterfaceOrientation to, double duration)
{
    MMViewController::willAnimateRotationToInterfaceOrientation(to, duration);
    _MapView->ResetMap();
    UpdateUIWithAnimation(false);
}

void QXEmapViewController::Back()
{
    // Leaving without saving drops the picked file; the stored e-map was never touched.
    _MapView->discardPickedPicture();
    if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

// The right button has two jobs. In viewing mode a press only switches to editing. In editing mode
// it checks the copy and asks for a name; nothing is stored until that name is confirmed.
void QXEmapViewController::Save()
{
    if (!_bEditing) {
        _bEditing = true;
        UpdateUIWithAnimation(true);
        _MapView->_bEditable = true;
        _MapView->Refresh();
        setRightButtonImages(false);
        m_bRightButtonIsEditable = false;
        return;
    }
    if (workingCopy->szImagePath.empty()) {
        pageTip("emap_image_invalid");
        return;
    }
    // any_of is false for an empty list, so having no markers at all is tested separately below.
    // Saving needs at least one marker, and a device on each.
    const bool unbound = std::any_of(workingCopy->pChannels.begin(), workingCopy->pChannels.end(),
                                     [](const auto& m) { return !m->pDevice; });
    if (workingCopy->pChannels.empty() || unbound) {
        pageTip("emap_channel_notbind");
        return;
    }
    showAlertViewWithString(workingCopy->szName.str());
}

// The limit of 60 counts bytes, not characters: a text of 58 bytes takes two more, but not a
// character of three. Deletions and the return key pass whatever the length, so a text that is too
// long can still be shortened.
bool QXEmapViewController::shouldChangeCharacters(const std::string& current, const std::string& replacement)
{
    if (replacement.empty() || replacement == "\n") return true;
    return current.size() + replacement.size() <= 60 && !QXPubfun::illegalCharacterInString(replacement);
}

bool QXEmapViewController::textField(ui::TextField& field, ui::Range, const std::string& replacement)
{
    if (QXPubfun::refuseIllegalCharacters(replacement)) return false;
    return shouldChangeCharacters(field.text(), replacement);
}

void QXEmapViewController::textFieldDidEndEditing(ui::TextField& field)
{
    field.setText(trimmed(field.text()));
}

// Asks for the name in one of two ways. Systems up to 7.9 get an alert view that answers through
// alertView_clickedButtonAtIndex; later ones get an alert controller whose confirm action holds
// the code itself. Both end in saveEmapNameOKBtnClicked.
void QXEmapViewController::showAlertViewWithString(const std::string& text)
{
    if (fd::Device::systemVersionNumber() <= 7.9) {
        m_alertView = std::make_shared<ui::AlertView>(localized("emap_name"), "", this, localized("common_cancel"),
                                                      std::vector<std::string>{localized("common_confirm")});
        m_alertView->setAlertViewStyle(ui::AlertViewStyle::PlainTextInput);
        // Both alert views of this page report to the same delegate method, which tells them apart
        // by this tag.
        m_alertView->setTag(kNamePromptTag);
        if (auto* field = m_alertView->textFieldAtIndex(0)) {
            field->setDelegate(this);
            field->setText(text);
        }
        m_alertView->show();
        return;
    }
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    auto self = [weak] { return std::dynamic_pointer_cast<QXEmapViewController>(weak.lock()); };
    auto alert =
        ui::AlertController::alertControllerWithTitle(localized("emap_name"), "", ui::AlertControllerStyle::Alert);
    alert->addTextFieldWithConfigurationHandler([this, text](ui::TextField& field) {
        field.setDelegate(this);
        field.setText(text);
    });
    // The alert owns its actions, so an action holding the alert strongly would keep it alive for
    // good.
    std::weak_ptr<ui::AlertController> weakAlert = alert;
    alert->addAction(ui::AlertAction::actionWithTitle(localized("common_cancel"), ui::AlertActionStyle::Cancel,
                                                      [](ui::AlertAction&) {}));
    alert->addAction(ui::AlertAction::actionWithTitle(
        localized("common_confirm"), ui::AlertActionStyle::Default, [self, weakAlert](ui::AlertAction&) {
            auto page = self();
            auto shown = weakAlert.lock();
            if (!page || !shown) return;
            page->saveEmapNameOKBtnClicked(shown->textFields().empty() ? std::string()
                                                                       : shown->textFields().front()->text());
        }));
    auto window = ui::Window::keyWindow();
    if (window && window->rootViewController()) window->rootViewController()->presentViewController(alert, true);
}

// Tells the user that the name is blank, then leads back to the name prompt. The alert controller
// path hands the rejected text back to the prompt, while the older alert view path reopens it
// empty.
void QXEmapViewController::showAlertToastWithString(const std::string& text)
{
    if (fd::Device::systemVersionNumber() <= 7.9) {
        m_alertView = std::make_shared<ui::AlertView>(localized("common_msg_title"), localized("common_name_input"), this,
                                                      localized("common_confirm"), std::vector<std::string>{});
        m_alertView->setTag(kEmptyNameTag);
        m_alertView->show();
        return;
    }
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    auto alert = ui::AlertController::alertControllerWithTitle(localized("common_msg_title"),
                                                               localized("common_name_input"),
                                                               ui::AlertControllerStyle::Alert);
    alert->addAction(ui::AlertAction::actionWithTitle(
        localized("common_confirm"), ui::AlertActionStyle::Default, [weak, text](ui::AlertAction&) {
            if (auto page = std::dynamic_pointer_cast<QXEmapViewController>(weak.lock()))
                page->showAlertViewWithString(text);
        }));
    auto window = ui::Window::keyWindow();
    if (window && window->rootViewController()) window->rootViewController()->presentViewController(alert, true);
}

// In the name prompt, index 0 is cancel and 1 is confirm. The blank-name alert passes its only
// button in the cancel place, so there confirm is index 0.
void QXEmapViewController::alertView_clickedButtonAtIndex(ui::AlertView& alert, long index)
{
    if (alert.tag() == kNamePromptTag && index == 1) {
        auto* field = alert.textFieldAtIndex(0);
        saveEmapNameOKBtnClicked(field ? field->text() : std::string());
    } else if (alert.tag() == kEmptyNameTag && index == 0) {
        showAlertViewWithString("");
    }
}

// One more than the largest id in use: ids 3 and 7 give 8, and gaps are not filled. The search
// starts at 1, so an empty list gives 2, and 0 stays free for a working copy not yet stored.
int32_t QXEmapViewController::nextEmapID()
{
    int32_t largest = 1;
    for (const auto& map : QXConfigration::shareInstance().pEMapsArray_)
        if (map) largest = std::max(largest, map->nMapID);
    return largest + 1;
}

// Runs every check that can fail before it changes the stored e-map or the list. After a refusal
// the page is still in editing mode with its working copy, so the user can try again.
void QXEmapViewController::saveEmapNameOKBtnClicked(const std::string& text)
{
    // The trimmed text serves this test only; the duplicate test and the stored name use the text
    // as passed in.
    if (trimmedOfSpacesAndTabs(text).empty()) {
        showAlertToastWithString(text);
        return;
    }
    if (QXPubfun::illegalCharacterInString(text)) {
        pageTip("common_name_invalid");
        return;
    }
    auto& maps = QXConfigration::shareInstance().pEMapsArray_;
    for (const auto& map : maps) {
        // The e-map being edited is left out, so it can be saved again under its own name.
        if (map && map != _MapEdit && map->szName.str() == text) {
            pageTip("common_name_exist");
            return;
        }
    }
    auto& db = QXDataBaseOperation::shareInstance();
    if (!_MapEdit) {
        const int32_t id = nextEmapID();
        // The picked picture becomes the new e-map's picture file.
        if (!_MapView->commitPickedPicture(id)) {
            pageTip("emap_image_invalid");
            return;
        }
        auto map = std::make_shared<QXEmap>();
        map->nMapID = id;
        // From here on the page edits a stored e-map, so the next save takes the other branch and
        // adds no second entry.
        _MapEdit = map;
        maps.push_back(map);
        workingCopy->nMapID = id;
        // Only the id is set at this point; the name, picture and markers follow through
        // modifyEmap() below.
        db.addEmap(map);
    } else if (!_MapView->commitPickedPicture(_MapEdit->nMapID)) {
        pageTip("emap_image_invalid");
        return;
    }
    _MapEdit->szName = text;
    // Has to follow the commit, which points the working copy at the e-map's own file; read
    // earlier, this would be the path of the picked file.
    _MapEdit->szImagePath = workingCopy->szImagePath.str();
    // Copied, not shared, so that dragging a marker in a later edit does not alter the stored
    // e-map before it is saved.
    _MapEdit->pChannels = copyMarkers(*workingCopy);
    // The page stays open without a refill, and Save() offers this name in the next prompt.
    workingCopy->szName = _MapEdit->szName.str();
    db.modifyEmap(_MapEdit);

    pageTitle = text;
    navigationItem().setTitle(text);
    setTitle(text);
    _bEditing = false;
    UpdateUIWithAnimation(true);
    _MapView->_bEditable = false;
    _MapView->Refresh();
    setRightButtonImages(true);
    // viewWillAppear picks the icon from this flag, so it has to match the edit icon set just
    // above.
    m_bRightButtonIsEditable = true;
}

void QXEmapViewController::selectBackground()
{
    imagePicker = std::make_shared<ui::ImagePickerController>();
    if (ui::ImagePickerController::isSourceTypeAvailable(ui::ImagePickerSourceType::PhotoLibrary))
        imagePicker->setSourceType(ui::ImagePickerSourceType::PhotoLibrary);
    imagePicker->navigationBar().setTranslucent(false);
    styleNavigationBar(*imagePicker);
    if (fd::Device::systemVersionNumber() > 6.9) imagePicker->navigationBar().setCenter({160, 44});
    imagePicker->setPickerDelegate(this);
    // The album list is the picker's first page from the start.
    if (auto* first = imagePicker->topViewController())
        navigationController_willShowViewController_animated(*imagePicker, *first, false);
    auto window = ui::Window::keyWindow();
    auto* root = window ? window->rootViewController() : nullptr;
    // A picker is shown only when the root controller presents nothing else, so a second request
    // while one is open has no visible effect.
    if (root && !root->presentedViewController()) {
        m_statusBarStyle = fd::Application::shared().statusBarStyle();
        root->presentViewController(imagePicker, true);
        if (auto* first = imagePicker->topViewController())
            navigationController_didShowViewController_animated(*imagePicker, *first, false);
    }
}

void QXEmapViewController::imagePickerController_didFinishPickingMediaWithInfo(ui::ImagePickerController& picker,
                                                                               const fd::Value& info)
{
    // Without an image in the result the map keeps the picture it has.
    if (auto image = info[ui::kImagePickerOriginalImage].objectAs<ui::Image>()) _MapView->setBackgroundImage(image);
    // Set before the picker closes: the page may then appear again, and viewWillAppear would
    // otherwise discard the picture just chosen.
    m_bNextViewShowed = true;
    fd::Application::shared().setStatusBarStyle(m_statusBarStyle);
    picker.dismissViewControllerAnimated(true);
}

void QXEmapViewController::navigationController_willShowViewController_animated(ui::NavigationController& navigation,
                                                                                ui::ViewController& page, bool)
{
    // Only the current picker's bar is restyled; calls for any other navigation controller are
    // ignored.
    if (&navigation != imagePicker.get()) return;
    fd::Application::shared().setStatusBarStyle(ui::kStatusBarStyleLightContent);
    page.navigationItem().setRightBarButtonItems({});
    // This button replaces the usual left item on each page of the picker and cancels the whole
    // picker, also from inside an album.
    auto back = std::make_shared<ui::Button>(ui::Rect(2, 3, 32, 32), ui::ButtonType::Custom);
    back->setBackgroundImage(bundleImage("common_nav_back_n"), ui::kControlStateNormal);
    back->setBackgroundImage(bundleImage("common_nav_back_h"), ui::kControlStateHighlighted);
    // The button sits in one of the picker's own pages, so a strong pointer would keep the picker
    // alive through it.
    std::weak_ptr<ui::ViewController> weakPicker = imagePicker;
    back->addTarget(
        [weakPicker](ui::Control&) {
            if (auto picker = std::dynamic_pointer_cast<ui::ImagePickerController>(weakPicker.lock())) picker->cancel();
        },
        ui::kControlEventTouchUpInside);
    page.navigationItem().setLeftBarButtonItem(ui::BarButtonItem::withCustomView(back));
}

void QXEmapViewController::navigationController_didShowViewController_animated(ui::NavigationController& navigation,
                                                                               ui::ViewController&, bool)
{
    if (&navigation != imagePicker.get()) return;
    auto& bar = navigation.navigationBar();
    // Taken as a copy, because removing a view changes the bar's own list during the loop.
    const auto subviews = bar.subviews();
    for (const auto& v : subviews)
        if (v->frame().x() > 200) v->removeFromSuperview();
    // Systems before 7: a white view over the bar's right end.
    if (fd::Device::systemVersionNumber() < 7) {
        auto cover = std::make_shared<ui::View>(ui::Rect(212, 0, 105, 40));
        cover->setBackgroundColor(ui::Color::whiteColor());
        bar.addSubview(cover);
    }
}

void QXEmapViewController::imagePickerControllerDidCancel(ui::ImagePickerController& picker)
{
    // Without this, viewDidAppear would find the picture path still empty and open the picker
    // again right after it was cancelled.
    m_bNextViewShowed = true;
    fd::Application::shared().setStatusBarStyle(m_statusBarStyle);
    picker.dismissViewControllerAnimated(true);
}

void QXEmapViewController::addChannel()
{
    if (workingCopy->szImagePath.empty()) {
        pageTip("emap_image_invalid");
        return;
    }
    // The new marker comes first and the channel second: the one picked in the chooser reaches the
    // map view later through setSelectedChannel().
    _MapView->addChannel();
    m_bNextViewShowed = true;
    // An opener that has been set takes the place of the built-in chooser altogether.
    if (chooserOpener()) {
        chooserOpener()(*this);
        return;
    }
    auto chooser = std::make_shared<QXChooseViewController>();
    chooser->setDelegate(this);
    chooser->setListMode(0);
    chooser->setM_bShowButtons(false);
    chooser->setTitle(QXPubfun::DPLocalizedString("common_dev_list"));
    if (auto* nav = navigationController()) nav->pushViewController(chooser, true);
}

void QXEmapViewController::deleteChannel()
{
    _MapView->deleteSelected();
}

// Does the work for both overloads: binds the channel to the selected marker, then pops the
// chooser. The two times are ignored.
void QXEmapViewController::didSelectChannel_channel_beginTime_endTime(ui::ViewController*,
                                                                      const std::shared_ptr<QXChannel>& channel,
                                                                      const fd::Value&, const fd::Value&)
{
    _MapView->setSelectedChannel(channel);
    if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

void QXEmapViewController::didSelectChannel_channel_beginTime_endTime(QXChooseViewController& chooser,
                                                                      const std::shared_ptr<QXChannel>& channel,
                                                                      std::shared_ptr<Talvo::Mobile::TimeInfo>,
                                                                      std::shared_ptr<Talvo::Mobile::TimeInfo>)
{
    // Passing the chooser as a pointer selects the overload above, so this does not call itself;
    // empty values stand for the times, which are not used there.
    didSelectChannel_channel_beginTime_endTime(&chooser, channel, fd::Value(), fd::Value());
}

// Searches only the devices now in the configuration, so a marker whose device has been removed
// from it gives null, as does a channel number the device lacks.
std::shared_ptr<QXChannel> QXEmapViewController::getChannelByQXEmapChannel(const QXEmapChannel& marker) const
{
    for (const auto& device : QXConfigration::shareInstance().pDevicesArray_) {
        if (device != marker.pDevice) continue;
        for (const auto& channel : device->m_Channels)
            if (channel && channel->m_nChannel == marker.nChannel) return channel;
    }
    return nullptr;
}

void QXEmapViewController::QXEmapView_select(QXEmapView&, const std::shared_ptr<QXChannel>& channel)
{
    // While editing, a tap on a marker must not leave the page, since it may hold unsaved changes.
    if (_bEditing) return;
    auto live = std::make_shared<QXEmapLivePreviewViewController>();
    live->setM_pChannel(channel);
    if (auto* nav = navigationController()) nav->pushViewController(live, true);
}

}  // namespace talvo::app
