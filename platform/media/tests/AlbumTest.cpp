// The album and the outboxes: saving pictures and videos to the album
// folder the picker lists, under the photos permission; handing a file to
// another app through the "open in" sheet; the record of both. Picture
// files by extension and thumbnails.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Permissions.h"
#include "platform/foundation/Url.h"
#include "platform/media/tests/MediaTestSupport.h"
#include "platform/ui/ImagePicker.h"

namespace talvo::platform::media::test {
namespace {

// Gives an empty list when the folder can't be listed, so a test sees a missing album folder and
// an empty one alike. The tests compare the result with ordered lists, so they also rely on the
// order the directory listing returns.
std::vector<std::string> albumFiles()
{
    return fd::FileManager::defaultManager().contentsOfDirectory(ui::ImagePickerController::albumFolder()).value_or(
        std::vector<std::string>{});
}

using Album = MediaAppTest;

TEST_F(Album, SavedPicturesAppearInTheAlbumUnderThePhotosPermission)
{
    // The answer counts only while the status is NotDetermined. Denied and Restricted are paired
    // with a yes on purpose: the save must still be refused, which shows that a decided status
    // wins over the answer.
    struct Case {
        fd::AuthorizationStatus status;
        bool answer;  // the user's answer when asked
        bool saved;
    };
    int files = 0;
    for (Case c : {Case{fd::AuthorizationStatus::Authorized, false, true},
                   Case{fd::AuthorizationStatus::NotDetermined, true, true},
                   Case{fd::AuthorizationStatus::NotDetermined, false, false},
                   Case{fd::AuthorizationStatus::Denied, true, false},
                   Case{fd::AuthorizationStatus::Restricted, true, false}}) {
        // Set afresh in each round, since a request that is answered changes the stored status and
        // would otherwise carry over into the next case.
        fd::Permissions::setStatus(fd::Permission::Photos, c.status);
        fd::Permissions::setAnswer(fd::Permission::Photos, c.answer);
        // Optional, because an empty string already means success: no value is "not told yet", an
        // empty one "saved", any other text the error.
        std::optional<std::string> told;
        // The callback holds a reference to this round's local, so the loop must be settled before
        // the round ends.
        imageWriteToSavedPhotosAlbum(solidImage(30, 20, 0xff336699u), [&](const std::string& e) { told = e; });
        EXPECT_FALSE(told) << "told on a later turn";
        fd::MainLoop::settle();
        // Asserted rather than expected, as the lines below dereference it.
        ASSERT_TRUE(told);
        EXPECT_EQ(told->empty(), c.saved) << *told;
        if (!c.saved) {
            EXPECT_EQ(*told, kAlbumAccessDenied);
        }
        // Adds 1 for a saved case and 0 otherwise, so the expected count runs 1, 2, 2, 2, 2 over
        // the five cases.
        files += c.saved;
        EXPECT_EQ(albumFiles().size(), static_cast<size_t>(files));
    }
    // The numbers follow the successful saves without a gap; a refused save uses none up.
    EXPECT_EQ(albumFiles(), (std::vector<std::string>{"IMG_0001.JPG", "IMG_0002.JPG"}));
    // A JPEG of the picture: ffprobe reads it.
    const std::string path = fd::appendingPathComponent(ui::ImagePickerController::albumFolder(), "IMG_0001.JPG");
    if (talvo::test::haveProgram("ffprobe")) {
        auto r = talvo::test::runCommand("ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 " +
                                         path);
        EXPECT_EQ(r.output, "mjpeg,30,20\n");
    }
    // Two records for five attempts: a refused save leaves no record.
    ASSERT_EQ(Outbox::records().size(), 2u);
    EXPECT_EQ(Outbox::records()[0].kind, kRecordAlbumImage);
    EXPECT_EQ(Outbox::records()[0].file, path);
    // The album picker lists them.
    fd::Permissions::setStatus(fd::Permission::Photos, fd::AuthorizationStatus::Authorized);
    // The last case left the status at Restricted, so the picker could not be expected to list
    // anything without the reset above.
    auto picker = std::make_shared<ui::ImagePickerController>();
    m_app->screen->presentViewController(picker, false);
    fd::MainLoop::settle();
    EXPECT_NE(driver.screen().find("IMG_0002.JPG"), std::string::npos) << driver.screen();
}

TEST_F(Album, SavingNoPictureOnlyAsksForThePermission)
{
    // Without a picture the permission request still happens, but nothing is written or recorded.
    // The test sets neither status nor answer, so it relies on starting undecided with a yes as
    // the answer.
    imageWriteToSavedPhotosAlbum(nullptr);
    fd::MainLoop::settle();
    EXPECT_EQ(fd::Permissions::requestCount(fd::Permission::Photos), 1);
    EXPECT_EQ(fd::Permissions::status(fd::Permission::Photos), fd::AuthorizationStatus::Authorized);
    imageWriteToSavedPhotosAlbum(nullptr);
    fd::MainLoop::settle();
    // The first call settled the status, so the second has nothing to ask and the count stays at
    // 1.
    EXPECT_EQ(fd::Permissions::requestCount(fd::Permission::Photos), 1) << "asked once";
    EXPECT_TRUE(albumFiles().empty());
    EXPECT_TRUE(Outbox::records().empty());
}

TEST_F(Album, VideosTheAlbumTakesAreCopiedIn)
{
    // Granted up front, so that the refusal of the .dav file below can only come from the file
    // itself.
    fd::Permissions::setStatus(fd::Permission::Photos, fd::AuthorizationStatus::Authorized);
    talvo::test::TempDir dir("media-video");
    // Plain text under an .mp4 name passes the compatibility check, so the check does not depend
    // on the file holding a real movie.
    ASSERT_TRUE(talvo::test::writeFile(dir.file("clip.mp4"), "not really a movie"));
    ASSERT_TRUE(talvo::test::writeFile(dir.file("clip.dav"), "a recorder's own format"));
    EXPECT_TRUE(videoAtPathIsCompatibleWithSavedPhotosAlbum(dir.file("clip.mp4")));
    EXPECT_FALSE(videoAtPathIsCompatibleWithSavedPhotosAlbum(dir.file("clip.dav")));
    EXPECT_FALSE(videoAtPathIsCompatibleWithSavedPhotosAlbum(dir.file("gone.mov")));
    std::vector<std::string> told;
    // Both callbacks append to one list, and the checks below rely on them arriving in call order:
    // first the .mp4, then the .dav.
    for (const char* name : {"clip.mp4", "clip.dav"})
        saveVideoAtPathToSavedPhotosAlbum(dir.file(name), [&](const std::string& e) { told.push_back(e); });
    fd::MainLoop::settle();
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0], "");
    EXPECT_NE(told[1], "");
    // The copy gets the album's numbering but keeps the source's extension as it was written.
    EXPECT_EQ(albumFiles(), std::vector<std::string>{"IMG_0001.mp4"});
    EXPECT_EQ(talvo::test::readFile(fd::appendingPathComponent(ui::ImagePickerController::albumFolder(), "IMG_0001.mp4")),
              "not really a movie");
    ASSERT_EQ(Outbox::records().size(), 1u);
    EXPECT_EQ(Outbox::records()[0].kind, kRecordAlbumVideo);
    EXPECT_EQ(Outbox::records()[0].source, dir.file("clip.mp4"));
}

