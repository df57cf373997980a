// The session's frame handler: status bits, local display, queueing, and
// decoding what a connected peer sends, on the scripted transport; and the
// capture's preview in a window the caller gives.
#include "EndpointFixture.h"
#include "Psnr.h"
#include "Session.h"

#include "platform/Kernel.h"
#include "platform/Message.h"
#include "platform/TestHooks.h"
#include "platform/User.h"
#include "support/ImageCompare.h"
#include "support/Scratch.h"
#include "support/TestWindow.h"

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace dravel::test {
namespace {

CVideoWnd* WindowObject(HWND hwnd) { return static_cast<CVideoWnd*>(GetPropA(hwnd, "VideoWndInstance")); }

// The synthetic camera, letting its pictures through to the session one at
// a time when the test asks, so the test knows which picture it must see.
struct PreviewCamera {
    std::mutex lock;
    bool open = false;
    std::vector<uint8_t> passed;
    HANDLE delivered = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    ~PreviewCamera() { CloseHandle(delivered); }

    // The next picture the camera takes, once the session has handled it.
    std::vector<uint8_t> Take() {
        {
            std::lock_guard<std::mutex> g(lock);
            open = true;
        }
        if (WaitForSingleObject(delivered, 60000) != WAIT_OBJECT_0) return {};
        std::lock_guard<std::mutex> g(lock);
        return passed;
    }
};

class GatedSyntheticCapture final : public CaptureSource {
public:
    explicit GatedSyntheticCapture(std::shared_ptr<PreviewCamera> camera)
        : m_camera(std::move(camera)), m_inner(CreateSyntheticCapture()) {}

    bool Start(FrameSink sink) override {
        return m_inner->Start([camera = m_camera, sink = std::move(sink)](uint32_t time, const uint8_t* frame,
                                                                         uint32_t length) {
            {
                std::lock_guard<std::mutex> g(camera->lock);
                if (!camera->open) return;
                camera->open = false;
                camera->passed.assign(frame, frame + length);
            }
            sink(time, frame, length);
            SetEvent(camera->delivered);
        });
    }
    void Stop() override { m_inner->Stop(); }

private:
    std::shared_ptr<PreviewCamera> m_camera;
    std::unique_ptr<CaptureSource> m_inner;
};

// A captured frame (bottom-up BGR rows) as it looks on the screen, each
// pixel `scale` times as wide and high.
testsupport::Image OnScreen(const std::vector<uint8_t>& frame, int scale) {
    testsupport::Image image = testsupport::Image::Solid(kVideoWidth * scale, kVideoHeight * scale, 0);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const uint8_t* p = frame.data() + (kVideoHeight - 1 - y / scale) * kVideoWidth * 3 + (x / scale) * 3;
            image.at(x, y) = uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
        }
    }
    return image;
}

class SessionTest : public EndpointTest {
protected:
    void Frame(uint32_t n) {
        std::vector<uint8_t> f(kImageSize);
        DrawTestPattern(n, f.data());
        m_local->Session()->OnFrame(0, f.data(), kImageSize);
    }
};

TEST_F(SessionTest, StatusBitsGateLocalDisplayAndSending) {
    Start();
    ASSERT_NE(AddPeer(20), nullptr);
    const PlayerID internal = Loopback(3, 6000);
    Inject(kServer, Order('N', 20, Loopback(2, 5000), internal));
    Inject(internal, {18});
    m_transport.script->TakeSent();
    CVideoWnd* local = WindowObject(m_localWnd);
    ASSERT_NE(local, nullptr);
    struct Case { DWORD status; bool shown; bool sent; };
    const Case cases[] = {{0, false, false}, {1, true, false}, {2, false, true}, {3, true, true}};
    for (const Case& c : cases) {
        ASSERT_TRUE(m_mgr.SetLocalVideoStatus(c.status));
        Frame(c.status);
        local->RenderOnce();
        std::vector<uint8_t> shown;
        std::vector<uint8_t> expected(kImageSize);
        DrawTestPattern(c.status, expected.data());
        EXPECT_EQ(local->LastFrame(&shown) && shown == expected, c.shown) << c.status;
        while (m_local->Group()->SendRound()) {
        }
        bool sentFrame = false;
        for (const SentRecord& s : m_transport.script->TakeSent()) sentFrame |= s.bytes[0] == 'T';
        EXPECT_EQ(sentFrame, c.sent) << c.status;
    }
    // A frame of the wrong length is dropped.
    std::vector<uint8_t> small(kImageSize - 1);
    m_local->Session()->OnFrame(0, small.data(), static_cast<uint32_t>(small.size()));
    EXPECT_FALSE(m_local->Group()->SendRound());
}

