/*
 * Lists the picture files of one folder in a table inside a navigation screen and hands the tapped
 * one, loaded as an image, to a delegate. The folder is a process-wide setting with a default
 * beside the sandbox's home. The list rereads the folder whenever it is about to appear, and its
 * rows index straight into that reading. A tap or the cancel button goes from the list to the
 * picker, which calls the delegate and leaves dismissal to it.
 */
#include "platform/ui/ImagePicker.h"

#include <algorithm>
#include <cctype>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Platform.h"
#include "platform/foundation/Url.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/TableView.h"
#include "platform/ui/WindowInternal.h"

namespace talvo::platform::ui {

namespace fd = foundation;

namespace {

// The setting is a function-local static, built on first use, so it does not depend on the order
// in which files initialise their globals. Empty means that the default folder applies.
std::string& albumFolderSetting()
{
    static std::string s;
    return s;
}

// Compares the extension in lower case, so "Beach.JPG" gives "jpg" and counts as a picture. The
// lambda takes an unsigned char because std::tolower is undefined for negative values, which bytes
// outside ASCII can have in a plain char.
bool isPicture(const std::string& name)
{
    std::string ext = fd::pathExtension(name);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == "png" || ext == "jpg" || ext == "jpeg";
}

// The list of the album's pictures.
class AlbumListController : public ViewController, public TableViewDataSource, public TableViewDelegate {
public:
    explicit AlbumListController(ImagePickerController* picker) : m_picker(picker) { setTitle("Photos"); }

    void loadView() override
    {
        auto table = std::make_shared<TableView>(Screen::bounds());
        table->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
        setView(table);
    }

    // The casts here and in viewWillAppear hold because loadView installs a TableView; another
    // kind of view there would break both.
    void viewDidLoad() override
    {
        auto& table = static_cast<TableView&>(view());
        table.setDataSource(this);
        table.setDelegate(this);
        ImagePickerController* picker = m_picker;
        navigationItem().setRightBarButtonItem(BarButtonItem::withSystemItem(
            BarButtonItem::SystemItem::Cancel, [picker](BarButtonItem&) { picker->cancel(); }));
    }

    // Reads the folder anew each time, so pictures saved while the list was away show up. A folder
    // that cannot be listed counts as empty and brings up the note. The table must be reloaded
    // after m_files changes, since the row callbacks index it without a range check.
    void viewWillAppear(bool animated) override
    {
        ViewController::viewWillAppear(animated);
        m_files.clear();
        auto names = fd::FileManager::defaultManager().contentsOfDirectory(ImagePickerController::albumFolder());
        for (auto& name : names.value_or(std::vector<std::string>{}))
            if (isPicture(name)) m_files.push_back(name);
        auto& table = static_cast<TableView&>(view());
        table.setTableFooterView(m_files.empty() ? emptyNote(table.bounds().width()) : nullptr);
        table.reloadData();
    }

    // What an album without pictures says, as a phone's library does.
    static std::shared_ptr<View> emptyNote(double width)
    {
        // The note is 140 high: the title takes 60 to 90 and the detail 94 to 134. At a width of
        // 320 both labels are 280 wide.
        constexpr double kTop = 60, kSide = 20;
        auto note = std::make_shared<View>(Rect(0, 0, width, kTop + 80));
        auto title = std::make_shared<Label>(Rect(kSide, kTop, width - 2 * kSide, 30));
        title->setText(kEmptyTitle);
        title->setFont(Font::boldSystemFontOfSize(22));
        title->setTextColor(Color::grayColor());
        title->setTextAlignment(TextAlignment::Center);
        note->addSubview(title);
        auto detail = std::make_shared<Label>(Rect(kSide, kTop + 34, width - 2 * kSide, 40));
        detail->setText(kEmptyDetail);
        detail->setNumberOfLines(0);
        detail->setFont(Font::systemFontOfSize(14));
        detail->setTextColor(Color::grayColor());
        detail->setTextAlignment(TextAlignment::Center);
        note->addSubview(detail);
        return note;
    }
    static constexpr const char* kEmptyTitle = "No Photos";
    static constexpr const char* kEmptyDetail = "Pictures saved to the album appear here.";

    long tableView_numberOfRowsInSection(TableView&, long) override { return static_cast<long>(m_files.size()); }

    std::shared_ptr<TableViewCell> tableView_cellForRowAtIndexPath(TableView& table, IndexPath ip) override
    {
        auto cell = table.dequeueReusableCellWithIdentifier("AlbumCell");
        if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "AlbumCell");
        // A reused cell still carries the text of its former row, so the text is set on each
        // request.
        cell->textLabel().setText(m_files[static_cast<size_t>(ip.row)]);
        return cell;
    }

    void tableView_didSelectRowAtIndexPath(TableView& table, IndexPath ip) override
    {
        // Deselects first, because pick() may lead the delegate to dismiss the whole picker.
        table.deselectRowAtIndexPath(ip, true);
        m_picker->pick(fd::appendingPathComponent(ImagePickerController::albumFolder(), m_files[static_cast<size_t>(ip.row)]));
    }

private:
    // A plain pointer back: the picker's stack holds this list, and a shared pointer would make an
    // ownership cycle.
    ImagePickerController* m_picker;
    std::vector<std::string> m_files;
};

}  // namespace

// The list receives the picker before the picker is fully built, so its constructor may store the
// pointer but not call through it.
ImagePickerController::ImagePickerController() : NavigationController(std::make_shared<AlbumListController>(this)) {}

bool ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType type)
{
    return type == ImagePickerSourceType::PhotoLibrary || type == ImagePickerSourceType::SavedPhotosAlbum;
}

void ImagePickerController::setPickerDelegate(ImagePickerControllerDelegate* delegate)
{
    m_pickerDelegate = delegate;
    // The two delegate classes are unrelated, so only a run-time cast can tell whether the object
    // also implements the navigation one.
    if (auto* nav = dynamic_cast<NavigationControllerDelegate*>(delegate)) setDelegate(nav);
}

std::string ImagePickerController::albumFolder()
{
    // Worked out on each call: with the home "/data/app/home" the default is
    // "/data/app/PhotoLibrary".
    if (!albumFolderSetting().empty()) return albumFolderSetting();
    const std::string& home = fd::Platform::config().home;
    return fd::appendingPathComponent(fd::deletingLastPathComponent(home), "PhotoLibrary");
}

void ImagePickerController::setAlbumFolder(std::string path) { albumFolderSetting() = std::move(path); }

// A file that does not load is reported as a fault and the delegate hears nothing, so the picker
// stays open for another choice.
void ImagePickerController::pick(const std::string& path)
{
    auto image = Image::imageWithContentsOfFile(path);
    if (!image) {
        detail::fault("the album picture " + path + " cannot be read");
        return;
    }
    fd::Value info;
    info.set(kImagePickerMediaType, kMediaTypeImage);
    info.set(kImagePickerOriginalImage, fd::Value::object(image));
    info.set(kImagePickerReferenceUrl, fd::Url::fileUrl(path).absoluteString());
    // The delegate may drop the last outside reference to the picker while it runs; this one keeps
    // the object alive until the call returns.
    auto keep = shared_from_this();
    if (auto* d = pickerDelegate()) d->imagePickerController_didFinishPickingMediaWithInfo(*this, info);
}

void ImagePickerController::cancel()
{
    auto keep = shared_from_this();
    if (auto* d = pickerDelegate()) d->imagePickerControllerDidCancel(*this);
}

namespace detail {

void resetAlbum() { albumFolderSetting().clear(); }

}  // namespace detail

}  // namespace talvo::platform::ui