TEST_F(Album, OpenInHandsTheFileToTheChosenApp)
{
    talvo::test::TempDir dir("media-openin");
    ASSERT_TRUE(talvo::test::writeFile(dir.file("20240102030405.dav"), "recording"));
    // Declared ahead of the controller, which is given its address, so it is destroyed after the
    // local controller handle.
    struct Listener : DocumentInteractionControllerDelegate {
        std::vector<std::string> calls;
        void documentInteractionController_willBeginSendingToApplication(DocumentInteractionController&,
                                                                         const std::string& app) override
        {
            calls.push_back("will " + app);
        }
        void documentInteractionController_didEndSendingToApplication(DocumentInteractionController&,
                                                                      const std::string& app) override
        {
            calls.push_back("did " + app);
        }
        void documentInteractionControllerDidDismissOpenInMenu(DocumentInteractionController&) override
        {
            calls.push_back("dismissed");
        }
    } listener;
    auto controller = DocumentInteractionController::interactionControllerWithURL(
        fd::Url::fileUrl(dir.file("20240102030405.dav")).absoluteString());
    EXPECT_EQ(controller->path(), dir.file("20240102030405.dav"));
    EXPECT_EQ(controller->name(), "20240102030405.dav");
    controller->setUTI("public.data");
    controller->setDelegate(&listener);
    // Two rounds with the same file and the same application: they show that the menu can be
    // presented again after it was dismissed, and what happens when the file name is already
    // taken.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(controller->presentOpenInMenuFromRect_inView_animated(ui::Rect(), &root(), true));
        fd::MainLoop::settle();
        const std::string screen = driver.screen();
        EXPECT_NE(screen.find("[0]=\"Files\" [1]=\"Mail\" [2]=\"Cancel\""), std::string::npos) << screen;
        run("alert Mail");
    }
    // Each round must report will, did and dismissed in that order. Compared before the Cancel
    // step, so what a cancelled menu reports is not covered here.
    EXPECT_EQ(listener.calls,
              (std::vector<std::string>{"will Mail", "did Mail", "dismissed", "will Mail", "did Mail", "dismissed"}));
    const std::string mail = fd::appendingPathComponent(Outbox::folder(), "Mail");
    EXPECT_EQ(talvo::test::readFile(mail + "/20240102030405.dav"), "recording");
    // A taken name gets its number before the extension, so the second copy is still a .dav file.
    EXPECT_EQ(talvo::test::readFile(mail + "/20240102030405-2.dav"), "recording") << "the first stays";
    // Cancel hands nothing over.
    ASSERT_TRUE(controller->presentOpenInMenuFromRect_inView_animated(ui::Rect(), &root(), true));
    fd::MainLoop::settle();
    run("alert Cancel");
    // Still the two records from the rounds above; Cancel added none.
    ASSERT_EQ(Outbox::records().size(), 2u);
    EXPECT_EQ(Outbox::records()[1].application, "Mail");
    EXPECT_EQ(Outbox::records()[1].uti, "public.data");
    // The record file: one JSON object per line.
    const std::string lines = talvo::test::readFile(fd::appendingPathComponent(Outbox::folder(), kOutboxRecordFile));
    // Parses the text up to the first line break only, because the file as a whole is not one JSON
    // value.
    auto first = fd::jsonValue(lines.substr(0, lines.find('\n')));
    ASSERT_TRUE(first);
    EXPECT_EQ((*first)["kind"].stringValue(), kRecordOpenIn);
    EXPECT_EQ((*first)["application"].stringValue(), "Mail");
    EXPECT_EQ(driver.execute("outbox").text, "open-in 20240102030405.dav to Mail\nopen-in 20240102030405-2.dav to Mail");

    // No menu for a missing file or without apps.
    auto missing = DocumentInteractionController::interactionControllerWithURL(dir.file("gone.jpg"));
    EXPECT_FALSE(missing->presentOpenInMenuFromRect_inView_animated(ui::Rect(), &root(), true));
    // The list is static, so it also applies to the controller made earlier. Its file still
    // exists, so the refusal comes from the empty list.
    DocumentInteractionController::setApplications({});
    EXPECT_FALSE(controller->presentOpenInMenuFromRect_inView_animated(ui::Rect(), &root(), true));
}