TEST_F(SessionTest, PeerVideoIsDecodedIntoItsWindowOnlyFromItsOwnAddress) {
    Start();
    HWND peerWnd = AddPeer(20);
    ASSERT_NE(peerWnd, nullptr);
    const PlayerID internal = Loopback(3, 6000);
    Inject(kServer, Order('N', 20, Loopback(2, 5000), internal));
    Inject(internal, {18});
    CVideoWnd* window = WindowObject(peerWnd);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(IsWindowVisible(peerWnd));

    // The peer's coded frame, made by a codec of its own.
    CCodec theirs;
    ASSERT_TRUE(theirs.StartEncoder());
    std::vector<uint8_t> picture(kImageSize), coded(kImageSize);
    DrawTestPattern(3, picture.data());
    const int length = theirs.Encode(picture.data(), coded.data(), static_cast<int>(coded.size()));
    ASSERT_GT(length, 0);
    auto packet = [&](uint32_t sender) {
        Bytes t = {'T', 0, 1, 0};
        Put32(t, static_cast<uint32_t>(20 + length));
        Put32(t, 2);
        Put32(t, sender);
        Put32(t, 0);
        t.insert(t.end(), coded.begin(), coded.begin() + length);
        return t;
    };
    // From another address, or naming another sender: nothing is drawn.
    Inject(Loopback(9, 9), packet(20));
    Inject(internal, packet(21));
    window->RenderOnce();
    EXPECT_FALSE(window->LastFrame(nullptr));

    Inject(internal, packet(20));
    window->RenderOnce();
    std::vector<uint8_t> shown;
    ASSERT_TRUE(window->LastFrame(&shown));
    EXPECT_GT(Psnr(shown.data(), picture.data(), kImageSize), 30.0);
    // Showing the window is posted to its own thread.
    platform::PumpMessages();
    EXPECT_TRUE(IsWindowVisible(peerWnd));
}

TEST_F(SessionTest, WithoutXvidcoreLocalVideoShowsAndNothingIsSent) {
    m_mgr.CloseLocal();
    platform::ClearMessageBoxLog();
    platform::SetMessageBoxAnswers({IDOK});  // the user's OK to the codec's box
    CCodec::SetLibraryNameForTest("libxvidcore-missing.so.4");
    char server[] = "127.0.0.1";
    m_localWnd = m_mgr.CreateLocal(TestInstance(), m_parent, RECT{0, 0, 160, 120}, kLocalId, server, 9000);
    CCodec::SetLibraryNameForTest(nullptr);
    m_local = m_mgr.Local();
    ASSERT_NE(m_localWnd, nullptr);
    Start();
    Frame(4);
    CVideoWnd* local = WindowObject(m_localWnd);
    local->RenderOnce();
    EXPECT_TRUE(local->LastFrame(nullptr));
    EXPECT_FALSE(m_local->Group()->SendRound());
    ASSERT_EQ(platform::MessageBoxLog().size(), 1u);
    EXPECT_EQ(platform::MessageBoxLog()[0].text, u"xvidcore.dll not found!");
}

