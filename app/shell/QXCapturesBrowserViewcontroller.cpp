/*
 * Lists pictures and recordings from two folders in one table and opens the tapped one in a
 * matching viewer. reloadFiles fills m_files, which the row count, the cells and openFile all
 * index by row, so the table must be reloaded whenever that vector changes. The viewers come from
 * the factories in localFileViewers(), and a kind without a factory opens nothing.
 */
#include "app/shell/QXCapturesBrowserViewcontroller.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/core/Palette.h"
#include "app/core/QXFolderPath.h"
#include "app/shell/ListLook.h"
#include "app/shell/LocalFileViewers.h"
#include "app/shell/ShellSupport.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Image.h"
#include "platform/ui/Navigation.h"

namespace talvo::app {

namespace fs = std::filesystem;

namespace {

// The regular files of the folder with the extension (a missing folder has none).
void collect(const std::string& folder, const std::string& extension, bool video,
             std::vector<QXCapturesBrowserViewcontroller::LocalFile>& out)
{
    std::error_code error;
    // The error_code overloads keep the scan from throwing. A folder that cannot be opened skips
    // the loop, and an error while stepping ends it with the files found so far.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const fs::path& path = it->path();
        std::error_code statError;
        // The comparison is exact, dot and letter case included, so "a.JPG" does not match ".jpg".
        // The file test drops a folder that happens to have such a name.
        if (path.extension() != extension || !it->is_regular_file(statError)) continue;
        auto time = fs::last_write_time(path, statError);
        // A file whose time cannot be read, for instance because it was deleted during the scan,
        // is left out, since the sort needs the time.
        if (statError) continue;
        out.push_back({path.string(), video, static_cast<long long>(time.time_since_epoch().count())});
    }
}

// A recording's picture: the file beside it with the same stem.
std::string pictureOf(const QXCapturesBrowserViewcontroller::LocalFile& file)
{
    // "x/clip.dav" gives "x/clip.jpg"; a picture is its own thumbnail source.
    return file.video ? fs::path(file.path).replace_extension(".jpg").string() : file.path;
}

// The row's picture: the file's picture drawn into 48 x 36 points (nothing
// when it cannot be read).
std::shared_ptr<const ui::Image> thumbnailOf(const std::string& path)
{
    auto image = ui::Image::imageWithContentsOfFile(path);
    if (!image) return nullptr;
    // Drawing into a small context gives the cell an image of row size instead of the full
    // picture.
    ui::ImageContext context(ui::Size{48, 36}, true, 0);
    context.context().drawImage(*image, ui::Rect(0, 0, 48, 36));
    return context.image();
}

}  // namespace

void QXCapturesBrowserViewcontroller::viewDidLoad()
{
    QXSecondLevelViewController::viewDidLoad();
    ui::View& root = view();
    auto list = addListWithEmptyText(root, this, this, localized("local_file_empty"));
    m_table = list.table;
    m_empty = list.empty;
    setLeftBarButtonItem(navigationItem(), menuBarButtonItem(*this));
}

void QXCapturesBrowserViewcontroller::viewWillAppear(bool animated)
{
    QXSecondLevelViewController::viewWillAppear(animated);
    // Reading on each appearance, not just once on load, picks up files added or removed while
    // another page was in front.
    reloadFiles();
}

void QXCapturesBrowserViewcontroller::reloadFiles()
{
    m_files.clear();
    collect(QXFolderPath::capturesFolder(), ".jpg", false, m_files);
    collect(QXFolderPath::videosFolder(), ".dav", true, m_files);
    std::sort(m_files.begin(), m_files.end(), [](const LocalFile& a, const LocalFile& b) {
        // Directory order is unspecified, so files with the same time are ordered by name, the
        // greater first. This keeps the rows in the same order from one reload to the next.
        if (a.modified != b.modified) return a.modified > b.modified;
        return fs::path(a.path).filename() > fs::path(b.path).filename();
    });
    // Both views are created in viewDidLoad; the tests let this public method run before that and
    // still fill m_files.
    if (m_empty) m_empty->setHidden(!m_files.empty());
    if (m_table) m_table->reloadData();
}

void QXCapturesBrowserViewcontroller::openFile(size_t index)
{
    // This also stops a negative row, which the cast in tableView_didSelectRowAtIndexPath turns
    // into a huge index.
    if (index >= m_files.size()) return;
    auto* navigation = navigationController();
    if (!navigation) return;
    const auto& viewers = localFileViewers();
    std::shared_ptr<ui::ViewController> page;
    if (m_files[index].video) {
        if (viewers.makeVideoPlayer) page = viewers.makeVideoPlayer(m_files[index].path);
    } else if (viewers.makePictureViewer) {
        // The viewer swipes through the pictures only, in the list's order.
        std::vector<std::string> pictures;
        // The tapped row's position among the pictures differs from its row when recordings come
        // before it. For picture, recording, picture and a tap on row 2, the viewer gets two paths
        // and at = 1.
        size_t at = 0;
        for (size_t i = 0; i < m_files.size(); ++i) {
            if (m_files[i].video) continue;
            if (i == index) at = pictures.size();
            pictures.push_back(m_files[i].path);
        }
        page = viewers.makePictureViewer(pictures, at);
    }
    // The page is still null when the factory for this kind is not set or returned nothing; the
    // tap then leaves the list in place.
    if (page) navigation->pushViewController(page, true);
}

std::shared_ptr<ui::TableViewCell> QXCapturesBrowserViewcontroller::tableView_cellForRowAtIndexPath(
    ui::TableView& table, ui::IndexPath indexPath)
{
    auto cell = disclosureListCell(table, "File", 64);
    size_t row = static_cast<size_t>(indexPath.row);
    if (row < m_files.size()) {
        const LocalFile& file = m_files[row];
        cell->textLabel().setText(fs::path(file.path).filename().string());
        if (auto* detail = cell->detailTextLabel())
            detail->setText(localized(file.video ? "local_file_video" : "local_file_picture"));
        // The thumbnail is read and drawn again each time a cell is filled, as nothing here caches
        // it. A null result clears the picture a reused cell had from another row.
        cell->imageView().setImage(thumbnailOf(pictureOf(file)));
    }
    return cell;
}

void QXCapturesBrowserViewcontroller::tableView_didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath indexPath)
{
    table.deselectRowAtIndexPath(indexPath, true);
    openFile(static_cast<size_t>(indexPath.row));
}

}  // namespace talvo::app