// Needs no running app, hence the plain TEST without the fixture.
TEST(Pictures, FilesByExtensionAndThumbnails)
{
    talvo::test::TempDir dir("media-pictures");
    auto picture = solidImage(64, 48, 0xff20a040u);
    struct Case {
        const char* name;
        bool written;
        const char* codec;
    };
    // The extension picks the format whatever its case (b.PNG); an unsupported one, or none at
    // all, makes the write return false. ffprobe calls JPEG data mjpeg.
    for (Case c : {Case{"a.png", true, "png"}, Case{"b.PNG", true, "png"}, Case{"c.jpg", true, "mjpeg"},
                   Case{"d.jpeg", true, "mjpeg"}, Case{"e.bmp", false, ""}, Case{"f", false, ""}}) {
        EXPECT_EQ(writePictureFile(*picture, dir.file(c.name)), c.written) << c.name;
        if (c.written && talvo::test::haveProgram("ffprobe")) {
            auto r = talvo::test::runCommand("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " +
                                             dir.file(c.name));
            EXPECT_EQ(r.output, std::string(c.codec) + "\n") << c.name;
        }
    }
    struct Box {
        double w, h;
        double tw, th;
    };
    // The smaller of the two side ratios sets the scale, and it never goes above 1. For the 64 x
    // 48 picture, a 100 x 12 box gives 1.5625 and 0.25, so 16 x 12; a 200 x 200 box would enlarge
    // it, so it stays 64 x 48.
    for (Box b : {Box{32, 32, 32, 24}, Box{100, 12, 16, 12}, Box{200, 200, 64, 48}}) {
        auto t = thumbnail(*picture, {b.w, b.h});
        ASSERT_TRUE(t);
        EXPECT_EQ(t->size().width, b.tw);
        EXPECT_EQ(t->size().height, b.th);
        EXPECT_EQ(t->bitmap()->pixel(t->bitmap()->width() / 2, t->bitmap()->height() / 2), 0xff20a040u);
    }
    // A box with a zero side yields no picture instead of an empty one.
    EXPECT_EQ(thumbnail(*picture, {0, 10}), nullptr);
}