class PreviewTest : public SessionTest {
protected:
    HWND Host(int x, int y, int width, int height) {
        if (!testsupport::RegisterTestClass("DravelPreviewHost", DefWindowProcA)) return nullptr;
        return CreateWindowExA(0, "DravelPreviewHost", "", WS_CHILD | WS_VISIBLE, x, y, width, height, m_parent,
                               nullptr, TestInstance(), nullptr);
    }
    // The host's one child: the preview, a child window filling the client area.
    HWND PreviewIn(HWND host) {
        HWND preview = GetWindow(host, GW_CHILD);
        if (!preview) return nullptr;
        EXPECT_EQ(GetWindow(preview, GW_HWNDNEXT), nullptr);
        EXPECT_EQ(GetParent(preview), host);
        EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(preview, GWL_STYLE)) & (WS_CHILD | WS_CLIPCHILDREN | WS_CAPTION),
                  static_cast<DWORD>(WS_CHILD | WS_CLIPCHILDREN));
        EXPECT_TRUE(IsWindowVisible(preview));
        RECT client{}, placed{};
        GetClientRect(host, &client);
        GetWindowRect(preview, &placed);
        MapWindowPoints(nullptr, host, reinterpret_cast<POINT*>(&placed), 2);
        EXPECT_TRUE(EqualRect(&placed, &client)) << placed.left << "," << placed.top << " " << placed.right << ","
                                                 << placed.bottom;
        return preview;
    }
    // Once the preview has drawn `frame`, its snapshot is that picture
    // stretched over the host. OSTREL_SNAPSHOT_DIR keeps the snapshots.
    void ShowsPicture(const std::string& name, HWND preview, const std::vector<uint8_t>& frame, int scale) {
        ASSERT_EQ(frame.size(), kImageSize) << name << ": the camera sent nothing";
        CVideoWnd* window = WindowObject(preview);
        ASSERT_NE(window, nullptr) << name;
        std::vector<uint8_t> drawn;
        ASSERT_TRUE(testsupport::PumpUntil([&] { return window->LastFrame(&drawn) && drawn == frame; })) << name;
        const char* keep = std::getenv("OSTREL_SNAPSHOT_DIR");
        const std::string path = keep ? std::string(keep) + "/" + name + ".png" : m_scratch.Path(name + ".png");
        ASSERT_TRUE(platform::SnapshotWindowPng(preview, path)) << name;
        testsupport::Image shot;
        ASSERT_TRUE(testsupport::ReadPng(path, &shot)) << name;
        EXPECT_TRUE(testsupport::ImagesMatch(name, shot, OnScreen(frame, scale)));
    }

    testsupport::ScratchDir m_scratch{"dravel-preview"};
};

TEST_F(PreviewTest, CapturedPictureFillsTheGivenWindowMovesWithItAndHidesWithoutOne) {
    auto camera = std::make_shared<PreviewCamera>();
    SetCaptureFactory([camera] { return std::unique_ptr<CaptureSource>(new GatedSyntheticCapture(camera)); });
    // The preview is the capture's own picture: turning the local display
    // off leaves it alone.
    ASSERT_TRUE(m_mgr.SetLocalVideoStatus(0));
    HWND small = Host(10, 10, 160, 120);
    HWND large = Host(200, 10, 320, 240);
    ASSERT_TRUE(small && large);
    CAVSession* session = m_local->Session();
    ASSERT_NE(session, nullptr);

    // The rectangle places nothing: the preview fills the window.
    ASSERT_TRUE(session->StartPreview(small, RECT{5, 5, 20, 20}));
    const HWND preview = PreviewIn(small);
    ASSERT_NE(preview, nullptr);
    const std::vector<uint8_t> first = camera->Take();
    ShowsPicture("dravel-preview-small", preview, first, 1);

    // A second start moves the same window into the new one.
    ASSERT_TRUE(session->StartPreview(large, RECT{}));
    EXPECT_EQ(GetWindow(small, GW_CHILD), nullptr);
    EXPECT_EQ(PreviewIn(large), preview);
    ShowsPicture("dravel-preview-large", preview, first, 2);

    // Without a window nothing shows the picture.
    ASSERT_TRUE(session->StartPreview(nullptr, RECT{}));
    EXPECT_FALSE(IsWindowVisible(preview));
    EXPECT_EQ(GetWindow(large, GW_CHILD), nullptr);
    EXPECT_EQ(camera->Take().size(), kImageSize);

    // A window again: the preview is back with the pictures taken from then on.
    ASSERT_TRUE(session->StartPreview(small, RECT{}));
    const HWND again = PreviewIn(small);
    ASSERT_NE(again, nullptr);
    ShowsPicture("dravel-preview-again", again, camera->Take(), 1);
}

TEST_F(PreviewTest, WithoutCaptureThereIsNoPreview) {
    HWND host = Host(10, 10, 160, 120);
    ASSERT_NE(host, nullptr);
    EXPECT_FALSE(m_local->Session()->StartPreview(host, RECT{}));
    EXPECT_EQ(GetWindow(host, GW_CHILD), nullptr);
}

}  // namespace
}  // namespace dravel::test
