// The recording back end: draws a plain page, records what the lobby asks of
// the browser and answers script calls from results a test scripted, so the
// flows built on web pages (web login, registration, panes) are tested
// without a page.
#include "browser/Backend.h"

#include "platform/Gdi.h"

#include <map>

namespace platform::browser {

namespace {

class RecordingBackend final : public Backend, public RecordingBrowser {
public:
    explicit RecordingBackend(HWND hwnd) : m_hwnd(hwnd) {}

    // Records the address and updates the location but loads nothing and fires no events. Tests
    // fire those with FireNavigateComplete and FireDocumentComplete.
    void Navigate(const std::u16string& url) override {
        m_navigations.push_back(url);
        SetLocation(m_hwnd, url);
    }

    BrowserCallResult Call(const std::u16string& name, const std::vector<std::u16string>& args,
                           std::u16string* result) override {
        // Every call is recorded, including those answered NoDocument, so tests also see calls
        // made before a page arrived.
        m_calls.push_back({name, args});
        if (!m_hasDocument) return BrowserCallResult::NoDocument;
        auto it = m_functions.find(name);
        // result is written only when the call returns Done.
        if (it == m_functions.end()) return BrowserCallResult::NoSuchFunction;
        *result = it->second;
        return BrowserCallResult::Done;
    }

    void ScrollToEnd() override { ++m_scrolls; }

    void Paint(HDC dc, const RECT& client) override {
        HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
        FillRect(dc, &client, white);
        DeleteObject(white);
    }

    // Gives tests access to the recording side of this same object.
    RecordingBrowser* Recording() override { return this; }

    const std::vector<std::u16string>& Navigations() const override { return m_navigations; }
    const std::vector<RecordingBrowser::Call>& Calls() const override { return m_calls; }
    int ScrollsToEnd() const override { return m_scrolls; }
    void SetHasDocument(bool has) override { m_hasDocument = has; }
    void SetFunction(const std::u16string& name, const std::u16string& result) override {
        m_functions[name] = result;
    }
    // Firing either event marks a document as present, so later calls are answered from
    // m_functions.
    void FireNavigateComplete(const std::u16string& url) override {
        m_hasDocument = true;
        SendEvent(m_hwnd, DISPID_NAVIGATECOMPLETE2, url);
    }
    void FireDocumentComplete(const std::u16string& url) override {
        m_hasDocument = true;
        SendEvent(m_hwnd, DISPID_DOCUMENTCOMPLETE, url);
    }
    // Clears only the record; scripted functions and the document flag stay.
    void ClearRecord() override {
        m_navigations.clear();
        m_calls.clear();
        m_scrolls = 0;
    }

private:
    HWND m_hwnd;
    std::vector<std::u16string> m_navigations;
    std::vector<RecordingBrowser::Call> m_calls;
    std::map<std::u16string, std::u16string> m_functions;
    int m_scrolls = 0;
    bool m_hasDocument = false;
};

std::unique_ptr<Backend> Make(HWND hwnd) { return std::make_unique<RecordingBackend>(hwnd); }

const bool kRegistered = (RegisterBackend(BrowserBackend::Recording, Make), true);

}  // namespace

}  // namespace platform::browser