// Stored pixels 3 wide, 2 high, numbered 1..6 row by row; each orientation
// shows them turned upright as the platform does.
TEST(Pictures, OrientationsShowPixelsUpright)
{
    auto stored = std::make_shared<ui::Bitmap>(3, 2);
    for (uint32_t i = 0; i < 6; ++i) {
        const uint32_t v = 0xff000000u | (i + 1);
        // Rows are stride() bytes apart, which may be more than 3 * 4. For i = 4 the pixel goes to
        // row 1, column 1 and holds 0xff000005.
        std::memcpy(stored->data() + (i / 3) * stored->stride() + (i % 3) * 4, &v, 4);
    }
    stored->markDirty();
    struct Case {
        ui::ImageOrientation orientation;
        int width;
        std::vector<uint32_t> shown;  // row by row
    };
    // Right turns the stored rows 1 2 3 / 4 5 6 a quarter clockwise, giving 4 1 / 5 2 / 6 3; Left
    // turns them the other way, giving 3 6 / 2 5 / 1 4. Both swap width and height, so 3 x 2
    // becomes 2 x 3.
    for (const Case& c : {Case{ui::ImageOrientation::Up, 3, {1, 2, 3, 4, 5, 6}},
                          Case{ui::ImageOrientation::Down, 3, {6, 5, 4, 3, 2, 1}},
                          Case{ui::ImageOrientation::Right, 2, {4, 1, 5, 2, 6, 3}},
                          Case{ui::ImageOrientation::Left, 2, {3, 6, 2, 5, 1, 4}}}) {
        auto image = ui::Image::withBitmap(stored, 1, c.orientation);
        // The image's size is already that of the upright picture, and at scale 1 it equals the
        // pixel count.
        EXPECT_EQ(image->size().width, c.width);
        auto upright = image->uprightBitmap();
        std::vector<uint32_t> shown;
        // The mask drops the opaque alpha byte and leaves the pixel's number, 1 to 6.
        for (int y = 0; y < upright->height(); ++y)
            for (int x = 0; x < upright->width(); ++x) shown.push_back(upright->pixel(x, y) & 0xffffff);
        EXPECT_EQ(shown, c.shown) << static_cast<int>(c.orientation);
    }
}

}  // namespace
}  // namespace talvo::platform::media::test
